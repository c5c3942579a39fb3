// Veilrun: starts the program named on its own command line, hidden unless
// the environment variable `debug` asks for it to be shown, and waits for it
// to end unless `VarizadWait` says not to. It has no window; its only user
// interface is the usage box. Its exit code is always 0: batch files call it
// and go on regardless of what the started program did.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

constexpr char kCaption[] = "Veilrun";

constexpr char kUsage[] =
    "Syntax: Veilrun [d:][\\path\\]appname[.ext]\n\n"
    "Examples:\n"
    "\tVeilrun c:\\windows\\sol.exe\n"
    "\tVeilrun c:\\windows\\sol\n"
    "\tVeilrun sol\n\n"
    "Environment variables checked:\n"
    "\tDebug (true/false)\n"
    "\tVarizadWait (true/false)";

constexpr char kBanner[] = "\r\nVeilrun - hidden program launcher, Corvane 1998-2025\r\n";

// Environment values are read into a buffer of this many characters, so
// values of up to 79 characters are recognised.
constexpr DWORD kValueBufferSize = 80;

// Writes text to standard output, when there is one (a GUI program usually
// has none unless its starter handed it a file or pipe).
void writeOut(const std::string &text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The command line without the launcher's own program name and the blanks
// after it, split the way the start-up code splits it for WinMain: the name
// ends at the first blank or tab outside double quotes.
const char *commandTail(const char *line) {
    bool quoted = false;
    while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
        if (*line == '"') quoted = !quoted;
        ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

// The usage switch is the word "qz" after "/" or "-", found anywhere in the
// tail and with its case as written.
bool asksForUsage(const std::string &tail) {
    const std::string word = "qz";
    for (const char *prefix : {"/", "-"}) {
        if (tail.find(prefix + word) != std::string::npos) return true;
    }
    return false;
}

bool equalsIgnoringAsciiCase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

// True when the variable holds `word` (any case) or exactly `digit`. A value
// that does not fit the buffer, an empty one and a missing one match nothing;
// the buffer is cleared before every read so that an earlier variable's value
// can never be taken for this one's.
bool environmentSays(const char *name, char (&buffer)[kValueBufferSize], const char *word,
                     const char *digit) {
    ZeroMemory(buffer, sizeof buffer);
    DWORD length = GetEnvironmentVariableA(name, buffer, kValueBufferSize);
    if (length == 0 || length >= kValueBufferSize) return false;
    return equalsIgnoringAsciiCase(buffer, word) || std::strcmp(buffer, digit) == 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    writeOut(kBanner);

    // A copy of the tail: CreateProcessA may write into its command line.
    std::string tail = commandTail(GetCommandLineA());

    if (asksForUsage(tail)) {
        MessageBoxA(nullptr, kUsage, kCaption, MB_ICONINFORMATION | MB_SYSTEMMODAL);
        return 0;
    }

    char value[kValueBufferSize];
    const bool show = environmentSays("debug", value, "true", "1");
    const bool wait = !environmentSays("VarizadWait", value, "false", "0");

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show ? SW_SHOWNORMAL : SW_HIDE;

    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!CreateProcessA(nullptr, tail.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        // The exit code stays 0; a starter that captures standard output
        // still learns why nothing ran.
        writeOut("Veilrun: cannot start \"" + tail + "\" (error " +
                 std::to_string(GetLastError()) + ")\r\n");
        return 0;
    }
    if (wait) WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
