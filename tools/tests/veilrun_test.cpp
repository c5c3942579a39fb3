// Veilrun, used the way a batch file uses it: the tests start Veilrun.exe
// with a command line and an environment, let it start the probe program
// (companion_probe.exe, copied to a path with blanks), and look at what the
// probe recorded: its show state, its command line, and whether Veilrun was
// still waiting for it.
#include "companion_support.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace companion;

namespace {

constexpr char kUsageText[] =
    "Syntax: Veilrun [d:][\\path\\]appname[.ext]\n\n"
    "Examples:\n"
    "\tVeilrun c:\\windows\\sol.exe\n"
    "\tVeilrun c:\\windows\\sol\n"
    "\tVeilrun sol\n\n"
    "Environment variables checked:\n"
    "\tDebug (true/false)\n"
    "\tVarizadWait (true/false)";

using Record = std::map<std::string, std::string>;

std::optional<Record> readRecord(const std::string &path) {
    auto text = readFile(path);
    if (!text) return std::nullopt;
    Record record;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) record[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return record;
}

class VeilrunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testDir();
        CreateDirectoryA((dir_ + "\\veil dir").c_str(), nullptr);
        CreateDirectoryA((dir_ + "\\probe dir").c_str(), nullptr);
        veilrun_ = dir_ + "\\veil dir\\Veilrun.exe";
        probe_ = dir_ + "\\probe dir\\probe with blanks.exe";
        ASSERT_TRUE(CopyFileA((binDir() + "Veilrun.exe").c_str(), veilrun_.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((binDir() + "companion_probe.exe").c_str(), probe_.c_str(), FALSE));
    }

    // A fresh record path for the next probe start.
    std::string nextRecord() { return dir_ + "\\record " + std::to_string(++runs_) + ".txt"; }

    // The command line that starts the probe: quoted path with blanks,
    // record file, gate ("-" for none), exit code, then `extra` as is.
    std::string probeCommand(const std::string &record, const std::string &gate = "-",
                             int exitCode = 0, const std::string &extra = "") const {
        std::string line = inQuotes(probe_) + " " + inQuotes(record) + " " + gate + " " +
                           std::to_string(exitCode);
        return extra.empty() ? line : line + " " + extra;
    }

    // Starts Veilrun the usual way: its quoted path, a blank, the tail.
    std::unique_ptr<Started> veilrun(const std::string &tail) const {
        return std::make_unique<Started>(veilrun_, inQuotes(veilrun_) + " " + tail);
    }

    std::string dir_, veilrun_, probe_;
    int runs_ = 0;
};

// An environment variable for the case tables: unset, or this value.
using EnvValue = std::optional<std::string>;

TEST_F(VeilrunTest, DebugChoosesHiddenOrShown) {
    struct Case {
        EnvValue debug;
        bool shown;
    } cases[] = {
        {std::nullopt, false},
        {"", false},
        {"true", true},
        {"TRUE", true},
        {"tRuE", true},
        {"1", true},
        {"yes", false},
        {" 1", false},
        {"1 ", false},
        {"01", false},
        {"true ", false},
        {"false", false},
        {"0", false},
        {std::string(79, 'x'), false},
        {"true" + std::string(76, ' '), false},  // 80 characters: too long to match
    };
    ScopedEnv noWaitSetting("VarizadWait", std::nullopt);
    for (const Case &c : cases) {
        SCOPED_TRACE("debug=" + c.debug.value_or("(unset)"));
        ScopedEnv debug("debug", c.debug);
        const std::string record = nextRecord();
        auto run = veilrun(probeCommand(record));
        ASSERT_TRUE(run->ok()) << run->startError();
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(run->exitCode(), 0u);
        auto got = readRecord(record);
        ASSERT_TRUE(got) << "the probe did not run";
        EXPECT_EQ((*got)["flags"], std::to_string(STARTF_USESHOWWINDOW));
        EXPECT_EQ((*got)["show"], std::to_string(c.shown ? SW_SHOWNORMAL : SW_HIDE));
    }
}

