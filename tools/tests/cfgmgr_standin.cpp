// A stand-in for the configuration manager library (built as cfgmgr32.dll in
// a folder of its own). The companion tests copy it beside a copy of
// Devsettle.exe and tell Wine to prefer a cfgmgr32.dll found there to its own
// (the DllOverrides setting of Devsettle.exe), so that Devsettle's query gets
// the answer the test chooses:
//
//   VOREL_STANDIN_ANSWER  "settled" (default) returns WAIT_OBJECT_0,
//                         "pending" returns WAIT_TIMEOUT,
//                         "failed N" sets last error N, returns WAIT_FAILED,
//                         "value N" returns N
//   VOREL_STANDIN_LOG     file that receives the time-out the call was given
//                         (unsigned decimal), proving this library answered
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string variable(const char *name) {
    char buffer[512] = {};
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

DWORD numberAfter(const std::string &text, size_t prefix) {
    return static_cast<DWORD>(std::strtoul(text.c_str() + prefix, nullptr, 10));
}

}  // namespace

namespace {

void logTimeout(DWORD timeout) {
    const std::string log = variable("VOREL_STANDIN_LOG");
    if (log.empty()) return;
    HANDLE f = CreateFileA(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    const std::string text = std::to_string(timeout);
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

struct Answer {
    DWORD result = WAIT_OBJECT_0;
    bool setsError = false;
    DWORD error = 0;
};

Answer chosenAnswer() {
    const std::string answer = variable("VOREL_STANDIN_ANSWER");
    if (answer == "pending") return {WAIT_TIMEOUT};
    if (answer.rfind("failed ", 0) == 0) return {WAIT_FAILED, true, numberAfter(answer, 7)};
    if (answer.rfind("value ", 0) == 0) return {numberAfter(answer, 6)};
    return {};
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI CMP_WaitNoPendingInstallEvents(DWORD timeout) {
    logTimeout(timeout);
    const Answer answer = chosenAnswer();
    // Set last, so that nothing else can change it before the caller reads it.
    if (answer.setsError) SetLastError(answer.error);
    return answer.result;
}
