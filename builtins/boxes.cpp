// Message, Display and Pause: boxes that show a title and a text.
//   Message(title, text)           a box with OK; returns 1
//   Display(seconds, title, text)  a box without buttons that closes by
//                                  itself after `seconds` (returns 0), or
//                                  earlier on a key or a click (returns 1)
//   Pause(title, text)             a box with OK and Cancel; OK returns 1,
//                                  Cancel is 9999 (the cancel handler's)
//   Terminate(condition, title, text)  when the condition holds: the box of
//                                  Message (none when the text is empty),
//                                  then the script ends as Exit ends it;
//                                  otherwise nothing, and 0
// In an unattended run none is shown: each hands "title: text" to the host
// and returns what its default button (or its time-out) returns.
#include "kit.h"
#include "console.h"
#include "pump.h"
#include <algorithm>
#include <string>
#include <vector>

namespace vorel {

namespace {

// The longest Display: the timer takes at most 2^31-1 milliseconds.
constexpr int32_t kDisplayMaxSeconds = 2147483;
constexpr int kDisplayTimer = 1;
constexpr WORD kTextId = 0xFFFF;  // the message static, as in a message box

// After a box: 20 ms of message processing, then the cursor as it was.
void AfterBox(Context *c) {
    WaitWithPump(c, 20);
    SetCursor(c->curCursor);
}

// --- Display's window: an in-memory dialog template with one static text.

struct DisplayState {
    const wchar_t *text;
    UINT ms;
};

void PutWord(std::vector<WORD> &t, WORD w) { t.push_back(w); }
void PutDword(std::vector<WORD> &t, DWORD d) {
    t.push_back(LOWORD(d));
    t.push_back(HIWORD(d));
}
void PutText(std::vector<WORD> &t, const wchar_t *s) {
    for (; *s; ++s) t.push_back((WORD)*s);
    t.push_back(0);
}

std::vector<WORD> DisplayTemplate(const wchar_t *title, const wchar_t *text) {
    std::vector<WORD> t;
    PutDword(t, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER);
    PutDword(t, 0);  // extended style
    PutWord(t, 1);   // one control
    PutWord(t, 0);   // x, y, cx, cy: sized to the text when shown
    PutWord(t, 0);
    PutWord(t, 200);
    PutWord(t, 40);
    PutWord(t, 0);  // no menu
    PutWord(t, 0);  // the standard dialog class
    PutText(t, title);
    PutWord(t, 8);
    PutText(t, L"MS Shell Dlg");
    if (t.size() % 2) t.push_back(0);  // controls start on a DWORD boundary
    PutDword(t, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY | SS_NOPREFIX);
    PutDword(t, 0);
    PutWord(t, 7);
    PutWord(t, 7);
    PutWord(t, 186);
    PutWord(t, 26);
    PutWord(t, kTextId);
    PutWord(t, 0xFFFF);  // class by atom: Static
    PutWord(t, 0x0082);
    PutText(t, text);
    PutWord(t, 0);  // no creation data
    return t;
}

// Sizes the static and the dialog to the text (at most 60% of the screen
// wide) and centres the dialog.
void FitDisplay(HWND dialog, const wchar_t *text) {
    HWND label = GetDlgItem(dialog, kTextId);
    HDC dc = GetDC(label);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(label, WM_GETFONT, 0, 0));
    RECT rc{0, 0, GetSystemMetrics(SM_CXSCREEN) * 6 / 10, 0};
    DrawTextW(dc, text, -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    RECT margin{0, 0, 7, 7};
    MapDialogRect(dialog, &margin);
    int w = std::max<int>(rc.right, 120), h = std::max<int>(rc.bottom, 16);
    SetWindowPos(label, nullptr, margin.right, margin.bottom, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT frame{0, 0, w + 2 * margin.right, h + 2 * margin.bottom};
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongW(dialog, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongW(dialog, GWL_EXSTYLE));
    int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - fw) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - fh) / 2;
    SetWindowPos(dialog, nullptr, std::max(x, 0), std::max(y, 0), fw, fh, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DisplayProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const DisplayState *s = reinterpret_cast<const DisplayState *>(lParam);
        FitDisplay(dialog, s->text);
        SetTimer(dialog, kDisplayTimer, std::max<UINT>(s->ms, 1), nullptr);
        SetForegroundWindow(dialog);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam != kDisplayTimer) return FALSE;
        KillTimer(dialog, kDisplayTimer);
        EndDialog(dialog, 0);
        return TRUE;
    // Enter and Escape arrive as commands, a click on the text as the
    // static's notification, other keys and clicks as themselves.
    case WM_COMMAND:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        KillTimer(dialog, kDisplayTimer);
        EndDialog(dialog, 1);
        return TRUE;
    default: break;
    }
    return FALSE;
}

