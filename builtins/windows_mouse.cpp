// The mouse: where the cursor is and what is under it, moving it (at once
// or travelling), clicking, and clicking a button by its text.
#include "windows_common.h"

#include "control.h"
#include "pump.h"

#include <cwchar>

namespace vorel {

using namespace win;

namespace {

void SetW(Call &k, const std::wstring &s) { k.SetText<wchar_t>(std::wstring_view(s)); }

int ScreenW() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenH() { return GetSystemMetrics(SM_CYSCREEN); }

std::wstring Pair(int64_t x, int64_t y) {
    wchar_t buf[48];
    swprintf(buf, 48, L"%lld %lld", (long long)x, (long long)y);
    return buf;
}

// ---------------------------------------------------------------------------
// MouseInfo.

int ButtonDigit(bool honourSwap) {
    auto down = [&](int vk) {
        return (GetKeyState(vk) & 0x8000) || (honourSwap && (GetAsyncKeyState(vk) & 0x8000));
    };
    bool swapped = honourSwap && GetSystemMetrics(SM_SWAPBUTTON);
    bool left = down(swapped ? VK_RBUTTON : VK_LBUTTON), right = down(swapped ? VK_LBUTTON : VK_RBUTTON);
    return (left ? 4 : 0) + (down(VK_MBUTTON) ? 2 : 0) + (right ? 1 : 0);
}

void MouseInfo(Call &k) {
    int32_t request = k.Int(1);
    if (request < 0 || request > 10) return k.Fail(msg::MouseInfoRequest);
    POINT pt;
    GetCursorPos(&pt);
    HWND under = WindowFromPoint(pt);
    HWND top = under ? GetAncestor(under, GA_ROOT) : nullptr;
    switch (request) {
    case 0: return SetW(k, under ? ReadTitle(under) : L"");
    case 1: return SetW(k, top ? ReadTitle(top) : L"");
    case 2: return SetW(k, Pair(ToVirtual(pt.x, ScreenW()), ToVirtual(pt.y, ScreenH())));
    case 3: return SetW(k, Pair(pt.x, pt.y));
    case 4: return SetW(k, std::to_wstring(ButtonDigit(false)));
    case 8: return SetW(k, std::to_wstring(ButtonDigit(true)));
    case 9: return SetW(k, top ? MakeWindowId<wchar_t>(top) : L"");
    case 10: {
        HWND h = top;
        if (top) {
            POINT cp = pt;
            ScreenToClient(top, &cp);
            HWND child = ChildWindowFromPointEx(top, cp, CWP_SKIPINVISIBLE);
            if (child) h = child;
        }
        return SetW(k, h ? ReadTitle(h) : L"");
    }
    default: break;
    }
    // 5-7: relative to the top-level window.
    if (!top) return SetW(k, L"0 0");
    if (request == 7) {
        RECT r;
        GetWindowRect(top, &r);
        return SetW(k, Pair(ToVirtual(pt.x - r.left, ScreenW()), ToVirtual(pt.y - r.top, ScreenH())));
    }
    POINT cp = pt;
    ScreenToClient(top, &cp);
    if (request == 5) return SetW(k, Pair(ToVirtual(cp.x, ScreenW()), ToVirtual(cp.y, ScreenH())));
    RECT cr;
    GetClientRect(top, &cr);
    SetW(k, Pair(ToVirtual(cp.x, cr.right), ToVirtual(cp.y, cr.bottom)));
}

// ---------------------------------------------------------------------------
// Synthesized input.

void KeyEvent(uint8_t vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

// An absolute move to pixel (x, y) of the virtual desktop, half a pixel in.
void MoveEvent(int x, int y, DWORD extra = 0) {
    int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (vw <= 0 || vh <= 0) vw = ScreenW(), vh = ScreenH(), vx = vy = 0;
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = (LONG)(((int64_t)(x - vx) * 2 + 1) * 65535 / (2 * (int64_t)vw));
    in.mi.dy = (LONG)(((int64_t)(y - vy) * 2 + 1) * 65535 / (2 * (int64_t)vh));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | extra;
    SendInput(1, &in, sizeof in);
}

void ButtonEvent(int button, bool up) {  // 0 left, 1 right, 2 middle
    static const DWORD kDown[3] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN};
    static const DWORD kUp[3] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};
    POINT pt;
    GetCursorPos(&pt);
    MoveEvent(pt.x, pt.y, up ? kUp[button] : kDown[button]);
}

void HoldKeys(int32_t mods, bool up) {
    if (!up) {
        if (mods & 1) KeyEvent(VK_CONTROL, false);
        if (mods & 2) KeyEvent(VK_SHIFT, false);
    } else {
        if (mods & 2) KeyEvent(VK_SHIFT, true);
        if (mods & 1) KeyEvent(VK_CONTROL, true);
    }
}

void HoldButtons(int32_t held, bool up) {
    for (int b = 0; b < 3; ++b)
        if (held & (4 << b)) ButtonEvent(b, up);
}

// ---------------------------------------------------------------------------
// MouseClick.

void MouseClick(Call &k) {
    int32_t type = k.Int(1), mods = k.Int(2);
    int button;
    bool twice;
    switch (type) {
    case 513: button = 0; twice = false; break;
    case 515: button = 0; twice = true; break;
    case 516: button = 1; twice = false; break;
    case 518: button = 1; twice = true; break;
    case 519: button = 2; twice = false; break;
    case 521: button = 2; twice = true; break;
    default: return k.Fail(msg::MouseBadClickType);
    }
    POINT pt;
    GetCursorPos(&pt);
    HWND h = WindowFromPoint(pt);
    if (!h) return k.Fail(msg::MouseNoWindow);
    ActivateWindow(k.c, GetAncestor(h, GA_ROOT));
    if (!twice) {
        HoldKeys(mods, false);
        HoldButtons(mods, false);
        ButtonEvent(button, false);
        WaitWithPump(k.c, (DWORD)std::max<int32_t>(0, MouseDelayMs(k.c)));
        ButtonEvent(button, true);
        HoldButtons(mods, true);
        HoldKeys(mods, true);
    } else {
        // Posted: down, up, double-click, up (non-client forms outside the
        // client area).
        static const UINT kClient[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                           {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                           {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
        static const UINT kNonClient[3][3] = {{WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK},
                                              {WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK},
                                              {WM_NCMBUTTONDOWN, WM_NCMBUTTONUP, WM_NCMBUTTONDBLCLK}};
        static const WPARAM kFlag[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
        POINT cp = pt;
        ScreenToClient(h, &cp);
        RECT cr;
        GetClientRect(h, &cr);
        WPARAM keys = (mods & 1 ? MK_CONTROL : 0) | (mods & 2 ? MK_SHIFT : 0);
        if (PtInRect(&cr, cp)) {
            LPARAM at = MAKELPARAM(cp.x, cp.y);
            PostMessageW(h, kClient[button][0], keys | kFlag[button], at);
            PostMessageW(h, kClient[button][1], keys, at);
            PostMessageW(h, kClient[button][2], keys | kFlag[button], at);
            PostMessageW(h, kClient[button][1], keys, at);
        } else {
            DWORD_PTR hit = HTNOWHERE;
            SendMessageTimeoutW(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y), SMTO_ABORTIFHUNG, 1000, &hit);
            LPARAM at = MAKELPARAM(pt.x, pt.y);
            for (int i : {0, 1, 2, 1}) PostMessageW(h, kNonClient[button][i], hit, at);
        }
        PumpMessages(k.c, true);
    }
    k.SetInt(1);
}

// ---------------------------------------------------------------------------
// Moving.

// The origin of coordinates: the child's corner if named, else the
// parent's, else the screen's. False with `error` set when a window is
// missing.
bool Origin(Context *c, const std::wstring &parent, const std::wstring &child, bool retries, POINT &at,
            unsigned &error) {
    at = POINT{0, 0};
    error = 0;
    if (!child.empty() && parent.empty()) {
        error = msg::MouseChildNoParent;
        return false;
    }
    if (parent.empty()) return true;
    HWND p = nullptr, ch = nullptr;
    DWORD start = GetTickCount();
    for (;;) {
        p = FindOnce(c, parent);
        ch = p && !child.empty() ? FindChildByTitle(c, p, child) : nullptr;
        if (p && (child.empty() || ch)) break;
        if (!retries || c->stopRequested ||
            (int64_t)(GetTickCount() - start) >= (int64_t)WindowRetrySeconds(c) * 1000)
            break;
        WaitWithPump(c, 100);
    }
    if (!p) error = msg::MouseParentNotFound;
    else if (!child.empty() && !ch) error = msg::MouseChildNotFound;
    if (error) return false;
    RECT r;
    GetWindowRect(ch ? ch : p, &r);
    at = POINT{r.left, r.top};
    return true;
}

void MouseMove(Call &k) {
    std::wstring parent = ArgW(k, 3), child = ArgW(k, 4);
    if (k.Failed()) return;
    POINT o;
    unsigned error;
    if (!Origin(k.c, parent, child, false, o, error)) return k.Fail(error);
    SetCursorPos(o.x + ToPixels(k.Int(1), ScreenW()), o.y + ToPixels(k.Int(2), ScreenH()));
    k.SetInt(1);
}

void MouseCoords(Call &k) {
    std::wstring parent = ArgW(k, 1), child = ArgW(k, 2);
    if (k.Failed()) return;
    POINT o;
    unsigned error;
    if (!Origin(k.c, parent, child, false, o, error)) return k.Fail(msg::MouseCoordsFailed);
    POINT pt;
    GetCursorPos(&pt);
    SetW(k, Pair(ToVirtual(pt.x - o.x, ScreenW()), ToVirtual(pt.y - o.y, ScreenH())));
}

// ---------------------------------------------------------------------------
// MouseClickBtn.

std::wstring CleanButtonText(std::wstring s) {
    size_t b = s.find_first_not_of(L" \t");
    s = b == std::wstring::npos ? std::wstring() : s.substr(b);
    std::wstring out;
    for (wchar_t ch : s)
        if (ch != L'&') out.push_back(ch);
    while (!out.empty() && out.back() == L' ') out.pop_back();
    return out;
}

struct ButtonSearch {
    const std::wstring *text;
    HWND found;
};

BOOL CALLBACK MatchButton(HWND h, LPARAM lp) {
    auto *s = reinterpret_cast<ButtonSearch *>(lp);
    std::wstring t = CleanButtonText(ReadTitle(h));
    if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, t.c_str(), (int)t.size(), s->text->c_str(),
                       (int)s->text->size()) == CSTR_EQUAL) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

void MouseClickBtn(Call &k) {
    std::wstring parent = ArgW(k, 1), child = ArgW(k, 2), text = CleanButtonText(ArgW(k, 3));
    if (k.Failed()) return;
    if (parent.empty()) return k.Fail(msg::MouseButtonNotFound);
    HWND p = FindOnce(k.c, parent);
    HWND base = p && !child.empty() ? FindChildByTitle(k.c, p, child) : p;
    ButtonSearch s{&text, nullptr};
    if (base) EnumChildWindows(base, MatchButton, reinterpret_cast<LPARAM>(&s));
    if (!s.found) return k.Fail(msg::MouseButtonNotFound);
    ActivateWindow(k.c, p);
    DWORD_PTR r;
    SendMessageTimeoutW(s.found, WM_MOUSEACTIVATE, (WPARAM)p, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), SMTO_ABORTIFHUNG,
                        1000, &r);
    PostMessageW(s.found, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostMessageW(s.found, WM_LBUTTONUP, 0, 0);
    PumpMessages(k.c, true);
    k.SetInt(1);
}

// ---------------------------------------------------------------------------
// MousePlay.

void MousePlay(Call &k) {
    std::wstring coords = ArgW(k, 1), parent = ArgW(k, 2), child = ArgW(k, 3);
    if (k.Failed()) return;
    int32_t flags = k.Int(4);
    double seconds;
    VorelValue &sv = k.Arg(5);
    if (sv.v.kind & VK_FLOAT) seconds = sv.v.d;
    else {
        int32_t i;
        if (!k.AsInt(5, i)) return;
        seconds = i;
    }
    if (!(seconds >= 0 && seconds < 999999)) return k.Fail(msg::MousePlayDelay);
    long long x, y;
    wchar_t extra;
    if (swscanf(coords.c_str(), L"%lld %lld %lc", &x, &y, &extra) != 2) return k.Fail(msg::MousePlayCoords);
    POINT o;
    unsigned error;
    if (!Origin(k.c, parent, child, true, o, error)) return k.Fail(error ? error : msg::MousePlayFailed);
    const int tx = o.x + ToPixels(x, ScreenW()), ty = o.y + ToPixels(y, ScreenH());
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int32_t keys = flags & 3;
    const int32_t clicks = flags & (32 | 64 | 128 | 256 | 512 | 1024);
    int64_t ms = (int64_t)(seconds * 1000);
    if (keys) ms -= 100;
    if (clicks) ms -= MouseDelayMs(k.c);
    if (ms < 0) ms = 0;
    POINT from;
    GetCursorPos(&from);
    HoldKeys(keys, false);
    int held = flags & (4 | 8 | 16);
    if (swapped) held = (held & 16) | (held & 4 ? 8 : 0) | (held & 8 ? 4 : 0);
    HoldButtons(held, false);
    const int64_t steps = std::max<int64_t>(1, ms / 10);
    DWORD start = GetTickCount();
    for (int64_t i = 1; i <= steps && !k.c->stopRequested; ++i) {
        MoveEvent((int)(from.x + (tx - from.x) * i / steps), (int)(from.y + (ty - from.y) * i / steps));
        int64_t due = ms * i / steps, now = (int64_t)(GetTickCount() - start);
        if (due > now) WaitWithPump(k.c, (DWORD)(due - now));
        else PumpMessages(k.c, true);
    }
    HoldButtons(held, true);
    // Clicks: left, middle, right (exchanged when the buttons are swapped).
    const struct {
        int32_t one, two;
        int button;
    } kClicks[] = {{32, 64, swapped ? 1 : 0}, {128, 256, 2}, {512, 1024, swapped ? 0 : 1}};
    for (const auto &c : kClicks) {
        int times = flags & c.two ? 2 : flags & c.one ? 1 : 0;
        for (int t = 0; t < times; ++t) {
            ButtonEvent(c.button, false);
            WaitWithPump(k.c, (DWORD)std::max<int32_t>(0, MouseDelayMs(k.c)));
            ButtonEvent(c.button, true);
        }
    }
    if (keys) {
        WaitWithPump(k.c, 100);
        HoldKeys(keys, true);
    }
    PumpMessages(k.c, true);
    k.SetInt(1);
}

const FamilyRow kRows[] = {
    {kw::mouseinfo, MouseInfo},   {kw::mouseclick, MouseClick},       {kw::mousemove, MouseMove},
    {kw::mousecoords, MouseCoords}, {kw::mouseclickbtn, MouseClickBtn}, {kw::mouseplay, MousePlay},
};

}  // namespace

VOREL_FAMILY(windows_mouse, FamilyDef("windows_mouse").Rows(kRows));

}  // namespace vorel
