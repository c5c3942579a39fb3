// Window functions: activating, showing, hiding, closing, titles, states,
// ids, placement and positions, lists of windows, waits, and the system
// facts (metrics, versions). Window titles arrive in the engine's string
// form, UTF-16 on the systems the engine runs on.
#include "windows_common.h"

#include "control.h"
#include "pump.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace vorel {

using namespace win;

namespace {

// Argument n as UTF-16 text (converted in place when it came as ANSI).
std::wstring_view TitleArg(Call &k, int n) {
    // An absent argument gives an empty view, and so does one that is neither wide text nor
    // converted by AsWide. Found checks k.Failed() straight after this call, so a failed
    // conversion stops the lookup there.
    if (!k.Has(n)) return {};
    if (!(k.Arg(n).v.kind & VK_WSTRING) && !k.AsWide(n)) return {};
    return k.Text<wchar_t>(n);
}

// Every function in this family that returns text sets its result through here.
void SetW(Call &k, std::wstring_view s) { k.SetText<wchar_t>(s); }

// Looks up a window by the title in argument n, with or without retries. When nothing matches and
// notFound is nonzero, the call fails with that message. Passing 0 lets the caller return quietly
// or report its own message, as WinActivChild, WinExistChild and WinPlace do.
HWND Found(Call &k, int n, bool retries, unsigned notFound) {
    std::wstring title(TitleArg(k, n));
    if (k.Failed()) return nullptr;
    HWND h = FindWindowByTitle(k.c, title, retries);
    if (!h && notFound) k.Fail(notFound);
    return h;
}

// Both delays pump messages while they wait, and their lengths are read from the context's
// settings.
void ActionDelay(Context *c) { WaitWithPump(c, (DWORD)ActionDelayMs(c)); }
void WaitDelay(Context *c) { WaitWithPump(c, (DWORD)WindowWaitDelayMs(c)); }

// The command is posted rather than sent, so a busy target cannot hold up the script. The action
// delay that follows gives the target time to act before the next statement runs.
void PostCommand(Context *c, HWND h, WPARAM command) {
    PostMessageW(h, WM_SYSCOMMAND, command, 0);
    ActionDelay(c);
}

// ---------------------------------------------------------------------------
// Acting on one window.

void WinActivate(Call &k) {
    // The result is 1 or 0, following ActivateWindow. A missing window fails the call and sets no
    // result.
    HWND h = Found(k, 1, true, msg::WinActivateNotFound);
    if (h) k.SetInt(ActivateWindow(k.c, h) ? 1 : 0);
}

void WinActivChild(Call &k) {
    // The parent lookup passes 0, so a missing parent and a missing child end in the same
    // ActivateChildMissing failure. Only a failed title conversion returns here.
    HWND parent = Found(k, 1, true, 0);
    if (k.Failed()) return;
    std::wstring child(TitleArg(k, 2));
    HWND h = parent ? FindChildByTitle(k.c, parent, child) : nullptr;
    if (!h) return k.Fail(msg::ActivateChildMissing);
    ActivateWindow(k.c, parent);
    // SetFocus works only for a window whose thread shares input state with the caller. This
    // thread's input is therefore attached to the child's thread just for the SetFocus call. When
    // the child belongs to this thread, or attaching fails, SetFocus is tried unattached.
    DWORD mine = GetCurrentThreadId(), theirs = GetWindowThreadProcessId(h, nullptr);
    bool attached = theirs != mine && AttachThreadInput(mine, theirs, TRUE);
    SetFocus(h);
    if (attached) AttachThreadInput(mine, theirs, FALSE);
    k.SetInt(1);
}

void WinClose(Call &k) {
    HWND h = Found(k, 1, true, msg::WinCloseNotFound);
    if (!h) return;
    // The script's own window is never sent SC_CLOSE, yet the result is still 1.
    if (h != ScriptWindow(k.c)) PostCommand(k.c, h, SC_CLOSE);
    k.SetInt(1);
}

void WinCloseNot(Call &k) {
    // Every argument is a title to keep open and must be text; ANSI text is widened with the
    // system code page. A single non-text argument fails the whole call before any window is
    // closed.
    OwnArguments args(k);
    if (!args.Read(msg::WinCloseNotSyntax, false)) return;
    std::vector<std::wstring> keep;
    for (size_t i = 0; i < args.size(); ++i) {
        VorelValue &v = args[i];
        if (!(v.v.kind & (VK_STRING | VK_WSTRING))) return k.Fail(msg::WinCloseNotSyntax);
        if (v.v.kind & VK_WSTRING) keep.emplace_back(v.v.wstr ? HeapWStr(k.c, v.v.wstr) : L"");
        else keep.push_back(text::ToWideText(CP_ACP, v.v.str ? HeapStr(k.c, v.v.str) : ""));
    }
    // A window in the list may already be gone when its turn comes, so each handle is checked
    // again first. A stop request ends the loop between windows, but the result is still 1.
    for (const auto &w : WindowsToClose(k.c, keep)) {
        if (!IsWindow(w.h)) continue;
        PostCommand(k.c, w.h, SC_CLOSE);
        if (k.c->stopRequested) break;
    }
    k.SetInt(1);
}

void WinHide(Call &k) {
    HWND h = Found(k, 1, true, msg::WinHideNotFound);
    if (!h) return;
    // Hiding uses ShowWindow directly rather than a posted command, so it takes effect at once and
    // no action delay follows.
    ShowWindow(h, SW_HIDE);
    k.SetInt(1);
}

void WinIconize(Call &k) {
    HWND h = Found(k, 1, true, msg::WinIconizeNotFound);
    if (!h) return;
    // The script's own window is minimized with ShowWindow. Any other window gets a posted
    // SC_MINIMIZE followed by the action delay.
    if (h == ScriptWindow(k.c)) ShowWindow(h, SW_MINIMIZE);
    else PostCommand(k.c, h, SC_MINIMIZE);
    k.SetInt(1);
}

void WinZoom(Call &k) {
    HWND h = Found(k, 1, true, msg::WinZoomNotFound);
    if (!h) return;
    // A window that is already maximized is left alone, and the result is still 1.
    if (!IsZoomed(h)) {
        if (h == ScriptWindow(k.c)) ShowWindow(h, SW_MAXIMIZE);
        else PostCommand(k.c, h, SC_MAXIMIZE);
    }
    k.SetInt(1);
}

void WinShow(Call &k) {
    HWND h = Found(k, 1, true, msg::WinShowNotFound);
    if (!h) return;
    // There are three cases. The script's window is shown without activation, and so is any other
    // hidden window. A visible window, whether minimized or maximized, is restored with
    // SC_RESTORE.
    if (h == ScriptWindow(k.c)) ShowWindow(h, SW_SHOWNA);
    else if (!IsWindowVisible(h)) ShowWindow(h, SW_SHOWNA);
    else PostCommand(k.c, h, SC_RESTORE);
    k.SetInt(1);
}

void WinExist(Call &k) {
    std::wstring t(TitleArg(k, 1));
    // This is a single search with no retries, and it answers 1 or 0 rather than failing.
    k.SetInt(FindOnce(k.c, t) ? 1 : 0);
}

void WinExistChild(Call &k) {
    HWND parent = Found(k, 1, true, 0);
    // A missing parent leaves no result and no failure, because the lookup passes 0 as its
    // message.
    if (k.Failed() || !parent) return;
    std::wstring child(TitleArg(k, 2));
    k.SetInt(FindChildByTitle(k.c, parent, child) ? 1 : 0);
}

void WinState(Call &k) {
    std::wstring t(TitleArg(k, 1));
    HWND h = FindOnce(k.c, t);
    if (!h) return;
    // The codes are -1 hidden, 1 minimized, 3 maximized and 2 shown normally. Visibility is tested
    // first, so a hidden minimized window reports -1. No match leaves no result.
    k.SetInt(!IsWindowVisible(h) ? -1 : IsIconic(h) ? 1 : IsZoomed(h) ? 3 : 2);
}

void WinTitle(Call &k) {
    HWND h = Found(k, 1, true, msg::WinTitleNotFound);
    if (!h) return;
    std::wstring title(TitleArg(k, 2));
    // Titles longer than kTitleMax characters are cut to that length before they are sent.
    if (title.size() > kTitleMax) title.resize(kTitleMax);
    DWORD_PTR r;
    // SMTO_ABORTIFHUNG returns at once for a window the system considers hung, and the 5000 ms
    // limit bounds any other wait. The outcome is not read, so the result is 1 whatever the window
    // did.
    SendMessageTimeoutW(h, WM_SETTEXT, 0, (LPARAM)title.c_str(), SMTO_ABORTIFHUNG, 5000, &r);
    k.SetInt(1);
}

void WinGetActive(Call &k) {
    // With no foreground window the result is an empty title, not a failure.
    HWND h = GetForegroundWindow();
    SetW(k, h ? ReadTitle(h) : std::wstring());
}

void WinName(Call &k) {
    HWND h = ScriptWindow(k.c);
    SetW(k, h ? ReadTitle(h) : std::wstring());
}

void WinIdGet(Call &k) {
    HWND h = Found(k, 1, true, msg::WinIdGetNotFound);
    if (h) SetW(k, MakeWindowId<wchar_t>(h));
}

std::wstring ExeOf(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    // Opens the owning process with the limited query right, which is all
    // QueryFullProcessImageNameW needs. If the process cannot be opened, or the query fails, the
    // result is empty. On success n is rewritten to the number of characters stored, without the
    // terminator.
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return {};
    wchar_t buf[MAX_PATH * 4];
    DWORD n = MAX_PATH * 4;
    std::wstring out;
    if (QueryFullProcessImageNameW(p, 0, buf, &n)) out.assign(buf, n);
    CloseHandle(p);
    return out;
}

void WinExeName(Call &k) {
    HWND h = Found(k, 1, true, msg::WinExeNameNotFound);
    if (!h) return;
    std::wstring exe = ExeOf(h);
    // An empty path, from a process that could not be opened or queried, is also reported as not
    // found.
    if (exe.empty()) return k.Fail(msg::WinExeNameNotFound);
    SetW(k, exe);
}

void WinIsDos(Call &k) {
    HWND h = Found(k, 1, true, msg::WinIsDosNotFound);
    if (!h) return;
    wchar_t cls[256] = L"";
    if (!GetClassNameW(h, cls, 256)) return k.Fail(msg::WinIsDosNotFound);
    std::wstring exe = ExeOf(h);
    // With no backslash in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the
    // whole string is taken. An empty path gives an empty name.
    std::wstring file = exe.substr(exe.find_last_of(L'\\') + 1);
    static const wchar_t *const kNames[] = {L"ConsoleWindowClass", L"tty", L"woa", L"winoa386.mod", L"winoldap.mod"};
    int dos = 0;
    // The first three names are compared with the window class and the last two with the
    // executable's file name. Comparison ignores case, and any match gives 1.
    for (int i = 0; i < 5; ++i)
        if (lstrcmpiW(i < 3 ? cls : file.c_str(), kNames[i]) == 0) dos = 1;
    k.SetInt(dos);
}

void WindowOnTop(Call &k) {
    // The lookup runs without retries. Mode 1 makes the window topmost, 0 removes topmost, and -1
    // reports whether WS_EX_TOPMOST is set. Any other mode leaves no result. The SWP flags keep
    // position, size and activation unchanged.
    HWND h = Found(k, 1, false, msg::IntControlNoWindow);
    if (!h) return;
    int mode = k.Int(2);
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (mode == 1) k.SetInt(SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, keep) ? 1 : 0);
    else if (mode == 0) k.SetInt(SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, keep) ? 1 : 0);
    else if (mode == -1) k.SetInt((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Placement and positions, in virtual coordinates.

void PumpTimes(Context *c, int n) {
    // Runs up to n pumping rounds, stopping early on a stop request.
    for (int i = 0; i < n && !c->stopRequested; ++i) PumpMessages(c, true);
}

// Moves `h` to the pixel rectangle r (client coordinates of its parent for
// a child), making it visible and restored first when it is not.
void MoveTo(Context *c, HWND h, const RECT &r) {
    // The move is made on a visible, restored window. The script's window and any hidden window
    // are first shown without activation. A minimized or maximized one gets a posted restore and
    // the action delay. Four pump rounds then let these changes arrive before MoveWindow.
    if (!IsWindowVisible(h) || IsIconic(h) || IsZoomed(h)) {
        if (h == ScriptWindow(c)) ShowWindow(h, SW_SHOWNOACTIVATE);
        if (!IsWindowVisible(h)) ShowWindow(h, SW_SHOWNA);
        if (IsIconic(h) || IsZoomed(h)) {
            PostMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
            WaitWithPump(c, (DWORD)ActionDelayMs(c));
        }
        PumpTimes(c, 4);
    }
    // r holds edges, but MoveWindow wants width and height, so they are taken as differences.
    // Example: left 100, right 500 gives a width of 400. The window is repainted.
    MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void WinPlace(Call &k) {
    // The title is argument 5, after the four virtual coordinates. A missing window leaves no
    // result and no failure. The current rectangle is passed so that kNoResize can keep the
    // present width or height.
    HWND h = Found(k, 5, true, 0);
    if (!h) return;
    RECT cur;
    GetWindowRect(h, &cur);
    MoveTo(k.c, h, PlaceRect(CurrentScreenMetrics(), k.Int(1), k.Int(2), k.Int(3), k.Int(4), cur));
    k.SetInt(1);
}

// A child is placed in its parent's client area, scaled by that area.
RECT ClientOf(HWND parent) {
    RECT r{};
    // The client rectangle's left and top are 0, so right and bottom are the width and height. If
    // GetClientRect fails, the zeroed rectangle is returned.
    GetClientRect(parent, &r);
    return r;
}

RECT ChildRect(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    // Turns the child's screen rectangle into the parent's client coordinates. The RECT is treated
    // as two POINTs, top-left and bottom-right.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

void WinPlaceChild(Call &k) {
    HWND parent = Found(k, 5, true, msg::WinPlaceChildNoParent);
    if (!parent) return;
    std::wstring ct(TitleArg(k, 6));
    HWND child = FindChildByTitle(k.c, parent, ct);
    if (!child) return k.Fail(msg::WinPlaceChildNoChild);
    RECT area = ClientOf(parent);
    // The parent's client area stands in for the screen here. A monitor count of 2 switches off
    // PlaceRect's single-monitor clamping, the minimum sizes are 0, and the area's bottom serves
    // as the work-area bottom for kAboveIcons. Example: with an 800-wide area, left 500 becomes
    // 500 * 800 / 1000 = 400 pixels.
    ScreenMetrics m{2, (int)area.right, (int)area.bottom, 0, 0, (int)area.bottom};
    MoveTo(k.c, child, PlaceRect(m, k.Int(1), k.Int(2), k.Int(3), k.Int(4), ChildRect(parent, child)));
    k.SetInt(1);
}

std::wstring PositionText(const RECT &r, int w, int h) {
    wchar_t buf[64];
    // Each edge is scaled by ToVirtual against the given extent. The int16_t casts then keep only
    // the low 16 bits of each value. The output is four numbers separated by commas.
    swprintf(buf, 64, L"%d,%d,%d,%d", (int16_t)ToVirtual(r.left, w), (int16_t)ToVirtual(r.top, h),
             (int16_t)ToVirtual(r.right, w), (int16_t)ToVirtual(r.bottom, h));
    return buf;
}

void WinPosition(Call &k) {
    HWND h = Found(k, 1, true, msg::WinPositionNotFound);
    if (!h) return;
    RECT r;
    GetWindowRect(h, &r);
    // Screen positions are scaled against the primary screen size.
    ScreenMetrics m = CurrentScreenMetrics();
    SetW(k, PositionText(r, m.width, m.height));
}

void WinPositionChild(Call &k) {
    HWND parent = Found(k, 1, true, msg::WinPositionChildNoParent);
    if (!parent) return;
    std::wstring ct(TitleArg(k, 2));
    HWND child = FindChildByTitle(k.c, parent, ct);
    if (!child) return k.Fail(msg::WinPositionChildNoChild);
    RECT area = ClientOf(parent);
    // A child's position is given relative to the parent's client area and scaled by that area's
    // width and height.
    SetW(k, PositionText(ChildRect(parent, child), area.right, area.bottom));
}

// Placement records: 1 minimized position, 2 restored rectangle, 3
// maximized position.
std::wstring RecordText(const WINDOWPLACEMENT &p, int type, const ScreenMetrics &m) {
    wchar_t buf[96];
    // Type 2 writes four numbers separated by spaces, and the other types write two. Values here
    // are not cut to 16 bits, unlike PositionText. The type must be 1 to 3, which PlacementOf
    // checks.
    if (type == 2)
        swprintf(buf, 96, L"%d %d %d %d", ToVirtual(p.rcNormalPosition.left, m.width),
                 ToVirtual(p.rcNormalPosition.top, m.height), ToVirtual(p.rcNormalPosition.right, m.width),
                 ToVirtual(p.rcNormalPosition.bottom, m.height));
    else {
        const POINT &pt = type == 1 ? p.ptMinPosition : p.ptMaxPosition;
        swprintf(buf, 96, L"%d %d", ToVirtual(pt.x, m.width), ToVirtual(pt.y, m.height));
    }
    return buf;
}

bool PlacementOf(Call &k, int typeArg, int titleArg, HWND &h, WINDOWPLACEMENT &p) {
    int type = k.Int(typeArg);
    // The type is checked before the window lookup, so a bad type fails even when no window
    // matches.
    if (type < 1 || type > 3) {
        k.Fail(msg::WinPlaceType);
        return false;
    }
    h = Found(k, titleArg, true, msg::WinPlaceNotFound);
    if (!h) return false;
    // Fifty pump rounds handle messages still queued for this thread before the placement is read.
    // On success, h and p are filled in; on failure, the call has already failed.
    PumpTimes(k.c, 50);
    p = WINDOWPLACEMENT{};
    p.length = sizeof p;
    if (!GetWindowPlacement(h, &p)) {
        // Some systems refuse the record of another process's window: its
        // rectangle is the restored one when it is neither minimized nor
        // maximized.
        RECT r;
        if (IsIconic(h) || IsZoomed(h) || !GetWindowRect(h, &r)) {
            k.Fail(msg::WinPlaceFailed);
            return false;
        }
        p.rcNormalPosition = r;
        // In the fallback both points are set to -1, -1, and the show state is taken from
        // visibility alone.
        p.ptMinPosition = p.ptMaxPosition = POINT{-1, -1};
        p.showCmd = IsWindowVisible(h) ? SW_SHOWNORMAL : SW_HIDE;
    }
    return true;
}

void WinPlaceGet(Call &k) {
    HWND h;
    WINDOWPLACEMENT p;
    if (PlacementOf(k, 1, 2, h, p)) SetW(k, RecordText(p, k.Int(1), CurrentScreenMetrics()));
}

void WinPlaceSet(Call &k) {
    HWND h;
    WINDOWPLACEMENT p;
    if (!PlacementOf(k, 1, 2, h, p)) return;
    int type = k.Int(1);
    ScreenMetrics m = CurrentScreenMetrics();
    // The record is formatted before anything changes, and this old record is the result on
    // success.
    std::wstring old = RecordText(p, type, m);
    // Up to four integers; 27981 stands for a value not given.
    std::wstring values(TitleArg(k, 3));
    // v holds at most four values. Parsing stops at the end of the text, at the first non-number,
    // or at the marker value; anything after the marker is ignored. Example: "10 20 27981 40" with
    // type 2 yields only two values and fails the count check.
    int64_t v[4];
    int given = 0;
    const wchar_t *s = values.c_str();
    for (int i = 0; i < 4; ++i) {
        while (*s == L' ' || *s == L'\t') ++s;
        if (!*s) break;
        wchar_t *end;
        long long x = wcstoll(s, &end, 10);
        if (end == s) break;
        s = end;
        if (x == 27981) break;
        v[given++] = x;
    }
    // Type 2 needs four values and types 1 and 3 need two; extra values are ignored.
    if (given < (type == 2 ? 4 : 2)) return k.Fail(msg::WinPlaceSetCount);
    if (type == 2)
        p.rcNormalPosition = RECT{ToPixels(v[0], m.width), ToPixels(v[1], m.height), ToPixels(v[2], m.width),
                                  ToPixels(v[3], m.height)};
    else {
        POINT &pt = type == 1 ? p.ptMinPosition : p.ptMaxPosition;
        pt = POINT{ToPixels(v[0], m.width), ToPixels(v[1], m.height)};
        // Only the minimized position has a flag telling SetWindowPlacement to use it. The other
        // flags read earlier are kept.
        p.flags |= type == 1 ? WPF_SETMINPOSITION : 0;
    }
    // If the system refuses, a restored rectangle is applied with MoveWindow instead, but only on
    // a window that is neither minimized nor maximized. The point records have no such fallback
    // and fail.
    if (!SetWindowPlacement(h, &p)) {
        const RECT &r = p.rcNormalPosition;
        if (type != 2 || IsIconic(h) || IsZoomed(h) ||
            !MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE))
            return k.Fail(msg::WinPlaceFailed);
    }
    SetW(k, old);
}

// ---------------------------------------------------------------------------
// Lists of windows.

enum class ListForm { Titles, Ids, TitlesAndIds };

void SetList(Call &k, const WindowList &list, ListForm form) {
    std::wstring out;
    for (const auto &w : list) {
        // The titles-only and ids-only forms separate entries with tabs. The titles-and-ids form
        // uses a bar both between title and id and between entries, reading title|id|title|id. An
        // empty list gives empty text.
        if (!out.empty()) out += form == ListForm::TitlesAndIds ? L"|" : L"\t";
        if (form != ListForm::Ids) out += w.title;
        if (form == ListForm::TitlesAndIds) out += L"|";
        if (form != ListForm::Titles) out += MakeWindowId<wchar_t>(w.h);
    }
    SetW(k, out);
}

void WinItemize(Call &k) { SetList(k, ListWindows(k.c, nullptr, SearchState{}), ListForm::Titles); }

void WinItemNameId(Call &k) { SetList(k, ListWindows(k.c, nullptr, SearchState{}), ListForm::TitlesAndIds); }

void WinItemChild(Call &k) {
    HWND parent = Found(k, 1, true, msg::WinItemChildNoParent);
    if (!parent) return;
    SearchState how{};
    // Setting child limits the listing to children of the parent found by title.
    how.child = true;
    SetList(k, ListWindows(k.c, parent, how), ListForm::Titles);
}

void WinItemizeEx(Call &k) {
    std::wstring pattern(TitleArg(k, 1));
    int multiple = k.Int(2), hidden = k.Int(3), form = k.OptInt(4, 0);
    // multiple and hidden must be exactly 0 or 1, or the call fails. An out-of-range form quietly
    // falls back to titles only.
    if (multiple != 0 && multiple != 1) return k.Fail(msg::WinItemizeExMultiple);
    if (hidden != 0 && hidden != 1) return k.Fail(msg::WinItemizeExHidden);
    if (form < 0 || form > 2) form = 0;
    SearchState how{};
    how.filtered = true;
    // The pattern points into the local string, which outlives the ListWindows call.
    how.pattern = pattern.c_str();
    how.patternLen = pattern.size();
    how.multiple = multiple != 0;
    how.hidden = hidden != 0;
    SetList(k, ListWindows(k.c, nullptr, how),
            form == 1 ? ListForm::Ids : form == 2 ? ListForm::TitlesAndIds : ListForm::Titles);
}

void WinItemProcId(Call &k) {
    int32_t pid = k.Int(1), flags = k.Int(2), form = k.Int(3);
    // Process ids 0 and 1 are refused, flags must fit in four bits, and the form must be 0 to 2.
    // Here 0 means ids and 1 means titles, the reverse of WinItemizeEx.
    if (pid == 0 || pid == 1) return k.Fail(msg::WinItemProcIdPid);
    if (flags < 0 || flags > 15) return k.Fail(msg::WinItemProcIdFlags);
    if (form < 0 || form > 2) return k.Fail(msg::WinItemProcIdType);
    SearchState how{};
    how.processId = (DWORD)pid;
    how.flags = (uint32_t)flags;
    SetList(k, ListWindows(k.c, nullptr, how, true),
            form == 0 ? ListForm::Ids : form == 1 ? ListForm::Titles : ListForm::TitlesAndIds);
}

// ---------------------------------------------------------------------------
// Waits: four polls a second, pumping, ending early on a stop.

int64_t WaitSeconds(int32_t timeout) {
    // -1 means wait without limit, because PollUntil skips its time check for negative values.
    // Anything below -1 means no wait at all. The longest wait is 86400 seconds, one day.
    if (timeout == -1) return -1;
    if (timeout < -1) return 0;
    return timeout > 86400 ? 86400 : timeout;
}

template <class Test>
bool PollUntil(Context *c, int64_t seconds, Test test) {
    // The test runs first, so a condition that is already true returns without waiting. Elapsed
    // time is the unsigned difference of two tick counts, which stays correct across
    // GetTickCount's wrap. Between tests it pumps for 250 ms, and a stop request seen before or
    // after that pause returns false.
    DWORD start = GetTickCount();
    for (;;) {
        if (test()) return true;
        if (c->stopRequested) return false;
        if (seconds >= 0 && (int64_t)(GetTickCount() - start) >= seconds * 1000) return false;
        WaitWithPump(c, 250);
        if (c->stopRequested) return false;
    }
}

void WinWaitExist(Call &k) {
    std::wstring t(TitleArg(k, 1));
    // An empty title counts as found at once, without the wait delay.
    if (t.empty()) return k.SetInt(1);
    if (PollUntil(k.c, WaitSeconds(k.Int(2)), [&] { return FindOnce(k.c, t) != nullptr; })) {
        WaitDelay(k.c);
        k.SetInt(1);
    }
}

void WinWaitChild(Call &k) {
    std::wstring parent(TitleArg(k, 1)), child(TitleArg(k, 2));
    // The parent is searched again on every poll, so a parent that appears later is still picked
    // up.
    if (PollUntil(k.c, WaitSeconds(k.Int(3)), [&] {
            HWND p = FindOnce(k.c, parent);
            return p && FindChildByTitle(k.c, p, child);
        })) {
        WaitDelay(k.c);
        k.SetInt(1);
    }
}

// 1 once every matching window is gone (having seen one); 0 when none was
// seen, and 0 when the time ran out with a match still open.
void WinWaitClose(Call &k) {
    std::wstring t(TitleArg(k, 1));
    // The first check and the 1.5 s pause come before the timeout starts counting. A window still
    // present at the first poll also counts as seen.
    bool seen = FindOnce(k.c, t) != nullptr;
    WaitWithPump(k.c, 1500);
    // With no second argument the default of -1 waits without limit.
    bool closed = PollUntil(k.c, WaitSeconds(k.OptInt(2, -1)), [&] {
        if (!FindOnce(k.c, t)) return true;
        seen = true;
        return false;
    });
    // A title that never matched gives no result, even though the closed condition holds at once.
    if (seen && closed) {
        WaitDelay(k.c);
        k.SetInt(1);
    }
}

void WinWaitReady(Call &k) {
    // The lookup runs without retries. Opening the process needs SYNCHRONIZE, and if it cannot be
    // opened the call ends without a result.
    HWND h = Found(k, 1, false, msg::IntControlNoWindow);
    if (!h) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!p) return;
    // A negative ms waits without limit. An ms of 0 allows exactly one 100 ms try, because the
    // time check right after it already passes.
    int32_t ms = k.Int(2);
    DWORD start = GetTickCount();
    int idle = 0;
    // In slices, so that the wait pumps and a stop ends it.
    for (;;) {
        DWORD r = WaitForInputIdle(p, 100);
        // A return of 0 means the process is waiting for input. A timeout just starts another
        // slice, while WAIT_FAILED or a stop request ends the wait with 0.
        if (r == 0) { idle = 1; break; }
        if (r == WAIT_FAILED || k.c->stopRequested) break;
        if (ms >= 0 && GetTickCount() - start >= (DWORD)ms) break;
        PumpMessages(k.c, true);
    }
    CloseHandle(p);
    k.SetInt(idle);
}

// ---------------------------------------------------------------------------
// System facts.

void WinConfig(Call &k) { k.SetInt(45); }

bool Is64BitSystem() {
    BOOL wow = FALSE;
    // True only when this process runs under WOW64, meaning a 32-bit process on 64-bit Windows. A
    // failed call leaves wow FALSE.
    IsWow64Process(GetCurrentProcess(), &wow);
    return wow != FALSE;
}

void WinSysInfo(Call &k) {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = L"";
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    // If GetComputerNameW fails, the name stays empty.
    GetComputerNameW(name, &n);
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    wchar_t buf[256];
    // The fields, separated by tabs, are: computer name, processor architecture, page size, active
    // processor mask, processor count, processor type, allocation granularity, processor level and
    // revision. unsigned long is 32 bits on Windows, so only the mask's low 32 bits are printed.
    swprintf(buf, 256, L"%ls\t%u\t%lu\t%lu\t%lu\t%lu\t%lu\t%u\t%u", name, (unsigned)si.wProcessorArchitecture,
             (unsigned long)si.dwPageSize, (unsigned long)si.dwActiveProcessorMask,
             (unsigned long)si.dwNumberOfProcessors, (unsigned long)si.dwProcessorType,
             (unsigned long)si.dwAllocationGranularity, (unsigned)si.wProcessorLevel,
             (unsigned)si.wProcessorRevision);
    SetW(k, buf);
}

OSVERSIONINFOEXW Version() {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    // Only the size is set before the call, so a failed call leaves every other field zero. The
    // extended structure is passed through the basic pointer type, and its size tells the system
    // which form to fill.
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&v));
    return v;
}

