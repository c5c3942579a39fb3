// COM automation: start-up, variants and plain values in both directions,
// safe arrays and script arrays, type names and the error mapping.
#include "kit.h"
#include "com.h"
#include "com_state.h"
#include "arrays.h"
#include "messages.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace vorel {

// Returns at once when `started` is nonzero, so only the first call per context initializes OLE on
// the thread; the state stays set for later calls.
bool ComStart(Context *c) {
    ComState &s = Com(c);
    if (s.started) return true;
    HRESULT hr = OleInitialize(nullptr);
    // RPC_E_CHANGED_MODE is not treated as a failure. Any other failing HRESULT is reported
    // through ComFail and leaves `started` at zero, so the next call tries again.
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
        ComFail(c, "OleInitialize", hr);
        return false;
    }
    // Changed mode: the host's thread already runs COM in another model;
    // objects still work, and there is no start of ours to undo.
    s.started = hr == RPC_E_CHANGED_MODE ? 2 : 1;
    return true;
}

// ---------------------------------------------------------------------------
// Errors

unsigned ComErrorNumber(HRESULT hr) {
    uint32_t u = (uint32_t)hr;
    // The block from 0x80020001 to 0x80020011 maps to consecutive message numbers from 1254,
    // leaving out 0x80020002, which has its own message. For example, 0x80020001 gives 1254,
    // 0x80020003 gives 1254 + 2 - 1 = 1255, and 0x80020011 gives 1269.
    if (u >= 0x80020001u && u <= 0x80020011u) return u == 0x80020002u ? msg::ComErrorNotRecognized : 1254 + (u - 0x80020001u) - (u > 0x80020002u ? 1 : 0);
    switch (u) {
    case 0x80028016u: return msg::ComBufferTooSmall;
    case 0x80028018u: return msg::ComInvalidDataRead;
    case 0x80028019u: return msg::ComUnsupportedFormat;
    case 0x8002801Cu: return msg::ComRegistryAccess;
    case 0x8002801Du: return msg::ComLibNotRegistered;
    case 0x80028027u: return msg::ComUndefinedType;
    case 0x80028028u: return msg::ComQualifiedName;
    case 0x80028029u: return msg::ComInvalidState;
    case 0x8002802Au: return msg::ComWrongTypeKind;
    case 0x8002802Bu: return msg::ComElementNotFound;
    case 0x8002802Cu: return msg::ComAmbiguousName;
    case 0x8002802Fu: return msg::ComDllFunctionNotFound;
    case 0x800288BDu: return msg::ComBadModuleKind;
    case 0x80028CA0u: return msg::ComInvokeMismatch;
    case 0x80028CA2u: return msg::ComIoError;
    case 0x80028CA3u: return msg::ComCannotCreateTemp;
    case 0x80029C4Au: return msg::ComCannotLoadLibrary;
    case 0x800401F3u: return msg::ComInvalidClassString;
    case 0x80040201u: return msg::ComNoMoreConnections;
    case 0x80040202u: return msg::ComNoLateEvents;
    case 0x80045848u: return msg::ClrTypeNameNotFound;
    case 0x80045851u: return msg::ClrMemberSignature;
    case 0x80070002u: return msg::ComDllNotFound;
    case 0x80070005u: return msg::ComAccessDenied;
    case 0x8007000Eu: return msg::ComOutOfMemory;
    case 0x80070057u: return msg::OleInvalidParams;
    default: break;
    }
    // Any code not matched above whose facility is 0x13 becomes ComException. Everything else
    // falls back to the generic not-recognized message.
    if (HRESULT_FACILITY(hr) == 0x13) return msg::ComException;
    return msg::ComErrorNotRecognized;
}

