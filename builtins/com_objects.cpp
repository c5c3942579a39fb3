// COM automation: member calls through the dispatch interface, object
// paths of the expression evaluator, releasing object values, and the
// enumerator of the ForEach statement.
#include "kit.h"
#include "com.h"
#include "com_state.h"
#include "arrays.h"
#include "binary.h"
#include "chars.h"
#include "expression.h"
#include "pointers.h"
#include "variables.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

// ---------------------------------------------------------------------------
// Releasing object values (called for every value that is dropped).

void ForgetDispIds(Context *c, void *object) {
    ComState &s = Com(c);
    for (DispIdEntry &e : s.cache)
        if (e.object == object) e.object = nullptr;
}

void ObjectVariantRelease(Context *c, VARIANT &var) {
    if ((var.vt == VT_DISPATCH || var.vt == VT_UNKNOWN) && var.punkVal) {
        IUnknown *u = var.punkVal;
        var.vt = VT_EMPTY;
        var.punkVal = nullptr;
        if (u->Release() == 0 && c) ForgetDispIds(c, u);
        return;
    }
    VariantClear(&var);
}

bool ObjectVariantCopy(VARIANT &dst, const VARIANT &src) {
    VariantInit(&dst);
    if ((src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN)) {
        // The common case without the general copy's type checks.
        dst = src;
        if (dst.punkVal) dst.punkVal->AddRef();
        return true;
    }
    return SUCCEEDED(VariantCopy(&dst, const_cast<VARIANT *>(&src)));
}

namespace {

constexpr int kMaxMemberArgs = 32;

uint32_t NameHash(const char *lower) {
    uint32_t h = 2166136261u;
    for (; *lower; ++lower) h = (h ^ (uint8_t)*lower) * 16777619u;
    return h;
}

// The dispatch identifier of member `name`, from the cache when it can be.
HRESULT MemberId(Context *c, IDispatch *d, const char *name, DISPID *id) {
    char lower[32];
    size_t n = strlen(name);
    bool cacheable = n < sizeof lower;
    uint32_t h = 0, slot = 0;
    void *vt = *reinterpret_cast<void **>(d);
    ComState &s = Com(c);
    if (cacheable) {
        for (size_t i = 0; i <= n; ++i) lower[i] = (char)LowerB((uint8_t)name[i]);
        h = NameHash(lower);
        slot = (h ^ (uint32_t)(uintptr_t)d * 2654435761u) % kDispIdCache;
        const DispIdEntry &e = s.cache[slot];
        if (e.object == d && e.vtable == vt && e.hash == h && strcmp(e.name, lower) == 0) {
            *id = e.id;
            return S_OK;
        }
    }
    std::wstring w(n, L'\0');
    for (size_t i = 0; i < n; ++i) w[i] = (wchar_t)(uint8_t)name[i];
    LPOLESTR names[1] = {&w[0]};
    HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
    if (SUCCEEDED(hr) && cacheable) {
        DispIdEntry &e = s.cache[slot];
        e.object = d;
        e.vtable = vt;
        e.hash = h;
        e.id = *id;
        memcpy(e.name, lower, n + 1);
    }
    return hr;
}

bool Disconnected(HRESULT hr) {
    return hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED || hr == RPC_E_SERVER_DIED ||
           hr == RPC_E_SERVER_DIED_DNE || hr == (HRESULT)0x800706BA /* server unavailable */;
}

// The dispatch interface of an object value, with a reference; nullptr
// with the error set.
IDispatch *DispatchOf(Context *c, const VorelValue &v, unsigned notObject) {
    if (!(v.v.kind & VK_OBJECT)) { Fail(c, notObject); return nullptr; }
    const VARIANT &var = v.v.var;
    unsigned vt = var.vt & ~VT_BYREF;
    if (vt != VT_DISPATCH && vt != VT_UNKNOWN) { Fail(c, notObject); return nullptr; }
    IUnknown *u = (var.vt & VT_BYREF) ? (var.ppunkVal ? *var.ppunkVal : nullptr) : var.punkVal;
    if (!u) { Fail(c, msg::OleNullObject); return nullptr; }
    IDispatch *d = nullptr;
    if (vt == VT_DISPATCH) {
        d = static_cast<IDispatch *>(u);
        d->AddRef();
        return d;
    }
    HRESULT hr = u->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d));
    if (FAILED(hr) || !d) {
        if (Disconnected(hr)) Fail(c, msg::OleObjectInvalid);
        else ComFail(c, "QueryInterface", hr);
        return nullptr;
    }
    return d;
}