void WinMetrics(Call &k) {
    int32_t code = k.Int(1);
    // Codes below -7 fail. Codes -7 to -1 are the engine's own queries, 70 reads the show-sounds
    // setting, and every other code goes to GetSystemMetrics.
    if (code < -7) return k.Fail(msg::WinMetricsCode);
    switch (code) {
    case -1: {
        HDC dc = GetDC(nullptr);
        int bits = GetDeviceCaps(dc, BITSPIXEL), planes = GetDeviceCaps(dc, PLANES);
        ReleaseDC(nullptr, dc);
        int64_t total = (int64_t)bits * planes;
        // The colour count is 2 to the power of bits times planes: 8 gives 256 and 16 gives 65536.
        // Powers from 17 to 30 are computed in 64 bits. From 31 up the result is the largest
        // int32, since 2^31 does not fit.
        int32_t colours = total > 16 ? (total >= 31 ? 0x7FFFFFFF : (int32_t)(((int64_t)1 << total))) : (1 << total);
        return k.SetInt(colours);
    }
    case -2: return k.SetInt(2);
    case -3: return k.SetInt(1);
    case -4: return k.SetInt((int32_t)Version().dwPlatformId);
    // The high word of the dialog base units is the vertical unit and the low word the horizontal
    // one. They are divided by 8 and 4 respectively.
    case -5: return k.SetFloat(HIWORD(GetDialogBaseUnits()) / 8.0);
    case -6: return k.SetFloat(LOWORD(GetDialogBaseUnits()) / 4.0);
    case -7: return k.SetInt(Is64BitSystem() ? 2 : 0);
    case 70: {
        BOOL on = FALSE;
        SystemParametersInfoW(SPI_GETSHOWSOUNDS, 0, &on, 0);
        return k.SetInt(on ? 1 : 0);
    }
    default: k.SetInt(GetSystemMetrics(code));
    }
}

