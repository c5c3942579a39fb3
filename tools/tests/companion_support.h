// companion_support.h - helpers of the companion program tests: a scratch
// folder per test (its path has blanks in it), files, environment variables
// set for the programs a test starts, and starting a program with its
// standard output captured through a pipe.
//
// Every wait has a time-out: a program that does not end in time is ended
// and the test fails.
#ifndef VOREL_TOOLS_TESTS_COMPANION_SUPPORT_H
#define VOREL_TOOLS_TESTS_COMPANION_SUPPORT_H

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace companion {

// Longest a started program may take to end, or a file to appear.
constexpr DWORD kTimeoutMs = 60000;

// The folder of the test program, where the programs under test are built.
inline std::string binDir() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of("\\/") + 1);
}

inline bool fileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Files the probe writes appear by renaming: the renaming program still holds
// the file, with delete access, for a moment after its new name shows. The
// read shares delete access too, so it never fails in that moment.
inline std::optional<std::string> readFile(const std::string &path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(f);
    return text;
}

// Polls until the file exists or the time-out passes.
inline bool waitForFile(const std::string &path, DWORD timeoutMs = kTimeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!fileExists(path)) {
        if (GetTickCount64() > end) return false;
        Sleep(20);
    }
    return true;
}

inline void removeTree(const std::string &dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

struct ScratchCleanup : ::testing::Environment {
    explicit ScratchCleanup(std::string d) : dir(std::move(d)) {}
    void TearDown() override { removeTree(dir); }
    std::string dir;
};

// The scratch root of this test run, "<temp>\vorel companion <pid>", made on
// first use and removed when the test program ends.
inline const std::string &scratchRoot() {
    static const std::string root = [] {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        std::string dir = std::string(temp) + "vorel companion " +
                          std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir.c_str(), nullptr);
        ::testing::AddGlobalTestEnvironment(new ScratchCleanup(dir));
        return dir;
    }();
    return root;
}

// A fresh folder for the running test, "<scratch root>\<test name>".
inline std::string testDir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = scratchRoot() + "\\" + info->test_suite_name() + " " + info->name();
    removeTree(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

inline std::string inQuotes(const std::string &s) { return "\"" + s + "\""; }

// Sets (or, with nullopt, removes) an environment variable of the test
// process, which the programs it starts inherit; the old value comes back
// when the object goes.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string> &value) : name_(std::move(name)) {
        char buffer[32768];
        DWORD n = GetEnvironmentVariableA(name_.c_str(), buffer, sizeof buffer);
        if (n > 0 && n < sizeof buffer) old_ = std::string(buffer, n);
        else if (n == 0 && GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = std::string();
        SetEnvironmentVariableA(name_.c_str(), value ? value->c_str() : nullptr);
    }
    ~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A program started with its standard output and error going into a pipe
// the test reads. A program still running when the object goes is ended.
class Started {
public:
    // `application` may be empty (the program is then found from the
    // command line, as a batch file would).
    Started(const std::string &application, const std::string &commandLine) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&read_, &write, &inherit, 1 << 16)) {
            error_ = GetLastError();
            return;
        }
        SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write;
        startup.hStdError = write;
        std::string line = commandLine;  // CreateProcessA may write into it
        PROCESS_INFORMATION info{};
        if (CreateProcessA(application.empty() ? nullptr : application.c_str(), line.data(),
                           nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            process_ = info.hProcess;
            pid_ = info.dwProcessId;
            CloseHandle(info.hThread);
        } else {
            error_ = GetLastError();
        }
        CloseHandle(write);
    }

    ~Started() {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 255);
            CloseHandle(process_);
        }
        if (read_) CloseHandle(read_);
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    bool ok() const { return process_ != nullptr; }
    DWORD startError() const { return error_; }
    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_; }

    bool running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

    // Waits for the end; false (and the program ended) on time-out.
    bool finish(DWORD timeoutMs = kTimeoutMs) {
        if (!process_) return false;
        if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 255);
            WaitForSingleObject(process_, kTimeoutMs);
            return false;
        }
        drain();
        return true;
    }

    DWORD exitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

    // Everything written so far. The pipe is read only what it holds, never
    // to its end: a program the tested one started may keep it open.
    const std::string &output() {
        drain();
        return output_;
    }

private:
    void drain() {
        DWORD available = 0;
        while (read_ && PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) &&
               available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(read_, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            output_.append(buffer, got);
        }
    }

    HANDLE process_ = nullptr;
    HANDLE read_ = nullptr;
    DWORD pid_ = 0;
    DWORD error_ = 0;
    std::string output_;
};

}  // namespace companion

#endif
