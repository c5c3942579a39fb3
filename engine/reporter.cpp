// The error reporter: the error dialog, its Traceback, and the background
// log that replaces both in background mode.
#include "reporter.h"
#include "console.h"
#include "errors.h"
#include "keyword_table.h"
#include "loader.h"
#include "messages.h"
#include "msgids.h"
#include "pump.h"
#include "calls.h"
#include "../resources/resource.h"
#include <mmsystem.h>
#include <shellapi.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK StackInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace vorel {

namespace {

// Notifications the host receives around a modal dialog of the engine.
constexpr long kNotifyModalBegin = -2;
constexpr long kNotifyModalEnd = -3;

// Answers of the error dialog.
constexpr INT_PTR kAnswerContinue = IDC_ERR_CONTINUE;
constexpr INT_PTR kAnswerWebPage = IDC_ERR_WEBPAGE;

constexpr size_t kTraceTextMax = 32;  // longer line texts are cut to 29 plus "..."

// Formats into a string. Script text only ever travels as an argument.
template <typename... Args>
std::string Fmt(const char *format, Args... args) {
    int n = snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string s((size_t)n, '\0');
    snprintf(s.data(), (size_t)n + 1, format, args...);
    return s;
}

std::string Bounded(const char *text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string WindowTitle(HWND w) {
    char title[256] = "";
    if (w && IsWindow(w)) GetWindowTextA(w, title, sizeof title);
    return title;
}

// A piece of scrambled script text: a whole script, or a routine body read
// with the positions of the script it was cut from.
struct TextView {
    const uint8_t *s = nullptr;
    uint32_t len = 0;
    uint32_t base = 0;
    uint8_t at(uint32_t i) const { return i < len ? Unscramble(s[i], base + i) : 0; }
};

// Where a line lies, as far as the text tells.
struct Place {
    bool known = false;  // the line was found in a text the engine holds
    int line = 0;
    bool exact = false;  // the number is the line's own, not a count from a body's start
    std::string file;    // file named by the line marker before the line, "" without one
};

// The line locator. Line markers (";" 0x0B flag "@" four 6-bit digits, the
// file, LF) give the number of the line after them and its file; other
// lines count up. A number is exact when a marker precedes the line or the
// text is a whole script; in a routine body without markers it counts from
// the body's first line.
Place Locate(const TextView &v, uint32_t pos, bool wholeScript) {
    Place p;
    p.known = true;
    p.line = 1;
    bool marker = false, atStart = true;
    if (pos > v.len) pos = v.len;
    for (uint32_t i = 0; i < pos; ++i) {
        uint8_t b = v.at(i);
        if (atStart && b == ';' && i + 7 < v.len && v.at(i + 1) == 0x0B) {
            uint32_t n = 0;
            for (uint32_t k = 0; k < 4; ++k) n = (n << 6) | (v.at(i + 4 + k) & 0x3F);
            std::string file;
            uint32_t j = i + 8;
            for (uint8_t f; j < v.len && (f = v.at(j)) != '\n' && f != 0; ++j) file += (char)f;
            p.line = (int)n;
            p.file = std::move(file);
            marker = true;
            i = j;  // the line feed that ends the marker; the loop steps past it
            atStart = true;
            continue;
        }
        if (b == '\n') {
            ++p.line;
            atStart = true;
        } else {
            atStart = false;
        }
    }
    p.exact = marker || wholeScript;
    return p;
}

// The text of the line that starts at `pos`, trailing blanks dropped.
std::string LineAt(const TextView &v, uint32_t pos) {
    std::string s;
    for (uint32_t i = pos; i < v.len && s.size() < (size_t)kLineMax; ++i) {
        uint8_t b = v.at(i);
        if (b == 0 || b == '\n' || b == 26) break;
        s += (char)b;
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// The buffer a structure frame points into, found among the texts the
// engine holds (the text being read, the body of the frame's routine, the
// script buffer of the run). A pointer that matches none of them is never
// read: it may belong to a text that is gone.
class FrameText {
public:
    FrameText() = default;
    FrameText(const FrameText &) = delete;
    FrameText &operator=(const FrameText &) = delete;
    ~FrameText() {
        if (locked_) GlobalUnlock(locked_);
    }

    bool find(Context *c, const uint8_t *script, uint16_t routine) {
        if (!script) return false;
        if (script == c->script) {
            view = {c->script, c->scriptLen, c->scriptBase};
            whole = c->scriptBase == 0;
            return true;
        }
        if (routine != kMainScript && c->udfs && routine < kMaxUdf && c->udfs[routine].body) {
            const UdfEntry &u = c->udfs[routine];
            if (lock(u.body) == script) {
                view = {script, u.bodyLen, u.bodyStart};
                whole = false;
                return true;
            }
            unlock();
        }
        if (c->script && c->scriptHandle) {
            if (lock(c->scriptHandle) == script) {
                // The terminator ends every read before the block does.
                view = {script, (uint32_t)GlobalSize(c->scriptHandle), 0};
                whole = true;
                return true;
            }
            unlock();
        }
        return false;
    }

    TextView view;
    bool whole = false;

private:
    const uint8_t *lock(HGLOBAL h) {
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(h));
        if (p) locked_ = h;
        return p;
    }
    void unlock() {
        if (locked_) GlobalUnlock(locked_);
        locked_ = nullptr;
    }
    HGLOBAL locked_ = nullptr;
};

bool ValidRoutine(Context *c, uint16_t routine) { return routine != kMainScript && c->udfs && routine < kMaxUdf; }

// The file a located line belongs to: its marker's file, else the file of
// its routine or of the script.
std::string FileOf(Context *c, const Place &p, uint16_t routine) {
    if (!p.file.empty()) return p.file;
    if (ValidRoutine(c, routine)) return Bounded(c->udfs[routine].path, sizeof c->udfs[routine].path);
    return Bounded(c->scriptPath, sizeof c->scriptPath);
}

// Everything one error dialog shows.
struct Report {
    Context *c = nullptr;
    bool twoButtons = false;
    std::string title;
    std::vector<std::pair<int, std::string>> texts;  // control id, text
    std::string extra;    // extra information, "" without
    std::string url;      // help page, "" without
    std::string line;     // failing line (or a user error's message)
    std::string lineNo;   // its number as text, "" when unknown
    std::string file;
};

const char *FrameType(const StructFrame &f) {
    switch (f.kind) {
    case kFrameIfThen: return "if";
    case kFrameIfElse: return "else";
    case kFrameGosubFalse:
    case kFrameGosubTrue:
    case kFrameGosubNone: return "gosub";
    case kFrameRoutine:
        switch (f.resume) {
        case kCallPlain: return "<udf>";
        case kCallDialog: return "<dlg_callback>";
        case kCallHandler: return "<err_handler>";
        case kCallComEvent: return "<com_event>";
        default: return "<callback>";
        }
    default: break;
    }
    if (f.kind > 0 && f.kind < kKeywordCount) return kKeywords[f.kind].name;
    return "<unknown>";
}

// A line text as the Traceback list shows it: on one line, at most 32
// characters.
std::string TraceText(std::string s) {
    for (char &ch : s)
        if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    if (s.size() > kTraceTextMax) s = s.substr(0, kTraceTextMax - 3) + "...";
    return s;
}

std::vector<std::string> TracebackLines(const Report &r) {
    Context *c = r.c;
    std::vector<std::string> lines;
    lines.push_back(Fmt("%3s %-14s %6s %-32s %s", "#", "Type", "Line#", "Error Line", "Source File"));
    lines.emplace_back();
    int depth = c->structDepth < kStructDepth ? c->structDepth : kStructDepth;
    for (int i = 0; i < depth; ++i) {
        const StructFrame &f = c->structs[i];
        FrameText t;
        Place p;
        std::string text;
        if (t.find(c, f.script, f.routine)) {
            p = Locate(t.view, f.linePos, t.whole);
            text = LineAt(t.view, f.linePos);
        }
        lines.push_back(Fmt("%3d %-14s %6ld %-32s %s", i + 1, FrameType(f), (long)p.line,
                            TraceText(text).c_str(), FileOf(c, p, f.routine).c_str()));
    }
    lines.push_back(Fmt("%3d %-14s %6s %-32s %s", depth + 1, "<error>", r.lineNo.c_str(),
                        TraceText(r.line).c_str(), r.file.c_str()));
    return lines;
}

}  // namespace

namespace {
void WriteBackgroundLog(Context *c, const std::string &text, const std::string &line);
}  // namespace

void BackgroundLogRecord(Context *c, const std::string &text, const std::string &line) {
    WriteBackgroundLog(c, text, line);
}

std::vector<std::string> StructureStackLines(Context *c) {
    Report r;
    r.c = c;
    std::vector<std::string> lines = TracebackLines(r);
    lines.pop_back();  // the error's own line
    return lines;
}

namespace {

void CenterOnScreen(HWND w) {
    RECT rc;
    if (!GetWindowRect(w, &rc)) return;
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(w, nullptr, x > 0 ? x : 0, y > 0 ? y : 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A multi-line edit field breaks lines only at CR LF.
std::string EditText(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

void PlaySystemSound(Context *c, const char *alias) {
    if (c->sounds) PlaySoundA(alias, nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
}

// The help page: the support address loaded at initialisation, offered only
// when the system has a handler for its scheme (HKEY_CURRENT_USER's classes
// first, then the machine's).
std::string HelpAddress(Context *c) {
    std::string url = Bounded(c->supportUrl, sizeof c->supportUrl);
    if (url.empty()) return {};
    size_t colon = url.find(':');
    std::string scheme = colon != std::string::npos && colon > 1 ? url.substr(0, colon) : "http";
    for (char ch : scheme)
        if (!isalnum((unsigned char)ch) && ch != '+' && ch != '-' && ch != '.') return {};
    std::string key = scheme + "\\shell\\open\\command";
    std::string user = "Software\\Classes\\" + key;
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, user.c_str(), 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS ||
        RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
        RegCloseKey(k);
        return url;
    }
    return {};
}

// Appends one record to the background log; without a file name nothing is
// written.
void WriteBackgroundLog(Context *c, const std::string &text, const std::string &line) {
    std::string name = Bounded(c->backgroundLog, sizeof c->backgroundLog);
    if (name.empty()) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::string rec = Fmt("%02d/%02d/%02d  %02d:%02d:%02d  %s", t.wMonth, t.wDay, t.wYear % 100, t.wHour,
                          t.wMinute, t.wSecond, WindowTitle(c->hostWindow).c_str());
    rec += "\r\n\r\n";
    rec += text;
    rec += "\r\n";
    rec += "\r\n";
    rec += line;
    rec += "\r\n";
    rec += "\r\n<HR>\r\n\r\n";
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, rec.data(), (DWORD)rec.size(), &written, nullptr);
    CloseHandle(h);
}

// What an error report says besides its text: the number and message a
// console line names (a user-defined error names the script's own code).
struct Shown {
    unsigned code;
    std::string message;
    std::string statement;
};

// Shows the report (or logs it in background mode, or hands it to the host
// in an unattended run). True when the user chose to go on.
bool Deliver(Context *c, unsigned code, const char *title, const std::string &text, const std::string &failing,
             const Shown &shown) {
    Severity sev = SeverityOf(code);
    bool oneButton = c->errorMode == 1 || !(sev == SevMinor || sev == SevModerate);

    // The failing line: number, file, and routine. Errors found before the
    // run started (include files) have no line.
    Place p;
    if (c->script) p = Locate(TextView{c->script, c->scriptLen, c->scriptBase}, c->lineStart, c->scriptBase == 0);

    if (Unattended(c)) {
        std::string file = FileOf(c, p, c->runningUdf);
        // Reports without a failing line (directives, include files) name
        // the line or the file in their title instead.
        std::string statement = shown.statement.empty() && title ? std::string(title) : shown.statement;
        NotifyHost(c, VOREL_NOTE_ERROR_TEXT,
                   ErrorBlock(Utf8FromAnsi(c, file.c_str()), p.known ? p.line : 0, shown.code,
                              Utf8FromAnsi(c, shown.message.c_str()), Utf8FromAnsi(c, statement.c_str()),
                              Utf8FromAnsi(c, Bounded(c->extraInfo, sizeof c->extraInfo).c_str()))
                       .c_str());
        // A log file the host asked for still gets its record.
        if (c->background) WriteBackgroundLog(c, text, failing);
        return false;  // counts as Exit
    }
    if (c->background) {
        WriteBackgroundLog(c, text, failing);
        return false;  // counts as Exit
    }

    Report r;
    r.c = c;
    r.twoButtons = !oneButton;
    r.title = title ? std::string(title) : Message(c, msg::ErrorTitle) + "  " + WindowTitle(c->hostWindow);
    r.extra = Bounded(c->extraInfo, sizeof c->extraInfo);
    r.line = failing;
    r.file = FileOf(c, p, c->runningUdf);
    r.lineNo = p.known ? std::to_string(p.line) : std::string();
    std::string where = r.file;
    if (ValidRoutine(c, c->runningUdf)) {
        const UdfEntry &u = c->udfs[c->runningUdf];
        where = Message(c, msg::RoutineText) + " \"" + Bounded(u.name, sizeof u.name) + "\"";
    }
    std::string place;
    if (p.known) {
        place = Message(c, p.exact ? msg::OnLineText : msg::NearLineText) + " " + r.lineNo;
        if (!where.empty()) place += " " + Message(c, msg::OfText) + " " + where;
    }
    std::string in = where.empty() ? std::string() : Message(c, msg::InText) + " " + where;
    std::string product = Bounded(c->productName, sizeof c->productName);
    std::string version = Message(c, msg::VersionLabel) + " " + VOREL_VERSION_TEXT;
    if (!product.empty()) version = product + "    " + version;

    r.texts = {
        {IDC_ERR_LABEL, Message(c, msg::ErrorTitle)},
        {IDC_ERR_FILE, r.file},
        {IDC_ERR_REPORT, text},
        {IDC_ERR_PLACE, place},
        {IDC_ERR_IN, in},
        {IDC_ERR_LINE, EditText(failing)},
        {IDC_ERR_VERSION, version},
        {IDC_ERR_MOREINFO, Message(c, msg::ButtonMoreErrorInfo)},
        {IDC_ERR_TRACEBACK, Message(c, msg::ButtonTraceback)},
        {IDC_ERR_WEBPAGE, Message(c, msg::ButtonWebPage)},
    };
    if (r.twoButtons) {
        r.texts.push_back({IDC_ERR_CONTINUE, Message(c, msg::ButtonContinue)});
        r.texts.push_back({IDC_ERR_EXIT, Message(c, msg::ButtonExit)});
    } else if (c->buttonName[0]) {
        // A name set by ButtonNames serves once.
        r.texts.push_back({IDC_ERR_CONTINUE, Bounded(c->buttonName, sizeof c->buttonName)});
        c->buttonName[0] = 0;
    } else {
        r.texts.push_back({IDC_ERR_CONTINUE, Message(c, msg::ButtonOk)});
    }

    PlaySystemSound(c, "SystemHand");
    r.url = HelpAddress(c);
    HWND owner = c->ownerWindow && IsWindow(c->ownerWindow) ? c->ownerWindow
                 : c->hostWindow && IsWindow(c->hostWindow) ? c->hostWindow
                                                            : nullptr;
    NotifyHost(c, kNotifyModalBegin, "");
    INT_PTR answer = DialogBoxParamA(g_module, oneButton ? "ERRORMSG" : "ERRORMSGB", owner, ErrorMsgProc,
                                     reinterpret_cast<LPARAM>(&r));
    NotifyHost(c, kNotifyModalEnd, "");
    if (answer == kAnswerWebPage) ShellExecuteA(owner, "open", r.url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return !oneButton && answer == kAnswerContinue;
}

int Outcome(Context *c, bool goOn) {
    ClearExtraInfo(c);
    if (!goOn) return 0;
    c->error = 0;
    return 1;
}

}  // namespace

INT_PTR ErrorDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const Report *r = reinterpret_cast<const Report *>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, r->title.c_str());
        for (const auto &[id, text] : r->texts) SetDlgItemTextA(dialog, id, text.c_str());
        EnableWindow(GetDlgItem(dialog, IDC_ERR_MOREINFO), !r->extra.empty());
        if (r->url.empty()) ShowWindow(GetDlgItem(dialog, IDC_ERR_WEBPAGE), SW_HIDE);
        CenterOnScreen(dialog);
        // Focus on the first button, not on the line's text.
        SetFocus(GetDlgItem(dialog, IDC_ERR_CONTINUE));
        return FALSE;
    }
    case WM_COMMAND: {
        const Report *r = reinterpret_cast<const Report *>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (!r) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_ERR_CONTINUE:
            EndDialog(dialog, kAnswerContinue);
            return TRUE;
        case IDC_ERR_EXIT:  // also Escape and closing the window
            EndDialog(dialog, IDC_ERR_EXIT);
            return TRUE;
        case IDC_ERR_MOREINFO:
            // A posted click reaches a disabled button too.
            if (!r->extra.empty())
                MessageBoxA(dialog, r->extra.c_str(), Message(r->c, msg::MoreErrorInfoTitle).c_str(),
                            MB_OK | MB_ICONINFORMATION);
            return TRUE;
        case IDC_ERR_TRACEBACK:
            DialogBoxParamA(g_module, "STACKINFO", dialog, StackInfoProc, reinterpret_cast<LPARAM>(r));
            return TRUE;
        case IDC_ERR_WEBPAGE:
            if (!r->url.empty()) EndDialog(dialog, kAnswerWebPage);
            return TRUE;
        default: break;
        }
        return FALSE;
    }
    default: break;
    }
    return FALSE;
}