namespace {

// Converts to the ANSI code page, or to an empty string when the input is null or the conversion
// fails.
std::string Narrow(const wchar_t *w) {
    if (!w) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // The first call's count includes the terminator, so 1 means an empty input and 0 means
    // failure.
    if (n <= 1) return {};
    std::string s((size_t)n - 1, '\0');
    // The second pass writes n characters, terminator included. The last one lands in the string's
    // own terminating slot, so the size stays n - 1.
    WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

}  // namespace

// Sets the script error number first, then records the failing step, code and system text in the
// settings file. Exception texts and the bad argument's position go into the extra information.
void ComFail(Context *c, const char *step, HRESULT hr, const EXCEPINFO *ex, unsigned argError, int argc) {
    Fail(c, ComErrorNumber(hr));
    std::string ini = SettingsFilePath();
    const char *section = "COM & CLR Sub-system";
    WritePrivateProfileStringA(section, "Function", step, ini.c_str());
    char code[48];
    // The decimal part is only the low 16 bits of the code. For example, 0x80070005 is written as
    // "5 (0x80070005)".
    snprintf(code, sizeof code, "%u (0x%08lX)", (unsigned)(hr & 0xFFFF), (unsigned long)hr);
    WritePrivateProfileStringA(section, "ErrorCode", code, ini.c_str());
    char *text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, (DWORD)hr, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    if (n && text) {
        while (n && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = 0;
        WritePrivateProfileStringA(section, "ErrorDesc", text, ini.c_str());
    } else {
        // A null value deletes the key, so a description left over from an earlier failure never
        // stays next to a new code.
        WritePrivateProfileStringA(section, "ErrorDesc", nullptr, ini.c_str());
    }
    if (text) LocalFree(text);
    if (ex && (ex->bstrSource || ex->bstrDescription)) {
        AddExtraInfo(c, "COM/CLR Exception");
        std::string src = Narrow(ex->bstrSource), desc = Narrow(ex->bstrDescription);
        if (!src.empty()) AddExtraInfo(c, src.c_str());
        if (!desc.empty()) AddExtraInfo(c, desc.c_str());
    } else if (ex && (ex->scode || ex->wCode)) {
        // An exception without texts: its code at least.
        char line[64];
        // scode is preferred; wCode is shown only when scode is zero.
        snprintf(line, sizeof line, "0x%08lX", (unsigned long)(ex->scode ? (uint32_t)ex->scode : ex->wCode));
        AddExtraInfo(c, "COM/CLR Exception");
        AddExtraInfo(c, line);
    }
    // IDispatch counts argError from the last argument, because arguments are passed in reverse.
    // The position reported from the first is therefore argc - argError; for example, argc 3 with
    // argError 0 reports argument 3.
    if (argError != ~0u && argc > 0 && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) &&
        (int)argError < argc)
        AddExtraInfoId(c, msg::InfoArgumentNotConverted, argc - (int)argError);
}

// ---------------------------------------------------------------------------
// Type names

namespace {

// Indexed by the base VARTYPE number. A nullptr marks a number with no name, which both BaseName
// and ParseVariantType skip.
const char *const kBaseNames[] = {
    "VT_EMPTY", "VT_NULL",     "VT_I2",       "VT_I4",     "VT_R4",      "VT_R8",       "VT_CY",
    "VT_DATE",  "VT_BSTR",     "VT_DISPATCH", "VT_ERROR",  "VT_BOOL",    "VT_VARIANT",  "VT_UNKNOWN",
    "VT_DECIMAL", nullptr,     "VT_I1",       "VT_UI1",    "VT_UI2",     "VT_UI4",      "VT_I8",
    "VT_UI8",   "VT_INT",      "VT_UINT",     "VT_VOID",   "VT_HRESULT", "VT_PTR",      "VT_SAFEARRAY",
    "VT_CARRAY", "VT_USERDEFINED", "VT_LPSTR", "VT_LPWSTR", nullptr,     nullptr,       nullptr,
    nullptr,    "VT_RECORD",   "VT_INT_PTR",  "VT_UINT_PTR"};

struct HighName {
    unsigned vt;
    const char *name;
};
// Base types whose numbers lie beyond kBaseNames, looked up by a linear search.
const HighName kHighNames[] = {{64, "VT_FILETIME"},       {65, "VT_BLOB"},        {66, "VT_STREAM"},
                               {67, "VT_STORAGE"},        {68, "VT_STREAMED_OBJECT"}, {69, "VT_STORED_OBJECT"},
                               {70, "VT_BLOB_OBJECT"},    {71, "VT_CF"},          {72, "VT_CLSID"},
                               {73, "VT_VERSIONED_STREAM"}, {0xFFF, "VT_BSTR_BLOB"}};

const char *BaseName(unsigned base) {
    if (base < sizeof kBaseNames / sizeof *kBaseNames && kBaseNames[base]) return kBaseNames[base];
    for (const HighName &h : kHighNames)
        if (h.vt == base) return h.name;
    return nullptr;
}

}  // namespace

// Builds flag prefixes followed by the base name, for example "VT_BYREF|VT_VARIANT". snprintf
// truncates the result to `size`.
void VariantTypeName(unsigned vt, char *out, size_t size) {
    std::string s;
    // An all-ones low word is reported whole as VT_ILLEGAL, before any flag decoding.
    if ((vt & 0xFFFF) == 0xFFFF) {
        snprintf(out, size, "VT_ILLEGAL");
        return;
    }
    if (vt & VT_RESERVED) s += "VT_RESERVED|";
    if (vt & VT_BYREF) s += "VT_BYREF|";
    if (vt & VT_ARRAY) s += "VT_ARRAY|";
    if (vt & VT_VECTOR) s += "VT_VECTOR|";
    const char *base = BaseName(vt & VT_TYPEMASK);
    // An unknown base number still produces text, with VT_ILLEGAL after whatever flags were set.
    s += base ? base : "VT_ILLEGAL";
    snprintf(out, size, "%s", s.c_str());
}

// Reads a type string ("I4", "VT_I4", "BYREF|VARIANT"); false when a part
// is no type name.
bool ParseVariantType(const char *text, unsigned *vt) {
    unsigned result = 0;
    bool haveBase = false;
    std::string t(text);
    size_t pos = 0;
    // Each part between bars is trimmed of spaces, upper-cased and given a "VT_" prefix if it
    // lacks one. So "byref| i4" yields VT_BYREF | 3 (the index of "VT_I4" in kBaseNames).
    for (;;) {
        size_t bar = t.find('|', pos);
        std::string part = t.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        while (!part.empty() && part.back() == ' ') part.pop_back();
        for (char &ch : part) ch = (char)toupper((unsigned char)ch);
        if (part.compare(0, 3, "VT_") != 0) part = "VT_" + part;
        // Flags may repeat and are simply OR-ed in. VT_RESERVED is not accepted here, although
        // VariantTypeName prints it.
        if (part == "VT_BYREF") result |= VT_BYREF;
        else if (part == "VT_ARRAY") result |= VT_ARRAY;
        else if (part == "VT_VECTOR") result |= VT_VECTOR;
        else {
            bool found = false;
            for (unsigned b = 0; b < sizeof kBaseNames / sizeof *kBaseNames && !found; ++b)
                if (kBaseNames[b] && part == kBaseNames[b]) result |= b, found = true;
            for (const HighName &h : kHighNames)
                if (!found && part == h.name) result |= h.vt, found = true;
            // A second base name or an unknown part rejects the whole text. A text made only of
            // flags is accepted with base 0, while an empty part becomes "VT_" and fails.
            if (!found || haveBase) return false;
            haveBase = true;
        }
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    *vt = result;
    return true;
}

// ---------------------------------------------------------------------------
// Object values

void TakeVariant(Context *c, VorelValue &out, VARIANT &var) {
    // The variant is moved, not copied: the old value is released, the variant's contents are
    // owned by `out`, and the source is reset so the caller's later VariantClear frees nothing
    // twice.
    ValueRelease(c, out);
    out.v.var = var;
    out.v.kind = VK_OBJECT;
    out.v.obj1 = 0;
    out.obj2 = 0;
    VariantInit(&var);
}

// Deep-copies first so the caller keeps its own variant. On failure `out` is left untouched.
bool SetVariantValue(Context *c, VorelValue &out, const VARIANT &var) {
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, const_cast<VARIANT *>(&var));
    if (FAILED(hr)) {
        ComFail(c, "VariantCopy", hr);
        return false;
    }
    TakeVariant(c, out, copy);
    return true;
}

namespace {

// The new string is built in a temporary and swapped in only on success, so `v` survives a failed
// allocation. A null BSTR becomes an empty string.
bool SetWideResult(Context *c, VorelValue &v, const wchar_t *w, size_t len) {
    VorelValue t;
    ValueClear(t);
    if (!ValueSetWString(c, t, w ? w : L"", w ? len : 0)) return false;
    ValueRelease(c, v);
    v = t;
    return true;
}

bool SetAnsiFromBstr(Context *c, VorelValue &v, BSTR b) {
    std::string s = Narrow(b);
    VorelValue t;
    ValueClear(t);
    if (!ValueSetString(c, t, s.data(), s.size())) return false;
    ValueRelease(c, v);
    v = t;
    return true;
}

// The default member's value of an object (property get of DISPID 0).
HRESULT DefaultValue(IDispatch *d, VARIANT *out) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Both get and method flags are passed, so objects that expose their default member either way
    // answer.
    return d->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none,
                     out, nullptr, nullptr);
}

