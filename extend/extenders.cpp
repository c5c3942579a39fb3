// Extender libraries: AddExtender, the extender function table, calls of
// every interface kind with their answer call-backs, the status of a call,
// the host's own keywords (called as interface kind 4), and shut-down at
// the end of the engine.
#include "ext_common.h"
#include "arrays.h"
#include "console.h"
#include "pump.h"
#include "reporter.h"
#include "trace.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace vorel::ext {

namespace {

constexpr DWORD kInterfaceVersion = VOREL_PROTOCOL;  // 0x30030105
constexpr char kUndefinedError[] = "Extender Error: Undefined error occurred";
constexpr char kLoadErrorTitle[] = "Vorel Extender load error";

// Pushes a call for the answer call-backs to find.
struct CallScope {
    // Constructing a scope pushes its call onto the context's active chain, and destroying it
    // restores the previous call, so scopes must nest. An answer call-back that arrives after its
    // scope has ended finds nothing and gets -4.
    ActiveCall call;
    CallScope(Context *c, VorelExtServices *svc, VorelValue *result)
        : call{c, svc, result, Ext(c).active, false} {
        Ext(c).active = &call;
    }
    ~CallScope() { Ext(call.c).active = call.prev; }
};

void ShowBox(Context *c, const char *title, const std::string &text) {
    // Without a user to click, the text goes to the console box in UTF-8; otherwise it appears in
    // a task-modal error box owned by the engine's owner window.
    if (Unattended(c)) {
        ConsoleBox(c, title, Utf8FromAnsi(c, text.c_str()), "");
        return;
    }
    MessageBoxA(c->ownerWindow, text.c_str(), title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

char LowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? (char)(ch + 32) : ch; }

// The entry point a slot's kind calls.
FARPROC EntryOf(HMODULE m, int32_t kind) {
    // The names are decorated stdcall exports: 48 bytes of arguments for the twelve-argument kind
    // 1 entry, and 40 bytes for the ten-argument entry of every other kind.
    const char *name = kind == 1 ? "_VorelExtender@48" : kind == VOREL_EXT_UNICODE_KIND ? "_VorelExtender2W@40"
                                                                                      : "_VorelExtender2@40";
    return GetProcAddress(m, name);
}

// Casting through a plain function-pointer type turns the looked-up address into the entry's real
// signature.
VorelExtEntryFn Entry2(FARPROC p) { return reinterpret_cast<VorelExtEntryFn>(reinterpret_cast<void (*)()>(p)); }
VorelExtEntry1Fn Entry1(FARPROC p) {
    return reinterpret_cast<VorelExtEntry1Fn>(reinterpret_cast<void (*)()>(p));
}

// The main window for the calls at the end of the engine: the engine's
// window if it still exists, else the one with the focus.
HWND ClosingWindow(Context *c) { return c->hostWindow && IsWindow(c->hostWindow) ? c->hostWindow : GetFocus(); }
// The main window for every other call.
HWND MainWindow(Context *c) { return c->hostWindow; }

// Adds one enumerated function; own numbers must be below 10000 and the
// name is stored lower case with its measured length.
void AddFunction(State &s, int slot, uint32_t own, uint32_t kind, uint32_t maskLow, uint32_t maskHigh,
                 uint32_t count, const char *name, size_t nameMax) {
    // Entries that cannot be added are dropped silently: an own number of 10000 or more, a full
    // table, or an empty name.
    if (own >= 10000 || s.used >= (uint32_t)kExtFunctionMax) return;
    VorelKeyword e{};
    size_t n = 0;
    while (n < nameMax && n < sizeof e.name - 1 && name[n]) {
        e.name[n] = LowerAscii(name[n]);
        ++n;
    }
    if (!n) return;
    e.nameLen = (uint16_t)n;
    // The slot is encoded above the own number, and CallExtender splits the id back by division
    // and remainder. Slot 0 with own number 7, for example, gives kExtenderBase + 7.
    e.id = (uint32_t)(kExtenderBase * (slot + 1)) + own;
    // Every entry is a function; only the "not available" bit is kept.
    e.kind = KK_FUNC | (kind & KK_UNAVAILABLE);
    e.maskLow = maskLow;
    e.maskHigh = maskHigh;
    e.count = count;
    s.table[s.used++] = e;
}

// Runs the enumeration of a loaded slot; returns the last answer.
long Enumerate(Context *c, int slot, FARPROC entry) {
    State &s = Ext(c);
    Slot &sl = s.slots[slot];
    VorelExtServices svc;
    BuildServices(c, svc, nullptr);
    long r = 0;
    // Indexes 0, 1, 2 and so on are requested in turn until the extender answers anything but 1 or
    // the table is full. When the table fills, the returned answer is the last 1, or 0 if the
    // table was full before the first request.
    for (long index = 0; s.used < (uint32_t)kExtFunctionMax; ++index) {
        if (sl.kind == 1) {
            VorelExtFunction1 rec{};
            DWORD legacyVersion = VOREL_EXT_LEGACY_VERSION;
            // Kind 1 gets a legacy services record, rebuilt for each request, in place of the
            // shared services record.
            VorelExtLegacyServices legacy{VOREL_EXT_LEGACY_VERSION, sizeof legacy, (void *)&DLLServices,
                                          c->selfHandle, s.windowStation, c->ownerWindow};
            char empty[1] = "";
            r = Entry1(entry)(MainWindow(c), g_module, kInterfaceVersion, VOREL_EXT_ENUMERATE1, nullptr, nullptr,
                              &sl.instance, &rec, (void *)(intptr_t)index, &legacyVersion, &legacy, empty);
            if (r != 1) break;
            // A kind 1 function has no kind or mask of its own: it always gets the function kind
            // and a fixed type mask.
            AddFunction(s, slot, rec.id, KK_FUNC, 0x11111, 0, rec.count, rec.name, sizeof rec.name);
        } else if (sl.kind == VOREL_EXT_UNICODE_KIND) {
            VorelExtFunctionW rec{};
            r = Entry2(entry)(MainWindow(c), g_module, kInterfaceVersion, VOREL_EXT_ENUMERATE, nullptr, &svc,
                              &sl.instance, &rec, index, nullptr);
            if (r != 1) break;
            char name[32] = {};
            int wn = 0;
            while (wn < 31 && rec.name[wn]) ++wn;
            WideCharToMultiByte(CP_ACP, 0, rec.name, wn, name, 31, nullptr, nullptr);
            AddFunction(s, slot, rec.id, rec.kind, rec.maskLow, rec.maskHigh, rec.count, name, 31);
        } else {
            VorelKeyword rec{};
            r = Entry2(entry)(MainWindow(c), g_module, kInterfaceVersion, VOREL_EXT_ENUMERATE, nullptr, &svc,
                              &sl.instance, &rec, index, nullptr);
            if (r != 1) break;
            AddFunction(s, slot, rec.id, rec.kind, rec.maskLow, rec.maskHigh, rec.count, rec.name,
                        sizeof rec.name - 1);
        }
    }
    return r;
}

// The text of a failed load by its system error.
std::string LoadErrorText(DWORD err) {
    switch (err) {
    case 31:
        return "Extender DLL is invalid.  You may be trying to load a DLL designed for Windows 95 from Windows NT "
               "(or vice versa).";
    case 127:
        return "Extender DLL is invalid.  You may be trying to load a DLL designed for Windows 95 from Windows NT "
               "(or vice versa).  Or, you may not have the appropriate network client software installed.";
    case 193: return "Extender DLL is invalid.";
    case 1114: return "Unable to initialize the extender DLL.";
    // Codes with no text of their own are shown by number.
    default: return "Windows API error code " + std::to_string(err);
    }
}

// Whether a library is one of the outdated extenders that must not load.
bool Outdated(HMODULE m, int32_t kind) {
    // A library counts as outdated in three cases: a kind 1 library whose string resource 1000
    // names the ODBC extender; a base file name equal to either of two fixed names; or the third
    // fixed name with a file version below 20033.
    if (kind == 1) {
        char text[64] = {};
        if (LoadStringA(m, 1000, text, sizeof text) > 0 && _stricmp(text, "Vorel ODBC Extender") == 0) return true;
    }
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(m, path, MAX_PATH);
    const char *base = path;
    // The base name starts after the last path separator or drive colon, and its extension is cut
    // at the last dot.
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    std::string name(base);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    if (_stricmp(name.c_str(), "zobnt32i") == 0 || _stricmp(name.c_str(), "qxctl32i") == 0) return true;
    if (_stricmp(name.c_str(), "qxctl34i") != 0) return false;
    // Its "FileVersion" text, read as a number up to its first non-digit.
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(path, &ignored);
    long number = 0;
    if (size) {
        std::vector<char> info(size);
        if (GetFileVersionInfoA(path, 0, size, info.data())) {
            struct Translation { WORD lang, cp; } *tr = nullptr;
            UINT len = 0;
            char key[64] = "\\StringFileInfo\\040904b0\\FileVersion";
            // The first language and code page listed in the translation table choose the key;
            // without a table the fixed default key is read.
            if (VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void **)&tr, &len) && len >= 4)
                snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", tr->lang, tr->cp);
            char *text = nullptr;
            if (VerQueryValueA(info.data(), key, (void **)&text, &len) && text)
                for (const char *p = text; *p >= '0' && *p <= '9' && number < 100000000; ++p)
                    number = number * 10 + (*p - '0');
        }
    }
    return number < 20033;
}

