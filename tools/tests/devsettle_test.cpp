// Devsettle, used the way a batch file uses it: the tests start Devsettle.exe
// with arguments, read its standard output through a pipe and check its exit
// code. Wine's configuration manager always answers "nothing pending", so
// most runs use a copy of Devsettle beside the stand-in cfgmgr32.dll of the
// tests, which gives the answer a test chooses and writes down the time-out
// it was asked with (so every such run also proves that the stand-in, not
// Wine's own library, answered).
//
// Wine takes WINEDLLOVERRIDES only from the environment it was started with,
// not from the environment a Windows program hands to CreateProcess; the
// tests therefore ask for the library beside the program through Wine's
// per-program setting in the registry of the test prefix
// (HKCU\Software\Wine\AppDefaults\Devsettle.exe\DllOverrides), and only
// while a run lasts.
#include "companion_support.h"

#include <optional>
#include <string>
#include <vector>

using namespace companion;

namespace {

constexpr char kUsage[] =
    "\r\nSyntax Error\r\n"
    "Syntax: Devsettle [/w]|[/t:timeout]\r\n"
    "Where timeout = timeout in ms\r\n\r\n\r\n"
    "On return sets ERRORLEVEL\r\n"
    "0 = No plug and play in progress\r\n"
    "1 = Plug and Play in Progress\r\n"
    ">1 = Error number\r\n";
constexpr char kSettled[] = "No Plug and Play in Progress\r\n";
constexpr char kPending[] = "Plug and Play In Progress\r\n";

constexpr char kInfinite[] = "4294967295";

// Makes Wine prefer a cfgmgr32.dll found beside any Devsettle.exe to its own
// while the object lives.
class PreferLocalConfigurationManager {
public:
    PreferLocalConfigurationManager() {
        for (const char *key : kKeys) {
            HKEY h = nullptr;
            DWORD disposition = 0;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                &disposition) != ERROR_SUCCESS)
                break;
            if (disposition == REG_CREATED_NEW_KEY) created_.push_back(key);
            RegCloseKey(h);
        }
        ok_ = RegSetKeyValueA(HKEY_CURRENT_USER, kKeys[2], "cfgmgr32", REG_SZ, kOrder,
                              sizeof kOrder) == ERROR_SUCCESS;
    }
    ~PreferLocalConfigurationManager() {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKeys[2], 0, KEY_SET_VALUE, &h) == ERROR_SUCCESS) {
            RegDeleteValueA(h, "cfgmgr32");
            RegCloseKey(h);
        }
        for (auto it = created_.rbegin(); it != created_.rend(); ++it)
            RegDeleteKeyA(HKEY_CURRENT_USER, *it);
    }
    PreferLocalConfigurationManager(const PreferLocalConfigurationManager &) = delete;
    PreferLocalConfigurationManager &operator=(const PreferLocalConfigurationManager &) = delete;
    bool ok() const { return ok_; }

private:
    static constexpr const char *kKeys[] = {
        "Software\\Wine\\AppDefaults",
        "Software\\Wine\\AppDefaults\\Devsettle.exe",
        "Software\\Wine\\AppDefaults\\Devsettle.exe\\DllOverrides",
    };
    static constexpr char kOrder[] = "native,builtin";
    std::vector<const char *> created_;
    bool ok_ = false;
};

struct Outcome {
    DWORD exitCode = 0;
    std::string output;
    std::optional<std::string> timeoutAsked;  // what the stand-in was called with
};

class DevsettleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testDir();
        devsettle_ = dir_ + "\\Devsettle.exe";
        log_ = dir_ + "\\time-out asked.txt";
        ASSERT_TRUE(CopyFileA((binDir() + "Devsettle.exe").c_str(), devsettle_.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((binDir() + "standin\\cfgmgr32.dll").c_str(),
                              (dir_ + "\\cfgmgr32.dll").c_str(), FALSE));
    }

    // Runs the copy beside the stand-in, which answers `answer`.
    Outcome run(const std::string &arguments, const std::string &answer = "settled") {
        PreferLocalConfigurationManager local;
        EXPECT_TRUE(local.ok());
        ScopedEnv chosen("VOREL_STANDIN_ANSWER", answer);
        ScopedEnv log("VOREL_STANDIN_LOG", log_);
        DeleteFileA(log_.c_str());
        return runProgram(devsettle_, arguments);
    }

    static Outcome runProgram(const std::string &program, const std::string &arguments) {
        Started run(program, inQuotes(program) + (arguments.empty() ? "" : " " + arguments));
        Outcome outcome;
        EXPECT_TRUE(run.ok()) << run.startError();
        EXPECT_TRUE(run.finish()) << "Devsettle did not end";
        outcome.exitCode = run.exitCode();
        outcome.output = run.output();
        return outcome;
    }

    Outcome withLog(Outcome o) const {
        o.timeoutAsked = readFile(log_);
        return o;
    }

    Outcome runStandIn(const std::string &arguments, const std::string &answer = "settled") {
        return withLog(run(arguments, answer));
    }

    std::string dir_, devsettle_, log_;
};