INT_PTR StackDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const Report *r = reinterpret_cast<const Report *>(lParam);
        Context *c = r->c;
        SetWindowTextA(dialog, Message(c, msg::TracebackTitle).c_str());
        SetDlgItemTextA(dialog, IDOK, Message(c, msg::ButtonOk).c_str());
        HWND list = GetDlgItem(dialog, IDC_STACK_LIST);
        HFONT font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
        SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        int widest = 0;
        HDC dc = GetDC(list);
        HGDIOBJ old = dc ? SelectObject(dc, font) : nullptr;
        for (const std::string &line : TracebackLines(*r)) {
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
            SIZE size;
            if (dc && GetTextExtentPoint32A(dc, line.c_str(), (int)line.size(), &size) && size.cx > widest)
                widest = size.cx;
        }
        if (dc) {
            SelectObject(dc, old);
            ReleaseDC(list, dc);
        }
        SendMessageA(list, LB_SETHORIZONTALEXTENT, (WPARAM)(widest + 8), 0);

        // Widen the dialog to the longest line, within the screen.
        RECT lr;
        GetClientRect(list, &lr);
        int grow = widest + 8 + GetSystemMetrics(SM_CXVSCROLL) - (lr.right - lr.left);
        RECT dr;
        GetWindowRect(dialog, &dr);
        int room = GetSystemMetrics(SM_CXSCREEN) * 9 / 10 - (dr.right - dr.left);
        if (grow > room) grow = room;
        if (grow > 0) {
            SetWindowPos(dialog, nullptr, 0, 0, dr.right - dr.left + grow, dr.bottom - dr.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RECT wr;
            GetWindowRect(list, &wr);
            SetWindowPos(list, nullptr, 0, 0, wr.right - wr.left + grow, wr.bottom - wr.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            HWND ok = GetDlgItem(dialog, IDOK);
            RECT br;
            GetWindowRect(ok, &br);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&br), 2);
            SetWindowPos(ok, nullptr, br.left + grow / 2, br.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        CenterOnScreen(dialog);
        PlaySystemSound(c, "SystemAsterisk");
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    default: break;
    }
    return FALSE;
}