void WinVersion(Call &k) {
    int32_t level = k.Int(1);
    // Levels above 10 fail, while negative levels fall to the default and give 0.
    if (level > 10) return k.Fail(msg::WinVersionLevel);
    OSVERSIONINFOEXW v = Version();
    wchar_t buf[128];
    switch (level) {
    case 0: return k.SetInt((int32_t)v.dwMinorVersion);
    case 1: return k.SetInt((int32_t)v.dwMajorVersion);
    case 2: return k.SetInt((int32_t)v.dwBuildNumber);
    case 3: {
        // Leading spaces in the service-pack text are skipped.
        const wchar_t *s = v.szCSDVersion;
        while (*s == L' ') ++s;
        return SetW(k, s);
    }
    case 4: return k.SetInt((int32_t)v.dwPlatformId);
    case 5:
        // Example: platform 2, major 6, minor 1 gives "2-6-1".
        swprintf(buf, 128, L"%d-%d-%d", (int)v.dwPlatformId, (int)v.dwMajorVersion, (int)v.dwMinorVersion);
        return SetW(k, buf);
    case 6: return k.SetInt(v.wServicePackMajor);
    case 7: return k.SetInt(v.wServicePackMinor);
    case 8: return k.SetInt(v.wSuiteMask);
    case 9: return k.SetInt(v.wProductType);
    case 10: return k.SetInt(Is64BitSystem() ? 2 : 1);
    default: return k.SetInt(0);
    }
}

