// Calling a user-defined function or subroutine: everything the caller was
// doing is saved, the routine runs its body with the main loop, and every
// piece of state is restored on every way out.
#include "calls.h"
#include "errors.h"
#include "heap.h"
#include "loader.h"
#include "msgids.h"
#include "params.h"
#include "pump.h"
#include "runloop.h"
#include "statement.h"
#include "trace.h"
#include "values.h"
#include "variables.h"
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

namespace vorel {

namespace {

// What a call keeps of its caller: its reader, tokens, handlers and level,
// and the final error. Kept off the stack: calls nest a hundred deep and
// the line buffers are large.
struct CallerState {
    ReaderState reader;
    TokenState tokens;
    HandlerState handlers;
    LevelState level;
    int32_t finalError;
    TraceSaved trace;
};

// The caller records of the calls running on this thread, by nesting: a
// record is made the first time a call reaches its depth and kept for the
// next calls of that depth, so a call costs no allocation.
thread_local std::vector<std::unique_ptr<CallerState>> t_callers;
thread_local size_t t_callDepth = 0;

class CallerRecord {
public:
    CallerRecord() {
        try {
            if (t_callDepth == t_callers.size()) {
                std::unique_ptr<CallerState> made(new CallerState);
                t_callers.push_back(std::move(made));
            }
        } catch (...) {
            return;  // no memory: the call fails with its allocation error
        }
        p_ = t_callers[t_callDepth++].get();
        p_->trace.held = false;
    }
    ~CallerRecord() {
        if (p_) --t_callDepth;
    }
    CallerRecord(const CallerRecord &) = delete;
    CallerRecord &operator=(const CallerRecord &) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    CallerState *operator->() const { return p_; }
    CallerState &operator*() const { return *p_; }

private:
    CallerState *p_ = nullptr;
};

void KeepCachedLineIfOwn(Context *c) {
    // The called code may have taken over the caller's cache entry for a line
    // of its own (the entries are shared by position), or made recordings
    // stale: the rest of the caller's line is then read without the cache.
    const CachedLine *L = c->tcLine;
    if (L && (L->script != c->script || L->pos != c->lineStart || L->generation != c->tcGeneration))
        c->tcLine = nullptr;
}

// Copies a part whose last member is a text buffer: the members before it,
// then the text up to its terminator (what follows is never read).
template <class Part, size_t N>
void CopyPart(Part &to, const Part &from, char (Part::*text)[N]) {
    static_assert(std::is_trivially_copyable_v<Part>);
    const char *src = from.*text;
    size_t head = (size_t)(reinterpret_cast<const char *>(src) - reinterpret_cast<const char *>(&from));
    memcpy(static_cast<void *>(&to), &from, head);
    memcpy(to.*text, src, strnlen(src, N - 1) + 1);
}

static_assert(sizeof(ReaderState) - offsetof(ReaderState, line) - sizeof(ReaderState::line) < alignof(ReaderState),
              "the line is the reader's last member");
static_assert(sizeof(TokenState) - offsetof(TokenState, tokText) - sizeof(TokenState::tokText) < alignof(TokenState),
              "the token text is the tokenizer's last member");

// The context stays where it is while the call runs, so pointers into its
// line buffer stay good across the copies.
void SaveCaller(Context *c, CallerState &s) {
    CopyPart(s.reader, Reader(c), &ReaderState::line);
    CopyPart(s.tokens, Tokens(c), &TokenState::tokText);
    s.handlers = Handlers(c);
    s.level = Level(c);
    s.finalError = c->finalError;
}

void RestoreCaller(Context *c, const CallerState &s) {
    CopyPart(Reader(c), s.reader, &ReaderState::line);
    CopyPart(Tokens(c), s.tokens, &TokenState::tokText);
    Handlers(c) = s.handlers;
    Level(c) = s.level;
    c->finalError = s.finalError;
    KeepCachedLineIfOwn(c);
}

// What every call of a routine or script starts with: its statement class
// for the trace, and no handlers of the caller (a cancel jumps to a label
// "CANCEL" of the called code if there is one).
void EnterCalledCode(Context *c, uint8_t stmtClass) {
    c->stmtClass = stmtClass;
    c->condFlag = 1;
    c->cancelHandlerMode = -1;
    c->errorHandlerMode = 0;
    c->errorHandlerName[0] = c->cancelHandlerName[0] = 0;
}

// Runs a stored text (a routine body or a called script) with the main
// loop; a `return` leaves its value in `returned`.
void RunText(Context *c, const uint8_t *text, uint32_t length, uint32_t base, VorelValue &returned) {
    c->script = text;
    c->scriptLen = length;
    c->scriptBase = base;
    c->readPos = 0;
    c->finalError = 0;
    c->heldIf = -1;
    RunMainLoop(c, &returned);
}

// The call's result: the value of `return` when one ended it, else 0.
void TakeResult(Context *c, VorelValue &result, VorelValue &returned, bool gotReturn) {
    ValueRelease(c, result);
    if (gotReturn) {
        result = returned;
    } else {
        ValueRelease(c, returned);
        ValueSetInt(c, result, 0);
    }
}

// Makes a new, empty variable table for a function in frame `n`. The table
// a function of that level left behind is taken again when it is as large:
// it is empty already (every slot was dropped), so nothing needs clearing.
bool OpenTable(Context *c, uint16_t n, uint16_t capacity) {
    VarFrame &f = c->frames[n];
    if (c->spareTables[n] && c->spareCapacity[n] == capacity) {
        f.handle = c->spareTables[n];
        c->spareTables[n] = nullptr;
        f.vars = static_cast<VorelVarRecord *>(GlobalLock(f.handle));
        if (f.vars) {
            memset(&f.vars[0], 0, sizeof f.vars[0]);
            f.capacity = capacity;
            f.used = 1;
            f.bindCounter = ++c->bindCounter;
            f.bindTick = GetTickCount();
            return true;
        }
        GlobalFree(f.handle);
    }
    f.handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)capacity * sizeof(VorelVarRecord));
    f.vars = f.handle ? static_cast<VorelVarRecord *>(GlobalLock(f.handle)) : nullptr;
    if (!f.vars) {
        if (f.handle) GlobalFree(f.handle);
        f = VarFrame{};
        return false;
    }
    f.capacity = capacity;
    f.used = 1;
    f.bindCounter = ++c->bindCounter;
    f.bindTick = GetTickCount();
    return true;
}

