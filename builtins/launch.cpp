// The launching family: Run and its display and wait forms, RunShell,
// RunEnviron, RunWithLogon, Print, ShellExecute, RunExit, and the running-
// program helpers AppExist, AppWaitClose and TerminateApp. Its IntControl
// requests: 51 process-creation flags, 64 last exit code, 74 input-idle
// time-out.
//
// Every launch goes through one routine that works on UTF-16 text: the ANSI
// form converts its arguments by the system code page and then takes the
// same steps with the same results. A program is tried, in order, by its
// registered application path, by its quoted name, by the association of
// its file type and by a shortcut file of its name.
#include "kit.h"
#include "messages.h"
#include "pump.h"

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <string>

namespace vorel {

namespace {

// Starts programs for the engine's run functions, and finds or ends running programs by their file
// name, keeping per-context settings in a LaunchState reached through State. Launch checks the
// wait and display codes, then passes one Request to TryAppPath, to a quoted start through
// StartProcess, to TryAssociation and to TryShortcut in turn. Each step fills its own Attempt so
// that Explain can report the most telling error when every step fails. StartProcess is the one
// place that creates a process, either with a logon, under a stored user token or plainly. After a
// start, Launch waits for input idle, optionally waits for the end and records the exit code, then
// closes the handles; Print and ShellExecute go straight to the shell.
constexpr int32_t kUnknownExit = 99999;
// Windows error code for a program that needs higher elevation; Explain adds a hint about
// ShellExecute when it reports this code.
constexpr DWORD kElevationRequired = 740;
// Wait codes taken by Launch: kGetProcId starts like kNoWait and returns the process id,
// kGetExitCode waits like kWait and returns the exit code; any other value fails with
// LaunchBadWait.
constexpr int kNoWait = 33, kWait = 34, kGetProcId = 35, kGetExitCode = 36;
// The longest command line the process API takes, terminator excluded.
constexpr size_t kCommandLineMax = 32767 - 1;

// Per-context settings read by every launch and set by Init; userToken, when set, is closed by
// Release.
struct LaunchState {
    int32_t creationFlags;  // IntControl 51
    int32_t idleTimeout;    // IntControl 74, ms; 0: no input-idle wait
    int32_t lastExitCode;   // IntControl 64
    HANDLE userToken;       // start processes as this token's user
    uint8_t tokenDesktop;   // with the token: "winsta0\default" and a new console
};

LaunchState &State(Context *c) { return FamilyState<LaunchState>(c); }

// Environment references (%NAME%) expanded.
std::wstring ExpandEnvironment(const std::wstring &s) {
    // Text with no % is returned as it is, and so is text whose expansion fails.
    if (s.find(L'%') == std::wstring::npos) return s;
    // The first call only asks for the needed length, which counts the terminator.
    DWORD n = ExpandEnvironmentStringsW(s.c_str(), nullptr, 0);
    if (!n) return s;
    std::wstring out(n, L'\0');
    n = ExpandEnvironmentStringsW(s.c_str(), out.data(), n);
    if (!n) return s;
    // Drops the counted terminator: a 10-character result gives n = 11 and resize(10).
    out.resize(n - 1);
    return out;
}

// Defaults: normal priority, a 10-second input-idle wait, and an unknown exit code until a waited
// program ends.
void Init(Context *c) {
    LaunchState &s = State(c);
    s.creationFlags = NORMAL_PRIORITY_CLASS;
    s.idleTimeout = 10000;
    s.lastExitCode = kUnknownExit;
}

void Release(Context *c) {
    LaunchState &s = State(c);
    if (s.userToken) CloseHandle(s.userToken);
    s.userToken = nullptr;
}

// Argument n as UTF-16: wide-string values are taken as they are, others are converted by the
// system ANSI code page, and a missing argument gives empty text.
std::wstring Wide(const Call &k, int n) {
    if (!k.Has(n)) return {};
    if (k.Arg(n).v.kind & VK_WSTRING) return std::wstring(k.WChars(n));
    return text::ToWideText(CP_ACP, k.Chars(n));
}

// Maps the engine's display codes: -1 hidden, 1 minimized, 3 maximized, 4 shown without
// activation, and anything else a normal window.
int ShowCommand(int display) {
    switch (display) {
    case -1: return SW_HIDE;
    case 1: return SW_MINIMIZE;
    case 3: return SW_MAXIMIZE;
    case 4: return SW_SHOWNOACTIVATE;
    default: return SW_SHOWNORMAL;
    }
}

// Only -1 and 1 through 4 are accepted; 2 is the normal window.
bool ValidDisplay(int display) { return display == -1 || (display >= 1 && display <= 4); }

std::wstring Upper(std::wstring s) {
    if (!s.empty()) CharUpperBuffW(s.data(), (DWORD)s.size());
    return s;
}

// A lone quote character yields empty text; text with no leading quote is returned unchanged.
std::wstring Unquoted(const std::wstring &s) {
    if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') return s.substr(1, s.size() - 2);
    if (!s.empty() && s.front() == L'"') return s.substr(1);
    return s;
}

// Quotes are added unless the text already begins with one; empty text becomes a pair of quotes.
std::wstring Quoted(const std::wstring &s) { return !s.empty() && s.front() == L'"' ? s : L"\"" + s + L"\""; }

std::wstring WithParameters(std::wstring cmd, const std::wstring &params) {
    if (!params.empty()) cmd += L" " + params;
    return cmd;
}

// The parts of a program name: its folder (with the final separator), its
// name and its extension (without the dot).
struct PathParts {
    std::wstring dir, name, ext;
};

// Splits at the last backslash, slash or colon, so "C:notepad" gives dir "C:"; the extension is
// taken only from the file part, so "C:\a.b\tool" has none.
PathParts Split(const std::wstring &path) {
    PathParts p;
    size_t slash = path.find_last_of(L"\\/:");
    size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    p.dir = path.substr(0, start);
    std::wstring file = path.substr(start);
    size_t dot = file.rfind(L'.');
    if (dot == std::wstring::npos) {
        p.name = file;
    } else {
        p.name = file.substr(0, dot);
        p.ext = file.substr(dot + 1);
    }
    return p;
}

// A null value name reads the key's default value; non-string types fail, and REG_EXPAND_SZ text
// is expanded.
bool ReadString(HKEY key, const wchar_t *value, std::wstring &out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // One character more than the reported size, so the buffer ends with a terminator even when
    // the stored value has none.
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    size = (DWORD)(buf.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(buf.data()), &size) != ERROR_SUCCESS)
        return false;
    // Cuts at the first terminator, dropping the stored one and any padding after it.
    buf.resize(wcsnlen(buf.c_str(), buf.size()));
    out = type == REG_EXPAND_SZ ? ExpandEnvironment(buf) : buf;
    return true;
}

// PATH with a folder list put in front for the time of one start.
class PathPrefix {
public:
    // An empty prefix, or one that already starts PATH, leaves the environment untouched and
    // nothing to restore.
    explicit PathPrefix(const std::wstring &prefix) {
        if (prefix.empty()) return;
        DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        // n counts the terminator; the second call returns the length without it, and the resize
        // trims it.
        had_ = n > 0;
        if (had_) {
            old_.resize(n);
            n = GetEnvironmentVariableW(L"PATH", old_.data(), n);
            old_.resize(n);
        }
        if (old_.compare(0, prefix.size(), prefix) == 0) return;  // already in front
        std::wstring rest = old_;
        // A leading separator in the old value is dropped, so the joined list gets no empty entry.
        if (!rest.empty() && rest.front() == L';') rest.erase(0, 1);
        std::wstring path = rest.empty() ? prefix : prefix + L";" + rest;
        // Only a change that succeeded is undone by the destructor.
        active_ = SetEnvironmentVariableW(L"PATH", path.c_str()) != 0;
    }
    ~PathPrefix() {
        // Restores the old value, or deletes PATH if it did not exist before.
        if (active_) SetEnvironmentVariableW(L"PATH", had_ ? old_.c_str() : nullptr);
    }
    PathPrefix(const PathPrefix &) = delete;
    PathPrefix &operator=(const PathPrefix &) = delete;

private:
    std::wstring old_;
    bool had_ = false;
    bool active_ = false;
};

// One launch as the run functions describe it; display uses ShowCommand's codes, and the logon
// fields are read only when logon is set.
struct Request {
    std::wstring program, parameters, directory;
    int display = 2;
    bool waitForEnd = false;
    // Logon data of RunWithLogon.
    bool logon = false;
    std::wstring user, domain, password;
    DWORD logonFlags = 0;
};

// One attempt: its command line and the Windows error it ended with.
struct Attempt {
    // Set once a start is really tried, so an attempt that stopped earlier keeps its error of 0.
    bool ran = false;
    std::wstring command;
    DWORD error = 0;
};

// Handles of a started process, closed by Launch; a shell start leaves thread null and may leave
// process null as well.
struct Started {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    DWORD pid = 0;
};

using LogonFn = BOOL(WINAPI *)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                               LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// Starts one command line; false with `a.error` set.
bool StartProcess(Context *c, const Request &r, const std::wstring &executable, Attempt &a, Started &out) {
    // Marked as tried even when the length check below refuses the start.
    a.ran = true;
    if (a.command.size() > kCommandLineMax) {
        // Longer than the system takes: refused rather than cut.
        a.error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    LaunchState &s = State(c);
    std::wstring cmd = a.command;  // the process API may write into it
    // Empty directory and executable are passed as null, so the current directory is used and the
    // first token of the command line names the program.
    const wchar_t *dir = r.directory.empty() ? nullptr : r.directory.c_str();
    const wchar_t *exe = executable.empty() ? nullptr : executable.c_str();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // STARTF_USESHOWWINDOW makes wShowWindow apply the display code to the new program's first
    // window.
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    si.wShowWindow = (WORD)ShowCommand(r.display);
    PROCESS_INFORMATION pi{};
    BOOL ok;
    SetLastError(0);
    if (r.logon) {
        // Resolved at run time; when the export is missing, the attempt ends with
        // ERROR_CALL_NOT_IMPLEMENTED.
        auto logon = reinterpret_cast<LogonFn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "CreateProcessWithLogonW")));
        if (!logon) {
            a.error = ERROR_CALL_NOT_IMPLEMENTED;
            return false;
        }
        // An empty domain is passed as null; the creation flags come from IntControl 51, and the
        // environment is inherited.
        ok = logon(r.user.c_str(), r.domain.empty() ? nullptr : r.domain.c_str(), r.password.c_str(), r.logonFlags,
                   exe, cmd.data(), (DWORD)s.creationFlags, nullptr, dir, &si, &pi);
    } else if (s.userToken) {
        // A writable local array because lpDesktop is a non-const pointer; it stays alive for the
        // call.
        wchar_t desktop[] = L"winsta0\\default";
        DWORD flags = (DWORD)s.creationFlags;
        if (s.tokenDesktop) {
            si.lpDesktop = desktop;
            flags |= CREATE_NEW_CONSOLE;
        }
        // None of the three forms lets the child inherit handles.
        ok = CreateProcessAsUserW(s.userToken, exe, cmd.data(), nullptr, nullptr, FALSE, flags, nullptr, dir, &si,
                                  &pi);
    } else {
        ok = CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, (DWORD)s.creationFlags, nullptr, dir, &si, &pi);
    }
    if (!ok) {
        a.error = GetLastError();
        return false;
    }
    // Ownership of both handles passes to the caller.
    out.process = pi.hProcess;
    out.thread = pi.hThread;
    out.pid = pi.dwProcessId;
    return true;
}

