// Finding windows: the exported enumeration call-backs (ANSI and UTF-16
// twins), the search by title with its retries, child searches and
// activation. The call-backs get the engine context as their second
// argument and keep what they need in the family's search record.
#include "windows_common.h"

#include "control.h"
#include "pump.h"

#include <vector>

namespace vorel {

namespace win {

namespace {

template <class Ch>
struct TitleBuf {
    Ch text[kTitleMax + 1];
    size_t len;
};

template <class Ch>
std::basic_string_view<Ch> ReadInto(HWND h, TitleBuf<Ch> &b) {
    wchar_t w[kTitleMax + 1];
    int n = InternalGetWindowText(h, w, (int)kTitleMax + 1);
    if (n < 0) n = 0;
    if constexpr (sizeof(Ch) == 2) {
        memcpy(b.text, w, (size_t)n * sizeof(wchar_t));
        b.len = (size_t)n;
    } else {
        int m = n ? WideCharToMultiByte(CP_ACP, 0, w, n, b.text, (int)kTitleMax, nullptr, nullptr) : 0;
        b.len = m > 0 ? (size_t)m : 0;
    }
    b.text[b.len] = 0;
    return {b.text, b.len};
}

template <class Ch>
std::basic_string_view<Ch> Pattern(const SearchState &s) {
    return {static_cast<const Ch *>(s.pattern), s.patternLen};
}

template <class Ch>
void AddItem(SearchState &s, HWND h, std::basic_string_view<Ch> title) {
    auto *out = static_cast<WindowList *>(s.list);
    WindowItem item{h, {}};
    if constexpr (sizeof(Ch) == 2) item.title.assign(title);
    else item.title = text::ToWideText(CP_ACP, std::string(title).c_str());
    out->push_back(std::move(item));
}

// The title matcher over top-level windows: stops at the first match.
template <class Ch>
BOOL FuncxT(HWND h, LPARAM lp) {
    auto &s = Search(reinterpret_cast<Context *>(lp));
    TitleBuf<Ch> b;
    if (TitleMatches<Ch>(ReadInto(h, b), Pattern<Ch>(s))) {
        s.found = h;
        return FALSE;
    }
    return TRUE;
}

template <class Ch>
BOOL DaChildT(HWND h, LPARAM lp) {
    auto &s = Search(reinterpret_cast<Context *>(lp));
    TitleBuf<Ch> b;
    if (TitleMatches<Ch>(ReadInto(h, b), Pattern<Ch>(s), true)) {
        s.found = h;
        return FALSE;
    }
    return TRUE;
}

// Window lists: titled windows (hidden included) except "WinOldAp"; with a
// pattern (WinItemizeEx) only matching ones, visible ones unless `hidden`,
// stopping after the first unless `multiple`.
template <class Ch>
BOOL ItemT(HWND h, LPARAM lp) {
    auto &s = Search(reinterpret_cast<Context *>(lp));
    TitleBuf<Ch> b;
    auto title = ReadInto(h, b);
    if (title.empty()) return TRUE;
    static constexpr Ch kOld[] = {'W', 'i', 'n', 'O', 'l', 'd', 'A', 'p'};
    if (!s.child && title == std::basic_string_view<Ch>(kOld, 8)) return TRUE;
    if (s.filtered) {
        if (!s.hidden && !IsWindowVisible(h)) return TRUE;
        if (s.patternLen && !TitleMatches<Ch>(title, Pattern<Ch>(s), s.child)) return TRUE;
    }
    AddItem<Ch>(s, h, title);
    return s.multiple || !s.filtered ? TRUE : FALSE;
}

// Windows of one process, by the flags of WinItemProcId.
template <class Ch>
BOOL FromProcIdT(HWND h, LPARAM lp) {
    auto &s = Search(reinterpret_cast<Context *>(lp));
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != s.processId) return TRUE;
    TitleBuf<Ch> b;
    auto title = ReadInto(h, b);
    if (title.empty() && !(s.flags & 1)) return TRUE;
    if (!(s.flags & 2) && !IsWindowVisible(h)) return TRUE;
    if (!(s.flags & 4) && !IsWindowEnabled(h)) return TRUE;
    static constexpr Ch kOld[] = {'W', 'i', 'n', 'O', 'l', 'd', 'A', 'p'};
    if (!(s.flags & 8) && title == std::basic_string_view<Ch>(kOld, 8)) return TRUE;
    AddItem<Ch>(s, h, title);
    return TRUE;
}

// WinCloseNot: visible, titled top-level windows (whole titles compared)
// that match none of the kept titles and are not the script's own window.
template <class Ch>
BOOL CloseT(HWND h, LPARAM lp) {
    Context *c = reinterpret_cast<Context *>(lp);
    auto &s = Search(c);
    if (!IsWindowVisible(h) || h == s.skip) return TRUE;
    TitleBuf<Ch> b;
    auto title = ReadInto(h, b);
    static constexpr Ch kOld[] = {'W', 'i', 'n', 'O', 'l', 'd', 'A', 'p'};
    if (title.empty() || title == std::basic_string_view<Ch>(kOld, 8)) return TRUE;
    const auto *keep = static_cast<const std::vector<std::basic_string<Ch>> *>(s.keep);
    for (const auto &k : *keep) {
        HWND id;
        if (DecodeWindowId<Ch>(k, id)) {
            if (id == h) return TRUE;
        } else if (TitleMatches<Ch>(title, k)) {
            return TRUE;
        }
    }
    AddItem<Ch>(s, h, title);
    return TRUE;
}

}  // namespace

SearchState &Search(Context *c) { return FamilyState<SearchState>(c); }

std::wstring ReadTitle(HWND h) {
    TitleBuf<wchar_t> b;
    return std::wstring(ReadInto(h, b));
}

std::string ReadTitleA(HWND h) {
    TitleBuf<char> b;
    return std::string(ReadInto(h, b));
}

HWND ScriptWindow(Context *c) {
    HWND h = c->hostWindow;
    if (!h || !IsWindow(h)) return nullptr;
    HWND parent = GetParent(h);
    return parent ? parent : h;
}

HWND FindOnce(Context *c, std::wstring_view title) {
    if (title.empty()) return ScriptWindow(c);
    HWND h;
    if (DecodeWindowId<wchar_t>(title, h)) return h;
    SearchState saved = Search(c);  // a search may run inside another's call-back
    auto &s = Search(c);
    s = SearchState{};
    s.pattern = title.data();
    s.patternLen = title.size();
    EnumWindows(reinterpret_cast<WNDENUMPROC>(WinEnumFuncxW), reinterpret_cast<LPARAM>(c));
    HWND found = s.found;
    Search(c) = saved;
    return found;
}

HWND FindWindowByTitle(Context *c, std::wstring_view title, bool retries) {
    HWND h = FindOnce(c, title);
    if (h || !retries || title.empty()) return h;
    HWND id;
    if (DecodeWindowId<wchar_t>(title, id)) return nullptr;
    for (int32_t left = WindowRetrySeconds(c); left > 0 && !c->stopRequested; --left) {
        WaitWithPump(c, 1000);
        if (c->stopRequested) break;
        if ((h = FindOnce(c, title))) return h;
    }
    return nullptr;
}

HWND FindChildByTitle(Context *c, HWND parent, std::wstring_view title) {
    if (!parent || title.empty()) return nullptr;
    HWND h;
    if (DecodeWindowId<wchar_t>(title, h)) return h && IsChild(parent, h) ? h : nullptr;
    SearchState saved = Search(c);
    auto &s = Search(c);
    s = SearchState{};
    s.pattern = title.data();
    s.patternLen = title.size();
    EnumChildWindows(parent, reinterpret_cast<WNDENUMPROC>(WinEnumDaChildW), reinterpret_cast<LPARAM>(c));
    HWND found = s.found;
    Search(c) = saved;
    return found;
}

WindowList ListWindows(Context *c, HWND parent, const SearchState &how, bool procFilter) {
    WindowList out;
    SearchState saved = Search(c);
    auto &s = Search(c);
    s = how;
    s.list = &out;
    auto proc = procFilter ? reinterpret_cast<WNDENUMPROC>(WinEnumFromProcIdW) : reinterpret_cast<WNDENUMPROC>(WinEnumItemW);
    if (parent) EnumChildWindows(parent, proc, reinterpret_cast<LPARAM>(c));
    else EnumWindows(proc, reinterpret_cast<LPARAM>(c));
    Search(c) = saved;
    return out;
}

WindowList WindowsToClose(Context *c, const std::vector<std::wstring> &keep) {
    WindowList out;
    SearchState saved = Search(c);
    auto &s = Search(c);
    s = SearchState{};
    s.list = &out;
    s.keep = &keep;
    s.skip = ScriptWindow(c);
    EnumWindows(reinterpret_cast<WNDENUMPROC>(WinEnumCloseW), reinterpret_cast<LPARAM>(c));
    Search(c) = saved;
    return out;
}

namespace {

struct OwnedSearch {
    HWND owner, found;
};

BOOL CALLBACK FindOwned(HWND h, LPARAM lp) {
    auto *o = reinterpret_cast<OwnedSearch *>(lp);
    if (h == o->owner || !IsWindowEnabled(h) || !IsWindowVisible(h)) return TRUE;
    for (HWND p = GetParent(h); p; p = GetParent(p)) {
        if (p == o->owner) {
            o->found = h;
            return FALSE;
        }
    }
    return TRUE;
}

// Gives the keyboard focus to `child` of a window of another thread by
// sharing that thread's input state for the moment.
void FocusChild(HWND window, HWND child) {
    if (!child) return;
    DWORD mine = GetCurrentThreadId(), theirs = GetWindowThreadProcessId(window, nullptr);
    bool attached = theirs != mine && AttachThreadInput(mine, theirs, TRUE);
    SetFocus(child);
    if (attached) AttachThreadInput(mine, theirs, FALSE);
}

}  // namespace

bool ActivateWindow(Context *c, HWND h) {
    if (!h || !IsWindow(h)) return false;
    if (IsWindowEnabled(h)) {
        SetForegroundWindow(h);
        FocusChild(h, GetTopWindow(h));
        WaitWithPump(c, 50);
        if (IsIconic(h)) {
            PostMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
            WaitWithPump(c, (DWORD)ActionDelayMs(c));
        }
        return true;
    }
    // Disabled: it owns a modal window; that one gets the focus.
    OwnedSearch o{h, nullptr};
    EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&o));
    SetForegroundWindow(h);
    WaitWithPump(c, 25);
    if (o.found) {
        SetForegroundWindow(o.found);
        FocusChild(o.found, GetTopWindow(o.found));
    }
    WaitWithPump(c, 50);
    return true;
}

}  // namespace win

}  // namespace vorel

