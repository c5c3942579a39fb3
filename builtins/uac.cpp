// The user-account control queries: how elevated the engine's process is,
// what a program's manifest asks for and whether starting it would bring
// up an elevation prompt, and whether a path lies in one of the folders
// the system protects from standard users.
#include "kit.h"
#include "files.h"
#include "uac.h"

#include <shlobj.h>
#include <string>

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

}  // namespace

// The attributes of the first requestedExecutionLevel element (with or
// without a namespace prefix) of a manifest's text.
ManifestLevel ParseManifest(const std::string &xml) {
    ManifestLevel out;
    static const char kName[] = "requestedExecutionLevel";
    size_t at = 0;
    for (;;) {
        at = xml.find(kName, at);
        if (at == std::string::npos) return out;
        size_t end = at + sizeof kName - 1;
        if (at > 0 && (xml[at - 1] == '<' || xml[at - 1] == ':') && end < xml.size() &&
            (IsSpace(xml[end]) || xml[end] == '/' || xml[end] == '>'))
            break;
        at = end;
    }
    size_t p = at + sizeof kName - 1;
    while (p < xml.size()) {
        while (p < xml.size() && IsSpace(xml[p])) ++p;
        if (p >= xml.size() || xml[p] == '/' || xml[p] == '>') break;
        size_t nameStart = p;
        while (p < xml.size() && xml[p] != '=' && !IsSpace(xml[p]) && xml[p] != '>') ++p;
        std::string name = xml.substr(nameStart, p - nameStart);
        while (p < xml.size() && IsSpace(xml[p])) ++p;
        if (p >= xml.size() || xml[p] != '=') break;
        ++p;
        while (p < xml.size() && IsSpace(xml[p])) ++p;
        if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\'')) break;
        char quote = xml[p++];
        size_t close = xml.find(quote, p);
        if (close == std::string::npos) break;
        std::string value = xml.substr(p, close - p);
        p = close + 1;
        if (name == "level") out.level = value;
        else if (name == "uiAccess") out.uiAccess = value;
    }
    return out;
}

namespace {

// The manifest of a loaded module (as a program's own manifest, id 1).
ManifestLevel ModuleManifest(HMODULE module) {
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    if (!res) return {};
    HGLOBAL loaded = LoadResource(module, res);
    const char *bytes = loaded ? static_cast<const char *>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(module, res);
    if (!bytes || !size) return {};
    std::string xml(bytes, size);
    if (xml.size() >= 2 && (unsigned char)xml[0] == 0xFF && (unsigned char)xml[1] == 0xFE) {
        // A UTF-16 manifest: its markup is ASCII.
        std::string narrow;
        for (size_t i = 2; i + 1 < xml.size(); i += 2) narrow += xml[i + 1] ? '?' : xml[i];
        xml.swap(narrow);
    }
    return ParseManifest(xml);
}

enum Elevation : int32_t {
    kUnsupported = 0,  // no user-account control on this system
    kDefault = 1,      // a standard user, or the control is off
    kFull = 2,         // elevated
    kLimited = 3,      // an administrator, not elevated
};

bool HasUac() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    using RtlGetVersionFn = LONG(WINAPI *)(OSVERSIONINFOW *);
    auto get = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    return get && get(&v) == 0 && v.dwMajorVersion >= 6;
}

// The elevation of the engine's process; `elevated` tells whether its
// token holds the full rights of its user.
Elevation ProcessElevation(bool &elevated) {
    elevated = false;
    if (!HasUac()) return kUnsupported;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return kUnsupported;
    TOKEN_ELEVATION_TYPE type{};
    TOKEN_ELEVATION e{};
    DWORD n = 0;
    bool ok = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &n) &&
              GetTokenInformation(token, TokenElevation, &e, sizeof e, &n);
    CloseHandle(token);
    if (!ok || type < TokenElevationTypeDefault || type > TokenElevationTypeLimited) return kUnsupported;
    elevated = e.TokenIsElevated != 0;
    return (Elevation)type;
}

