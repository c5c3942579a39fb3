// COM automation functions: creating and getting objects, closing them,
// collections, constants of type libraries, variants of a chosen type, and
// the engine's COM start-up and shut-down.
#include "kit.h"
#include "com.h"
#include "com_state.h"
#include "arrays.h"
#include "pointers.h"
#include "variables.h"
#include <ocidl.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vorel {

bool ParseVariantType(const char *text, unsigned *vt);
// The collection functions below use the same enumerator helpers as the ForEach statement, so an
// open collection is a VT_UNKNOWN value holding an IEnumVARIANT, the only form EnumeratorOf
// accepts.
bool OpenEnumerator(Context *c, const VorelValue &coll, IEnumVARIANT **out);
int EnumNext(Context *c, IEnumVARIANT *e, VorelValue &out);
IEnumVARIANT *EnumeratorOf(const VorelValue &v);

namespace {

// Returns argument n as a wide string, or an empty one when the argument is absent or cannot be
// made wide; callers tell these apart only by checking k.Failed() afterwards.
std::wstring WideArg(Call &k, int n) {
    if (!k.Has(n)) return {};
    VorelValue &v = k.Arg(n);
    if (!ToWide(k.c, v)) return {};
    return HeapWStr(k.c, v.v.wstr);
}

// Wraps a pointer the caller already holds a reference on into a variant of type vt and hands it
// to k.result, so the caller must not Release it afterwards.
void SetObjectResult(Call &k, IUnknown *u, VARTYPE vt) {
    VARIANT var;
    VariantInit(&var);
    var.vt = vt;
    var.punkVal = u;  // the result takes the reference
    TakeVariant(k.c, k.result, var);
}

// A name beginning with '{' is read as a bracketed CLSID string; any other name, including an
// empty one, goes to ProgID lookup, and the callers report that lookup's failure.
HRESULT ClassOf(const std::wstring &name, CLSID *clsid) {
    if (!name.empty() && name[0] == L'{') return CLSIDFromString(name.c_str(), clsid);
    return CLSIDFromProgID(name.c_str(), clsid);
}

// ObjectCreate(progid [, licence key]) and CreateObject.
void ObjectCreate(Call &k) {
    // COM is started before any class lookup, and a failed start returns at once.
    if (!ComStart(k.c)) return;
    std::wstring progid = WideArg(k, 1), key = WideArg(k, 2);
    if (k.Failed()) return;
    CLSID clsid;
    HRESULT hr = ClassOf(progid, &clsid);
    if (FAILED(hr)) { ComFail(k.c, "CComObjectAg::MakeObject", hr); return; }
    IDispatch *d = nullptr;
    // Without a licence key a plain instance is made; with one, the class factory is asked for
    // IClassFactory2 so that the key can be passed to CreateInstanceLic as a BSTR.
    if (key.empty()) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void **>(&d));
    } else {
        IClassFactory2 *f = nullptr;
        hr = CoGetClassObject(clsid, CLSCTX_SERVER, nullptr, IID_IClassFactory2, reinterpret_cast<void **>(&f));
        if (SUCCEEDED(hr)) {
            BSTR b = SysAllocStringLen(key.data(), (UINT)key.size());
            hr = f->CreateInstanceLic(nullptr, nullptr, IID_IDispatch, b, reinterpret_cast<void **>(&d));
            SysFreeString(b);
            f->Release();
        }
    }
    // A success code with no pointer is reported as E_NOINTERFACE, so the result is never a null
    // object.
    if (FAILED(hr) || !d) { ComFail(k.c, "CComObjectAg::MakeObject", FAILED(hr) ? hr : E_NOINTERFACE); return; }
    SetObjectResult(k, d, VT_DISPATCH);
}

// The running object of a class, when one is registered as active.
HRESULT ActiveObject(const std::wstring &progid, IDispatch **out) {
    CLSID clsid;
    HRESULT hr = ClassOf(progid, &clsid);
    if (FAILED(hr)) return hr;
    IUnknown *u = nullptr;
    // GetActiveObject looks the class up among the objects registered as running; its IUnknown
    // reference is released whether or not the QueryInterface succeeds, so only *out keeps a
    // reference.
    hr = GetActiveObject(clsid, nullptr, &u);
    if (FAILED(hr)) return hr;
    hr = u->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out));
    u->Release();
    return hr;
}

