// DDE conversations as a client, through DDEML: open a conversation with a
// server's application and topic, send it commands, give it values, ask it
// for items, and end the conversation.
//
// Every transaction is started asynchronously and waited for here, so that
// the wait pumps the thread's messages, ends at the engine's DDE time-out
// and ends at once on a user break; a transaction that is not answered in
// time is abandoned. Each conversation has a DDEML instance of its own
// (some systems hold only one conversation per instance with a given
// application and topic), made when it opens and ended when it ends or
// the engine does; the open conversations sit in a fixed table, so a
// channel number that is not one of them is refused before the system
// ever sees it.
#include "kit.h"
#include "files.h"
#include "pump.h"

#include <ddeml.h>
#include <string>

// The engine's DDEML call-back (below), exported by that name.
extern "C" HDDEDATA CALLBACK ClientCallback(UINT type, UINT format, HCONV conversation, HSZ topic, HSZ item,
                                            HDDEDATA data, ULONG_PTR id, ULONG_PTR extra);

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

constexpr int kMaxConversations = 16;
constexpr DWORD kDefaultTimeoutMs = 5000;
constexpr DWORD kMaxTimeoutMs = 3600000;  // an hour
// The break keys raise no message, so a wait looks at them this often.
constexpr DWORD kWaitSliceMs = 50;

struct Conversation {
    DWORD instance;
    HCONV handle;  // nullptr: a free slot
};

struct DdeState {
    DWORD timeoutMs;
    Conversation conversations[kMaxConversations];
};

DdeState &State(Context *c) { return FamilyState<DdeState>(c); }

// The transaction being waited for on this thread; the call-back fills it
// in when the server's answer arrives.
struct Pending {
    DWORD instance;
    HCONV conversation;
    DWORD id;
    bool done;
    bool reportedTwice;
    bool ok;
    bool wantData;
    std::string data;
};
thread_local Pending *t_pending = nullptr;
// Whether the system reports an answered request twice: Wine's DDE
// answers a request with the data and then an acknowledgement, and reports
// both. Known from the start there, and learnt from the first second
// report elsewhere.
bool g_reportsTwice = false;
bool ReportsTwice() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine || g_reportsTwice;
}

void Init(Context *c) { State(c).timeoutMs = kDefaultTimeoutMs; }

void End(Conversation &conv) {
    DdeDisconnect(conv.handle);  // a server that went away has ended it already
    DdeUninitialize(conv.instance);
    conv = Conversation{};
}

void Release(Context *c) {
    for (Conversation &conv : State(c).conversations)
        if (conv.handle) End(conv);
}

// A failure of the system's DDE: 1878, with the DDEML error under it.
void Failed(Call &k, const char *call, DWORD instance) {
    files::RecordSystemError(k.c, call, DdeGetLastError(instance));
    k.Fail(msg::DdeFailed);
}

// The slot of the channel number `channel`; -1 when it is not an open
// conversation of this engine.
int Slot(Context *c, int32_t channel) {
    if (!channel) return -1;
    DdeState &s = State(c);
    for (int i = 0; i < kMaxConversations; ++i)
        if (s.conversations[i].handle && (int32_t)(intptr_t)s.conversations[i].handle == channel) return i;
    return -1;
}

// A DDEML string handle of the instance, freed with the object.
class StringHandle {
public:
    StringHandle(DWORD instance, const std::wstring &s)
        : instance_(instance), h_(DdeCreateStringHandleW(instance, s.c_str(), CP_WINUNICODE)) {}
    ~StringHandle() {
        if (h_) DdeFreeStringHandle(instance_, h_);
    }
    StringHandle(const StringHandle &) = delete;
    StringHandle &operator=(const StringHandle &) = delete;
    HSZ get() const { return h_; }

private:
    DWORD instance_;
    HSZ h_;
};

