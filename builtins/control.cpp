// IntControl requests that no other family owns: engine settings kept in a
// table (range, default, old value returned), and system and window
// requests. Settings of the window, key and mouse functions live here until
// their family takes them over (35, 46, 70, 88, and the window requests 21,
// 23, 24, 44, 59, 60).
//
// System actions (ending the session, restarting, power, the clock, moves
// at the next restart) go through SystemActions, which tests replace.
#include "kit.h"
#include "binary.h"
#include "control.h"
#include "winfind.h"
#include "datetime.h"
#include "messages.h"
#include "pump.h"
#include "system_actions.h"
#include "variables.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace vorel {

namespace {

// Per-Context settings behind requests 35, 46, 70 and 88. Init gives the defaults, the request
// handlers change them, and the exported getters at the end hand them to other families.
struct ControlState {
    int32_t keyDelay;      // 35
    int32_t mouseDelay;    // 35
    int32_t retrySeconds;  // 46
    int32_t waitDelay;     // 70
    int32_t actionDelay;   // 70 with p2 = 1
    int32_t sendInput;     // 88
};

// Every handler and getter reaches the settings through this, so they all see the one ControlState
// kept for Context c. Init, named as the family's init hook at the end, fills it.
ControlState &State(Context *c) { return FamilyState<ControlState>(c); }

// Defaults are in milliseconds except retrySeconds: a key delay of 25, no mouse delay, 9 seconds
// of window retry, a wait delay of 500, an action delay of 100, and keys not sent by input
// injection.
void Init(Context *c) {
    ControlState &s = State(c);
    s.keyDelay = 25;
    s.mouseDelay = 0;
    s.retrySeconds = 9;
    s.waitDelay = 500;
    s.actionDelay = 100;
    s.sendInput = 0;
}

// ---------------------------------------------------------------------------
// Settings: the answer is the old value; a new value inside the range is
// stored, one outside it only reads.

constexpr int32_t kNoLimit = INT32_MAX;

// One row per table-driven setting. get and set reach the value in the Context, low and high bound
// an accepted new value (both inclusive), and anyNonZeroIsOne folds any non-zero argument to 1
// before the range test.
struct SettingRow {
    int request;
    int32_t (*get)(Context *);
    void (*set)(Context *, int32_t);
    int32_t low, high;
    bool anyNonZeroIsOne;
};

// Request 41 stores the opposite of what it reads: 1 means four-digit years and is kept as
// twoDigitYears = 0. With request 7, p1 = 5 becomes 1 and is stored; with request 41, p1 = 5 is
// outside 0..1 and leaves the setting alone.
const SettingRow kSettings[] = {
    // 7: statement echo to the system debugger.
    {7, [](Context *c) -> int32_t { return c->debugStrings ? 1 : 0; },
     [](Context *c, int32_t v) { c->debugStrings = (uint8_t)v; }, 0, 1, true},
    // 41: four-digit years in date-time strings.
    {41, [](Context *c) -> int32_t { return c->twoDigitYears ? 0 : 1; },
     [](Context *c, int32_t v) { c->twoDigitYears = v ? 0 : 1; }, 0, 1, false},
    // 46: seconds a window function keeps looking for its window.
    {46, [](Context *c) { return State(c).retrySeconds; }, [](Context *c, int32_t v) { State(c).retrySeconds = v; },
     0, kNoLimit, false},
    // 88: keys sent with the system's input injection.
    {88, [](Context *c) { return State(c).sendInput; }, [](Context *c, int32_t v) { State(c).sendInput = v; }, 0, 1,
     false},
};

// Linear search where the first match wins; nullptr for a request with no row.
const SettingRow *SettingFor(int request) {
    for (const SettingRow &r : kSettings)
        if (r.request == request) return &r;
    return nullptr;
}

// Every request that kControls sends here (7, 41, 46, 88) has a row, so the early return with no
// answer set is taken only for a request number that has no row.
void SettingRequest(Call &k) {
    const SettingRow *row = SettingFor(k.Int(1));
    if (!row) return;
    // Read before the store so the answer is the value in force when the call began: request 46
    // with p1 = 30 answers 9 on first use and then stores 30.
    int32_t old = row->get(k.c);
    int32_t v = RequestInt(k, 1);
    // Folding comes before the range test, so for request 7 a value of -3 becomes 1 and is stored
    // rather than only read.
    if (row->anyNonZeroIsOne && v != 0) v = 1;
    if (v >= row->low && v <= row->high) row->set(k.c, v);
    SetRequestAnswer(k, old);
}

// 35: key delay (p1) and mouse delay (p2); a negative or missing value
// leaves its setting as it is.
void InputDelaysRequest(Call &k) {
    // Only the old key delay is answered; the old mouse delay is never reported.
    ControlState &s = State(k.c);
    int32_t old = s.keyDelay;
    // k.Has(2) guards p1 and k.Has(3) guards p2, so a call giving only p1 leaves the mouse delay
    // as it is. A delay of 0 is in range and is stored.
    if (k.Has(2) && RequestInt(k, 1) >= 0) s.keyDelay = RequestInt(k, 1);
    if (k.Has(3) && RequestInt(k, 2) >= 0) s.mouseDelay = RequestInt(k, 2);
    SetRequestAnswer(k, old);
}

// 70: the wait delay, or with p2 = 1 the action delay; negative only reads.
void DelaysRequest(Call &k) {
    ControlState &s = State(k.c);
    // A reference, so the single read and the single store below both hit the chosen field. Any p2
    // other than 1 selects the wait delay.
    int32_t &field = RequestInt(k, 2) == 1 ? s.actionDelay : s.waitDelay;
    int32_t old = field;
    int32_t v = RequestInt(k, 1);
    if (v >= 0) field = v;
    SetRequestAnswer(k, old);
}

// Requests that are accepted and answer "1" without doing anything further
// (engine flags of hosts and features this engine does not have, internal
// diagnostics).
void AcceptedRequest(Call &k) { SetRequestAnswer(k, "1"); }

// ---------------------------------------------------------------------------
// Windows.

HWND WindowArg(Call &k, int p) { return (HWND)(intptr_t)RequestInt(k, p); }

// Answers the parent of the host window when it has one, else the host window itself, and 0 when
// there is no host window. The handle is cut to 32 bits.
void TopWindowRequest(Call &k) {
    HWND h = k.c->hostWindow;
    HWND parent = h ? GetParent(h) : nullptr;
    SetRequestAnswer(k, (int32_t)(intptr_t)(parent ? parent : h));
}

// 21: the window the title rules find, looked for once a second for the
// retry time of request 46.
void FindWindowRequest(Call &k) {
    // The title arrives in the ANSI code page and is widened for the search. The found handle is
    // answered cut to 32 bits.
    std::wstring title = text::ToWideText(CP_ACP, RequestText(k, 1));
    SetRequestAnswer(k, (int32_t)(intptr_t)win::FindWindowByTitle(k.c, title, true));
}

// 23: posts a message; wparam keeps all its 32 bits.
void PostRequest(Call &k) {
    int32_t target = RequestInt(k, 1);
    // Both -1 and 0xFFFF are mapped to HWND_BROADCAST; any other value is taken as a handle.
    HWND h = target == -1 || target == 0xFFFF ? HWND_BROADCAST : (HWND)(intptr_t)target;
    // A handle that names no window answers 0 without posting.
    if (h != HWND_BROADCAST && !IsWindow(h)) {
        SetRequestAnswer(k, 0);
        return;
    }
    // wparam goes through uint32_t and is zero-extended, so -1 arrives as 0xFFFFFFFF. lparam is
    // converted from int32 directly and keeps its sign.
    bool ok = PostMessageW(h, (UINT)RequestInt(k, 2), (WPARAM)(uint32_t)RequestInt(k, 3), (LPARAM)RequestInt(k, 4));
    // Only after a successful post, the action delay of request 70 (100 ms by default) is waited
    // out with messages pumped.
    if (ok) WaitWithPump(k.c, (DWORD)State(k.c).actionDelay);
    SetRequestAnswer(k, ok ? 1 : 0);
}

void ParentRequest(Call &k) {
    HWND h = WindowArg(k, 1);
    // Answers 0 both for a handle that names no window and for a window without a parent.
    SetRequestAnswer(k, IsWindow(h) ? (int32_t)(intptr_t)GetParent(h) : 0);
}

void ClassRequest(Call &k) {
    HWND h = WindowArg(k, 1);
    // The buffer starts empty, so a handle that names no window answers an empty string.
    // GetClassNameA cuts names longer than the buffer.
    char name[256] = "";
    if (IsWindow(h)) GetClassNameA(h, name, sizeof name);
    SetRequestAnswer(k, name);
}

// 59 and 60: a setting or device change sent to one window or to all.
void SendChange(Call &k, UINT message) {
    // -1 is mapped to HWND_BROADCAST. Any other value is taken as a handle and must name a window,
    // or the request fails.
    int32_t target = RequestInt(k, 1);
    HWND h = target == -1 ? HWND_BROADCAST : (HWND)(intptr_t)target;
    if (h != HWND_BROADCAST && !IsWindow(h)) {
        k.Fail(msg::IntControlNoWindow);
        return;
    }
    const char *name = RequestText(k, 2);
    // Request 60 needs a device name. Request 59 accepts an empty text and then sends lparam 0.
    if (message == WM_DEVMODECHANGE && !*name) {
        k.Fail(msg::IntControl60NoDevice);
        return;
    }
    DWORD_PTR reply = 0;
    // The name goes as lparam only when it is non-empty. The send gives up on a hung receiver or
    // after 5000 ms. reply is preset to 0 and is answered cut to 32 bits.
    SendMessageTimeoutA(h, message, 0, *name ? (LPARAM)name : 0, SMTO_ABORTIFHUNG, 5000, &reply);
    SetRequestAnswer(k, (int32_t)reply);
}

void SettingChangeRequest(Call &k) { SendChange(k, WM_SETTINGCHANGE); }
void DeviceChangeRequest(Call &k) { SendChange(k, WM_DEVMODECHANGE); }

// ---------------------------------------------------------------------------
// Memory, messages, buffers, variables.

bool PagesAllow(uintptr_t addr, size_t size, bool write) {
    // These are the protections that allow reading, and the subset that allows writing.
    // PAGE_EXECUTE alone and PAGE_NOACCESS are in neither set, so such pages fail.
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // Null fails, and addr + size < addr catches a range that wraps past the top of the address
    // space.
    if (addr == 0 || addr + size < addr) return false;
    uintptr_t at = addr, end = addr + size;
    // Each VirtualQuery describes the whole region holding `at`, and `at` then jumps to that
    // region's end. So a 4-byte value that straddles two regions has both regions checked.
    while (at < end) {
        MEMORY_BASIC_INFORMATION mbi;
        if (!VirtualQuery(reinterpret_cast<void *>(at), &mbi, sizeof mbi)) return false;
        // Reserved or free pages, guard pages and no-access pages all fail before the access masks
        // are tried.
        if (mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
        if (!(mbi.Protect & (write ? writable : readable))) return false;
        at = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    }
    return true;
}

// 32: reads or writes a byte, word or long at an address whose pages are
// checked first, so that no address can fault.
void MemoryRequest(Call &k) {
    // The address is read as an unsigned 32-bit value, so -1 becomes 0xFFFFFFFF rather than a
    // sign-extended pointer.
    uintptr_t addr = (uintptr_t)(uint32_t)RequestInt(k, 1);
    std::string type = RequestText(k, 2);
    // ASCII upper-casing, so "byte", "Word" and "LONG" are all accepted.
    for (char &ch : type)
        if (ch >= 'a' && ch <= 'z') ch = (char)(ch - 'a' + 'A');
    size_t width = type == "BYTE" ? 1 : type == "WORD" ? 2 : type == "LONG" ? 4 : 0;
    if (!width) {
        k.Fail(msg::IntControl32BadType);
        return;
    }
    // 0 reads and 1 writes; anything else fails before any page is looked at.
    int32_t op = RequestInt(k, 3);
    if (op != 0 && op != 1) {
        k.Fail(msg::IntControl32BadOperation);
        return;
    }
    void *p = reinterpret_cast<void *>(addr);
    if (op == 0) {
        if (!PagesAllow(addr, width, false)) {
            k.Fail(msg::IntControl32Unreadable);
            return;
        }
        int32_t v;
        // Volatile so each access happens exactly once. A byte is read as signed and a word as
        // unsigned: 0xFF answers -1, while 0xFFFF answers 65535.
        if (width == 1) v = *static_cast<volatile int8_t *>(p);
        else if (width == 2) v = *static_cast<volatile uint16_t *>(p);
        else v = *static_cast<volatile int32_t *>(p);
        SetRequestAnswer(k, v);
        return;
    }
    if (!PagesAllow(addr, width, true)) {
        k.Fail(msg::IntControl32Unwritable);
        return;
    }
    int32_t v = RequestInt(k, 4);
    // The value is cut to the width, so writing 300 as a BYTE stores 44.
    if (width == 1) *static_cast<volatile uint8_t *>(p) = (uint8_t)v;
    else if (width == 2) *static_cast<volatile uint16_t *>(p) = (uint16_t)v;
    else *static_cast<volatile int32_t *>(p) = v;
    SetRequestAnswer(k, 1);
}

// 34: the text of a system error (p2 = 1) or of an engine message.
void MessageTextRequest(Call &k) {
    // Taken first, before any call in this handler can change it, so n = -1 with p2 = 1 reports
    // the last system error as it stood when the handler began.
    DWORD lastSystem = GetLastError();
    int32_t n = RequestInt(k, 1);
    if (RequestInt(k, 2) == 1) {
        char *buf = nullptr;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
        // into the pointer it is given, hence &buf passed as char *. IGNORE_INSERTS leaves
        // %1-style inserts unexpanded.
        DWORD len = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, n == -1 ? lastSystem : (DWORD)n, 0, reinterpret_cast<char *>(&buf), 0,
                                   nullptr);
        // A code with no system text gives len 0 and an empty answer.
        std::string s = len && buf ? std::string(buf, len) : std::string();
        // A buffer allocated through FORMAT_MESSAGE_ALLOCATE_BUFFER has to be released with
        // LocalFree.
        if (buf) LocalFree(buf);
        SetRequestAnswer(k, s.c_str());
        return;
    }
    // Without p2 = 1, -1 answers the context's userMessage instead of a numbered engine message.
    if (n == -1) {
        SetRequestAnswer(k, k.c->userMessage);
        return;
    }
    // Numbers below -1 answer an empty string.
    SetRequestAnswer(k, n >= 0 ? Message(k.c, (unsigned)n).c_str() : "");
}

// 42: the memory address of a binary buffer, 0 for no buffer.
void BufferAddressRequest(Call &k) {
    // Handles start at kBinaryHandleBase. A value below it, or a slot at or past kMaxBuffers,
    // gives null and so answers 0, as does a slot whose data is null.
    int32_t slot = RequestInt(k, 1) - kBinaryHandleBase;
    uint8_t *data = slot >= 0 && slot < kMaxBuffers ? Buffers(k.c).slots[slot].data : nullptr;
    // The address is cut to 32 bits.
    SetRequestAnswer(k, (int32_t)(uintptr_t)data);
}

// 89: a variable's value as a string.
void VariableTextRequest(Call &k) {
    Context *c = k.c;
    std::string name = RequestText(k, 1);
    // Lower-cased (ASCII only) before the lookup, so "Var" and "VAR" find the same variable.
    for (char &ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
    // Empty names and names longer than kNameMax skip the lookup and answer an empty string.
    uint16_t slot = name.empty() || name.size() > kNameMax ? kNoSlot : LookupVar(c, name.c_str());
    VorelValue v{};
    if (slot != kNoSlot && ReadVar(c, slot, v)) {
        // Only defined, non-array values that convert to ANSI text give an answer. The text is
        // copied out before ValueRelease.
        if (IsDefined(v.v.kind) && !(v.v.kind & VK_ARRAY) && ToAnsi(c, v) && v.v.str) {
            std::string s = HeapStr(c, v.v.str);
            ValueRelease(c, v);
            SetRequestAnswer(k, s.c_str());
            return;
        }
        ValueRelease(c, v);
        // c->error is cleared so that a value that could not be turned into text answers an empty
        // string rather than leaving an error set.
        c->error = 0;
    }
    SetRequestAnswer(k, "");
}

// ---------------------------------------------------------------------------
// System actions.

bool Privilege(Call &k, const wchar_t *name, unsigned failure) {
    // EnablePrivilege returns 0 on success. Otherwise the request fails with the message the
    // caller chose, and false tells the caller to stop.
    if (CurrentSystemActions().EnablePrivilege(name) == 0) return true;
    k.Fail(failure);
    return false;
}

// Shared by requests 66, 67 and 68; each one passes its own EWX flags in how.
void EndSession(Call &k, UINT how) {
    // Any non-zero p2 adds EWX_FORCE, so applications are closed without being asked.
    if (RequestInt(k, 2)) how |= EWX_FORCE;
    // Log-off alone needs no privilege. Restart, shutdown and power-off enable SeShutdownPrivilege
    // first.
    if (how & (EWX_REBOOT | EWX_SHUTDOWN | EWX_POWEROFF))
        if (!Privilege(k, L"SeShutdownPrivilege", msg::SecurityViolation)) return;
    // On success the script stops too. A failed end answers "0" and the script goes on.
    if (CurrentSystemActions().EndSession(how) == 0) {
        SetRequestAnswer(k, "1");
        k.c->stopRequested = 1;  // the session ends: so does the script
        return;
    }
    SetRequestAnswer(k, "0");
}

void LogOffRequest(Call &k) { EndSession(k, EWX_LOGOFF); }
void RestartRequest(Call &k) { EndSession(k, EWX_REBOOT); }
void ShutDownRequest(Call &k) {
    // A p3 of 0 or 2 asks for power-off with the shutdown. Any other value only shuts down, so 1
    // gives EWX_SHUTDOWN alone.
    int32_t off = RequestInt(k, 3);
    EndSession(k, off == 0 || off == 2 ? EWX_SHUTDOWN | EWX_POWEROFF : EWX_SHUTDOWN);
}

void PowerRequest(Call &k) {
    if (!Privilege(k, L"SeShutdownPrivilege", msg::IntControlNoPrivilege)) return;
    // Any non-zero p1 suspends and any non-zero p2 forces. The answer is 1 on success and 0
    // otherwise.
    DWORD e = CurrentSystemActions().SetPowerState(RequestInt(k, 1) != 0, RequestInt(k, 2) != 0);
    SetRequestAnswer(k, e == 0 ? 1 : 0);
}

// 58: the local time; "0" when the system refuses it.
void ClockRequest(Call &k) {
    YmdHms t;
    // The date is parsed in day-only mode with two-digit years widened. Years before 1601 are
    // refused before any privilege is asked for.
    if (!ParseYmd(RequestText(k, 1), t, kYmdDayOnly, true) || t.year < 1601) {
        k.Fail(msg::IntControlBadDate);
        return;
    }
    if (!Privilege(k, L"SeSystemtimePrivilege", msg::IntControlNoPrivilege)) return;
    SYSTEMTIME st{};
    st.wYear = (WORD)t.year;
    st.wMonth = (WORD)t.month;
    st.wDay = (WORD)t.day;
    st.wHour = (WORD)t.hour;
    st.wMinute = (WORD)t.minute;
    st.wSecond = (WORD)t.second;
    // Twice, so that a change of daylight saving time applies.
    SystemActions &sys = CurrentSystemActions();
    // The second call runs only when the first succeeded.
    bool ok = sys.SetLocalTime(st) == 0 && sys.SetLocalTime(st) == 0;
    SetRequestAnswer(k, ok ? 1 : 0);
}

// 30: a move or deletion at the next restart.
void MoveAtRestartRequest(Call &k) {
    std::wstring from = text::ToWideText(CP_ACP, RequestText(k, 1));
    std::wstring to = text::ToWideText(CP_ACP, RequestText(k, 2));
    // An empty source fails before any path work is done.
    DWORD attrs = from.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(from.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        k.Fail(msg::IntControl30NoSource);
        return;
    }
    wchar_t fullFrom[MAX_PATH], fullTo[MAX_PATH];
    DWORD n1 = GetFullPathNameW(from.c_str(), MAX_PATH, fullFrom, nullptr);
    // GetFullPathNameW returns the size it would need when the buffer is too small, so a value of
    // MAX_PATH or more means the path did not fit.
    if (!n1 || n1 >= MAX_PATH) {
        k.Fail(msg::IntControl30NoSource);
        return;
    }
    if (!to.empty()) {
        DWORD n2 = GetFullPathNameW(to.c_str(), MAX_PATH, fullTo, nullptr);
        // Wildcards and the other characters listed are refused in the target as written.
        if (!n2 || n2 >= MAX_PATH || wcspbrk(to.c_str(), L"*?<>|\"")) {
            k.Fail(msg::IntControl30BadTarget);
            return;
        }
        wchar_t rootFrom[MAX_PATH], rootTo[MAX_PATH];
        // Both paths must sit on the same volume, with the roots compared case-insensitively. A
        // failed root lookup fails the same way.
        if (!GetVolumePathNameW(fullFrom, rootFrom, MAX_PATH) || !GetVolumePathNameW(fullTo, rootTo, MAX_PATH) ||
            _wcsicmp(rootFrom, rootTo) != 0) {
            k.Fail(msg::IntControl30OtherDrive);
            return;
        }
        WIN32_FILE_ATTRIBUTE_DATA data;
        ULARGE_INTEGER freeBytes;
        // If either query fails, the space test is skipped and the move goes ahead.
        if (GetFileAttributesExW(fullFrom, GetFileExInfoStandard, &data) &&
            GetDiskFreeSpaceExW(rootTo, &freeBytes, nullptr, nullptr) &&
            (((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow) > freeBytes.QuadPart) {
            k.Fail(msg::FileMoveNoSpace);
            return;
        }
    }
    // With no target, the source is deleted at restart.
    const wchar_t *target = to.empty() ? nullptr : fullTo;
    DWORD e = CurrentSystemActions().MoveAtRestart(fullFrom, target);
    // 0 answers "1". ERROR_CALL_NOT_IMPLEMENTED falls back to acting at once and answers "2" when
    // that works. Every other code answers "0".
    if (e == 0) {
        SetRequestAnswer(k, "1");
    } else if (e == ERROR_CALL_NOT_IMPLEMENTED) {
        // No delayed moves here: done at once.
        BOOL ok = target ? MoveFileExW(fullFrom, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)
                         : DeleteFileW(fullFrom);
        SetRequestAnswer(k, ok ? "2" : "0");
    } else {
        SetRequestAnswer(k, "0");
    }
}

void ScreenSaverRequest(Call &k) {
    // Only 0 and 1 are passed on; any other value answers 0 without calling the system.
    int32_t on = RequestInt(k, 1);
    if (on != 0 && on != 1) {
        SetRequestAnswer(k, 0);
        return;
    }
    BOOL old = FALSE;
    // old receives the previous state but is not answered. The answer is 1 when the call succeeds.
    SetRequestAnswer(k, SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, (UINT)on, &old, 0) ? 1 : 0);
}

// 80: waits until no key is held down.
void KeysUpRequest(Call &k) {
    Context *c = k.c;
    for (;;) {
        bool held = false;
        for (int vk = 8; vk < 256 && !held; ++vk)  // the mouse buttons (1-6) are no keys
            if (GetAsyncKeyState(vk) & 0x8000) held = true;
        // A stop request ends the wait even while keys are still held, and "1" is answered anyway.
        if (!held || c->stopRequested) break;
        // Keys are polled every 250 ms, with messages pumped between polls.
        WaitWithPump(c, 250);
    }
    SetRequestAnswer(k, "1");
}

// 81 and 82: the seed of Random.
void SeedRequest(Call &k) {
    Context *c = k.c;
    int32_t seed = RequestInt(k, 1);
    // -1 asks for a seed drawn from the tick count and the current seed. Each round advances
    // randomSeed by a linear congruential step, takes 15 bits, reduces them modulo tick, then adds
    // 1 to tick. tick starts at 2 or more, so with tick = 2 the pick is 0 or 1, and a 1 is drawn
    // again with tick = 3.
    if (seed == -1) {
        DWORD tick = GetTickCount();
        if (tick < 2) tick = 2;
        do {
            c->randomSeed = c->randomSeed * 214013u + 2531011u;
            seed = (int32_t)(((c->randomSeed >> 16) & 0x7FFF) % tick);
            tick += 1;
        } while (seed == 1);
    }
    // Given and derived seeds alike become the new randomSeed.
    c->randomSeed = (uint32_t)seed;
    SetRequestAnswer(k, "1");
}

// Request 83 always fails.
void ObsoleteRequest(Call &k) { k.Fail(msg::IntControl83Obsolete); }

// Callback for EnumDesktopsW, where lp is the list being built. Names are joined by tabs, and TRUE
// keeps the enumeration going.
BOOL CALLBACK AddDesktop(LPWSTR name, LPARAM lp) {
    auto *list = reinterpret_cast<std::wstring *>(lp);
    if (!list->empty()) *list += L'\t';
    *list += name;
    return TRUE;
}

// Callback for EnumDesktopWindows: each handle is added as an unsigned 32-bit decimal, with tabs
// between entries.
BOOL CALLBACK AddWindow(HWND h, LPARAM lp) {
    auto *list = reinterpret_cast<std::wstring *>(lp);
    if (!list->empty()) *list += L'\t';
    *list += std::to_wstring((uint32_t)(uintptr_t)h);
    return TRUE;
}

// 84: the desktops of the window station, or the windows of one desktop.
void DesktopsRequest(Call &k) {
    std::wstring name = text::ToWideText(CP_ACP, RequestText(k, 1));
    std::wstring list;
    // An empty name lists the desktops of this process's window station. Otherwise the named
    // desktop is opened for enumeration and closed afterwards.
    if (name.empty()) {
        EnumDesktopsW(GetProcessWindowStation(), AddDesktop, reinterpret_cast<LPARAM>(&list));
    } else if (HDESK d = OpenDesktopW(name.c_str(), 0, FALSE, DESKTOP_ENUMERATE | DESKTOP_READOBJECTS)) {
        EnumDesktopWindows(d, AddWindow, reinterpret_cast<LPARAM>(&list));
        CloseDesktop(d);
    }
    // The names or handles are narrowed back to the ANSI code page.
    SetRequestAnswer(k, text::ToNarrowText(CP_ACP, list).c_str());
}

// ---------------------------------------------------------------------------
// The real system actions.

class RealSystemActions final : public SystemActions {
public:
    // The token of this process is opened and one privilege is enabled. AdjustTokenPrivileges
    // succeeds even when the privilege is not held and reports that only through GetLastError as
    // ERROR_NOT_ALL_ASSIGNED, hence the second check.
    DWORD EnablePrivilege(const wchar_t *name) override {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return GetLastError();
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        DWORD e = 0;
        if (!LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr))
            e = GetLastError();
        else if (GetLastError() == ERROR_NOT_ALL_ASSIGNED)
            e = ERROR_NOT_ALL_ASSIGNED;
        // Once opened, the token is closed on both outcomes.
        CloseHandle(token);
        return e;
    }
    // Each override turns a failing call into a non-zero code through Error, so 0 means success
    // for every caller.
    DWORD EndSession(UINT how) override { return ExitWindowsEx(how, 0) ? 0 : Error(); }
    DWORD SetPowerState(bool suspend, bool force) override {
        return ::SetSystemPowerState(suspend, force) ? 0 : Error();
    }
    DWORD SetLocalTime(const SYSTEMTIME &t) override { return ::SetLocalTime(&t) ? 0 : Error(); }
    DWORD MoveAtRestart(const wchar_t *from, const wchar_t *to) override {
        // With MOVEFILE_DELAY_UNTIL_REBOOT and a null target, the system deletes the file at
        // restart.
        return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) ? 0 : Error();
    }
    DWORD SetComputerName(COMPUTER_NAME_FORMAT type, const wchar_t *name) override {
        return SetComputerNameExW(type, name) ? 0 : Error();
    }
    DWORD SetWallpaper(const wchar_t *file, bool tiled) override {
        HKEY key;
        // The tiling values are written only when the key opens; the wallpaper is set either way.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            const wchar_t *tile = tiled ? L"1" : L"0";
            // Four bytes are one wide character and its terminator.
            RegSetValueExW(key, L"TileWallpaper", 0, REG_SZ, reinterpret_cast<const BYTE *>(tile), 4);
            RegSetValueExW(key, L"WallpaperStyle", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"0"), 4);
            RegCloseKey(key);
        }
        // SPIF_UPDATEINIFILE keeps the wallpaper across sessions.
        if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t *>(file), SPIF_UPDATEINIFILE))
            return Error();
        // Told to every window, but a window that does not answer holds
        // nobody up.
        DWORD_PTR answer;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0, SMTO_ABORTIFHUNG, 2000, &answer);
        return 0;
    }