// Frees every variable of frame `n` and the table itself.
void CloseTable(Context *c, uint16_t n) {
    VarFrame &f = c->frames[n];
    if (!f.vars) return;
    uint16_t back = c->curFrame;
    c->curFrame = n;
    for (uint16_t s = f.used; s-- > 1;)
        if (f.vars[s].v.kind) DropSlot(c, s);
    c->curFrame = back;
    GlobalUnlock(f.handle);
    if (c->spareTables[n]) GlobalFree(c->spareTables[n]);
    c->spareTables[n] = f.handle;
    c->spareCapacity[n] = f.capacity;
    f = VarFrame{};
}


}  // namespace

void ReleaseSpareTables(Context *c) {
    for (int n = 0; n < kVarFrames; ++n) {
        if (c->spareTables[n]) GlobalFree(c->spareTables[n]);
        c->spareTables[n] = nullptr;
    }
}

int CallRoutine(Context *c, int index, VorelValue &result, VorelValue *args, int argc, int callKind) {
    if (!c->udfs || index < 0 || index >= c->udfCount) {
        SetError(c, msg::UdfNotFound);
        return 0;
    }
    UdfEntry &u = c->udfs[index];
    if (!u.body) {
        SetError(c, msg::UdfProcessingError);
        return 0;
    }
    bool function = !u.isSubroutine;
    CallerRecord saved;
    if (!saved) {
        SetError(c, msg::UdfAllocFailed);
        return 0;
    }
    SaveCaller(c, *saved);
    uint16_t depth = c->structDepth;
    if (!PushFrame(c, kFrameRoutine, FS_RUNNING, (uint32_t)callKind)) return 0;
    {
        StructFrame &f = c->structs[c->structDepth - 1];
        if (callKind == kCallHandler) f.linePos = 0;
        f.slotB = (uint16_t)index;
    }
    c->inBreakable = 0;
    ++c->routineDepth;

    auto unwind = [&](unsigned err) {
        TraceLeaveCall(c, saved->trace, u.name, false);
        RestoreCaller(c, *saved);
        CutFrames(c, depth);
        c->inBreakable = saved->level.inBreakable;
        --c->routineDepth;
        c->error = (uint16_t)err;
    };

    uint16_t newFrame = 0;
    if (function) {
        if (c->funcDepth + 1 >= kVarFrames) {
            unwind(msg::UdfAllocFailed);
            return 0;
        }
        newFrame = (uint16_t)(c->funcDepth + 1);
        uint16_t capacity = c->frames[c->curFrame].capacity;
        if (!OpenTable(c, newFrame, capacity)) {
            unwind(msg::UdfAllocFailed);
            return 0;
        }
        ++c->funcDepth;
    }
    auto closeTable = [&] {
        if (function) {
            CloseTable(c, newFrame);
            --c->funcDepth;
        }
    };

    EnterCalledCode(c, 13);
    c->runningUdf = (uint16_t)index;
    TraceEnterCall(c, saved->trace, callKind, u.name, false);
    if (function) c->curFrame = newFrame;

    // The arguments become the parameters, in order.
    for (int i = 0; i < argc && i < u.paramCount; ++i) {
        char name[kNameMax + 8];
        ScopedVarName(c, u.params[i], name, sizeof name);
        uint16_t s = CreateVar(c, name, false);
        if (s == kNoSlot || !AssignVar(c, s, args[i + 1])) {
            unsigned err = c->error ? (unsigned)c->error : (unsigned)msg::OutOfVariableMemory;
            c->curFrame = saved->level.curFrame;
            closeTable();
            unwind(err);
            return 0;
        }
    }

    uint8_t *body = static_cast<uint8_t *>(GlobalLock(u.body));
    if (!body) {
        c->curFrame = saved->level.curFrame;
        closeTable();
        unwind(msg::UdfLockFailed);
        return 0;
    }
    VorelValue returned;
    ValueClear(returned);
    RunText(c, body, u.bodyLen, u.bodyStart, returned);
    GlobalUnlock(u.body);
    int32_t ended = c->finalError;
    bool gotReturn = c->structDepth > depth && c->structs[depth].kind == kFrameRoutine && c->structs[depth].slotA;

    // The value may not point into the table about to go.
    returned.srcVar = returned.srcFrame = 0xFFFF;
    c->curFrame = saved->level.curFrame;
    closeTable();
    int32_t realBefore = c->realCode;
    unwind(0);
    TakeResult(c, result, returned, gotReturn);
    if (!ended) return 1;
    if (ended == (int32_t)msg::CodeExit || ended == (int32_t)msg::UserCancel) {
        c->error = (uint16_t)ended;
        return 0;
    }
    // Already reported inside the routine: the caller stops without a second
    // report, and the real code names what happened.
    c->realCode = ended == (int32_t)msg::CodeRelayedUdf ? realBefore : ended;
    c->error = msg::CodeRelayedUdf;
    return 0;
}

