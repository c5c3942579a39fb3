// The registry family, keys: opening, creating, closing and connecting
// keys, registry views and their table, deleting key trees, listing keys
// and values, last-write times, hives and application paths.
#include "registry.h"
#include "datetime.h"
#include "messages.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorel {
namespace reg {

// Computes the platform once, on the first call, and keeps it for the process. is64 is true only
// when IsWow64Process can be found and reports that this process runs under WOW64. It stays false
// when the function is missing or the call fails.
Platform LocalPlatform() {
    static const Platform p = [] {
        Platform q{false};
        using IsWow64Fn = BOOL(WINAPI *)(HANDLE, PBOOL);
        // IsWow64Process is looked up at run time rather than linked, so the program still loads
        // where kernel32 does not export it.
        auto fn = reinterpret_cast<IsWow64Fn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
        BOOL wow = FALSE;
        if (fn && fn(GetCurrentProcess(), &wow)) q.is64 = wow != FALSE;
        return q;
    }();
    return p;
}

// Example on a platform with is64 true, with arg 0, setting 2 and a handle with no entry: the
// setting branch yields kView64, so sam is KEY_WOW64_64KEY, chosen stays false and code is
// kViewNone. With arg 32 the result is sam KEY_WOW64_32KEY, chosen true and code 32.
ViewChoice ResolveView(const Platform &p, int32_t arg, int32_t setting, int32_t handleView) {
    ViewChoice v;
    // The argument is checked before the handle is looked at, so a bad view fails even on a remote
    // 32-bit handle.
    if (arg != 0 && arg != kView32 && arg != kView64) {
        v.error = msg::InvalidFlags;
        return v;
    }
    // A remote 32-bit system knows no views; a local 32-bit one neither,
    // unless the handle belongs to a remote 64-bit system.
    if (handleView == kViewRemote32) {
        // sam stays 0, but the remote-32 code is passed on so that keys opened below this handle
        // keep the mark.
        v.code = kViewRemote32;
        return v;
    }
    // Returns the default ViewChoice: sam 0, code 0, not chosen, so the call carries no view flag.
    if (!p.is64 && handleView != kViewRemote64) return v;
    int32_t view;
    if (arg) {
        view = arg;
        v.chosen = true;
    } else if (handleView == kView32 || handleView == kView64) {
        view = handleView;
        v.chosen = true;
    } else if (setting == kView32 || setting == kView64) {
        view = setting;
        v.chosen = true;
    } else {
        // Setting 1 picks the 32-bit view and any other value picks the 64-bit one. In neither
        // case does the view count as chosen, so the handle records nothing and the alias check is
        // skipped.
        view = setting == 1 ? kView32 : kView64;
    }
    v.sam = view == kView32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    // A remote-64 handle passes its code on unless an explicit argument overrides it. Otherwise
    // the handle keeps the view only when it was chosen, and kViewNone when it was not.
    v.code = handleView == kViewRemote64 && !arg ? kViewRemote64 : v.chosen ? view : kViewNone;
    return v;
}

namespace {
// Wraps RegState so that State can reach the family's per-context instance through FamilyState,
// keyed by this type.
struct StateHolder {
    RegState s;
};
}  // namespace

RegState &State(Context *c) { return FamilyState<StateHolder>(c).s; }

// Scans the table linearly, comparing the handle truncated to 32 bits by HandleOf. Entries with
// view 0 are free slots and never match.
int32_t ViewOfHandle(Context *c, HKEY h) {
    RegState &s = State(c);
    uint32_t key = static_cast<uint32_t>(HandleOf(h));
    for (uint32_t i = 0; i < s.count; ++i)
        if (s.views[i].handle == key && s.views[i].view) return s.views[i].view;
    return kViewNone;
}

// Clears every entry for the handle but leaves count as it is. The cleared slots become free slots
// that RememberView reuses.
void ForgetView(Context *c, HKEY h) {
    RegState &s = State(c);
    uint32_t key = static_cast<uint32_t>(HandleOf(h));
    for (uint32_t i = 0; i < s.count; ++i)
        if (s.views[i].handle == key) s.views[i] = ViewEntry{0, 0};
}

// Forgets the handle first, so it never has two entries, for example when the system hands out a
// closed handle's value again. A view of 0 therefore only clears.
void RememberView(Context *c, HKEY h, int32_t view) {
    ForgetView(c, h);
    if (!view) return;
    RegState &s = State(c);
    ViewEntry e{static_cast<uint32_t>(HandleOf(h)), view};
    // Reuses the first free slot before growing the table.
    for (uint32_t i = 0; i < s.count; ++i)
        if (!s.views[i].view) {
            s.views[i] = e;
            return;
        }
    if (s.count == s.capacity) {
        // Capacity grows 0 → 16 → 32 → 64, doubling each time count reaches it.
        uint32_t cap = s.capacity ? s.capacity * 2 : 16;
        auto *p = static_cast<ViewEntry *>(realloc(s.views, cap * sizeof(ViewEntry)));
        if (!p) return;  // the handle then keeps no view of its own
        s.views = p;
        s.capacity = cap;
    }
    s.views[s.count++] = e;
}

namespace {

// Creates the folders above `file` that do not exist yet.
void CreateFoldersFor(const std::string &file) {
    // Starts at index 3 to pass a drive prefix such as "C:\". For "C:\a\b\f.ini" it tries "C:\a"
    // and then "C:\a\b". Folders that already exist make CreateDirectoryA fail, and that result is
    // ignored.
    for (size_t i = 3; i < file.size(); ++i)
        if (file[i] == '\\') CreateDirectoryA(file.substr(0, i).c_str(), nullptr);
}

}  // namespace

void FailSystem(Call &k, unsigned code, LONG system, const char *call) {
    char text[128];
    // Builds the text that goes to the settings file, for example "5 (RegOpenKeyEx)".
    snprintf(text, sizeof text, "%ld (%s)", static_cast<long>(system), call);
    std::string file = SettingsFilePath();
    // The first write can fail because the settings file's folders do not exist yet. In that case
    // they are created and the write is tried once more.
    if (!WritePrivateProfileStringA("vorelrt", "LastError", text, file.c_str())) {
        CreateFoldersFor(file);
        WritePrivateProfileStringA("vorelrt", "LastError", text, file.c_str());
    }
    k.Fail(code);
    // Reuses the buffer for the text shown under the message, for example "RegOpenKeyEx error:\n\n
    // 5".
    snprintf(text, sizeof text, "%s error:\n\n    %ld", call, static_cast<long>(system));
    AddExtraInfo(k.c, text);
}

}  // namespace reg