// Attempt a: the registered application path of the program's name.
bool TryAppPath(Context *c, const Request &r, Attempt &a, bool &found, Started &out) {
    // found is set only when an App Paths key opened and gave a usable target; Explain then
    // prefers this attempt's error.
    std::wstring program = Unquoted(r.program);
    PathParts p = Split(program);
    if (p.name.empty()) return false;
    const std::wstring base = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    HKEY key = nullptr;
    std::wstring names[2];
    int count = 0;
    // With an extension only NAME.EXT is looked up; without one, NAME and then NAME.EXE, so
    // "notepad" tries NOTEPAD and then NOTEPAD.EXE.
    if (!p.ext.empty()) {
        names[count++] = Upper(p.name) + L"." + Upper(p.ext);
    } else {
        names[count++] = Upper(p.name);
        names[count++] = Upper(p.name) + L".EXE";
    }
    // Stops at the first key that opens.
    for (int i = 0; i < count && !key; ++i)
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + names[i]).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            key = nullptr;
    if (!key) return false;
    std::wstring target, extra;
    bool usable = true;
    // A bare name takes the key's default value as the program; a name with a folder keeps the
    // given path and uses the key only for its Path value.
    if (p.dir.empty()) usable = ReadString(key, nullptr, target) && !target.empty();
    else target = program;
    // The Path value is optional; when absent, extra stays empty and PATH is not changed.
    ReadString(key, L"Path", extra);
    RegCloseKey(key);
    if (!usable) return false;
    found = true;
    a.command = WithParameters(Quoted(target), r.parameters);
    // Lives until the function returns, so the new process, which inherits this environment, sees
    // the longer PATH, and the old value comes back afterwards.
    PathPrefix prefix(extra);
    // No executable is passed, so the quoted first token of the command line names the program.
    return StartProcess(c, r, {}, a, out);
}

