// host_fixture.h - a GoogleTest fixture that owns one engine driven through
// the host library, with short helpers to run a script and read its
// variables back.
//
//   class MyTest : public HostFixture {};
//   TEST_F(MyTest, Adds) {
//       run("a = 2 + 3\n");
//       EXPECT_EQ(intVar("a"), 5);
//   }
//
// Each test gets a fresh engine (fresh variables). Every dialog the engine
// shows is answered by the default policy unless the test sets its own with
// host().setAnswerPolicy(...); dialogs() lists those of the last run.
#ifndef VOREL_TESTS_HOST_FIXTURE_H
#define VOREL_TESTS_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vorelhost.h"

namespace vorel_test {

// True when windows can be created (an X display under Wine). Tests that
// need to see a dialog skip themselves without one.
inline bool haveDisplay() {
    static const bool have = [] {
        HWND w = CreateWindowExA(0, "Static", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (w) DestroyWindow(w);
        return w != nullptr;
    }();
    return have;
}

// The folder of the test program, where the engine and the fixture
// programs are; it ends in a backslash.
inline std::string binDir() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.rfind('\\') + 1);
}

// ANSI form of a UTF-16 string, by the system ANSI code page.
inline std::string toAnsi(const std::wstring &w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

// The error numbers of the error reports of a run, in order (the dialogs
// whose text starts with a number).
inline std::vector<int> reportedErrors(const vorel::RunResult &r) {
    std::vector<int> codes;
    for (const auto &d : r.dialogs) {
        int n = atoi(d.text.c_str());
        if (n) codes.push_back(n);
    }
    return codes;
}

// Case records of the tables: an expression and the value it must give, or
// a script and the error that must end it.
struct IntCase {
    std::string expr;
    int32_t value;
};
struct FloatCase {
    std::string expr;
    double value;
};
struct StrCase {
    std::string expr;
    std::string value;
};
struct ErrCase {
    std::string script;
    long error;
};

}  // namespace vorel_test

using vorel_test::ErrCase;
using vorel_test::FloatCase;
using vorel_test::IntCase;
using vorel_test::StrCase;

class HostFixture : public ::testing::Test {
protected:
    // Override to change capacity, heap sizes, watcher delay...
    virtual vorel::HostOptions hostOptions() const { return {}; }

    void SetUp() override {
        host_ = std::make_unique<vorel::Host>(hostOptions());
        ASSERT_TRUE(host_->ok()) << host_->error();
    }

    void TearDown() override {
        host_.reset();
        removeSandbox();
    }

    vorel::Host &host() { return *host_; }

    // A new engine (fresh variables and settings) in the middle of a test;
    // the test's folder and registry key stay.
    void freshEngine() {
        host_.reset();
        host_ = std::make_unique<vorel::Host>(hostOptions());
        ASSERT_TRUE(host_->ok()) << host_->error();
    }

    // A folder of this test's own, created on first use and removed with
    // everything in it when the test ends; the path ends in a backslash.
    const std::string &tempDir() {
        if (tempDir_.empty()) {
            char tmp[MAX_PATH + 1];
            GetTempPathA(sizeof tmp, tmp);
            static unsigned counter = 0;
            tempDir_ = std::string(tmp) + "vorel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(++counter) + "\\";
            CreateDirectoryA(tempDir_.c_str(), nullptr);
        }
        return tempDir_;
    }

    // A file of the test's folder, and its whole content.
    std::string path(const std::string &name) { return tempDir() + name; }
    void writeBytes(const std::string &name, const std::string &bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string readBytes(const std::string &name) {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // A registry key of this test's own under HKEY_CURRENT_USER (its path
    // below the hive), created on first use and deleted with its subkeys
    // when the test ends.
    const std::string &sandboxKey() {
        if (sandboxKey_.empty()) {
            static unsigned counter = 0;
            sandboxKey_ = "Software\\VorelTests\\" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(++counter);
            HKEY k;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, sandboxKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                nullptr) == ERROR_SUCCESS)
                RegCloseKey(k);
        }
        return sandboxKey_;
    }