// The number shown for a failed call: 999, or the number the extended
// error text begins with (its first 10 characters, cut at the first ':').
int ShownNumber(const char *text) {
    // For "  42: disk full" the head is "  42" and 42 is shown. A text without a leading number,
    // or one whose number is 0, shows 999. Only digits that follow blanks and an optional sign
    // count.
    char head[11] = {};
    size_t n = 0;
    while (n < 10 && text[n] && text[n] != ':') {
        head[n] = text[n];
        ++n;
    }
    const char *p = head;
    while (*p == ' ' || *p == '\t') ++p;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    if (neg) v = -v;
    return v ? (int)v : 999;
}

// What the status an extender (or the host) returned does to the script.
void ApplyStatus(Context *c, long st) {
    // Non-negative statuses leave the script alone; statuses -4 to -7 fail with fixed errors.
    if (st >= 0) return;
    switch (st) {
    case -4: Fail(c, msg::ExtenderOutOfMemory); return;
    case -5: Fail(c, msg::UserCancel); return;
    case -6: Fail(c, msg::CodeStopSilent); return;
    case -7: Fail(c, msg::ExtenderArrayError); return;
    default: break;
    }
    // Statuses -1, -2 and -3 pick minor, moderate and severe extender errors. Any lower status
    // counts as out of memory but still takes the reporting path below.
    unsigned code = st == -1 ? msg::ExtenderMinorError
                  : st == -2 ? msg::ExtenderModerateError
                  : st == -3 ? msg::ExtenderSevereError
                             : msg::ExtenderOutOfMemory;
    int shown = ShownNumber(c->extraInfo);
    c->realCode = shown;
    // A minor error while errorMode is 0, or any error while an error handler is set, stays an
    // ordinary failure. Otherwise the reporter shows the error, the script sees the relayed code,
    // and pendingContinue records whether the user chose to go on.
    if ((SeverityOf(code) == SevMinor && c->errorMode == 0) || c->errorHandlerMode != 0) {
        // An ordinary error of its severity; the real code stays beside it.
        Fail(c, code);
        return;
    }
    bool continued = false;
    std::string text(c->extraInfo);
    ReportExtenderError(c, code, shown, text.c_str(), &continued);
    c->error = msg::CodeRelayedExtender;
    c->realCode = shown;
    c->pendingContinue = continued ? 1 : 0;
}