private:
    // GetLastError can be 0 after a failing call, and then ERROR_GEN_FAILURE is returned instead,
    // so a failure is never read as success.
    static DWORD Error() {
        DWORD e = GetLastError();
        return e ? e : ERROR_GEN_FAILURE;
    }
};

// The real actions live for the whole program. g_actions points at them until ReplaceSystemActions
// swaps in another set.
RealSystemActions g_real;
SystemActions *g_actions = &g_real;

// Maps each IntControl request number to its handler. 7, 41, 46 and 88 go through SettingRequest,
// and each of them has a row in kSettings.
const ControlRow kControls[] = {
    {1, AcceptedRequest},  {4, AcceptedRequest},   {7, SettingRequest},      {8, AcceptedRequest},
    {12, AcceptedRequest}, {13, AcceptedRequest},  {20, TopWindowRequest},   {21, FindWindowRequest},
    {22, AcceptedRequest}, {23, PostRequest},      {24, ParentRequest},      {25, AcceptedRequest},
    {26, AcceptedRequest}, {28, AcceptedRequest},  {30, MoveAtRestartRequest}, {31, AcceptedRequest},
    {32, MemoryRequest},   {33, AcceptedRequest},  {34, MessageTextRequest}, {35, InputDelaysRequest},
    {36, AcceptedRequest}, {37, AcceptedRequest},  {41, SettingRequest},     {42, BufferAddressRequest},
    {43, AcceptedRequest}, {44, ClassRequest},     {45, AcceptedRequest},    {46, SettingRequest},
    {47, AcceptedRequest}, {48, AcceptedRequest},  {49, AcceptedRequest},    {50, AcceptedRequest},
    {52, AcceptedRequest}, {54, AcceptedRequest},  {55, AcceptedRequest},    {56, AcceptedRequest},
    {57, ScreenSaverRequest}, {58, ClockRequest},  {59, SettingChangeRequest}, {60, DeviceChangeRequest},
    {61, AcceptedRequest}, {62, AcceptedRequest},  {63, AcceptedRequest},    {66, LogOffRequest},
    {67, RestartRequest},  {68, ShutDownRequest},  {69, PowerRequest},       {70, DelaysRequest},
    {75, AcceptedRequest},  {76, AcceptedRequest},    {77, AcceptedRequest},
    {80, KeysUpRequest},   {81, SeedRequest},      {82, SeedRequest},        {83, ObsoleteRequest},
    {84, DesktopsRequest}, {85, AcceptedRequest},  {86, AcceptedRequest},    {88, SettingRequest},
    {89, VariableTextRequest}, {90, AcceptedRequest}, {91, AcceptedRequest}, {92, AcceptedRequest},
    {93, AcceptedRequest}, {94, AcceptedRequest},  {101, AcceptedRequest},
};

}  // namespace

SystemActions &CurrentSystemActions() { return *g_actions; }
// nullptr puts the real actions back. The previous pointer is returned so a test can restore it.
// The caller keeps ownership of a replacement, which must outlive its use.
SystemActions *ReplaceSystemActions(SystemActions *actions) {
    SystemActions *old = g_actions;
    g_actions = actions ? actions : &g_real;
    return old;
}

// Readers for other families: each returns what the last request stored, or the default from Init.
int32_t KeyDelayMs(Context *c) { return State(c).keyDelay; }
int32_t MouseDelayMs(Context *c) { return State(c).mouseDelay; }
int32_t WindowRetrySeconds(Context *c) { return State(c).retrySeconds; }
int32_t WindowWaitDelayMs(Context *c) { return State(c).waitDelay; }
int32_t ActionDelayMs(Context *c) { return State(c).actionDelay; }
bool SendKeysByInput(Context *c) { return State(c).sendInput != 0; }

// Registers the family under "control" with its request table and Init as its init hook.
VOREL_FAMILY(control, FamilyDef("control").Controls(kControls).OnInit(Init));

}  // namespace vorel