// The object a display name binds to.
HRESULT BindName(const std::wstring &name, IDispatch **out) {
    // CoGetObject parses the display name as a moniker and binds it straight to IDispatch.
    return CoGetObject(name.c_str(), nullptr, IID_IDispatch, reinterpret_cast<void **>(out));
}

// ObjectGet([display name] [, progid]) and GetObject: with a display name
// the object it binds to (with a class as well, a new object of that class
// loads the file); without one the running object of the class.
void ObjectGet(Call &k) {
    OwnArguments a(k);
    // The argument list is read before COM starts, so a malformed list fails without starting COM.
    if (!a.Read(msg::IllegalDelimiter, false, true)) return;
    if (!ComStart(k.c)) return;
    std::wstring name, progid;
    // An argument that cannot be made wide leaves its string empty, and an empty string counts as
    // absent in the choice below.
    if (a.size() >= 1 && ToWide(k.c, a[0])) name = HeapWStr(k.c, a[0].v.wstr);
    if (a.size() >= 2 && ToWide(k.c, a[1])) progid = HeapWStr(k.c, a[1].v.wstr);
    if (k.Failed()) return;
    if (a.size() > 2 || (name.empty() && progid.empty())) { k.Fail(msg::ObjectGetBadArgs); return; }
    IDispatch *d = nullptr;
    HRESULT hr;
    // Only a class gives the running object, and only a name gives moniker binding; with both, a
    // new object of the class is created and then asked to Load the named file before IDispatch is
    // requested.
    if (name.empty()) {
        hr = ActiveObject(progid, &d);
    } else if (progid.empty()) {
        hr = BindName(name, &d);
    } else {
        CLSID clsid;
        hr = ClassOf(progid, &clsid);
        IPersistFile *pf = nullptr;
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IPersistFile, reinterpret_cast<void **>(&pf));
        if (SUCCEEDED(hr)) hr = pf->Load(name.c_str(), 0);
        if (SUCCEEDED(hr)) hr = pf->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d));
        // pf holds a reference only after CoCreateInstance succeeded, while d keeps its own
        // reference from QueryInterface.
        if (pf) pf->Release();
    }
    if (FAILED(hr) || !d) { ComFail(k.c, "CResultVar::CreateComObject", FAILED(hr) ? hr : E_NOINTERFACE); return; }
    SetObjectResult(k, d, VT_DISPATCH);
}

// ObjectOpen(progid): the running object of the class, else a new one.
// ObjectAccess(progid, create): the running object; with `create` non-zero
// a new one when none runs.
void ObjectAccessBy(Call &k, bool create) {
    if (!ComStart(k.c)) return;
    std::wstring progid = WideArg(k, 1);
    if (k.Failed()) return;
    IDispatch *d = nullptr;
    // Any failure of ActiveObject, including a failed class lookup, falls back to creation when
    // create is set; without create, the lookup's error is reported.
    HRESULT hr = ActiveObject(progid, &d);
    if (FAILED(hr) && create) {
        CLSID clsid;
        hr = ClassOf(progid, &clsid);
        if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void **>(&d));
    }
    if (FAILED(hr) || !d) { ComFail(k.c, "CComObjectAg::MakeObject", FAILED(hr) ? hr : E_NOINTERFACE); return; }
    SetObjectResult(k, d, VT_DISPATCH);
}
void ObjectOpen(Call &k) { ObjectAccessBy(k, true); }
void ObjectAccess(Call &k) {
    int32_t create;
    // Argument 2 must read as an integer before anything else runs, and 0 means no new object is
    // created.
    if (!k.AsInt(2, create)) return;
    ObjectAccessBy(k, create != 0);
}

// Turns the variable that argument 1 was read from into the integer 0.
void ClearSourceVariable(Call &k) {
    VorelValue &v = k.Arg(1);
    // srcVar 0xFFFF marks a value not read from a variable (evaluated object paths set it so), so
    // there is nothing to clear.
    if (v.srcVar == 0xFFFF) return;
    Context *c = k.c;
    uint16_t back = c->curFrame;
    // The value may come from another frame, which is entered for the assignment; the original
    // frame is entered again afterwards, so later variable access uses the right table.
    if (v.srcFrame != back && !EnterFrame(c, v.srcFrame, msg::PointerAccessFailed)) return;
    VorelValue zero;
    ValueClear(zero);
    zero.v.kind = VK_INT;
    // A slot beyond the frame's capacity is skipped rather than assigned.
    if (v.srcVar < CurFrame(c).capacity) AssignVarMove(c, v.srcVar, zero);
    if (v.srcFrame != back) EnterFrame(c, back, msg::VariableTableAccess);
}