// Builds an array from the array form of an argument record; false when it
// does not describe one that can be made.
bool ArrayFromArg(Context *c, const VorelExtArrayArg &a, uint32_t *handle) {
    // The record must have 1 to kMaxDims dimensions, a non-zero product of sizes and an element
    // block address.
    if (a.ndims < 1 || a.ndims > kMaxDims) return false;
    int32_t sizes[kMaxDims] = {};
    uint64_t product = 1;
    for (int i = 0; i < a.ndims; ++i) {
        sizes[i] = a.dims[i];
        product *= a.dims[i];
    }
    if (!product || !a.addr) return false;
    // The error is cleared around CreateArray and restored afterwards, so a failed creation only
    // makes this return false and leaves the script's error as it was.
    uint16_t savedError = c->error;
    c->error = 0;
    VorelValue v;
    ValueClear(v);
    int made = CreateArray(c, v, sizes, a.ndims, a.attr);
    c->error = savedError;
    if (made != 1) return false;
    uint32_t h = v.v.str;
    ArrayHeader *hd = ArrayLock(h);
    uint32_t count = hd ? hd->count : 0;
    if (hd) ArrayUnlock(h);
    // The element count must equal the dimension product, because the block is read as that many
    // element records.
    if (count != product) {
        ValueRelease(c, v);
        return false;
    }
    const VorelExtArg *recs = reinterpret_cast<const VorelExtArg *>((uintptr_t)a.addr);
    for (uint32_t i = 0; i < count; ++i) {
        VorelValue e;
        ValueClear(e);
        const VorelExtArg &r = recs[i];
        bool ok = true;
        if (r.type & VK_STRING) {
            const char *s = reinterpret_cast<const char *>((uintptr_t)r.addr);
            ok = ValueSetString(c, e, s ? s : "", s ? strlen(s) : 0);
        } else if (r.type & VK_FLOAT) {
            ValueSetFloat(c, e, r.d);
        } else if (r.type & VK_INT) {
            ValueSetInt(c, e, r.i);
        } else {
            // Elements of any other type stay as CreateArray made them.
            continue;  // left uninitialized
        }
        if (ok) ok = ArraySetElement(c, h, i, e);
        ValueRelease(c, e);
        if (!ok) {
            c->error = savedError;
            ValueRelease(c, v);
            return false;
        }
    }
    *handle = h;
    // The new array is registered as loose, so the value that takes it later adopts this
    // reference. If registering fails, the array is released and the answer fails.
    return AddLoose(c, h) || (ValueRelease(c, v), false);
}

// Delivers a result record to the call's result value (the answer
// call-back's work); returns what the extender gets back.
long DeliverResult(ActiveCall &a, long status, const VorelExtValue *r) {
    Context *c = a.c;
    VorelValue &dst = *a.result;
    // Marking comes first, so every delivery, even a refused one, counts as an answer, and
    // CallHostKeyword will not also store the returned status.
    a.answered = true;
    // With no record, a negative status gets the generic error text and passes through; any other
    // status is refused with -4.
    if (!r) {
        if (status < 0) {
            StoreErrorText(c, kUndefinedError);
            return status;
        }
        return -4;
    }
    uint32_t t = r->type;
    auto scalarDone = [&]() {
        if (status < 0) StoreErrorText(c, kUndefinedError);
        return status;
    };
    // Types are tried in a fixed order. An owned object is refused. Object, array, UTF-16,
    // floating-point and integer results are then stored, an object only with a non-negative
    // status. With a negative status, the generic error text is stored beside these results.
    if ((t & (VK_OBJECT | VK_OBJOWN)) == (VK_OBJECT | VK_OBJOWN)) return -4;
    if (t & VK_OBJECT) {
        if (status >= 0) {
            VorelValue v;
            ValueClear(v);
            if (!VariantToValue(c, r->var, v)) return -4;
            ValueRelease(c, dst);
            dst = v;
        }
        return scalarDone();
    }
    if (t & VK_ARRAY) {
        if (!TakeArray(c, r->addr)) return -4;
        ValueRelease(c, dst);
        dst.v.kind = VK_ARRAY;
        dst.v.str = r->addr;
        return scalarDone();
    }
    if (t & VK_WSTRING) {
        const wchar_t *s = reinterpret_cast<const wchar_t *>((uintptr_t)r->addr);
        if (!ValueSetWString(c, dst, s ? s : L"", s ? wcslen(s) : 0)) return -4;
        return scalarDone();
    }
    if (t & VK_FLOAT) {
        ValueSetFloat(c, dst, r->d);
        return scalarDone();
    }
    if (t & VK_INT) {
        ValueSetInt(c, dst, r->i);
        return scalarDone();
    }
    // From here on, a negative status means `addr` carries the error text. It becomes the extended
    // error text and, cut to 256 characters, the extender's last error.
    if (status < 0) {
        const char *s = reinterpret_cast<const char *>((uintptr_t)r->addr);
        StoreErrorText(c, s ? s : kUndefinedError);
        snprintf(Ext(c).lastError, sizeof Ext(c).lastError, "%.256s", s ? s : kUndefinedError);
        return status;
    }
    if (t & VK_STRING) {
        const char *s = reinterpret_cast<const char *>((uintptr_t)r->addr);
        if (!ValueSetString(c, dst, s ? s : "", s ? strlen(s) : 0)) return -4;
        return status;
    }
    // A UTF-16 string whose address travels in the integer field.
    if (t & VK_WSTRING_IN_INT) {
        const wchar_t *s = reinterpret_cast<const wchar_t *>((uintptr_t)(uint32_t)r->i);
        if (!ValueSetWString(c, dst, s ? s : L"", s ? wcslen(s) : 0)) return -4;
        return status;
    }
    return -4;
}