bool SafeArrayToArray(Context *c, SAFEARRAY *sa, VorelValue &out, bool report);

// Converts `var` (no by-reference) into the plain value `v`.
bool PlainFrom(Context *c, VorelValue &v, const VARIANT &var, bool report, int depth) {
    // Records an error only when reporting is wanted and none is pending, so the first, most
    // specific error is kept.
    auto fail = [&](unsigned code) {
        if (report && !Failed(c)) Fail(c, code);
        return false;
    };
    unsigned vt = var.vt;
    // Arrays go to SafeArrayToArray, dereferencing a by-reference array pointer first.
    if (vt & VT_ARRAY) return SafeArrayToArray(c, (vt & VT_BYREF) ? *var.pparray : var.parray, v, report);
    switch (vt) {
    case VT_EMPTY: ValueSetInt(c, v, 0); return true;
    // VT_EMPTY becomes the integer 0 and VT_NULL the empty string.
    case VT_NULL: return ValueSetString(c, v, "", 0);  // no text for a missing value
    case VT_I2: ValueSetInt(c, v, var.iVal); return true;
    case VT_I4: ValueSetInt(c, v, var.lVal); return true;
    case VT_INT: ValueSetInt(c, v, var.intVal); return true;
    case VT_UINT: ValueSetInt(c, v, (int32_t)var.uintVal); return true;
    case VT_ERROR: ValueSetInt(c, v, var.scode); return true;
    // A true VARIANT_BOOL becomes -1 and false becomes 0, whatever the nonzero value was.
    case VT_BOOL: ValueSetInt(c, v, var.boolVal ? -1 : 0); return true;
    case VT_I1: ValueSetInt(c, v, var.cVal); return true;
    case VT_UI1: ValueSetInt(c, v, var.bVal); return true;
    case VT_UI2: ValueSetInt(c, v, var.uiVal); return true;
    case VT_UI4:
        // Above the integers' range the value stays exact as a float.
        if (var.ulVal > 0x7FFFFFFFu) ValueSetFloat(c, v, (double)var.ulVal);
        else ValueSetInt(c, v, (int32_t)var.ulVal);
        return true;
    case VT_R4: ValueSetFloat(c, v, var.fltVal); return true;
    case VT_R8: ValueSetFloat(c, v, var.dblVal); return true;
    case VT_I8: ValueSetFloat(c, v, (double)var.llVal); return true;
    case VT_UI8: ValueSetFloat(c, v, (double)var.ullVal); return true;
    case VT_BSTR: return SetWideResult(c, v, var.bstrVal, SysStringLen(var.bstrVal));
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL: {
        VARIANT s;
        VariantInit(&s);
        // These types become text through VariantChangeType and then the ANSI code page, rather
        // than a number.
        HRESULT hr = VariantChangeType(&s, const_cast<VARIANT *>(&var), 0, VT_BSTR);
        if (FAILED(hr)) {
            if (report) ComFail(c, "VariantChangeType", hr);
            return false;
        }
        bool ok = SetAnsiFromBstr(c, v, s.bstrVal);
        VariantClear(&s);
        return ok;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown *u = var.punkVal;
        if (!u) return fail(msg::OleNullObject);
        IDispatch *d = nullptr;
        // Any object is asked for its default member, provided it has IDispatch and the nesting is
        // at most 4 deep.
        if (depth > 4 || FAILED(u->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d))) || !d)
            return fail(msg::VariantNotConvertible);
        VARIANT r;
        VariantInit(&r);
        HRESULT hr = DefaultValue(d, &r);
        d->Release();
        if (FAILED(hr)) {
            VariantClear(&r);
            return fail(msg::VariantNotConvertible);
        }
        // A default value that is itself an object is refused rather than followed further.
        bool ok = r.vt != VT_DISPATCH && r.vt != VT_UNKNOWN && PlainFrom(c, v, r, report, depth + 1);
        // Covers the refusal just above, which records no error by itself.
        if (!ok && !Failed(c)) fail(msg::VariantNotConvertible);
        VariantClear(&r);
        return ok;
    }
    default: return fail(msg::VariantNotConvertible);
    }
}

