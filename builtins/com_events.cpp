// COM events: a sink of the engine's own, connected to an object's default
// source interface, calls user-defined functions when events fire.
#include "kit.h"
#include "com.h"
#include "com_state.h"
#include "active_run.h"
#include "calls.h"
#include "dispatch.h"
#include <ocidl.h>
#include <cstring>
#include <map>
#include <string>

namespace vorel {

// One sink exists per source object, keyed by the object's identity and linked through `next` into
// Com(c).sinks. The list owns the sink's initial reference. `handlers` maps each event's DISPID to
// the routine it calls.
class EventSink final : public OwnDispatch {
public:
    EventSink(Context *ctx, IUnknown *identity, const IID &iid, ITypeInfo *ti)
        : OwnDispatch(iid), c(ctx), object(identity), info(ti) {
        // The sink keeps its own reference to the type information; the destructor drops it, and
        // the creator releases its own.
        info->AddRef();
    }
    ~EventSink() {
        if (info) info->Release();
    }

    Context *c;
    IUnknown *object;  // identity of the source object (no reference)
    // Held with a reference while connected. `cookie` comes from Advise and is given back to
    // Unadvise in Unlink.
    IConnectionPoint *point = nullptr;
    DWORD cookie = 0;
    ITypeInfo *info;
    std::map<DISPID, int> handlers;  // event -> routine index
    EventSink *next = nullptr;

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    // Every event fired at the sink arrives here. An event without a handler is acknowledged with
    // S_OK and nothing runs.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *res, EXCEPINFO *,
                                     UINT *) override {
        if (res) VariantInit(res);
        auto h = handlers.find(id);
        if (h == handlers.end()) return S_OK;
        // Only into a run on this thread, with no error pending and a
        // structure frame free for the call; otherwise the event is let go.
        if (ActiveRun() != c || c->structDepth >= kStructDepth || c->error) return S_OK;
        int idx = h->second;
        if (!c->udfs || idx >= c->udfCount) return S_OK;
        // The routine receives as many positional arguments as both sides allow. For example, a
        // routine with 2 parameters on an event with 3 arguments gets the first two. The count is
        // capped at kArgSlots-1 because filling starts at slot 1.
        int want = c->udfs[idx].paramCount;
        int have = p ? (int)p->cArgs - (int)p->cNamedArgs : 0;
        VorelValue args[kArgSlots];
        for (auto &a : args) ValueClear(a);
        int n = want < have ? want : have;
        if (n > kArgSlots - 1) n = kArgSlots - 1;
        for (int i = 0; i < n; ++i) {
            // Arguments arrive last first; each is passed as a variant.
            VARIANT v;
            VariantInit(&v);
            // VariantCopyInd follows by-reference arguments to their values. A failed copy leaves
            // that argument slot cleared.
            if (SUCCEEDED(VariantCopyInd(&v, &p->rgvarg[p->cArgs - 1 - i]))) TakeVariant(c, args[i + 1], v);
        }
        VorelValue result;
        ValueClear(result);
        AddRef();  // the handler may remove this very connection
        CallRoutine(c, idx, result, args, n, kCallComEvent);
        ValueRelease(c, result);
        for (int i = 1; i <= n; ++i) ValueRelease(c, args[i]);
        // This may free the sink when the handler removed its connection, so the sink is not
        // touched afterwards.
        Release();
        return S_OK;
    }
};

namespace {

// The IUnknown a COM object answers is the same for all its interfaces, so it identifies the
// object. The reference is dropped at once because the pointer is only compared. When the query
// fails, the pointer given is used as it is.
IUnknown *Identity(IUnknown *u) {
    IUnknown *id = nullptr;
    if (FAILED(u->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&id))) || !id) return u;
    id->Release();
    return id;
}

EventSink *FindSink(Context *c, IUnknown *identity) {
    for (EventSink *s = Com(c).sinks; s; s = s->next)
        if (s->object == identity) return s;
    return nullptr;
}