// ---------------------------------------------------------------------------
// Functions the family names without describing them further.

// WinHelp(file, command, parameter): the system help viewer.
void WinHelp(Call &k) {
    static const struct {
        const wchar_t *name;
        UINT command;
    } kCommands[] = {{L"CONTENTS", HELP_CONTENTS}, {L"KEY", HELP_KEY},         {L"PARTIALKEY", HELP_PARTIALKEY},
                     {L"CONTEXT", HELP_CONTEXT},   {L"HELPONHELP", HELP_HELPONHELP}, {L"QUIT", HELP_QUIT}};
    std::wstring file(TitleArg(k, 1)), command(TitleArg(k, 2)), param(TitleArg(k, 3));
    // Command names match without regard to case, and an unknown command fails. CONTEXT passes the
    // parameter as a decimal number, KEY and PARTIALKEY pass a pointer to its text, and the rest
    // pass 0.
    for (const auto &c : kCommands) {
        if (lstrcmpiW(command.c_str(), c.name) != 0) continue;
        ULONG_PTR data = c.command == HELP_CONTEXT ? (ULONG_PTR)wcstoul(param.c_str(), nullptr, 10)
                         : c.command == HELP_KEY || c.command == HELP_PARTIALKEY ? (ULONG_PTR)param.c_str()
                                                                                 : 0;
        if (c.command == HELP_QUIT) return k.SetInt(1);  // nothing of ours is open
        // param outlives the WinHelpW call, so the pointer held in data stays valid for it.
        return k.SetInt(WinHelpW(ScriptWindow(k.c), file.c_str(), c.command, data) ? 1 : 0);
    }
    k.Fail(msg::WinHelpCommand);
}

