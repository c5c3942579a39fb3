// Keys: typing key strings into the foreground window (SendKey and its
// window-finding forms), the toggle keys, key states, waiting for keys, and
// choosing menu items (SendMenusTo).
#include "windows_common.h"

#include "control.h"
#include "pump.h"

#include <cwctype>

namespace vorel {

using namespace win;

namespace {

// ---------------------------------------------------------------------------
// Key names.

constexpr uint8_t kKeypadEnter = 0;  // stands for Enter on the keypad

struct KeyName {
    const char *name;
    uint8_t vk;
    bool waitable;  // also a key WaitForKey accepts
};

const KeyName kKeyNames[] = {
    {"BACKSPACE", 0x08, true}, {"BS", 0x08, true},       {"CANCEL", 0x03, false},  {"CAPSLOCK", 0x14, false},
    {"CLEAR", 0x0C, true},     {"DELETE", 0x2E, true},   {"DEL", 0x2E, true},      {"DOWN", 0x28, true},
    {"UP", 0x26, true},        {"LEFT", 0x25, true},     {"RIGHT", 0x27, true},    {"END", 0x23, true},
    {"HOME", 0x24, true},      {"ENTER", 0x0D, true},    {"ESCAPE", 0x1B, true},   {"ESC", 0x1B, true},
    {"HELP", 0x2F, true},      {"INSERT", 0x2D, true},   {"INS", 0x2D, true},      {"NUMLOCK", 0x90, false},
    {"PAUSE", 0x13, false},    {"PGDN", 0x22, true},     {"PGUP", 0x21, true},     {"PRTSC", 0x2C, true},
    {"TAB", 0x09, true},       {"SPACE", 0x20, true},    {"SP", 0x20, true},       {"SHIFT", 0x10, false},
    {"CTRL", 0x11, false},     {"MENU", 0x12, false},    {"ALT", 0x12, false},     {"NUMPAD*", 0x6A, true},
    {"NUMPAD+", 0x6B, true},   {"NUMPAD-", 0x6D, true},  {"NUMPAD.", 0x6E, true},  {"NUMPAD/", 0x6F, true},
    {"NUMPAD~", kKeypadEnter, false}, {"LALT", 0xA4, false}, {"RALT", 0xA5, false}, {"LCONTROL", 0xA2, false},
    {"RCONTROL", 0xA3, false}, {"LSHIFT", 0xA0, false},  {"RSHIFT", 0xA1, false},  {"LWIN", 0x5B, false},
    {"RWIN", 0x5C, false},     {"APPS", 0x5D, false},
};

// The modifiers in the order they are pressed.
constexpr uint8_t kModifierKeys[12] = {0x10, 0xA0, 0xA1, 0x11, 0xA2, 0xA3, 0x5B, 0x5C, 0x5D, 0x12, 0xA4, 0xA5};
enum : uint16_t { kShift = 1 << 0, kCtrl = 1 << 3, kAlt = 1 << 9 };
constexpr uint16_t kAltKeys = (1 << 9) | (1 << 10) | (1 << 11);

std::string Upper(std::wstring_view s) {
    std::string u;
    for (wchar_t w : s) u.push_back(w < 128 ? (char)towupper(w) : '\x7f');
    return u;
}

// A key name (upper-cased): its code (-1 unknown), or a starred modifier.
int LookUpName(const std::string &name, bool forWait, uint16_t *starred) {
    if (!forWait && name.size() > 1 && name[0] == '*') {
        std::string rest = name.substr(1);
        for (int i = 0; i < 12; ++i)
            for (const auto &kn : kKeyNames)
                if (rest == kn.name && kn.vk == kModifierKeys[i] && rest != "SHIFT" && rest != "CTRL" &&
                    rest != "ALT" && rest != "MENU") {
                    *starred = (uint16_t)(1 << i);
                    return -2;
                }
        return -1;
    }
    if (name.size() >= 2 && name[0] == 'F' && name.size() <= 3) {
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') { n = -1; break; }
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 16) return 0x6F + n;
    }
    if (name.size() == 7 && name.compare(0, 6, "NUMPAD") == 0 && name[6] >= '0' && name[6] <= '9')
        return 0x60 + (name[6] - '0');
    for (const auto &kn : kKeyNames)
        if (name == kn.name) return forWait && !kn.waitable ? -1 : kn.vk;
    return -1;
}

// Whether a key is one of the extended keys of the keyboard (the flag its
// events carry); the generic and left Shift, Control and Alt, Caps Lock,
// Scroll Lock and the keypad digits are not.
bool IsExtendedKey(uint8_t vk) {
    switch (vk) {
    case kKeypadEnter:
    case VK_CANCEL:
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
    case VK_SNAPSHOT: case VK_INSERT: case VK_DELETE:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
    case VK_DIVIDE: case VK_NUMLOCK:
    case VK_RCONTROL: case VK_RMENU:
        return true;
    default:
        return vk >= 0xA6 && vk <= 0xB7;  // browser and media keys
    }
}

// ---------------------------------------------------------------------------
// Sending.

struct Sender {
    Context *c;
    bool byInput;  // IntControl 88