// The sink is taken out of the list when present and disconnected. Dropping the list's reference
// may delete it.
void Unlink(Context *c, EventSink *sink) {
    EventSink **p = &Com(c).sinks;
    while (*p && *p != sink) p = &(*p)->next;
    if (*p) *p = sink->next;
    if (sink->point) {
        sink->point->Unadvise(sink->cookie);
        sink->point->Release();
        sink->point = nullptr;
    }
    sink->Release();
}

// The default source interface of an object: its IID and type information.
bool SourceInterface(IUnknown *u, IID *iid, ITypeInfo **out) {
    *out = nullptr;
    // The class information is searched for the implemented interface flagged both default and
    // source. On success *out carries a reference the caller must release.
    IProvideClassInfo *pci = nullptr;
    if (FAILED(u->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void **>(&pci))) || !pci) return false;
    ITypeInfo *cls = nullptr;
    HRESULT hr = pci->GetClassInfo(&cls);
    pci->Release();
    if (FAILED(hr) || !cls) return false;
    TYPEATTR *ta = nullptr;
    bool found = false;
    if (SUCCEEDED(cls->GetTypeAttr(&ta))) {
        for (UINT i = 0; i < ta->cImplTypes && !found; ++i) {
            INT flags = 0;
            if (FAILED(cls->GetImplTypeFlags(i, &flags))) continue;
            if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
                continue;
            HREFTYPE ref;
            ITypeInfo *src = nullptr;
            if (FAILED(cls->GetRefTypeOfImplType(i, &ref)) || FAILED(cls->GetRefTypeInfo(ref, &src)) || !src) continue;
            TYPEATTR *sa = nullptr;
            if (SUCCEEDED(src->GetTypeAttr(&sa))) {
                *iid = sa->guid;
                src->ReleaseTypeAttr(sa);
                *out = src;
                found = true;
            } else {
                src->Release();
            }
        }
        cls->ReleaseTypeAttr(ta);
    }
    cls->Release();
    return found;
}

// Names match case-insensitively; the first match wins, and -1 means no routine has the name.
int RoutineIndex(Context *c, const char *name) {
    for (int i = 0; c->udfs && i < c->udfCount; ++i)
        if (_stricmp(c->udfs[i].name, name) == 0) return i;
    return -1;
}

// The event's identifier and its parameter counts; false when not found.
bool EventOf(ITypeInfo *ti, const std::wstring &name, DISPID *id, int *params, int *required) {
    LPOLESTR names[1] = {const_cast<wchar_t *>(name.c_str())};
    if (FAILED(ti->GetIDsOfNames(names, 1, id))) return false;
    *params = *required = 0;
    TYPEATTR *ta = nullptr;
    // When the attributes cannot be read, the event is still found but both counts stay 0, so only
    // a routine without parameters is then accepted.
    if (FAILED(ti->GetTypeAttr(&ta))) return true;
    for (UINT i = 0; i < ta->cFuncs; ++i) {
        FUNCDESC *fd = nullptr;
        if (FAILED(ti->GetFuncDesc(i, &fd))) continue;
        if (fd->memid == *id) {
            *params = fd->cParams;
            // Optional parameters are counted by their flags.
            int optional = 0;
            for (SHORT j = 0; j < fd->cParams; ++j)
                if (fd->lprgelemdescParam[j].paramdesc.wParamFlags & PARAMFLAG_FOPT) ++optional;
            // The larger of the flagged count and cParamsOpt is taken. For example, 3 parameters
            // with 1 optional gives 2 required.
            if (fd->cParamsOpt > optional) optional = fd->cParamsOpt;
            *required = fd->cParams - optional;
        }
        ti->ReleaseFuncDesc(fd);
    }
    ti->ReleaseTypeAttr(ta);
    return true;
}

IUnknown *ObjectOf(Call &k) {
    VorelValue &v = k.Arg(1);
    // Only object values holding a dispatch or unknown interface are accepted.
    unsigned vt = (v.v.kind & VK_OBJECT) ? v.v.var.vt : 0;
    if (vt != VT_DISPATCH && vt != VT_UNKNOWN) { k.Fail(msg::OleExecuteBadObject); return nullptr; }
    if (!v.v.var.punkVal) { k.Fail(msg::OleNullObject); return nullptr; }
    return v.v.var.punkVal;
}

