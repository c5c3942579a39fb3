// Native library calls: DllCall and DllCallCdecl read their own argument
// list ("type:value" pairs), marshal the values into a machine-level
// argument list, call the entry point through the thunk and convert its
// result. DllLoad and DllFree keep libraries loaded across calls;
// DllLastError, DllHwnd and DllHinst supply values native calls need.
#include "native.h"
#include "binary.h"
#include "console.h"
#include "expression.h"
#include "reporter.h"
#include "winfind.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

NativeState &Native(Context *c) { return FamilyState<NativeState>(c); }

namespace {

// The type word at the cursor (letters only, lower-cased into `out`) and
// whether a ":" follows it; the cursor is left after the ":".
struct TypeWord {
    char text[16] = {};
    bool colon = false;
};

TypeWord ReadTypeWord(Context *c) {
    TypeWord t;
    char *p = c->cursor;
    while (*p == ' ' || *p == '\t') ++p;
    size_t n = 0;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) {
        if (n + 1 < sizeof t.text) t.text[n] = (char)(*p | 0x20);
        else t.text[0] = '#';  // too long for any type word
        ++n;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ':' && p[1] != ':') {
        t.colon = true;
        ++p;
    }
    c->cursor = p;
    return t;
}

// Type words of arguments, in code order (native.h); -1 for none.
int ParamType(const char *w) {
    static const char *const kWords[] = {"word", "long", "lpstr", "lpbinary", "lpnull", "double", "lpwstr", "callback"};
    for (int i = 0; i < 8; ++i)
        if (strcmp(w, kWords[i]) == 0) return i;
    return -1;
}

int ReturnType(const char *w) {
    if (strcmp(w, "void") == 0) return kNatLpnull;
    int t = ParamType(w);
    return t == kNatLpbinary || t == kNatCallback || t == kNatLpnull ? -1 : t;
}

struct NativeArg {
    int type = 0;
    VorelValue v;
    bool lent = false;  // v holds a variable's own string (see LendVariable)
};

// Whether the rest of the argument list, from `p` to the call's closing
// ")", runs no function: nothing can then change a lent variable before
// the call is made.
bool RestRunsNoCode(const char *p) {
    char quote = 0;
    for (; *p; ++p) {
        if (quote) {
            if (*p == quote) quote = 0;
            continue;
        }
        if (*p == '"' || *p == '\'' || *p == '`') quote = *p;
        else if (*p == '(') return false;
        else if (*p == ')' || *p == ';') return true;
    }
    return true;
}

// A string variable given on its own as an "lpstr" or "lpwstr" value is
// passed as the variable's own string, so text the callee writes into it
// (within its length) reaches the script. Only when the variable holds
// exactly that one form (a second form would go stale) and no later
// argument runs code that could replace it.
bool LendVariable(Context *c, NativeArg &a) {
    if (c->tokClass != TC_VARIABLE || c->tokSlot == kNoSlot || c->addrPending) return false;
    const char *p = c->cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',' && *p != ')') return false;
    if (!RestRunsNoCode(p)) return false;
    const VorelStoredValue &s = Vars(c)[c->tokSlot].v;
    uint32_t want = a.type == kNatLpstr ? VK_STRING : VK_WSTRING;
    if ((s.kind & (VK_STRING | VK_WSTRING | VK_ARRAY | VK_OBJECT)) != want) return false;
    a.v.v = s;
    a.v.v.kind = (s.kind & ~VK_UNDEF) | (want == VK_STRING ? VK_LENT_A : VK_LENT_W);
    a.v.srcVar = c->tokSlot;
    a.v.srcFrame = c->curFrame;
    a.lent = true;
    GetToken(c);
    return true;
}

// The parsed call: the library and entry-point values, the return type and
// up to 20 typed arguments. Owns its values.
struct ParsedCall {
    Context *c;
    VorelValue library, entry;
    int ret = 0;
    int count = 0;
    NativeArg args[kMaxNativeArgs];

    explicit ParsedCall(Context *ctx) : c(ctx) {
        ValueClear(library);
        ValueClear(entry);
        for (auto &a : args) ValueClear(a.v);
    }
    ~ParsedCall() {
        ValueRelease(c, library);
        ValueRelease(c, entry);
        for (auto &a : args)
            if (a.lent) ValueClear(a.v);
            else ValueRelease(c, a.v);
    }
};

bool IsString(const VorelValue &v) { return (v.v.kind & (VK_STRING | VK_WSTRING)) != 0; }

