// The modal loop shared by the prompts, the script dialogs and the step
// debugger (see dialog_runner.h).
#include "dialog_runner.h"
#include "pump.h"

namespace vorel::dlg {

namespace {

// RunWindow hangs its Modal record on the dialog under this property name, so End can reach the
// running loop from the dialog procedure.
const wchar_t kModalProp[] = L"VorelModal";

// Lives on RunWindow's stack for the length of one run; done stops the loop and result is what the
// run returns.
struct Modal {
    bool done = false;
    INT_PTR result = 0;
};

}  // namespace

HWND Owner(Context *c) {
    if (c->ownerWindow && IsWindow(c->ownerWindow)) return c->ownerWindow;
    if (c->hostWindow && IsWindow(c->hostWindow)) return c->hostWindow;
    return nullptr;
}

// A dialog without the property was not started by RunWindow, so End falls back to EndDialog;
// otherwise it only marks the record and the loop ends on its next check.
void End(HWND dialog, INT_PTR result) {
    Modal *m = static_cast<Modal *>(GetPropW(dialog, kModalProp));
    if (!m) {
        EndDialog(dialog, result);
        return;
    }
    m->done = true;
    m->result = result;
}

INT_PTR RunWindow(Context *c, HWND dialog) {
    if (!dialog) return -1;
    Modal m;
    // The property is set before the window is shown, so End works from the first message the loop
    // dispatches.
    SetPropW(dialog, kModalProp, &m);
    HWND owner = GetWindow(dialog, GW_OWNER);
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (!m.done) {
        ShowWindow(dialog, SW_SHOW);
        SetForegroundWindow(dialog);
        // The owner is disabled only after the dialog is shown, and only when it was enabled, so
        // the re-enable after the loop restores exactly the state found.
        if (ownerWasEnabled) EnableWindow(owner, FALSE);
    }
    bool stopped = false;
    while (!m.done) {
        if (!IsWindow(dialog) || !IsWindowVisible(dialog)) {
            // Destroyed or hidden (EndDialog from outside): a cancel.
            stopped = true;
            break;
        }
        MSG msg;
        bool quit = false;
        while (!m.done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // WM_QUIT is posted again so an outer message loop still sees it; the run counts
                // as stopped.
                PostQuitMessage((int)msg.wParam);
                quit = true;
                break;
            }
            // IsDialogMessageW gives the modeless dialog the keyboard handling of a modal one
            // (Tab, Enter, Esc).
            if (!IsDialogMessageW(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        CheckUserBreak(c);
        if (quit || c->stopRequested) {
            stopped = true;
            break;
        }
        // Sleeps at most 50 ms when idle, so a user break or stop request is seen within that time
        // even without input.
        if (!m.done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) {
        // The property is removed before the window is destroyed because it points into this
        // frame's Modal.
        RemovePropW(dialog, kModalProp);
        DestroyWindow(dialog);
    }
    if (owner && ownerWasEnabled) SetActiveWindow(owner);
    return m.done && !stopped ? m.result : kStopped;
}

INT_PTR RunResource(Context *c, const wchar_t *name, DLGPROC proc, LPARAM param) {
    HWND d = CreateDialogParamW(g_module, name, Owner(c), proc, param);
    return d ? RunWindow(c, d) : -1;
}

INT_PTR RunTemplate(Context *c, const DLGTEMPLATE *tpl, DLGPROC proc, LPARAM param) {
    HWND d = CreateDialogIndirectParamW(g_module, tpl, Owner(c), proc, param);
    return d ? RunWindow(c, d) : -1;
}

void AfterPrompt(Context *c) {
    WaitWithPump(c, 20);
    SetCursor(c->curCursor);
}

std::wstring GetText(HWND w) {
    int n = GetWindowTextLengthW(w);
    // One extra character for the terminator that GetWindowTextW writes.
    std::wstring s((size_t)(n > 0 ? n : 0) + 1, L'\0');
    int got = GetWindowTextW(w, s.data(), (int)s.size());
    s.resize(got > 0 ? (size_t)got : 0);
    return s;
}

// With an average character width of 8 pixels, 100 units give MulDiv(100, 8, 4) = 200 pixels.
int UnitsToPixelsX(int units) { return MulDiv(units, LOWORD(GetDialogBaseUnits()), 4); }
int UnitsToPixelsY(int units) { return MulDiv(units, HIWORD(GetDialogBaseUnits()), 8); }
int PixelsToUnitsX(int px) { return MulDiv(px, 4, LOWORD(GetDialogBaseUnits())); }
int PixelsToUnitsY(int px) { return MulDiv(px, 8, HIWORD(GetDialogBaseUnits())); }

}  // namespace vorel::dlg