// Element `k` of safe-array data of type `vt` as a variant that points at
// the data (not owned).
void ViewElement(void *data, unsigned vt, unsigned size, uint32_t k, VARIANT &view) {
    // The view is shallow: no AddRef or string copy happens, so it must never be cleared.
    VariantInit(&view);
    uint8_t *p = static_cast<uint8_t *>(data) + (size_t)k * size;
    if (vt == VT_VARIANT) {
        view = *reinterpret_cast<VARIANT *>(p);
        return;
    }
    if (vt == VT_DECIMAL) {
        // A DECIMAL fills the whole variant and overlays its vt field, so vt is set again after
        // the copy.
        memcpy(&view, p, sizeof(DECIMAL));
        view.vt = VT_DECIMAL;
        return;
    }
    // Other element types are copied, up to 8 bytes, into the value union, which all these members
    // share.
    memcpy(&view.llVal, p, size <= 8 ? size : 8);
    view.vt = (VARTYPE)vt;
}

bool SafeArrayToArray(Context *c, SAFEARRAY *sa, VorelValue &out, bool report) {
    auto fail = [&](unsigned code) {
        if (report) Fail(c, code);
        return false;
    };
    if (!sa) return fail(msg::OleSafeArrayInfo);
    UINT nd = SafeArrayGetDim(sa);
    if (nd > (UINT)kMaxDims) return fail(msg::ComSafeArrayDims);
    int32_t sizes[kMaxDims] = {0, 0, 0, 0, 0};
    // Safe-array dimensions are numbered from 1, and the order is reversed. A 3-by-4 safe array
    // (dimension 1 has 3 elements) gives sizes {4, 3}.
    for (UINT n = 1; n <= nd; ++n) {
        LONG lb, ub;
        if (FAILED(SafeArrayGetLBound(sa, n, &lb)) || FAILED(SafeArrayGetUBound(sa, n, &ub))) return fail(msg::OleSafeArrayInfo);
        // Dimension n of the safe array is script dimension (nd - n).
        sizes[nd - n] = ub - lb + 1;
    }
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(sa, &vt))) return fail(msg::OleSafeArrayInfo);
    unsigned size = SafeArrayGetElemsize(sa);
    VorelValue arr;
    ValueClear(arr);
    int made = CreateArray(c, arr, sizes, (int)nd, 0);
    // Failure here returns without recording anything further. A zero result takes the new array
    // as it is, with no element copy and no data access.
    if (made < 0) return false;
    if (made == 0) {
        ValueRelease(c, out);
        out = arr;
        return true;
    }
    void *data = nullptr;
    if (FAILED(SafeArrayAccessData(sa, &data))) {
        ValueRelease(c, arr);
        return fail(msg::OleSafeArrayData);
    }
    // Only the count is read under the lock; the elements are set afterwards through
    // ArraySetElement.
    ArrayHeader *h = ArrayLock(arr.v.str);
    uint32_t count = h ? h->count : 0;
    if (h) ArrayUnlock(arr.v.str);
    bool ok = true;
    // The safe array's first dimension varies fastest in memory, and so does
    // the script array's last: element k is element k of both.
    for (uint32_t k = 0; k < count && ok; ++k) {
        VARIANT view;
        ViewElement(data, vt, size, k, view);
        VorelValue e;
        ValueClear(e);
        unsigned evt = view.vt & ~VT_BYREF;
        if (evt == VT_DISPATCH || evt == VT_UNKNOWN) {
            // Objects in an array stay objects.
            VARIANT ind;
            VariantInit(&ind);
            ok = SUCCEEDED(VariantCopyInd(&ind, &view));
            if (ok) TakeVariant(c, e, ind);
        } else if (evt == VT_EMPTY) {
            ok = true;  // an element never set stays undefined
        } else {
            VARIANT ind;
            VariantInit(&ind);
            // VariantCopyInd resolves by-reference elements, such as variants pointing elsewhere,
            // before conversion. The copy is cleared whatever the outcome.
            ok = SUCCEEDED(VariantCopyInd(&ind, &view)) && PlainFrom(c, e, ind, report, 0);
            VariantClear(&ind);
        }
        // Elements left undefined, from VT_EMPTY, are not stored, so they stay unset in the script
        // array.
        if (ok && IsDefined(e.v.kind)) ok = ArraySetElement(c, arr.v.str, k, e);
        ValueRelease(c, e);
        if (!ok && report && !Failed(c)) Fail(c, msg::OleSafeArrayData);
    }
    // Data access is always ended before the partly filled array is released on failure.
    SafeArrayUnaccessData(sa);
    if (!ok) {
        ValueRelease(c, arr);
        return false;
    }
    ValueRelease(c, out);
    out = arr;
    return true;
}