namespace {

// Reads a script file into a new movable block in the engine's stored form
// (UTF-16 converted, line ends normalised, includes expanded, scrambled).
// Returns 0 or the error number of the failure.
unsigned LoadScriptText(Context *c, const char *path, HGLOBAL *block, uint32_t *length) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return msg::BatchFileNotFound;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f, &size)) size.QuadPart = 0;
    if ((uint64_t)size.QuadPart > kScriptMax) {
        CloseHandle(f);
        return msg::ScriptTooLarge;
    }
    std::string text;
    if (size.QuadPart) {
        text.resize((size_t)size.QuadPart);
        DWORD got = 0;
        if (!ReadFile(f, text.data(), (DWORD)size.QuadPart, &got, nullptr)) got = 0;
        text.resize(got);
    }
    CloseHandle(f);
    if (text.size() >= 2 && (uint8_t)text[0] == 0xFF && (uint8_t)text[1] == 0xFE) {
        text.push_back(0);
        text.push_back(0);
        int n = ConvertUtf16(reinterpret_cast<uint8_t *>(text.data()), (uint32_t)text.size());
        if (n < 0) return msg::UnicodeConvertFailed;
        text.resize((size_t)n);
    }
    text.resize(strnlen(text.c_str(), text.size()));
    NormalizeLineEnds(text.data(), text.size());
    if (c->includeMode & VOREL_INCLUDE_EXPAND) {
        std::string dir = path;
        size_t cut = dir.find_last_of("\\/");
        dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
        ExpandResult r = ExpandIncludes(text, path, dir, 0);
        if (r.result < 1 && !text.empty()) {
            return r.result == -1 ? msg::BatchFileAllocFailed
                 : r.result == -3 ? msg::ScriptTooLarge
                                  : msg::IncludeFileError;
        }
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!h) return msg::BatchFileAllocFailed;
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return msg::BatchFileLockFailed;
    }
    memcpy(p, text.c_str(), text.size() + 1);
    ScrambleBytes(p, (uint32_t)text.size() + 1, 0);
    GlobalUnlock(h);
    *block = h;
    *length = (uint32_t)text.size();
    return 0;
}