// How member `id` of `d` takes an assigned object: put, put by reference,
// or (when the type information does not say) both.
WORD PutKindOf(IDispatch *d, DISPID id) {
    WORD both = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    ITypeInfo *ti = nullptr;
    UINT count = 0;
    if (FAILED(d->GetTypeInfoCount(&count)) || !count || FAILED(d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &ti)) || !ti)
        return both;
    bool put = false, putref = false;
    TYPEATTR *ta = nullptr;
    if (SUCCEEDED(ti->GetTypeAttr(&ta))) {
        for (UINT i = 0; i < ta->cFuncs; ++i) {
            FUNCDESC *fd = nullptr;
            if (FAILED(ti->GetFuncDesc(i, &fd))) continue;
            if (fd->memid == id) {
                if (fd->invkind == INVOKE_PROPERTYPUT) put = true;
                if (fd->invkind == INVOKE_PROPERTYPUTREF) putref = true;
            }
            ti->ReleaseFuncDesc(fd);
        }
        ti->ReleaseTypeAttr(ta);
    }
    ti->Release();
    if (put != putref) return put ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYPUTREF;
    return both;
}

// A binary buffer passed to a member, as BinaryOleType described it: its
// data from 0 to its end of data as a one-dimensional safe array of the
// data type (6: a byte string), by value for direction 1, by reference for
// 2 and 3, whose contents come back into the buffer after the call.
struct BufferArgument {
    BinarySlot *slot = nullptr;
    VARTYPE vt = VT_EMPTY;
    bool byRef = false;
    SAFEARRAY *array = nullptr;
    BSTR text = nullptr;
};

const VARTYPE kBufferTypes[12] = {VT_EMPTY, VT_UI1,  VT_I2,   VT_I4,  VT_R4,  VT_R8,
                                  VT_BSTR,  VT_VARIANT, VT_BOOL, VT_UI2, VT_UI4, VT_I1};

