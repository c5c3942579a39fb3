// Named pipes: a server that creates a message-mode pipe, waits for a
// client, reads one message and writes a reply; a client that opens a pipe,
// sends a message and waits for the answer.
//
// Failures that concern the other side are not engine errors: the functions
// return "*TIMER*" or "*ERROR*" and record the system's error code, which
// PipeInfo(0) reports. Every wait pumps window messages, reads the break
// keys and ends when the run is stopped; no wait polls at full speed.
//
// The pipes a script opened are kept in a table of the context: only they
// can be used or closed through these functions, and the table's pipes are
// closed when the engine ends.
#include "kit.h"
#include "pump.h"
#include <cstring>
#include <memory>
#include <new>

namespace vorel {

namespace {

constexpr int kMaxPipes = 128;             // pipes open at once per engine
constexpr DWORD kPipeBufferBytes = 512;    // the server's in and out quotas
constexpr DWORD kMaxInstances = 100;
constexpr DWORD kDefaultTimeoutMs = 1000;
constexpr DWORD kRetryMs = 250;            // between connect and close attempts
constexpr DWORD kOpenRetryMs = 50;         // between attempts to open a pipe
constexpr DWORD kWaitSliceMs = 50;         // how often a wait reads the break keys
constexpr DWORD kFirstReadBytes = 4096;    // most messages arrive in one read
constexpr char kTimer[] = "*TIMER*";
constexpr char kError[] = "*ERROR*";

struct PipeSlot {
    HANDLE pipe;
    HANDLE event;   // for the overlapped operation in progress (one at a time)
    uint8_t server;
};

struct PipeState {
    int32_t lastError;
    PipeSlot slots[kMaxPipes];
};

PipeState &Pipes(Context *c) { return FamilyState<PipeState>(c); }

PipeSlot *FindSlot(Context *c, int32_t handle) {
    if (!handle) return nullptr;
    for (PipeSlot &s : Pipes(c).slots)
        if (s.pipe && (int32_t)(intptr_t)s.pipe == handle) return &s;
    return nullptr;
}

PipeSlot *FreeSlot(Context *c) {
    for (PipeSlot &s : Pipes(c).slots)
        if (!s.pipe) return &s;
    return nullptr;
}

void ReleaseSlot(PipeSlot &s) {
    if (s.pipe) CloseHandle(s.pipe);
    if (s.event) CloseHandle(s.event);
    s = PipeSlot{};
}

// The time-out argument in milliseconds: -1 waits without limit, longer
// than a day is a day, other negative values do not wait.
DWORD TimeoutMs(int32_t seconds) {
    if (seconds == -1) return INFINITE;
    if (seconds < -1) return 0;
    if (seconds > 86400) return 86400000u;
    return (DWORD)seconds * 1000u;
}

// Time left of a wait that began at `start`; 0 when it ran out.
DWORD Remaining(DWORD start, DWORD ms) {
    if (ms == INFINITE) return INFINITE;
    DWORD elapsed = GetTickCount() - start;  // unsigned: right across the wrap
    return elapsed >= ms ? 0 : ms - elapsed;
}

bool Stopped(Context *c) { return c->stopRequested != 0; }

enum class Waited { Signalled, TimedOut, Stopped };

// Waits for `event` until the time-out that began at `start` runs out,
// processing window messages as they arrive.
Waited WaitEvent(Context *c, HANDLE event, DWORD start, DWORD ms) {
    for (;;) {
        if (Stopped(c)) return Waited::Stopped;
        DWORD left = Remaining(start, ms);
        if (!left) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? Waited::Signalled : Waited::TimedOut;
        DWORD slice = left < kWaitSliceMs ? left : kWaitSliceMs;
        DWORD r = c->pumpOff ? WaitForSingleObject(event, slice)
                             : MsgWaitForMultipleObjects(1, &event, FALSE, slice, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return Waited::Signalled;
        if (r == WAIT_OBJECT_0 + 1) PumpMessages(c, true);
        else if (r == WAIT_TIMEOUT) CheckUserBreak(c);
        else return Waited::Signalled;  // a failed wait: the operation's result tells
    }
}

// Waits `ms` with the pump unless the time-out that began at `start` ends
// sooner; false when nothing is left of it or the run is stopped.
bool Pause(Context *c, DWORD ms, DWORD start, DWORD timeout) {
    DWORD left = Remaining(start, timeout);
    if (!left || Stopped(c)) return false;
    WaitWithPump(c, left < ms ? left : ms);
    return !Stopped(c);
}

// Cancels the operation `ov` and waits until the system has let go of it
// (its buffer and record live on the caller's stack). True when it had
// finished after all, with `got` bytes.
bool CancelAndSettle(HANDLE pipe, OVERLAPPED &ov, DWORD &got, DWORD &err) {
    CancelIo(pipe);
    got = 0;
    if (GetOverlappedResult(pipe, &ov, &got, TRUE)) return true;
    err = GetLastError();
    return err == ERROR_MORE_DATA;
}

// Records a failure that the script sees as a marker: the system's code in
// the last pipe error and the function and call in the extended error text.
void Record(Context *c, DWORD err, const char *where) {
    Pipes(c).lastError = (int32_t)err;
    if (where) {
        ClearExtraInfo(c);
        AddExtraInfo(c, where);
    }
}

void Marker(Call &k, const char *marker) { k.SetAnsi(marker, strlen(marker)); }

// Errors that mean the other side is gone or the handle is not a pipe.
bool PeerGone(DWORD err) {
    return err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_LISTENING || err == ERROR_PIPE_NOT_CONNECTED ||
           err == ERROR_INVALID_HANDLE || err == ERROR_HANDLE_EOF || err == ERROR_NO_DATA;
}

// A handle argument that is not one of this engine's pipes of the wanted
// side: last pipe error 6 and "*ERROR*".
PipeSlot *SlotArg(Call &k, int n, bool server) {
    PipeSlot *s = FindSlot(k.c, k.Int(n));
    if (!s || (bool)s->server != server) {
        Record(k.c, ERROR_INVALID_HANDLE, nullptr);
        Marker(k, kError);
        return nullptr;
    }
    return s;
}

// A message read into a buffer that grows to its size.
class MessageBuffer {
public:
    bool Reserve(size_t n) {
        if (n <= cap_) return true;
        std::unique_ptr<char[]> bigger(new (std::nothrow) char[n]);
        if (!bigger) return false;
        if (len_) memcpy(bigger.get(), data_.get(), len_);
        data_ = std::move(bigger);
        cap_ = n;
        return true;
    }
    char *End() { return data_.get() + len_; }
    void Grow(size_t n) { len_ += n; }
    // The message as the script sees it: up to its first zero byte.
    size_t TextLen() const {
        const void *z = len_ ? memchr(data_.get(), 0, len_) : nullptr;
        return z ? (size_t)((const char *)z - data_.get()) : len_;
    }
    const char *Data() const { return data_.get(); }

private:
    std::unique_ptr<char[]> data_;
    size_t cap_ = 0, len_ = 0;
};

// The byte count of an overlapped operation that finished at once: a read
// that ends in "more data" need not report it through its own argument.
DWORD Transferred(HANDLE pipe, OVERLAPPED &ov, DWORD reported) {
    DWORD got = 0;
    if (GetOverlappedResult(pipe, &ov, &got, FALSE) || GetLastError() == ERROR_MORE_DATA) return got;
    return reported;
}

enum class ReadOutcome { Message, NoData, Stopped, OutOfMemory };

// Reads one whole message from `s` within the time-out. A message longer
// than the first read arrives in further reads of what is left of it.
// NoData leaves the system's code in `err` (0 when the time ran out) and
// the failing step in `secondRead`.
ReadOutcome ReadMessage(Context *c, PipeSlot &s, DWORD start, DWORD timeout, MessageBuffer &buf, DWORD &err,
                        bool &secondRead, bool retryTransient) {
    secondRead = false;
    if (!buf.Reserve(kFirstReadBytes)) return ReadOutcome::OutOfMemory;
    for (;;) {
        OVERLAPPED ov{};
        ov.hEvent = s.event;
        DWORD got = 0;
        err = 0;
        BOOL ok = ReadFile(s.pipe, buf.End(), kFirstReadBytes, &got, &ov);
        if (!ok) err = GetLastError();
        if (ok || err == ERROR_MORE_DATA) got = Transferred(s.pipe, ov, got);
        if (!ok && err == ERROR_IO_PENDING) {
            Waited w = WaitEvent(c, s.event, start, timeout);
            if (w == Waited::Signalled) {
                ok = GetOverlappedResult(s.pipe, &ov, &got, FALSE);
                err = ok ? 0 : GetLastError();
                if (!ok && err == ERROR_IO_INCOMPLETE) ok = CancelAndSettle(s.pipe, ov, got, err);
            } else {
                err = w == Waited::Stopped ? 0 : ERROR_IO_PENDING;
                DWORD late = 0;
                ok = CancelAndSettle(s.pipe, ov, got, late);
                if (ok && late == ERROR_MORE_DATA) err = ERROR_MORE_DATA, ok = FALSE;
                else if (ok) err = 0;
                else if (w == Waited::Stopped) return ReadOutcome::Stopped;
                else {
                    err = ERROR_IO_PENDING;
                    return ReadOutcome::NoData;
                }
            }
        }
        if (ok) {
            buf.Grow(got);
            return ReadOutcome::Message;
        }
        if (err == ERROR_MORE_DATA) {
            buf.Grow(got);
            break;
        }
        if (retryTransient && (err == ERROR_INVALID_USER_BUFFER || err == ERROR_NOT_ENOUGH_MEMORY)) {
            if (Pause(c, kRetryMs, start, timeout)) continue;
            if (Stopped(c)) return ReadOutcome::Stopped;
        }
        return ReadOutcome::NoData;
    }
    // The rest of a long message is already in the pipe.
    secondRead = true;
    for (;;) {
        DWORD left = 0;
        if (!PeekNamedPipe(s.pipe, nullptr, 0, nullptr, nullptr, &left)) {
            err = GetLastError();
            return ReadOutcome::NoData;
        }
        if (!left) return ReadOutcome::Message;
        if (!buf.Reserve((size_t)(buf.End() - buf.Data()) + left)) return ReadOutcome::OutOfMemory;
        OVERLAPPED ov{};
        ov.hEvent = s.event;
        DWORD got = 0;
        BOOL ok = ReadFile(s.pipe, buf.End(), left, &got, &ov);
        err = ok ? 0 : GetLastError();
        if (ok || err == ERROR_MORE_DATA) got = Transferred(s.pipe, ov, got);
        if (!ok && err == ERROR_IO_PENDING) {
            Waited w = WaitEvent(c, s.event, GetTickCount(), INFINITE);
            if (w == Waited::Stopped) {
                DWORD late = 0;
                CancelAndSettle(s.pipe, ov, got, late);
                return ReadOutcome::Stopped;
            }
            ok = GetOverlappedResult(s.pipe, &ov, &got, FALSE);
            err = ok ? 0 : GetLastError();
        }
        if (ok) {
            buf.Grow(got);
            return ReadOutcome::Message;
        }
        if (err != ERROR_MORE_DATA) return ReadOutcome::NoData;
        buf.Grow(got);
    }
}

// Gives the call what a read ended with: the message as its result, its
// error when no memory held it, nothing when the run was stopped. False
// when no data came, which each caller answers in its own way.
bool Delivered(Call &k, ReadOutcome outcome, const MessageBuffer &buf) {
    switch (outcome) {
    case ReadOutcome::Message: k.SetAnsi(buf.Data(), buf.TextLen()); return true;
    case ReadOutcome::OutOfMemory: k.Fail(msg::AllocLockFailed); return true;
    case ReadOutcome::Stopped: return true;
    case ReadOutcome::NoData: return false;
    }
    return false;
}

// Writes `text` as one message, waiting (with the pump) while the reader
// has not taken it yet. False with the code in `err`: the time-out ran out
// (997), the run was stopped (0) or the write failed.
bool WriteMessage(Context *c, PipeSlot &s, const char *text, DWORD len, DWORD start, DWORD timeout, DWORD &err) {
    OVERLAPPED ov{};
    ov.hEvent = s.event;
    DWORD done = 0;
    if (WriteFile(s.pipe, text, len, &done, &ov)) return true;
    err = GetLastError();
    if (err != ERROR_IO_PENDING) return false;
    Waited w = WaitEvent(c, s.event, start, timeout);
    if (w == Waited::Signalled) {
        if (GetOverlappedResult(s.pipe, &ov, &done, FALSE)) return true;
        err = GetLastError();
        if (err != ERROR_IO_INCOMPLETE) return false;
    }
    DWORD late = 0;
    if (CancelAndSettle(s.pipe, ov, done, late)) return true;
    err = w == Waited::Stopped ? 0 : ERROR_IO_PENDING;
    return false;
}

// ---------------------------------------------------------------------------
// Server side

void PipeServerCreate(Call &k) {
    Context *c = k.c;
    DWORD timeout = TimeoutMs(k.Int(2));
    DWORD start = GetTickCount();
    PipeSlot *slot = FreeSlot(c);
    if (!slot) {
        Record(c, ERROR_TOO_MANY_OPEN_FILES, "PipeServerCreate: CreateNamedPipe");
        return Marker(k, kError);
    }
    // A null access list: any user may connect.
    SECURITY_DESCRIPTOR sd;
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE))
        return k.Fail(msg::AllocLockFailed);
    HANDLE pipe = CreateNamedPipeA(k.Chars(1), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, kMaxInstances,
                                   kPipeBufferBytes, kPipeBufferBytes, kDefaultTimeoutMs, &sa);
    if (pipe == INVALID_HANDLE_VALUE) {
        Record(c, GetLastError(), "PipeServerCreate: CreateNamedPipe");
        return Marker(k, kError);
    }
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        CloseHandle(pipe);
        return k.Fail(msg::AllocLockFailed);
    }
    PipeSlot s{pipe, event, 1};
    OVERLAPPED ov{};
    ov.hEvent = event;
    bool connected = ConnectNamedPipe(pipe, &ov) != 0;
    DWORD err = connected ? 0 : GetLastError();
    if (err == ERROR_PIPE_CONNECTED) connected = true;
    else if (err == ERROR_IO_PENDING) {
        Waited w = WaitEvent(c, event, start, timeout);
        DWORD ignored = 0;
        if (w == Waited::Signalled) {
            connected = GetOverlappedResult(pipe, &ov, &ignored, FALSE) != 0;
            if (!connected) err = GetLastError();
        }
        if (!connected && (w != Waited::Signalled || err == ERROR_IO_INCOMPLETE)) {
            DWORD late = 0;
            connected = CancelAndSettle(pipe, ov, ignored, late);
            if (w == Waited::Stopped && !connected) {
                ReleaseSlot(s);
                return;
            }
            if (!connected) err = ERROR_IO_PENDING;
        }
    }
    if (!connected) {
        ReleaseSlot(s);
        Record(c, err, "PipeServerCreate: ConnectNamedPipe");
        return Marker(k, kTimer);
    }
    *slot = s;
    k.SetInt((int32_t)(intptr_t)pipe);
}