// A safe array of variants from a script array.
bool ArrayToSafeArray(Context *c, uint32_t handle, SAFEARRAY **out) {
    // The header is copied and the lock dropped at once. Each element is later read under a fresh
    // lock, and the conversion calls run unlocked.
    ArrayHeader *h = ArrayLock(handle);
    if (!h) return false;
    ArrayHeader head = *h;
    ArrayUnlock(handle);
    // A script array with no dimensions becomes a one-dimensional safe array of zero elements.
    int nd = head.ndims ? head.ndims : 1;
    SAFEARRAYBOUND b[kMaxDims];
    for (int n = 0; n < nd; ++n) {
        b[n].lLbound = 0;
        // Dimensions are reversed, mirroring SafeArrayToArray, so element k keeps the same linear
        // index in both layouts.
        b[n].cElements = head.ndims ? head.dims[nd - 1 - n] : 0;
    }
    SAFEARRAY *sa = SafeArrayCreate(VT_VARIANT, (UINT)nd, b);
    if (!sa) { Fail(c, msg::OleSafeArrayCreate); return false; }
    VARIANT *data = nullptr;
    if (FAILED(SafeArrayAccessData(sa, reinterpret_cast<void **>(&data)))) {
        SafeArrayDestroy(sa);
        Fail(c, msg::OleSafeArrayCreate);
        return false;
    }
    bool ok = true;
    for (uint32_t k = 0; k < head.count && ok; ++k) {
        ArrayHeader *a = ArrayLock(handle);
        if (!a) { ok = false; break; }
        VorelStoredValue e = ArrayElements(a)[k];
        ArrayUnlock(handle);
        // Undefined elements are skipped and stay as the empty variants SafeArrayCreate put there.
        if (!IsDefined(e.kind)) continue;
        VorelValue v;
        if (!CopyValue(c, v, e)) { ok = false; break; }
        // Plain elements become variants here; a nested script array becomes a nested safe array
        // by recursion.
        if (!(v.v.kind & VK_OBJECT) && !PlainToVariant(c, v)) ok = false;
        if (ok) {
            // The variant is moved into the safe array. Clearing the source and the object flag
            // stops ValueRelease from freeing what the array now owns.
            data[k] = v.v.var;
            VariantInit(&v.v.var);
            v.v.kind &= ~VK_OBJECT;
        }
        ValueRelease(c, v);
    }
    SafeArrayUnaccessData(sa);
    if (!ok) {
        SafeArrayDestroy(sa);
        // Generic error only if the failing step recorded none.
        if (!Failed(c)) Fail(c, msg::OleSafeArrayCreate);
        return false;
    }
    *out = sa;
    return true;
}

}  // namespace