// This accepts object values whose variant type, with VT_BYREF ignored, is a dispatch pointer, an
// unknown pointer or any safe array.
bool IsObjectVariant(const VorelValue &v) {
    if (!(v.v.kind & VK_OBJECT)) return false;
    unsigned vt = v.v.var.vt & ~VT_BYREF;
    return vt == VT_DISPATCH || vt == VT_UNKNOWN || (vt & VT_ARRAY);
}

void ObjectClose(Call &k) {
    if (!IsObjectVariant(k.Arg(1))) { k.Fail(msg::OleTerminateBadObject); return; }
    // Its event connections go with it: they would keep it alive.
    const VARIANT &var = k.Arg(1).v.var;
    // Events are closed only for a non-null pointer held directly; by-reference pointers and
    // arrays skip this step.
    if ((var.vt == VT_DISPATCH || var.vt == VT_UNKNOWN) && var.punkVal) CloseEventsOf(k.c, var.punkVal);
    // The source variable becomes 0 first and the argument's own copy is released next, so neither
    // keeps the object; the result 1 reports success.
    ClearSourceVariable(k);
    ValueRelease(k.c, k.Arg(1));
    k.SetInt(1);
}

void ObjectCollectionOpen(Call &k) {
    IEnumVARIANT *e = nullptr;
    // The enumerator comes from the collection's DISPID_NEWENUM member and is stored as VT_UNKNOWN
    // for the Next and Close functions.
    if (!OpenEnumerator(k.c, k.Arg(1), &e)) return;
    SetObjectResult(k, e, VT_UNKNOWN);
}

void ObjectCollectionNext(Call &k) {
    // EnumeratorOf adds a reference through QueryInterface, which is released once the item is
    // fetched; the value in argument 1 keeps its own reference.
    IEnumVARIANT *e = EnumeratorOf(k.Arg(1));
    if (!e) { k.Fail(msg::ObjectNotCollection); return; }
    VorelValue item;
    ValueClear(item);
    int r = EnumNext(k.c, e, item);
    e->Release();
    // The result changes only when an item came back (1); at the end (0) or on error (-1) the item
    // is dropped and the result stays as it was.
    if (r == 1) {
        ValueRelease(k.c, k.result);
        k.result = item;
    } else {
        ValueRelease(k.c, item);
    }
}

void ObjectCollectionClose(Call &k) {
    IEnumVARIANT *e = EnumeratorOf(k.Arg(1));
    if (!e) { k.Fail(msg::ObjectNotCollection); return; }
    // This drops only the reference EnumeratorOf added; clearing the variable and the argument
    // below lets go of the rest.
    e->Release();
    ClearSourceVariable(k);
    ValueRelease(k.c, k.Arg(1));
    k.SetInt(1);
}

// ---------------------------------------------------------------------------
// Constants of a type library: an object of the engine's own whose
// members are the named constants.

// {5E3C1A52-7D0B-4C55-9E31-6A1F0B2C4D71}: asked for to recognise one.
const IID IID_VorelConstants = {0x5e3c1a52, 0x7d0b, 0x4c55, {0x9e, 0x31, 0x6a, 0x1f, 0x0b, 0x2c, 0x4d, 0x71}};

// ObjectConstantsGet builds this object, and ObjectConstToArray recognises it again by querying
// the IID given to OwnDispatch.
class ConstantsObject final : public OwnDispatch {
public:
    ConstantsObject() : OwnDispatch(IID_VorelConstants) {}
    // names and values are parallel: index j has dispatch identifier j+1, so identifier 0 and
    // DISPID_UNKNOWN never name a constant.
    std::vector<std::wstring> names;
    std::vector<VARIANT> values;