int ReportError(Context *c, unsigned code, const char *title) {
    c->lastError = (int32_t)code;
    if (c->errorMode == 0 && SeverityOf(code) == SevMinor) return Outcome(c, true);
    std::string text = Fmt("%u:  %s", code, Message(c, code).c_str());
    return Outcome(c, Deliver(c, code, title, text, Bounded(c->lineText, sizeof c->lineText),
                              Shown{code, Message(c, code), Bounded(c->lineText, sizeof c->lineText)}));
}

int ReportUserError(Context *c, unsigned severityCode, int userCode, const char *message, bool *continued) {
    c->lastError = (int32_t)severityCode;
    bool goOn = true;
    if (!(c->errorMode == 0 && SeverityOf(severityCode) == SevMinor)) {
        std::string msgText = message ? message : "";
        std::string text = Fmt("%s  %d: %s", Message(c, msg::UserDefinedErrorLabel).c_str(), userCode, msgText.c_str());
        goOn = Deliver(c, severityCode, nullptr, text, msgText, Shown{(unsigned)userCode, msgText, Bounded(c->line, sizeof c->line)});
    }
    if (continued) *continued = goOn;
    return Outcome(c, goOn);
}

int ReportExtenderError(Context *c, unsigned severityCode, int shown, const char *text, bool *continued) {
    c->lastError = (int32_t)severityCode;
    std::string ext = text ? text : "";
    std::string caption = "Vorel Extender Error:  " + ext;
    std::string line = Bounded(c->line, sizeof c->line);
    std::string report = Fmt("%d:  %s", shown, line.c_str());
    bool goOn = Deliver(c, severityCode, caption.c_str(), report, line, Shown{(unsigned)shown, ext, line});
    if (continued) *continued = goOn;
    return Outcome(c, goOn);
}

}  // namespace vorel

// Dialog procedures of the error and Traceback dialogs, exported by the
// library under these names.
// Dialog procedures are called by the system, which cannot unwind a C++
// exception: one that reaches here is a failed allocation, and the message
// counts as not handled.
extern "C" INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) try {
    return vorel::ErrorDialog(dialog, message, wParam, lParam);
} catch (...) {
    return FALSE;
}

extern "C" INT_PTR CALLBACK StackInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) try {
    return vorel::StackDialog(dialog, message, wParam, lParam);
} catch (...) {
    return FALSE;
}