// The command registered for "open" of files of type `ext` ("" for none):
// the user's classes first, then the machine's.
std::wstring AssociatedCommand(const std::wstring &ext) {
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    std::wstring progId;
    for (HKEY root : roots) {
        HKEY key;
        // The key is "." plus the extension, such as Software\Classes\.txt; the first root with a
        // non-empty default value gives the program id.
        if (RegOpenKeyExW(root, (L"Software\\Classes\\." + ext).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        bool got = ReadString(key, nullptr, progId) && !progId.empty();
        RegCloseKey(key);
        if (got) break;
    }
    if (progId.empty()) return {};
    // The open command is looked up under both roots, whichever root gave the id.
    for (HKEY root : roots) {
        HKEY key;
        std::wstring path = L"Software\\Classes\\" + progId + L"\\shell\\open\\command";
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        std::wstring cmd;
        bool got = ReadString(key, nullptr, cmd) && !cmd.empty();
        RegCloseKey(key);
        // Environment references in the command are expanded whatever the value's type.
        if (got) return ExpandEnvironment(cmd);
    }
    return {};
}

// Splits a registered command into its program and the rest.
void SplitCommand(const std::wstring &cmd, std::wstring &exe, std::wstring &rest) {
    // Leading spaces are skipped; a quoted program runs to its closing quote, which stays in exe,
    // and a missing closing quote takes all the rest.
    size_t i = 0;
    while (i < cmd.size() && cmd[i] == L' ') ++i;
    size_t end;
    if (i < cmd.size() && cmd[i] == L'"') {
        end = cmd.find(L'"', i + 1);
        end = end == std::wstring::npos ? cmd.size() : end + 1;
    } else {
        end = cmd.find(L' ', i);
        if (end == std::wstring::npos) end = cmd.size();
    }
    exe = cmd.substr(i, end - i);
    // The one character after the program, the separator, is dropped: "\"C:\a b\x.exe\" \"%1\""
    // gives exe "\"C:\a b\x.exe\"" and rest "\"%1\"".
    rest = end < cmd.size() ? cmd.substr(end + 1) : std::wstring();
}

void ReplaceAll(std::wstring &s, const std::wstring &what, const std::wstring &with) {
    // The search resumes after the inserted text, so a replacement that contains `what` is not
    // replaced again.
    for (size_t at = s.find(what); at != std::wstring::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// Attempt d: the program of the file's association, with the file name put
// in place of %1 (and %L); the parameters go in place of %*, or after.
bool TryAssociation(Context *c, const Request &r, Attempt &a, Started &out) {
    std::wstring file = Unquoted(r.program);
    PathParts p = Split(file);
    // Without an extension the registry is skipped and FindExecutableW is asked instead.
    std::wstring registered = p.ext.empty() ? std::wstring() : AssociatedCommand(p.ext);
    std::wstring exe, args;
    if (!registered.empty()) {
        SplitCommand(registered, exe, args);
        // %1, %L and %l receive the unquoted file name, so the registered command supplies any
        // quotes; when none is present, the quoted file name is appended.
        bool named = args.find(L"%1") != std::wstring::npos || args.find(L"%L") != std::wstring::npos ||
                     args.find(L"%l") != std::wstring::npos;
        bool rest = args.find(L"%*") != std::wstring::npos;
        if (named) {
            ReplaceAll(args, L"%1", file);
            ReplaceAll(args, L"%L", file);
            ReplaceAll(args, L"%l", file);
        } else {
            args = WithParameters(args, Quoted(file));
        }
        // The parameters replace %* when it is present and otherwise go last; empty parameters
        // simply remove %*.
        if (rest) ReplaceAll(args, L"%*", r.parameters);
        else args = WithParameters(args, r.parameters);
    } else {
        wchar_t found[MAX_PATH] = L"";
        HINSTANCE h = FindExecutableW(file.c_str(), r.directory.empty() ? nullptr : r.directory.c_str(), found);
        a.ran = true;
        // FindExecutableW returns more than 32 on success; smaller values are used as the error,
        // and 0 or an empty result becomes ERROR_NO_ASSOCIATION.
        if ((INT_PTR)h <= 32 || !found[0]) {
            a.error = (INT_PTR)h <= 32 && (INT_PTR)h != 0 ? (DWORD)(INT_PTR)h : ERROR_NO_ASSOCIATION;
            return false;
        }
        exe = found;
        args = WithParameters(Quoted(file), r.parameters);
    }
    // The program is quoted the same way whether or not the registered command quoted it.
    a.command = WithParameters(Quoted(Unquoted(exe)), args);
    return StartProcess(c, r, {}, a, out);
}

// Attempt e: a shortcut file of the program's name.
bool TryShortcut(Context *c, const Request &r, Attempt &a, Started &out) {
    std::wstring name = Unquoted(r.program);
    PathParts p = Split(name);
    // The .lnk extension is given for the search unless the name already ends in .lnk, compared
    // without case.
    const wchar_t *ext = _wcsicmp(p.ext.c_str(), L"lnk") == 0 ? nullptr : L".lnk";
    wchar_t found[MAX_PATH];
    DWORD n = SearchPathW(r.directory.empty() ? nullptr : r.directory.c_str(), name.c_str(), ext, MAX_PATH, found,
                          nullptr);
    // With no file found, or a path too long for the buffer, the attempt stays untried with error
    // 0.
    if (!n || n >= MAX_PATH) return false;
    a.ran = true;
    // CoUninitialize runs only when this call succeeded, including when COM was already set up in
    // the same mode; a thread in another apartment mode is left alone.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring target, linkArgs, linkDir;
    IShellLinkW *link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link)))) {
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            // Each field is read on its own; a failed read leaves that field empty.
            if (SUCCEEDED(file->Load(found, STGM_READ))) {
                wchar_t buf[MAX_PATH] = L"";
                if (SUCCEEDED(link->GetPath(buf, MAX_PATH, nullptr, 0))) target = buf;
                wchar_t args[INFOTIPSIZE] = L"";
                if (SUCCEEDED(link->GetArguments(args, INFOTIPSIZE))) linkArgs = args;
                buf[0] = 0;
                if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH))) linkDir = buf;
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    // A resolved target is started directly first: the shortcut's arguments go before the caller's
    // parameters, and its folder is used only when no directory was given.
    if (!target.empty()) {
        Request t = r;
        t.program = target;
        t.parameters = linkArgs.empty() ? r.parameters : WithParameters(linkArgs, r.parameters);
        if (t.directory.empty()) t.directory = linkDir;
        a.command = WithParameters(Quoted(target), t.parameters);
        if (StartProcess(c, t, {}, a, out)) return true;
    }
    // The shell starts what the shortcut names, keeping the process handle.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS returns the process handle for the waits; SEE_MASK_FLAG_NO_UI keeps
    // the shell from showing its own error box, leaving the report to Explain.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = c->ownerWindow;
    info.lpFile = found;
    info.lpParameters = r.parameters.empty() ? nullptr : r.parameters.c_str();
    info.lpDirectory = r.directory.empty() ? nullptr : r.directory.c_str();
    info.nShow = ShowCommand(r.display);
    a.command = WithParameters(Quoted(found), r.parameters);
    if (!ShellExecuteExW(&info)) {
        a.error = GetLastError();
        return false;
    }
    // Clears any error left by a failed direct start of the target.
    a.error = 0;
    out.process = info.hProcess;
    // hProcess may be null even on success; the id is then 0 and Launch skips both waits.
    out.pid = info.hProcess ? GetProcessId(info.hProcess) : 0;
    return true;
}