// The answer call-back of kinds 2 and 3. An array result in argument-record form is first built
// into a new loose array, which DeliverResult then adopts. A scalar keeps only its integer, string
// and floating-point bits.
long __stdcall AnswerArg(long status, unsigned, VorelExtServices *svc, VorelExtArg *r) {
    ActiveCall *a = Active(svc);
    if (!a) return -4;
    if (!r) return DeliverResult(*a, status, nullptr);
    VorelExtValue e{};
    if (r->type & VK_ARRAY) {
        uint32_t h = 0;
        if (!ArrayFromArg(a->c, *reinterpret_cast<const VorelExtArrayArg *>(r), &h)) {
            a->answered = true;
            return -7;
        }
        e.type = VK_ARRAY;
        e.addr = h;
        return DeliverResult(*a, status, &e);
    }
    e.d = r->d;
    e.i = r->i;
    e.type = r->type & (VK_INT | VK_STRING | VK_FLOAT);
    e.addr = r->addr;
    return DeliverResult(*a, status, &e);
}

// The answer call-back of kind 1. A `kind` of 0 answers an integer, 1 the ANSI `text`, and 2 a
// floating-point number read from `text`. Other kinds and unreadable numbers are refused with -4
// after the call is marked answered.
long __stdcall AnswerLegacy(long status, unsigned, VorelExtServices *svc, unsigned kind, long value,
                            const char *text) {
    ActiveCall *a = Active(svc);
    if (!a) return -4;
    VorelExtValue e{};
    e.addr = (uint32_t)(uintptr_t)text;
    // With a negative status the record carries only the text, so DeliverResult takes it as the
    // error text.
    if (status < 0) return DeliverResult(*a, status, &e);
    switch (kind) {
    case 0:
        e.type = VK_INT;
        e.i = value;
        break;
    case 1:
        e.type = VK_STRING;
        break;
    case 2: {
        bool overflow = false;
        if (!text || !ParseFloatText(text, &e.d, &overflow)) {
            a->answered = true;
            return -4;
        }
        e.type = VK_FLOAT;
        break;
    }
    default:
        a->answered = true;
        return -4;
    }
    return DeliverResult(*a, status, &e);
}

// The string form an argument record of kinds 4 and 5 carries.
bool WantsWide(uint32_t code, bool unicodeKind) {
    // An explicit wide or ANSI code decides; any other string code follows the extender's kind.
    if (code == KA_WIDE) return true;
    if (code == KA_ANSI) return false;
    return unicodeKind;
}

// Each argument has a 4-bit code, eight codes to a word: arguments 1 to 8 are in maskLow and 9 to
// 16 in maskHigh. Argument 10, for example, reads bits 4 to 7 of maskHigh.
uint32_t TypeCodeOf(const VorelKeyword &e, int arg) {
    uint32_t word = arg <= 8 ? e.maskLow : e.maskHigh;
    return (word >> (((arg - 1) & 7) * 4)) & 0xF;
}

// Value records of the evaluated arguments (kinds 4 and 5, and the host).
// False with the error set when a string form cannot be had.
bool BuildValueArgs(Context *c, const VorelKeyword &e, VorelValue *args, int argc, bool unicodeKind,
                    VorelExtValue *out) {
    // Argument i of `args`, counted from 1, fills record i - 1 of `out`.
    for (int i = 1; i <= argc; ++i) {
        VorelValue &v = args[i];
        VorelExtValue &x = out[i - 1];
        memset(&x, 0, sizeof x);
        uint32_t code = TypeCodeOf(e, i);
        uint32_t kind = v.v.kind;
        x.d = v.v.d;
        x.i = v.v.i;
        if (kind & VK_OBJECT) {
            VariantInit(&x.var);
            // The record gets its own copy of the variant; a by-reference variant is copied
            // through to its target. ClearValueArgs frees the copy after the call.
            VariantCopyInd(&x.var, &v.v.var);
            x.type = VK_OBJECT;  // an engine-made object goes as a plain variant
            continue;
        }
        if (kind & VK_ARRAY) {
            x.type = VK_ARRAY;
            x.addr = v.v.str;
            continue;
        }
        bool isString = (kind & (VK_STRING | VK_WSTRING)) != 0;
        bool stringCode = code != KA_INT && code != KA_FLOAT && code != KA_ANY && code != KA_ARRAY &&
                          code != KA_VARIANT;
        // Integer and floating-point codes force the record's type. Codes that take any value pass
        // the value's own numeric bits, and string codes set no type until the string form is
        // chosen below.
        if (code == KA_INT) x.type = VK_INT;
        else if (code == KA_FLOAT) x.type = VK_FLOAT;
        else if (!stringCode) x.type = kind & (VK_INT | VK_FLOAT);
        if (isString && (stringCode || code == KA_ANY)) {
            // With a string code, WantsWide chooses the form. With KA_ANY the value's own form is
            // sent: UTF-16 unless the value already holds ANSI. Converting adds the form to the
            // argument value itself, and the record points into that value's block.
            bool wide = stringCode ? WantsWide(code, unicodeKind) : !(kind & VK_STRING);
            if (wide) {
                if (!ToWide(c, v)) return FailOnce(c, msg::NotConvertibleToUnicode), false;
                x.type = (x.type & ~(VK_INT | VK_FLOAT)) | VK_WSTRING;
                if (code == KA_ANY) x.type |= kind & (VK_INT | VK_FLOAT);
                x.addr = (uint32_t)(uintptr_t)HeapWStr(c, v.v.wstr);
            } else {
                if (!ToAnsi(c, v)) return FailOnce(c, msg::NotConvertibleToString), false;
                x.type = (x.type & ~(VK_INT | VK_FLOAT)) | VK_STRING;
                if (code == KA_ANY) x.type |= kind & (VK_INT | VK_FLOAT);
                x.addr = (uint32_t)(uintptr_t)HeapStr(c, v.v.str);
            }
            // Whenever the value holds a UTF-16 form, that form's address also goes in engineUse.
            if (v.v.kind & VK_WSTRING) x.engineUse = (uint32_t)(uintptr_t)HeapWStr(c, v.v.wstr);
        }
    }
    return true;
}

void ClearValueArgs(VorelExtValue *x, int argc) {
    // Only object records own anything: their variant copies.
    for (int i = 0; i < argc; ++i)
        if (x[i].type & VK_OBJECT) VariantClear(&x[i].var);
}

