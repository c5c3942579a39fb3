// Script dialogs: Dialog(name) builds a window from the variables named
// after the dialog (see dialog_def.h), runs it modally on the script's
// thread, calls the script's dialog procedure on the events it asked for,
// and writes the controls' values back into their variables. Also the
// requests a dialog procedure makes with the handle it receives:
// DialogProcOptions, DialogControlState, DialogControlGet/Set and
// DialogObject; and DialogBox, which runs a file of definitions first.
#include "kit.h"
#include "calls.h"
#include "console.h"
#include "dialog_def.h"
#include "dialog_runner.h"
#include "pump.h"
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace vorel {

using namespace dlg;

// Declared ahead so RegisterClasses can put it in both dialog window classes. Its body, at the
// end, passes every message to DefDlgProcW.
extern "C" LRESULT CALLBACK MyDialogWndProc2(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// Ids below 100 stay free for IDOK and IDCANCEL, which Command handles on their own. A spinner's
// edit field takes its control's id plus 1000, and Command maps that back before the lookup.
constexpr int kFirstId = 100;  // control n has the id kFirstId + n
// The only timer a dialog uses. DialogProcOptions option 1 sets or kills it, and DialogFn kills it
// before the window is destroyed.
constexpr UINT kTimerId = 1;
// Events are numbered 0 to 22. Run::events keeps one flag per number, and Event drops any number
// outside that range.
constexpr int kEventCount = 23;
// Class names that RegisterClasses registers with the same window procedure. DialogFn uses
// kClass62 for definitions of format 61 or later and kClassOld for older ones.
const wchar_t kClass62[] = L"sk0wcdl3";
const wchar_t kClassOld[] = L"sk0wcdl2";
// The class of kComControl windows: a plain DefWindowProcW window with the window colour as its
// background.
const wchar_t kComClass[] = L"VorelComWin";

// One per ControlDef, at the same index. `def` points into Run::def.controls, so that vector must
// not change after CreateControls. Menu bars and menu items get no window. `font`, `back` and
// `image` belong to the control, and Cleanup deletes them.
struct Ctl {
    const ControlDef *def = nullptr;
    HWND hwnd = nullptr;
    // Only a spinner has one. It is created before the up-down control, which then takes it as its
    // buddy.
    HWND edit = nullptr;  // a spinner's edit field
    HFONT font = nullptr;
    HBRUSH back = nullptr;
    HBITMAP image = nullptr;
    // Starts as the definition's style. Restyle changes it, and DialogControlState request 2
    // reports it.
    int32_t style = 0;
    // The range stays 0 to 100 when the spinner's variable is undefined. DialogControlSet refuses
    // any value outside it.
    int spinLow = 0, spinHigh = 100;
    // kFirstId plus the control's number. Menu items get theirs in the menu pass, so CtlById and
    // WM_INITMENUPOPUP can find them.
    int id = 0;
};

// The state of one Dialog call. The window reaches it through DWLP_USER, and the context reaches
// it through DialogState::top and the `prev` chain.
struct Run {
    Context *c = nullptr;
    DialogDef def;
    HWND hwnd = nullptr;
    std::vector<Ctl> ctls;
    // Index into c->udfs of the dialog procedure, or -1 when there is none; with -1, no event
    // reaches the script.
    int udf = -1;
    // True while the procedure runs. CallProc refuses to enter again, so events that the
    // procedure's own requests set off (a text change raising EN_CHANGE, say) are dropped.
    bool inProc = false;
    // Option 1000: the window is disabled during each call of the procedure.
    bool disableWhileProc = false;
    // The events the procedure asked for through DialogProcOptions. Event 1 is switched on and off
    // together with the timer.
    bool events[kEventCount] = {};
    UINT timerMs = 0;
    HMENU menu = nullptr;
    HBRUSH dlgBrush = nullptr;
    HBITMAP dlgImage = nullptr;
    HFONT dlgFont = nullptr;
    // The title-bar mode of option 1002, as ApplyTitleButtons reads it; 1 by default.
    int titleButtons = 1;
    // Once set, Finish and CallProc do nothing more. `result` is the value the dialog ended with,
    // and 0 means cancel.
    bool ended = false;
    INT_PTR result = 0;
    // A message number from a failed procedure call or a failed store. DialogFn fails the call
    // with it once the window is gone, ahead of any result.
    unsigned error = 0;
    int clientW = 0, clientH = 0;  // dialog units, for event 17
    // The next dialog out. A dialog procedure can open a dialog of its own, so runs nest.
    Run *prev = nullptr;
};

// Per-context state of the family.
struct DialogState {
    Run *top;          // the innermost dialog running
    int lastX, lastY;  // where the last dialog closed (dialog units)
    // Whether lastX and lastY hold a position yet. A dialog without its own x or y opens there.
    uint8_t havePos;
};
DialogState &State(Context *c) { return FamilyState<DialogState>(c); }

// Walks from the innermost dialog outward. A handle resolves only while its dialog is on this
// chain, so the handle of a dialog that has ended gives nullptr.
Run *FindRun(Context *c, HWND h) {
    for (Run *r = State(c).top; r; r = r->prev)
        if (r->hwnd == h) return r;
    return nullptr;
}

// Takes control number n to sit at index n - 1 of ctls: id 101 gives ctls[0]. Ids outside 101 to
// 100 + size give nullptr.
Ctl *CtlById(Run &r, int id) {
    int n = id - kFirstId;
    if (n < 1 || n > (int)r.ctls.size()) return nullptr;
    return &r.ctls[(size_t)n - 1];
}

// Lower-cases one character at a time with towlower. Control, menu and procedure names are all
// matched through it.
std::wstring LowerW(std::wstring s) {
    for (auto &ch : s) ch = (wchar_t)towlower(ch);
    return s;
}

// The text in the engine's code page; false when some character would be
// lost or replaced by a look-alike (UTF-8 holds every text).
bool InCodePage(Context *c, const std::wstring &s, std::string &out) {
    // An empty text converts to an empty string and counts as lossless without a call to the
    // system.
    out.clear();
    if (s.empty()) return true;
    UINT cp = text::ResolveCodePage(c->codePage);
    bool utf = cp == CP_UTF8 || cp == CP_UTF7;
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS and the lost-character flag are not allowed for UTF-8 or UTF-7. For
    // those code pages both are left out, and no loss is reported.
    DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    // The first call only measures. A result of 0 or less means the conversion failed, and that
    // counts as a loss.
    int n = WideCharToMultiByte(cp, flags, s.data(), (int)s.size(), nullptr, 0, nullptr, utf ? nullptr : &lossy);
    if (n <= 0) return false;
    out.resize((size_t)n);
    WideCharToMultiByte(cp, flags, s.data(), (int)s.size(), out.data(), n, nullptr, utf ? nullptr : &lossy);
    return !lossy;
}

// A text as a value: ANSI when it survives the code page, else UTF-16.
bool SetTextValue(Context *c, VorelValue &v, const std::wstring &s) {
    // The script therefore gets a narrow string whenever it can, and a wide one only for text the
    // code page cannot hold.
    std::string a;
    if (!InCodePage(c, s, a)) return ValueSetWString(c, v, s.data(), s.size());
    return ValueSetString(c, v, a.data(), a.size());
}

// Only the verdict of InCodePage; the converted bytes are thrown away.
bool Lossless(Context *c, const std::wstring &s) {
    std::string a;
    return InCodePage(c, s, a);
}

// The last argument asks for a Unicode variable exactly when the code page would lose a character
// of the text.
bool WriteText(Context *c, const std::wstring &var, const std::wstring &s) {
    return WriteVarText(c, Narrow(var), s, !Lossless(c, s));
}

// The result takes the form the call was made in: wide calls get UTF-16, and the others get the
// engine's code page.
void SetResultText(Call &k, const std::wstring &s) {
    if (k.wide) k.SetText<wchar_t>(s);
    else {
        std::string a = text::ToNarrowText(k.c->codePage, s);
        k.SetText<char>(a);
    }
}

// An empty text gives no pieces. Otherwise n delimiters give n + 1 pieces, empty ones kept: "a||b"
// on '|' gives "a", "", "b", and "a|" gives "a", "".
std::vector<std::wstring> SplitOn(const std::wstring &s, wchar_t d) {
    std::vector<std::wstring> out;
    if (s.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(d, start);
        out.push_back(s.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
        if (p == std::wstring::npos) break;
        start = p + 1;
    }
    return out;
}

// Drops every CR, then splits at LF: "x\r\ny\n" gives "x", "y", "".
std::vector<std::wstring> Rows(const std::wstring &s) {
    std::wstring t;
    for (wchar_t ch : s)
        if (ch != L'\r') t += ch;
    return SplitOn(t, L'\n');
}

// The reverse of SplitOn: {"a","b"} with "\t" gives "a\tb", and an empty vector gives "".
std::wstring Join(const std::vector<std::wstring> &v, const wchar_t *d) {
    std::wstring s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += d;
        s += v[i];
    }
    return s;
}

// "YYYY:MM:DD:hh:mm:ss" (the time part optional).
bool ParseDate(const std::wstring &s, SYSTEMTIME &t) {
    // Needs 3 to 6 fields; time fields that are missing stay 0, so "2024:03:05" is midnight. Any
    // field that is not an integer fails the whole text.
    int v[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::wstring> p = SplitOn(Trim(s), L':');
    if (p.size() < 3 || p.size() > 6) return false;
    for (size_t i = 0; i < p.size(); ++i) {
        int32_t x;
        if (!ParseInt(p[i], x)) return false;
        v[i] = x;
    }
    // February is listed with 29 days so that every 29 February passes here; the leap rule below
    // decides it.
    static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (v[0] < 1601 || v[0] > 9999 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > mdays[v[1] - 1]) return false;
    // Gregorian rule: 1900 is not a leap year, 2000 is, and 2024 is, so "2023:02:29" is refused
    // and "2024:02:29" is accepted.
    bool leap = (v[0] % 4 == 0 && v[0] % 100 != 0) || v[0] % 400 == 0;
    if (v[1] == 2 && v[2] == 29 && !leap) return false;
    if (v[3] < 0 || v[3] > 23 || v[4] < 0 || v[4] > 59 || v[5] < 0 || v[5] > 59) return false;
    // Zeroed first so that wDayOfWeek and wMilliseconds are 0.
    t = SYSTEMTIME{};
    t.wYear = (WORD)v[0];
    t.wMonth = (WORD)v[1];
    t.wDay = (WORD)v[2];
    t.wHour = (WORD)v[3];
    t.wMinute = (WORD)v[4];
    t.wSecond = (WORD)v[5];
    return true;
}

// Always six fields with the year in four digits: 5 March 2024 gives "2024:03:05:00:00:00". The
// buffer holds the widest result.
std::wstring FormatDate(const SYSTEMTIME &t) {
    wchar_t b[32];
    swprintf(b, 32, L"%04d:%02d:%02d:%02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return b;
}

// A spinner's variable: "low|high|value". 0 or the error number.
unsigned ParseSpinner(const std::wstring &s, int &low, int &high, int &value) {
    // Checks come in order: three integers, then the range, then the value. "10|1|5" fails the
    // range check, and "1|10|11" fails the value check. Outputs are written only when all checks
    // pass.
    std::vector<std::wstring> p = SplitOn(Trim(s), L'|');
    int32_t v[3];
    if (p.size() != 3) return msg::DlgSpinnerNotNumbers;
    for (int i = 0; i < 3; ++i)
        if (!ParseInt(p[(size_t)i], v[i])) return msg::DlgSpinnerNotNumbers;
    // The low value must lie strictly below the high one, and both must lie within the up-down
    // control's own limits.
    if (v[0] >= v[1] || v[0] < UD_MINVAL || v[1] > UD_MAXVAL) return msg::DlgSpinnerRangeBad;
    if (v[2] < v[0] || v[2] > v[1]) return msg::DlgSpinnerValueBad;
    low = v[0];
    high = v[1];
    value = v[2];
    return 0;
}

HFONT MakeFont(const FontSpec &f) {
    // Returns nullptr when the definition sets no font, so the caller falls back to the dialog's
    // font or the default one.
    if (!f.set) return nullptr;
    HDC dc = GetDC(nullptr);
    // A negative height selects by character height: 10 points at 96 dots per inch gives
    // -MulDiv(10, 96, 72) = -13.
    int height = -MulDiv(f.points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    return CreateFontW(height, 0, 0, 0, f.weight, f.italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.face.c_str());
}

HFONT DefaultFont() {
    // Made once per process from the system's message font, with the stock GUI font as fallback.
    // It is never deleted, and Ctl::font stays nullptr when it is used, so Cleanup leaves it
    // alone.
    static HFONT font = [] {
        NONCLIENTMETRICSW m{};
        m.cbSize = sizeof m;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return CreateFontIndirectW(&m.lfMessageFont);
        return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    }();
    return font;
}

// --- the window classes

bool RegisterClasses() {
    // Registration happens once per process. A class that already exists counts as success, so
    // other modules of the process may have registered it first.
    static bool done = false;
    if (done) return true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = MyDialogWndProc2;
    // A window class used by dialog templates needs DLGWINDOWEXTRA, because the dialog manager
    // keeps DWLP_USER and DWLP_MSGRESULT there.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = g_module;
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass62;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    wc.lpszClassName = kClassOld;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    WNDCLASSW com{};
    com.lpfnWndProc = DefWindowProcW;
    com.hInstance = g_module;
    com.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    com.lpszClassName = kComClass;
    if (!RegisterClassW(&com) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    done = true;
    return true;
}

// --- control values

void FillFileList(Ctl &k, const std::wstring &mask) {
    // The list holds bare file names with no folder, and StoreControl puts the mask's folder back.
    // An empty mask means "*.*", and a mask that matches nothing leaves the list empty.
    SendMessageW(k.hwnd, LB_RESETCONTENT, 0, 0);
    std::wstring m = mask.empty() ? L"*.*" : mask;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(m.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        // Folders are left out, so only files can be chosen.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            SendMessageW(k.hwnd, LB_ADDSTRING, 0, (LPARAM)fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::wstring FolderOf(const std::wstring &mask) {
    // Everything up to the last separator, kept: "C:\\a\\*.txt" gives "C:\\a\\", and "*.txt" gives
    // "".
    size_t cut = mask.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : mask.substr(0, cut + 1);
}

std::wstring ListText(HWND h, bool combo, int i) {
    // A negative length is the list's error answer for an index out of range, and gives "". The
    // buffer gets one more character for the terminator, which is then cut off.
    int n = (int)SendMessageW(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)i, 0);
    if (n < 0) return {};
    std::wstring s((size_t)n + 1, L'\0');
    SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, (LPARAM)s.data());
    s.resize((size_t)n);
    return s;
}

std::vector<std::wstring> ListItems(HWND h, bool combo) {
    std::vector<std::wstring> v;
    // Every item of the list or combo box, in display order.
    int n = (int)SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) v.push_back(ListText(h, combo, i));
    return v;
}

std::wstring Cell(HWND h, int row, int col) {
    // Text longer than 1023 characters comes back cut at that length.
    wchar_t buf[1024] = {};
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = buf;
    it.cchTextMax = 1024;
    SendMessageW(h, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&it);
    return buf;
}

std::wstring ListSelection(const Ctl &k) {
    HWND h = k.hwnd;
    // For a drop list box this is the text in its edit field, whether or not it matches an item.
    if (k.def->type == kDropListBox) return GetText(h);
    // Selected rows, each with its cells joined by tabs and the rows joined by LF. A view without
    // header columns still gives one cell per row.
    if (k.def->type == kReportView) {
        std::vector<std::wstring> rows;
        int cols = Header_GetItemCount(ListView_GetHeader(h));
        // ListView_GetNextItem with -1 starts at the first item, and it returns -1 after the last
        // selected one.
        for (int i = -1; (i = ListView_GetNextItem(h, i, LVNI_SELECTED)) >= 0;) {
            std::vector<std::wstring> cells;
            for (int col = 0; col < std::max(cols, 1); ++col) {
                cells.push_back(Cell(h, i, col));
            }
            rows.push_back(Join(cells, L"\t"));
        }
        return Join(rows, L"\n");
    }
    std::vector<std::wstring> sel;
    // Multi-select list boxes give every selected item. Single-select ones give the current item,
    // or "" when nothing is chosen.
    if (GetWindowLongW(h, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) {
        int n = (int)SendMessageW(h, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; ++i)
            if (SendMessageW(h, LB_GETSEL, (WPARAM)i, 0) > 0) sel.push_back(ListText(h, false, i));
    } else {
        int i = (int)SendMessageW(h, LB_GETCURSEL, 0, 0);
        if (i >= 0) sel.push_back(ListText(h, false, i));
    }
    return Join(sel, L"\t");
}

void FillReport(Ctl &k, const std::wstring &rows) {
    // Blank lines are skipped, and cells beyond the header's column count are dropped. Because a
    // line is not empty, SplitOn gives at least one cell, so cells[0] exists.
    HWND h = k.hwnd;
    ListView_DeleteAllItems(h);
    int cols = Header_GetItemCount(ListView_GetHeader(h));
    int row = 0;
    for (const std::wstring &line : Rows(rows)) {
        if (line.empty()) continue;
        std::vector<std::wstring> cells = SplitOn(line, L'\t');
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = row;
        it.pszText = const_cast<wchar_t *>(cells[0].c_str());
        // Sub-items go to the index the view returns, which can differ from `row` when the view
        // sorts.
        int at = (int)SendMessageW(h, LVM_INSERTITEMW, 0, (LPARAM)&it);
        for (int col = 1; col < (int)cells.size() && col < cols; ++col) {
            LVITEMW sub{};
            sub.iSubItem = col;
            sub.pszText = const_cast<wchar_t *>(cells[(size_t)col].c_str());
            SendMessageW(h, LVM_SETITEMTEXTW, (WPARAM)at, (LPARAM)&sub);
        }
        ++row;
    }
}

// Sets a control from its variable (at creation, and by DialogControlSet).
unsigned LoadControl(Run &r, Ctl &k) {
    // Returns 0, or the message number of a variable the control cannot show. It runs at creation
    // and for DialogControlSet.
    Context *c = r.c;
    const ControlDef &d = *k.def;
    std::string var = Narrow(d.var);
    std::wstring t;
    bool defined = false;
    switch (d.type) {
    case kEditBox:
    case kMultiLineBox:
        ReadVarText(c, var, t, &defined);
        if (d.type == kMultiLineBox) {
            // Line feeds alone become CR LF, as the edit control shows them.
            std::wstring u;
            for (size_t i = 0; i < t.size(); ++i) {
                // "a\nb\r\nc" becomes "a\r\nb\r\nc"; a LF already preceded by CR is left as it is.
                if (t[i] == L'\n' && (i == 0 || t[i - 1] != L'\r')) u += L'\r';
                u += t[i];
            }
            t = u;
        }
        SetWindowTextW(k.hwnd, t.c_str());
        break;
    case kVaryText:
        // A vary text shows its variable when that is defined, and its definition text otherwise.
        if (ReadVarText(c, var, t, &defined)) SetWindowTextW(k.hwnd, t.c_str());
        else SetWindowTextW(k.hwnd, d.text.c_str());
        break;
    case kRadioButton: {
        int32_t v = 0;
        ReadVarInt(c, var, v, &defined);
        // Radio buttons that share a variable check exactly the one whose value equals it: with
        // the variable at 2, only the button of value 2 is checked.
        SendMessageW(k.hwnd, BM_SETCHECK, v == d.value ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    }
    case kCheckBox: {
        int32_t v = 0;
        ReadVarInt(c, var, v, &defined);
        // Check boxes test bits. A box of value 4 is checked when the variable is 6, and unchecked
        // when it is 2.
        SendMessageW(k.hwnd, BM_SETCHECK, (v & d.value) == d.value ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    }
    case kFileListBox:
        ReadVarText(c, var, t, &defined);
        FillFileList(k, t);
        break;
    case kItemBox:
        ReadVarText(c, var, t, &defined);
        SendMessageW(k.hwnd, LB_RESETCONTENT, 0, 0);
        for (const std::wstring &s : SplitOn(t, L'\t')) SendMessageW(k.hwnd, LB_ADDSTRING, 0, (LPARAM)s.c_str());
        break;
    case kDropListBox:
        ReadVarText(c, var, t, &defined);
        SendMessageW(k.hwnd, CB_RESETCONTENT, 0, 0);
        for (const std::wstring &s : SplitOn(t, L'\t')) SendMessageW(k.hwnd, CB_ADDSTRING, 0, (LPARAM)s.c_str());
        break;
    case kCalendar: {
        // An undefined variable leaves the calendar on its own current date.
        if (!ReadVarText(c, var, t, &defined)) break;
        SYSTEMTIME st;
        if (!ParseDate(t, st)) return msg::DlgCalendarBad;
        MonthCal_SetCurSel(k.hwnd, &st);
        break;
    }
    case kSpinner: {
        int value = 0;
        // An undefined variable gives the range 0 to 100 and the value 0.
        if (!ReadVarText(c, var, t, &defined)) {
            k.spinLow = 0;
            k.spinHigh = 100;
        } else if (unsigned e = ParseSpinner(t, k.spinLow, k.spinHigh, value)) {
            return e;
        }
        SendMessageW(k.hwnd, UDM_SETRANGE32, (WPARAM)k.spinLow, (LPARAM)k.spinHigh);
        SendMessageW(k.hwnd, UDM_SETPOS32, 0, (LPARAM)value);
        break;
    }
    case kReportView:
        ReadVarText(c, var, t, &defined);
        FillReport(k, t);
        break;
    default: break;
    }
    return 0;
}

// Writes a control's value into its variable.
bool StoreControl(Run &r, const Ctl &k) {
    // Returns false when writing the variable fails; Finish keeps the first such error.
    Context *c = r.c;
    const ControlDef &d = *k.def;
    std::string var = Narrow(d.var);
    switch (d.type) {
    case kEditBox:
    case kMultiLineBox: return WriteText(c, d.var, GetText(k.hwnd));
    case kRadioButton:
        // Only the checked button of a group writes, so the unchecked buttons sharing its variable
        // never overwrite it.
        if (SendMessageW(k.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) return WriteVarInt(c, var, d.value);
        return true;
    case kCheckBox: {
        int32_t v = 0;
        // Reads the variable first so that other check boxes sharing it keep their bits. With the
        // variable at 5 and an unchecked box of value 4, 1 is written.
        ReadVarInt(c, var, v);
        if (SendMessageW(k.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) v |= d.value;
        else v &= ~d.value;
        return WriteVarInt(c, var, v);
    }
    case kFileListBox: {
        std::wstring mask;
        ReadVarText(c, var, mask);
        int i = (int)SendMessageW(k.hwnd, LB_GETCURSEL, 0, 0);
        if (i < 0) return true;  // nothing chosen: the mask stays
        // The mask's folder is put back in front of the chosen name: mask "C:\\a\\*.txt" with
        // "b.txt" chosen gives "C:\\a\\b.txt".
        return WriteText(c, d.var, FolderOf(mask) + ListText(k.hwnd, false, i));
    }
    case kItemBox:
    case kDropListBox:
    case kReportView: return WriteText(c, d.var, ListSelection(k));
    case kCalendar: {
        // The calendar holds only a date, so the time of day comes from the variable when that
        // parses, and is 00:00:00 otherwise.
        SYSTEMTIME st{}, old{};
        MonthCal_GetCurSel(k.hwnd, &st);
        std::wstring t;
        if (ReadVarText(c, var, t) && ParseDate(t, old)) {
            st.wHour = old.wHour;
            st.wMinute = old.wMinute;
            st.wSecond = old.wSecond;
        } else {
            st.wHour = st.wMinute = st.wSecond = 0;
        }
        return WriteText(c, d.var, FormatDate(st));
    }
    case kSpinner: {
        int pos = (int)SendMessageW(k.hwnd, UDM_GETPOS32, 0, 0);
        wchar_t b[48];
        // Written back as "low|high|value", the same form ParseSpinner reads.
        swprintf(b, 48, L"%d|%d|%d", k.spinLow, k.spinHigh, pos);
        return WriteText(c, d.var, b);
    }
    default: return true;
    }
}

// The default push button: the one of value 1, else the first push button
// in tab order.
const ControlDef *DefaultButton(const DialogDef &d) {
    // A value of 1 wins at once. Otherwise the lowest tab number wins, and ties keep the earlier
    // definition because the comparison is strict.
    const ControlDef *best = nullptr;
    for (const ControlDef &k : d.controls) {
        if (k.type != kPushButton && k.type != kPictureButton) continue;
        if (k.value == 1) return &k;
        if (!best || k.tab < best->tab) best = &k;
    }
    return best;
}

// --- creating the window

DWORD ApplyTitleButtons(HWND h, int mode) {
    // Modes: 0 gives no buttons, 1 a system menu, 2 adds minimize and a taskbar entry, 3 gives
    // system menu and maximize without minimize, and anything above 3 gives all of them.
    LONG style = GetWindowLongW(h, GWL_STYLE) & ~(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    LONG ex = GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_APPWINDOW;
    if (mode >= 1) style |= WS_SYSMENU;
    if (mode == 2 || mode > 3) style |= WS_MINIMIZEBOX, ex |= WS_EX_APPWINDOW;
    if (mode >= 3) style |= WS_MAXIMIZEBOX;
    SetWindowLongW(h, GWL_STYLE, style);
    SetWindowLongW(h, GWL_EXSTYLE, ex);
    // SWP_FRAMECHANGED makes the system redraw the title bar with the new style bits.
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    return (DWORD)style;
}

// Declared here because DialogFn passes it to CreateDialogIndirectParamW before its definition.
INT_PTR CALLBACK RunProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

unsigned CreateControls(Run &r) {
    // Returns 0, or the message number of the first failure. Windows already made are destroyed
    // with the dialog, and their GDI objects are freed by Cleanup.
    HWND h = r.hwnd;
    r.ctls.resize(r.def.controls.size());
    HMENU bar = nullptr;
    // One slot per control, at the control's index, for the popup of a menu item that has
    // children. The extra slot is never indexed.
    std::vector<HMENU> popups(r.def.controls.size() + 1, nullptr);
    for (size_t i = 0; i < r.def.controls.size(); ++i) {
        const ControlDef &d = r.def.controls[i];
        Ctl &k = r.ctls[i];
        k.def = &d;
        k.id = kFirstId + d.number;
        k.style = d.style;
        // The definition gives positions and sizes in dialog units; windows need pixels.
        int x = UnitsToPixelsX(d.x), y = UnitsToPixelsY(d.y), w = UnitsToPixelsX(d.w), hh = UnitsToPixelsY(d.h);
        DWORD ws = WS_CHILD | ((d.style & kStyleInvisible) ? 0 : WS_VISIBLE) | ((d.style & kStyleDisabled) ? WS_DISABLED : 0);
        DWORD ex = 0;
        const wchar_t *cls = L"Static";
        std::wstring text = d.text;
        switch (d.type) {
        case kStaticText:
        case kVaryText:
            ws |= (d.style & kStyleCentre) ? SS_CENTER : (d.style & kStyleRight) ? SS_RIGHT : SS_LEFT;
            break;
        case kEditBox:
            cls = L"Edit";
            ws |= WS_TABSTOP | ES_AUTOHSCROLL | ((d.style & kStyleReadOnly) ? ES_READONLY : 0) |
                  ((d.style & kStylePassword) ? ES_PASSWORD : 0);
            ex = WS_EX_CLIENTEDGE;
            break;
        case kMultiLineBox:
            cls = L"Edit";
            ws |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL |
                  ((d.style & kStyleReadOnly) ? ES_READONLY : 0) |
                  ((d.style & kStyleNoWrap) ? (ES_AUTOHSCROLL | WS_HSCROLL) : 0);
            ex = WS_EX_CLIENTEDGE;
            break;
        case kRadioButton: cls = L"Button"; ws |= WS_TABSTOP | BS_RADIOBUTTON; break;
        case kCheckBox: cls = L"Button"; ws |= WS_TABSTOP | BS_AUTOCHECKBOX; break;
        case kPushButton: {
            cls = L"Button";
            // A push button is the default either by its own style or because DefaultButton picks
            // it.
            bool def = (d.style & kStyleDefault) || &d == DefaultButton(r.def);
            ws |= WS_TABSTOP | (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        }
        case kPictureButton:
            cls = L"Button";
            ws |= WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP;
            break;
        case kPicture: ws |= SS_BITMAP | SS_REALSIZECONTROL | SS_CENTERIMAGE; break;
        case kGroupBox: cls = L"Button"; ws |= BS_GROUPBOX; break;
        case kFileListBox:
        case kItemBox:
            cls = L"ListBox";
            ws |= WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT |
                  (d.type == kFileListBox ? LBS_SORT : 0) |
                  ((d.type == kItemBox && (d.style & kStyleMultiSelect)) ? LBS_EXTENDEDSEL : 0);
            ex = WS_EX_CLIENTEDGE;
            text.clear();
            break;
        case kDropListBox:
            cls = L"ComboBox";
            ws |= WS_TABSTOP | WS_VSCROLL | ((d.style & kStyleNoEdit) ? CBS_DROPDOWNLIST : (CBS_DROPDOWN | CBS_AUTOHSCROLL));
            // A combo box's height includes its dropped list: a 12-pixel box gets max(96, 132) =
            // 132.
            hh = std::max(hh * 8, hh + 120);  // room for the list when it drops
            text.clear();
            break;
        case kCalendar: {
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_DATE_CLASSES};
            if (!InitCommonControlsEx(&icc)) return msg::DlgNeedsNewerControls;
            cls = MONTHCAL_CLASSW;
            ws |= WS_TABSTOP | WS_BORDER;
            text.clear();
            break;
        }
        case kSpinner: {
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_UPDOWN_CLASS};
            if (!InitCommonControlsEx(&icc)) return msg::DlgNeedsNewerControls;
            // The edit field is made first, in the same rectangle. The up-down control, made next
            // with UDS_ALIGNRIGHT, attaches to its right edge once UDM_SETBUDDY names it.
            k.edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", (ws & ~WS_TABSTOP) | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL,
                                     x, y, w, hh, h, (HMENU)(INT_PTR)(k.id + 1000), g_module, nullptr);
            cls = UPDOWN_CLASSW;
            ws |= UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
            text.clear();
            break;
        }
        case kComControl: cls = kComClass; ws |= WS_BORDER; text.clear(); break;
        case kReportView: {
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
            if (!InitCommonControlsEx(&icc)) return msg::DlgNeedsNewerControls;
            cls = WC_LISTVIEWW;
            ws |= WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
            ex = WS_EX_CLIENTEDGE;
            text.clear();
            break;
        }
        case kMenuBar:
            // A menu bar entry only makes sure a bar exists; it gets no window.
            if (!bar) bar = CreateMenu();
            continue;
        // Menu items are built in the pass after this loop, which needs every item's name.
        case kMenuItem: continue;  // after every control exists
        default: break;
        }
        k.hwnd = CreateWindowExW(ex, cls, text.c_str(), ws, x, y, w, hh, h, (HMENU)(INT_PTR)k.id, g_module, nullptr);
        if (!k.hwnd) return msg::DlgCreateFailed;
        k.font = MakeFont(d.font);
        // Font precedence: the control's own font, then the dialog's, then the system message
        // font.
        HFONT font = k.font ? k.font : r.dlgFont ? r.dlgFont : DefaultFont();
        SendMessageW(k.hwnd, WM_SETFONT, (WPARAM)font, FALSE);
        if (k.edit) {
            SendMessageW(k.edit, WM_SETFONT, (WPARAM)font, FALSE);
            SendMessageW(k.hwnd, UDM_SETBUDDY, (WPARAM)k.edit, 0);
        }
        if (d.backColor.set) k.back = CreateSolidBrush(d.backColor.value);
        if (d.type == kPicture || d.type == kPictureButton) {
            // For pictures and picture buttons, the variable field holds the bitmap file's path. A
            // file that fails to load leaves the control without an image.
            k.image = (HBITMAP)LoadImageW(nullptr, d.var.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
            if (k.image)
                SendMessageW(k.hwnd, d.type == kPicture ? STM_SETIMAGE : BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)k.image);
        }
        if (d.type == kReportView) {
            // Colours are set from the system explicitly, so the view draws in the window colours.
            ListView_SetExtendedListViewStyle(k.hwnd, LVS_EX_FULLROWSELECT | ((d.style & kStyleChecks) ? LVS_EX_CHECKBOXES : 0));
            ListView_SetTextColor(k.hwnd, GetSysColor(COLOR_WINDOWTEXT));
            ListView_SetTextBkColor(k.hwnd, GetSysColor(COLOR_WINDOW));
            ListView_SetBkColor(k.hwnd, GetSysColor(COLOR_WINDOW));
            std::vector<std::wstring> heads = SplitOn(d.text, L'\t');
            if (heads.empty()) heads.push_back(L"");
            // Headers share the width evenly, with at least 20 pixels each: 300 pixels and 3
            // headers give 98 each.
            int cw = std::max(w / (int)heads.size() - 2, 20);
            for (size_t col = 0; col < heads.size(); ++col) {
                LVCOLUMNW lc{};
                lc.mask = LVCF_TEXT | LVCF_WIDTH;
                lc.cx = cw;
                lc.pszText = const_cast<wchar_t *>(heads[col].c_str());
                SendMessageW(k.hwnd, LVM_INSERTCOLUMNW, col, (LPARAM)&lc);
            }
        }
        // Loaded only after the window, font and columns exist, since LoadControl talks to the
        // window.
        if (unsigned e = LoadControl(r, k)) return e;
    }
    // Menus: items hang under the menu bar or under the item they name.
    bool anyItem = false;
    // A bar is needed as soon as one menu item exists, even without a menu bar entry.
    for (const ControlDef &d : r.def.controls) anyItem |= d.type == kMenuItem;
    if (anyItem) {
        if (!bar) bar = CreateMenu();
        for (size_t i = 0; i < r.def.controls.size(); ++i) {
            const ControlDef &d = r.def.controls[i];
            if (d.type != kMenuItem) continue;
            bool hasChildren = false;
            for (const ControlDef &e : r.def.controls)
                if (e.type == kMenuItem && LowerW(e.var) == LowerW(d.name)) hasChildren = true;
            HMENU parent = bar;
            // An item whose var names another item hangs in that item's popup; an item with an
            // empty var hangs on the bar.
            if (!d.var.empty()) {
                for (size_t j = 0; j < r.def.controls.size(); ++j)
                    if (r.def.controls[j].type == kMenuItem && LowerW(r.def.controls[j].name) == LowerW(d.var)) {
                        if (!popups[j]) popups[j] = CreatePopupMenu();
                        parent = popups[j];
                    }
            }
            if (hasChildren) {
                if (!popups[i]) popups[i] = CreatePopupMenu();
                AppendMenuW(parent, MF_POPUP | ((d.style & kStyleDisabled) ? MF_GRAYED : 0), (UINT_PTR)popups[i], d.text.c_str());
            } else if (d.text == L"-") {
                AppendMenuW(parent, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuW(parent, MF_STRING | ((d.style & kStyleDisabled) ? MF_GRAYED : 0), (UINT_PTR)(kFirstId + d.number), d.text.c_str());
            }
            // The id the item sends in WM_COMMAND and the one WM_INITMENUPOPUP looks it up by.
            r.ctls[i].id = kFirstId + d.number;
        }
    }
    if (bar) {
        r.menu = bar;
        SetMenu(h, bar);
    }
    // Tab order: lowest first.
    std::vector<const Ctl *> order;
    for (const Ctl &k : r.ctls)
        if (k.hwnd) order.push_back(&k);
    std::stable_sort(order.begin(), order.end(), [](const Ctl *a, const Ctl *b) { return a->def->tab < b->def->tab; });
    HWND after = HWND_TOP;
    for (const Ctl *k : order) {
        // A spinner's edit field goes first and its up-down control right after it, so tabbing
        // reaches the field.
        HWND w = k->edit ? k->edit : k->hwnd;
        SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = w;
        if (k->edit) {
            SetWindowPos(k->hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = k->hwnd;
        }
    }
    return 0;
}

std::vector<WORD> EmptyTemplate(const wchar_t *cls, DWORD style) {
    // A DLGTEMPLATE laid out in WORDs. Each DWORD goes in low word first, and the window class
    // named here brings in MyDialogWndProc2.
    std::vector<WORD> t;
    auto dword = [&](DWORD d) {
        t.push_back(LOWORD(d));
        t.push_back(HIWORD(d));
    };
    // Style, then an extended style of 0.
    dword(style);
    dword(0);
    // Size and place are 0 here; DialogFn sets them afterwards with SetWindowPos.
    for (int i = 0; i < 5; ++i) t.push_back(0);  // no controls, x, y, cx, cy
    t.push_back(0);                               // no menu
    for (; *cls; ++cls) t.push_back((WORD)*cls);
    t.push_back(0);
    t.push_back(0);  // empty title
    return t;
}

void Cleanup(Run &r) {
    // Frees only GDI objects; the windows go with DestroyWindow, which DialogFn's `leave` runs
    // first.
    for (Ctl &k : r.ctls) {
        if (k.font) DeleteObject(k.font);
        if (k.back) DeleteObject(k.back);
        if (k.image) DeleteObject(k.image);
    }
    if (r.dlgBrush) DeleteObject(r.dlgBrush);
    if (r.dlgImage) DeleteObject(r.dlgImage);
    if (r.dlgFont) DeleteObject(r.dlgFont);
}

// --- the dialog procedure of the script

int ProcIndex(Context *c, const std::wstring &name) {
    // Qualifies only when the name starts with a letter and fits kNameMax. The match must be a
    // function rather than a subroutine, with exactly five parameters, or the dialog runs without
    // a procedure.
    if (name.empty() || name.size() > (size_t)kNameMax || !iswalpha(name[0])) return -1;
    std::string n = Narrow(LowerW(name));
    for (int i = 0; c->udfs && i < c->udfCount; ++i)
        if (n == c->udfs[i].name && !c->udfs[i].isSubroutine && c->udfs[i].paramCount == 5) return i;
    return -1;
}

// Declared ahead because CallProc ends the dialog through it.
void Finish(Run &r, INT_PTR result);

// Calls the procedure for `event`; returns its verdict (-1 keep open).
int CallProc(Run &r, int event, const Ctl *k, const std::wstring &v1, const std::wstring &v2) {
    Context *c = r.c;
    // Nothing is called without a procedure, during a call already under way, or once the dialog
    // has ended; -1 means it stays open.
    if (r.udf < 0 || r.inProc || r.ended) return -1;
    VorelValue args[6], result;
    for (auto &a : args) ValueClear(a);
    ValueClear(result);
    ValueSetInt(c, args[1], (int32_t)(intptr_t)r.hwnd);
    ValueSetInt(c, args[2], event);
    // Format 6.2 passes the control's name, other formats its number, and 0 or "" when no control
    // caused the event.
    if (r.def.format == 62) SetTextValue(c, args[3], k ? k->def->name : L"");
    else ValueSetInt(c, args[3], k ? k->def->number : 0);
    SetTextValue(c, args[4], v1);
    SetTextValue(c, args[5], v2);
    r.inProc = true;
    uint8_t pumpWas = c->pumpOff;
    // Waits inside the procedure see pumpOff and leave the thread's message queue alone. The
    // previous setting comes back afterwards.
    c->pumpOff = 1;
    if (r.disableWhileProc) EnableWindow(r.hwnd, FALSE);
    // The caller's error is put aside so that a failure can be told apart from an older error; it
    // is restored on both paths.
    uint16_t errWas = c->error;
    c->error = 0;
    int ok = CallRoutine(c, r.udf, result, args, 5, kCallDialog);
    if (r.disableWhileProc && IsWindow(r.hwnd)) EnableWindow(r.hwnd, TRUE);
    c->pumpOff = pumpWas;
    r.inProc = false;
    for (auto &a : args) ValueRelease(c, a);
    int verdict = -1;
    // On a failed call the dialog ends through End rather than Finish, with result 0, so no
    // control is stored. The failure's error, or a relayed-error message, is reported afterwards.
    if (!ok) {
        r.error = c->error ? (unsigned)c->error : (unsigned)msg::CodeRelayedUdf;
        c->error = errWas;
        ValueRelease(c, result);
        r.ended = true;
        r.result = 0;
        End(r.hwnd, 0);
        return 0;
    }
    c->error = errWas;
    int32_t v;
    // A result that does not convert to an integer counts as -1 and keeps the dialog open.
    if (ToInt(c, result, true)) verdict = result.v.i;
    else verdict = -1;
    ValueRelease(c, result);
    // Anything below 0 keeps the dialog open.
    if (verdict < 0) return -1;
    // A result of 0 or more ends the dialog: 0 cancels without storing, and any other value stores
    // the controls and becomes Dialog's result.
    Finish(r, verdict);
    (void)v;
    return verdict;
}

// Ends the dialog with `result`: a non-zero result stores the controls.
void Finish(Run &r, INT_PTR result) {
    // Only the first ending counts; later calls, from a procedure verdict or a button, change
    // nothing.
    if (r.ended) return;
    r.ended = true;
    r.result = result;
    // Every windowed control is stored even after one fails, but only the first failure's error is
    // kept.
    if (result != 0) {
        for (const Ctl &k : r.ctls)
            if (k.hwnd && !StoreControl(r, k) && !r.error) r.error = r.c->error ? (unsigned)r.c->error : (unsigned)msg::OutOfStringMemory;
        r.c->error = 0;
    }
    RECT rc;
    // The top-left corner is kept in dialog units, so the next dialog without x and y opens where
    // this one closed.
    if (GetWindowRect(r.hwnd, &rc)) {
        DialogState &s = State(r.c);
        s.lastX = PixelsToUnitsX(rc.left);
        s.lastY = PixelsToUnitsY(rc.top);
        s.havePos = 1;
    }
    End(r.hwnd, result);
}

// An event with a control: to the procedure when asked for, else its
// default action.
void Event(Run &r, int event, const Ctl *k, const std::wstring &v1 = L"", const std::wstring &v2 = L"") {
    // Events out of range, or not asked for, are dropped.
    if (event >= 0 && event < kEventCount && r.events[event]) CallProc(r, event, k, v1, v2);
}

void Close(Run &r) {
    // With event 11 asked for, the procedure decides whether the dialog closes. Otherwise the
    // dialog closes with 0, unless that happens inside a procedure call.
    if (r.events[11] && r.udf >= 0) {
        CallProc(r, 11, nullptr, L"", L"");
        return;
    }
    if (!r.inProc) Finish(r, 0);
}

void Pressed(Run &r, const Ctl &k) {
    // With event 2 asked for, the procedure decides. Otherwise the dialog ends with the button's
    // value, as long as no procedure call is running.
    if (r.events[2] && r.udf >= 0) {
        if (!r.inProc) CallProc(r, 2, &k, L"", L"");
        return;
    }
    if (!r.inProc) Finish(r, k.def->value);
}

void Command(Run &r, WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    // IDCANCEL or IDOK with no control window is the Escape or Enter key.
    if (id == IDCANCEL && !lParam) {
        Close(r);
        return;
    }
    if (id == IDOK && !lParam) {
        // Enter without a default button in focus: the default push button.
        if (const ControlDef *d = DefaultButton(r.def)) Pressed(r, r.ctls[(size_t)d->number - 1]);
        return;
    }
    // A spinner's edit field sends its id plus 1000, which is brought back to the spinner's id
    // here.
    Ctl *k = CtlById(r, id >= kFirstId + 1000 ? id - 1000 : id);
    if (!k) return;
    switch (k->def->type) {
    case kMenuItem:
        // Menu commands come with lParam 0, so a control notification that happens to share the id
        // raises nothing.
        if (!lParam) Event(r, 15, k);
        break;
    case kPushButton:
    case kPictureButton:
        if (code == BN_CLICKED) Pressed(r, *k);
        break;
    case kRadioButton:
        if (code == BN_CLICKED) {
            // Radio buttons are plain BS_RADIOBUTTON rather than automatic ones, so checking one
            // and clearing the others that share its variable happens here.
            for (Ctl &o : r.ctls)
                if (o.def->type == kRadioButton && o.def->var == k->def->var)
                    SendMessageW(o.hwnd, BM_SETCHECK, &o == k ? BST_CHECKED : BST_UNCHECKED, 0);
            Event(r, 3, k);
        }
        break;
    case kCheckBox:
        if (code == BN_CLICKED) Event(r, 4, k);
        break;
    case kEditBox:
    case kMultiLineBox:
        if (code == EN_CHANGE) Event(r, 5, k);
        break;
    case kSpinner:
        // The value comes from the up-down control and goes to the procedure as text. Changes made
        // while the procedure runs raise nothing.
        if (code == EN_CHANGE && !r.inProc) {
            wchar_t b[16];
            swprintf(b, 16, L"%d", (int)SendMessageW(k->hwnd, UDM_GETPOS32, 0, 0));
            Event(r, 10, k, b);
        }
        break;
    case kFileListBox:
        if (code == LBN_SELCHANGE) Event(r, 6, k);
        else if (code == LBN_DBLCLK) Event(r, 12, k);
        break;
    case kItemBox:
        if (code == LBN_SELCHANGE) Event(r, 7, k);
        else if (code == LBN_DBLCLK) Event(r, 13, k);
        break;
    case kDropListBox:
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) Event(r, 8, k);
        break;
    default: break;
    }
}

void Notify(Run &r, NMHDR *n) {
    // Only calendars and report views raise events from notifications.
    Ctl *k = CtlById(r, (int)n->idFrom);
    if (!k) return;
    if (k->def->type == kCalendar && n->code == MCN_SELECT) {
        SYSTEMTIME st = reinterpret_cast<NMSELCHANGE *>(n)->stSelStart;
        Event(r, 9, k, FormatDate(st));
    } else if (k->def->type == kReportView) {
        // Rows reach the script counted from 1; an index of -1 (a click outside any row) becomes
        // "0".
        auto row = [&](int i) { return std::to_wstring(i + 1); };
        if (n->code == LVN_ITEMCHANGED) {
            auto *lv = reinterpret_cast<NMLISTVIEW *>(n);
            // A change to the selection raises event 18. Otherwise a change of the state image,
            // the check box of a view with checks, raises event 21.
            if ((lv->uChanged & LVIF_STATE) && ((lv->uNewState ^ lv->uOldState) & LVIS_SELECTED))
                Event(r, 18, k, row(lv->iItem));
            else if ((lv->uChanged & LVIF_STATE) && ((lv->uNewState ^ lv->uOldState) & LVIS_STATEIMAGEMASK))
                Event(r, 21, k, row(lv->iItem));
        } else if (n->code == NM_DBLCLK) {
            Event(r, 19, k, row(reinterpret_cast<NMITEMACTIVATE *>(n)->iItem));
        } else if (n->code == LVN_COLUMNCLICK) {
            Event(r, 20, k, std::to_wstring(reinterpret_cast<NMLISTVIEW *>(n)->iSubItem + 1));
        } else if (n->code == NM_RCLICK) {
            Event(r, 22, k, row(reinterpret_cast<NMITEMACTIVATE *>(n)->iItem));
        }
    }
}

Ctl *CtlByWindow(Run &r, HWND w) {
    // A spinner's edit field also maps to its spinner.
    for (Ctl &k : r.ctls)
        if (k.hwnd == w || (k.edit && k.edit == w)) return &k;
    return nullptr;
}

// Declared ahead so RunProc can wrap it.
INT_PTR RunProcBody(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// No exception may cross the system's call of a dialog procedure: working
// memory that cannot be had ends the dialog with the out-of-memory error.
INT_PTR CALLBACK RunProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return RunProcBody(hwnd, message, wParam, lParam);
    } catch (...) {
        // The Run pointer is present only after WM_INITDIALOG stored it; an exception before that
        // just returns FALSE.
        if (Run *r = reinterpret_cast<Run *>(GetWindowLongPtrW(hwnd, DWLP_USER))) {
            if (!r->error) r->error = msg::OutOfStringMemory;
            r->ended = true;
            r->result = 0;
            End(hwnd, 0);
        }
        return FALSE;
    }
}

INT_PTR RunProcBody(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The Run pointer arrives as the lParam of WM_INITDIALOG and is kept in DWLP_USER. Messages
    // before that are left to the dialog manager.
    Run *r = reinterpret_cast<Run *>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return FALSE;
    }
    if (!r) return FALSE;
    switch (message) {
    // TRUE tells the dialog manager that the command was handled.
    case WM_COMMAND: Command(*r, wParam, lParam); return TRUE;
    case WM_NOTIFY: Notify(*r, reinterpret_cast<NMHDR *>(lParam)); return FALSE;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of SC_ values, so they are masked before the
        // comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            Close(*r);
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: Close(*r); return TRUE;
    case WM_TIMER:
        // Each tick calls the procedure directly with event 1; ticks during a call already under
        // way are skipped.
        if (wParam == kTimerId && !r->inProc) CallProc(*r, 1, nullptr, L"", L"");
        return TRUE;
    case WM_INITMENUPOPUP: {
        HMENU m = reinterpret_cast<HMENU>(wParam);
        for (Ctl &k : r->ctls)
            if (k.def->type == kMenuItem) {
                MENUITEMINFOW mi{};
                mi.cbSize = sizeof mi;
                mi.fMask = MIIM_SUBMENU;
                // Looks for the menu item whose popup is opening and raises event 16 with it. A
                // popup that belongs to no item, such as the system menu, raises event 16 with no
                // control.
                if (r->menu && GetMenuItemInfoW(r->menu, (UINT)k.id, FALSE, &mi) && mi.hSubMenu == m) {
                    Event(*r, 16, &k);
                    return FALSE;
                }
            }
        Event(*r, 16, nullptr);
        return FALSE;
    }
    case WM_SIZE:
        if (r->def.resizable() && wParam != SIZE_MINIMIZED) {
            // Event 17 gets the old and the new client size in dialog units, e.g. "200 100 250
            // 120". Only a resizable dialog raises it, and minimizing never does.
            int w = PixelsToUnitsX(LOWORD(lParam)), h = PixelsToUnitsY(HIWORD(lParam));
            wchar_t b[64];
            swprintf(b, 64, L"%d %d %d %d", r->clientW, r->clientH, w, h);
            r->clientW = w;
            r->clientH = h;
            Event(*r, 17, nullptr, b);
        }
        return FALSE;
    case WM_GETMINMAXINFO:
        if (r->def.resizable()) {
            // The minimum client size in units becomes a window size through AdjustWindowRectEx. A
            // negative minimum leaves that direction to the system.
            RECT rc{0, 0, UnitsToPixelsX(std::max(r->def.minW, 0)), UnitsToPixelsY(std::max(r->def.minH, 0))};
            AdjustWindowRectEx(&rc, (DWORD)GetWindowLongW(hwnd, GWL_STYLE), r->menu != nullptr,
                               (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
            auto *mm = reinterpret_cast<MINMAXINFO *>(lParam);
            if (r->def.minW >= 0) mm->ptMinTrackSize.x = rc.right - rc.left;
            if (r->def.minH >= 0) mm->ptMinTrackSize.y = rc.bottom - rc.top;
        }
        return FALSE;
    case WM_ERASEBKGND:
        if (r->dlgImage) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, r->dlgImage);
            BITMAP bm;
            GetObjectW(r->dlgImage, sizeof bm, &bm);
            RECT rc;
            GetClientRect(hwnd, &rc);
            // The image is stretched over the whole client area. DWLP_MSGRESULT 1 tells the system
            // the background is erased.
            StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLORDLG:
        // For colour messages a dialog procedure returns the brush itself.
        if (r->dlgBrush) return (INT_PTR)r->dlgBrush;
        return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: {
        Ctl *k = CtlByWindow(*r, reinterpret_cast<HWND>(lParam));
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The text colour comes from the control when it has one, and from the dialog otherwise.
        const Rgb &tc = k && k->def->textColor.set ? k->def->textColor : r->def.textColor;
        // The brush is the control's own back colour. Statics and buttons fall back to the
        // dialog's brush, so they blend with a coloured dialog.
        HBRUSH brush = k && k->back ? k->back : (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) ? r->dlgBrush : nullptr;
        if (!tc.set && !brush) return FALSE;
        if (tc.set) SetTextColor(dc, tc.value);
        if (brush) {
            LOGBRUSH lb;
            GetObjectW(brush, sizeof lb, &lb);
            SetBkColor(dc, lb.lbColor);
            return (INT_PTR)brush;
        }
        // With only a text colour set, the system's window or button-face brush is returned so
        // that the text colour still takes effect.
        return (INT_PTR)GetSysColorBrush(message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE);
    }
    default: break;
    }
    return FALSE;
}

// --- unattended: the default push button, without a window

void AnswerUnattended(Call &k, Run &r) {
    // Shows the dialog's texts in a console box instead of a window and answers with the default
    // push button. Without one, or with a button of value 0, the call fails as a cancel.
    Context *c = k.c;
    const ControlDef *b = DefaultButton(r.def);
    std::string text;
    for (const ControlDef &d : r.def.controls) {
        std::wstring t = d.text;
        if (d.type == kVaryText) ReadVarText(c, Narrow(d.var), t);
        else if (d.type != kStaticText && d.type != kGroupBox) continue;
        if (t.empty()) continue;
        if (!text.empty()) text += "\n";
        text += Utf8(t.c_str());
    }
    std::wstring answer = b ? b->text : L"Cancel";
    // Mnemonic marks are taken out, so "&OK" reads "OK". A button whose text is empty is shown by
    // its value.
    answer.erase(std::remove(answer.begin(), answer.end(), L'&'), answer.end());
    if (answer.empty() && b) answer = std::to_wstring(b->value);
    ConsoleBox(c, Utf8(r.def.caption.c_str()), text, Utf8(answer.c_str()));
    int32_t result = b ? b->value : 0;
    if (result == 0) {
        k.Fail(msg::UserCancel);
        return;
    }
    // The controls keep what their variables gave them: lists and views
    // have nothing chosen.
    for (const ControlDef &d : r.def.controls) {
        std::string var = Narrow(d.var);
        int32_t v = 0;
        switch (d.type) {
        case kEditBox:
        case kMultiLineBox: {
            std::wstring t;
            ReadVarText(c, var, t);
            WriteText(c, d.var, t);
            break;
        }
        case kRadioButton:
            // A radio variable that reads as no integer becomes 0; one that does read stays as it
            // is.
            if (!ReadVarInt(c, var, v)) WriteVarInt(c, var, 0);
            break;
        case kCheckBox:
            ReadVarInt(c, var, v);
            WriteVarInt(c, var, v);
            break;
        case kItemBox:
        case kReportView: WriteText(c, d.var, L""); break;
        default: break;
        }
    }
    k.SetInt(result);
}

void DialogFn(Call &k) {
    // Order: read the definition, check calendar and spinner variables, answer without a window
    // when unattended, else create the window and controls, place it, raise event 0, run the loop,
    // clean up and report.
    Context *c = k.c;
    if (!k.AsAnsi(1)) return;
    std::string name = k.Chars(1);
    auto run = std::make_unique<Run>();
    Run &r = *run;
    r.c = c;
    if (!ReadDefinition(c, name, r.def)) return;
    // The checks that need the variables' contents.
    for (const ControlDef &d : r.def.controls) {
        std::wstring t;
        if (d.type == kCalendar && ReadVarText(c, Narrow(d.var), t)) {
            SYSTEMTIME st;
            if (!ParseDate(t, st)) {
                k.Fail(msg::DlgCalendarBad);
                // The failing definition line's name and value go with the error, so the script
                // author can find it.
                AddExtraInfo(c, (d.defName + "\n" + d.defValue).c_str());
                return;
            }
        }
        if (d.type == kSpinner && ReadVarText(c, Narrow(d.var), t)) {
            int a, b, v;
            if (unsigned e = ParseSpinner(t, a, b, v)) {
                k.Fail(e);
                AddExtraInfo(c, (d.defName + "\n" + d.defValue).c_str());
                return;
            }
        }
    }
    if (Unattended(c)) {
        AnswerUnattended(k, r);
        return;
    }
    if (!RegisterClasses()) {
        k.Fail(msg::DlgCreateFailed);
        return;
    }
    // Looked up only now, since an unattended run never calls the procedure.
    r.udf = ProcIndex(c, r.def.procedure);
    r.titleButtons = 1;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK;
    if (r.def.resizable()) style |= WS_THICKFRAME;
    std::vector<WORD> tpl = EmptyTemplate(r.def.format >= 61 ? kClass62 : kClassOld, style);
    // A modeless dialog is created here; RunWindow runs its loop. The Run reaches the window as
    // WM_INITDIALOG's lParam.
    HWND h = CreateDialogIndirectParamW(g_module, reinterpret_cast<const DLGTEMPLATE *>(tpl.data()), Owner(c), RunProc,
                                        reinterpret_cast<LPARAM>(&r));
    if (!h) {
        k.Fail(msg::DlgCreateFailed);
        return;
    }
    r.hwnd = h;
    SetWindowTextW(h, r.def.caption.c_str());
    r.dlgFont = MakeFont(r.def.font);
    if (r.def.backColor.set) r.dlgBrush = CreateSolidBrush(r.def.backColor.value);
    if (!r.def.backImage.empty())
        r.dlgImage = (HBITMAP)LoadImageW(nullptr, r.def.backImage.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    // Pushed before the controls exist, so requests made during event 0 find this dialog. `leave`
    // pops it, destroys the window and frees the GDI objects, in that order.
    r.prev = State(c).top;
    State(c).top = &r;
    auto leave = [&] {
        State(c).top = r.prev;
        if (IsWindow(h)) DestroyWindow(h);
        Cleanup(r);
    };
    if (unsigned e = CreateControls(r)) {
        leave();
        k.Fail(e);
        return;
    }
    // Size and place: the client area is the definition's size.
    RECT rc{0, 0, UnitsToPixelsX(r.def.w), UnitsToPixelsY(r.def.h)};
    AdjustWindowRectEx(&rc, (DWORD)GetWindowLongW(h, GWL_STYLE), r.menu != nullptr, (DWORD)GetWindowLongW(h, GWL_EXSTYLE));
    int fw = rc.right - rc.left, fh = rc.bottom - rc.top;
    int x, y;
    const DialogState &s = State(c);
    // Each axis, in turn, uses the definition's position, else the last dialog's, else the screen
    // centre: a 400-pixel frame on a 1920-pixel screen gives x = 760.
    if (r.def.x >= 0) x = UnitsToPixelsX(r.def.x);
    else if (s.havePos) x = UnitsToPixelsX(s.lastX);
    else x = (GetSystemMetrics(SM_CXSCREEN) - fw) / 2;
    if (r.def.y >= 0) y = UnitsToPixelsY(r.def.y);
    else if (s.havePos) y = UnitsToPixelsY(s.lastY);
    else y = (GetSystemMetrics(SM_CYSCREEN) - fh) / 2;
    SetWindowPos(h, nullptr, x, y, fw, fh, SWP_NOZORDER | SWP_NOACTIVATE);
    // The starting size that the first WM_SIZE event reports as the old one.
    r.clientW = r.def.w;
    r.clientH = r.def.h;

    // Event 0 before the dialog shows; the procedure may already close it.
    if (r.udf >= 0) CallProc(r, 0, nullptr, L"", L"");
    // When the procedure already ended the dialog during event 0, the loop is skipped.
    INT_PTR result = r.ended ? r.result : RunWindow(c, h);
    // When the loop ended because the engine stopped, the result is 0.
    if (!r.ended && result == kStopped) r.result = 0;
    else r.result = r.ended ? r.result : result;
    if (r.timerMs) KillTimer(h, kTimerId);
    leave();
    AfterPrompt(c);
    // An error wins over any result. A stopped engine returns with nothing set, and a result of 0
    // fails as a cancel.
    if (r.error) {
        k.Fail(r.error);
        return;
    }
    if (c->stopRequested) return;
    if (r.result == 0) {
        k.Fail(msg::UserCancel);
        return;
    }
    k.SetInt((int32_t)r.result);
}

// --- requests from inside the procedure

Run *RunOf(Call &k, int n) {
    // Argument n is taken as a window handle and must belong to a dialog on this context's chain.
    int32_t h;
    if (!k.AsInt(n, h)) return nullptr;
    Run *r = FindRun(k.c, (HWND)(intptr_t)h);
    if (!r || !IsWindow(r->hwnd)) k.Fail(msg::DlgBadHandle);
    return r;
}

// The control argument: a name in format 6.2, a number otherwise.
Ctl *ControlOf(Call &k, Run &r, int n) {
    // Format 6.2 names are matched trimmed and without case; other formats take numbers from 1 to
    // the control count.
    if (r.def.format == 62) {
        if (!k.AsWide(n)) return nullptr;
        std::wstring name = LowerW(Trim(k.WChars(n)));
        for (Ctl &x : r.ctls)
            if (LowerW(x.def->name) == name) return &x;
        k.Fail(msg::DlgBadControlName);
        return nullptr;
    }
    int32_t i;
    if (!k.AsInt(n, i)) {
        // The conversion's own error is cleared so the dialog's message replaces it.
        k.c->error = 0;
        k.Fail(msg::DlgBadControlNumber);
        return nullptr;
    }
    if (i < 1 || i > (int)r.ctls.size()) {
        k.Fail(msg::DlgBadControlNumber);
        return nullptr;
    }
    return &r.ctls[(size_t)i - 1];
}

bool NumberArg(Call &k, int n, int32_t &out) {
    // A missing argument counts as 0. A present one must be text that parses as an integer.
    if (!k.Has(n)) {
        out = 0;
        return true;
    }
    if (!k.AsWide(n) || !ParseInt(k.WChars(n), out)) {
        k.c->error = 0;
        k.Fail(msg::DlgNotNumeric);
        return false;
    }
    return true;
}

void Restyle(Ctl &x, int32_t style) {
    // Only the invisible, disabled, read-only and password bits change the window; the other bits
    // are only recorded. SW_SHOWNA shows the window without activating it.
    HWND w = x.hwnd;
    if (!w) return;
    ShowWindow(w, (style & kStyleInvisible) ? SW_HIDE : SW_SHOWNA);
    if (x.edit) ShowWindow(x.edit, (style & kStyleInvisible) ? SW_HIDE : SW_SHOWNA);
    EnableWindow(w, !(style & kStyleDisabled));
    if (x.edit) EnableWindow(x.edit, !(style & kStyleDisabled));
    int t = x.def->type;
    if (t == kEditBox || t == kMultiLineBox) SendMessageW(w, EM_SETREADONLY, (style & kStyleReadOnly) != 0, 0);
    if (t == kEditBox) SendMessageW(w, EM_SETPASSWORDCHAR, (style & kStylePassword) ? L'*' : 0, 0);
    x.style = style;
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
}

void DialogControlStateFn(Call &k) {
    // Requests: 1 sets the focus, 2 reports the style, 3 adds bits and 4 removes them, 5 names the
    // control with the focus, and 6 moves the mouse to the control's centre. With style 1, request
    // 3 with 4 gives style 5.
    Run *r = RunOf(k, 1);
    if (!r) return;
    int32_t request;
    if (!k.AsInt(3, request)) return;
    if (request == 5) {
        HWND f = GetFocus();
        Ctl *x = f ? CtlByWindow(*r, f) : nullptr;
        // The focus in an editable drop list box sits in its edit field, a child window of the
        // combo box.
        if (!x && f) x = CtlByWindow(*r, GetParent(f));  // the edit field inside a drop list box
        if (r->def.format == 62) SetResultText(k, x ? x->def->name : L"");
        else k.SetInt(x ? x->def->number : 0);
        return;
    }
    if (request < 1 || request > 6) {
        k.Fail(msg::DlgBadRequest);
        return;
    }
    Ctl *x = ControlOf(k, *r, 2);
    if (!x) return;
    bool windowed = x->hwnd != nullptr;
    switch (request) {
    case 1:
        if (!windowed) return k.Fail(msg::DlgRequestUnsupported);
        SetFocus(x->edit ? x->edit : x->hwnd);
        k.SetInt(1);
        break;
    case 2: k.SetInt(x->style); break;
    case 3:
    case 4: {
        int32_t bits;
        if (!NumberArg(k, 4, bits)) return;
        if (!windowed) return k.Fail(msg::DlgRequestUnsupported);
        Restyle(*x, request == 3 ? (x->style | bits) : (x->style & ~bits));
        k.SetInt(1);
        break;
    }
    case 6: {
        if (!windowed) return k.Fail(msg::DlgRequestUnsupported);
        // The mouse is not moved while the dialog is minimized, but the request still answers 1.
        if (!IsIconic(r->hwnd)) {
            RECT rc;
            GetWindowRect(x->hwnd, &rc);
            SetCursorPos((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        }
        k.SetInt(1);
        break;
    }
    default: break;
    }
}

void DialogProcOptionsFn(Call &k) {
    // Options 0 to 22, except 1, switch events and answer with the previous flag. Option 0 always
    // answers 1 and never changes. A value of -1 (text "-1" for text options) only asks.
    Run *r = RunOf(k, 1);
    if (!r) return;
    int32_t option;
    if (!k.AsInt(2, option)) return;
    bool textOption = option == 1001 || option == 1003 || option == 1005 || option == 1006;
    int32_t value = 0;
    std::wstring text;
    if (textOption) {
        if (!k.AsWide(3)) return;
        text = k.WChars(3);
    } else if (!NumberArg(k, 3, value)) {
        return;
    }
    bool query = textOption ? Trim(text) == L"-1" : value == -1;
    const bool f62 = r->def.format == 62;
    auto eventOk = [&](int e) {
        // Event 14 is never allowed. Events 15 and above need format 6.2, and event 17 needs a
        // resizable dialog.
        if (e == 14 || e < 0 || e > 22) return false;
        if (e >= 15 && !f62) return false;
        if (e == 17 && !r->def.resizable()) return false;
        return true;
    };
    if (option >= 0 && option <= 22 && option != 1) {
        if (!eventOk(option)) return k.Fail(msg::DlgBadRequest);
        bool was = option == 0 ? true : r->events[option];
        if (!query && option != 0) r->events[option] = value != 0;
        k.SetInt(was ? 1 : 0);
        return;
    }
    switch (option) {
    case 1: {
        // Answers with the previous interval. 0 stops the timer and event 1, and a positive value
        // starts both, e.g. 500 ticks twice a second.
        k.SetInt((int32_t)r->timerMs);
        if (query) return;
        if (value < 0) return k.Fail(msg::DlgBadParameter);
        if (value == 0) {
            KillTimer(r->hwnd, kTimerId);
            r->timerMs = 0;
            r->events[1] = false;
        } else {
            if (!SetTimer(r->hwnd, kTimerId, (UINT)value, nullptr)) return k.Fail(msg::DlgTimerRefused);
            r->timerMs = (UINT)value;
            r->events[1] = true;
        }
        return;
    }
    case 1000:
        k.SetInt(r->disableWhileProc ? 1 : 0);
        if (!query) r->disableWhileProc = value != 0;
        return;
    case 1001: {
        // Answers with the previous background text. A new text that fails to parse or load leaves
        // the old background untouched, and a blank one is recorded as "DEFAULT".
        std::wstring before = r->def.backText;
        if (!query) {
            Rgb color;
            std::wstring image;
            if (unsigned e = ParseBackground(text, color, image, msg::DlgColorBad))
                return k.Fail(e == msg::DlgBackgroundTwice ? msg::DlgColorBad : e);
            HBITMAP bmp = nullptr;
            if (!image.empty()) {
                bmp = (HBITMAP)LoadImageW(nullptr, image.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
                if (!bmp) return k.Fail(msg::DlgBitmapBad);
            }
            if (r->dlgBrush) DeleteObject(r->dlgBrush);
            if (r->dlgImage) DeleteObject(r->dlgImage);
            r->dlgBrush = color.set ? CreateSolidBrush(color.value) : nullptr;
            r->dlgImage = bmp;
            r->def.backText = Trim(text).empty() ? L"DEFAULT" : Trim(text);
            InvalidateRect(r->hwnd, nullptr, TRUE);
        }
        SetResultText(k, before);
        return;
    }
    case 1002:
        // Answers with the previous mode before applying the new one through ApplyTitleButtons.
        k.SetInt(r->titleButtons);
        if (query) return;
        if (value < 0) return k.Fail(msg::DlgBadParameter);
        r->titleButtons = value;
        ApplyTitleButtons(r->hwnd, value);
        return;
    case 1003: {
        // Answers with the previous caption.
        std::wstring before = GetText(r->hwnd);
        if (!query) SetWindowTextW(r->hwnd, text.c_str());
        SetResultText(k, before);
        return;
    }
    case 1004:
        // The name of control number `value`; format 6.2 only.
        if (!f62) return k.Fail(msg::DlgBadRequest);
        if (value < 1 || value > (int)r->ctls.size()) return k.Fail(msg::DlgBadControlNumber);
        SetResultText(k, r->ctls[(size_t)value - 1].def->name);
        return;
    case 1005:
    // 1005 gives the number of the named control and 1006 its window handle, which menu items and
    // other controls without a window do not have.
    case 1006: {
        if (!f62) return k.Fail(msg::DlgBadRequest);
        std::wstring name = LowerW(Trim(text));
        for (Ctl &x : r->ctls)
            if (LowerW(x.def->name) == name) {
                if (option == 1005) return k.SetInt(x.def->number);
                if (!x.hwnd) return k.Fail(msg::DlgRequestUnsupported);
                return k.SetInt((int32_t)(intptr_t)x.hwnd);
            }
        return k.Fail(msg::DlgBadControlName);
    }
    case 1007: {
        // The client size in dialog units, as "width height"; only the query form -1 is accepted.
        if (!f62) return k.Fail(msg::DlgBadRequest);
        if (value != -1) return k.Fail(msg::InvalidValue);
        RECT rc;
        GetClientRect(r->hwnd, &rc);
        wchar_t b[32];
        swprintf(b, 32, L"%d %d", PixelsToUnitsX(rc.right), PixelsToUnitsY(rc.bottom));
        SetResultText(k, b);
        return;
    }
    default: k.Fail(msg::DlgBadRequest); return;
    }
}

// DialogControlGet / DialogControlSet requests.
enum Request {
    kReqChecked = 1,   // radio button, check box: 1 or 0
    kReqText = 2,      // the text of a text, button, box or drop list box
    kReqItems = 3,     // the items of an item box, drop list box, file list box or report view
    kReqSelected = 4,  // the chosen item(s), tab separated (report views: rows, line separated)
    kReqDate = 5,      // a calendar's date
    kReqSpin = 6,      // a spinner's value
    kReqTextColor = 7, // "r|g|b" (set only)
    kReqBackColor = 8, // "r|g|b" (set only)
    kReqPlace = 9,     // "x y width height" in dialog units
    kReqImage = 10,    // a picture's image file (set only)
    kReqLast = 10,
};

// Controls whose items DialogControlGet/Set can read and replace.
bool IsList(int t) { return t == kItemBox || t == kDropListBox || t == kFileListBox || t == kReportView; }
bool HasText(int t) {
    return t == kStaticText || t == kVaryText || t == kEditBox || t == kMultiLineBox || t == kPushButton || t == kRadioButton ||
           t == kCheckBox || t == kGroupBox || t == kDropListBox;
}

void ControlGetSet(Call &k, bool set) {
    // Checks come in order: the dialog, the control, the request number, a window, and for Set a
    // text value. A Set that succeeds answers 1.
    Run *r = RunOf(k, 1);
    if (!r) return;
    Ctl *x = ControlOf(k, *r, 2);
    if (!x) return;
    int32_t request;
    if (!k.AsInt(3, request)) return;
    if (request < 1 || request > kReqLast) return k.Fail(msg::DlgBadRequest);
    const int t = x->def->type;
    if (!x->hwnd) return k.Fail(msg::DlgRequestUnsupported);
    std::wstring value;
    if (set) {
        if (!k.AsWide(4)) return;
        value = k.WChars(4);
    }
    HWND w = x->hwnd;
    switch (request) {
    case kReqChecked:
        if (t != kRadioButton && t != kCheckBox) return k.Fail(msg::DlgRequestUnsupported);
        if (!set) return k.SetInt(SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
        {
            int32_t v;
            if (!ParseInt(value, v)) return k.Fail(msg::DlgNotNumeric);
            // Checking a radio button first clears every button sharing its variable, so only one
            // stays checked.
            if (t == kRadioButton && v)
                for (Ctl &o : r->ctls)
                    if (o.def->type == kRadioButton && o.def->var == x->def->var) SendMessageW(o.hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
            SendMessageW(w, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        break;
    case kReqText:
        if (!HasText(t)) return k.Fail(msg::DlgRequestUnsupported);
        if (!set) return SetResultText(k, GetText(w));
        SetWindowTextW(w, value.c_str());
        break;
    case kReqItems:
        if (!IsList(t)) return k.Fail(msg::DlgRequestUnsupported);
        if (!set) {
            if (t == kReportView) {
                std::vector<std::wstring> rows;
                int n = ListView_GetItemCount(w), cols = Header_GetItemCount(ListView_GetHeader(w));
                for (int i = 0; i < n; ++i) {
                    std::vector<std::wstring> cells;
                    for (int col = 0; col < std::max(cols, 1); ++col) {
                        cells.push_back(Cell(w, i, col));
                    }
                    rows.push_back(Join(cells, L"\t"));
                }
                return SetResultText(k, Join(rows, L"\n"));
            }
            return SetResultText(k, Join(ListItems(w, t == kDropListBox), L"\t"));
        }
        // Items come as tab-separated text; report views take lines of tab-separated cells, and a
        // file list box takes a mask.
        if (t == kFileListBox) FillFileList(*x, value);
        else if (t == kReportView) FillReport(*x, value);
        else {
            bool combo = t == kDropListBox;
            SendMessageW(w, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
            for (const std::wstring &s : SplitOn(value, L'\t'))
                SendMessageW(w, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, (LPARAM)s.c_str());
        }
        break;
    case kReqSelected:
        if (!IsList(t)) return k.Fail(msg::DlgRequestUnsupported);
        if (!set) return SetResultText(k, ListSelection(*x));
        if (t == kDropListBox) {
            // An exact item match is selected. Otherwise the text goes into the edit field.
            int i = (int)SendMessageW(w, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)value.c_str());
            if (i >= 0) SendMessageW(w, CB_SETCURSEL, (WPARAM)i, 0);
            else SetWindowTextW(w, value.c_str());
        } else if (t == kReportView) {
            // Every row is cleared first, then the 1-based row given is selected; text that is no
            // positive integer leaves nothing selected.
            ListView_SetItemState(w, -1, 0, LVIS_SELECTED);
            int32_t row;
            if (ParseInt(value, row) && row >= 1) ListView_SetItemState(w, row - 1, LVIS_SELECTED, LVIS_SELECTED);
        } else {
            // A multi-select box is cleared and gets every listed item that matches. A
            // single-select box keeps the last listed item that matches.
            bool multi = (GetWindowLongW(w, GWL_STYLE) & LBS_EXTENDEDSEL) != 0;
            if (multi) SendMessageW(w, LB_SETSEL, FALSE, -1);
            else SendMessageW(w, LB_SETCURSEL, (WPARAM)-1, 0);
            for (const std::wstring &s : SplitOn(value, L'\t')) {
                int i = (int)SendMessageW(w, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)s.c_str());
                if (i < 0) continue;
                if (multi) SendMessageW(w, LB_SETSEL, TRUE, i);
                else SendMessageW(w, LB_SETCURSEL, (WPARAM)i, 0);
            }
        }
        break;
    case kReqDate: {
        if (t != kCalendar) return k.Fail(msg::DlgRequestUnsupported);
        SYSTEMTIME st{};
        if (!set) {
            MonthCal_GetCurSel(w, &st);
            // A calendar holds only a date, so the time fields are reported as 0.
            st.wHour = st.wMinute = st.wSecond = 0;
            return SetResultText(k, FormatDate(st));
        }
        if (!ParseDate(value, st)) return k.Fail(msg::DlgCalendarBad);
        MonthCal_SetCurSel(w, &st);
        break;
    }
    case kReqSpin: {
        if (t != kSpinner) return k.Fail(msg::DlgRequestUnsupported);
        if (!set) return k.SetInt((int32_t)SendMessageW(w, UDM_GETPOS32, 0, 0));
        int32_t v;
        if (!ParseInt(value, v)) return k.Fail(msg::DlgNotNumeric);
        // The range is the one loaded from the spinner's variable.
        if (v < x->spinLow || v > x->spinHigh) return k.Fail(msg::DlgSpinnerValueBad);
        SendMessageW(w, UDM_SETPOS32, 0, v);
        break;
    }
    case kReqTextColor:
    case kReqBackColor: {
        if (!set) return k.Fail(msg::DlgRequestUnsupported);
        Rgb color;
        if (!ParseColor(value, color)) return k.Fail(msg::DlgColorBad);
        // The text colour is kept in the control's definition, which the WM_CTLCOLOR handling
        // reads.
        ControlDef &d = const_cast<ControlDef &>(*x->def);
        if (request == kReqTextColor) d.textColor = color;
        else {
            if (x->back) DeleteObject(x->back);
            x->back = color.set ? CreateSolidBrush(color.value) : nullptr;
        }
        InvalidateRect(w, nullptr, TRUE);
        break;
    }
    case kReqPlace: {
        RECT rc;
        GetWindowRect(w, &rc);
        // The window rectangle is mapped into the dialog's client coordinates before conversion to
        // units. Set needs four non-negative integers: x, y, width, height.
        MapWindowPoints(nullptr, r->hwnd, reinterpret_cast<POINT *>(&rc), 2);
        if (!set) {
            wchar_t b[64];
            swprintf(b, 64, L"%d %d %d %d", PixelsToUnitsX(rc.left), PixelsToUnitsY(rc.top),
                     PixelsToUnitsX(rc.right - rc.left), PixelsToUnitsY(rc.bottom - rc.top));
            return SetResultText(k, b);
        }
        std::vector<std::wstring> p = SplitOn(Trim(value), L' ');
        int32_t v[4];
        if (p.size() != 4) return k.Fail(msg::DlgBadParameter);
        for (int i = 0; i < 4; ++i)
            if (!ParseInt(p[(size_t)i], v[i]) || v[i] < 0) return k.Fail(msg::DlgBadParameter);
        MoveWindow(w, UnitsToPixelsX(v[0]), UnitsToPixelsY(v[1]), UnitsToPixelsX(v[2]), UnitsToPixelsY(v[3]), TRUE);
        break;
    }
    case kReqImage: {
        if ((t != kPicture && t != kPictureButton) || !set) return k.Fail(msg::DlgRequestUnsupported);
        HBITMAP bmp = (HBITMAP)LoadImageW(nullptr, value.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        if (!bmp) return k.Fail(msg::DlgBitmapBad);
        // The new bitmap goes in before the old one is deleted.
        SendMessageW(w, t == kPicture ? STM_SETIMAGE : BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp);
        if (x->image) DeleteObject(x->image);
        x->image = bmp;
        break;
    }
    default: break;
    }
    if (set) k.SetInt(1);
}

void DialogControlGetFn(Call &k) { ControlGetSet(k, false); }
void DialogControlSetFn(Call &k) { ControlGetSet(k, true); }

// Hosted COM controls come with the COM automation family; until then no
// control answers an object request.
void DialogObjectFn(Call &k) {
    // The handle and the control are still checked, so a bad argument reports its own error first.
    Run *r = RunOf(k, 1);
    if (!r) return;
    if (!ControlOf(k, *r, 2)) return;
    k.Fail(msg::DlgRequestUnsupported);
}

// DialogBox(name, file): runs the script file (which assigns the dialog's
// definition variables) in the caller's variables, then shows the dialog.
void DialogBoxFn(Call &k) {
    // The script assigns the definition variables in the caller's variables. Its result is thrown
    // away, and DialogFn reads argument 1 again.
    if (!k.AsAnsi(1) || !k.AsAnsi(2)) return;
    VorelValue ignored;
    ValueClear(ignored);
    if (!CallScript(k.c, k.Chars(2), "", ignored)) return;
    ValueRelease(k.c, ignored);
    DialogFn(k);
}

// At termination the chain is emptied, so no handle resolves afterwards.
void Release(Context *c) { State(c).top = nullptr; }

// The family's functions and their handlers.
const FamilyRow kRows[] = {
    {kw::dialog, DialogFn},
    {kw::dialogbox, DialogBoxFn},
    {kw::dialogcontrolget, DialogControlGetFn},
    {kw::dialogcontrolset, DialogControlSetFn},
    {kw::dialogcontrolstate, DialogControlStateFn},
    {kw::dialogobject, DialogObjectFn},
    {kw::dialogprocoptions, DialogProcOptionsFn},
};

}  // namespace

// The window procedure of the dialog classes: the dialog manager's, with
// the script dialog's own handling in its dialog procedure.
extern "C" LRESULT CALLBACK MyDialogWndProc2(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every message goes to the dialog manager, which passes them to RunProc, the procedure named
    // when the dialog was created.
    return DefDlgProcW(hwnd, message, wParam, lParam);
}
// The same forwarding as MyDialogWndProc2, exported under this name.
extern "C" LRESULT CALLBACK MyDialogWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcW(hwnd, message, wParam, lParam);
}

// Registers the family, with Release to run at termination.
VOREL_FAMILY(dialogs, FamilyDef("dialogs").Rows(kRows).OnTerminate(Release));

}  // namespace vorel