std::string Narrow(const std::wstring &s) { return text::ToNarrowText(CP_ACP, s); }

// The system's text of a Windows error, without its trailing line breaks.
std::string SystemText(DWORD error) {
    char *buf = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<char *>(&buf), 0, nullptr);
    // If FormatMessage fails the text is "Error " followed by the code; trailing CR, LF and spaces
    // are trimmed in both cases.
    std::string s = n && buf ? std::string(buf, n) : "Error " + std::to_string(error);
    if (buf) LocalFree(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The explanation of a launch that failed: which attempt's error tells the
// most, and its system text.
void Explain(Context *c, const Request &r, const Attempt &app, bool appFound, const Attempt &quoted,
             const Attempt &assoc, const Attempt &link) {
    if (c->errorMode == 0) return;  // errors are not shown
    // ERROR_FILE_NOT_FOUND and ERROR_BAD_EXE_FORMAT only lead on to later attempts, so they count
    // as uninformative.
    auto telling = [](DWORD e) { return e != 0 && e != ERROR_FILE_NOT_FOUND && e != ERROR_BAD_EXE_FORMAT; };
    const Attempt *chosen;
    std::string text;
    bool isLink = _wcsicmp(Split(Unquoted(r.program)).ext.c_str(), L"lnk") == 0;
    // Order: a tried association, then a quoted start with an informative error, the shortcut for
    // a .lnk name, the App Paths start when a key was found, else the quoted start; a quoted
    // ERROR_ACCESS_DENIED is reported as it is, since no later attempt runs.
    if (assoc.ran) chosen = &assoc;
    else if (telling(quoted.error)) chosen = &quoted;
    else if (isLink) chosen = &link;
    else if (appFound) chosen = &app;
    else chosen = &quoted;
    // A shortcut error of 0 means no shortcut file was found, or TryShortcut was never reached.
    if (chosen == &link && link.error == 0) {
        text = Message(c, msg::InvalidShortcut);
    } else {
        text = SystemText(chosen->error);
        if (chosen->error == kElevationRequired) {
            char module[MAX_PATH] = "";
            GetModuleFileNameA(nullptr, module, MAX_PATH);
            text += "  " + std::string(module) + " does not have sufficient elevation to run " +
                    Narrow(chosen->command) + ".  Use ShellExecute?";
        }
    }
    std::string info = Message(c, msg::WinExecErrorLabel) + "\n\n    " + text;
    AddExtraInfo(c, info.c_str());
}

// Waits until the process has become idle for input, at most the engine's
// idle time-out, processing messages while it waits.
void WaitForIdle(Context *c, HANDLE process) {
    // The limit is IntControl 74; a value of 0 skips the wait.
    int32_t limit = State(c).idleTimeout;
    if (limit <= 0) return;
    DWORD start = GetTickCount();
    for (;;) {
        // The wait runs in 50 ms slices so messages keep flowing, and the DWORD tick difference
        // stays correct across GetTickCount's wrap-around.
        DWORD r = WaitForInputIdle(process, 50);
        if (r != WAIT_TIMEOUT) return;  // idle, or not a program with a message queue
        if (GetTickCount() - start >= (DWORD)limit) return;
        PumpMessages(c, true);
        if (c->stopRequested) return;
    }
}

// Waits for the process to end while the engine's window stays responsive;
// false when the run was stopped first.
bool WaitForEnd(Context *c, HANDLE process) {
    for (;;) {
        // The break keys raise no message, so the wait wakes now and then
        // to read them.
        DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        // When the wait itself fails, the process counts as ended only if it has already
        // signalled.
        if (r == WAIT_FAILED) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        // Result 1 means input is queued and is pumped unless pumping is off; in that case, as on
        // a time-out, only the break keys are checked.
        if (r == WAIT_OBJECT_0 + 1 && !c->pumpOff) PumpMessages(c, true);
        else CheckUserBreak(c);
        // After a stop, the result tells whether the process ended in the meantime.
        if (c->stopRequested) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        // A short pause after pumped input keeps a busy queue from spinning the loop.
        if (r == WAIT_OBJECT_0 + 1) Sleep(20);
    }
}

// The launcher: returns the function's result, 0 with the error set when
// nothing could be started.
int32_t Launch(Call &k, Request &r, int wait) {
    Context *c = k.c;
    LaunchState &s = State(c);
    // The caller's code decides the answer, while wait is reduced to kNoWait or kWait.
    int result = wait;
    if (wait == kGetProcId) wait = kNoWait;
    if (wait == kGetExitCode) wait = kWait;
    if (wait != kNoWait && wait != kWait) {
        k.Fail(msg::LaunchBadWait);
        return 0;
    }
    if (!ValidDisplay(r.display)) {
        k.Fail(msg::LaunchBadDisplay);
        return 0;
    }
    r.waitForEnd = wait == kWait;
    // Reset before any attempt, so IntControl 64 never reports an earlier program's code after
    // this launch.
    s.lastExitCode = kUnknownExit;
    // The StartProgram sound plays asynchronously and only for visible starts; SND_NODEFAULT keeps
    // it silent when the alias has no sound set.
    if (c->sounds && r.display != -1) PlaySoundW(L"StartProgram", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);

    Attempt app, quoted, assoc, link;
    bool appFound = false;
    Started p;
    // TryAppPath fails either before trying anything or after its start failed; in both cases the
    // quoted name is tried next.
    bool ok = TryAppPath(c, r, app, appFound, p);
    if (!ok) {
        quoted.command = WithParameters(Quoted(r.program), r.parameters);
        ok = StartProcess(c, r, {}, quoted, p);
    }
    // The unquoted form is only for systems whose shell predates long file
    // names; on every system this runs on the quoted form covers it.
    DWORD last = quoted.error;
    // Only the quoted start's error decides whether the association is tried; the App Paths error
    // plays no part.
    if (!ok && last == ERROR_BAD_EXE_FORMAT) {
        ok = TryAssociation(c, r, assoc, p);
        if (!ok) last = assoc.error;
    }
    // Logon starts never try shortcuts; the error checked is the association's when that ran,
    // otherwise the quoted start's.
    if (!ok && !r.logon && (last == ERROR_FILE_NOT_FOUND || last == ERROR_BAD_EXE_FORMAT))
        ok = TryShortcut(c, r, link, p);
    if (!ok) {
        k.Fail(msg::WinExecFailed);
        Explain(c, r, app, appFound, quoted, assoc, link);
        return 0;
    }
    // Even no-wait starts wait for input idle, up to the IntControl 74 limit.
    if (p.process) WaitForIdle(c, p.process);
    int32_t answer = 1;
    if (r.waitForEnd && p.process) {
        if (WaitForEnd(c, p.process)) {
            DWORD code = 0;
            // An exit code equal to STILL_ACTIVE cannot be told apart from a running process, so
            // the code stays unknown.
            if (GetExitCodeProcess(p.process, &code) && code != STILL_ACTIVE) s.lastExitCode = (int32_t)code;
        }
        // Stopped while it runs: the exit code stays unknown.
    }
    // A shortcut started by the shell may give a process id of 0.
    if (result == kGetProcId) answer = (int32_t)p.pid;
    else if (result == kGetExitCode) answer = s.lastExitCode;
    if (p.thread) CloseHandle(p.thread);
    if (p.process) CloseHandle(p.process);
    return answer;
}

// Program and parameters come from arguments 1 and 2 with no directory; display and wait are fixed
// by each run form below.
void RunAs(Call &k, int display, int wait) {
    Request r;
    r.program = Wide(k, 1);
    r.parameters = Wide(k, 2);
    r.display = display;
    k.SetInt(Launch(k, r, wait));
}

void RunFn(Call &k) { RunAs(k, 2, kNoWait); }
void RunHideFn(Call &k) { RunAs(k, -1, kNoWait); }
void RunIconFn(Call &k) { RunAs(k, 1, kNoWait); }
void RunZoomFn(Call &k) { RunAs(k, 3, kNoWait); }
void RunWaitFn(Call &k) { RunAs(k, 2, kWait); }
void RunHideWaitFn(Call &k) { RunAs(k, -1, kWait); }
void RunIconWaitFn(Call &k) { RunAs(k, 1, kWait); }
void RunZoomWaitFn(Call &k) { RunAs(k, 3, kWait); }

void RunShellFn(Call &k) {
    Request r;
    r.program = Wide(k, 1);
    r.parameters = Wide(k, 2);
    r.directory = Wide(k, 3);
    // Display and wait come from arguments 4 and 5, and Launch checks both.
    r.display = k.Int(4);
    k.SetInt(Launch(k, r, k.Int(5)));
}

void RunEnvironFn(Call &k) {
    Request r;
    r.program = Wide(k, 1);
    r.parameters = Wide(k, 2);
    // Like RunShell but without a directory argument, so display and wait are arguments 3 and 4.
    r.display = k.Int(3);
    k.SetInt(Launch(k, r, k.Int(4)));
}

void RunWithLogonFn(Call &k) {
    Request r;
    r.program = Wide(k, 1);
    r.parameters = Wide(k, 2);
    r.directory = Wide(k, 3);
    r.display = k.Int(4);
    r.logon = true;
    // Arguments 6 to 9 hold user, domain, password and logon flags; argument 5 is the wait code.
    r.user = Wide(k, 6);
    r.domain = Wide(k, 7);
    r.password = Wide(k, 8);
    r.logonFlags = (DWORD)k.Int(9);
    // Checked first, so a missing logon function gets its own message before any attempt.
    if (!GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "CreateProcessWithLogonW")) {
        k.Fail(msg::RunWithLogonUnsupported);
        return;
    }
    int32_t answer = Launch(k, r, k.Int(5));
    // Wipes the password copy in the Request once the launch is done; the result is set only
    // afterwards.
    SecureZeroMemory(r.password.data(), r.password.size() * sizeof(wchar_t));
    k.SetInt(answer);
}