// The argument records of kinds 2 and 3; an array argument takes a block of
// element records, and the text of each string in `texts`.
struct ArrayArg {
    int arg = 0;                     // argument number
    uint32_t handle = 0;
    std::vector<VorelExtArg> recs;   // handed to the extender
    // Compared with recs after the call, so that only the elements the extender changed are
    // written back.
    std::vector<VorelExtArg> orig;   // untouched copy
    // Each string record points into its own entry here, so no record points into the array's
    // stored strings.
    std::vector<std::string> texts;  // ANSI texts of the string elements
};

bool ScalarToArg(Context *c, VorelValue &v, VorelExtArg &r, std::string *text) {
    VorelValue conv;
    ValueClear(conv);
    VorelValue *src = &v;
    if (v.v.kind & VK_OBJECT) {
        if (!VariantToValue(c, v.v.var, conv)) return Fail(c, msg::VariantNotConvertible), false;
        src = &conv;
    }
    bool ok = true;
    r.d = src->v.d;
    r.i = src->v.i;
    r.type = src->v.kind & (VK_INT | VK_STRING | VK_FLOAT);
    // A UTF-16 string is converted to ANSI on the value being read; the conversion adds the ANSI
    // form beside the old one.
    if (src->v.kind & VK_WSTRING) {
        ok = ToAnsi(c, *src);
        if (ok) r.type |= VK_STRING;
    }
    if (ok && (r.type & VK_STRING)) {
        const char *s = HeapStr(c, src->v.str);
        // Given `text`, the string is copied there, and the caller sets the address once the text
        // no longer moves. Otherwise the record points at the string held by the value that was
        // read.
        if (text) {
            *text = s;
            r.addr = 0;  // set once the text has its final place
        } else {
            r.addr = (uint32_t)(uintptr_t)s;
        }
    }
    if (src == &conv) ValueRelease(c, conv);
    if (!ok) FailOnce(c, msg::NotConvertibleToString);
    return ok;
}

bool BuildArrayArg(Context *c, VorelValue &v, ArrayArg &a, VorelExtArg &r) {
    uint32_t h = v.v.str;
    ArrayHeader *hd = ArrayLock(h);
    if (!hd) return Fail(c, msg::NotAnArray), false;
    VorelExtArrayArg &ar = reinterpret_cast<VorelExtArrayArg &>(r);
    // Every dimension size must fit the 16 bits of the record form.
    for (int i = 0; i < kMaxDims; ++i) {
        if (hd->dims[i] > 0xFFFF) {
            ArrayUnlock(h);
            return Fail(c, msg::ExtArrayTooLarge), false;
        }
        ar.dims[i] = (uint16_t)hd->dims[i];
    }
    ar.ndims = hd->ndims;
    ar.attr = hd->creator;
    ar.type = VK_ARRAY;
    uint32_t count = hd->count;
    a.handle = h;
    // The array stays locked while the blocks are sized and filled, so every early return below
    // unlocks it first.
    try {
        a.recs.assign(count, VorelExtArg{});
        a.texts.assign(count, std::string());
    } catch (...) {
        ArrayUnlock(h);
        return Fail(c, msg::ExtArrayAllocFailed), false;
    }
    VorelStoredValue *el = ArrayElements(hd);
    for (uint32_t i = 0; i < count; ++i) {
        // Arrays inside arrays cannot be sent. Undefined elements stay as zero records of type 0.
        if (el[i].kind & VK_ARRAY) {
            ArrayUnlock(h);
            return Fail(c, msg::EmbeddedArray), false;
        }
        if (!IsDefined(el[i].kind)) continue;
        VorelValue tmp;
        ValueClear(tmp);
        tmp.v = el[i];
        bool isText = (tmp.v.kind & (VK_STRING | VK_WSTRING)) != 0;
        if (isText && !(tmp.v.kind & VK_STRING)) {
            // A UTF-16 element goes as its ANSI form; the element keeps its own.
            VorelValue copy;
            ValueClear(copy);
            if (!CopyValue(c, copy, el[i]) || !ToAnsi(c, copy)) {
                ValueRelease(c, copy);
                ArrayUnlock(h);
                return FailOnce(c, msg::OutOfStringMemory), false;
            }
            a.texts[i] = HeapStr(c, copy.v.str);
            a.recs[i].type = VK_STRING;
            ValueRelease(c, copy);
            continue;
        }
        if (tmp.v.kind & VK_OBJECT) {
            if (!ScalarToArg(c, tmp, a.recs[i], &a.texts[i])) {
                ArrayUnlock(h);
                return false;
            }
            continue;
        }
        a.recs[i].d = tmp.v.d;
        a.recs[i].i = tmp.v.i;
        a.recs[i].type = tmp.v.kind & (VK_INT | VK_STRING | VK_FLOAT);
        if (tmp.v.kind & VK_STRING) a.texts[i] = HeapStr(c, tmp.v.str);
    }
    ArrayUnlock(h);
    // Each string element points at its own copy of the text.
    for (uint32_t i = 0; i < count; ++i)
        if (a.recs[i].type & VK_STRING) a.recs[i].addr = (uint32_t)(uintptr_t)a.texts[i].c_str();
    // The copy is taken after the addresses are set, from the records the extender will see.
    a.orig = a.recs;
    // An empty array sends a null block address.
    r.addr = (uint32_t)(uintptr_t)(count ? a.recs.data() : nullptr);
    return true;
}