// Reads "(library, type:entry, type:value, ...)"; "(" is current on entry,
// ")" on success.
bool ParseCall(Call &k, ParsedCall &pc) {
    Context *c = k.c;
    GetToken(c);
    if (k.Failed()) return false;
    if (k.TokenIs(kw::op_rparen)) { k.Fail(msg::DllTooFewParams); return false; }
    ProcessSubExpression(c, pc.library, 0, 0, nullptr);
    if (k.Failed()) return false;
    if (!IsString(pc.library)) { k.Fail(msg::DllBadName); return false; }
    if (k.TokenIs(kw::op_rparen)) { k.Fail(msg::DllTooFewParams); return false; }
    if (!k.TokenIs(kw::op_comma)) { k.Fail(msg::DllBadPunctuation); return false; }

    TypeWord w = ReadTypeWord(c);
    pc.ret = ReturnType(w.text);
    if (pc.ret < 0) { k.Fail(msg::DllBadReturnType); return false; }
    if (!w.colon) { k.Fail(msg::DllMissingColon); return false; }
    GetToken(c);
    if (k.Failed()) return false;
    ProcessSubExpression(c, pc.entry, 0, 0, nullptr);
    if (k.Failed()) return false;
    if (!IsString(pc.entry)) { k.Fail(msg::DllBadEntryPoint); return false; }

    while (k.TokenIs(kw::op_comma)) {
        if (pc.count == kMaxNativeArgs) { k.Fail(msg::DllTooManyParams); return false; }
        NativeArg &a = pc.args[pc.count++];
        w = ReadTypeWord(c);
        a.type = ParamType(w.text);
        if (a.type < 0) { k.Fail(msg::DllBadParamType); return false; }
        if (!w.colon) { k.Fail(msg::DllMissingColon); return false; }
        GetToken(c);
        if (k.Failed()) return false;
        if ((a.type == kNatLpstr || a.type == kNatLpwstr) && LendVariable(c, a)) continue;
        ProcessSubExpression(c, a.v, 0, 0, nullptr);
        if (k.Failed()) return false;
    }
    if (!k.TokenIs(kw::op_rparen)) { k.Fail(msg::DllBadPunctuation); return false; }
    return true;
}

// Converts the arguments into machine words (a double takes two); false
// with the error set.
bool Marshal(Call &k, ParsedCall &pc, uint32_t *words, uint32_t *nwords) {
    Context *c = k.c;
    uint32_t n = 0;
    for (int i = 0; i < pc.count; ++i) {
        NativeArg &a = pc.args[i];
        VorelValue &v = a.v;
        switch (a.type) {
        case kNatWord:
            if (!ToInt(c, v, true)) { k.Fail(msg::DllNotShort); return false; }
            words[n++] = (uint16_t)v.v.i;
            break;
        case kNatLong:
            if (!ToInt(c, v, true)) { k.Fail(msg::DllNotLong); return false; }
            words[n++] = (uint32_t)v.v.i;
            break;
        case kNatDouble: {
            if (!ToFloat(c, v)) { k.Fail(msg::DllNotDouble); return false; }
            uint32_t half[2];
            memcpy(half, &v.v.d, 8);
            words[n++] = half[0];
            words[n++] = half[1];
            break;
        }
        case kNatLpstr:
            if (!(v.v.kind & VK_STRING) && ((v.v.kind & (VK_ARRAY | VK_OBJECT)) || !ToAnsi(c, v))) {
                k.Fail(msg::DllNotString);
                return false;
            }
            words[n++] = v.v.str ? (uint32_t)(uintptr_t)HeapStr(c, v.v.str) : 0;
            break;
        case kNatLpwstr:
            if (!(v.v.kind & VK_WSTRING) && ((v.v.kind & (VK_ARRAY | VK_OBJECT)) || !ToWide(c, v))) {
                k.Fail(msg::DllNotString);
                return false;
            }
            words[n++] = v.v.wstr ? (uint32_t)(uintptr_t)HeapWStr(c, v.v.wstr) : 0;
            break;
        case kNatLpbinary: {
            BinarySlot *b = ToInt(c, v, false) ? BufferOf(k, v.v.i) : nullptr;
            if (!b) { k.FailOnce(msg::BinaryBadHandle); return false; }
            words[n++] = (uint32_t)(uintptr_t)b->data;
            break;
        }
        case kNatLpnull:
            words[n++] = 0;
            break;
        case kNatCallback: {
            CallbackRecord *r = ToInt(c, v, false) ? CallbackOf(c, v.v.i) : nullptr;
            if (!r) { k.Fail(msg::BadCallbackHandle); return false; }
            words[n++] = (uint32_t)(uintptr_t)r->stub;
            break;
        }
        }
    }
    *nwords = n;
    return true;
}

