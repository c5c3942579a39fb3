// vorel.exe as a user runs it: exit codes, and errors of an unattended run
// written to standard error instead of waiting in a dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string output;  // standard output and error together, as they came
    std::string out;     // standard output alone (RunVorelSplit)
    std::string err;     // standard error alone (RunVorelSplit)
};

std::string TempScript(const std::string &name, const std::string &text) {
    char dir[MAX_PATH + 1];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Quoted(const std::string &s) { return "\"" + s + "\""; }

// Moves what a pipe holds now into `text`, without waiting.
void Drain(HANDLE pipe, std::string &text) {
    DWORD avail = 0;
    char buf[4096];
    while (pipe && PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) && avail) {
        DWORD n = 0;
        if (!ReadFile(pipe, buf, avail < sizeof buf ? avail : sizeof buf, &n, nullptr) || !n) break;
        text.append(buf, n);
    }
}

// Runs vorel.exe (beside this test program) with `environment` added and
// collects what it writes: both streams into one pipe, or (split) each into
// its own. Gives up after a minute.
Outcome RunVorelWith(const std::string &args, bool split, const char *environment = nullptr) {
    Outcome out;
    char self[MAX_PATH + 1];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string exe = self;
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + "vorel.exe";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0)) return out;
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    if (split) {
        if (!CreatePipe(&errRead, &errWrite, &sa, 0)) return out;
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = split ? errWrite : outWrite;
    if (environment) SetEnvironmentVariableA(environment, "1");
    PROCESS_INFORMATION pi{};
    std::string cmd = "\"" + exe + "\" " + args;
    BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (environment) SetEnvironmentVariableA(environment, nullptr);
    CloseHandle(outWrite);
    if (split) CloseHandle(errWrite);
    // The pipes are read while the program runs and once more after its
    // end; their end of file is not waited for (a program Wine starts for
    // the first window of a new server may hold them open).
    std::string &all = split ? out.out : out.output;
    if (!started) {
        out.exitCode = 999;
    } else {
        DWORD startTick = GetTickCount();
        while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
            Drain(outRead, all);
            Drain(errRead, out.err);
            if (GetTickCount() - startTick > 60000) TerminateProcess(pi.hProcess, 998);
        }
        GetExitCodeProcess(pi.hProcess, &out.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    Drain(outRead, all);
    Drain(errRead, out.err);
    CloseHandle(outRead);
    if (errRead) CloseHandle(errRead);
    return out;
}

Outcome RunVorel(const std::string &args) { return RunVorelWith(args, false); }

// Line ends as a reader sees them, whichever the program wrote.
std::string Lf(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

TEST(VorelExe, ExitCodes) {
    EXPECT_EQ(RunVorel("--unattended \"" + TempScript("vorel-ok.vrl", "a = 1\r\nexit\r\n") + "\"").exitCode, 0u);
    EXPECT_EQ(RunVorel("--unattended \"" + TempScript("vorel-missing-dir\\none.vrl", "") + "\"").exitCode, 2u);
    EXPECT_EQ(RunVorel("").exitCode, 2u);
}

TEST(VorelExe, UnattendedErrorsGoToStandardError) {
    Outcome r = RunVorel("--unattended \"" + TempScript("vorel-err.vrl", "a = 1\r\nb = 1 / 0\r\nc = 2\r\n") + "\"");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.output.find("vorel-err.vrl(2): error 3062: Attempt to divide by zero"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n    b = 1 / 0"), std::string::npos) << r.output;
}

// Boxes and prompts on standard output, the error on standard error, and
// nothing after the error runs.
TEST(VorelExe, UnattendedRunSeparatesBoxesFromErrors) {
    std::string script = TempScript("vorel-boxes.vrl",
                                    "t = 6 * 7\r\nMessage('Result', 'The answer is %t%')\r\n"
                                    "a = AskYesNo('Question', 'Go on?')\r\nPause('Paused', 'Press OK')\r\n"
                                    "Display(30, 'Shown', 'briefly')\r\nx = a / 0\r\nMessage('never', 'shown')\r\n");
    Outcome r = RunVorelWith("--unattended " + Quoted(script), true);
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(Lf(r.out),
              "Result: The answer is 42\nQuestion: Go on?\n    answer: Yes\nPaused: Press OK\nShown: briefly\n");
    std::string err = Lf(r.err);
    EXPECT_NE(err.find("vorel-boxes.vrl(6): error 3062: Attempt to divide by zero\n    x = a / 0\n"), std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// --trace FILE traces the whole run, with no line of the script changed.
TEST(VorelExe, TraceOption) {
    std::string script = TempScript("vorel-trace.vrl", "a = 6 * 7\r\nb = a + 1\r\n");
    char tmp[MAX_PATH + 1];
    GetTempPathA(sizeof tmp, tmp);
    std::string trace = std::string(tmp) + "vorel-trace.txt";
    DeleteFileA(trace.c_str());
    Outcome r = RunVorel("--unattended --trace \"" + trace + "\" " + Quoted(script));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    std::ifstream f(trace, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    f.close();
    DeleteFileA(trace.c_str());
    EXPECT_NE(text.find("*** Debug Initialized ***"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\na = 6 * 7\r\n("), std::string::npos) << text;
    EXPECT_NE(text.find(") VALUE INT => 42\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(") VALUE INT => 43\r\n--- Normal termination ---\r\n;;;END OF JOB;;;\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(RunVorel("--trace").exitCode, 2u);
}

TEST(VorelExe, HelpAndVersion) {
    Outcome help = RunVorelWith("--help", true);
    EXPECT_EQ(help.exitCode, 0u);
    for (const char *part : {"usage: vorel [options] script [parameters...]", "--unattended", "--version",
                             "FILE(LINE): error NNNN: message", "0  the script ran to its end",
                             "1  an error or a cancel ended it", "2  it could not be started",
                             "3  the runner crashed"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_TRUE(help.err.empty());

    Outcome version = RunVorelWith("--version", true);
    EXPECT_EQ(version.exitCode, 0u);
    EXPECT_EQ(Lf(version.out), "vorel 1.0\nvorelrt.dll 1.0.0.0\n");

    Outcome wrong = RunVorelWith("--bogus x.vrl", true);
    EXPECT_EQ(wrong.exitCode, 2u);
    EXPECT_NE(wrong.err.find("unknown option '--bogus'"), std::string::npos);
    EXPECT_TRUE(wrong.out.empty());
}

// A fault during a run ends it at once with one line and exit code 3. The
// fault is injected through a host command that vorel.exe offers only when
// the test sets VOREL_TEST_FAULT.
TEST(VorelExe, AFaultEndsTheRunWithOneLine) {
    std::string script = TempScript("vorel-fault.vrl", "Message('before', 'the fault')\r\nvorelfault\r\nMessage('after', 'it')\r\n");
    Outcome r = RunVorelWith("--unattended " + Quoted(script), true, "VOREL_TEST_FAULT");
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_EQ(Lf(r.out), "before: the fault\n");
    std::string err = Lf(r.err);
    EXPECT_EQ(err.rfind("vorel: crashed: exception 0xC0000005 at vorel.exe+0x", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Without the variable the command does not exist.
    Outcome plain = RunVorelWith("--unattended " + Quoted(script), true);
    EXPECT_EQ(plain.exitCode, 1u);
    EXPECT_NE(plain.err.find("vorel-fault.vrl(2): error"), std::string::npos) << plain.err;
}

TEST(VorelExe, ParametersReachTheScript) {
    std::string script = TempScript("vorel-params.vrl",
                                    "If param0 != 3 Then x = 1 / 0\r\nIf param2 != 'two words' Then x = 1 / 0\r\n"
                                    "If param3 != 'say \"hi\"' Then x = 1 / 0\r\n");
    Outcome r = RunVorel("--unattended \"" + script + "\" one \"two words\" \"say \\\"hi\\\"\"");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
}

}  // namespace
