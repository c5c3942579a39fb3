// COM automation objects: what the engine asks of the object facility.
// An object value is a value whose kind has VK_OBJECT; its VARIANT owns its
// reference (copying a value adds one, releasing it drops one).
#pragma once
#include "context.h"
#include <oaidl.h>

namespace vorel {

// An IDispatch of the engine's own (event sinks, constant tables): its
// reference count, and the interfaces it answers (IUnknown, IDispatch and
// the one it is made for), without type information.
class OwnDispatch : public IDispatch {
public:
    explicit OwnDispatch(const IID &iid) : iid_(iid) {}
    virtual ~OwnDispatch() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }

private:
    IID iid_;
    ULONG refs_ = 1;
};

// Starts COM on the script's thread the first time an object is wanted;
// false with the error set when it cannot be started.
bool ComStart(Context *c);

// Turns the variant of an object value into a plain value in place: an
// integer, a floating-point number, an ANSI or UTF-16 string or a script
// array. False when it cannot be; the error is set only with `report`.
bool ObjectToPlain(Context *c, VorelValue &v, bool report);

// Turns a plain value into a variant in place (3732 when it cannot be).
bool PlainToVariant(Context *c, VorelValue &v);

// Makes `out` an object value holding a copy of `var` (one more reference).
bool SetVariantValue(Context *c, VorelValue &out, const VARIANT &var);
// Makes `out` an object value that takes over `var` (no new reference).
void TakeVariant(Context *c, VorelValue &out, VARIANT &var);

// The object path at the current token (keyword 26): the members are
// called in turn and the last result goes to `out`; an assignment to the
// last member when the context allows one and "=" follows. The token after
// the path is current on return. `viaPointer`: the path's first word names
// a variable that holds a pointer to the object's variable ("*p.Member").
// `origin` is where the path (or its "*") begins in the line.
void EvaluateObjectPath(Context *c, VorelValue &out, bool viaPointer, const char *origin);
// Records where the statement being evaluated begins: only a path that
// begins there may assign to its last member.
void ObjectPathStatementStart(Context *c, const char *at);

// ForEach: opens the enumerator of `collection` into a hidden variable
// (its slot in *enumSlot); then fetches the next element into the loop
// variable. Next gives 1 for an element, 0 at the end, -1 with the error set.
bool ForEachOpen(Context *c, const VorelValue &collection, uint16_t *enumSlot);
int ForEachNext(Context *c, uint16_t enumSlot, uint16_t loopSlot);

// The type name of a variant type ("VT_I4", "VT_BYREF|VT_ARRAY|VT_VARIANT").
void VariantTypeName(unsigned vt, char *out, size_t size);

// Sets the error for a failed COM call: the number mapped from `hr`, the
// details written to the settings file under the name of `step`, and the
// exception's source and description when `ex` holds them.
void ComFail(Context *c, const char *step, HRESULT hr, const EXCEPINFO *ex = nullptr, unsigned argError = ~0u,
             int argc = 0);
// The error number for an HRESULT.
unsigned ComErrorNumber(HRESULT hr);

}  // namespace vorel
