// Shortcut (.lnk) files through the system's shell link objects, and the
// folders shortcuts usually go in.
//   ShortcutMake(link, target, params, folder, show [, flags])  a new shortcut
//   ShortcutEdit(link, target, params, folder, show [, flags])  changes one
//   ShortcutExtra(link, description, hotkey, iconfile, iconindex [, flags])
//   ShortcutInfo(link)       its fields, tab-delimited
//   ShortcutDir(name [, source [, slash]])  a shell folder's path
// Show modes are @icon (1), @normal (2) and @zoomed (3); flags 0 or 1
// (1: the target runs as administrator). Hot keys are written as modifiers
// ("^" Ctrl, "!" Alt, "+" Shift) before one key: a letter, a digit or a
// named key in braces ("{F5}", "{HOME}").
#include "kit.h"
#include "files.h"
#include <shlobj.h>
#include <objbase.h>
#include <cwctype>
#include <string>

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

// COM for the length of one call: initialised here unless the thread has
// it already (in any model), and undone when this call initialised it.
class ComScope {
public:
    ComScope() : undo_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (undo_) CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    bool undo_;
};

template <class T>
struct ComPtr {
    T *p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
    T *operator->() const { return p; }
};

// The longest path a shortcut field holds (the system's MAX_PATH with the
// terminator).
constexpr size_t kMaxField = MAX_PATH - 1;
constexpr size_t kMaxText = INFOTIPSIZE - 1;  // arguments and description

// --- the link header: the fields the shell link objects of some systems
// do not carry over when they load a file (the show command) or do not
// write (the run-as-administrator flag) are read and written in the file's
// fixed header directly.

constexpr DWORD kHeaderSize = 0x4C;
constexpr DWORD kFlagsAt = 0x14, kShowAt = 0x3C;
constexpr DWORD kRunAsUser = 0x2000;

struct LinkHeader {
    DWORD flags = 0;
    DWORD show = SW_SHOWNORMAL;
};