// Processes the messages that carry the server's answers: all of the
// thread's, unless the host has asked the engine to leave its queue alone;
// then only those of the conversation's own window.
void PumpConversation(Context *c, HCONV conversation) {
    if (!c->pumpOff) {
        PumpMessages(c, true);
        return;
    }
    CONVINFO info{};
    info.cb = sizeof info;
    if (!DdeQueryConvInfo(conversation, QID_SYNC, &info) || !info.hwnd) return;
    MSG m;
    while (PeekMessageW(&m, info.hwnd, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    CheckUserBreak(c);
}

// Runs one transaction and waits for its answer. True when the server
// acknowledged it (and, for a request, `out` holds the data); false with
// the error set when it failed, or when nothing is set and the server
// refused it.
bool Transact(Call &k, int slot, UINT type, const std::wstring *item, const void *data, DWORD size, UINT format,
              std::string *out) {
    Context *c = k.c;
    DdeState &s = State(c);
    DWORD instance = s.conversations[slot].instance;
    HCONV conv = s.conversations[slot].handle;
    std::wstring noItem;
    StringHandle hItem(instance, item ? *item : noItem);
    if (item && !hItem.get()) {
        Failed(k, "DdeCreateStringHandle", instance);
        return false;
    }
    Pending p{instance, conv, 0, false, false, false, out != nullptr, {}};
    DWORD id = 0;
    // DDEML calls the call-back for the answer only from the message
    // processing below, never from inside the transaction call.
    Pending *outer = t_pending;
    t_pending = &p;
    HDDEDATA started = DdeClientTransaction(static_cast<LPBYTE>(const_cast<void *>(data)), size, conv,
                                            item ? hItem.get() : nullptr, format, type, TIMEOUT_ASYNC, &id);
    if (!started) {
        t_pending = outer;
        UINT e = DdeGetLastError(instance);
        if (e == DMLERR_NOTPROCESSED) return false;
        files::RecordSystemError(k.c, "DdeClientTransaction", e);
        k.Fail(msg::DdeFailed);
        return false;
    }
    p.id = id;
    DWORD start = GetTickCount(), limit = s.timeoutMs;
    for (;;) {
        if (c->stopRequested) break;
        // Where the system reports an answered request twice, the second
        // report is waited for too (within the time-out): coming late, it
        // would be taken for the answer to the conversation's next
        // transaction.
        if (p.done && (type != XTYP_REQUEST || !ReportsTwice() || p.reportedTwice)) break;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limit) break;
        DWORD left = limit - elapsed;
        DWORD slice = left < kWaitSliceMs ? left : kWaitSliceMs;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT) == WAIT_OBJECT_0)
            PumpConversation(c, conv);
        else
            CheckUserBreak(c);
    }
    t_pending = outer;
    // Only one transaction of the conversation is ever under way; letting
    // go of all of them also clears a finished one that a system keeps
    // queued after its answer.
    DdeAbandonTransaction(instance, conv, 0);
    if (!p.done) {
        if (!c->stopRequested) k.Fail(msg::DdeTimedOut);
        return false;
    }
    if (out) *out = std::move(p.data);
    return p.ok;
}

// DDEInitiate(application, topic): the channel number of a new
// conversation; 0 when no server answers for that application and topic.
void DdeInitiateFn(Call &k) {
    std::wstring app = WArg(k, 1), topic = WArg(k, 2);
    if (app.empty() || topic.empty()) return k.Fail(msg::DdeBadName);
    DdeState &s = State(k.c);
    int slot = -1;
    for (int i = 0; i < kMaxConversations && slot < 0; ++i)
        if (!s.conversations[i].handle) slot = i;
    if (slot < 0) return k.Fail(msg::DdeTooMany);
    DWORD instance = 0;
    UINT e = DdeInitializeW(&instance, reinterpret_cast<PFNCALLBACK>(ClientCallback),
                            APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0);
    if (e != DMLERR_NO_ERROR) {
        files::RecordSystemError(k.c, "DdeInitialize", e);
        return k.Fail(msg::DdeStartFailed);
    }
    HCONV conv = nullptr;
    {
        StringHandle hApp(instance, app), hTopic(instance, topic);
        if (hApp.get() && hTopic.get()) conv = DdeConnect(instance, hApp.get(), hTopic.get(), nullptr);
        e = conv ? DMLERR_NO_ERROR : DdeGetLastError(instance);
    }
    if (!conv) {
        DdeUninitialize(instance);
        if (e == DMLERR_NO_CONV_ESTABLISHED) return k.SetInt(0);
        files::RecordSystemError(k.c, "DdeConnect", e);
        return k.Fail(msg::DdeFailed);
    }
    s.conversations[slot] = Conversation{instance, conv};
    k.SetInt((int32_t)(intptr_t)conv);
}

// The slot of argument 1 as a channel; -1 with the error set.
int ChannelArg(Call &k) {
    int slot = Slot(k.c, k.Int(1));
    if (slot < 0) k.ArgFail(1, msg::DdeBadChannel);
    return slot;
}