// The probe waits for a gate the test opens only after it has seen what
// Veilrun does: a waiting Veilrun is still running while the gate is shut
// and ends after the probe; one that does not wait ends while the probe is
// still held. The probe is held by the gate alone (or until this program
// ends), never by a clock, so how long any step takes cannot change what
// the test sees; its exit code tells that the gate released it.
TEST_F(VeilrunTest, VarizadWaitChoosesWaitingOrNot) {
    const std::string longValue(80, 'x');
    ScopedEnv owner("VOREL_PROBE_OWNER", std::to_string(GetCurrentProcessId()));
    struct Case {
        EnvValue debug;
        EnvValue wait;
        bool waits;
        bool shown;
    } cases[] = {
        {std::nullopt, std::nullopt, true, false},
        {std::nullopt, "true", true, false},
        {std::nullopt, "no", true, false},
        {std::nullopt, "", true, false},
        {std::nullopt, " 0", true, false},
        {std::nullopt, "00", true, false},
        {std::nullopt, "false", false, false},
        {std::nullopt, "FALSE", false, false},
        {std::nullopt, "False", false, false},
        {std::nullopt, "0", false, false},
        {std::nullopt, longValue, true, false},
        // Each variable is read on its own: a value too long for the buffer
        // never inherits the value read before it.
        {"false", longValue, true, false},
        {"0", std::string(200, '0'), true, false},
        {"TRUE", "0" + std::string(99, ' '), true, true},
        {longValue, "0", false, false},
        {"1", "false", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("debug=" + c.debug.value_or("(unset)") +
                     " VarizadWait=" + c.wait.value_or("(unset)"));
        ScopedEnv debug("debug", c.debug);
        ScopedEnv wait("VarizadWait", c.wait);

        const std::string gateName =
            "vorel-companion-gate-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(runs_);
        HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, gateName.c_str());
        ASSERT_NE(gate, nullptr);
        const std::string record = nextRecord();
        auto run = veilrun(probeCommand(record, gateName));
        ASSERT_TRUE(run->ok()) << run->startError();

        ASSERT_TRUE(waitForFile(record)) << "the probe did not start";
        auto got = readRecord(record);
        ASSERT_TRUE(got) << "the record could not be read, error " << GetLastError();
        EXPECT_EQ((*got)["show"], std::to_string(c.shown ? SW_SHOWNORMAL : SW_HIDE));
        HANDLE probe = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   std::stoul((*got)["pid"]));
        ASSERT_NE(probe, nullptr);

        if (c.waits) {
            // While the probe is held, a waiting Veilrun cannot end.
            EXPECT_EQ(WaitForSingleObject(run->process(), 1000), static_cast<DWORD>(WAIT_TIMEOUT));
            SetEvent(gate);
            ASSERT_TRUE(run->finish());
            EXPECT_EQ(WaitForSingleObject(probe, 0), WAIT_OBJECT_0)
                << "Veilrun ended before the program it waits for";
            EXPECT_TRUE(fileExists(record + ".done"));
        } else {
            ASSERT_TRUE(run->finish()) << "Veilrun waited for the program";
            EXPECT_EQ(WaitForSingleObject(probe, 0), static_cast<DWORD>(WAIT_TIMEOUT));
            EXPECT_FALSE(fileExists(record + ".done"));
            SetEvent(gate);
            EXPECT_EQ(WaitForSingleObject(probe, kTimeoutMs), WAIT_OBJECT_0);
        }
        EXPECT_EQ(run->exitCode(), 0u);
        DWORD probeExit = 0;
        EXPECT_TRUE(GetExitCodeProcess(probe, &probeExit));
        EXPECT_EQ(probeExit, 0u) << "the probe was not released by the gate";
        CloseHandle(probe);
        CloseHandle(gate);
    }
}

// The tail - everything after Veilrun's own name and the blanks after it -
// reaches the program unchanged, however Veilrun's own name was written.
TEST_F(VeilrunTest, PassesTheCommandTailUnchanged) {
    const std::string record = nextRecord();
    const std::string tail =
        probeCommand(record, "-", 0, "\"two  words\"  tab\there  -QZ /QZ  trailing blanks   ");
    // Quotes that end inside the name: the blank inside them belongs to it.
    const std::string quotesEndInside = inQuotes(dir_ + "\\veil ") + "dir\\Veilrun.exe";
    struct Case {
        const char *what;
        std::string application;
        std::string commandLine;
    } cases[] = {
        {"quoted name with blanks", veilrun_, inQuotes(veilrun_) + " " + tail},
        {"blanks and tabs after the name", veilrun_, inQuotes(veilrun_) + " \t  \t" + tail},
        {"bare name", veilrun_, "Veilrun.exe " + tail},
        {"quotes ending inside the name", veilrun_, quotesEndInside + "   " + tail},
        {"found by the quoted path alone", "", inQuotes(veilrun_) + " " + tail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(record.c_str());
        Started run(c.application, c.commandLine);
        ASSERT_TRUE(run.ok()) << run.startError();
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.exitCode(), 0u);
        auto got = readRecord(record);
        ASSERT_TRUE(got) << "the probe did not run";
        EXPECT_EQ((*got)["cmdline"], tail);
    }
}

TEST_F(VeilrunTest, PassesALongTailUnchanged) {
    const std::string record = nextRecord();
    const std::string tail = probeCommand(record, "-", 0, std::string(20000, 'a'));
    auto run = veilrun(tail);
    ASSERT_TRUE(run->ok()) << run->startError();
    ASSERT_TRUE(run->finish());
    auto got = readRecord(record);
    ASSERT_TRUE(got) << "the probe did not run";
    EXPECT_EQ((*got)["cmdline"], tail);
}