bool ReadHeader(const std::wstring &link, LinkHeader &h) {
    HANDLE f = CreateFileW(link.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    BYTE b[kHeaderSize];
    DWORD got = 0;
    bool ok = ReadFile(f, b, sizeof b, &got, nullptr) && got == sizeof b && *reinterpret_cast<DWORD *>(b) == kHeaderSize;
    CloseHandle(f);
    if (!ok) return false;
    h.flags = *reinterpret_cast<DWORD *>(b + kFlagsAt);
    h.show = *reinterpret_cast<DWORD *>(b + kShowAt);
    return true;
}

// Sets the show command and the run-as flag in a header the shell link
// object has just written; its other flags describe the data that follows
// and stay as they are.
bool WriteHeader(const std::wstring &link, const LinkHeader &h) {
    HANDLE f = CreateFileW(link.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    BYTE b[kHeaderSize];
    DWORD done = 0;
    bool ok = ReadFile(f, b, sizeof b, &done, nullptr) && done == sizeof b && *reinterpret_cast<DWORD *>(b) == kHeaderSize;
    if (ok) {
        DWORD &flags = *reinterpret_cast<DWORD *>(b + kFlagsAt);
        flags = (flags & ~kRunAsUser) | (h.flags & kRunAsUser);
        *reinterpret_cast<DWORD *>(b + kShowAt) = h.show;
        ok = SetFilePointer(f, 0, nullptr, FILE_BEGIN) == 0 && WriteFile(f, b, sizeof b, &done, nullptr) &&
             done == sizeof b;
    }
    CloseHandle(f);
    return ok;
}

// --- show modes

bool ShowCommand(int32_t mode, DWORD &cmd) {
    switch (mode) {
    case 1: cmd = SW_SHOWMINNOACTIVE; return true;
    case 2: cmd = SW_SHOWNORMAL; return true;
    case 3: cmd = SW_SHOWMAXIMIZED; return true;
    default: return false;
    }
}

int32_t ShowMode(DWORD cmd) {
    switch (cmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: return 1;
    case SW_SHOWMAXIMIZED: return 3;
    default: return 2;
    }
}

// --- hot keys

struct NamedKey {
    const wchar_t *name;
    BYTE vk;
};
constexpr NamedKey kNamedKeys[] = {
    {L"INSERT", VK_INSERT}, {L"DELETE", VK_DELETE}, {L"HOME", VK_HOME}, {L"END", VK_END},
    {L"PGUP", VK_PRIOR},    {L"PGDN", VK_NEXT},     {L"UP", VK_UP},     {L"DOWN", VK_DOWN},
    {L"LEFT", VK_LEFT},     {L"RIGHT", VK_RIGHT},
};

bool ParseHotKey(const std::wstring &text, WORD &out) {
    out = 0;
    if (text.empty()) return true;
    BYTE mods = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        BYTE m = text[i] == L'^' ? HOTKEYF_CONTROL : text[i] == L'!' ? HOTKEYF_ALT : text[i] == L'+' ? HOTKEYF_SHIFT : 0;
        if (!m) break;
        if (mods & m) return false;  // a modifier twice
        mods |= m;
    }
    std::wstring key = text.substr(i);
    BYTE vk = 0;
    if (key.size() == 1) {
        wchar_t ch = (wchar_t)towupper(key[0]);
        if ((ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9')) vk = (BYTE)ch;
    } else if (key.size() > 2 && key.front() == L'{' && key.back() == L'}') {
        std::wstring name = key.substr(1, key.size() - 2);
        for (auto &ch : name) ch = (wchar_t)towupper(ch);
        if (name.size() >= 2 && name.size() <= 3 && name[0] == L'F') {
            int n = 0;
            for (size_t j = 1; j < name.size(); ++j) n = name[j] >= L'0' && name[j] <= L'9' ? n * 10 + (name[j] - L'0') : -100;
            if (n >= 1 && n <= 24 && name[1] != L'0') vk = (BYTE)(VK_F1 + n - 1);
        }
        for (const auto &nk : kNamedKeys)
            if (name == nk.name) vk = nk.vk;
    }
    if (!vk) return false;
    out = (WORD)(mods << 8 | vk);
    return true;
}

std::wstring HotKeyText(WORD hk) {
    BYTE vk = LOBYTE(hk), mods = HIBYTE(hk);
    std::wstring key;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) key = (wchar_t)vk;
    else if (vk >= VK_F1 && vk <= VK_F24) key = L"{F" + std::to_wstring(vk - VK_F1 + 1) + L"}";
    else
        for (const auto &nk : kNamedKeys)
            if (vk == nk.vk) key = std::wstring(L"{") + nk.name + L"}";
    if (key.empty()) return {};  // none, or a key this notation has no name for
    std::wstring out;
    if (mods & HOTKEYF_CONTROL) out += L'^';
    if (mods & HOTKEYF_ALT) out += L'!';
    if (mods & HOTKEYF_SHIFT) out += L'+';
    return out + key;
}

// --- one shortcut in hand

struct Link {
    ComPtr<IShellLinkW> shell;
    ComPtr<IPersistFile> file;
    LinkHeader header;

    bool Create() {
        return SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                          reinterpret_cast<void **>(&shell.p))) &&
               SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file.p)));
    }
    bool Load(const std::wstring &path) {
        return !path.empty() && ReadHeader(path, header) && Create() && SUCCEEDED(file->Load(path.c_str(), STGM_READ));
    }
    bool Save(const std::wstring &path) {
        shell->SetShowCmd((int)header.show);
        return SUCCEEDED(file->Save(path.c_str(), TRUE)) && WriteHeader(path, header);
    }
};

// The run-as flag of argument n when given: 0 or 1, else 1822.
bool ApplyFlags(Call &k, int n, Link &link) {
    if (!k.Has(n)) return true;
    int32_t flags = k.Int(n);
    if (flags != 0 && flags != 1) {
        k.ArgFail(n, msg::InvalidFlags);
        return false;
    }
    link.header.flags = flags ? link.header.flags | kRunAsUser : link.header.flags & ~kRunAsUser;
    return true;
}