// Builds the variant of buffer argument `v` into `var`; false with the error.
bool BufferToVariant(Context *c, const VorelValue &v, BufferArgument &b, VARIANT &var) {
    int64_t index = (int64_t)v.v.i - kBinaryHandleBase;
    if (index < 0 || index >= kMaxBuffers || !Buffers(c).slots[index].data) {
        Fail(c, msg::BinaryBadHandle);
        return false;
    }
    BinarySlot &s = Buffers(c).slots[index];
    if (!s.oleType) {
        Fail(c, msg::OleBinaryUntyped);
        return false;
    }
    b.slot = &s;
    b.vt = s.oleType < 12 ? kBufferTypes[s.oleType] : (VARTYPE)VT_EMPTY;
    b.byRef = s.oleDir >= 2;
    // Variants in a buffer hold strings the buffer owns: they go in only.
    if (b.vt == VT_EMPTY || (b.vt == VT_VARIANT && b.byRef)) {
        Fail(c, msg::OleBinaryBadType);
        return false;
    }
    VariantInit(&var);
    if (b.vt == VT_BSTR) {
        b.text = SysAllocStringByteLen(reinterpret_cast<const char *>(s.data), s.eod);
        if (!b.text) { Fail(c, msg::ComAllocFailed); return false; }
        if (b.byRef) {
            var.vt = VT_BYREF | VT_BSTR;
            var.pbstrVal = &b.text;
        } else {
            var.vt = VT_BSTR;
            var.bstrVal = b.text;
        }
        return true;
    }
    UINT size = b.vt == VT_VARIANT ? (UINT)sizeof(VARIANT) : 0;
    SAFEARRAYBOUND bound = {0, 0};
    b.array = SafeArrayCreate(b.vt, 1, &bound);
    if (!b.array) { Fail(c, msg::OleSafeArrayCreate); return false; }
    size = SafeArrayGetElemsize(b.array);
    bound.cElements = s.eod / size;
    if (bound.cElements && (FAILED(SafeArrayRedim(b.array, &bound)))) {
        Fail(c, msg::OleSafeArrayCreate);
        return false;
    }
    void *data = nullptr;
    if (bound.cElements) {
        if (FAILED(SafeArrayAccessData(b.array, &data))) { Fail(c, msg::OleSafeArrayData); return false; }
        if (b.vt == VT_VARIANT) {
            // Only plain numbers and the strings the buffer itself owns are
            // taken: the bytes of a buffer may be anything, and a pointer in
            // them is followed only when the buffer made it.
            for (ULONG i = 0; i < bound.cElements; ++i) {
                const VARIANT &from = reinterpret_cast<const VARIANT *>(s.data)[i];
                VARIANT &to = static_cast<VARIANT *>(data)[i];
                bool owned = false;
                if (from.vt == VT_BSTR)
                    for (uint32_t k = 0; k < s.ownedCount && !owned; ++k) owned = s.owned[k] == from.bstrVal;
                switch (from.vt) {
                case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
                case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
                case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
                    to = from;
                    break;
                case VT_BSTR:
                    if (owned && SUCCEEDED(VariantCopy(&to, const_cast<VARIANT *>(&from)))) break;
                    [[fallthrough]];
                default:
                    SafeArrayUnaccessData(b.array);
                    Fail(c, msg::OleBinaryBadType);
                    return false;
                }
            }
        } else {
            memcpy(data, s.data, (size_t)bound.cElements * size);
        }
        SafeArrayUnaccessData(b.array);
    }
    if (b.byRef) {
        var.vt = VT_BYREF | VT_ARRAY | b.vt;
        var.pparray = &b.array;
    } else {
        var.vt = VT_ARRAY | b.vt;
        var.parray = b.array;
    }
    return true;
}

// Copies what the callee left in a by-reference buffer argument back into
// the buffer (1678 when it does not fit); then frees the argument's data.
bool BufferBack(Context *c, BufferArgument &b, bool copy) {
    bool ok = true;
    if (copy && b.byRef) {
        BinarySlot &s = *b.slot;
        if (b.vt == VT_BSTR) {
            UINT n = b.text ? SysStringByteLen(b.text) : 0;
            if (n > s.size) ok = false;
            else {
                if (n) memcpy(s.data, b.text, n);
                s.eod = n;
            }
        } else if (b.array) {
            LONG lb = 0, ub = -1;
            SafeArrayGetLBound(b.array, 1, &lb);
            SafeArrayGetUBound(b.array, 1, &ub);
            UINT size = SafeArrayGetElemsize(b.array);
            VARTYPE vt = VT_EMPTY;
            SafeArrayGetVartype(b.array, &vt);
            uint64_t bytes = (uint64_t)(ub - lb + 1) * size;
            void *data = nullptr;
            if (SafeArrayGetDim(b.array) != 1 || vt != b.vt) {
                Fail(c, msg::OleBinaryBadType);
                ok = true;  // reported already
                copy = false;
            } else if (bytes > s.size) {
                ok = false;
            } else if (bytes && SUCCEEDED(SafeArrayAccessData(b.array, &data))) {
                memcpy(s.data, data, (size_t)bytes);
                SafeArrayUnaccessData(b.array);
                s.eod = (uint32_t)bytes;
            } else {
                s.eod = (uint32_t)bytes;
            }
        }
        if (!ok) Fail(c, msg::OleBinaryTooSmall);
    }
    if (b.array) SafeArrayDestroy(b.array);
    SysFreeString(b.text);
    b.array = nullptr;
    b.text = nullptr;
    return ok && !Failed(c);
}

}  // namespace