namespace {

using namespace reg;

// ---------------------------------------------------------------------------
// Opening and closing keys.

// RegOpenKey and RegCreateKey: with a view, read and write access plus the
// view; without one, the system's simple open or create.
template <class M>
void OpenOrCreate(Call &k, bool create) {
    using Ch = typename M::Ch;
    // Argument 1 is the key handle, argument 2 the subkey and the optional argument 3 the view.
    HKEY base = KeyOf(k.Int(1));
    View<Ch> sub = k.Text<Ch>(2);
    ViewChoice v;
    // ViewFor has already failed the call when it returns false, so this only returns.
    if (!ViewFor<Ch>(k, base, k.OptInt(3, 0), sub, v)) return;
    Str<Ch> subkey(sub);
    HKEY out = nullptr;
    LONG r;
    // With a view, the key is opened or created for read and write plus the view flag. Without
    // one, the simple calls run with their own default access.
    if (v.sam) r = create ? CreateKey(base, subkey.c_str(), KEY_READ | KEY_WRITE | v.sam, &out)
                          : OpenKey(base, subkey.c_str(), KEY_READ | KEY_WRITE | v.sam, &out);
    else r = create ? CreateKeySimple(base, subkey.c_str(), &out) : OpenKeySimple(base, subkey.c_str(), &out);
    if (r != ERROR_SUCCESS) {
        // The reported name is that of the API actually called.
        if (create) FailSystem(k, msg::RegCreateKeyFailed, r, v.sam ? "RegCreateKeyEx" : "RegCreateKey");
        else FailSystem(k, msg::RegOpenKeyFailed, r, v.sam ? "RegOpenKeyEx" : "RegOpenKey");
        return;
    }
    // The new handle inherits the view code, so operations on it later default to the same view.
    RememberView(k.c, out, v.code);
    k.SetInt(HandleOf(out));
}

template <class M>
void RegOpenKeyT(Call &k, const M &) { OpenOrCreate<M>(k, false); }
template <class M>
void RegCreateKeyT(Call &k, const M &) { OpenOrCreate<M>(k, true); }

// An unsigned decimal number of at most 32 bits, blanks around it allowed.
template <class Ch>
bool ParseDecimal(View<Ch> s, uint32_t &out) {
    // Blanks are trimmed from both ends, and text that is empty after trimming is refused.
    size_t i = 0, e = s.size();
    while (i < e && text::IsBlank(s[i])) ++i;
    while (e > i && text::IsBlank(s[e - 1])) --e;
    if (i == e) return false;
    uint64_t v = 0;
    for (; i < e; ++i) {
        if (s[i] < Lit<Ch>('0') || s[i] > Lit<Ch>('9')) return false;
        v = v * 10 + static_cast<uint64_t>(s[i] - Lit<Ch>('0'));
        // Checking after each digit keeps v at or below 0xFFFFFFFF before the next multiply, so
        // v*10+9 cannot overflow 64 bits. "4294967296" is refused.
        if (v > 0xFFFFFFFFu) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

template <class M>
void RegOpenKeyExT(Call &k, const M &) {
    using Ch = typename M::Ch;
    HKEY base = KeyOf(k.Int(1));
    View<Ch> sub = k.Text<Ch>(2), mode = k.Text<Ch>(3), viewText = k.Text<Ch>(4);
    uint32_t access;
    // The mode is READ, WRITE or FULL in any case, or else a decimal access mask.
    if (text::EqualsAsciiNoCase(mode, "READ")) access = KEY_READ;
    else if (text::EqualsAsciiNoCase(mode, "WRITE")) access = KEY_WRITE;
    else if (text::EqualsAsciiNoCase(mode, "FULL")) access = KEY_ALL_ACCESS;
    else if (!ParseDecimal(mode, access)) return k.Fail(msg::RegOpenKeyExBadMode);
    uint32_t view = 0;
    // An empty view text means 0. Values above 64 are refused here, and the remaining values other
    // than 0, 32 and 64 are refused by ResolveView, so the cast cannot change the value.
    if (!viewText.empty() && !ParseDecimal(viewText, view)) return k.Fail(msg::InvalidFlags);
    if (view > 64) return k.Fail(msg::InvalidFlags);
    ViewChoice v;
    if (!ViewFor<Ch>(k, base, static_cast<int32_t>(view), sub, v)) return;
    Str<Ch> subkey(sub);
    HKEY out = nullptr;
    // Always uses the Ex call. v.sam is 0 when there is no view, which leaves the access mask as
    // given.
    LONG r = OpenKey(base, subkey.c_str(), access | v.sam, &out);
    if (r != ERROR_SUCCESS) return FailSystem(k, msg::RegOpenKeyFailed, r, "RegOpenKeyEx");
    RememberView(k.c, out, v.code);
    k.SetInt(HandleOf(out));
}

void RegCloseKeyFn(Call &k) {
    HKEY h = KeyOf(k.Int(1));
    // The view entry is dropped before closing, even when the close then fails. This way a value
    // the system later reuses never inherits a stale view.
    ForgetView(k.c, h);
    if (RegCloseKey(h) != ERROR_SUCCESS) return k.Fail(msg::RegCloseKeyFailed);
    k.SetInt(1);
}

// Returns the previous setting and stores the new one. 0 restores the default 2. Values 1 and 2
// pick a view without marking it chosen, while 32 and 64 mark it chosen in ResolveView.
void RegOpenFlagsFn(Call &k) {
    RegState &s = State(k.c);
    int32_t v = k.Int(1);
    if (v != 0 && v != 1 && v != 2 && v != 32 && v != 64) return k.Fail(msg::InvalidFlags);
    k.SetInt(s.defaultView);
    s.defaultView = v ? v : 2;
}

// ---------------------------------------------------------------------------
// Other computers.

}  // namespace

namespace reg {
// Maps a RegConnectRegistry failure code to a script error. Any code not listed gets the general
// connect failure.
unsigned ConnectError(LONG system) {
    switch (system) {
    case 1114: return msg::RegConnectNoService;
    case 53:
    case 1210: return msg::RegConnectBadComputer;
    case 6: return msg::RegConnectBadHandle;
    default: return msg::RegConnectFailed;
    }
}

// The same system code can map to different errors for loading and unloading. Any code not listed
// gives HiveFailed.
unsigned HiveError(LONG system, bool load) {
    switch (system) {
    case 5: return msg::HiveAccessDenied;
    case 6: return msg::HiveBadHandle;
    case 32: return load ? msg::HiveSharingViolation : msg::HiveFailed;
    case 87: return load ? msg::HiveFailed : msg::HiveBadSubkey;
    case 1009: return load ? msg::HiveNotAHive : msg::HiveFailed;
    case 1010: return load ? msg::HiveBadKey : msg::HiveUnloadBadKey;
    case 1016: return load ? msg::HiveFileNotFound : msg::HiveFailed;
    // Codes some systems give for the same failures.
    case ERROR_FILE_NOT_FOUND: return load ? msg::HiveFileNotFound : msg::HiveBadSubkey;
    case ERROR_PATH_NOT_FOUND: return load ? msg::HiveFileNotFound : msg::HiveBadSubkey;
    case ERROR_NOT_REGISTRY_FILE: return load ? msg::HiveNotAHive : msg::HiveFailed;
    case ERROR_ALREADY_EXISTS: return load ? msg::HiveBadKey : msg::HiveFailed;
    default: return msg::HiveFailed;
    }
}
}  // namespace reg

namespace {

template <class M>
void RegConnectT(Call &k, const M &) {
    using Ch = typename M::Ch;
    // Argument 1 is the computer, argument 2 the root key handle and the optional argument 3 the
    // kind of the remote system.
    View<Ch> computer = k.Text<Ch>(1), kind = k.OptText<Ch>(3);
    int32_t view = kViewNone;
    if (text::EqualsAsciiNoCase(kind, "REMOTEOS32")) view = kViewRemote32;
    else if (text::EqualsAsciiNoCase(kind, "REMOTEOS64")) view = kViewRemote64;
    else if (!kind.empty()) return k.Fail(msg::InvalidFlags);
    Str<Ch> name(computer);
    HKEY out = nullptr;
    LONG r;
    // An empty computer name is passed as null, which connects to the local machine's registry.
    if constexpr (sizeof(Ch) == 1) r = RegConnectRegistryA(name.empty() ? nullptr : name.c_str(), KeyOf(k.Int(2)), &out);
    else r = RegConnectRegistryW(name.empty() ? nullptr : name.c_str(), KeyOf(k.Int(2)), &out);
    if (r != ERROR_SUCCESS) return FailSystem(k, ConnectError(r), r, "RegConnectRegistry");
    // Storing the remote kind on the returned handle lets ResolveView treat every key opened below
    // it as remote.
    RememberView(k.c, out, view);
    k.SetInt(HandleOf(out));
}

// ---------------------------------------------------------------------------
// Deleting key trees.

using DeleteKeyExA = LONG(WINAPI *)(HKEY, const char *, REGSAM, DWORD);
using DeleteKeyExW = LONG(WINAPI *)(HKEY, const wchar_t *, REGSAM, DWORD);

template <class Ch>
LONG DeleteOneKey(HKEY parent, const Ch *sub, REGSAM sam) {
    // With a view, RegDeleteKeyEx is looked up at run time. If it is missing, the code falls
    // through to RegDeleteKey, which takes no view.
    if (sam) {
        HMODULE adv = GetModuleHandleA("advapi32.dll");
        if constexpr (sizeof(Ch) == 1) {
            auto fn = reinterpret_cast<DeleteKeyExA>(reinterpret_cast<void *>(GetProcAddress(adv, "RegDeleteKeyExA")));
            if (fn) return fn(parent, sub, sam, 0);
        } else {
            auto fn = reinterpret_cast<DeleteKeyExW>(reinterpret_cast<void *>(GetProcAddress(adv, "RegDeleteKeyExW")));
            if (fn) return fn(parent, sub, sam, 0);
        }
    }
    if constexpr (sizeof(Ch) == 1) return RegDeleteKeyA(parent, sub);
    else return RegDeleteKeyW(parent, sub);
}

// Deletes `sub` below `parent` depth first. The first subkey that cannot be
// deleted ends the walk with its code (taking the first subkey again would
// find the same one for ever).
template <class Ch>
LONG DeleteTree(HKEY parent, const Ch *sub, REGSAM sam) {
    HKEY key;
    // The view flag is passed on, so the whole walk and the final delete stay in the same view.
    LONG r = OpenKey(parent, sub, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | sam, &key);
    if (r != ERROR_SUCCESS) return r;
    std::vector<Ch> name(512);
    for (;;) {
        DWORD len = static_cast<DWORD>(name.size());
        // Always index 0, because each successful delete shifts the remaining subkeys down.
        r = EnumKey(key, 0, name.data(), &len);
        if (r == ERROR_NO_MORE_ITEMS) break;
        // The buffer doubles from 512 up to 65536 characters. After that, ERROR_MORE_DATA is
        // returned like any other error.
        if (r == ERROR_MORE_DATA && name.size() < 65536) {
            name.resize(name.size() * 2);
            continue;
        }
        if (r == ERROR_SUCCESS) r = DeleteTree(key, name.data(), sam);
        if (r != ERROR_SUCCESS) {
            RegCloseKey(key);
            return r;
        }
    }
    // The key is closed before its own delete is attempted.
    RegCloseKey(key);
    return DeleteOneKey(parent, sub, sam);
}

template <class M>
void RegDeleteKeyT(Call &k, const M &) {
    using Ch = typename M::Ch;
    HKEY base = KeyOf(k.Int(1));
    View<Ch> sub = k.Text<Ch>(2);
    // Refuses an empty or all-blank subkey, which would otherwise make DeleteTree open the base
    // key itself and empty it.
    size_t i = 0;
    while (i < sub.size() && text::IsBlank(sub[i])) ++i;
    if (i == sub.size()) return k.Fail(msg::RegDeleteKeyBlank);
    ViewChoice v;
    if (!ViewFor<Ch>(k, base, k.OptInt(3, 0), sub, v)) return;
    Str<Ch> subkey(sub);
    LONG r = DeleteTree(base, subkey.c_str(), v.sam);
    if (r != ERROR_SUCCESS) return FailSystem(k, msg::RegDeleteKeyFailed, r, "RegDeleteKey");
    k.SetInt(1);
}

// ---------------------------------------------------------------------------
// Listing keys and values.

template <class M>
void RegExistKeyT(Call &k, const M &) {
    using Ch = typename M::Ch;
    // When the key cannot be opened, the call returns without failing and without setting a
    // result. It sets 1 only when the open succeeds.
    HKEY base = KeyOf(k.Int(1));
    View<Ch> sub = k.Text<Ch>(2);
    ViewChoice v;
    if (!ViewFor<Ch>(k, base, k.OptInt(3, 0), sub, v)) return;
    HKEY out;
    // The temporary Str lives until the end of the full expression, so c_str stays valid for the
    // call.
    if (OpenKey(base, Str<Ch>(sub).c_str(), KEY_READ | v.sam, &out) != ERROR_SUCCESS) return;
    RegCloseKey(out);
    k.SetInt(1);
}

// The names of the subkeys (`values` false) or named values of `key`.
template <class Ch>
LONG ListNames(HKEY key, bool values, std::vector<Str<Ch>> &out) {
    std::vector<Ch> name(512);
    // i advances only after a success. ERROR_MORE_DATA retries the same index with the buffer
    // doubled, up to 65536.
    for (DWORD i = 0;;) {
        DWORD len = static_cast<DWORD>(name.size());
        LONG r = values ? EnumValue(key, i, name.data(), &len) : EnumKey(key, i, name.data(), &len);
        if (r == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (r == ERROR_MORE_DATA && name.size() < 65536) {
            name.resize(name.size() * 2);
            continue;
        }
        // On any other error, out keeps the names gathered so far.
        if (r != ERROR_SUCCESS) return r;
        // Names of length 0 are skipped, such as the unnamed default value.
        if (len) out.emplace_back(name.data(), len);
        ++i;
    }
}

template <class M>
void RegQueryItemT(Call &k, const M &) {
    using Ch = typename M::Ch;
    HKEY base = KeyOf(k.Int(1));
    View<Ch> sub = k.Text<Ch>(2);
    ViewChoice v;
    if (!ViewFor<Ch>(k, base, k.OptInt(3, 0), sub, v)) return;
    // With an empty subkey the scope is the base handle itself, which is not closed. A subkey
    // opened here is closed when s goes out of scope.
    KeyScope s;
    std::vector<Str<Ch>> names;
    if (OpenScope(base, Str<Ch>(sub), KEY_READ | v.sam, false, s) != ERROR_SUCCESS ||
        ListNames(s.key, true, names) != ERROR_SUCCESS)
        return k.Fail(msg::RegEnumFailed);
    // Names are joined by tabs, for example {"A","B"} becomes "A\tB", and no names give empty
    // text.
    SetTabList<Ch>(k, names);
}

template <class M>
void RegQueryKeysT(Call &k, const M &) {
    using Ch = typename M::Ch;
    std::vector<Str<Ch>> names;
    // Works on the handle directly, with no subkey or view.
    if (ListNames(KeyOf(k.Int(1)), false, names) != ERROR_SUCCESS) return k.Fail(msg::RegEnumFailed);
    SetTabList<Ch>(k, names);
}

template <class M>
void RegQueryKeyT(Call &k, const M &) {
    using Ch = typename M::Ch;
    // A negative index is never enumerated. r keeps ERROR_NO_MORE_ITEMS, so the result is empty
    // text, the same as an index past the end.
    int32_t index = k.Int(2);
    std::vector<Ch> name(512);
    LONG r = ERROR_NO_MORE_ITEMS;
    if (index >= 0) {
        for (;;) {
            DWORD len = static_cast<DWORD>(name.size());
            r = EnumKey(KeyOf(k.Int(1)), static_cast<DWORD>(index), name.data(), &len);
            if (r == ERROR_MORE_DATA && name.size() < 65536) {
                name.resize(name.size() * 2);
                continue;
            }
            if (r == ERROR_SUCCESS) {
                k.SetText<Ch>(View<Ch>(name.data(), len));
                return;
            }
            break;
        }
    }
    // Only errors other than running out of subkeys fail the call.
    if (r != ERROR_NO_MORE_ITEMS) return k.Fail(msg::RegEnumFailed);
    k.SetText<Ch>(View<Ch>());
}

template <class M>
void RegQueryKeyLastWriteTimeT(Call &k, const M &) {
    using Ch = typename M::Ch;
    // GetVersion sets its top bit on the systems this call refuses to serve.
    if (GetVersion() & 0x80000000u) return k.Fail(msg::NotOnThisPlatform);
    HKEY base = KeyOf(k.Int(1));
    View<Ch> sub = k.Text<Ch>(2);
    ViewChoice v;
    if (!ViewFor<Ch>(k, base, k.OptInt(3, 0), sub, v)) return;
    KeyScope s;
    LONG r = OpenScope(base, Str<Ch>(sub), KEY_READ | v.sam, false, s);
    if (r != ERROR_SUCCESS) return FailSystem(k, msg::RegLastWriteTimeFailed, r, "RegOpenKeyEx");
    FILETIME ft, local;
    r = RegQueryInfoKeyW(s.key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &ft);
    if (r != ERROR_SUCCESS) return FailSystem(k, msg::RegLastWriteTimeFailed, r, "RegQueryInfoKey");
    SYSTEMTIME st;
    // The last-write time arrives in UTC. It is converted to local time and then to calendar
    // fields.
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st))
        return FailSystem(k, msg::RegLastWriteTimeFailed, static_cast<LONG>(GetLastError()), "FileTimeToSystemTime");
    YmdHms t{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    char out[32];
    // Whether the date is written with four-digit years depends on the engine setting read through
    // FourDigitYears.
    FormatYmd(t, FourDigitYears(k.c), out);
    SetAscii<Ch>(k, out, strlen(out));
}

// ---------------------------------------------------------------------------
// Hives.

// Enables the backup and restore privileges of the process token.
bool EnableHivePrivileges() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    bool ok = true;
    // Both privileges are tried even when the first fails. Any failure makes the result false.
    for (const char *name : {"SeRestorePrivilege", "SeBackupPrivilege"}) {
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // AdjustTokenPrivileges also succeeds when the token lacks the privilege, so
        // ERROR_NOT_ALL_ASSIGNED has to be checked through GetLastError.
        if (!LookupPrivilegeValueA(nullptr, name, &tp.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) || GetLastError() == ERROR_NOT_ALL_ASSIGNED)
            ok = false;
    }
    CloseHandle(token);
    return ok;
}

template <class M>
void RegLoadHiveT(Call &k, const M &) {
    using Ch = typename M::Ch;
    // The privileges are enabled on every load and unload, before the system call runs.
    if (!EnableHivePrivileges()) return k.Fail(msg::HivePrivilege);
    // Argument 1 is the root key handle, argument 2 the subkey to load under and argument 3 the
    // hive file.
    Str<Ch> sub(k.Text<Ch>(2)), file(k.Text<Ch>(3));
    LONG r;
    if constexpr (sizeof(Ch) == 1) r = RegLoadKeyA(KeyOf(k.Int(1)), sub.c_str(), file.c_str());
    else r = RegLoadKeyW(KeyOf(k.Int(1)), sub.c_str(), file.c_str());
    if (r != ERROR_SUCCESS) return FailSystem(k, HiveError(r, true), r, "RegLoadKey");
    k.SetInt(1);
}

template <class M>
void RegUnloadHiveT(Call &k, const M &) {
    using Ch = typename M::Ch;
    if (!EnableHivePrivileges()) return k.Fail(msg::HivePrivilege);
    Str<Ch> sub(k.Text<Ch>(2));
    LONG r;
    if constexpr (sizeof(Ch) == 1) r = RegUnLoadKeyA(KeyOf(k.Int(1)), sub.c_str());
    else r = RegUnLoadKeyW(KeyOf(k.Int(1)), sub.c_str());
    if (r != ERROR_SUCCESS) return FailSystem(k, HiveError(r, false), r, "RegUnLoadKey");
    k.SetInt(1);
}

// ---------------------------------------------------------------------------
// Application paths.

template <class M>
void RegAppT(Call &k, const M &) {
    using Ch = typename M::Ch;
    // Argument 1 is the program, argument 2 an optional Path value and the optional argument 3 the
    // view.
    Str<Ch> program(k.Text<Ch>(1));
    View<Ch> path = k.Text<Ch>(2);
    std::vector<Ch> full(MAX_PATH + 1);
    Ch *namePart = nullptr;
    DWORD n;
    for (;;) {
        if constexpr (sizeof(Ch) == 1)
            n = SearchPathA(nullptr, program.c_str(), ".EXE", static_cast<DWORD>(full.size()), full.data(), &namePart);
        else n = SearchPathW(nullptr, program.c_str(), L".EXE", static_cast<DWORD>(full.size()), full.data(), &namePart);
        // SearchPath returns the size it needs, terminator included, when the buffer is too small.
        // The loop grows the buffer to that size and searches again, starting from MAX_PATH+1 =
        // 261 characters.
        if (n < full.size()) break;
        full.resize(n + 1);
    }
    // namePart points into full, at the file name after the last folder.
    if (program.empty() || n == 0 || !namePart) return k.Fail(msg::RegAppNotFound);
    static const char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    Str<Ch> sub;
    // The ASCII prefix is widened one character at a time, so the same text serves both forms.
    for (const char *p = kAppPaths; *p; ++p) sub += Lit<Ch>(*p);
    for (const Ch *p = namePart; *p; ++p) sub += *p;
    // Only the file name appended after the prefix is uppercased. sizeof kAppPaths - 1 is the
    // prefix length without its terminator.
    if constexpr (sizeof(Ch) == 1) CharUpperBuffA(&sub[0] + (sizeof kAppPaths - 1), static_cast<DWORD>(sub.size() - (sizeof kAppPaths - 1)));
    else CharUpperBuffW(&sub[0] + (sizeof kAppPaths - 1), static_cast<DWORD>(sub.size() - (sizeof kAppPaths - 1)));
    ViewChoice v;
    // The view is resolved against HKEY_LOCAL_MACHINE with an empty subkey, so the alias check
    // cannot fail here.
    if (!ViewFor<Ch>(k, HKEY_LOCAL_MACHINE, k.OptInt(3, 0), View<Ch>(), v)) return;
    HKEY key;
    if (CreateKey(HKEY_LOCAL_MACHINE, sub.c_str(), KEY_READ | KEY_WRITE | v.sam, &key) != ERROR_SUCCESS)
        return k.Fail(msg::RegAppWriteFailed);
    const Ch empty[1] = {0};
    static const Ch kPath[] = {Lit<Ch>('P'), Lit<Ch>('a'), Lit<Ch>('t'), Lit<Ch>('h'), 0};
    // The default value, which has an empty name, gets the full path. The size is in bytes with
    // the terminator: (n + 1) * sizeof(Ch).
    LONG r = SetValue(key, empty, REG_SZ, full.data(), static_cast<DWORD>((n + 1) * sizeof(Ch)));
    // A Path value is written only when one was given and the default value was written.
    if (r == ERROR_SUCCESS && !path.empty()) {
        Str<Ch> p(path);
        r = SetValue(key, kPath, REG_SZ, p.c_str(), static_cast<DWORD>((p.size() + 1) * sizeof(Ch)));
    }
    // The key is closed whether or not the writes succeeded.
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return k.Fail(msg::RegAppWriteFailed);
    k.SetInt(1);
}

// The default view setting starts at 2, which picks the 64-bit view without marking it chosen.
void Init(Context *c) { State(c).defaultView = 2; }

// Frees the view table and resets the state to its starting values, so a later use begins with an
// empty table.
void Release(Context *c) {
    RegState &s = State(c);
    free(s.views);
    s = RegState{2, nullptr, 0, 0};
}

// Rows wrapped in VOREL_BY_ENGINE_FORM choose their narrow or UTF-16 form on each call through
// RegWideForm. RegCloseKey and RegOpenFlags take no text and run a single form.
const FamilyRow kRows[] = {
    {kw::regopenkey, VOREL_BY_ENGINE_FORM(RegOpenKeyT), 0, msg::RegAllocFailed},
    {kw::regcreatekey, VOREL_BY_ENGINE_FORM(RegCreateKeyT), 0, msg::RegAllocFailed},
    {kw::regopenkeyex, VOREL_BY_ENGINE_FORM(RegOpenKeyExT), 0, msg::RegAllocFailed},
    {kw::regclosekey, RegCloseKeyFn},
    {kw::regopenflags, RegOpenFlagsFn},
    {kw::regconnect, VOREL_BY_ENGINE_FORM(RegConnectT), 0, msg::RegAllocFailed},
    {kw::regdeletekey, VOREL_BY_ENGINE_FORM(RegDeleteKeyT), 0, msg::RegAllocFailed},
    {kw::regexistkey, VOREL_BY_ENGINE_FORM(RegExistKeyT), 0, msg::RegAllocFailed},
    {kw::regqueryitem, VOREL_BY_ENGINE_FORM(RegQueryItemT), 0, msg::RegAllocFailed},
    {kw::regquerykeys, VOREL_BY_ENGINE_FORM(RegQueryKeysT), 0, msg::RegAllocFailed},
    {kw::regquerykey, VOREL_BY_ENGINE_FORM(RegQueryKeyT), 0, msg::RegAllocFailed},
    {kw::regquerykeylastwritetime, VOREL_BY_ENGINE_FORM(RegQueryKeyLastWriteTimeT), 0, msg::RegAllocFailed},
    {kw::regloadhive, VOREL_BY_ENGINE_FORM(RegLoadHiveT), 0, msg::RegAllocFailed},
    {kw::regunloadhive, VOREL_BY_ENGINE_FORM(RegUnloadHiveT), 0, msg::RegAllocFailed},
    {kw::regapp, VOREL_BY_ENGINE_FORM(RegAppT), 0, msg::RegAllocFailed},
};

}  // namespace

// Registers the family under the name "registry" with its rows, Init when it starts and Release
// when it ends.
VOREL_FAMILY(registry, FamilyDef("registry").Rows(kRows).OnInit(Init).OnTerminate(Release));

}  // namespace vorel