// Target, parameters, folder and show mode of ShortcutMake and ShortcutEdit.
// `editing`: a blank target and show mode 0 keep what the shortcut has.
void MakeOrEdit(Call &k, bool editing) {
    ComScope com;
    std::wstring path = WArg(k, 1), target = WArg(k, 2), params = WArg(k, 3), folder = WArg(k, 4);
    int32_t show = k.Int(5);
    DWORD cmd = SW_SHOWNORMAL;
    if (!(show == 0 || ShowCommand(show, cmd))) return k.ArgFail(5, msg::ShortcutBadShowMode);
    Link link;
    if (editing) {
        if (!link.Load(path)) return k.Fail(msg::ShortcutReadFailed);
    } else if (!link.Create()) {
        return k.Fail(msg::ShortcutWriteFailed);
    }
    if (!ApplyFlags(k, 6, link)) return;
    // A shortcut without a target, or fields longer than a shortcut holds,
    // cannot be written.
    if (path.empty() || (!editing && target.empty()) || target.size() > kMaxField || folder.size() > kMaxField ||
        params.size() > kMaxText)
        return k.Fail(msg::ShortcutWriteFailed);
    if (!target.empty() && FAILED(link.shell->SetPath(target.c_str()))) return k.Fail(msg::ShortcutWriteFailed);
    link.shell->SetArguments(params.c_str());
    link.shell->SetWorkingDirectory(folder.c_str());
    if (!editing || show != 0) link.header.show = cmd;
    if (!link.Save(path)) return k.Fail(msg::ShortcutWriteFailed);
    k.SetInt(1);
}

void ShortcutMakeFn(Call &k) { MakeOrEdit(k, false); }
void ShortcutEditFn(Call &k) { MakeOrEdit(k, true); }

void ShortcutExtraFn(Call &k) {
    ComScope com;
    std::wstring path = WArg(k, 1), description = WArg(k, 2), hotkey = WArg(k, 3), icon = WArg(k, 4);
    int32_t iconIndex = k.Int(5);
    WORD hk = 0;
    if (!ParseHotKey(hotkey, hk)) return k.ArgFail(3, msg::ShortcutBadHotKey);
    Link link;
    if (!link.Load(path)) return k.Fail(msg::ShortcutReadFailed);
    if (!ApplyFlags(k, 6, link)) return;
    if (description.size() > kMaxText || icon.size() > kMaxField) return k.Fail(msg::ShortcutWriteFailed);
    link.shell->SetDescription(description.c_str());
    link.shell->SetHotkey(hk);
    link.shell->SetIconLocation(icon.c_str(), iconIndex);
    if (!link.Save(path)) return k.Fail(msg::ShortcutWriteFailed);
    k.SetInt(1);
}

// ShortcutInfo(link): target, parameters, folder, show mode, description,
// hot key, icon file, icon index and the run-as flag, tab-delimited.
void ShortcutInfoFn(Call &k) {
    ComScope com;
    std::wstring path = WArg(k, 1);
    Link link;
    if (!link.Load(path)) return k.Fail(msg::ShortcutReadFailed);
    wchar_t target[MAX_PATH + 1] = {}, folder[MAX_PATH + 1] = {}, icon[MAX_PATH + 1] = {};
    wchar_t params[INFOTIPSIZE + 1] = {}, description[INFOTIPSIZE + 1] = {};
    WORD hk = 0;
    int iconIndex = 0;
    link.shell->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    // A path with "?" lost characters on its way through a code page (some
    // shell link objects keep only an ANSI copy of the path): the item list
    // the shortcut also holds names the target in full.
    if (wcschr(target, L'?')) {
        PIDLIST_ABSOLUTE items = nullptr;
        wchar_t full[MAX_PATH + 1] = {};
        if (SUCCEEDED(link.shell->GetIDList(&items)) && items && SHGetPathFromIDListW(items, full) && full[0])
            wcscpy(target, full);
        if (items) CoTaskMemFree(items);
    }
    link.shell->GetArguments(params, INFOTIPSIZE);
    link.shell->GetWorkingDirectory(folder, MAX_PATH);
    link.shell->GetDescription(description, INFOTIPSIZE);
    link.shell->GetHotkey(&hk);
    link.shell->GetIconLocation(icon, MAX_PATH, &iconIndex);
    std::wstring out = std::wstring(target) + L'\t' + params + L'\t' + folder + L'\t' +
                       std::to_wstring(ShowMode(link.header.show)) + L'\t' + description + L'\t' + HotKeyText(hk) +
                       L'\t' + icon + L'\t' + std::to_wstring(iconIndex) + L'\t' +
                       ((link.header.flags & kRunAsUser) ? L"1" : L"0");
    SetWResult(k, out);
}

