// The INI family: reading, writing, deleting and listing the keys and
// sections of the system profile (WIN.INI) and of named profile files.
#include "registry.h"
#include <cstring>

namespace vorel {
namespace {

using text::Lit;
using text::Str;
using text::View;

constexpr DWORD kReadUnits = 65536;     // a read result holds up to 65535 units
constexpr DWORD kListUnits = 32000;     // the smallest buffer of a list

// The profile calls, overloaded on the character type; a null file is the
// system profile.
inline DWORD ProfileString(const char *sec, const char *key, const char *def, char *buf, DWORD n, const char *file) {
    return file ? GetPrivateProfileStringA(sec, key, def, buf, n, file) : GetProfileStringA(sec, key, def, buf, n);
}
inline DWORD ProfileString(const wchar_t *sec, const wchar_t *key, const wchar_t *def, wchar_t *buf, DWORD n,
                           const wchar_t *file) {
    return file ? GetPrivateProfileStringW(sec, key, def, buf, n, file) : GetProfileStringW(sec, key, def, buf, n);
}
inline BOOL WriteString(const char *sec, const char *key, const char *value, const char *file) {
    return file ? WritePrivateProfileStringA(sec, key, value, file) : WriteProfileStringA(sec, key, value);
}
inline BOOL WriteString(const wchar_t *sec, const wchar_t *key, const wchar_t *value, const wchar_t *file) {
    return file ? WritePrivateProfileStringW(sec, key, value, file) : WriteProfileStringW(sec, key, value);
}
inline DWORD SectionNames(char *buf, DWORD n, const char *file) { return GetPrivateProfileSectionNamesA(buf, n, file); }
inline DWORD SectionNames(wchar_t *buf, DWORD n, const wchar_t *file) {
    return GetPrivateProfileSectionNamesW(buf, n, file);
}

// Profile files may not touch the device list of the old enhanced-mode
// section.
template <class Ch>
bool Refused(Call &k, View<Ch> section, View<Ch> key) {
    if (text::EqualsAsciiNoCase(section, "386ENH") && text::EqualsAsciiNoCase(key, "DEVICE")) {
        k.Fail(msg::IniDeviceRefused);
        return true;
    }
    return false;
}

template <class Ch>
void Read(Call &k, const Ch *file) {
    Str<Ch> sec(k.Text<Ch>(1)), key(k.Text<Ch>(2)), def(k.Text<Ch>(3));
    std::vector<Ch> buf(kReadUnits);
    DWORD n = ProfileString(sec.c_str(), key.c_str(), def.c_str(), buf.data(), kReadUnits, file);
    k.SetText<Ch>(View<Ch>(buf.data(), n < kReadUnits ? n : kReadUnits - 1));
}

template <class M>
void IniReadT(Call &k, const M &) { Read<typename M::Ch>(k, nullptr); }

template <class M>
void IniReadPvtT(Call &k, const M &) {
    using Ch = typename M::Ch;
    if (Refused<Ch>(k, k.Text<Ch>(1), k.Text<Ch>(2))) return;
    Read<Ch>(k, Str<Ch>(k.Text<Ch>(4)).c_str());
}

// Tells the top-level windows that a section of the system profile changed
// (a window that does not answer within the time-out is passed over).
template <class Ch>
void BroadcastChange(const Str<Ch> &section) {
    DWORD_PTR answer;
    if constexpr (sizeof(Ch) == 1)
        SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section.c_str()),
                            SMTO_ABORTIFHUNG | SMTO_NORMAL, 1000, &answer);
    else
        SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section.c_str()),
                            SMTO_ABORTIFHUNG | SMTO_NORMAL, 1000, &answer);
}

// Writes a key; all three texts empty only flush the profile cache. A write
// the system refuses is reported, not answered with 1.
template <class Ch>
bool Write(Call &k, const Ch *file) {
    Str<Ch> sec(k.Text<Ch>(1)), key(k.Text<Ch>(2)), value(k.Text<Ch>(3));
    if (sec.empty() && key.empty() && value.empty()) {
        // Only a flush of the cache: nothing is written that could be lost
        // (some systems answer it with FALSE).
        const Ch *none = nullptr;
        WriteString(none, none, none, file);
        k.SetInt(1);
        return true;
    }
    if (!WriteString(sec.c_str(), key.c_str(), value.c_str(), file)) {
        k.Fail(msg::IniWriteFailed);
        return false;
    }
    k.SetInt(1);
    return true;
}

template <class M>
void IniWriteT(Call &k, const M &) {
    using Ch = typename M::Ch;
    if (Write<Ch>(k, nullptr)) BroadcastChange(Str<Ch>(k.Text<Ch>(1)));
}

template <class M>
void IniWritePvtT(Call &k, const M &) {
    using Ch = typename M::Ch;
    if (Refused<Ch>(k, k.Text<Ch>(1), k.Text<Ch>(2))) return;
    Write<Ch>(k, Str<Ch>(k.Text<Ch>(4)).c_str());
}