// Its exit code is 0 whatever happened to the program, including when there
// was nothing it could start; then a line on standard output says why.
TEST_F(VeilrunTest, ExitCodeIsAlwaysZero) {
    const std::string record = nextRecord();
    auto child = veilrun(probeCommand(record, "-", 7));
    ASSERT_TRUE(child->finish());
    EXPECT_EQ(child->exitCode(), 0u);
    EXPECT_TRUE(fileExists(record)) << "the probe did not run";
    EXPECT_EQ(child->output().find("cannot start"), std::string::npos);

    struct Case {
        const char *what;
        std::string commandLine;
    } cases[] = {
        {"missing program", inQuotes(veilrun_) + " " + inQuotes(dir_ + "\\no such program.exe") + " x"},
        {"upper-case -QZ is a program name", inQuotes(veilrun_) + " -QZ"},
        {"empty tail", inQuotes(veilrun_)},
        {"blanks only", inQuotes(veilrun_) + "   \t "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Started run(veilrun_, c.commandLine);
        ASSERT_TRUE(run.ok()) << run.startError();
        ASSERT_TRUE(run.finish()) << "Veilrun did not end (a usage box?)";
        EXPECT_EQ(run.exitCode(), 0u);
        EXPECT_NE(run.output().find("Veilrun: cannot start \""), std::string::npos) << run.output();
    }
}

TEST_F(VeilrunTest, WritesItsBannerToStandardOutput) {
    auto run = veilrun(probeCommand(nextRecord()));
    ASSERT_TRUE(run->finish());
    const std::string &out = run->output();
    // A newline, one line naming the product, a newline.
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out.substr(0, 2), "\r\n");
    const size_t lineEnd = out.find("\r\n", 2);
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_NE(out.substr(2, lineEnd - 2).find("Veilrun"), std::string::npos);
    EXPECT_EQ(out.size(), lineEnd + 2);
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK matchUsageBox(HWND w, LPARAM p) {
    auto *search = reinterpret_cast<BoxSearch *>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (owner == search->pid && lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w)) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK matchVisibleIcon(HWND w, LPARAM p) {
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && (GetWindowLongA(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(w) && SendMessageA(w, STM_GETICON, 0, 0) != 0) {
        *reinterpret_cast<bool *>(p) = true;
        return FALSE;
    }
    return TRUE;
}

bool showsIcon(HWND box) {
    bool found = false;
    EnumChildWindows(box, matchVisibleIcon, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Finds the message box of the running Veilrun; null if none appears before
// Veilrun ends or the time-out passes.
HWND findUsageBox(Started &run) {
    BoxSearch search{run.pid(), nullptr};
    const ULONGLONG end = GetTickCount64() + kTimeoutMs;
    while (!search.found && run.running() && GetTickCount64() < end) {
        EnumWindows(matchUsageBox, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(20);
    }
    return search.found;
}

// "/qz" or "-qz" anywhere in the tail, with that case, shows the usage box
// and starts nothing; other spellings start the program.
TEST_F(VeilrunTest, UsageSwitchAnywhereShowsTheUsageBox) {
    struct Case {
        std::string extra;
        bool usage;
    } cases[] = {
        {"/qz", true},      {"-qz", true},     {"a-qzb", true},     {"x/qzx", true},
        {"\"in /qz quotes\"", true},           {"-QZ", false},      {"/QZ", false},
        {"/Qz", false},     {"qz", false},     {"/q z", false},     {"--q-z", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra);
        const std::string record = nextRecord();
        auto run = veilrun(probeCommand(record, "-", 0, c.extra));
        ASSERT_TRUE(run->ok()) << run->startError();
        if (c.usage) {
            HWND box = findUsageBox(*run);
            ASSERT_NE(box, nullptr) << "no usage box";
            char title[64] = {};
            GetWindowTextA(box, title, sizeof title);
            EXPECT_STREQ(title, "Veilrun");
            char text[1024] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            EXPECT_STREQ(text, kUsageText);
            EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
            EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
            // System-modal boxes stay on top; the information style shows an icon.
            EXPECT_TRUE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
            EXPECT_TRUE(showsIcon(box));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(run->exitCode(), 0u);
        EXPECT_EQ(fileExists(record), !c.usage);
    }
}

// The tail may be the switch alone.
TEST_F(VeilrunTest, UsageSwitchAloneShowsTheUsageBox) {
    for (const char *tail : {"/qz", "-qz"}) {
        SCOPED_TRACE(tail);
        auto run = veilrun(tail);
        HWND box = findUsageBox(*run);
        ASSERT_NE(box, nullptr) << "no usage box";
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(run->exitCode(), 0u);
    }
}

}  // namespace
