// The registry family's shared parts: the system calls in both widths, the
// value notation, registry views, the per-engine view table, opening the
// subkey of one operation, and the recording of system failures.
#pragma once
#include "kit.h"
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

// ---------------------------------------------------------------------------
// The form of a call. Registry and INI texts arrive in the engine's string
// mode; a call whose texts are UTF-16 (or that has none, on a Unicode
// engine) runs the UTF-16 form.

inline bool RegWideForm(const Call &k) {
    if (k.wide) return true;
    bool text = false;
    for (int i = 1; i <= k.argc; ++i) {
        if (k.Arg(i).v.kind & VK_WSTRING) return true;
        if (k.Arg(i).v.kind & VK_STRING) text = true;
    }
    return !text;
}

template <void (*N)(Call &, const text::Narrow &), void (*W)(Call &, const text::Wide &)>
void ByEngineForm(Call &k) {
    if (RegWideForm(k)) W(k, text::WideModel());
    else N(k, text::NarrowModel(k.c));
}

#define VOREL_BY_ENGINE_FORM(f) (::vorel::ByEngineForm<f<::vorel::text::Narrow>, f<::vorel::text::Wide>>)

namespace reg {

using text::Lit;
using text::Str;
using text::View;

// ---------------------------------------------------------------------------
// The system calls, overloaded on the character type.

inline LONG OpenKey(HKEY h, const char *s, REGSAM sam, HKEY *out) { return RegOpenKeyExA(h, s, 0, sam, out); }
inline LONG OpenKey(HKEY h, const wchar_t *s, REGSAM sam, HKEY *out) { return RegOpenKeyExW(h, s, 0, sam, out); }
inline LONG OpenKeySimple(HKEY h, const char *s, HKEY *out) { return RegOpenKeyA(h, s, out); }
inline LONG OpenKeySimple(HKEY h, const wchar_t *s, HKEY *out) { return RegOpenKeyW(h, s, out); }
inline LONG CreateKey(HKEY h, const char *s, REGSAM sam, HKEY *out) {
    return RegCreateKeyExA(h, s, 0, nullptr, 0, sam, nullptr, out, nullptr);
}
inline LONG CreateKey(HKEY h, const wchar_t *s, REGSAM sam, HKEY *out) {
    return RegCreateKeyExW(h, s, 0, nullptr, 0, sam, nullptr, out, nullptr);
}
inline LONG CreateKeySimple(HKEY h, const char *s, HKEY *out) { return RegCreateKeyA(h, s, out); }
inline LONG CreateKeySimple(HKEY h, const wchar_t *s, HKEY *out) { return RegCreateKeyW(h, s, out); }
inline LONG QueryValue(HKEY h, const char *n, DWORD *type, BYTE *d, DWORD *size) {
    return RegQueryValueExA(h, n, nullptr, type, d, size);
}
inline LONG QueryValue(HKEY h, const wchar_t *n, DWORD *type, BYTE *d, DWORD *size) {
    return RegQueryValueExW(h, n, nullptr, type, d, size);
}
inline LONG SetValue(HKEY h, const char *n, DWORD type, const void *d, DWORD size) {
    return RegSetValueExA(h, n, 0, type, static_cast<const BYTE *>(d), size);
}
inline LONG SetValue(HKEY h, const wchar_t *n, DWORD type, const void *d, DWORD size) {
    return RegSetValueExW(h, n, 0, type, static_cast<const BYTE *>(d), size);
}
inline LONG DeleteValue(HKEY h, const char *n) { return RegDeleteValueA(h, n); }
inline LONG DeleteValue(HKEY h, const wchar_t *n) { return RegDeleteValueW(h, n); }
inline LONG EnumKey(HKEY h, DWORD i, char *name, DWORD *len) {
    return RegEnumKeyExA(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
}
inline LONG EnumKey(HKEY h, DWORD i, wchar_t *name, DWORD *len) {
    return RegEnumKeyExW(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
}
inline LONG EnumValue(HKEY h, DWORD i, char *name, DWORD *len) {
    return RegEnumValueA(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
}
inline LONG EnumValue(HKEY h, DWORD i, wchar_t *name, DWORD *len) {
    return RegEnumValueW(h, i, name, len, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Key handles.

// @REGROOT (1) stands for the classes root, the root key of the oldest
// registry.
inline HKEY KeyOf(int32_t h) { return h == 1 ? HKEY_CLASSES_ROOT : reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<uint32_t>(h))); }
inline int32_t HandleOf(HKEY k) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(k)); }

// ---------------------------------------------------------------------------
// The value notation: "subkey[name]".

constexpr size_t kSubkeyMax = 2050;
constexpr size_t kValueNameMax = 2050;

template <class Ch>
struct Notation {
    Str<Ch> subkey;
    Str<Ch> name;
};

// Splits `s`; 0, or the error: 1402 for a missing "]" or a value name longer
// than its limit (a cut name would address another value), 1460 for a
// subkey longer than its limit.
template <class Ch>
unsigned ParseNotation(View<Ch> s, Notation<Ch> &out) {
    out.subkey.clear();
    out.name.clear();
    size_t open = s.find(Lit<Ch>('['));
    if (open == View<Ch>::npos) {
        if (s.size() > kSubkeyMax) return msg::RegSubkeyTooLong;
        out.subkey.assign(s);
        return 0;
    }
    if (s.back() != Lit<Ch>(']') || s.size() - open < 2) return msg::RegBadDataItem;
    View<Ch> sub = s.substr(0, open);
    if (!sub.empty() && sub.back() == Lit<Ch>('\\')) sub.remove_suffix(1);
    View<Ch> name = s.substr(open + 1, s.size() - open - 2);
    if (sub.size() > kSubkeyMax) return msg::RegSubkeyTooLong;
    if (name.size() > kValueNameMax) return msg::RegBadDataItem;
    out.subkey.assign(sub);
    out.name.assign(name);
    return 0;
}

// Whether a subkey mentions the 32-bit alias key (any case).
template <class Ch>
bool MentionsWow6432(View<Ch> s) {
    static const char kAlias[] = "wow6432node";
    const size_t n = sizeof kAlias - 1;
    for (size_t i = 0; i + n <= s.size(); ++i) {
        size_t j = 0;
        for (; j < n; ++j) {
            unsigned ch = static_cast<unsigned>(s[i + j]);
            if (ch >= 'A' && ch <= 'Z') ch += 32;
            if (ch != static_cast<unsigned char>(kAlias[j])) break;
        }
        if (j == n) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Registry views.

// What the resolver needs to know of the machine.
struct Platform {
    bool is64;  // the local system is a 64-bit one
};
// The platform this process runs on (a 32-bit process on a 64-bit system
// runs under WOW64).
Platform LocalPlatform();

// View codes of the view table.
enum : int32_t {
    kViewNone = 0,
    kViewRemote32 = 1,
    kViewRemote64 = 2,
    kView32 = 32,
    kView64 = 64,
};

struct ViewChoice {
    unsigned error = 0;   // 1822 for a view argument other than 0, 32, 64
    REGSAM sam = 0;       // KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0
    bool chosen = false;  // chosen explicitly: 32 or 64 by the argument, the handle or the setting
    int32_t code = 0;     // the view code a handle opened with it keeps (0: none)
};

// The view of one operation: `arg` the view argument (0 none), `setting`
// the engine's default view setting, `handleView` the view code the table
// holds for the handle (0 when it holds none).
ViewChoice ResolveView(const Platform &p, int32_t arg, int32_t setting, int32_t handleView);

// The script errors of failed system calls: RegConnect, and hive loading
// (`load`) or unloading.
unsigned ConnectError(LONG system);
unsigned HiveError(LONG system, bool load);

// The family's state: the default view setting and the view table.
struct ViewEntry {
    uint32_t handle;
    int32_t view;
};
struct RegState {
    int32_t defaultView;
    ViewEntry *views;
    uint32_t count;
    uint32_t capacity;
};
RegState &State(Context *c);
int32_t ViewOfHandle(Context *c, HKEY h);
void RememberView(Context *c, HKEY h, int32_t view);
void ForgetView(Context *c, HKEY h);

// The view of an operation on `h` with view argument `arg`, checking
// `subkey` against the alias key when the view was chosen explicitly.
// False with the error set.
template <class Ch>
bool ViewFor(Call &k, HKEY h, int32_t arg, View<Ch> subkey, ViewChoice &v) {
    v = ResolveView(LocalPlatform(), arg, State(k.c).defaultView, ViewOfHandle(k.c, h));
    if (v.error) {
        k.Fail(v.error);
        return false;
    }
    if (v.chosen && MentionsWow6432(subkey)) {
        k.Fail(msg::RegWow6432Node);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The key of one operation: the handle itself, or a subkey opened below it
// and closed again when the operation ends.

struct KeyScope {
    HKEY key = nullptr;
    bool owned = false;
    KeyScope() = default;
    KeyScope(const KeyScope &) = delete;
    KeyScope &operator=(const KeyScope &) = delete;
    ~KeyScope() {
        if (owned) RegCloseKey(key);
    }
};

template <class Ch>
LONG OpenScope(HKEY base, const Str<Ch> &subkey, REGSAM access, bool create, KeyScope &s) {
    if (subkey.empty()) {
        s.key = base;
        return ERROR_SUCCESS;
    }
    LONG r = create ? CreateKey(base, subkey.c_str(), access, &s.key) : OpenKey(base, subkey.c_str(), access, &s.key);
    s.owned = r == ERROR_SUCCESS;
    return r;
}

// ---------------------------------------------------------------------------
// Results and failures.

// A result made of ASCII text.
template <class Ch>
bool SetAscii(Call &k, const char *s, size_t n) {
    Ch *p = k.NewText<Ch>(n);
    if (!p) return false;
    for (size_t i = 0; i < n; ++i) p[i] = Lit<Ch>(s[i]);
    return true;
}

// Fails with `code` after a system call failed: the call's name and its
// code go to the settings file (value "LastError" of section "vorelrt") and
// under the error message.
void FailSystem(Call &k, unsigned code, LONG system, const char *call);

// Key names and value names joined by tabs.
template <class Ch>
bool SetTabList(Call &k, const std::vector<Str<Ch>> &items) {
    size_t n = 0;
    for (const auto &s : items) n += s.size() + 1;
    if (n) --n;
    Ch *p = k.NewText<Ch>(n);
    if (!p) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) *p++ = Lit<Ch>('\t');
        for (Ch ch : items[i]) *p++ = ch;
    }
    return true;
}

}  // namespace reg
}  // namespace vorel