void PipeServerRead(Call &k) {
    Context *c = k.c;
    DWORD timeout = TimeoutMs(k.Int(2));
    DWORD start = GetTickCount();
    PipeSlot *s = SlotArg(k, 1, true);
    if (!s) return;
    MessageBuffer buf;
    DWORD err = 0;
    bool second = false;
    if (Delivered(k, ReadMessage(c, *s, start, timeout, buf, err, second, true), buf)) return;
    Record(c, err, second ? "PipeServerRead: ReadFile (2)" : "PipeServerRead: ReadFile (1)");
    Marker(k, second || PeerGone(err) ? kError : kTimer);
}

void PipeServerWrite(Call &k) {
    Context *c = k.c;
    PipeSlot *s = SlotArg(k, 1, true);
    if (!s) return;
    std::string_view text = k.Text<char>(2);
    DWORD err = 0;
    if (WriteMessage(c, *s, text.data(), (DWORD)text.size(), GetTickCount(), INFINITE, err)) return k.SetInt(1);
    if (Stopped(c)) return;
    Record(c, err, "PipeServerWrite: WriteFile");
    Marker(k, kError);
}

void PipeServerClose(Call &k) {
    Context *c = k.c;
    DWORD timeout = TimeoutMs(k.Int(2));
    DWORD start = GetTickCount();
    PipeSlot *s = SlotArg(k, 1, true);
    if (!s) return;
    // In non-blocking mode a connect attempt answers at once whether the
    // client is still there (535) or has closed its end.
    DWORD mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
    SetNamedPipeHandleState(s->pipe, &mode, nullptr, nullptr);
    bool closed = false;
    for (;;) {
        OVERLAPPED ov{};
        ov.hEvent = s->event;
        DWORD err = ConnectNamedPipe(s->pipe, &ov) ? 0 : GetLastError();
        if (err == ERROR_IO_PENDING) {
            DWORD got = 0, late = 0;
            CancelAndSettle(s->pipe, ov, got, late);
        }
        if (err != ERROR_PIPE_CONNECTED) {
            closed = true;
            break;
        }
        if (!Pause(c, kRetryMs, start, timeout)) break;
    }
    DisconnectNamedPipe(s->pipe);
    ReleaseSlot(*s);
    if (Stopped(c)) return;
    if (closed) return k.SetInt(1);
    Record(c, ERROR_PIPE_CONNECTED, nullptr);
    Marker(k, kTimer);
}