// WinArrange(style): 1 cascade, 2 tile side by side, 3 tile one above the
// other, 4 arrange the minimized windows.
void WinArrange(Call &k) {
    switch (k.Int(1)) {
    // A null parent makes the cascade and tile calls act on the desktop's top-level windows.
    case 1: CascadeWindows(nullptr, 0, nullptr, 0, nullptr); break;
    case 2: TileWindows(nullptr, MDITILE_VERTICAL, nullptr, 0, nullptr); break;
    case 3: TileWindows(nullptr, MDITILE_HORIZONTAL, nullptr, 0, nullptr); break;
    case 4: ArrangeIconicWindows(GetDesktopWindow()); break;
    default: return k.Fail(msg::WinArrangeStyle);
    }
    k.SetInt(1);
}

// WinParmGet(action): the integer a system-parameter query gives;
// WinParmSet(action, value, update): sets it (value as uiParam), 1 or error.
void WinParmGet(Call &k) {
    int32_t v = 0;
    // The action code goes through unchanged with uiParam 0. The result is the integer the system
    // writes, and a false return fails the call.
    if (!SystemParametersInfoW((UINT)k.Int(1), 0, &v, 0)) return k.Fail(msg::WinParmFailed);
    k.SetInt(v);
}

void WinParmSet(Call &k) {
    std::wstring value(TitleArg(k, 2));
    // The value arrives as text and is parsed as a decimal number, so text that is not a number
    // gives 0. Argument 3 is passed as the update flags.
    UINT ui = (UINT)wcstol(value.c_str(), nullptr, 10);
    if (!SystemParametersInfoW((UINT)k.Int(1), ui, nullptr, (UINT)k.Int(3))) return k.Fail(msg::WinParmFailed);
    k.SetInt(1);
}