    // The error number at the start of the first error report of a run
    // (the last one by default); 0 when none was reported.
    static int reportedError(const vorel::RunResult &r) {
        for (const auto &d : r.dialogs) {
            int n = atoi(d.text.c_str());
            if (n) return n;
        }
        return 0;
    }
    int reportedError() const { return reportedError(last_); }

    // Runs an ANSI script; the result stays available as last().
    const vorel::RunResult &run(const std::string &script) {
        last_ = host_->run(script);
        EXPECT_TRUE(last_.hostError.empty()) << last_.hostError;
        return last_;
    }

    // Runs raw bytes (for instance UTF-16 with a byte-order mark).
    const vorel::RunResult &runBytes(const std::string &bytes) {
        last_ = host_->runBytes(bytes.data(), bytes.size());
        EXPECT_TRUE(last_.hostError.empty()) << last_.hostError;
        return last_;
    }

    const vorel::RunResult &last() const { return last_; }
    const std::vector<vorel::DialogRecord> &dialogs() const { return last_.dialogs; }

    std::optional<vorel::VarView> var(const std::string &name) const { return host_->var(name); }
    bool defined(const std::string &name) const {
        auto v = var(name);
        return v && (v->kind & VK_DEFINED) != 0;
    }

    // The integer value of `name`; a failure (and 0) when it is missing or
    // holds no integer.
    int32_t intVar(const std::string &name) const {
        auto v = var(name);
        if (!v) {
            ADD_FAILURE() << "variable '" << name << "' does not exist";
            return 0;
        }
        if (!v->has(VK_INT)) {
            ADD_FAILURE() << "variable '" << name << "' holds no integer (kind 0x" << std::hex
                          << v->kind << ")";
            return 0;
        }
        return v->i;
    }

    double floatVar(const std::string &name) const {
        auto v = var(name);
        if (!v || !v->has(VK_FLOAT)) {
            ADD_FAILURE() << "variable '" << name << "' holds no floating-point number";
            return 0;
        }
        return v->d;
    }

    // The string value of `name` in ANSI (a UTF-16 value is converted); a
    // failure (and "") when it is missing or holds no string.
    std::string strVar(const std::string &name) const {
        auto v = var(name);
        if (!v) {
            ADD_FAILURE() << "variable '" << name << "' does not exist";
            return {};
        }
        if (v->has(VK_STRING)) return v->text;
        if (v->has(VK_WSTRING)) return vorel_test::toAnsi(v->wtext);
        ADD_FAILURE() << "variable '" << name << "' holds no string (kind 0x" << std::hex << v->kind
                      << ")";
        return {};
    }

    // The UTF-16 value of `name` (an ANSI value is widened).
    std::wstring wstrVar(const std::string &name) const {
        auto v = var(name);
        if (v && v->has(VK_WSTRING)) return v->wtext;
        if (v && v->has(VK_STRING)) {
            int n = MultiByteToWideChar(CP_ACP, 0, v->text.data(), static_cast<int>(v->text.size()),
                                        nullptr, 0);
            std::wstring w(static_cast<size_t>(n), L'\0');
            MultiByteToWideChar(CP_ACP, 0, v->text.data(), static_cast<int>(v->text.size()),
                                w.data(), n);
            return w;
        }
        ADD_FAILURE() << "variable '" << name << "' holds no string";
        return {};
    }