// ---------------------------------------------------------------------------
// Client side

// Errors after which the pipe may yet open: it does not exist yet, or all
// its instances are busy. Anything else (a bad name, no access) stays.
bool OpenMayRetry(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PIPE_BUSY; }

void PipeClientOpen(Call &k) {
    Context *c = k.c;
    DWORD timeout = TimeoutMs(k.Int(2));
    DWORD start = GetTickCount();
    PipeSlot *slot = FreeSlot(c);
    if (!slot) {
        Record(c, ERROR_TOO_MANY_OPEN_FILES, "PipeClientOpen: CreateFile");
        return Marker(k, kError);
    }
    const char *name = k.Chars(1);
    for (;;) {
        HANDLE pipe = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            if (!event) {
                CloseHandle(pipe);
                return k.Fail(msg::AllocLockFailed);
            }
            DWORD mode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);  // a byte-mode server stays readable
            *slot = PipeSlot{pipe, event, 0};
            return k.SetInt((int32_t)(intptr_t)pipe);
        }
        DWORD err = GetLastError();
        if (!OpenMayRetry(err)) {
            Record(c, err, "PipeClientOpen: CreateFile");
            return Marker(k, kError);
        }
        if (!Pause(c, kOpenRetryMs, start, timeout)) {
            if (Stopped(c)) return;
            Record(c, err, "PipeClientOpen: CreateFile");
            return Marker(k, kTimer);
        }
    }
}