    // The object owns its copies of the values and clears each one when destroyed.
    ~ConstantsObject() {
        for (VARIANT &v : values) VariantClear(&v);
    }
    // Names match case-insensitively and the loop never stops early, so with duplicates the last
    // match wins; an unknown name gets DISPID_UNKNOWN and makes the whole call return
    // DISP_E_UNKNOWNNAME, while the known names still receive their identifiers.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *n, UINT count, LCID, DISPID *ids) override {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (size_t j = 0; j < names.size(); ++j)
                if (_wcsicmp(names[j].c_str(), n[i]) == 0) ids[i] = (DISPID)(j + 1);
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *, VARIANT *res, EXCEPINFO *,
                                     UINT *) override {
        // With two constants, identifiers 1 and 2 are valid and 3 is not; only property gets and
        // method calls are served, and a null result pointer is accepted for a call that discards
        // the value.
        if (id < 1 || (size_t)id > values.size()) return DISP_E_MEMBERNOTFOUND;
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
        return res ? VariantCopy(res, &values[(size_t)id - 1]) : S_OK;
    }
};

// Each variable description of one type is walked; only constants that carry a value are kept,
// under their first name, and one whose name or value copy fails is skipped without ending the
// walk.
void AddConstantsOf(ITypeInfo *ti, ConstantsObject *out) {
    TYPEATTR *ta = nullptr;
    if (FAILED(ti->GetTypeAttr(&ta))) return;
    for (WORD i = 0; i < ta->cVars; ++i) {
        VARDESC *vd = nullptr;
        if (FAILED(ti->GetVarDesc(i, &vd))) continue;
        if (vd->varkind == VAR_CONST && vd->lpvarValue) {
            BSTR name = nullptr;
            UINT got = 0;
            if (SUCCEEDED(ti->GetNames(vd->memid, &name, 1, &got)) && got && name) {
                VARIANT v;
                VariantInit(&v);
                if (SUCCEEDED(VariantCopy(&v, vd->lpvarValue))) {
                    out->names.emplace_back(name);
                    out->values.push_back(v);
                }
            }
            // SysFreeString ignores nullptr, so the name is freed whether or not GetNames returned
            // one.
            SysFreeString(name);
        }
        ti->ReleaseVarDesc(vd);
    }
    ti->ReleaseTypeAttr(ta);
}

void ObjectConstantsGet(Call &k) {
    Context *c = k.c;
    VorelValue &v = k.Arg(1);
    // Only a direct dispatch pointer is accepted; by-reference and unknown pointers fail.
    if (!(v.v.kind & VK_OBJECT) || (v.v.var.vt != VT_DISPATCH) || !v.v.var.pdispVal) {
        k.Fail(msg::OleExecuteBadObject);
        return;
    }
    IDispatch *d = v.v.var.pdispVal;
    ITypeInfo *ti = nullptr;
    // The constants come from the whole type library containing the object's first type
    // information, not only from that one type.
    HRESULT hr = d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &ti);
    if (FAILED(hr) || !ti) { ComFail(c, "GetTypeInfo", FAILED(hr) ? hr : E_NOTIMPL); return; }
    ITypeLib *tl = nullptr;
    UINT index = 0;
    hr = ti->GetContainingTypeLib(&tl, &index);
    ti->Release();
    if (FAILED(hr) || !tl) { ComFail(c, "GetContainingTypeLib", FAILED(hr) ? hr : E_NOTIMPL); return; }
    auto *obj = new ConstantsObject();
    UINT n = tl->GetTypeInfoCount();
    // Every type in the library adds its constants in library order, so the same name can appear
    // more than once.
    for (UINT i = 0; i < n; ++i) {
        ITypeInfo *t = nullptr;
        if (SUCCEEDED(tl->GetTypeInfo(i, &t)) && t) {
            AddConstantsOf(t, obj);
            t->Release();
        }
    }
    tl->Release();
    SetObjectResult(k, obj, VT_DISPATCH);
}