    // Runs `script` and presses Ctrl+Break `afterMs` into the run; returns
    // the seconds the run took.
    double runWithBreak(const std::string &script, DWORD afterMs) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = VK_CONTROL;
        in[1].ki.wVk = VK_CANCEL;
        std::thread presser([&] {
            Sleep(afterMs);
            SendInput(2, in, sizeof(INPUT));
        });
        ULONGLONG start = GetTickCount64();
        run(script);
        ULONGLONG took = GetTickCount64() - start;
        presser.join();
        in[0].ki.dwFlags = in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        return took / 1000.0;
    }

    // Processor time this test process has used, in seconds.
    static double cpuSeconds() {
        FILETIME created, ended, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
        auto ticks = [](const FILETIME &f) { return (ULARGE_INTEGER{{f.dwLowDateTime, f.dwHighDateTime}}).QuadPart; };
        return (ticks(kernel) + ticks(user)) / 1e7;
    }

    // --- case tables
    //
    // ints, floats and strings run every case in one script ("x<n> = expr")
    // and check the exact value and kind of each x<n>. fails runs each
    // script and checks the error that ends it. The sentinel rule of every
    // table: the line after the failing one must not run.

    void ints(const std::vector<IntCase> &cases, const std::string &prelude = "") {
        table(cases, prelude, [&](const std::string &name, const IntCase &k) {
            auto v = var(name);
            EXPECT_TRUE(v->has(VK_INT) && !v->has(VK_FLOAT | VK_STRING | VK_WSTRING)) << "kind 0x" << std::hex << v->kind;
            EXPECT_EQ(v->i, k.value);
        });
    }
    void floats(const std::vector<FloatCase> &cases, const std::string &prelude = "") {
        table(cases, prelude, [&](const std::string &name, const FloatCase &k) {
            auto v = var(name);
            EXPECT_TRUE(v->has(VK_FLOAT) && !v->has(VK_INT | VK_STRING | VK_WSTRING)) << "kind 0x" << std::hex << v->kind;
            EXPECT_DOUBLE_EQ(v->d, k.value);
        });
    }
    void strings(const std::vector<StrCase> &cases, const std::string &prelude = "") {
        table(cases, prelude, [&](const std::string &name, const StrCase &k) { EXPECT_EQ(strVar(name), k.value); });
    }

    // Each script (after `prelude`) must end the run with its error; with
    // `fresh` every script gets a new engine.
    void fails(const std::vector<ErrCase> &cases, const std::string &prelude = "", bool fresh = true) {
        for (const auto &k : cases) {
            SCOPED_TRACE(k.script);
            if (fresh) freshEngine();
            run("after = 0\n" + prelude + k.script + "\nafter = 1\n");
            EXPECT_EQ(last().finalError, k.error) << "reported " << reportedError();
            auto v = var("after");
            EXPECT_TRUE(v && v->has(VK_INT) && v->i == 0) << "the line after the error ran";
        }
    }

private:
    template <class Case, class Check>
    void table(const std::vector<Case> &cases, const std::string &prelude, Check check) {
        std::string script = prelude;
        for (size_t n = 0; n < cases.size(); ++n) script += "x" + std::to_string(n) + " = " + cases[n].expr + "\n";
        run(script);
        EXPECT_TRUE(last().ok()) << "error " << last().finalError << " reported " << reportedError();
        for (size_t n = 0; n < cases.size(); ++n) {
            SCOPED_TRACE("x = " + cases[n].expr);
            std::string name = "x" + std::to_string(n);
            if (!defined(name)) {
                ADD_FAILURE() << "not assigned (the run stopped before it)";
                continue;
            }
            check(name, cases[n]);
        }
    }

    static void removeTree(const std::string &path) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = fd.cFileName;
                if (name == "." || name == "..") continue;
                std::string full = path + "\\" + name;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removeTree(full);
                } else {
                    SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(full.c_str());
                }
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(path.c_str());
    }

    void removeSandbox() {
        if (!tempDir_.empty()) {
            removeTree(tempDir_.substr(0, tempDir_.size() - 1));
            tempDir_.clear();
        }
        if (!sandboxKey_.empty()) {
            RegDeleteTreeA(HKEY_CURRENT_USER, sandboxKey_.c_str());
            RegDeleteKeyA(HKEY_CURRENT_USER, sandboxKey_.c_str());
            sandboxKey_.clear();
        }
    }

    std::unique_ptr<vorel::Host> host_;
    vorel::RunResult last_;
    std::string tempDir_;
    std::string sandboxKey_;
};

#endif  // VOREL_TESTS_HOST_FIXTURE_H