// Deletes a key, or the whole section for the key "692837" (@WHOLESECTION);
// 1, or 0 when the system refuses.
template <class Ch>
bool Delete(Call &k, const Ch *file) {
    Str<Ch> sec(k.Text<Ch>(1)), key(k.Text<Ch>(2));
    static const Ch kWhole[] = {Lit<Ch>('6'), Lit<Ch>('9'), Lit<Ch>('2'), Lit<Ch>('8'), Lit<Ch>('3'), Lit<Ch>('7'), 0};
    bool whole = key == kWhole;
    BOOL ok = WriteString(sec.c_str(), whole ? static_cast<const Ch *>(nullptr) : key.c_str(), static_cast<const Ch *>(nullptr), file);
    k.SetInt(ok ? 1 : 0);
    return ok != FALSE;
}

template <class M>
void IniDeleteT(Call &k, const M &) {
    using Ch = typename M::Ch;
    if (Delete<Ch>(k, nullptr)) BroadcastChange(Str<Ch>(k.Text<Ch>(1)));
}

template <class M>
void IniDeletePvtT(Call &k, const M &) {
    using Ch = typename M::Ch;
    if (Refused<Ch>(k, k.Text<Ch>(1), k.Text<Ch>(2))) return;
    Delete<Ch>(k, Str<Ch>(k.Text<Ch>(3)).c_str());
}

// The size in bytes of a profile file (0 when it cannot be found).
template <class Ch>
DWORD FileBytes(const Ch *file) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    BOOL ok;
    if constexpr (sizeof(Ch) == 1) ok = GetFileAttributesExA(file, GetFileExInfoStandard, &a);
    else ok = GetFileAttributesExW(file, GetFileExInfoStandard, &a);
    return ok && !a.nFileSizeHigh ? a.nFileSizeLow : 0;
}

// The key names of `section`, or the section names when it is empty, joined
// by tabs; "(NONE)" when there are none. `file` null: the system profile.
template <class Ch>
void Itemize(Call &k, const Ch *file) {
    Str<Ch> sec(k.Text<Ch>(1));
    Str<Ch> winIni;
    if (!file) {
        Ch dir[MAX_PATH + 1];
        UINT n;
        if constexpr (sizeof(Ch) == 1) n = GetWindowsDirectoryA(dir, MAX_PATH);
        else n = GetWindowsDirectoryW(dir, MAX_PATH);
        winIni.assign(dir, n < MAX_PATH ? n : 0);
        for (const char *p = "\\win.ini"; *p; ++p) winIni += Lit<Ch>(*p);
    }
    const Ch *path = file ? file : winIni.c_str();
    // The list buffer: 32000 units or the file's size, larger when the list
    // does not fit (a cut list would name a key that does not exist).
    DWORD size = FileBytes(path) + 2;
    if (size < kListUnits) size = kListUnits;
    std::vector<Ch> buf;
    DWORD n;
    for (;;) {
        buf.assign(size, 0);
        const Ch empty[1] = {0};
        n = sec.empty() ? SectionNames(buf.data(), size, path)
                        : ProfileString(sec.c_str(), nullptr, empty, buf.data(), size, file);
        if (n + 2 < size || size >= (1u << 26)) break;
        size *= 2;
    }
    // Names end in a terminator each; the list in a second one.
    while (n && !buf[n - 1]) --n;
    if (!n) {
        static const char kNone[] = "(NONE)";
        Ch *out = k.NewText<Ch>(sizeof kNone - 1);
        if (out)
            for (size_t i = 0; i < sizeof kNone - 1; ++i) out[i] = Lit<Ch>(kNone[i]);
        return;
    }
    for (DWORD i = 0; i < n; ++i)
        if (!buf[i]) buf[i] = Lit<Ch>('\t');
    k.SetText<Ch>(View<Ch>(buf.data(), n));
}

template <class M>
void IniItemizeT(Call &k, const M &) { Itemize<typename M::Ch>(k, nullptr); }

template <class M>
void IniItemizePvtT(Call &k, const M &) {
    using Ch = typename M::Ch;
    Str<Ch> file(k.Text<Ch>(2));
    Itemize<Ch>(k, file.empty() ? nullptr : file.c_str());
}

const FamilyRow kRows[] = {
    {kw::iniread, VOREL_BY_ENGINE_FORM(IniReadT), 0, msg::AllocLockFailed},
    {kw::inireadpvt, VOREL_BY_ENGINE_FORM(IniReadPvtT), 0, msg::AllocLockFailed},
    {kw::iniwrite, VOREL_BY_ENGINE_FORM(IniWriteT), 0, msg::AllocLockFailed},
    {kw::iniwritepvt, VOREL_BY_ENGINE_FORM(IniWritePvtT), 0, msg::AllocLockFailed},
    {kw::inidelete, VOREL_BY_ENGINE_FORM(IniDeleteT), 0, msg::AllocLockFailed},
    {kw::inideletepvt, VOREL_BY_ENGINE_FORM(IniDeletePvtT), 0, msg::AllocLockFailed},
    {kw::iniitemize, VOREL_BY_ENGINE_FORM(IniItemizeT), 0, msg::AllocLockFailed},
    {kw::iniitemizepvt, VOREL_BY_ENGINE_FORM(IniItemizePvtT), 0, msg::AllocLockFailed},
};

}  // namespace

VOREL_FAMILY(ini, FamilyDef("ini").Rows(kRows));

}  // namespace vorel