// Writes back the element records the extender changed.
void WriteBackArray(Context *c, ArrayArg &a) {
    for (size_t i = 0; i < a.recs.size(); ++i) {
        const VorelExtArg &r = a.recs[i], &o = a.orig[i];
        const char *rs = reinterpret_cast<const char *>((uintptr_t)r.addr);
        // Fields are compared bit for bit, so a float that changed only in sign or NaN payload
        // still counts as changed. A string counts as unchanged only when the text at its address
        // equals the text that was sent.
        bool same = r.type == o.type && r.i == o.i && memcmp(&r.d, &o.d, sizeof r.d) == 0;
        if (same && (r.type & VK_STRING)) same = rs && a.texts[i] == rs;
        if (same) continue;
        uint32_t t = r.type;
        if (!t || (t & ~(VK_INT | VK_STRING | VK_FLOAT))) continue;  // refused: the element stays
        VorelValue e;
        ValueClear(e);
        bool ok = true;
        if (t & VK_STRING) ok = ValueSetString(c, e, rs ? rs : "", rs ? strlen(rs) : 0);
        else if (t & VK_FLOAT) ValueSetFloat(c, e, r.d);
        else ValueSetInt(c, e, r.i);
        if (ok) ArraySetElement(c, a.handle, (uint32_t)i, e);
        ValueRelease(c, e);
    }
}

}  // namespace

State &Ext(Context *c) { return FamilyState<State>(c); }

ActiveCall *Active(const VorelExtServices *svc) {
    // The record names its context; only a record that a call in progress
    // in that context built is accepted.
    if (!svc || !svc->context) return nullptr;
    Context *c = static_cast<Context *>(svc->context);
    for (ActiveCall *a = Ext(c).active; a; a = a->prev)
        if (a->svc == svc) return a;
    return nullptr;
}

// `result` is where the call's answer will go; the initialize, enumerate and shutdown requests
// pass nullptr.
void BuildServices(Context *c, VorelExtServices &s, VorelValue *result) {
    State &st = Ext(c);
    s.context = c;
    s.result = result;
    s.version = VOREL_EXT_SERVICES_VERSION;
    s.size = sizeof s;
    s.dllServices = (void *)&DLLServices;
    s.engine = c->selfHandle;
    s.windowStation = st.windowStation;
    s.parent = c->ownerWindow;
    s.varHandler = (void *)&DllVarHandler;
    s.arrHandler = (void *)&DllArrHandler;
    s.arrayServices = (void *)&DllArrayServices;
    s.storeErrorInfo = (void *)&DllStoreErrorInfo;
    s.binaryServices = (void *)&DllBinaryServices;
    s.varHandlerW = (void *)&DllVarHandlerW;
    s.arrayToAnsi = (void *)&DllArrayStringsToAnsi;
    s.arrayToUnicode = (void *)&DllArrayStringsToUnicode;
    s.arraySwap = (void *)&DllArraySwapElements;
}

void StoreErrorText(Context *c, const char *text, size_t max) {
    if (!text) text = "";
    // At most `max` bytes are read, and at most the size of extraInfo minus one are kept. A
    // 3000-character text with the default max of 2050 is read only up to 2050 bytes.
    size_t n = strnlen(text, max);
    if (n > sizeof c->extraInfo - 1) n = sizeof c->extraInfo - 1;
    memcpy(c->extraInfo, text, n);
    c->extraInfo[n] = 0;
}

namespace {

void AddExtenderFn(Call &k) {
    Context *c = k.c;
    State &s = Ext(c);
    // The limits are checked before the library is loaded, so a full engine loads nothing.
    if (s.count >= (uint32_t)kMaxExtenders) return k.Fail(msg::AddExtTooMany);
    if (s.used >= (uint32_t)kExtFunctionMax) return k.Fail(msg::AddExtTableFull);
    int32_t required = 0;
    // An optional second argument gives the lowest version the extender must report.
    if (k.Has(2) && !k.AsInt(2, required)) return;

    std::wstring wname;
    if (k.wide) {
        wname = k.WChars(1);
    } else {
        const char *a = k.Chars(1);
        int n = MultiByteToWideChar(CP_ACP, 0, a, -1, nullptr, 0);
        // The measured count includes the terminator, so the string gets one character fewer.
        wname.assign(n > 0 ? (size_t)n - 1 : 0, L'\0');
        if (n > 1) MultiByteToWideChar(CP_ACP, 0, a, -1, wname.data(), n);
    }
    // The error mode is changed only around the load, so that a missing library does not raise a
    // system dialog.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE m = LoadLibraryW(wname.c_str());
    DWORD err = m ? 0 : GetLastError();
    SetErrorMode(oldMode);
    if (!m) {
        // For these three codes the file itself is looked for. If it is absent, the library is
        // simply not found; if it is present, one of the libraries it depends on is what failed.
        if (err == 2 || err == 126 || err == 1157) {
            wchar_t found[MAX_PATH + 1];
            bool exists = GetFileAttributesW(wname.c_str()) != INVALID_FILE_ATTRIBUTES ||
                          SearchPathW(nullptr, wname.c_str(), L".dll", MAX_PATH, found, nullptr) != 0;
            if (!exists) return k.Fail(msg::AddExtNotFound);
            ShowBox(c, kLoadErrorTitle,
                    "Extender DLL could not be loaded.  It requires one or more dependent DLL's, which are invalid "
                    "or unavailable.  If you are loading a network extender, make sure you have the appropriate "
                    "network client software installed.");
        } else {
            ShowBox(c, kLoadErrorTitle, LoadErrorText(err));
        }
        return k.Fail(msg::AddExtLoadFailed);
    }
    // Every failure after the load frees the library before setting its error.
    auto unload = [&](unsigned code) {
        FreeLibrary(m);
        k.Fail(code);
    };
    if (c->traceMode) {
        // The trace names the library actually loaded.
        char path[MAX_PATH + 1];
        DWORD n = GetModuleFileNameA(m, path, sizeof path);
        if (n && n < sizeof path) TraceWrite(c, std::string("\r\n") + path + "\r\n");
    }

    // Version and kind: the UTF-16 query first, then the ANSI one.
    long version = 0;
    int32_t kind = 1;
    auto qw = reinterpret_cast<VorelExtQueryFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(m, "_VorelExtenderQueryW@12")));
    auto qa = reinterpret_cast<VorelExtQueryFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(m, "_VorelExtenderQuery@12")));
    // The UTF-16 query wins, and its kind is offset by 100000, so a UTF-16 query answering 5 gives
    // the Unicode kind. With neither query, the library counts as version 0 and kind 1, which
    // passes the default requirement of 0.
    if (qw) {
        wchar_t big[2049] = {}, small[5] = {};
        version = qw(1, big, 2049);
        kind = (int32_t)qw(2, small, 5) + 100000;
    } else if (qa) {
        char big[2049] = {}, small[5] = {};
        version = qa(1, big, 2049);
        kind = (int32_t)qa(2, small, 5);
    }
    if (version < required) return unload(msg::AddExtVersionLow);
    if (Outdated(m, kind)) return unload(msg::AddExtOutdated);
    if (!(kind >= 1 && kind <= 5) && kind != VOREL_EXT_UNICODE_KIND) return unload(msg::AddExtUnsupported);
    FARPROC entry = EntryOf(m, kind);
    if (!entry) return unload(msg::AddExtNotValid);

    // A library is loaded once.
    for (const Slot &sl : s.slots)
        if (sl.module == m) {
            FreeLibrary(m);
            k.SetInt(1);
            return;
        }
    int slot = 0;
    while (slot < kMaxExtenders && s.slots[slot].module) ++slot;
    if (slot == kMaxExtenders) return unload(msg::AddExtTooMany);
    Slot &sl = s.slots[slot];
    // The module stays null until initialization succeeds, so the slot of a library that refuses
    // is still free.
    sl = Slot{nullptr, kind, 0, entry};

    if (kind != 1) {
        VorelExtServices svc;
        BuildServices(c, svc, nullptr);
        wchar_t buf[257] = {};  // 256 characters of either width
        // Every kind but 1 is initialized first; the buffer holds up to 256 characters of error
        // text in the character width of its kind.
        long r = Entry2(entry)(MainWindow(c), g_module, kInterfaceVersion, VOREL_EXT_INITIALIZE, nullptr, &svc,
                               &sl.instance, buf, 256, nullptr);
        if (r < 0) {
            std::string text;
            if (kind == VOREL_EXT_UNICODE_KIND) {
                // Ends the text even when the extender filled the whole buffer.
                buf[256] = 0;
                char a[520] = {};
                WideCharToMultiByte(CP_ACP, 0, buf, -1, a, sizeof a - 1, nullptr, nullptr);
                text = a;
            } else {
                const char *a = reinterpret_cast<const char *>(buf);
                text.assign(a, strnlen(a, 256));
            }
            sl = Slot{};
            if (!text.empty()) ShowBox(c, kLoadErrorTitle, text);
            return unload(msg::AddExtRefused);
        }
    }
    sl.module = m;
    ++s.count;
    // The library stays loaded whatever the enumeration answers, so that the
    // functions it already added never point into an unloaded library.
    long last = Enumerate(c, slot, entry);
    // An enumeration that ends with -1 fails the call, but the library and the functions it
    // already added stay.
    if (last == -1) return k.Fail(msg::AddExtRefused);
    k.SetInt(1);
}

