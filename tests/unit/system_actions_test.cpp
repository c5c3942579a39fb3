// IntControl's system actions (session end, restart, shut-down, power,
// clock, moves at restart) with a recorder in place of the system: none of
// them may really happen in a test run.
#include "dispatch.h"
#include "engine_fixture.h"
#include "keyword_table.h"
#include "system_actions.h"

#include <string>
#include <vector>

namespace vorel::test {

namespace {

// Stands in for the system. Each override appends one line naming the call and its arguments to
// log, then returns the error field for its kind of call. EndSession, SetPowerState and
// SetLocalTime share actionError, so one setting makes all three report a refusal.
class Recorder final : public SystemActions {
public:
    std::vector<std::string> log;
    // Zero lets a call go through in these tests. A test sets one of these to a system error code
    // to make privilege, action or move calls fail from then on, until the fixture is rebuilt.
    DWORD privilegeError = 0, actionError = 0, moveError = 0;
    // Keeps only the last SYSTEMTIME passed in, so after the clock is set twice it holds the
    // second value.
    SYSTEMTIME time{};

    DWORD EnablePrivilege(const wchar_t *name) override {
        char buf[64];
        snprintf(buf, sizeof buf, "privilege %ls", name);
        log.push_back(buf);
        return privilegeError;
    }
    DWORD EndSession(UINT how) override {
        log.push_back("end " + std::to_string(how));
        return actionError;
    }
    DWORD SetPowerState(bool suspend, bool force) override {
        // std::to_string of a bool gives "1" or "0", so suspend true with force false logs "power
        // 10".
        log.push_back("power " + std::to_string(suspend) + std::to_string(force));
        return actionError;
    }
    DWORD SetLocalTime(const SYSTEMTIME &t) override {
        time = t;
        log.push_back("time");
        return actionError;
    }
    DWORD MoveAtRestart(const wchar_t *from, const wchar_t *to) override {
        char buf[600];
        // A null target is logged as "(delete)". An empty target string given to IntControl must
        // arrive here as null for the delete cases to match.
        snprintf(buf, sizeof buf, "move %ls %ls", from, to ? to : L"(delete)");
        log.push_back(buf);
        return moveError;
    }
};

class SystemActionsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RunFamilyInitHooks(c);
        // The previous actions are kept so TearDown can put them back. rec is a member and dies
        // with the fixture, so it must not stay installed after that.
        previous_ = ReplaceSystemActions(&rec);
    }
    void TearDown() override {
        // Restored before the base teardown, so nothing the engine does while shutting down
        // reaches the recorder.
        ReplaceSystemActions(previous_);
        EngineTest::TearDown();
    }

    // IntControl(request, p1, p2, p3): the answer, "" with the error set.
    std::string Ic(int request, const char *p1 = "0", const char *p2 = "0", const char *p3 = "0") {
        // Slot 1 holds the request as an integer. Slots 2 to 5 hold p1, p2, p3 and a fixed "0" as
        // strings. Slot 0 is cleared but unused here, which is why only slots 1 to 5 are released
        // afterwards.
        VorelValue args[kArgSlots];
        for (auto &a : args) ValueClear(a);
        ValueSetInt(c, args[1], request);
        const char *p[] = {p1, p2, p3, "0"};
        for (int i = 0; i < 4; ++i) ValueSetString(c, args[i + 2], p[i], strlen(p[i]));
        VorelValue result;
        ValueClear(result);
        // The result starts as an integer, so "" comes back both on an error and on a result that
        // never became a string.
        ValueSetInt(c, result, 0);
        // Cleared first, so an error left by an earlier call cannot make this answer "".
        c->error = 0;
        CallBuiltin(c, kw::intcontrol, args, 5, result, false);
        std::string answer = !c->error && (result.v.kind & VK_STRING) ? Str(result) : std::string();
        for (int i = 1; i <= 5; ++i) ValueRelease(c, args[i]);
        ValueRelease(c, result);
        return answer;
    }

    Recorder rec;
    SystemActions *previous_ = nullptr;
};