// A "?" handle names a module the process has loaded: one of the DllLoad
// table, or any other loaded module (checked, so that a made-up number
// never reaches the loader).
HMODULE LoadedModule(Context *c, const char *text, bool *inTable) {
    *inTable = false;
    uint32_t h = 0;
    const char *p = text + 1;
    if (!*p) return nullptr;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return nullptr;
        h = h * 10 + (uint32_t)(*p - '0');
    }
    NativeState &s = Native(c);
    for (int i = 0; i < s.libCount; ++i)
        if (s.libs[i] == (HMODULE)(uintptr_t)h) {
            *inTable = true;
            return s.libs[i];
        }
    HMODULE m = nullptr;
    if (h && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>((uintptr_t)h), &m) &&
        m == (HMODULE)(uintptr_t)h)
        return m;
    return nullptr;
}

// The entry point `name` of `module`. Those of DllLoad libraries (`keep`)
// are remembered until the library is freed: looking a name up
// costs more than the call itself.
void *EntryPoint(Context *c, HMODULE module, const char *name, bool keep) {
    size_t len = strlen(name);
    if (!keep || len > kEntryNameMax) return reinterpret_cast<void *>(GetProcAddress(module, name));
    uint32_t hash = (uint32_t)(uintptr_t)module;
    for (size_t i = 0; i < len; ++i) hash = hash * 31 + (uint8_t)name[i];
    EntryCacheSlot &e = Native(c).entries[hash % kEntryCacheSize];
    if (e.fn && e.module == module && memcmp(e.name, name, len + 1) == 0) return e.fn;
    void *fn = reinterpret_cast<void *>(GetProcAddress(module, name));
    if (fn) {
        e.module = module;
        e.fn = fn;
        memcpy(e.name, name, len + 1);
    }
    return fn;
}

// Loads a library by the system's search order: 1299 when no such file can
// be found there, 1300 when it exists but cannot be loaded.
HMODULE LoadByName(Call &k, const wchar_t *name) {
    HMODULE m = LoadLibraryW(name);
    if (m) return m;
    wchar_t found[MAX_PATH];
    if (*name && SearchPathW(nullptr, name, L".dll", MAX_PATH, found, nullptr)) k.Fail(msg::DllNotLoadable);
    else k.Fail(msg::ComDllNotFound);
    return nullptr;
}

