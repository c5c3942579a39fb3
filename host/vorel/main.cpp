// vorel.exe - runs a Vorel script file.
//
//   vorel [--unattended] [--trace FILE] [--profile FILE] script [parameters...]
//   vorel --help | --version
//
// Exit codes: 0 the script ran to its end (or ended with Exit); 1 an error
// or a cancel ended it (or the engine could not set it up); 2 it could not
// be started (command line, unreadable file, engine library not started);
// 3 the runner crashed (a fault inside the engine or the runner).
//
// --unattended shows nothing and never waits for a person: the engine hands
// its error reports and what its boxes and prompts would show to this host,
// which writes errors to standard error ("FILE(LINE): error NNNN: message")
// and boxes to standard output ("title: text"). Any other dialog that still
// appears is answered automatically and written to standard output too.
#include "profiler.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <exception>
#include <mutex>
#include <string>

#include "vorelhost.h"
#include "../../resources/resource.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitScriptFailed = 1;
constexpr int kExitNotStarted = 2;
constexpr int kExitCrashed = 3;

const char kUsage[] = "usage: vorel [--unattended] [--trace FILE] [--profile FILE] script [parameters...]\n";

const char kHelp[] =
    "usage: vorel [options] script [parameters...]\n"
    "\n"
    "Runs a Vorel script. The parameters after the script reach it as\n"
    "param1..paramN, their number as param0.\n"
    "\n"
    "options:\n"
    "  --unattended  show nothing and never wait for a person: Message, Display,\n"
    "                Pause and the prompts write \"title: text\" to standard output\n"
    "                and take their default answer (prompts name it); an error\n"
    "                ends the run and is written to standard error as\n"
    "                FILE(LINE): error NNNN: message\n"
    "                with the statement and any further information below it\n"
    "  --trace FILE  write a trace of the run to FILE: each statement, its result\n"
    "                and its error, calls of user-defined functions, the end\n"
    "  --profile FILE  sample where the engine spends its time (every millisecond)\n"
    "                and write the busiest functions with their share to FILE\n"
    "  --help        print this text\n"
    "  --version     print the versions of vorel and vorelrt.dll\n"
    "  --            the next argument is the script, even if it starts with --\n"
    "\n"
    "exit codes:\n"
    "  0  the script ran to its end or to Exit\n"
    "  1  an error or a cancel ended it\n"
    "  2  it could not be started (command line, unreadable file, engine not started)\n"
    "  3  the runner crashed (a fault inside the engine or the runner)\n";

// --- output

std::mutex g_outputLock;  // the dialog watcher thread writes too

void WriteOut(FILE *stream, const std::string &text) {
    std::lock_guard<std::mutex> lk(g_outputLock);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Under Wine the file names of error lines are given as the Unix paths they
// stand for (relative to the current folder when inside it), so that a
// terminal's editor can open them.
using UnixNameFn = char *(__cdecl *)(const WCHAR *);

UnixNameFn WineUnixName() {
    static UnixNameFn fn = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    return fn;
}

std::wstring Widen(const std::string &utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n) - 1);
    return w;
}

std::string UnixName(const std::wstring &windowsName) {
    UnixNameFn fn = WineUnixName();
    if (!fn) return {};
    char *unix = fn(windowsName.c_str());
    if (!unix) return {};
    std::string s = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return s;
}