// UacElevationLevel(): 0 no user-account control, 1 a standard user or the
// control is off, 2 elevated, 3 an administrator not elevated.
void UacElevationLevelFn(Call &k) {
    bool elevated;
    k.SetInt(ProcessElevation(elevated));
}

// UacManifestSettings(request): from the manifest of the program that runs
// the engine, 0 its execution level, 1 its uiAccess setting; "" when it
// does not say.
void UacManifestSettingsFn(Call &k) {
    int32_t request = k.Int(1);
    if (request != 0 && request != 1) return k.ArgFail(1, msg::UacManifestBadRequest);
    ManifestLevel m = ModuleManifest(GetModuleHandleW(nullptr));
    const std::string &s = request == 0 ? m.level : m.uiAccess;
    SetWResult(k, files::ToWide(k.c, s));
}

// UacExePromptTest(program): 1 when starting the program from the engine's
// process would bring up an elevation prompt, from what its manifest asks
// for and how elevated the process is; else 0.
void UacExePromptTestFn(Call &k) {
    std::wstring path = WArg(k, 1);
    DWORD attrs = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return k.ArgFail(1, msg::UacExeNotFound);
    ManifestLevel m;
    if (!ReadProgramManifest(path, m)) return k.ArgFail(1, msg::UacExeNotProgram);
    bool elevated;
    Elevation e = ProcessElevation(elevated);
    k.SetInt(PromptsFor(m.level, e, elevated) ? 1 : 0);
}

// A path in its full, long form without a closing backslash; "" when it
// cannot be made one.
std::wstring Normal(const std::wstring &path) {
    wchar_t full[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    if (!n || n >= MAX_PATH * 4) return {};
    std::wstring out(full, n);
    wchar_t longer[MAX_PATH * 4];
    DWORD m = GetLongPathNameW(out.c_str(), longer, MAX_PATH * 4);
    if (m && m < MAX_PATH * 4) out.assign(longer, m);
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

// True when `path` is `folder` or lies inside it (case ignored).
bool Inside(const std::wstring &path, const std::wstring &folder) {
    if (folder.empty() || path.size() < folder.size()) return false;
    if (CompareStringOrdinal(path.c_str(), (int)folder.size(), folder.c_str(), (int)folder.size(), TRUE) != CSTR_EQUAL)
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

// UacProtectedDirectory(path): 1 when the path is, or lies in, a folder
// the system keeps from standard users (the Windows folder, the program
// folders and the common application data); else 0.
void UacProtectedDirectoryFn(Call &k) {
    std::wstring arg = WArg(k, 1);
    std::wstring path = arg.find_first_not_of(L" \t") == std::wstring::npos ? std::wstring() : Normal(arg);
    if (path.empty()) return k.ArgFail(1, msg::UacBadPath);
    wchar_t buf[MAX_PATH];
    std::wstring folders[4];
    UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
    if (n && n < MAX_PATH) folders[0] = Normal(buf);
    const int ids[] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_COMMON_APPDATA};
    for (int i = 0; i < 3; ++i)
        if (SHGetFolderPathW(nullptr, ids[i], nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK) folders[i + 1] = Normal(buf);
    bool inside = false;
    for (const std::wstring &f : folders) inside = inside || Inside(path, f);
    k.SetInt(inside ? 1 : 0);
}

}  // namespace

bool ReadProgramManifest(const std::wstring &path, ManifestLevel &out) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    out = ModuleManifest(module);
    FreeLibrary(module);
    return true;
}

bool PromptsFor(const std::string &level, int type, bool elevated) {
    if (type == kUnsupported) return false;
    if (level == "requireAdministrator") return !elevated;
    if (level == "highestAvailable") return type == kLimited;
    return false;  // asInvoker, or no manifest
}

namespace {

const FamilyRow kRows[] = {
    {kw::uacelevationlevel, UacElevationLevelFn},
    {kw::uacexeprompttest, UacExePromptTestFn, kLendsArguments},
    {kw::uacmanifestsettings, UacManifestSettingsFn},
    {kw::uacprotecteddirectory, UacProtectedDirectoryFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(uac, FamilyDef("uac").Rows(kRows));

}  // namespace vorel
