// Native call-backs: DllCallbackCreate turns a user-defined function into a
// native function address (a 12-byte stub in executable memory that hands
// its record to the dispatcher), DllCallbackDestroy and IntControl 96 free
// them. The dispatcher reads the native arguments by the record's type
// codes, runs the function and returns its value the callee-cleans way.
#include "native.h"
#include "active_run.h"
#include "calls.h"
#include <cstring>
#include <cwchar>

namespace vorel {

namespace {

// Turns a user-defined function into a native function address. DllCallbackCreate checks the
// function name, the return type and the parameter list, takes the lowest free slot and allocates
// a record with a 12-byte stub directly behind it; the handle is kCallbackHandleBase plus the
// slot. A native call of the stub loads the record into EDX and jumps to vorel_callback_entry,
// which calls vorel_callback_dispatch; RunCallback converts the stacked arguments by the record's
// type codes, runs the function and stores its value in the result. DllCallbackDestroy and
// IntControl 96 free records only while AnyRunning is false; termination frees them all.
constexpr size_t kStubBytes = 12;

// One process-wide heap of executable memory holds every record with its
// stub behind it.
HANDLE CodeHeap() {
    // Created once, on first use; if creation fails, the handle stays null, every later
    // DllCallbackCreate fails with AllocLockFailed and Release frees nothing.
    static HANDLE heap = HeapCreate(HEAP_CREATE_ENABLE_EXECUTE, 0, 0);
    return heap;
}

void WriteStub(uint8_t *stub, CallbackRecord *rec) {
    // Each address fits the 32-bit immediate of its mov: 5 bytes per mov and 2 for the jmp make
    // kStubBytes.
    uint32_t record = (uint32_t)(uintptr_t)rec;
    uint32_t entry = (uint32_t)(uintptr_t)&vorel_callback_entry;
    stub[0] = 0xBA;  // mov edx, record
    memcpy(stub + 1, &record, 4);
    stub[5] = 0xB8;  // mov eax, dispatcher
    memcpy(stub + 6, &entry, 4);
    stub[10] = 0xFF;  // jmp eax
    stub[11] = 0xE0;
    // A freed record's memory can be handed out again, so the processor must not run old bytes
    // cached for that address.
    FlushInstructionCache(GetCurrentProcess(), stub, kStubBytes);
}

// The string types and lpnull cannot be returned; any other word gives -1, which DllCallbackCreate
// reports as CallbackBadReturnType.
int ReturnCode(const char *w) {
    if (_stricmp(w, "word") == 0) return kCbWord;
    if (_stricmp(w, "long") == 0) return kCbLong;
    if (_stricmp(w, "double") == 0) return kCbDouble;
    if (_stricmp(w, "void") == 0) return kCbVoid;
    return -1;
}

// The index into kWords is the CallbackType value. The length test rejects prefixes, so "lpstrx"
// with n 6 matches nothing.
int ParamCode(const char *w, size_t n) {
    static const char *const kWords[] = {"word", "long", "lpstr", "lpnull", "double", "lpwstr"};
    for (int i = 0; i < 6; ++i)
        if (strlen(kWords[i]) == n && _strnicmp(w, kWords[i], n) == 0) return i;
    return -1;
}

void DllCallbackCreate(Call &k) {
    Context *c = k.c;
    int index = -1;
    // Names compare without case; when several match, the last one wins.
    for (int i = 0; c->udfs && i < c->udfCount; ++i)
        if (_stricmp(c->udfs[i].name, k.Chars(1)) == 0) index = i;
    if (index < 0) { k.Fail(msg::UdfNotFound); return; }
    int ret = ReturnCode(k.Chars(2));
    if (ret < 0) { k.Fail(msg::CallbackBadReturnType); return; }

    uint8_t types[kMaxCallbackParams];
    int count = 0;
    uint32_t bytes = 0;
    // Splits at blanks and tabs. Each word is type-checked, but words past kMaxCallbackParams are
    // not stored, so the count never exceeds 16. An empty list gives 0 parameters.
    for (const char *p = k.Chars(3);;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        const char *w = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        int t = ParamCode(w, (size_t)(p - w));
        if (t < 0) { k.Fail(msg::CallbackBadParamType); return; }
        if (count < kMaxCallbackParams) {
            types[count++] = (uint8_t)t;
            // A double takes two stack words. For example, "long double lpstr" gives 4 + 8 + 4 =
            // 16 bytes.
            bytes += t == kCbDouble ? 8 : 4;
        }
    }
    if (count != c->udfs[index].paramCount) { k.Fail(msg::CallbackParamCount); return; }

    NativeState &s = Native(c);
    int slot = 0;
    while (slot < kMaxCallbacks && s.callbacks[slot]) ++slot;
    if (slot == kMaxCallbacks) { k.Fail(msg::TooManyCallbacks); return; }
    HANDLE heap = CodeHeap();
    // The record and its stub share one zeroed block, so busy starts at 0 and freeing the record
    // frees the stub too.
    auto *rec = heap ? static_cast<CallbackRecord *>(::HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(CallbackRecord) + kStubBytes))
                     : nullptr;
    if (!rec) { k.Fail(msg::AllocLockFailed); return; }
    rec->stub = reinterpret_cast<uint8_t *>(rec + 1);
    rec->udf = 4000 + index;
    rec->c = c;
    rec->paramCount = count;
    memcpy(rec->types, types, (size_t)count);
    rec->ret = (uint8_t)ret;
    rec->argBytes = bytes;
    WriteStub(rec->stub, rec);
    s.callbacks[slot] = rec;
    // highWater only grows here, and the scans in AnyRunning and FreeAllCallbacks stop at it.
    if (slot >= s.highWater) s.highWater = slot + 1;
    // For example, slot 3 gives handle 29799.
    k.SetInt(kCallbackHandleBase + slot);
}

bool AnyRunning(Context *c) {
    NativeState &s = Native(c);
    if (s.executing > 0) return true;
    for (int i = 0; i < s.highWater; ++i)
        if (s.callbacks[i] && s.callbacks[i]->busy) return true;
    return false;
}

void Release(CallbackRecord *&rec) {
    if (HANDLE heap = CodeHeap()) ::HeapFree(heap, 0, rec);
    rec = nullptr;
}

void DllCallbackDestroy(Call &k) {
    Context *c = k.c;
    int32_t h = k.Int(1);
    if (!CallbackOf(c, h)) { k.Fail(msg::BadCallbackHandle); return; }
    // The check covers every call-back, not only the one asked for, and any native call that holds
    // one.
    if (AnyRunning(c)) { k.Fail(msg::CallbacksExecuting); return; }
    // Release nulls the slot, so a later DllCallbackCreate can reuse it.
    Release(Native(c).callbacks[h - kCallbackHandleBase]);
    k.SetInt(1);
}

// IntControl 96: frees every call-back and answers how many; refused while
// one runs or a native call holds one.
void CallbacksRequest(Call &k) {
    if (AnyRunning(k.c)) { k.Fail(msg::CallbacksExecuting); return; }
    SetRequestAnswer(k, FreeAllCallbacks(k.c));
}

void Terminate(Context *c) { FreeAllCallbacks(c); }

// The text of a string argument, "" for a null address; false when the
// address cannot be read.
template <class Ch>
bool ReadArgText(Context *c, uint32_t address, VorelValue &v) {
    const Ch *s = reinterpret_cast<const Ch *>((uintptr_t)address);
    if constexpr (sizeof(Ch) == 1) {
        // An address whose text cannot be read gives false, which RunCallback reports as
        // UnreadableMemory.
        if (s && IsBadStringPtrA(s, ~0u)) return false;
        return ValueSetString(c, v, s ? s : "", s ? strlen(s) : 0);
    } else {
        if (s && IsBadStringPtrW(s, ~0u)) return false;
        return ValueSetWString(c, v, s ? s : L"", s ? wcslen(s) : 0);
    }
}

void RunCallback(CallbackRecord *rec, const uint8_t *stack, NativeResult *out) {
    Context *c = rec->c;
    // Only into the run on this thread, with nothing pending that ends it
    // and a structure frame free for the call; otherwise the answer is 0.
    if (ActiveRun() != c || c->error || c->stopRequested || c->userBreak || c->structDepth >= kStructDepth) return;
    int index = rec->udf - 4000;
    if (!c->udfs || index < 0 || index >= c->udfCount) return;

    // The parameters fill args[1] to args[paramCount]; args[0] stays clear.
    VorelValue args[kMaxCallbackParams + 1];
    for (auto &a : args) ValueClear(a);
    auto releaseArgs = [&] {
        for (auto &a : args) ValueRelease(c, a);
    };
    size_t at = 0;
    for (int i = 0; i < rec->paramCount; ++i) {
        VorelValue &a = args[i + 1];
        uint32_t word;
        // at moves 4 bytes per word and 8 per double. For example, long, double, long are read at
        // offsets 0, 4 and 12.
        memcpy(&word, stack + at, 4);
        bool ok = true;
        switch (rec->types[i]) {
        // Only the low 16 bits count, zero-extended: 0xFFFF1234 becomes 4660.
        case kCbWord: ValueSetInt(c, a, (int32_t)(word & 0xFFFF)); break;
        case kCbLong: ValueSetInt(c, a, (int32_t)word); break;
        case kCbLpnull: ValueSetInt(c, a, 0); break;
        case kCbDouble: {
            double d;
            memcpy(&d, stack + at, 8);
            ValueSetFloat(c, a, d);
            at += 4;
            break;
        }
        case kCbLpstr: ok = ReadArgText<char>(c, word, a); break;
        case kCbLpwstr: ok = ReadArgText<wchar_t>(c, word, a); break;
        }
        at += 4;
        if (!ok) {
            if (!c->error) Fail(c, msg::UnreadableMemory);
            releaseArgs();
            return;
        }
    }

    VorelValue result;
    ValueClear(result);
    // busy stays above 0 for the whole run, so a DllCallbackDestroy inside the function is
    // refused.
    ++rec->busy;
    CallRoutine(c, index, result, args, rec->paramCount, kCallPlain);
    --rec->busy;
    releaseArgs();
    if (!c->error) {
        switch (rec->ret) {
        case kCbWord:
            // A word answer keeps only the low 16 bits of the integer.
            if (ToInt(c, result, true)) out->eax = (uint16_t)result.v.i;
            else Fail(c, msg::DllNotShort);
            break;
        case kCbLong:
            if (ToInt(c, result, true)) out->eax = (uint32_t)result.v.i;
            else Fail(c, msg::DllNotLong);
            break;
        case kCbDouble:
            if (ToFloat(c, result)) out->st0 = result.v.d;
            else Fail(c, msg::DllNotDouble);
            break;
        default: break;
        }
    }
    ValueRelease(c, result);
}

const FamilyRow kRows[] = {
    {kw::dllcallbackcreate, DllCallbackCreate},
    {kw::dllcallbackdestroy, DllCallbackDestroy},
};

const ControlRow kControls[] = {
    {96, CallbacksRequest},
};

}  // namespace