    void Event(uint8_t vk, bool up, DWORD extra = 0) {
        uint8_t real = vk == kKeypadEnter ? (uint8_t)VK_RETURN : vk;
        DWORD flags = (IsExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0) | extra;
        WORD scan = (WORD)MapVirtualKeyW(real, MAPVK_VK_TO_VSC);
        if (byInput) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = real;
            in.ki.wScan = scan;
            in.ki.dwFlags = flags;
            SendInput(1, &in, sizeof in);
        } else {
            keybd_event(real, (BYTE)scan, flags, 0);
        }
    }
    void Unicode(wchar_t ch, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = ch;
        in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
        SendInput(1, &in, sizeof in);
    }
    void Settle() {
        PumpMessages(c, true);
        PumpMessages(c, true);
        WaitWithPump(c, (DWORD)std::max<int32_t>(0, KeyDelayMs(c)));
        PumpMessages(c, true);
        PumpMessages(c, true);
    }
    // One key with its modifiers: modifiers down in order, the key down,
    // the Alt keys up, the key up, the other modifiers up in reverse.
    void Key(uint8_t vk, uint16_t mods, wchar_t unicode = 0) {
        for (int i = 0; i < 12; ++i)
            if (mods & (1 << i)) Event(kModifierKeys[i], false);
        unicode ? Unicode(unicode, false) : Event(vk, false);
        for (int i = 11; i >= 9; --i)
            if (mods & (1 << i)) Event(kModifierKeys[i], true);
        unicode ? Unicode(unicode, true) : Event(vk, true);
        for (int i = 8; i >= 0; --i)
            if (mods & (1 << i)) Event(kModifierKeys[i], true);
        Settle();
    }
    // A character as the layout types it.
    void Char(wchar_t ch, uint16_t mods) {
        SHORT scan = VkKeyScanW(ch);
        if (scan == -1) return Key(0, mods, ch);
        uint16_t need = ((scan >> 8) & 1 ? kShift : 0) | ((scan >> 8) & 2 ? kCtrl : 0) | ((scan >> 8) & 4 ? kAlt : 0);
        Key((uint8_t)(scan & 0xFF), mods | need);
    }
};