std::string DisplayPath(const std::string &file) {
    if (!WineUnixName() || file.empty() || file[0] == '<') return file;
    WCHAR full[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(Widen(file).c_str(), MAX_PATH * 2, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 2) return file;
    std::string unix = UnixName(full);
    if (unix.empty()) return file;
    WCHAR cwd[MAX_PATH * 2];
    n = GetCurrentDirectoryW(MAX_PATH * 2, cwd);
    std::string here = n > 0 && n < MAX_PATH * 2 ? UnixName(cwd) : std::string();
    while (here.size() > 1 && here.back() == '/') here.pop_back();
    if (!here.empty() && unix.size() > here.size() + 1 && unix.compare(0, here.size(), here) == 0 &&
        unix[here.size()] == '/')
        return unix.substr(here.size() + 1);
    return unix;
}

// An error block from the engine, with its file name shown as DisplayPath.
std::string ErrorText(const std::string &block) {
    size_t eol = block.find('\n');
    std::string first = block.substr(0, eol);
    size_t mark = first.find(": error ");
    if (mark == std::string::npos) return block;
    size_t fileEnd = mark;
    if (fileEnd > 0 && first[fileEnd - 1] == ')') {
        size_t open = first.rfind('(', fileEnd);
        if (open != std::string::npos) fileEnd = open;
    }
    return DisplayPath(block.substr(0, fileEnd)) + block.substr(fileEnd);
}

void OnNotification(const vorel::Notification &n) {
    if (n.func == VOREL_NOTE_ERROR_TEXT) WriteOut(stderr, ErrorText(n.text) + "\n");
    else if (n.func == VOREL_NOTE_BOX_TEXT) WriteOut(stdout, n.text + "\n");
}

// A dialog the engine showed in spite of the unattended run, as answered.
void OnDialog(const vorel::DialogRecord &dialog) {
    std::string text = dialog.title + ": ";
    for (size_t i = 0; i < dialog.text.size(); ++i) {
        char ch = dialog.text[i];
        if (ch == '\r') continue;
        text += ch;
        if (ch == '\n') text += "    ";
    }
    std::string label;
    for (char ch : dialog.label(dialog.answer))
        if (ch != '&') label += ch;
    if (!label.empty()) text += "\n    answer: " + label;
    WriteOut(stdout, text + "\n");
}

// --- crashes

// A fault anywhere in the process ends the run at once with one line on
// standard error; no debugger and no system error box is started.
void CrashLine(const char *text) {
    DWORD written = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, text, lstrlenA(text), &written, nullptr);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS *info) {
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    void *address = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr;
    char module[MAX_PATH] = "unknown module";
    DWORD_PTR offset = reinterpret_cast<DWORD_PTR>(address);
    HMODULE owner = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &owner) &&
        owner) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(owner, path, sizeof path);
        if (n > 0 && n < sizeof path) {
            const char *base = path;
            for (const char *p = path; *p; ++p)
                if (*p == '\\' || *p == '/') base = p + 1;
            lstrcpynA(module, base, sizeof module);
        }
        offset -= reinterpret_cast<DWORD_PTR>(owner);
    }
    char line[MAX_PATH + 128];
    wsprintfA(line, "vorel: crashed: exception 0x%08lX at %s+0x%lX\n", code, module, static_cast<unsigned long>(offset));
    CrashLine(line);
    TerminateProcess(GetCurrentProcess(), kExitCrashed);
    return EXCEPTION_EXECUTE_HANDLER;
}

void CrashOnTerminate() {
    CrashLine("vorel: crashed: unhandled C++ exception\n");
    TerminateProcess(GetCurrentProcess(), kExitCrashed);
}

// Ctrl+C, Ctrl+Break or a closed console end the run at once, with the
// code a shell gives to a program ended by Ctrl+C.
constexpr int kExitInterrupted = 130;

BOOL WINAPI OnConsoleControl(DWORD) {
    TerminateProcess(GetCurrentProcess(), kExitInterrupted);
    return TRUE;
}

void InstallCrashHandling() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(CrashFilter);
    std::set_terminate(CrashOnTerminate);
}

// Tests only: with VOREL_TEST_FAULT=1 in the environment the script can call
// the host command `vorelfault`, which faults inside the engine's call of
// this host, so that the crash path can be tested without a faulty engine.
bool TestFaultWanted() {
    char value[8];
    DWORD n = GetEnvironmentVariableA("VOREL_TEST_FAULT", value, sizeof value);
    return n == 1 && value[0] == '1';
}

long FaultingHostCommand(const vorel::HostKeywordCall &) {
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

// --- versions

std::string FileVersion(const std::string &path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (!size) return {};
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void **>(&fixed), &len) || !fixed) return {};
    char text[64];
    snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
             fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    return text;
}

std::string BesideMe(const char *name) {
    char self[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self, n < sizeof self ? n : 0);
    size_t cut = dir.find_last_of("\\/");
    return (cut == std::string::npos ? std::string() : dir.substr(0, cut + 1)) + name;
}

int PrintVersion() {
    std::string dll = BesideMe("vorelrt.dll");
    std::string v = FileVersion(dll);
    WriteOut(stdout, std::string("vorel ") + VOREL_VERSION_TEXT + "\n");
    if (v.empty()) {
        WriteOut(stderr, "vorel: cannot read the version of " + dll + "\n");
        return kExitNotStarted;
    }
    WriteOut(stdout, "vorelrt.dll " + v + "\n");
    return kExitOk;
}

std::string QuoteParameters(int first, int argc, char **argv) {
    // One with blanks or quotes is passed quoted, its quotes doubled.
    std::string params;
    for (int k = first; k < argc; ++k) {
        std::string a = argv[k];
        if (!params.empty()) params += ' ';
        if (a.empty() || a.find_first_of(" \t\"'`") != std::string::npos) {
            params += '"';
            for (char ch : a) {
                if (ch == '"') params += '"';
                params += ch;
            }
            params += '"';
        } else {
            params += a;
        }
    }
    return params;
}

}  // namespace