// WinResources(request): 0-2 the percentage of free system, graphics and
// user resources (no fixed resource heaps any more: 100); 3 and 4 the
// graphics and user objects this process holds.
void WinResources(Call &k) {
    int32_t r = k.Int(1);
    // Requests 0 to 2 always give 100.
    if (r >= 0 && r <= 2) return k.SetInt(100);
    if (r == 3) return k.SetInt((int32_t)GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    if (r == 4) return k.SetInt((int32_t)GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    k.Fail(msg::WinResourcesRequest);
}

// Snapshot(request): a picture on the clipboard; 0 the screen, 1 the
// foreground window, 2 its client area.
void Snapshot(Call &k) {
    int32_t r = k.Int(1);
    if (r < 0 || r > 2) return k.Fail(msg::SnapshotRequest);
    // Request 0 takes the primary screen. So do requests 1 and 2 when there is no foreground
    // window.
    RECT rc{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND fg = GetForegroundWindow();
    if (r == 1 && fg) GetWindowRect(fg, &rc);
    if (r == 2 && fg) {
        GetClientRect(fg, &rc);
        // The client rectangle is mapped to screen coordinates, which gives the area to copy.
        MapWindowPoints(fg, nullptr, reinterpret_cast<POINT *>(&rc), 2);
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // An empty area returns without a result and leaves the clipboard untouched.
    if (w <= 0 || h <= 0) return;
    HDC screen = GetDC(nullptr), mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    // The bitmap is selected out of the memory DC before that DC is deleted, so the bitmap can be
    // handed on.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    bool ok = false;
    if (OpenClipboard(ScriptWindow(k.c))) {
        EmptyClipboard();
        // Once SetClipboardData succeeds, the clipboard owns the bitmap. It is deleted here only
        // when it was not handed over, including when the clipboard could not be opened.
        ok = SetClipboardData(CF_BITMAP, bmp) != nullptr;
        CloseClipboard();
    }
    if (!ok) DeleteObject(bmp);
    k.SetInt(ok ? 1 : 0);
}

// FindWindow(class): the title of the first top-level window of a class,
// "" when there is none.
void FindWindowFn(Call &k) {
    std::wstring cls(TitleArg(k, 1));
    // The class must match exactly, and the title is not filtered.
    HWND h = FindWindowW(cls.c_str(), nullptr);
    SetW(k, h ? ReadTitle(h) : std::wstring());
}

// Messages whose lparam (or, for the selection queries, wparam) the
// system reads or writes as a pointer.
bool PointerMessage(UINT m) {
    // SendMessageT uses this to refuse a nonzero integer as the pointer argument of these
    // messages; 0 still goes through for any of them.
    switch (m) {
    case WM_CREATE: case WM_NCCREATE: case WM_SETTEXT: case WM_GETTEXT: case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_NCCALCSIZE: case WM_DRAWITEM:
    case WM_MEASUREITEM: case WM_DELETEITEM: case WM_COMPAREITEM: case WM_COPYDATA: case WM_NOTIFY:
    case WM_HELP: case WM_STYLECHANGING: case WM_STYLECHANGED: case WM_MDICREATE: case WM_SETTINGCHANGE:
    case WM_DEVMODECHANGE:
    case EM_GETSEL: case EM_GETRECT: case EM_SETRECT: case EM_SETRECTNP: case EM_GETLINE: case EM_REPLACESEL:
    case EM_SETTABSTOPS:
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_FINDSTRING: case LB_FINDSTRINGEXACT: case LB_SELECTSTRING:
    case LB_DIR: case LB_ADDFILE: case LB_GETTEXT: case LB_GETITEMRECT: case LB_GETSELITEMS: case LB_SETTABSTOPS:
    case CB_ADDSTRING: case CB_INSERTSTRING: case CB_FINDSTRING: case CB_FINDSTRINGEXACT: case CB_SELECTSTRING:
    case CB_DIR: case CB_GETLBTEXT: case CB_GETEDITSEL: case CB_GETDROPPEDCONTROLRECT:
        return true;
    default:
        return false;
    }
}

// SendMessageA/W(title, message, wparam, lparam): sends to the window found
// by the title rules (no retries); a string lparam is passed as a pointer
// to a copy of its text in the function's width, in a buffer of at least
// 64 K characters that the window may write into (a text request's size
// is held to it). An integer (other than 0) where the system expects a
// pointer is not sent: the result is 0. Hung windows are given 5 s.
template <bool Wide>
void SendMessageT(Call &k) {
    constexpr size_t kRoom = 65536;
    std::wstring t(TitleArg(k, 1));
    HWND h = FindOnce(k.c, t);
    if (!h) return;
    const UINT message = (UINT)k.Int(2);
    // wparam is the argument's 32 bits, zero-extended, so -1 becomes 0xFFFFFFFF rather than a
    // 64-bit value with all bits set.
    WPARAM wp = (WPARAM)(uint32_t)k.Int(3);
    VorelValue &lp = k.Arg(4);
    std::vector<char> a;
    std::vector<wchar_t> w;
    LPARAM l = 0;
    if (lp.v.kind & (VK_STRING | VK_WSTRING)) {
        std::wstring text = lp.v.kind & VK_WSTRING ? std::wstring(lp.v.wstr ? HeapWStr(k.c, lp.v.wstr) : L"")
                                                   : text::ToWideText(CP_ACP, lp.v.str ? HeapStr(k.c, lp.v.str) : "");
        if (Wide) {
            // The zero-filled buffer holds the larger of the text plus its terminator and kRoom
            // characters. The copied text is therefore always terminated.
            w.assign(std::max(text.size() + 1, kRoom), L'\0');
            std::copy(text.begin(), text.end(), w.begin());
            l = (LPARAM)w.data();
        } else {
            // This first call only measures the ANSI length. When n is 0 the buffer stays all
            // zero.
            int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
            a.assign(std::max((size_t)n + 1, kRoom), '\0');
            if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), a.data(), n, nullptr, nullptr);
            l = (LPARAM)a.data();
        }
        // Example: WM_GETTEXT with wparam 100000 is lowered to 65536, the guaranteed buffer size.
        if (message == WM_GETTEXT && wp > kRoom) wp = kRoom;
    } else {
        int32_t i;
        // When the argument cannot be read as an integer, nothing is sent and there is no result.
        if (!k.AsInt(4, i)) return;
        if (i != 0 && PointerMessage(message)) return;
        l = i;
    }
    // For these selection queries only a wparam of 0 is sent. Any other wparam ends the call
    // without a result.
    if ((message == EM_GETSEL || message == CB_GETEDITSEL) && wp) return;
    DWORD_PTR r = 0;
    if (Wide) SendMessageTimeoutW(h, message, wp, l, SMTO_ABORTIFHUNG, 5000, &r);
    else SendMessageTimeoutA(h, message, wp, l, SMTO_ABORTIFHUNG, 5000, &r);
    // The result is cut to 32 bits. A send that timed out or was aborted leaves r at 0.
    k.SetInt((int32_t)r);
}

// Each keyword maps to its handler. winactivchild and winactivechild share one handler, and the
// two SendMessage forms differ only in their template argument.
const FamilyRow kRows[] = {
    {kw::winactivate, WinActivate},       {kw::winactivchild, WinActivChild},
    {kw::winactivechild, WinActivChild},  {kw::winclose, WinClose},
    {kw::winclosenot, WinCloseNot},       {kw::winhide, WinHide},
    {kw::winiconize, WinIconize},         {kw::winzoom, WinZoom},
    {kw::winshow, WinShow},               {kw::winexist, WinExist},
    {kw::winexistchild, WinExistChild},   {kw::winstate, WinState},
    {kw::wintitle, WinTitle},             {kw::wingetactive, WinGetActive},
    {kw::winname, WinName},               {kw::winidget, WinIdGet},
    {kw::winexename, WinExeName},         {kw::winisdos, WinIsDos},
    {kw::windowontop, WindowOnTop},       {kw::winplace, WinPlace},
    {kw::winplacechild, WinPlaceChild},   {kw::winposition, WinPosition},
    {kw::winpositionchild, WinPositionChild}, {kw::winplaceget, WinPlaceGet},
    {kw::winplaceset, WinPlaceSet},       {kw::winitemize, WinItemize},
    {kw::winitemnameid, WinItemNameId},   {kw::winitemchild, WinItemChild},
    {kw::winitemizeex, WinItemizeEx},     {kw::winitemprocid, WinItemProcId},
    {kw::winwaitexist, WinWaitExist},     {kw::winwaitchild, WinWaitChild},
    {kw::winwaitclose, WinWaitClose},     {kw::winwaitready, WinWaitReady},
    {kw::winconfig, WinConfig},           {kw::winsysinfo, WinSysInfo},
    {kw::winmetrics, WinMetrics},         {kw::winversion, WinVersion},
    {kw::winhelp, WinHelp},               {kw::winarrange, WinArrange},
    {kw::winparmget, WinParmGet},         {kw::winparmset, WinParmSet},
    {kw::winresources, WinResources},     {kw::snapshot, Snapshot},
    {kw::findwindow, FindWindowFn},       {kw::sendmessagea, SendMessageT<false>},
    {kw::sendmessagew, SendMessageT<true>},
};

}  // namespace

namespace win {

ScreenMetrics CurrentScreenMetrics() {
    RECT work{};
    // workBottom is the bottom of the work area, which leaves out bars docked to the screen edge.
    // The sizes come from the primary display.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return ScreenMetrics{GetSystemMetrics(SM_CMONITORS), GetSystemMetrics(SM_CXSCREEN),
                         GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CXMIN),
                         GetSystemMetrics(SM_CYMIN), (int)work.bottom};
}