using namespace vorel::win;

// The exported enumeration call-backs; the second argument is the engine
// context whose search record says what to look for.
extern "C" {
BOOL CALLBACK WinEnumFuncx(HWND h, LPARAM c) { return FuncxT<char>(h, c); }
BOOL CALLBACK WinEnumFuncxW(HWND h, LPARAM c) { return FuncxT<wchar_t>(h, c); }
BOOL CALLBACK WinEnumDaChild(HWND h, LPARAM c) { return DaChildT<char>(h, c); }
BOOL CALLBACK WinEnumDaChildW(HWND h, LPARAM c) { return DaChildT<wchar_t>(h, c); }
BOOL CALLBACK WinEnumItem(HWND h, LPARAM c) { return ItemT<char>(h, c); }
BOOL CALLBACK WinEnumItemW(HWND h, LPARAM c) { return ItemT<wchar_t>(h, c); }
BOOL CALLBACK WinEnumItemAndId(HWND h, LPARAM c) { return ItemT<char>(h, c); }
BOOL CALLBACK WinEnumItemAndIdW(HWND h, LPARAM c) { return ItemT<wchar_t>(h, c); }
BOOL CALLBACK WinEnumFromProcId(HWND h, LPARAM c) { return FromProcIdT<char>(h, c); }
BOOL CALLBACK WinEnumFromProcIdW(HWND h, LPARAM c) { return FromProcIdT<wchar_t>(h, c); }
BOOL CALLBACK WinEnumClose(HWND h, LPARAM c) { return CloseT<char>(h, c); }
BOOL CALLBACK WinEnumCloseW(HWND h, LPARAM c) { return CloseT<wchar_t>(h, c); }

// For each of the three class names the caller holds, records '2' or '1'
// as the last child found with that class is visible or not.
BOOL CALLBACK WinEnumChildClasses(HWND h, LPARAM lp) {
    auto &s = vorel::win::Search(reinterpret_cast<vorel::Context *>(lp));
    auto *classes = static_cast<vorel::win::ChildClasses *>(s.list);
    wchar_t name[256];
    if (!classes || !GetClassNameW(h, name, 256)) return TRUE;
    for (int i = 0; i < 3; ++i)
        if (classes->names[i] && lstrcmpiW(classes->names[i], name) == 0)
            classes->state[i] = IsWindowVisible(h) ? '2' : '1';
    return TRUE;
}

// Makes every minimized top-level window repaint itself.
BOOL CALLBACK WinEnumXXXIcon(HWND h, LPARAM) {
    if (IsIconic(h)) InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}
}