void RunExitFn(Call &k) { k.Fail(msg::RunExitUnsupported); }

// A shell start that failed: its WinExec message where one exists.
bool ShellFailed(Context *c, INT_PTR code) {
    // A code in this list picks the message at that offset from msg::WinExecOutOfMemory, so code 2
    // gives WinExecOutOfMemory + 2; other codes get WinExecFailed.
    static const unsigned char known[] = {0, 2, 3, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (unsigned char n : known)
        if (code == n) {
            Fail(c, msg::WinExecOutOfMemory + n);
            return true;
        }
    Fail(c, msg::WinExecFailed);
    return true;
}

void PrintFn(Call &k) {
    Context *c = k.c;
    int display = k.Int(3);
    if (!ValidDisplay(display)) {
        k.Fail(msg::LaunchBadDisplay);
        return;
    }
    State(c).lastExitCode = kUnknownExit;
    if (c->sounds && display != -1) PlaySoundW(L"StartProgram", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
    std::wstring file = Wide(k, 1), dir = Wide(k, 2);
    // The "print" verb goes straight to the shell; results above 32 mean success, and lower values
    // go to ShellFailed.
    INT_PTR r = (INT_PTR)ShellExecuteW(c->ownerWindow, L"print", file.c_str(), nullptr,
                                       dir.empty() ? nullptr : dir.c_str(), ShowCommand(display));
    if (r > 32) {
        k.SetInt(1);
        return;
    }
    ShellFailed(c, r);
}

void ShellExecuteFn(Call &k) {
    std::wstring program = Wide(k, 1), params = Wide(k, 2), dir = Wide(k, 3), op = Wide(k, 5);
    if (program.empty()) {
        k.Fail(msg::ShellExecuteEmpty);
        return;
    }
    int show;
    // Unlike ShowCommand, display 2 maps to SW_SHOW here, and the code is not checked.
    switch (k.Int(4)) {
    case -1: show = SW_HIDE; break;
    case 1: show = SW_MINIMIZE; break;
    case 2: show = SW_SHOW; break;
    case 3: show = SW_MAXIMIZE; break;
    case 4: show = SW_SHOWNOACTIVATE; break;
    default: show = SW_SHOWNORMAL; break;
    }
    // An empty operation is passed as null so the shell uses its default verb; a failure returns 0
    // and sets no error.
    INT_PTR r = (INT_PTR)ShellExecuteW(k.c->ownerWindow, op.empty() ? nullptr : op.c_str(), program.c_str(),
                                       params.empty() ? nullptr : params.c_str(), dir.empty() ? nullptr : dir.c_str(),
                                       show);
    k.SetInt(r > 32 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Running programs by name: "notepad", "notepad.exe" or a full path match
// the program's file name, without regard to case.

bool SameProgram(const std::wstring &wanted, const wchar_t *exeFile) {
    // Quotes and folders of the wanted name are ignored; with no extension any extension matches,
    // so "notepad" matches notepad.exe and notepad.com.
    PathParts w = Split(Unquoted(wanted));
    PathParts e = Split(exeFile);
    if (_wcsicmp(w.name.c_str(), e.name.c_str()) != 0) return false;
    return w.ext.empty() || _wcsicmp(w.ext.c_str(), e.ext.c_str()) == 0;
}

// Calls f with the id of each matching process other than this one until f returns false; returns
// the matches seen, including the one that stopped it, or 0 when no snapshot can be taken.
template <class F>
int ForEachProgram(const std::wstring &wanted, F &&f) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    int count = 0;
    DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (e.th32ProcessID != self && SameProgram(wanted, e.szExeFile)) {
            ++count;
            if (!f(e.th32ProcessID)) break;
        }
    CloseHandle(snap);
    return count;
}

void AppExistFn(Call &k) {
    std::wstring name = Wide(k, 1);
    // The callback stops at the first match, so the count is 0 or 1.
    k.SetInt(!name.empty() && ForEachProgram(name, [](DWORD) { return false; }) ? 1 : 0);
}

void AppWaitCloseFn(Call &k) {
    Context *c = k.c;
    std::wstring name = Wide(k, 1);
    if (name.empty()) return;
    while (!c->stopRequested && ForEachProgram(name, [](DWORD) { return false; })) WaitWithPump(c, 250);
    k.SetInt(1);
}

void TerminateAppFn(Call &k) {
    std::wstring name = Wide(k, 1);
    int ended = 0;
    if (!name.empty())
        ForEachProgram(name, [&](DWORD pid) {
            // SYNCHRONIZE is needed for the wait below; processes that cannot be opened or ended
            // are skipped and not counted.
            HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
            if (h) {
                if (TerminateProcess(h, 0)) {
                    // Waits up to 5 seconds for each process to end; the count does not depend on
                    // how the wait turned out.
                    WaitForSingleObject(h, 5000);
                    ++ended;
                }
                CloseHandle(h);
            }
            return true;
        });
    k.SetInt(ended ? 1 : 0);
}

// ---------------------------------------------------------------------------
// IntControl requests.

void CreationFlagsRequest(Call &k) {
    LaunchState &s = State(k.c);
    int32_t old = s.creationFlags;
    // Any value is stored as given and applies to every later start; the old value is the answer.
    s.creationFlags = RequestInt(k, 1);
    SetRequestAnswer(k, old);
}

void LastExitCodeRequest(Call &k) { SetRequestAnswer(k, State(k.c).lastExitCode); }

void IdleTimeoutRequest(Call &k) {
    LaunchState &s = State(k.c);
    int32_t old = s.idleTimeout;
    int32_t ms = RequestInt(k, 1);
    // A negative value leaves the setting unchanged but still returns the old one.
    if (ms >= 0) s.idleTimeout = ms;
    SetRequestAnswer(k, old);
}

// Functions of this family by keyword.
const FamilyRow kRows[] = {
    {kw::run, RunFn},
    {kw::runhide, RunHideFn},
    {kw::runicon, RunIconFn},
    {kw::runzoom, RunZoomFn},
    {kw::runwait, RunWaitFn},
    {kw::runhidewait, RunHideWaitFn},
    {kw::runiconwait, RunIconWaitFn},
    {kw::runzoomwait, RunZoomWaitFn},
    {kw::runshell, RunShellFn},
    {kw::runenviron, RunEnvironFn},
    {kw::runwithlogon, RunWithLogonFn},
    {kw::runexit, RunExitFn},
    {kw::print, PrintFn},
    {kw::shellexecute, ShellExecuteFn},
    {kw::appexist, AppExistFn},
    {kw::appwaitclose, AppWaitCloseFn},
    {kw::terminateapp, TerminateAppFn},
};

// IntControl request numbers mapped to their handlers.
const ControlRow kControls[] = {
    {51, CreationFlagsRequest},
    {64, LastExitCodeRequest},
    {74, IdleTimeoutRequest},
};

}  // namespace

// Registers the family, with Init run when it starts and Release when it terminates.
VOREL_FAMILY(launch, FamilyDef("launch").Rows(kRows).Controls(kControls).OnInit(Init).OnTerminate(Release));

}  // namespace vorel