TEST_F(DevsettleTest, ArgumentsSetTheTimeOut) {
    const std::string longest = "/w" + std::string(253, 'x');  // 255 characters
    struct Case {
        std::string arguments;
        const char *timeout;
    } cases[] = {
        {"", "0"},
        {"/w", kInfinite},
        {"/W", kInfinite},
        {"/wait", kInfinite},
        {"/t:500", "500"},
        {"/T:5", "5"},
        {"/t:12abc", "12"},
        {"/t:0", "0"},
        {"/t:+7", "7"},
        {"\"/t: 9\"", "9"},  // the number may follow blanks, as with ":%d"
        {"/t:0x10", "0"},
        {"/t:2147483647", "2147483647"},
        // A negative time-out is passed on unsigned; batch files use /t:-1.
        {"/t:-1", kInfinite},
        {"/t:-5", "4294967291"},
        {"/t:-2147483648", "2147483648"},
        // The last argument that sets the time-out wins.
        {"/t:1000 /w", kInfinite},
        {"/w /t:0", "0"},
        {"/t:1 /t:2 /T:3", "3"},
        {longest, kInfinite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("arguments: " + c.arguments.substr(0, 40));
        Outcome o = runStandIn(c.arguments);
        EXPECT_EQ(o.exitCode, 0u);
        EXPECT_EQ(o.output, kSettled);
        EXPECT_EQ(o.timeoutAsked.value_or("(not called)"), c.timeout);
    }
}

TEST_F(DevsettleTest, SyntaxErrorsPrintTheUsageAndExitWith3) {
    const std::string tooLong = "/w" + std::string(254, 'x');  // 256 characters
    const char *cases[] = {
        "/t500",           // the colon is required
        "/t:abc",          "/t:",       "/t:-",      "\"/t: \"",    "/x",
        "w",               "t:5",       "/",         "\"\"",        "//w",
        "/w bad",          "/t:5 /y",   "/w /t:abc", "/t:2147483648",
        "/t:-2147483649",  "/t:99999999999999999999",
    };
    for (const char *arguments : cases) {
        SCOPED_TRACE(std::string("arguments: ") + arguments);
        Outcome o = runStandIn(arguments);
        EXPECT_EQ(o.exitCode, 3u);
        EXPECT_EQ(o.output, kUsage);
        EXPECT_FALSE(o.timeoutAsked) << "the configuration manager was asked";
    }
    for (const std::string &arguments : {tooLong, "/w " + tooLong, inQuotes("/t:5" + tooLong)}) {
        SCOPED_TRACE("an argument of 256 characters or more");
        Outcome o = runStandIn(arguments);
        EXPECT_EQ(o.exitCode, 3u);
        EXPECT_EQ(o.output, kUsage);
        EXPECT_FALSE(o.timeoutAsked);
    }
}

TEST_F(DevsettleTest, EachAnswerHasItsTextAndExitCode) {
    struct Case {
        const char *answer;
        std::string output;
        DWORD exitCode;
    } cases[] = {
        {"settled", kSettled, 0},
        {"pending", kPending, 1},
        {"failed 5", "Failed to return PnP status: Error 5 \r\n", 2},
        {"failed 1460", "Failed to return PnP status: Error 1460 \r\n", 2},
        {"failed 0", "Failed to return PnP status: Error 0 \r\n", 2},
        // Error numbers are unsigned, also above 2^31.
        {"failed 3758096384", "Failed to return PnP status: Error 3758096384 \r\n", 2},
        {"value 1", "", 3},
        {"value 128", "", 3},  // WAIT_ABANDONED
        {"value 259", "", 3},
        {"value 4294967294", "", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        Outcome o = runStandIn("/t:250", c.answer);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.output, c.output);
        EXPECT_EQ(o.timeoutAsked.value_or("(not called)"), "250");
    }
}

// Without the stand-in, Devsettle asks Wine's own configuration manager,
// which has nothing pending.
TEST_F(DevsettleTest, WinesConfigurationManagerHasNothingPending) {
    for (const char *arguments : {"", "/t:100", "/w"}) {
        SCOPED_TRACE(std::string("arguments: ") + arguments);
        Outcome o = runProgram(binDir() + "Devsettle.exe", arguments);
        EXPECT_EQ(o.exitCode, 0u);
        EXPECT_EQ(o.output, kSettled);
    }
}

}  // namespace