// A result of a call: objects (and safe arrays, converted where used) stay
// variants, any other value becomes the plain value at once.
void TakeResult(Context *c, VorelValue &out, VARIANT &var) {
    unsigned vt = var.vt & ~VT_BYREF;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN || (vt & VT_ARRAY)) {
        TakeVariant(c, out, var);
        return;
    }
    TakeVariant(c, out, var);
    ObjectToPlain(c, out, true);
}

// Calls a member: `args` are the arguments in script order; with `put` the
// last of them is the value assigned.
bool InvokeMember(Context *c, IDispatch *d, const char *name, VorelValue *args, int n, bool put, VARIANT *result) {
    DISPID id;
    HRESULT hr = MemberId(c, d, name, &id);
    if (FAILED(hr)) {
        if (Disconnected(hr)) Fail(c, msg::OleObjectInvalid);
        else ComFail(c, "InvokeMember", hr);
        AddExtraInfo(c, name);
        return false;
    }
    VARIANT rev[kMaxMemberArgs];
    BufferArgument buffers[kMaxMemberArgs];
    int bufferCount = 0;
    auto freeBuffers = [&](bool copyBack) {
        bool ok = true;
        for (int i = 0; i < bufferCount; ++i) ok = BufferBack(c, buffers[i], copyBack && ok) && ok;
        return ok;
    };
    // Dispatch calls take their arguments last first.
    for (int i = 0; i < n; ++i) {
        VorelValue &a = args[i];
        if (IsHandleValue(a)) {
            // A binary buffer, as BinaryOleType described it.
            if (!BufferToVariant(c, a, buffers[bufferCount], rev[n - 1 - i])) {
                ++bufferCount;
                freeBuffers(false);
                return false;
            }
            ++bufferCount;
            continue;
        }
        if (!(a.v.kind & VK_OBJECT) && !PlainToVariant(c, a)) {
            freeBuffers(false);
            if (!Failed(c)) Fail(c, msg::NotConvertibleToVariant);
            ComFail(c, "BuildParams", E_INVALIDARG);
            Fail(c, msg::NotConvertibleToVariant);
            return false;
        }
        rev[n - 1 - i] = a.v.var;  // borrowed: the values keep their references
    }
    DISPPARAMS dp = {n ? rev : nullptr, nullptr, (UINT)n, 0};
    DISPID named = DISPID_PROPERTYPUT;
    WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    if (put) {
        dp.rgdispidNamedArgs = &named;
        dp.cNamedArgs = 1;
        unsigned vt = args[n - 1].v.var.vt;
        // A value that is itself an object is put as the member's type
        // information says, or both ways when it says nothing; by reference
        // alone only for values passed by reference.
        flags = (vt & VT_BYREF) ? DISPATCH_PROPERTYPUTREF
                : (vt == VT_DISPATCH || vt == VT_UNKNOWN) ? PutKindOf(d, id)
                                                          : DISPATCH_PROPERTYPUT;
    }
    EXCEPINFO ex;
    memset(&ex, 0, sizeof ex);
    UINT argErr = ~0u;
    VariantInit(result);
    hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, put ? nullptr : result, &ex, &argErr);
    if (FAILED(hr) && put && flags == (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        // Some objects take only one of the two kinds at a time.
        for (WORD one : {(WORD)DISPATCH_PROPERTYPUTREF, (WORD)DISPATCH_PROPERTYPUT}) {
            SysFreeString(ex.bstrSource);
            SysFreeString(ex.bstrDescription);
            SysFreeString(ex.bstrHelpFile);
            memset(&ex, 0, sizeof ex);
            hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, one, &dp, nullptr, &ex, &argErr);
            if (SUCCEEDED(hr)) break;
        }
    }
    if (FAILED(hr)) {
        if (hr == DISP_E_EXCEPTION && ex.pfnDeferredFillIn) ex.pfnDeferredFillIn(&ex);
        if (Disconnected(hr)) {
            Fail(c, msg::OleObjectInvalid);
        } else if (hr == DISP_E_EXCEPTION) {
            ComFail(c, "InvokeMember", hr, &ex);
        } else {
            // The object's own error information, when it left some.
            EXCEPINFO info;
            memset(&info, 0, sizeof info);
            IErrorInfo *ei = nullptr;
            if (GetErrorInfo(0, &ei) == S_OK && ei) {
                ei->GetSource(&info.bstrSource);
                ei->GetDescription(&info.bstrDescription);
                ei->Release();
            }
            ComFail(c, "InvokeMember", hr, &info, argErr, n);
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrDescription);
        }
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrDescription);
        SysFreeString(ex.bstrHelpFile);
        VariantClear(result);
        freeBuffers(false);
        return false;
    }
    SysFreeString(ex.bstrSource);
    SysFreeString(ex.bstrDescription);
    SysFreeString(ex.bstrHelpFile);
    if (!freeBuffers(true)) {
        VariantClear(result);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Object paths

namespace {

bool IsMemberChar(char ch) { return IsAlphaB((uint8_t)ch) || IsDigitB((uint8_t)ch) || ch == '_'; }

const char *SkipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Replaces `cur` (an array, or an object holding a safe array) by the
// element the subscript selects; "[" is next at the cursor.
bool SelectPathElement(Context *c, VorelValue &cur) {
    if ((cur.v.kind & VK_OBJECT) && !(cur.v.var.vt & VT_ARRAY)) return true;
    if ((cur.v.kind & VK_OBJECT) && !ObjectToPlain(c, cur, true)) return false;
    if (!(cur.v.kind & VK_ARRAY)) return true;
    GetToken(c);  // "["
    if (Failed(c)) return false;
    uint32_t handle = cur.v.str, index = 0;
    if (!SubscriptIndex(c, handle, &index)) return false;
    ArrayHeader *a = ArrayLock(handle);
    if (!a) { Fail(c, msg::ArrayDataAccess); return false; }
    VorelStoredValue e = ArrayElements(a)[index];
    ArrayUnlock(handle);
    if (!IsDefined(e.kind)) { Fail(c, msg::ArrayElementUninitialized); return false; }
    VorelValue tmp;
    if (!CopyValue(c, tmp, e)) return false;
    ValueRelease(c, cur);
    cur = tmp;
    return true;
}

// Reads "(" arguments ")" with "(" next at the cursor; ")" current after.
bool ReadMemberArguments(Context *c, VorelValue *args, int *n) {
    GetToken(c);  // "("
    if (Failed(c)) return false;
    GetToken(c);
    if (Failed(c)) return false;
    if (TokenIs(c, kw::op_rparen)) return true;
    for (;;) {
        if (*n >= kMaxMemberArgs - 1) { Fail(c, msg::TooManyArgumentsDefined); return false; }
        ValueClear(args[*n]);
        ProcessSubExpression(c, args[*n], 0, 0, nullptr);
        ++*n;
        if (Failed(c)) return false;
        if (TokenIs(c, kw::op_rparen)) return true;
        if (!TokenIs(c, kw::op_comma)) {
            Fail(c, msg::WrongArgumentCount, msg::InfoMissingParen);
            return false;
        }
        GetToken(c);
        if (Failed(c)) return false;
    }
}

}  // namespace

void ObjectPathStatementStart(Context *c, const char *at) { Com(c).statementStart = at; }

void EvaluateObjectPath(Context *c, VorelValue &out, bool viaPointer, const char *origin) {
    ValueRelease(c, out);
    if (!ComStart(c)) return;
    // Decided now: arguments may call functions whose statements begin
    // elsewhere.
    const bool mayAssign = c->assignAllowed && origin == Com(c).statementStart;
    // The path is read from the line itself: its first word names the
    // variable; members, arguments and subscripts follow.
    const char *p = c->tokStart;
    char base[kNameMax + 2];
    int n = 0;
    if (*p == '@') base[n++] = *p++;
    while (IsMemberChar(*p) && n <= kNameMax) base[n++] = (char)LowerB((uint8_t)*p++);
    base[n] = 0;
    char scoped[kNameMax + 8];
    ScopedVarName(c, base, scoped, sizeof scoped);
    uint16_t s = FindVar(c, scoped, true);
    if (s == kNoSlot) return;
    VorelValue cur;
    if (!ReadVar(c, s, cur)) return;
    if (viaPointer) {
        // The variable the pointer names holds the object.
        bool isText = (cur.v.kind & (VK_STRING | VK_WSTRING)) && !(cur.v.kind & (VK_ARRAY | VK_OBJECT));
        VorelValue target;
        ValueClear(target);
        bool ok = isText && ToAnsi(c, cur) && ReadViaPointer(c, HeapStr(c, cur.v.str), target);
        ValueRelease(c, cur);
        if (!ok) {
            ValueRelease(c, target);
            if (!Failed(c)) Fail(c, msg::NotVariablePointer);
            return;
        }
        cur = target;
    }
    c->cursor = const_cast<char *>(p);
    VorelValue args[kMaxMemberArgs];
    int argc = 0;
    auto releaseArgs = [&] {
        for (int i = 0; i < argc; ++i) ValueRelease(c, args[i]);
        argc = 0;
    };
    bool ok = true;
    if (*c->cursor == '[') ok = SelectPathElement(c, cur);
    while (ok && !Failed(c)) {
        const char *q = c->cursor;
        if (q[0] != '.') break;
        ++q;
        char member[256];
        int m = 0;
        while (IsMemberChar(*q) && m < (int)sizeof member - 1) member[m++] = *q++;
        member[m] = 0;
        if (!m) { Fail(c, msg::IllegalSyntax); ok = false; break; }
        c->cursor = const_cast<char *>(q);
        IDispatch *d = DispatchOf(c, cur, msg::OleExecuteBadObject);
        if (!d) { ok = false; break; }
        if (*SkipBlanks(c->cursor) == '(') ok = ReadMemberArguments(c, args, &argc);
        const char *after = c->cursor;
        bool last = !(after[0] == '.' && IsMemberChar(after[1]));
        const char *eq = SkipBlanks(after);
        bool assign = ok && last && mayAssign && eq[0] == '=' && eq[1] != '=';
        VARIANT result;
        VariantInit(&result);
        if (ok && assign) {
            c->cursor = const_cast<char *>(eq + 1);
            GetToken(c);
            if (!Failed(c)) {
                ValueClear(args[argc]);
                ProcessSubExpression(c, args[argc], 0, 0, nullptr);
                ++argc;
            }
            ok = !Failed(c);
            if (ok) {
                // The statement's value is the value assigned.
                VorelValue shown;
                ok = CopyValue(c, shown, args[argc - 1].v);
                if (ok) {
                    ok = InvokeMember(c, d, member, args, argc, true, &result);
                    if (ok) {
                        ValueRelease(c, cur);
                        cur = shown;
                    } else {
                        ValueRelease(c, shown);
                    }
                }
            }
            d->Release();
            releaseArgs();
            if (ok && c->tokClass != TC_NONE) Fail(c, msg::ExpressionContinues, msg::InfoExtraCharacters);
            if (Failed(c)) ok = false;
            if (ok) {
                out = cur;
                return;
            }
            break;
        }
        if (ok) ok = InvokeMember(c, d, member, args, argc, false, &result);
        d->Release();
        releaseArgs();
        if (!ok) break;
        // The result replaces the object it came from, which is released
        // here (intermediate objects of a chain live only this long).
        TakeResult(c, cur, result);
        if (Failed(c)) { ok = false; break; }
        if (*c->cursor == '[' && (cur.v.var.vt & VT_ARRAY)) ok = SelectPathElement(c, cur);
    }
    // A safe array result becomes a script array at once.
    if (ok && !Failed(c) && (cur.v.kind & VK_OBJECT) && (cur.v.var.vt & VT_ARRAY)) ok = ObjectToPlain(c, cur, true);
    if (!ok || Failed(c)) {
        ValueRelease(c, cur);
        return;
    }
    GetToken(c);
    if (Failed(c)) {
        ValueRelease(c, cur);
        return;
    }
    cur.srcVar = cur.srcFrame = 0xFFFF;
    out = cur;
}

// ---------------------------------------------------------------------------
// ForEach

bool OpenEnumerator(Context *c, const VorelValue &coll, IEnumVARIANT **out) {
    *out = nullptr;
    if (!ComStart(c)) return false;
    IDispatch *d = DispatchOf(c, coll, msg::ForEachBadSyntax);
    if (!d) return false;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT r;
    VariantInit(&r);
    EXCEPINFO ex;
    memset(&ex, 0, sizeof ex);
    HRESULT hr = d->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                           &none, &r, &ex, nullptr);
    d->Release();
    if (FAILED(hr)) {
        ComFail(c, "InvokeMember", hr == DISP_E_MEMBERNOTFOUND ? DISP_E_NOTACOLLECTION : hr, &ex);
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrDescription);
        SysFreeString(ex.bstrHelpFile);
        return false;
    }
    IUnknown *u = (r.vt == VT_UNKNOWN || r.vt == VT_DISPATCH) ? r.punkVal : nullptr;
    if (!u) {
        VariantClear(&r);
        ComFail(c, "InvokeMember", DISP_E_NOTACOLLECTION);
        return false;
    }
    hr = u->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(out));
    VariantClear(&r);
    if (FAILED(hr) || !*out) {
        ComFail(c, "QueryInterface", FAILED(hr) ? hr : E_NOINTERFACE);
        return false;
    }
    return true;
}