unsigned LoadScriptFile(Context *c, const char *path, HGLOBAL *block, uint32_t *length) {
    try {
        return LoadScriptText(c, path, block, length);
    } catch (...) {
        return msg::BatchFileAllocFailed;  // no memory for the text
    }
}

}  // namespace

int CallScript(Context *c, const char *file, const char *params, VorelValue &result) {
    // The file is found first: when it is missing nothing has changed yet.
    char found[MAX_PATH + 1];
    DWORD n = SearchPathA(nullptr, file, nullptr, sizeof found, found, nullptr);
    if (n == 0 || n >= sizeof found || (GetFileAttributesA(found) & FILE_ATTRIBUTE_DIRECTORY)) {
        SetError(c, msg::CallFileNotFound);
        return 0;
    }
    HGLOBAL block = nullptr;
    uint32_t length = 0;
    if (unsigned err = LoadScriptFile(c, found, &block, &length)) {
        SetError(c, err);
        return 0;
    }
    CallerRecord saved;
    if (!saved) {
        GlobalFree(block);
        SetError(c, msg::BatchFileAllocFailed);
        return 0;
    }
    uint16_t depth = c->structDepth;
    if (!PushFrame(c, kFrameCall, FS_RUNNING, 0)) {
        GlobalFree(block);
        return 0;
    }
    SaveCaller(c, *saved);
    saved->level.inBreakable = c->structs[depth].savedBreakable;
    bool split;
    try {
        split = SplitParameters(c, params);
    } catch (...) {
        // No memory for the pieces: nothing has run yet, so undo the call.
        SetError(c, msg::OutOfStringMemory);
        split = false;
    }
    if (!split) {
        unsigned err = c->error;
        RestoreCaller(c, *saved);
        CutFrames(c, depth);
        GlobalFree(block);
        c->error = (uint16_t)err;
        return 0;
    }
    if (c->notifyMask & VOREL_NOTIFY_CALL) NotifyHost(c, VOREL_NOTE_CALL, found);
    if (c->notifyMask & VOREL_NOTIFY_SCRIPT) NotifyHost(c, VOREL_NOTE_SCRIPT, found);
    ++c->scriptDepth;
    c->inBreakable = 0;
    EnterCalledCode(c, 14);
    c->runningUdf = kMainScript;
    snprintf(c->scriptPath, sizeof c->scriptPath, "%s", found);
    TraceEnterCall(c, saved->trace, 0, found, true);
    uint8_t *text = static_cast<uint8_t *>(GlobalLock(block));
    VorelValue returned;
    ValueClear(returned);
    if (text) RunText(c, text, length, 0, returned);
    int32_t ended = text ? c->finalError : (int32_t)msg::BatchFileLockFailed;
    bool gotReturn = c->structDepth > depth && c->structs[depth].kind == kFrameCall && c->structs[depth].slotA;
    int32_t inner = c->realCode;
    ClearJumpCache(c);  // the called script's buffer goes
    TraceLeaveCall(c, saved->trace, found, true);
    RestoreCaller(c, *saved);
    CutFrames(c, depth);
    --c->scriptDepth;
    if (text) GlobalUnlock(block);
    GlobalFree(block);
    TakeResult(c, result, returned, gotReturn);
    if (!ended) return 1;
    if (ended == (int32_t)msg::UserCancel) {
        c->error = msg::UserCancel;
        return 0;
    }
    // The called script stopped (its error already reported, or exit): the
    // whole run stops without a further report, keeping the inner code.
    c->realCode = ended == (int32_t)msg::CodeRelayedUdf || ended == (int32_t)msg::CodeRelayedExecute ? inner : ended;
    c->error = msg::CodeRelayedExecute;
    return 0;
}

}  // namespace vorel