void Shutdown(Context *c) {
    State &s = Ext(c);
    bool tell = true;
    for (int i = 0; i < kMaxExtenders; ++i) {
        Slot &sl = s.slots[i];
        // Once one entry point cannot be found, a single box is shown and no later library is
        // told, but every library is still freed below.
        if (!sl.module || !tell) continue;
        FARPROC entry = EntryOf(sl.module, sl.kind);
        if (!entry) {
            ShowBox(c, "Internal Error", "Could not access Extender Entry 0x02");
            tell = false;
            continue;
        }
        if (sl.kind == 1) {
            char e1[1] = "", e2[1] = "", e3[1] = "", e4[1] = "", e5[1] = "";
            Entry1(entry)(ClosingWindow(c), g_module, kInterfaceVersion, VOREL_EXT_SHUTDOWN1, nullptr, nullptr,
                          &sl.instance, e1, e2, e3, e4, e5);
        } else {
            VorelExtServices svc;
            BuildServices(c, svc, nullptr);
            Entry2(entry)(ClosingWindow(c), g_module, kInterfaceVersion, VOREL_EXT_SHUTDOWN, nullptr, &svc,
                          &sl.instance, nullptr, 0, nullptr);
        }
    }
    for (Slot &sl : s.slots) {
        if (sl.module) FreeLibrary(sl.module);
        sl = Slot{};
    }
    s.count = 0;
    s.used = 0;
    // Loose arrays that no value took are released here, at the end of the engine.
    for (uint32_t i = 0; i < s.looseCount; ++i) ArrayRelease(c, s.loose[i]);
    s.looseCount = 0;
    if (s.windowStation) {
        CloseHandle(s.windowStation);
        s.windowStation = nullptr;
    }
}

const FamilyRow kRows[] = {
    {kw::addextender, AddExtenderFn},
};

}  // namespace

}  // namespace vorel::ext