// An item name argument; false with the error set when it is blank.
bool ItemArg(Call &k, int n, std::wstring &item) {
    item = WArg(k, n);
    if (item.empty()) {
        k.ArgFail(n, msg::DdeBadItem);
        return false;
    }
    return true;
}

// DDEExecute(channel, command): 1 when the server carried the command out,
// 0 when it refused it.
void DdeExecuteFn(Call &k) {
    int slot = ChannelArg(k);
    if (slot < 0) return;
    // A Unicode client sends Unicode commands; the system gives an ANSI
    // server its own form.
    std::wstring command = WArg(k, 2);
    bool ok = Transact(k, slot, XTYP_EXECUTE, nullptr, command.c_str(), (DWORD)((command.size() + 1) * sizeof(wchar_t)),
                       CF_UNICODETEXT, nullptr);
    if (!k.Failed()) k.SetInt(ok ? 1 : 0);
}

// DDEPoke(channel, item, value): gives the server the value as text; 1
// when it took it, 0 when it refused it.
void DdePokeFn(Call &k) {
    int slot = ChannelArg(k);
    std::wstring item;
    if (slot < 0 || !ItemArg(k, 2, item)) return;
    std::string value = files::ToAnsi(k.c, WArg(k, 3));
    bool ok = Transact(k, slot, XTYP_POKE, &item, value.c_str(), (DWORD)value.size() + 1, CF_TEXT, nullptr);
    if (!k.Failed()) k.SetInt(ok ? 1 : 0);
}

// DDERequest(channel, item): the server's value of the item, as text.
void DdeRequestFn(Call &k) {
    int slot = ChannelArg(k);
    std::wstring item;
    if (slot < 0 || !ItemArg(k, 2, item)) return;
    std::string data;
    bool ok = Transact(k, slot, XTYP_REQUEST, &item, nullptr, 0, CF_TEXT, &data);
    if (k.Failed() || k.c->stopRequested) return;
    if (!ok) return k.Fail(msg::DdeRequestRefused);
    SetWResult(k, files::ToWide(k.c, data));
}

// DDETerminate(channel): ends the conversation; 1.
void DdeTerminateFn(Call &k) {
    int slot = ChannelArg(k);
    if (slot < 0) return;
    End(State(k.c).conversations[slot]);
    k.SetInt(1);
}

// DDETimeout(milliseconds): sets how long a transaction waits for the
// server; the previous time-out.
void DdeTimeoutFn(Call &k) {
    int32_t ms = k.Int(1);
    if (ms < 1 || (DWORD)ms > kMaxTimeoutMs) return k.ArgFail(1, msg::DdeBadTimeout);
    DdeState &s = State(k.c);
    k.SetInt((int32_t)s.timeoutMs);
    s.timeoutMs = (DWORD)ms;
}

// The calls that wait process messages, which may run other code of the
// host: their string arguments are copies, never lent.
const FamilyRow kRows[] = {
    {kw::ddeinitiate, DdeInitiateFn}, {kw::ddeexecute, DdeExecuteFn},     {kw::ddepoke, DdePokeFn},
    {kw::dderequest, DdeRequestFn},   {kw::ddeterminate, DdeTerminateFn}, {kw::ddetimeout, DdeTimeoutFn},
};

}  // namespace

}  // namespace vorel

// The engine's DDEML call-back: takes the answer of the transaction being
// waited for.
extern "C" HDDEDATA CALLBACK ClientCallback(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA data,
                                            ULONG_PTR id, ULONG_PTR) {
    vorel::Pending *p = vorel::t_pending;
    // Some systems report a finished transaction twice, the second time
    // without its data: the first report counts.
    if (type != XTYP_XACT_COMPLETE || !p || p->conversation != conversation || p->id != (DWORD)id)
        return nullptr;
    if (p->done) {
        p->reportedTwice = true;
        vorel::g_reportsTwice = true;
        return nullptr;
    }
    p->done = true;
    p->ok = data != nullptr;
    if (p->ok && p->wantData) {
        DWORD n = DdeGetData(data, nullptr, 0, 0);
        p->data.assign(n, '\0');
        if (n) DdeGetData(data, reinterpret_cast<LPBYTE>(p->data.data()), n, 0);
        size_t z = p->data.find('\0');
        if (z != std::string::npos) p->data.resize(z);
    }
    return nullptr;
}

namespace vorel {

VOREL_FAMILY(dde, FamilyDef("dde").Rows(kRows).OnInit(Init).OnTerminate(Release));

}  // namespace vorel
