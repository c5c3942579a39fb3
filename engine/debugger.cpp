// The step debugger: before each statement (and, in mode -1, before skipped
// statements too) a small always-on-top dialog shows the previous statement
// with its result and error, the next statement, and a field in which the
// user can look at a variable. Next runs the statement, Run turns the
// debugger off, Cancel stops the run as a user cancel.
#include "debugger.h"
#include "console.h"
#include "expression.h"
#include "messages.h"
#include "msgids.h"
#include "pump.h"
#include "trace.h"
#include "values.h"
#include "variables.h"
#include "../resources/resource.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

extern "C" INT_PTR CALLBACK DebugProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace vorel {

namespace {

constexpr long kNotifyModalBegin = -2;
constexpr long kNotifyModalEnd = -3;

struct Stop {
    Context *c;
    std::string previous, result, error, next;
};

// The value a Show Var field names: a variable or an array element. The
// tokenizer's place in the statement about to run is kept.
bool ReadNamed(Context *c, const std::string &name, std::string &text) {
    size_t bracket = name.find('[');
    std::string base = name.substr(0, bracket);
    if (base.empty()) return false;
    for (char ch : base)
        if (!(isalnum((unsigned char)ch) || ch == '_' || ch == '#' || ch == '$')) return false;
    char scoped[kNameMax + 8];
    std::string lower = base;
    for (char &ch : lower) ch = (char)tolower((unsigned char)ch);
    if (lower.size() > kNameMax) return false;
    ScopedVarName(c, lower.c_str(), scoped, sizeof scoped);
    uint16_t slot = LookupVar(c, scoped);
    if (slot == kNoSlot) return false;
    VorelValue v;
    ValueClear(v);
    if (bracket == std::string::npos) {
        if (!ReadVar(c, slot, v)) return false;
    } else {
        // An element: evaluated as an expression with the statement's own
        // tokens, errors and assignment state put back afterwards.
        std::unique_ptr<TokenState> saved(new TokenState(Tokens(c)));
        uint16_t error = c->error;
        uint8_t assign = c->assignAllowed;
        std::unique_ptr<char[]> expr(new char[kLineBuf]);
        snprintf(expr.get(), kLineBuf, "%s", name.c_str());
        c->error = 0;
        c->cursor = expr.get();
        c->tcLine = nullptr;
        EvaluateExpression(c, v);
        bool ok = !c->error;
        Tokens(c) = *saved;
        c->error = error;
        c->assignAllowed = assign;
        if (!ok) {
            ValueRelease(c, v);
            return false;
        }
    }
    if (!IsDefined(v.v.kind)) text.clear();
    else if (v.v.kind & VK_ARRAY) text = "<array>";
    else {
        text = TraceValueText(c, v);
        if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
    }
    ValueRelease(c, v);
    return true;
}

// The field's text up to the first '=' or blank outside square brackets.
std::string FieldName(const std::string &field) {
    std::string out;
    int depth = 0;
    for (char ch : field) {
        if (ch == '[') ++depth;
        if (ch == ']' && depth) --depth;
        if (!depth && (ch == '=' || ch == ' ' || ch == '\t')) break;
        out += ch;
    }
    return out;
}

void ShowVariable(HWND dialog, Context *c) {
    char buf[512];
    GetDlgItemTextA(dialog, IDC_DBG_SHOWVAR, buf, sizeof buf);
    std::string name = FieldName(buf), value, shown;
    if (ReadNamed(c, name, value)) shown = name + " = \"" + value + "\"";
    else shown = name + " " + Message(c, msg::UnknownVariable);
    SetDlgItemTextA(dialog, IDC_DBG_SHOWVAR, shown.c_str());
    snprintf(c->debugVarName, sizeof c->debugVarName, "%s", name.c_str());
}

// Places the dialog where the user left it; the first time its right and
// bottom edges at 95 % of the screen.
void Place(HWND dialog, Context *c) {
    RECT r;
    GetWindowRect(dialog, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x, y;
    if (c->debugRectValid) {
        x = c->debugRect.left;
        y = c->debugRect.top;
    } else {
        x = GetSystemMetrics(SM_CXSCREEN) * 95 / 100 - w;
        y = GetSystemMetrics(SM_CYSCREEN) * 95 / 100 - h;
    }
    SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

void Remember(HWND dialog, Context *c) {
    if (GetWindowRect(dialog, &c->debugRect)) c->debugRectValid = 1;
}

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Stop *s = reinterpret_cast<Stop *>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<Stop *>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        Context *c = s->c;
        SetDlgItemTextA(dialog, IDC_DBG_PREVIOUS, s->previous.c_str());
        SetDlgItemTextA(dialog, IDC_DBG_RESULT, s->result.c_str());
        SetDlgItemTextA(dialog, IDC_DBG_ERROR, s->error.c_str());
        SetDlgItemTextA(dialog, IDC_DBG_NEXT, s->next.c_str());
        SetDlgItemTextA(dialog, IDC_DBG_SHOWVAR, c->debugVarName);
        SetDlgItemTextA(dialog, IDC_DBG_STEP, Message(c, msg::ButtonNext).c_str());
        SetDlgItemTextA(dialog, IDC_DBG_CANCEL, Message(c, msg::ButtonCancel).c_str());
        SetDlgItemTextA(dialog, IDC_DBG_RUN, Message(c, msg::ButtonRun).c_str());
        SetDlgItemTextA(dialog, IDC_DBG_SHOW, Message(c, msg::ButtonShowVar).c_str());
        SetDlgItemTextA(dialog, IDC_DBG_NEXTLABEL, Message(c, msg::NextStatementLabel).c_str());
        Place(dialog, c);
        if (!s->error.empty()) MessageBeep(MB_ICONEXCLAMATION);
        return TRUE;
    }
    case WM_COMMAND:
        if (!s) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_DBG_STEP:
        case IDC_DBG_CANCEL:
        case IDC_DBG_RUN:
            Remember(dialog, s->c);
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case IDC_DBG_SHOW:
            ShowVariable(dialog, s->c);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE:
        if (s) Remember(dialog, s->c);
        EndDialog(dialog, IDC_DBG_CANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void DebuggerStop(Context *c, const char *next) {
    if (!c->debugMode) return;
    auto s = std::make_unique<Stop>();
    s->c = c;
    s->previous = c->debugPrevious[0] ? c->debugPrevious : Message(c, msg::DebugInitialized);
    s->result = c->traceRun.debugResult;
    s->error = TraceErrorText(c, c->savedError);
    while (!s->error.empty() && (s->error.back() == '\n' || s->error.back() == '\r')) s->error.pop_back();
    while (!s->error.empty() && (s->error.front() == '\n' || s->error.front() == '\r')) s->error.erase(0, 1);
    std::string shown = next;
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.pop_back();
    s->next = TraceLineText(shown.c_str());
    snprintf(c->debugPrevious, sizeof c->debugPrevious, "%s", shown.c_str());
    c->traceRun.debugResult[0] = 0;
    if (Unattended(c)) {
        // Nobody can step: the stop is written out and the run goes on
        // without the debugger.
        ConsoleBox(c, "Debug", s->previous + "\n" + s->result + "\n" + s->next, Message(c, msg::ButtonRun));
        c->debugMode = 0;
        TraceSyncHook(c);
        return;
    }
    HWND owner = c->ownerWindow && IsWindow(c->ownerWindow) ? c->ownerWindow
                 : c->hostWindow && IsWindow(c->hostWindow) ? c->hostWindow
                                                            : nullptr;
    NotifyHost(c, kNotifyModalBegin, "");
    INT_PTR answer = DialogBoxParamA(g_module, "DEBUG", owner, DebugProc, reinterpret_cast<LPARAM>(s.get()));
    NotifyHost(c, kNotifyModalEnd, "");
    if (answer == IDC_DBG_RUN) {
        c->debugMode = 0;
        TraceSyncHook(c);
    } else if (answer == IDC_DBG_CANCEL || answer <= 0) {
        c->error = msg::UserCancel;
    }
    WaitWithPump(c, 20);
    PumpMessages(c);
    SetCursor(c->curCursor);
}

}  // namespace vorel

extern "C" INT_PTR CALLBACK DebugProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) try {
    return vorel::Proc(dialog, message, wParam, lParam);
} catch (...) {
    return FALSE;
}