// The next element of `e` into `out`: 1, 0 at the end, -1 with the error.
int EnumNext(Context *c, IEnumVARIANT *e, VorelValue &out) {
    VARIANT item;
    VariantInit(&item);
    ULONG got = 0;
    HRESULT hr = e->Next(1, &item, &got);
    if (FAILED(hr)) {
        ComFail(c, "IEnumVARIANT::Next", hr);
        return -1;
    }
    if (hr != S_OK || got != 1) {
        VariantClear(&item);
        return 0;
    }
    TakeResult(c, out, item);
    return Failed(c) ? -1 : 1;
}

IEnumVARIANT *EnumeratorOf(const VorelValue &v) {
    if (!(v.v.kind & VK_OBJECT) || v.v.var.vt != VT_UNKNOWN || !v.v.var.punkVal) return nullptr;
    IEnumVARIANT *e = nullptr;
    if (FAILED(v.v.var.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&e)))) return nullptr;
    return e;
}

bool ForEachOpen(Context *c, const VorelValue &collection, uint16_t *enumSlot) {
    *enumSlot = 0;
    IEnumVARIANT *e = nullptr;
    if (!OpenEnumerator(c, collection, &e)) return false;
    char name[40];
    snprintf(name, sizeof name, "@tempcolvar%u", (unsigned)++Com(c).tempColCount);
    char scoped[kNameMax + 8];
    ScopedVarName(c, name, scoped, sizeof scoped);
    uint16_t s = CreateVar(c, scoped, false);
    if (s == kNoSlot) {
        e->Release();
        return false;
    }
    VorelValue v;
    ValueClear(v);
    VARIANT var;
    VariantInit(&var);
    var.vt = VT_UNKNOWN;
    var.punkVal = e;  // the variable takes the reference
    TakeVariant(c, v, var);
    AssignVarMove(c, s, v);
    *enumSlot = s;
    return true;
}

int ForEachNext(Context *c, uint16_t enumSlot, uint16_t loopSlot) {
    IEnumVARIANT *e = EnumeratorOf({Vars(c)[enumSlot].v, 0, 0xFFFF, 0xFFFF});
    if (!e) {
        Fail(c, msg::ForEachBadSyntax);
        return -1;
    }
    VorelValue item;
    ValueClear(item);
    int r = EnumNext(c, e, item);
    e->Release();
    if (r == 1) AssignVarMove(c, loopSlot, item);
    ValueRelease(c, item);
    return r;
}

}  // namespace vorel