RECT PlaceRect(const ScreenMetrics &m, int32_t left, int32_t top, int32_t right, int32_t bottom,
               const RECT &current) {
    // Virtual coordinates are thousandths of the screen, so a pixel value is value * extent /
    // 1000. With one monitor, inputs are clamped to -1000..2000. The window is then kept at least
    // minWidth by minHeight and on screen by that much. Example: a 1920-wide screen with left 500
    // and right 750 gives L = 960 and W = 480.
    const int64_t curW = current.right - current.left, curH = current.bottom - current.top;
    const bool one = m.monitors <= 1;
    auto clamp = [one](int64_t v) { return one ? (v < -1000 ? -1000 : v > 2000 ? 2000 : v) : v; };
    // The special values first: clamping would turn them into 2000.
    int64_t L = (int64_t)clamp(left) * m.width / 1000, T = (int64_t)clamp(top) * m.height / 1000;
    // kNoResize keeps the current width. Otherwise right is an edge, and the width is its pixel
    // position minus L.
    int64_t W = right == kNoResize ? curW : (int64_t)clamp(right) * m.width / 1000 - L;
    int64_t H = bottom == kNoResize    ? curH
                : bottom == kAboveIcons ? m.workBottom - T
                                        : (int64_t)clamp(bottom) * m.height / 1000 - T;
    if (one) {
        L = std::min<int64_t>(L, m.width - m.minWidth);
        T = std::min<int64_t>(T, m.height - m.minHeight);
        W = std::clamp<int64_t>(W, m.minWidth, std::max<int64_t>(m.minWidth, m.width));
        H = std::clamp<int64_t>(H, m.minHeight, std::max<int64_t>(m.minHeight, m.height));
        // After the size clamp, L >= minWidth - W keeps the right edge at or beyond minWidth.
        // Likewise, the earlier L <= width - minWidth keeps the left edge at least minWidth from
        // the screen's right side.
        L = std::max<int64_t>(L, m.minWidth - W);
        T = std::max<int64_t>(T, m.minHeight - H);
    }
    // Edges are worked out in 64 bits, then held within half the int32 range before they become
    // LONG.
    auto fit = [](int64_t v) { return (LONG)std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2); };
    return RECT{fit(L), fit(T), fit(L + W), fit(T + H)};
}

}  // namespace win

// Registers the rows above as the family named windows.
VOREL_FAMILY(windows, FamilyDef("windows").Rows(kRows));

}  // namespace vorel