namespace vorel {

using namespace ext;

const VorelKeyword *ExtenderTable(Context *c, int *count) {
    State &s = Ext(c);
    *count = (int)s.used;
    return s.table;
}

const VorelKeyword *ExtenderEntry(Context *c, int index) {
    State &s = Ext(c);
    return index >= 0 && (uint32_t)index < s.used ? &s.table[index] : nullptr;
}

bool KeywordDisabled(Context *c, int id) {
    State &s = Ext(c);
    // The bit for `id` is bit id & 7 of byte id >> 3; id 13, for example, is bit 5 of byte 1.
    return s.anyDisabled && id >= 0 && id < kKeywordCount && (s.disabled[id >> 3] & (1u << (id & 7)));
}

void CallExtender(Context *c, int id, VorelValue *args, int argc, VorelValue &result) {
    State &s = Ext(c);
    const VorelKeyword *e = ExtenderEntry(c, id - kExtenderBase);
    if (!e) return Fail(c, msg::FunctionNotDefined);
    // AddFunction built the id as kExtenderBase × (slot + 1) + own number.
    int slot = (int)(e->id / kExtenderBase) - 1;
    long own = (long)(e->id % kExtenderBase);
    // The entry point found when the library was loaded: a library is
    // never unloaded while the engine runs, so it stays what a new look-up
    // would give.
    FARPROC entry = slot >= 0 && slot < kMaxExtenders && s.slots[slot].module ? s.slots[slot].entry : nullptr;
    if (!entry) {
        ShowBox(c, "Internal Error", "Could not access Extender Entry 0x03");
        return Fail(c, msg::ExtenderSevereError);
    }
    Slot &sl = s.slots[slot];
    VorelExtServices svc;
    BuildServices(c, svc, &result);
    long st;
    // Kind 1 receives only the first five arguments, each as an ANSI string; missing arguments are
    // empty and any beyond the fifth are not passed.
    if (sl.kind == 1) {
        // The first five arguments as ANSI strings.
        const char *texts[5] = {"", "", "", "", ""};
        for (int i = 1; i <= argc && i <= 5; ++i) {
            if (!(args[i].v.kind & VK_STRING) && !ToAnsi(c, args[i])) return FailOnce(c, msg::NotConvertibleToString);
            texts[i - 1] = HeapStr(c, args[i].v.str);
        }
        CallScope scope(c, &svc, &result);
        st = Entry1(entry)(MainWindow(c), g_module, kInterfaceVersion, own, (void *)&AnswerLegacy, &svc,
                           &sl.instance, (void *)texts[0], (void *)texts[1], (void *)texts[2], (void *)texts[3],
                           (void *)texts[4]);
    } else if (sl.kind == 2 || sl.kind == 3) {
        // Kinds 2 and 3 get up to 16 argument records. An array argument is sent as a block of
        // element records, and changes to it are written back after the call.
        VorelExtArg recs[16];
        memset(recs, 0, sizeof recs);
        std::vector<ArrayArg> arrays;
        for (int i = 1; i <= argc && i <= 16; ++i) {
            VorelValue &v = args[i];
            if (v.v.kind & VK_ARRAY) {
                arrays.emplace_back();
                arrays.back().arg = i;
                // A failed argument ends the call before the extender is entered; its error is
                // already set.
                if (!BuildArrayArg(c, v, arrays.back(), recs[i - 1])) return;
            } else if (!ScalarToArg(c, v, recs[i - 1], nullptr)) {
                return;
            }
        }
        // The blocks' addresses are final only now.
        for (ArrayArg &a : arrays) recs[a.arg - 1].addr = (uint32_t)(uintptr_t)(a.recs.empty() ? nullptr : a.recs.data());
        VorelExtArg res{};
        {
            CallScope scope(c, &svc, &result);
            st = Entry2(entry)(MainWindow(c), g_module, kInterfaceVersion, own, (void *)&AnswerArg, &svc,
                               &sl.instance, recs, argc, &res);
        }
        // Writing back happens after the scope has closed, so any late answer call-back is refused
        // while the arrays change.
        for (ArrayArg &a : arrays) WriteBackArray(c, a);
    } else {
        // Kinds 4 and 5 and the Unicode kind get up to 16 value records built by BuildValueArgs,
        // and they answer through ExtenderAnswer.
        VorelExtValue vals[16];
        int n = argc > 16 ? 16 : argc;
        if (!BuildValueArgs(c, *e, args, n, sl.kind == VOREL_EXT_UNICODE_KIND, vals)) return;
        VorelExtValue res;
        memset(&res, 0, sizeof res);
        {
            CallScope scope(c, &svc, &result);
            st = Entry2(entry)(MainWindow(c), g_module, kInterfaceVersion, own, (void *)&ExtenderAnswer, &svc,
                               &sl.instance, n ? vals : nullptr, n, &res);
        }
        ClearValueArgs(vals, n);
    }
    // The returned status is applied whichever kind was called.
    ApplyStatus(c, st);
}

void CallHostKeyword(Context *c, int index, VorelValue *args, int argc, VorelValue &result) {
    if (!c->callback) return Fail(c, msg::FunctionNotDefined);
    // The arguments were converted by the host's type mask already (or, for
    // the host's "intcontrol", by the built-in's): each goes as it is.
    VorelKeyword asTheyAre{};
    // With every bit of both masks set, all 16 arguments get the same type code.
    asTheyAre.maskLow = asTheyAre.maskHigh = 0xFFFFFFFFu;
    VorelExtValue vals[16];
    int n = argc > 16 ? 16 : argc;
    // When n is 0, vals is never read or cleared.
    if (n && !BuildValueArgs(c, asTheyAre, args, n, false, vals)) return;
    VorelExtServices svc;
    BuildServices(c, svc, &result);
    VorelExtValue res;
    memset(&res, 0, sizeof res);
    long st;
    bool answered;
    {
        CallScope scope(c, &svc, &result);
        st = c->callback(c->hostWindow, g_module, kInterfaceVersion, index, (void *)&ExtenderAnswer, &svc,
                         &Ext(c).hostInstance, n ? vals : nullptr, n, &res);
        // A host that writes its result record without the call-back still
        // has it used; one that writes nothing returns its result.
        if (!scope.call.answered && res.type) st = DeliverResult(scope.call, st, &res);
        answered = scope.call.answered;
    }
    ClearValueArgs(vals, n);
    // A host that neither answers nor writes a result has its non-negative status stored as an
    // integer result; returning 7, for example, makes the result 7.
    if (!answered && st >= 0) ValueSetInt(c, result, (int32_t)st);
    ApplyStatus(c, st);
}

}  // namespace vorel

// The answer call-back of kinds 4 and 5, the Unicode kind and host keywords. An exception from the
// conversion reaches the extender as -4.
extern "C" long __stdcall ExtenderAnswer(long status, unsigned, VorelExtServices *svc, VorelExtValue *result) try {
    vorel::ext::ActiveCall *a = vorel::ext::Active(svc);
    if (!a) return -4;
    return vorel::ext::DeliverResult(*a, status, result);
} catch (...) {
    return -4;
}

// Registers the AddExtender row and Shutdown as the family's end-of-engine step.
VOREL_FAMILY(extenders, vorel::FamilyDef("extenders").Rows(vorel::ext::kRows).OnTerminate(vorel::ext::Shutdown));
