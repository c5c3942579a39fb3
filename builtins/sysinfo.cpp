// System information: the computer's names, the system's version, the
// engine's own versions and the system's text for an error number. Work
// is done in UTF-16; results come back in the call's form.
#include "kit.h"
#include "files.h"
#include "../resources/resource.h"
#include <cstdio>
#include <string>
#include <vector>

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

// ComputerNameGet(type): one of the computer's names; the type is the
// system's name-format number: 0 NetBIOS name, 1 DNS host name, 2 DNS
// domain, 3 fully qualified DNS name, 4-7 their physical forms.
void ComputerNameGetFn(Call &k) {
    int32_t type = k.Int(1);
    if (type < 0 || type >= (int32_t)ComputerNameMax) return k.ArgFail(1, msg::ComputerNameBadType);
    std::wstring name(64, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = (DWORD)name.size();
        if (GetComputerNameExW((COMPUTER_NAME_FORMAT)type, name.data(), &size)) {
            name.resize(size);
            SetWResult(k, name);
            return;
        }
        if (GetLastError() != ERROR_MORE_DATA || size <= name.size()) break;
        name.assign(size, L'\0');  // size now counts the terminator
    }
    k.Fail(msg::ComputerNameFailed);
}

// The system's own version numbers (not those a compatibility layer would
// show the program).
RTL_OSVERSIONINFOW SystemVersion() {
    RTL_OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    using RtlGetVersionFn = LONG(WINAPI *)(RTL_OSVERSIONINFOW *);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    if (!get || get(&v) != 0) {
        OSVERSIONINFOW o{};
        o.dwOSVersionInfoSize = sizeof o;
        GetVersionExW(&o);
        v.dwMajorVersion = o.dwMajorVersion;
        v.dwMinorVersion = o.dwMinorVersion;
    }
    return v;
}

// DOSVersion(level): the system's major version for @major (1), its minor
// version for @minor (0).
void DosVersionFn(Call &k) {
    int32_t level = k.Int(1);
    if (level != 0 && level != 1) return k.ArgFail(1, msg::DosVersionBadLevel);
    RTL_OSVERSIONINFOW v = SystemVersion();
    k.SetInt((int32_t)(level == 1 ? v.dwMajorVersion : v.dwMinorVersion));
}

// Version(): the version of the language the engine runs.
void VersionFn(Call &k) { SetWResult(k, L"" VOREL_VERSION_TEXT); }

// VersionDll(): the file version of the engine's library, "major.minor.build.revision".
void VersionDllFn(Call &k) {
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH + 1);
    std::wstring text;
    DWORD ignored = 0, size = n && n <= MAX_PATH ? GetFileVersionInfoSizeW(path, &ignored) : 0;
    if (size) {
        std::vector<uint8_t> data(size);
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT len = 0;
        if (GetFileVersionInfoW(path, 0, size, data.data()) &&
            VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &len) && fixed &&
            len >= sizeof *fixed) {
            wchar_t buf[48];
            swprintf(buf, 48, L"%lu.%lu.%lu.%lu", (unsigned long)(fixed->dwFileVersionMS >> 16),
                     (unsigned long)(fixed->dwFileVersionMS & 0xFFFF), (unsigned long)(fixed->dwFileVersionLS >> 16),
                     (unsigned long)(fixed->dwFileVersionLS & 0xFFFF));
            text = buf;
        }
    }
    // A module without a version resource (the engine linked into a test
    // program) reports the language version.
    if (text.empty()) text = L"" VOREL_VERSION_TEXT;
    SetWResult(k, text);
}

// An error number as text: decimal with an optional "-", or "0x" and up
// to eight hex digits (for result codes); nothing else around it.
bool ParseNumber(const std::wstring &s, DWORD &out) {
    size_t i = 0;
    if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
        if (s.size() > 10) return false;
        uint32_t v = 0;
        for (i = 2; i < s.size(); ++i) {
            wchar_t ch = s[i];
            int d = ch >= L'0' && ch <= L'9' ? ch - L'0'
                    : ch >= L'a' && ch <= L'f' ? ch - L'a' + 10
                    : ch >= L'A' && ch <= L'F' ? ch - L'A' + 10
                                              : -1;
            if (d < 0) return false;
            v = v << 4 | (uint32_t)d;
        }
        out = v;
        return true;
    }
    bool negative = !s.empty() && s[0] == L'-';
    i = negative ? 1 : 0;
    if (i >= s.size()) return false;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9') return false;
        v = v * 10 + (uint64_t)(s[i] - L'0');
        if (v > 0xFFFFFFFFull) return false;
    }
    if (negative && v > 0x80000000ull) return false;
    out = negative ? (DWORD)(0u - (uint32_t)v) : (DWORD)v;
    return true;
}

// MsgTextGet(number): the system's message text for an error number, with
// its closing line end removed; "" when the system has no text for it.
void MsgTextGetFn(Call &k) {
    DWORD code = 0;
    if (!ParseNumber(WArg(k, 1), code)) return k.ArgFail(1, msg::MsgTextGetBadNumber);
    wchar_t *buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    SetWResult(k, text);
}

const FamilyRow kRows[] = {
    {kw::computernameget, ComputerNameGetFn},
    {kw::dosversion, DosVersionFn},
    {kw::version, VersionFn},
    {kw::versiondll, VersionDllFn},
    {kw::msgtextget, MsgTextGetFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(sysinfo, FamilyDef("sysinfo").Rows(kRows));

}  // namespace vorel