// Sends a key string; 0 when all was sent, -1 when it is malformed (the
// keys before the fault have been sent).
int SendKeyString(Context *c, std::wstring_view keys) {
    Sender s{c, SendKeysByInput(c)};
    // Caps Lock off while typing (and Num Lock for a console window).
    bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0, num = false;
    HWND fg = GetForegroundWindow();
    wchar_t cls[64] = L"";
    if (fg && GetClassNameW(fg, cls, 64) && lstrcmpiW(cls, L"ConsoleWindowClass") == 0)
        num = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    auto toggle = [&](uint8_t vk) {
        s.Event(vk, false);
        s.Event(vk, true);
    };
    if (caps) toggle(VK_CAPITAL);
    if (num) toggle(VK_NUMLOCK);
    int result = 0;
    uint16_t mods = 0;
    const size_t n = keys.size();
    for (size_t i = 0; i < n && !c->stopRequested; ++i) {
        wchar_t ch = keys[i];
        if (ch == L'!') { mods |= kAlt; continue; }
        if (ch == L'+') { mods |= kShift; continue; }
        if (ch == L'^') { mods |= kCtrl; continue; }
        if (ch == L'~') {
            s.Key(VK_RETURN, mods);
            mods = 0;
            continue;
        }
        if (ch != L'{') {
            s.Char(ch, mods);
            mods = 0;
            continue;
        }
        size_t close = i + 2 <= n ? keys.find(L'}', i + 2) : std::wstring_view::npos;
        if (close == std::wstring_view::npos) { result = -1; break; }
        std::wstring_view body = keys.substr(i + 1, close - i - 1);
        i = close;
        // "NAME n" or "c n": a count after one blank.
        int64_t count = 1;
        size_t blank = body.rfind(L' ');
        if (blank != std::wstring_view::npos && blank > 0 && blank + 1 < body.size()) {
            bool digits = true;
            int64_t v = 0;
            for (size_t j = blank + 1; j < body.size(); ++j) {
                if (body[j] < L'0' || body[j] > L'9') { digits = false; break; }
                if (v < INT32_MAX) v = v * 10 + (body[j] - L'0');
            }
            if (digits) {
                count = v > INT32_MAX ? INT32_MAX : v;
                body = body.substr(0, blank);
            }
        }
        int vk = -1;
        if (body.size() != 1) {
            uint16_t starred = 0;
            vk = LookUpName(Upper(body), false, &starred);
            if (vk == -2) {
                mods |= starred;
                continue;
            }
            if (vk == -1) { result = -1; break; }
        }
        for (int64_t r = 0; r < count; ++r) {
            CheckUserBreak(c);
            if (c->stopRequested) break;
            if (vk >= 0) s.Key((uint8_t)vk, mods);
            else s.Char(body[0], mods);
        }
        mods = 0;
    }
    if (caps) toggle(VK_CAPITAL);
    if (num) toggle(VK_NUMLOCK);
    return result;
}

void SendKey(Call &k) { k.SetInt(SendKeyString(k.c, ArgW(k, 1))); }

void SendKeysTo(Call &k) {
    std::wstring title = ArgW(k, 1), keys = ArgW(k, 2);
    if (k.Failed()) return;
    if (!title.empty()) {
        HWND h = FindWindowByTitle(k.c, title, true);
        if (!h) return k.Fail(msg::WinActivateNotFound);
        ActivateWindow(k.c, h);
    }
    k.SetInt(SendKeyString(k.c, keys));
}

void FocusOn(HWND h) {
    DWORD mine = GetCurrentThreadId(), theirs = GetWindowThreadProcessId(h, nullptr);
    bool attached = theirs != mine && AttachThreadInput(mine, theirs, TRUE);
    SetFocus(h);
    if (attached) AttachThreadInput(mine, theirs, FALSE);
}

void SendKeysChild(Call &k) {
    std::wstring parent = ArgW(k, 1), child = ArgW(k, 2), keys = ArgW(k, 3);
    if (k.Failed()) return;
    HWND p = FindWindowByTitle(k.c, parent, true);
    HWND h = p ? FindChildByTitle(k.c, p, child) : nullptr;
    if (!h) return k.Fail(msg::SendKeysChildNotFound);
    ActivateWindow(k.c, p);
    FocusOn(h);
    WaitWithPump(k.c, 50);
    k.SetInt(SendKeyString(k.c, keys));
}

// ---------------------------------------------------------------------------
// Toggle keys and key states.

// Key codes are 1..254; another number names no key (0, and nothing is
// pressed).
bool KeyCode(int32_t key) { return key >= 1 && key <= 254; }