// The stack check: the box (a log record in background mode, the console
// in unattended runs), then 1379.
void StackMismatch(Call &k, uint32_t oldSp, uint32_t newSp) {
    Context *c = k.c;
    char text[96];
    snprintf(text, sizeof text, "Old SP: %08lX\nNew SP: %08lX", (unsigned long)oldSp, (unsigned long)newSp);
    const char *title = "NT DLLCall: Bad Parameter List";
    if (Unattended(c)) ConsoleBox(c, title, text, "");
    else if (c->background) BackgroundLogRecord(c, title, text);
    else MessageBoxA(c->ownerWindow, text, title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    k.Fail(msg::DllStackProblem);
}

// Copies a returned string; a null address gives "", an unreadable one 1843.
void StringResult(Call &k, uint32_t address, bool wide) {
    if (!address) {
        if (wide) k.SetText<wchar_t>(std::wstring_view());
        else k.SetAnsi("", 0);
        return;
    }
    if (wide) {
        const wchar_t *s = reinterpret_cast<const wchar_t *>((uintptr_t)address);
        if (IsBadStringPtrW(s, ~0u)) { k.Fail(msg::UnreadableMemory); return; }
        k.SetText<wchar_t>(std::wstring_view(s, wcslen(s)));
    } else {
        const char *s = reinterpret_cast<const char *>((uintptr_t)address);
        if (IsBadStringPtrA(s, ~0u)) { k.Fail(msg::UnreadableMemory); return; }
        k.SetAnsi(s, strlen(s));
    }
}

void NativeCall(Call &k) {
    Context *c = k.c;
    bool callerCleans = k.id == kw::dllcallcdecl;
    ParsedCall pc(c);
    if (!ParseCall(k, pc)) return;
    uint32_t words[2 * kMaxNativeArgs];
    uint32_t nwords = 0;
    if (!Marshal(k, pc, words, &nwords)) return;

    // The library: a handle is used as it is; a name is loaded for this call.
    HMODULE module = nullptr, ownLoad = nullptr;
    bool inTable = false;
    bool handle = (pc.library.v.kind & VK_STRING) ? HeapStr(c, pc.library.v.str)[0] == '?'
                                                   : HeapWStr(c, pc.library.v.wstr)[0] == L'?';
    if (handle) {
        if (!ToAnsi(c, pc.library)) { k.Fail(msg::DllBadName); return; }
        module = LoadedModule(c, HeapStr(c, pc.library.v.str), &inTable);
        if (!module) { k.Fail(msg::DllBadName); return; }
    } else {
        if (!ToWide(c, pc.library)) { k.Fail(msg::DllBadName); return; }
        module = ownLoad = LoadByName(k, HeapWStr(c, pc.library.v.wstr));
        if (!module) return;
    }
    struct Unload {
        HMODULE m;
        ~Unload() { if (m) FreeLibrary(m); }
    } unload{ownLoad};

    if (!ToAnsi(c, pc.entry)) { k.Fail(msg::DllBadEntryPoint); return; }
    void *fn = EntryPoint(c, module, HeapStr(c, pc.entry.v.str), inTable);
    if (!fn) { k.Fail(msg::DllBadEntryName); return; }

    // Call-back arguments count as executing only while the call runs.
    NativeState &s = Native(c);
    int callbacks = 0;
    for (int i = 0; i < pc.count; ++i)
        if (pc.args[i].type == kNatCallback) ++callbacks;
    s.executing += callbacks;
    NativeResult r{};
    SetLastError(0);
    vorel_native_call(fn, words, nwords, pc.ret == kNatDouble ? kThunkReadsFloat : 0, &r);
    s.lastError = (int32_t)GetLastError();
    s.executing = s.executing > callbacks ? s.executing - callbacks : 0;

    // The callee may have written into a lent variable's string: facts kept
    // about that block are void.
    for (int i = 0; i < pc.count; ++i) {
        if (!pc.args[i].lent) continue;
        uint32_t off = pc.args[i].type == kNatLpstr ? pc.args[i].v.v.str : pc.args[i].v.v.wstr;
        HeapForgetBlock(c, off);
    }
    if (r.fault && !k.Failed()) {
        char info[40];
        snprintf(info, sizeof info, "Exception code %08lX", (unsigned long)r.fault);
        AddExtraInfo(c, info);
        k.Fail(msg::DllCallFaulted);
        return;
    }
    if (k.Failed()) return;  // a call-back failed while the call ran
    if (!callerCleans && r.newSp != r.oldSp) {
        StackMismatch(k, r.oldSp, r.newSp);
        return;
    }
    switch (pc.ret) {
    case kNatWord: k.SetInt((int32_t)(r.eax & 0xFFFF)); break;
    case kNatLong: k.SetInt((int32_t)r.eax); break;
    case kNatDouble: k.SetFloat(r.st0); break;
    case kNatLpstr: StringResult(k, r.eax, false); break;
    case kNatLpwstr: StringResult(k, r.eax, true); break;
    default: break;  // void: the preset 0
    }
}

void DllLoad(Call &k) {
    Context *c = k.c;
    NativeState &s = Native(c);
    if (s.libCount >= kMaxDllLoads) { k.Fail(msg::DllTooManyLoads); return; }
    if (!k.AsWide(1)) return;
    HMODULE m = LoadByName(k, k.WChars(1));
    if (!m) return;
    s.libs[s.libCount++] = m;
    char text[16];
    int n = snprintf(text, sizeof text, "?%lu", (unsigned long)(uintptr_t)m);
    k.SetAnsi(text, (size_t)n);
}

void DllFree(Call &k) {
    Context *c = k.c;
    NativeState &s = Native(c);
    const char *text = k.Chars(1);
    int slot = -1;
    if (text[0] == '?' && text[1]) {
        uint32_t h = 0;
        bool digits = true;
        for (const char *p = text + 1; *p && digits; ++p) {
            digits = *p >= '0' && *p <= '9';
            h = h * 10 + (uint32_t)(*p - '0');
        }
        for (int i = 0; digits && i < s.libCount; ++i)
            if (s.libs[i] == (HMODULE)(uintptr_t)h) slot = i;
    }
    if (slot < 0) { k.Fail(msg::DllFreeBadHandle); return; }
    for (auto &e : s.entries)
        if (e.module == s.libs[slot]) e.fn = nullptr;
    FreeLibrary(s.libs[slot]);
    for (int i = slot; i + 1 < s.libCount; ++i) s.libs[i] = s.libs[i + 1];
    s.libs[--s.libCount] = nullptr;
}

void DllLastError(Call &k) { k.SetInt(Native(k.c).lastError); }

HWND WindowArg(Call &k) {
    if (!k.AsWide(1)) return nullptr;
    return win::FindWindowByTitle(k.c, k.Text<wchar_t>(1), true);
}

void DllHwnd(Call &k) { k.SetInt((int32_t)(uintptr_t)WindowArg(k)); }

void DllHinst(Call &k) {
    HWND h = WindowArg(k);
    k.SetInt(h ? (int32_t)GetWindowLongPtrW(h, GWLP_HINSTANCE) : 0);
}

const FamilyRow kRows[] = {
    {kw::dllcall, NativeCall},
    {kw::dllcallcdecl, NativeCall},
    {kw::dllload, DllLoad},
    {kw::dllfree, DllFree, kLendsArguments},
    {kw::dlllasterror, DllLastError},
    {kw::dllhwnd, DllHwnd},
    {kw::dllhinst, DllHinst},
};

}  // namespace

VOREL_FAMILY(native_calls, FamilyDef("native calls").Rows(kRows));

}  // namespace vorel