// --- the functions

void MessageFn(Call &k) {
    Context *c = k.c;
    if (!k.AsWide(1) || !k.AsWide(2)) return;
    if (Unattended(c)) {
        ConsoleBox(c, Utf8(k.WChars(1)), Utf8(k.WChars(2)), "");
    } else {
        MessageBoxW(c->ownerWindow, k.WChars(2), k.WChars(1), MB_OK | MB_SETFOREGROUND | MB_TASKMODAL);
        AfterBox(c);
    }
    k.SetInt(1);
}

void TerminateFn(Call &k) {
    Context *c = k.c;
    if (!k.Int(1)) return;  // 0: the script goes on
    if (!k.AsWide(2) || !k.AsWide(3)) return;
    if (*k.WChars(3)) {
        if (Unattended(c)) {
            ConsoleBox(c, Utf8(k.WChars(2)), Utf8(k.WChars(3)), "");
        } else {
            MessageBoxW(c->ownerWindow, k.WChars(3), k.WChars(2), MB_OK | MB_SETFOREGROUND | MB_TASKMODAL);
            AfterBox(c);
        }
    }
    k.Fail(msg::CodeExit);
}

void DisplayFn(Call &k) {
    Context *c = k.c;
    int32_t seconds = k.Int(1);
    if (!k.AsWide(2) || !k.AsWide(3)) return;
    if (Unattended(c)) {
        // Nobody can press a key: the box ends as its time-out ends it,
        // without waiting.
        ConsoleBox(c, Utf8(k.WChars(2)), Utf8(k.WChars(3)), "");
        k.SetInt(0);
        return;
    }
    // No time at all or a negative time still shows the box once.
    seconds = std::clamp<int32_t>(seconds, 0, kDisplayMaxSeconds);
    DisplayState state{k.WChars(3), (UINT)seconds * 1000u};
    std::vector<WORD> tpl = DisplayTemplate(k.WChars(2), k.WChars(3));
    INT_PTR r = DialogBoxIndirectParamW(g_module, reinterpret_cast<const DLGTEMPLATE *>(tpl.data()), c->ownerWindow,
                                        DisplayProc, reinterpret_cast<LPARAM>(&state));
    AfterBox(c);
    k.SetInt(r == 1 ? 1 : 0);
}

void PauseFn(Call &k) {
    Context *c = k.c;
    if (!k.AsWide(1) || !k.AsWide(2)) return;
    int answer = IDOK;
    if (Unattended(c)) {
        ConsoleBox(c, Utf8(k.WChars(1)), Utf8(k.WChars(2)), "");
    } else {
        answer = MessageBoxW(c->ownerWindow, k.WChars(2), k.WChars(1),
                             MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TASKMODAL);
        AfterBox(c);
    }
    if (answer == IDOK) k.SetInt(1);
    else k.Fail(msg::UserCancel);
}

const FamilyRow kRows[] = {
    {kw::message, MessageFn},
    {kw::display, DisplayFn},
    {kw::pause, PauseFn},
    {kw::terminate, TerminateFn},
};

}  // namespace

VOREL_FAMILY(boxes, FamilyDef("boxes").Rows(kRows));

}  // namespace vorel