CallbackRecord *CallbackOf(Context *c, int32_t handle) {
    // A handle outside the slot range gives nullptr, and so does a freed slot.
    if (handle < kCallbackHandleBase || handle >= kCallbackHandleBase + kMaxCallbacks) return nullptr;
    return Native(c).callbacks[handle - kCallbackHandleBase];
}

int FreeAllCallbacks(Context *c) {
    NativeState &s = Native(c);
    int freed = 0;
    for (int i = 0; i < s.highWater; ++i)
        if (s.callbacks[i]) {
            Release(s.callbacks[i]);
            ++freed;
        }
    // Every slot below the old highWater is now null, so the scans can start again from 0.
    s.highWater = 0;
    s.executing = 0;
    return freed;
}

extern "C" void vorel_callback_dispatch(CallbackRecord *rec, const uint8_t *args, NativeResult *out) {
    out->eax = 0;
    out->edx = 0;
    out->st0 = 0.0;
    // These fields carry the byte count the entry removes from the caller's stack and a flag that
    // is 1 when the answer is a double in st0.
    out->oldSp = rec->argBytes;
    out->newSp = rec->ret == kCbDouble;
    RunCallback(rec, args, out);
}

VOREL_FAMILY(native_callbacks, FamilyDef("native call-backs").Rows(kRows).Controls(kControls).OnTerminate(Terminate));

}  // namespace vorel