// Each request that succeeds answers "1" and asks the script to stop. The end code depends on both
// parameters: force "1" turns 0 into 4 for request 66 and 2 into 6 for request 67. For request 68,
// power-off "2" gives the same 9 as "0". Only 67 and 68 ask for the shutdown privilege first.
TEST_F(SystemActionsTest, SessionEndsStopTheScript) {
    struct Case {
        int request;
        const char *force, *powerOff;
        std::vector<std::string> log;
    } cases[] = {
        {66, "0", "0", {"end 0"}},
        {66, "1", "0", {"end 4"}},
        {67, "0", "0", {"privilege SeShutdownPrivilege", "end 2"}},
        {67, "1", "0", {"privilege SeShutdownPrivilege", "end 6"}},
        {68, "0", "0", {"privilege SeShutdownPrivilege", "end 9"}},
        {68, "0", "2", {"privilege SeShutdownPrivilege", "end 9"}},
        {68, "1", "1", {"privilege SeShutdownPrivilege", "end 5"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.request);
        rec.log.clear();
        // Reset for each case so that each case's own stop request is what gets seen.
        c->stopRequested = 0;
        EXPECT_EQ(Ic(k.request, "0", k.force, k.powerOff), "1");
        EXPECT_EQ(rec.log, k.log);
        EXPECT_EQ(c->stopRequested, 1);
    }
    // Refused by the system: the script goes on.
    rec.actionError = ERROR_ACCESS_DENIED;
    c->stopRequested = 0;
    EXPECT_EQ(Ic(66), "0");
    EXPECT_EQ(c->stopRequested, 0);
    // Without the privilege nothing is attempted.
    rec.privilegeError = ERROR_NOT_ALL_ASSIGNED;
    rec.log.clear();
    // A failed privilege gives "" with the error set. The log shows that EndSession was never
    // reached.
    EXPECT_EQ(Ic(67), "");
    EXPECT_EQ(c->error, 1388);
    EXPECT_EQ(rec.log, std::vector<std::string>{"privilege SeShutdownPrivilege"});
    EXPECT_EQ(c->stopRequested, 0);
}

TEST_F(SystemActionsTest, Power) {
    // The first parameter is logged as the suspend flag and the second as force, hence "power 10"
    // and then "power 01".
    EXPECT_EQ(Ic(69, "1", "0"), "1");
    EXPECT_EQ(rec.log.back(), "power 10");
    EXPECT_EQ(Ic(69, "0", "1"), "1");
    EXPECT_EQ(rec.log.back(), "power 01");
    rec.actionError = 5;
    EXPECT_EQ(Ic(69, "1", "1"), "0");
    rec.privilegeError = 5;
    // With the privilege refused the answer is "" and the error is 1576, the same code the clock
    // request uses below.
    EXPECT_EQ(Ic(69), "");
    EXPECT_EQ(c->error, 1576);
}

TEST_F(SystemActionsTest, ClockIsSetTwiceAndARefusalIsNoSuccess) {
    // The text is year:month:day:hour:minute:second. The privilege is asked for once and the clock
    // is set twice per request.
    EXPECT_EQ(Ic(58, "2021:03:28:02:30:15"), "1");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"privilege SeSystemtimePrivilege", "time", "time"}));
    EXPECT_EQ(rec.time.wYear, 2021);
    EXPECT_EQ(rec.time.wMonth, 3);
    EXPECT_EQ(rec.time.wDay, 28);
    EXPECT_EQ(rec.time.wHour, 2);
    EXPECT_EQ(rec.time.wMinute, 30);
    EXPECT_EQ(rec.time.wSecond, 15);
    // A two-digit year 21 is read as 2021. The time of day may be left out.
    EXPECT_EQ(Ic(58, "21:03:28"), "1");  // two-digit year, no time of day
    EXPECT_EQ(rec.time.wYear, 2021);
    rec.actionError = ERROR_PRIVILEGE_NOT_HELD;
    // A refusal by the system answers "0" and sets no error, unlike a bad date.
    EXPECT_EQ(Ic(58, "2021:03:28:02:30:15"), "0");
    EXPECT_EQ(c->error, 0);
    // Each text is rejected as a whole: 29 February in a non-leap year, month 13, hour 25,
    // non-digits and empty text all give error 1575.
    for (const char *bad : {"2021:02:29", "2021:13:01", "2021:01:01:25:00:00", "x", ""}) {
        EXPECT_EQ(Ic(58, bad), "") << bad;
        EXPECT_EQ(c->error, 1575) << bad;
    }
    rec.privilegeError = 5;
    EXPECT_EQ(Ic(58, "2021:03:28"), "");
    EXPECT_EQ(c->error, 1576);
}

TEST_F(SystemActionsTest, MovesAtRestart) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // The directory is unique per process, so parallel runs do not share the files.
    std::string dir = std::string(tmp) + "vorel-sysact-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string from = dir + "a.txt", to = dir + "b.txt";
    // CREATE_ALWAYS leaves an empty source file. The handle is closed at once because only the
    // file's existence is needed: a missing source gives error 1426.
    HANDLE f = CreateFileA(from.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    EXPECT_EQ(Ic(30, from.c_str(), to.c_str()), "1");
    EXPECT_EQ(rec.log.back(), "move " + from + " " + to);
    EXPECT_EQ(Ic(30, from.c_str(), ""), "1");
    EXPECT_EQ(rec.log.back(), "move " + from + " (delete)");
    EXPECT_EQ(Ic(30, (dir + "missing.txt").c_str(), to.c_str()), "");
    EXPECT_EQ(c->error, 1426);
    // A wildcard character in the target gives 1427. A target on another drive, as on the next
    // request, gives 1428.
    EXPECT_EQ(Ic(30, from.c_str(), (dir + "b?.txt").c_str()), "");
    EXPECT_EQ(c->error, 1427);
    EXPECT_EQ(Ic(30, from.c_str(), "Q:\\elsewhere.txt"), "");
    EXPECT_EQ(c->error, 1428);
    // Where delayed moves are not available the move is made at once.
    rec.moveError = ERROR_CALL_NOT_IMPLEMENTED;
    // Answer "2" marks the immediate move. The file checks confirm it really happened on disk.
    EXPECT_EQ(Ic(30, from.c_str(), to.c_str()), "2");
    EXPECT_EQ(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(to.c_str()), INVALID_FILE_ATTRIBUTES);
    rec.moveError = ERROR_ACCESS_DENIED;
    // After the real move, `to` is the existing file, so it serves as the source of this delete
    // request. It is refused with "0".
    EXPECT_EQ(Ic(30, to.c_str(), ""), "0");
    DeleteFileA(to.c_str());
    RemoveDirectoryA(dir.c_str());
}

}  // namespace

}  // namespace vorel::test