void ObjectEventAdd(Call &k) {
    Context *c = k.c;
    IUnknown *u = ObjectOf(k);
    if (!u || !k.AsWide(2) || !k.AsAnsi(3)) return;
    std::wstring event = k.WChars(2);
    int routine = RoutineIndex(c, k.Chars(3));
    if (routine < 0) { k.Fail(msg::UdfNotFound); return; }
    IUnknown *identity = Identity(u);
    EventSink *sink = FindSink(c, identity);
    // A new sink is connected only after the event and the routine have been checked. Failing
    // earlier releases it, while a sink found in the list is left as it was.
    bool fresh = !sink;
    if (fresh) {
        IID iid;
        ITypeInfo *ti = nullptr;
        if (!SourceInterface(u, &iid, &ti)) { k.Fail(msg::ComNoEvents); return; }
        sink = new EventSink(c, identity, iid, ti);
        // The sink took its own reference in its constructor.
        ti->Release();
        IConnectionPointContainer *cpc = nullptr;
        HRESULT hr = u->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&cpc));
        if (SUCCEEDED(hr) && cpc) {
            hr = cpc->FindConnectionPoint(iid, &sink->point);
            cpc->Release();
        }
        if (FAILED(hr) || !sink->point) {
            sink->Release();
            k.Fail(msg::ComNoEvents);
            return;
        }
    }
    DISPID id;
    int params, required;
    if (!EventOf(sink->info, event, &id, &params, &required)) {
        if (fresh) {
            sink->point->Release();
            sink->point = nullptr;
            sink->Release();
        }
        k.Fail(msg::ComEventNotFound);
        return;
    }
    int given = c->udfs[routine].paramCount;
    // The routine must take between the required and the total parameter count. For example, with
    // 3 parameters, 1 optional, a routine may take 2 or 3.
    if (given > params || given < required) {
        if (fresh) {
            sink->point->Release();
            sink->point = nullptr;
            sink->Release();
        }
        k.Fail(msg::ComEventWrongParams);
        return;
    }
    if (fresh) {
        // The sink joins the list only after Advise succeeds, so every listed sink is connected.
        HRESULT hr = sink->point->Advise(static_cast<IDispatch *>(sink), &sink->cookie);
        if (FAILED(hr)) {
            sink->point->Release();
            sink->point = nullptr;
            sink->Release();
            ComFail(c, "CComSink::AddEvent", hr);
            return;
        }
        sink->next = Com(c).sinks;
        Com(c).sinks = sink;
    }
    // Adding a handler for an event that already has one replaces its routine.
    sink->handlers[id] = routine;
    k.SetInt(1);
}

void ObjectEventRemove(Call &k) {
    Context *c = k.c;
    IUnknown *u = ObjectOf(k);
    if (!u || !k.AsWide(2)) return;
    EventSink *sink = FindSink(c, Identity(u));
    if (!sink) { k.Fail(msg::ComEventNotFound); return; }
    DISPID id;
    int params, required;
    // erase gives 0 when the event has no handler on this sink, which counts as not found.
    if (!EventOf(sink->info, k.WChars(2), &id, &params, &required) || !sink->handlers.erase(id)) {
        k.Fail(msg::ComEventNotFound);
        return;
    }
    // The last handler takes the connection with it.
    if (sink->handlers.empty()) Unlink(c, sink);
    k.SetInt(1);
}

const FamilyRow kRows[] = {
    {kw::objecteventadd, ObjectEventAdd},
    {kw::objecteventremove, ObjectEventRemove},
};

}  // namespace

// Every handler of the object goes at once with its connection.
void CloseEventsOf(Context *c, IUnknown *object) {
    if (EventSink *sink = FindSink(c, Identity(object))) Unlink(c, sink);
}

// Unlink removes the head each time, so this ends with the list empty.
void CloseAllEvents(Context *c) {
    while (Com(c).sinks) Unlink(c, Com(c).sinks);
}

VOREL_FAMILY(com_events, FamilyDef("com_events").Rows(kRows));

}  // namespace vorel