void KeyToggleGet(Call &k) {
    if (KeyCode(k.Int(1))) k.SetInt(GetKeyState(k.Int(1)) & 1);
}

void KeyToggleSet(Call &k) {
    int32_t key = k.Int(1);
    if (!KeyCode(key)) return;
    int old = GetKeyState(key) & 1;
    if (old != (k.Int(2) != 0 ? 1 : 0)) {
        Sender s{k.c, true};
        s.Event((uint8_t)key, false);
        s.Event((uint8_t)key, true);
        PumpMessages(k.c, true);
    }
    k.SetInt(old);
}

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) || (GetAsyncKeyState(vk) & 0x8000); }

void IsKeyDown(Call &k) {
    bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    bool ctrl = Down(VK_CONTROL) || Down(VK_MBUTTON);
    bool shift = Down(VK_SHIFT) || Down(swapped ? VK_LBUTTON : VK_RBUTTON);
    int32_t want = k.Int(1);
    bool r = want == 1 ? ctrl : want == 2 ? shift : want == 3 ? (ctrl || shift) : want == 0 ? (ctrl && shift) : false;
    k.SetInt(r ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Waiting for keys.

struct WaitKey {
    uint8_t vk;
    uint8_t mods;  // 1 Shift, 2 Control, 4 Alt
    bool wasDown;
};

bool ParseWaitKey(std::wstring_view s, WaitKey &out) {
    out = WaitKey{0, 0, false};
    size_t i = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == L'!') out.mods |= 4;
        else if (s[i] == L'+') out.mods |= 1;
        else if (s[i] == L'^') out.mods |= 2;
        else break;
    }
    std::wstring_view rest = s.substr(i);
    if (rest.size() == 1) {
        wchar_t ch = rest[0];
        if ((ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z')) out.vk = (uint8_t)towupper(ch);
        else if (ch >= L'0' && ch <= L'9') out.vk = (uint8_t)ch;
        else {
            SHORT scan = VkKeyScanW(ch);
            if (scan == -1) return false;
            out.vk = (uint8_t)(scan & 0xFF);
        }
        return true;
    }
    if (rest.size() >= 3 && rest.front() == L'{' && rest.back() == L'}') {
        uint16_t starred;
        int vk = LookUpName(Upper(rest.substr(1, rest.size() - 2)), true, &starred);
        if (vk <= 0) return false;
        out.vk = (uint8_t)vk;
        return true;
    }
    return false;
}

uint8_t CurrentMods() {
    return (uint8_t)(((GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) |
                     ((GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
                     ((GetAsyncKeyState(VK_MENU) & 0x8000) ? 4 : 0));
}

// Polls every 20 ms; the position (1-based) of the key pressed, 0 when the
// time ran out or the run was stopped. `ms` < 0 waits for ever.
int WaitForKeys(Context *c, std::vector<WaitKey> &keys, int64_t ms) {
    for (auto &w : keys) w.wasDown = (GetAsyncKeyState(w.vk) & 0x8000) != 0;
    DWORD start = GetTickCount();
    for (;;) {
        uint8_t mods = CurrentMods();
        for (size_t i = 0; i < keys.size(); ++i) {
            SHORT st = GetAsyncKeyState(keys[i].vk);
            bool down = (st & 0x8000) != 0;
            bool fresh = down && (!keys[i].wasDown || (st & 1));
            keys[i].wasDown = down;
            if (fresh && mods == keys[i].mods) return (int)i + 1;
        }
        if (c->stopRequested) return 0;
        if (ms >= 0 && (int64_t)(GetTickCount() - start) >= ms) return 0;
        WaitWithPump(c, 20);
        if (c->stopRequested) return 0;
    }
}

void WaitForKey(Call &k) {
    std::vector<WaitKey> keys;
    for (int n = 1; n <= 5; ++n) {
        std::wstring s = ArgW(k, n);
        if (k.Failed()) return;
        if (s.empty()) break;
        WaitKey w;
        if (!ParseWaitKey(s, w)) return k.Fail(msg::WaitForKeyCodes);
        keys.push_back(w);
    }
    if (keys.empty()) return k.Fail(msg::WaitForKeyCodes);
    k.SetInt(WaitForKeys(k.c, keys, -1));
}

void WaitForKeyEx(Call &k) {
    std::wstring list = ArgW(k, 1);
    if (k.Failed()) return;
    std::vector<WaitKey> keys;
    size_t pos = 0;
    for (;;) {
        size_t tab = list.find(L'\t', pos);
        std::wstring_view one = std::wstring_view(list).substr(pos, tab == std::wstring::npos ? std::wstring::npos : tab - pos);
        WaitKey w;
        if (keys.size() == 100 || !ParseWaitKey(one, w)) return k.Fail(msg::WaitForKeyCodes);
        keys.push_back(w);
        if (tab == std::wstring::npos) break;
        pos = tab + 1;
    }
    double seconds = k.Float(2);
    int64_t ms = seconds < 0 ? -1 : seconds > 2e6 ? (int64_t)2e9 : (int64_t)(seconds * 1000);
    k.SetInt(WaitForKeys(k.c, keys, ms));
}

// ---------------------------------------------------------------------------
// Menus: items are named by the letters and digits of their path.

std::wstring Reduced(std::wstring_view s, bool stopAtBackslash) {
    std::wstring out;
    for (wchar_t ch : s) {
        if (stopAtBackslash && ch == L'\\') break;
        if (IsCharAlphaNumericW(ch)) out.push_back(ch);
    }
    return out;
}

UINT FindMenuItem(HMENU menu, const std::wstring &prefix, const std::wstring &target, int depth) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && depth < 16; ++i) {
        wchar_t text[512] = L"";
        GetMenuStringW(menu, (UINT)i, text, 512, MF_BYPOSITION);
        std::wstring_view t(text);
        t = t.substr(0, t.find(L'\t'));
        std::wstring path = prefix + Reduced(t, false);
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (target.compare(0, path.size(), path) != 0) continue;
            UINT id = FindMenuItem(sub, path, target, depth + 1);
            if (id != (UINT)-1) return id;
        } else if (path == target) {
            UINT id = GetMenuItemID(menu, i);
            if (id != (UINT)-1) return id;
        }
    }
    return (UINT)-1;
}

void SendMenus(Call &k, bool retries) {
    std::wstring title = ArgW(k, 1), path = ArgW(k, 2);
    if (k.Failed()) return;
    HWND h = FindWindowByTitle(k.c, title, retries);
    HMENU menu = h ? GetMenu(h) : nullptr;
    if (!menu || GetMenuItemCount(menu) <= 0) return k.Fail(msg::MenuNotAccessible);
    ActivateWindow(k.c, h);
    UINT id = FindMenuItem(menu, L"", Reduced(path, true), 0);
    if (id == (UINT)-1) return k.Fail(msg::MenuItemNotFound);
    if (!PostMessageW(h, WM_COMMAND, MAKEWPARAM(id, 0), 0)) return k.Fail(msg::MenuPostFailed);
    WaitWithPump(k.c, (DWORD)ActionDelayMs(k.c));
    k.SetInt(1);
}

void SendMenusTo(Call &k) { SendMenus(k, false); }
void SendMenusToEx(Call &k) { SendMenus(k, true); }

const FamilyRow kRows[] = {
    {kw::sendkey, SendKey},           {kw::sendkeysto, SendKeysTo},       {kw::sendkeyschild, SendKeysChild},
    {kw::keytoggleget, KeyToggleGet}, {kw::keytoggleset, KeyToggleSet},   {kw::iskeydown, IsKeyDown},
    {kw::waitforkey, WaitForKey},     {kw::waitforkeyex, WaitForKeyEx},   {kw::sendmenusto, SendMenusTo},
    {kw::sendmenustoex, SendMenusToEx},
};

}  // namespace

VOREL_FAMILY(windows_keys, FamilyDef("windows_keys").Rows(kRows));

}  // namespace vorel