// --- ShortcutDir

struct ShellFolder {
    const wchar_t *name;  // as the system's "Shell Folders" values name it
    int user;             // the current user's folder
    int common;           // the one of all users; -1 none
};
constexpr ShellFolder kFolders[] = {
    {L"Desktop", CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY},
    {L"Programs", CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS},
    {L"Start Menu", CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU},
    {L"Startup", CSIDL_STARTUP, CSIDL_COMMON_STARTUP},
    {L"Personal", CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS},
    {L"Favorites", CSIDL_FAVORITES, CSIDL_COMMON_FAVORITES},
    {L"AppData", CSIDL_APPDATA, CSIDL_COMMON_APPDATA},
    {L"Local AppData", CSIDL_LOCAL_APPDATA, -1},
    {L"Templates", CSIDL_TEMPLATES, CSIDL_COMMON_TEMPLATES},
    {L"SendTo", CSIDL_SENDTO, -1},
    {L"Recent", CSIDL_RECENT, -1},
    {L"NetHood", CSIDL_NETHOOD, -1},
    {L"PrintHood", CSIDL_PRINTHOOD, -1},
    {L"Fonts", CSIDL_FONTS, CSIDL_FONTS},
    {L"Cache", CSIDL_INTERNET_CACHE, -1},
    {L"Cookies", CSIDL_COOKIES, -1},
    {L"History", CSIDL_HISTORY, -1},
    {L"My Music", CSIDL_MYMUSIC, CSIDL_COMMON_MUSIC},
    {L"My Pictures", CSIDL_MYPICTURES, CSIDL_COMMON_PICTURES},
    {L"My Video", CSIDL_MYVIDEO, CSIDL_COMMON_VIDEO},
    {L"Administrative Tools", CSIDL_ADMINTOOLS, CSIDL_COMMON_ADMINTOOLS},
};

// ShortcutDir(name, source, slash): the path of a shell folder by its
// name (case ignored); source 0 the current user's, 1 that of all users;
// slash non-zero ends the path with a backslash. "" when the system has no
// such folder.
void ShortcutDirFn(Call &k) {
    std::wstring name = WArg(k, 1);
    int32_t source = k.OptInt(2, 0), slash = k.OptInt(3, 0);
    const ShellFolder *folder = nullptr;
    for (const auto &f : kFolders)
        if (CompareStringOrdinal(f.name, -1, name.c_str(), (int)name.size(), TRUE) == CSTR_EQUAL) folder = &f;
    if (!folder) return k.ArgFail(1, msg::ShortcutDirBadName);
    if (source != 0 && source != 1) return k.ArgFail(2, msg::ShortcutDirBadSource);
    int csidl = source ? folder->common : folder->user;
    if (csidl < 0) return k.ArgFail(1, msg::ShortcutDirBadName);
    wchar_t buf[MAX_PATH + 1] = {};
    std::wstring out;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf))) out = buf;
    if (slash && !out.empty() && out.back() != L'\\') out += L'\\';
    SetWResult(k, out);
}

const FamilyRow kRows[] = {
    {kw::shortcutmake, ShortcutMakeFn, kLendsArguments},
    {kw::shortcutedit, ShortcutEditFn, kLendsArguments},
    {kw::shortcutextra, ShortcutExtraFn, kLendsArguments},
    {kw::shortcutinfo, ShortcutInfoFn, kLendsArguments},
    {kw::shortcutdir, ShortcutDirFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(shortcuts, FamilyDef("shortcuts").Rows(kRows));

}  // namespace vorel
