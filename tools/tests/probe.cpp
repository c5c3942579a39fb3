// companion_probe.exe: the child program the companion tests start through
// Veilrun. It records what it received and can be held until the test lets
// it go:
//
//   companion_probe RECORD GATE EXITCODE [anything...]
//
// RECORD   file that receives, once the probe runs, the lines
//            pid=<process id>
//            flags=<STARTUPINFO dwFlags>
//            show=<STARTUPINFO wShowWindow>
//            cmdline=<the command line exactly as received>
//          (written beside and then renamed, so a reader never sees half of it)
// GATE     name of an event to wait for before ending, or "-" for none
// EXITCODE the probe's exit code
// After the gate it writes RECORD.done and ends.
//
// The hold has no clock: when the environment variable VOREL_PROBE_OWNER
// names a process (the test program), the probe waits for the gate or for
// that process to end, whichever comes first, so that a held probe never
// goes on by itself while the test still looks at it and never outlives the
// test. Without an owner the wait lasts at most a minute. A probe released
// by anything but the gate writes no RECORD.done and ends with 96.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::string narrow(const wchar_t *text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, text, -1, s.data(), n, nullptr, nullptr);
    return s;
}

bool writeFile(const std::string &path, const std::string &text) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == text.size();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 4) return 99;
    const std::string record = narrow(argv[1]);
    const std::string gate = narrow(argv[2]);
    const int exitCode = _wtoi(argv[3]);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);

    std::string text = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    text += "flags=" + std::to_string(startup.dwFlags) + "\n";
    text += "show=" + std::to_string(startup.wShowWindow) + "\n";
    text += std::string("cmdline=") + GetCommandLineA() + "\n";
    const std::string partial = record + ".part";
    if (!writeFile(partial, text) ||
        !MoveFileExA(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 98;

    if (gate != "-") {
        HANDLE waits[2] = {OpenEventA(SYNCHRONIZE, FALSE, gate.c_str()), nullptr};
        if (!waits[0]) return 97;
        char owner[32] = {};
        DWORD n = GetEnvironmentVariableA("VOREL_PROBE_OWNER", owner, sizeof owner);
        if (n > 0 && n < sizeof owner) waits[1] = OpenProcess(SYNCHRONIZE, FALSE, strtoul(owner, nullptr, 10));
        const DWORD count = waits[1] ? 2 : 1;
        const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, waits[1] ? INFINITE : 60000);
        for (DWORD i = 0; i < count; ++i) CloseHandle(waits[i]);
        if (woken != WAIT_OBJECT_0) return 96;
    }
    writeFile(record + ".done", "done\n");
    return exitCode;
}
