// vorel.exe as a user runs it: exit codes, and errors of an unattended run
// written to standard error instead of waiting in a dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string output;
};

std::string TempScript(const std::string &name, const std::string &text) {
    char dir[MAX_PATH + 1];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs vorel.exe (beside this test program) and collects what it writes.
Outcome RunVorel(const std::string &args) {
    Outcome out;
    char self[MAX_PATH + 1];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string exe = self;
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + "vorel.exe";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return out;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    std::string cmd = "\"" + exe + "\" " + args;
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        out.exitCode = 999;
        return out;
    }
    CloseHandle(writeEnd);
    char buf[4096];
    DWORD n;
    while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n) out.output.append(buf, n);
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &out.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return out;
}

TEST(VorelExe, ExitCodes) {
    EXPECT_EQ(RunVorel("--unattended \"" + TempScript("vorel-ok.vrl", "a = 1\r\nexit\r\n") + "\"").exitCode, 0u);
    EXPECT_EQ(RunVorel("--unattended \"" + TempScript("vorel-missing-dir\\none.vrl", "") + "\"").exitCode, 2u);
    EXPECT_EQ(RunVorel("").exitCode, 2u);
}

TEST(VorelExe, UnattendedErrorsGoToStandardError) {
    Outcome r = RunVorel("--unattended \"" + TempScript("vorel-err.vrl", "a = 1\r\nb = 1 / 0\r\nc = 2\r\n") + "\"");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.output.find("3062:  Attempt to divide by zero"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("b = 1 / 0"), std::string::npos) << r.output;
}

TEST(VorelExe, ParametersReachTheScript) {
    std::string script = TempScript("vorel-params.vrl",
                                    "If param0 != 3 Then x = 1 / 0\r\nIf param2 != 'two words' Then x = 1 / 0\r\n"
                                    "If param3 != 'say \"hi\"' Then x = 1 / 0\r\n");
    Outcome r = RunVorel("--unattended \"" + script + "\" one \"two words\" \"say \\\"hi\\\"\"");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
}

}  // namespace