int main(int argc, char **argv) {
    InstallCrashHandling();
    if (WineUnixName()) {
        // Under Wine the reader is a Unix terminal or pipe: plain line feeds.
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }

    bool unattended = false;
    std::string traceFile, profileFile;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--unattended") {
            unattended = true;
        } else if (a == "--profile") {
            if (i + 1 >= argc) {
                WriteOut(stderr, "vorel: --profile needs a file name\n" + std::string(kUsage));
                return kExitNotStarted;
            }
            profileFile = argv[++i];
        } else if (a == "--trace" || a.compare(0, 8, "--trace=") == 0) {
            if (a == "--trace") {
                if (i + 1 >= argc) {
                    WriteOut(stderr, "vorel: --trace needs a file name\n" + std::string(kUsage));
                    return kExitNotStarted;
                }
                traceFile = argv[++i];
            } else {
                traceFile = a.substr(8);
            }
        } else if (a == "--help" || a == "-h") {
            WriteOut(stdout, kHelp);
            return kExitOk;
        } else if (a == "--version") {
            return PrintVersion();
        } else if (a == "--") {
            ++i;
            break;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            WriteOut(stderr, "vorel: unknown option '" + a + "'\n" + kUsage);
            return kExitNotStarted;
        } else {
            break;
        }
    }
    if (i >= argc) {
        WriteOut(stderr, kUsage);
        return kExitNotStarted;
    }
    const std::string script = argv[i];
    const std::string params = QuoteParameters(i + 1, argc, argv);

    // The file is read as bytes (ANSI or UTF-16 with a byte-order mark); the
    // engine converts and expands it. Unix paths work under Wine.
    std::string bytes, reason;
    if (!vorel::readFileBytes(script, bytes, reason)) {
        WriteOut(stderr, "vorel: cannot read '" + script + "': " + reason + "\n");
        return kExitNotStarted;
    }
    char full[MAX_PATH + 1];
    DWORD n = GetFullPathNameA(script.c_str(), sizeof full, full, nullptr);
    std::string path = n > 0 && n < sizeof full ? std::string(full) : script;

    vorel::HostOptions options;
    options.captureDialogs = unattended;
    if (unattended) {
        options.dialogReporter = OnDialog;
        options.notificationHandler = OnNotification;
    }
    vorel::Host host(options);
    if (!host.ok()) {
        WriteOut(stderr, "vorel: " + host.error() + "\n");
        return kExitNotStarted;
    }
    host.setIncludeMode(VOREL_INCLUDE_EXPAND);
    host.services(VOREL_SVC_SET_PARAMS, params.c_str(), "", 0, 0);
    host.services(VOREL_SVC_SET_SCRIPT_PATH, path.c_str(), "", 0, 0);
    if (unattended) host.services(VOREL_SVC_SET_UNATTENDED, "", "", 1, 0);
    if (!traceFile.empty()) {
        char fullTrace[MAX_PATH + 1];
        DWORD t = GetFullPathNameA(traceFile.c_str(), sizeof fullTrace, fullTrace, nullptr);
        if (!t || t >= sizeof fullTrace) {
            WriteOut(stderr, "vorel: bad trace file name '" + traceFile + "'\n");
            return kExitNotStarted;
        }
        host.services(VOREL_SVC_SET_TRACE, fullTrace, "", 1, 0);
    }
    if (TestFaultWanted()) {
        VorelKeyword kw{};
        kw.kind = 4;  // a command without parentheses
        lstrcpyA(kw.name, "vorelfault");
        kw.nameLen = static_cast<uint16_t>(lstrlenA(kw.name));
        host.setKeywords({kw});
        host.setKeywordHandler(FaultingHostCommand);
    }

    std::unique_ptr<vorel::Profiler> profiler;
    if (!profileFile.empty()) {
        profiler = std::make_unique<vorel::Profiler>(GetCurrentThreadId());
        if (!profiler->start()) {
            WriteOut(stderr, "vorel: cannot sample this thread for --profile\n");
            return kExitNotStarted;
        }
    }
    vorel::RunResult result = host.runBytes(bytes.data(), bytes.size());
    if (profiler) {
        profiler->stop();
        std::ofstream out(profileFile, std::ios::binary);
        out << profiler->report();
        if (!out) WriteOut(stderr, "vorel: cannot write the profile to '" + profileFile + "'\n");
    }
    if (!result.hostError.empty()) {
        WriteOut(stderr, "vorel: " + result.hostError + "\n");
        return kExitNotStarted;
    }
    return result.ok() ? kExitOk : kExitScriptFailed;
}