void PipeClientSendRecvData(Call &k) {
    Context *c = k.c;
    DWORD timeout = TimeoutMs(k.Int(3));
    DWORD start = GetTickCount();
    PipeSlot *s = SlotArg(k, 1, false);
    if (!s) return;
    std::string_view text = k.Text<char>(2);
    DWORD err = 0;
    if (!WriteMessage(c, *s, text.data(), (DWORD)text.size(), start, timeout, err)) {
        if (Stopped(c)) return;
        Record(c, err, "PipeClientSendRecvData: WriteFile");
        return Marker(k, err == ERROR_IO_PENDING ? kTimer : kError);
    }
    MessageBuffer buf;
    bool second = false;
    if (Delivered(k, ReadMessage(c, *s, start, timeout, buf, err, second, false), buf)) return;
    if (err == ERROR_IO_PENDING) {
        // Nothing arrived in time.
        Pipes(c).lastError = 0;
        return Marker(k, kTimer);
    }
    Record(c, err, second ? "PipeClientSendRecvData: PeekNamedPipe" : "PipeClientSendRecvData: ReadFile");
    Marker(k, PeerGone(err) ? kError : kTimer);
}

void PipeClientClose(Call &k) {
    PipeSlot *s = SlotArg(k, 1, false);
    if (!s) return;
    ReleaseSlot(*s);
    k.SetInt(1);
}

void PipeInfo(Call &k) {
    if (k.Int(1) != 0) return k.Fail(msg::InvalidRequest);
    k.SetInt(Pipes(k.c).lastError);
}

void ClosePipes(Context *c) {
    for (PipeSlot &s : Pipes(c).slots) {
        if (!s.pipe) continue;
        CancelIo(s.pipe);
        if (s.server) DisconnectNamedPipe(s.pipe);
        ReleaseSlot(s);
    }
}

const FamilyRow kRows[] = {
    // The functions that wait pump messages, which may run script code:
    // their strings are copies, not lent.
    {kw::pipeservercreate, PipeServerCreate},
    {kw::pipeserverread, PipeServerRead},
    {kw::pipeserverwrite, PipeServerWrite},
    {kw::pipeserverclose, PipeServerClose},
    {kw::pipeclientopen, PipeClientOpen},
    {kw::pipeclientsendrecvdata, PipeClientSendRecvData},
    {kw::pipeclientclose, PipeClientClose, kLendsArguments},
    {kw::pipeinfo, PipeInfo, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(pipes, FamilyDef("pipes").Rows(kRows).OnTerminate(ClosePipes));

}  // namespace vorel