bool ObjectToPlain(Context *c, VorelValue &v, bool report) {
    // Values that are not objects are left as they are.
    if (!(v.v.kind & VK_OBJECT)) return true;
    VARIANT &var = v.v.var;
    VorelValue plain;
    ValueClear(plain);
    bool ok;
    // A by-reference variant is dereferenced into a copy first, and that copy is cleared after
    // conversion.
    if (var.vt & VT_BYREF) {
        VARIANT ind;
        VariantInit(&ind);
        HRESULT hr = VariantCopyInd(&ind, &var);
        if (FAILED(hr)) {
            if (report) ComFail(c, "VariantCopyInd", hr);
            return false;
        }
        ok = PlainFrom(c, plain, ind, report, 0);
        VariantClear(&ind);
    } else {
        ok = PlainFrom(c, plain, var, report, 0);
    }
    if (!ok) {
        ValueRelease(c, plain);
        return false;
    }
    // srcVar and srcFrame are carried over so the value still points at the variable it came from.
    // `v` is replaced only on success.
    uint16_t sv = v.srcVar, sf = v.srcFrame;
    ValueRelease(c, v);
    v = plain;
    v.srcVar = sv;
    v.srcFrame = sf;
    return true;
}

bool PlainToVariant(Context *c, VorelValue &v) {
    uint32_t k = v.v.kind;
    // Objects already hold a variant and are left unchanged.
    if (k & VK_OBJECT) return true;
    VARIANT var;
    VariantInit(&var);
    if (k & VK_ARRAY) {
        SAFEARRAY *sa = nullptr;
        if (!ArrayToSafeArray(c, v.v.str, &sa)) return false;
        var.vt = VT_ARRAY | VT_VARIANT;
        var.parray = sa;
    } else if (k & VK_INT) {
        var.vt = VT_I4;
        var.lVal = v.v.i;
    } else if (k & VK_FLOAT) {
        var.vt = VT_R8;
        var.dblVal = v.v.d;
    } else if (k & VK_WSTRING) {
        const wchar_t *w = HeapWStr(c, v.v.wstr);
        var.vt = VT_BSTR;
        // wcslen stops at the first null character, so any text after it is not carried into the
        // BSTR.
        var.bstrVal = SysAllocStringLen(w, (UINT)wcslen(w));
        if (!var.bstrVal) { Fail(c, msg::ComAllocFailed); return false; }
    } else if (k & VK_STRING) {
        const char *s = HeapStr(c, v.v.str);
        // The returned count includes the terminator. "abc" gives n = 4, a BSTR of 3 characters,
        // and a conversion writing 4, which fits because the BSTR reserves a terminator.
        int n = MultiByteToWideChar(c->codePage, 0, s, -1, nullptr, 0);
        var.vt = VT_BSTR;
        var.bstrVal = SysAllocStringLen(nullptr, (UINT)(n > 0 ? n - 1 : 0));
        if (!var.bstrVal) { Fail(c, msg::ComAllocFailed); return false; }
        if (n > 1) MultiByteToWideChar(c->codePage, 0, s, -1, var.bstrVal, n);
    } else {
        Fail(c, msg::NotConvertibleToVariant);
        return false;
    }
    uint16_t sv = v.srcVar, sf = v.srcFrame;
    // The new variant replaces the plain value, keeping the source-variable fields as
    // ObjectToPlain does.
    TakeVariant(c, v, var);
    v.srcVar = sv;
    v.srcFrame = sf;
    return true;
}

}  // namespace vorel
