#include "pump.h"
#include "errors.h"
#include "msgids.h"

namespace vorel {

constexpr DWORD kQueueCheckMs = 10;

long NotifyHost(Context *c, long code, const char *text, const char *detail) {
    if (!c->callback) return 0;
    char dir[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    uint16_t err = c->error;
    DWORD instance = 0;
    long r = c->callback(c->hostWindow, g_module, VOREL_PROTOCOL, code, nullptr, nullptr, &instance,
                         const_cast<char *>(text), 0,
                         const_cast<char *>(detail));
    if (n > 0 && n < sizeof dir) SetCurrentDirectoryA(dir);
    c->error = err;
    return r;
}

void CheckUserBreak(Context *c) {
    if (c->breakOptions & 8) return;
    bool brk = (GetAsyncKeyState(VK_CANCEL) & 0x8000) || (GetKeyState(VK_CANCEL) & 0x8000);
    if (brk) {
        bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000);
        if (ctrl) {
            c->stopRequested = 1;
            c->userBreak = 1;
        }
    }
    if (c->notifyMask & VOREL_NOTIFY_IDLE) NotifyHost(c, VOREL_NOTE_STATUS, "1");
}

void PumpMessages(Context *c, bool fast) {
    if (!c->pumpOff) {
        MSG m;
        bool any = false;
        while (!c->stopRequested && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            HWND dlg = m.hwnd;
            if (dlg && (GetWindowLongA(dlg, GWL_STYLE) & WS_TABSTOP)) dlg = GetParent(dlg);
            if (!dlg || !IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            CheckUserBreak(c);
            Sleep(fast || c->fastPump ? 0 : 20);
        }
        if (!any) CheckUserBreak(c);
    }
    c->lastPumpTick = GetTickCount();
    if (!fast && !c->fastPump) Sleep(0);
}

void PumpBetweenStatements(Context *c) {
    DWORD now = GetTickCount();
    if (now - c->lastPumpTick >= kQueueCheckMs) {
        PumpMessages(c, true);
        return;
    }
    if (c->breakOptions & 8) return;
    // Reading the key state is a round trip to the window server under
    // Wine (microseconds): look at it once per clock tick, not per statement.
    if (now == c->lastBreakTick) return;
    c->lastBreakTick = now;
    if (GetAsyncKeyState(VK_CANCEL) & 0x8000) CheckUserBreak(c);
}

void WaitWithPump64(Context *c, uint64_t ms) {
    // The break keys raise no message in this thread's queue, so a wait
    // wakes at least this often to read them.
    constexpr uint64_t kBreakPollMs = 50;
    uint64_t start = GetTickCount64();
    for (;;) {
        if (c->stopRequested) break;
        uint64_t elapsed = GetTickCount64() - start;
        uint64_t left = elapsed >= ms ? 0 : ms - elapsed;
        DWORD slice = (DWORD)(left < kBreakPollMs ? left : kBreakPollMs);
        if (c->pumpOff) {
            // Nobody takes the messages off the queue, so waiting for them
            // would wake at once every time.
            if (slice) Sleep(slice);
            CheckUserBreak(c);
        } else if (MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT) == WAIT_OBJECT_0) {
            PumpMessages(c, true);
        } else {
            CheckUserBreak(c);
        }
        if (!left) break;
    }
    Sleep(0);
}

void WaitWithPump(Context *c, DWORD ms) { WaitWithPump64(c, ms); }

}  // namespace vorel