// ObjectConstToArray(constants): a two-dimensional array of n+1 rows; row
// 0 holds the count, rows 1..n a name and its value.
void ObjectConstToArray(Call &k) {
    VorelValue &v = k.Arg(1);
    ConstantsObject *obj = nullptr;
    if ((v.v.kind & VK_OBJECT) && (v.v.var.vt == VT_DISPATCH) && v.v.var.pdispVal) {
        void *p = nullptr;
        // The private IID identifies a ConstantsObject, and the returned interface pointer is cast
        // back to the object.
        if (SUCCEEDED(v.v.var.pdispVal->QueryInterface(IID_VorelConstants, &p)) && p) {
            obj = static_cast<ConstantsObject *>(static_cast<IDispatch *>(p));
            obj->Release();  // the argument still holds it
        }
    }
    if (!obj) { k.Fail(msg::NotConstantsObject); return; }
    Context *c = k.c;
    // The array has count+1 rows of 2: with 3 constants it is 4 by 2, element 0 holds 3, and the
    // name and value of constant i sit at flat indices 2(i+1) and 2(i+1)+1, so the first constant
    // is at 2 and 3.
    int32_t sizes[2] = {(int32_t)obj->names.size() + 1, 2};
    VorelValue arr;
    ValueClear(arr);
    if (CreateArray(c, arr, sizes, 2, 0) < 0) return;
    VorelValue e;
    ValueClear(e);
    ValueSetInt(c, e, (int32_t)obj->names.size());
    bool ok = ArraySetElement(c, arr.v.str, 0, e);
    // Each value goes through its variant and ObjectToPlain into a script value; the first failure
    // ends the loop and releases the partial array.
    for (size_t i = 0; ok && i < obj->names.size(); ++i) {
        const std::wstring &name = obj->names[i];
        ok = ValueSetWString(c, e, name.data(), name.size()) && ArraySetElement(c, arr.v.str, (uint32_t)(i + 1) * 2, e);
        if (!ok) break;
        VorelValue val;
        ValueClear(val);
        ok = SetVariantValue(c, val, obj->values[i]) && ObjectToPlain(c, val, true) &&
             ArraySetElement(c, arr.v.str, (uint32_t)(i + 1) * 2 + 1, val);
        ValueRelease(c, val);
    }
    ValueRelease(c, e);
    if (!ok) {
        ValueRelease(c, arr);
        return;
    }
    // The old result is released only after the array is complete, so a failure leaves it
    // untouched.
    ValueRelease(c, k.result);
    k.result = arr;
}

// ---------------------------------------------------------------------------
// ObjectType(type, value): a variant of the named type made from the value.

bool MakeTypedVariant(Call &k, const char *typeName, VorelValue &value) {
    Context *c = k.c;
    unsigned vt;
    if (!ParseVariantType(typeName, &vt)) { k.Fail(msg::ObjectTypeUnsupported); return false; }
    // Type names the parser rejects, as well as by-reference and vector types, are unsupported.
    if (vt & (VT_BYREF | VT_VECTOR)) { k.Fail(msg::ObjectTypeUnsupported); return false; }
    VARIANT out;
    VariantInit(&out);
    // VT_EMPTY and VT_NULL carry no value, so the value argument is ignored.
    if (vt == VT_EMPTY || vt == VT_NULL) {
        out.vt = (VARTYPE)vt;
        TakeVariant(c, k.result, out);
        return true;
    }
    if (vt & VT_ARRAY) {
        // Arrays become safe arrays of variants.
        if ((vt & VT_TYPEMASK) != VT_VARIANT || !(value.v.kind & VK_ARRAY)) { k.Fail(msg::ObjectTypeBadValue); return false; }
        // The script array is converted in place into a safe array of variants, which is then
        // copied to the result.
        if (!PlainToVariant(c, value)) return false;
        return SetVariantValue(c, k.result, value.v.var);
    }
    // Only these scalar and pointer types pass; any other type, such as VT_RECORD, reaches the
    // default and fails.
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_ERROR:
    case VT_BOOL: case VT_VARIANT: case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_DISPATCH: case VT_UNKNOWN:
        break;
    default:
        k.Fail(msg::ObjectTypeUnsupported);
        return false;
    }
    if (!IsDefined(value.v.kind)) { k.Fail(msg::ObjectTypeBadValue); return false; }
    // The context error is cleared, so ObjectTypeBadValue is the error that gets reported.
    if (!PlainToVariant(c, value)) { c->error = 0; k.Fail(msg::ObjectTypeBadValue); return false; }
    if (vt == VT_VARIANT) return SetVariantValue(c, k.result, value.v.var);
    // VT_ERROR is built by hand: the value is converted to a 32-bit integer that becomes the
    // scode, so 5 gives an error variant with code 5.
    if (vt == VT_ERROR) {
        VARIANT n;
        VariantInit(&n);
        if (FAILED(VariantChangeType(&n, &value.v.var, 0, VT_I4))) { k.Fail(msg::ObjectTypeBadValue); return false; }
        out.vt = VT_ERROR;
        out.scode = n.lVal;
        TakeVariant(c, k.result, out);
        return true;
    }
    // Every other type is reached by conversion under the user's locale, so parsing a string into
    // a number follows that locale's separators.
    HRESULT hr = VariantChangeTypeEx(&out, &value.v.var, LOCALE_USER_DEFAULT, 0, (VARTYPE)vt);
    if (FAILED(hr)) {
        VariantClear(&out);
        k.Fail(msg::ObjectTypeBadValue);
        return false;
    }
    TakeVariant(c, k.result, out);
    return true;
}

void ObjectType(Call &k) {
    OwnArguments a(k);
    if (!a.Read(msg::IllegalDelimiter, false)) return;
    // Exactly two arguments are needed: the type name and then the value.
    if (a.size() != 2) { k.Fail(msg::WrongArgumentCount); return; }
    if (!ToAnsi(k.c, a[0])) { k.FailOnce(msg::ObjectTypeUnsupported); return; }
    if (!ComStart(k.c)) return;
    MakeTypedVariant(k, HeapStr(k.c, a[0].v.str), a[1]);
}

// DataCast(value, type): the value as a variant of the numbered type.
void DataCast(Call &k) {
    char name[64];
    // The type number in argument 2 becomes the name that MakeTypedVariant parses, so DataCast and
    // ObjectType share one conversion path.
    VariantTypeName((unsigned)k.Int(2), name, sizeof name);
    if (!ComStart(k.c)) return;
    MakeTypedVariant(k, name, k.Arg(1));
}

// The .NET runtime is not hosted by this build.
void ObjectClr(Call &k) { k.Fail(msg::ClrRuntimeNotLoaded); }

// ---------------------------------------------------------------------------
// Start-up and shut-down

void ReleaseObjectsOf(Context *c) {
    // This works only on frame 0: its variable table is locked from the handle and made current
    // for the duration, and the saved table pointer and frame number are restored afterwards.
    VarFrame &f = c->frames[0];
    if (!f.handle) return;
    auto *vars = static_cast<VorelVarRecord *>(GlobalLock(f.handle));
    if (!vars) return;
    VorelVarRecord *saved = f.vars;
    f.vars = vars;
    uint16_t savedFrame = c->curFrame;
    c->curFrame = 0;
    // Slot 0 is skipped; every slot below both used and capacity that holds an object or array is
    // released and left as integer 0, so it cannot be released a second time.
    for (uint16_t s = 1; s < f.used && s < f.capacity; ++s) {
        VorelStoredValue &v = vars[s].v;
        if (v.kind & (VK_OBJECT | VK_ARRAY)) {
            ReleaseStored(c, v);
            v.kind = VK_INT;
            v.i = 0;
        }
    }
    c->curFrame = savedFrame;
    f.vars = saved;
    GlobalUnlock(f.handle);
}

void Terminate(Context *c) {
    ComState &s = Com(c);
    // Event connections close before anything else is released.
    CloseAllEvents(c);
    // Objects go before COM itself does.
    if (s.started) ReleaseObjectsOf(c);
    // OleUninitialize runs only when started is exactly 1; any other non-zero value releases the
    // objects without uninitialising.
    if (s.started == 1) OleUninitialize();
    s.started = 0;
    // Zeroing the dispatch-identifier cache stops stale object and vtable pointers from matching
    // entries after a restart.
    memset(s.cache, 0, sizeof s.cache);
}

// Each keyword maps to its function, and some share one: createobject and objectcreate both lead
// to ObjectCreate.
const FamilyRow kRows[] = {
    {kw::objectcreate, ObjectCreate},
    {kw::createobject, ObjectCreate},
    {kw::objectget, ObjectGet},
    {kw::getobject, ObjectGet},
    {kw::objectopen, ObjectOpen},
    {kw::objectaccess, ObjectAccess},
    {kw::objectclose, ObjectClose},
    {kw::objectcollectionopen, ObjectCollectionOpen},
    {kw::objectcollectionnext, ObjectCollectionNext},
    {kw::objectcollectionclose, ObjectCollectionClose},
    {kw::objectconstantsget, ObjectConstantsGet},
    {kw::objectconsttoarray, ObjectConstToArray},
    {kw::objecttype, ObjectType},
    {kw::datacast, DataCast},
    {kw::objectclrnew, ObjectClr},
    {kw::objectclroption, ObjectClr},
    {kw::objectclrtype, ObjectClr},
};

}  // namespace

// The table is registered under the family name "com", with Terminate as its shut-down hook.
VOREL_FAMILY(com, FamilyDef("com").Rows(kRows).OnTerminate(Terminate));

}  // namespace vorel
