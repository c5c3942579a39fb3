// ComputerNameSet, EndSession and Wallpaper with a recorder in place of the
// system: what reaches the system, what is refused before it, and what a
// refusal by the system gives. None of them may really happen in a test.
#include "dispatch.h"
#include "engine_fixture.h"
#include "keyword_table.h"
#include "system_actions.h"

#include <string>
#include <variant>
#include <vector>

namespace vorel::test {

namespace {

// Logs each EndSession, SetComputerName and SetWallpaper call as a line of text and returns
// `error`, 0 unless a test sets it, so a test can make the system refuse; the other actions report
// ERROR_CALL_NOT_IMPLEMENTED.
class Recorder final : public SystemActions {
public:
    std::vector<std::string> log;
    DWORD error = 0;

    DWORD EnablePrivilege(const wchar_t *) override { return 0; }
    DWORD EndSession(UINT how) override {
        log.push_back("end " + std::to_string(how));
        return error;
    }
    DWORD SetPowerState(bool, bool) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD SetLocalTime(const SYSTEMTIME &) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD MoveAtRestart(const wchar_t *, const wchar_t *) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD SetComputerName(COMPUTER_NAME_FORMAT type, const wchar_t *name) override {
        char buf[400];
        // %ls formats the wide name; the type is logged as the number passed to the system.
        snprintf(buf, sizeof buf, "name %d %ls", (int)type, name);
        log.push_back(buf);
        return error;
    }
    DWORD SetWallpaper(const wchar_t *file, bool tiled) override {
        char buf[600];
        snprintf(buf, sizeof buf, "wallpaper %d %ls", (int)tiled, file);
        log.push_back(buf);
        return error;
    }
};

using Arg = std::variant<int32_t, std::string, std::wstring>;

// SetUp runs the family init hooks, then swaps in the recorder and keeps the previous actions;
// TearDown restores them before the engine is torn down, so nothing outside this fixture reaches
// the recorder.
class MachineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RunFamilyInitHooks(c);
        previous_ = ReplaceSystemActions(&rec);
    }
    void TearDown() override {
        ReplaceSystemActions(previous_);
        EngineTest::TearDown();
    }

    // Calls built-in `id`; its integer result (-1 when it has none), the
    // error left in `error`.
    int32_t Call(int id, const std::vector<Arg> &in) {
        VorelValue args[kArgSlots];
        for (auto &a : args) ValueClear(a);
        int n = 0;
        for (const Arg &a : in) {
            // n is raised before use, so the first value goes into args[1] and args[0] stays
            // cleared.
            ++n;
            if (auto i = std::get_if<int32_t>(&a)) ValueSetInt(c, args[n], *i);
            else if (auto s = std::get_if<std::string>(&a)) ValueSetString(c, args[n], s->c_str(), s->size());
            else {
                const std::wstring &w = std::get<std::wstring>(a);
                ValueSetWString(c, args[n], w.c_str(), w.size());
            }
        }
        VorelValue result;
        ValueClear(result);
        // Preset to integer 0, so a built-in that leaves the result untouched reads as 0 rather
        // than -1.
        ValueSetInt(c, result, 0);
        // Cleared so that an error from an earlier call cannot be read as this call's.
        c->error = 0;
        CallBuiltin(c, id, args, n, result, false);
        error = c->error;
        int32_t out = (result.v.kind & VK_INT) ? result.v.i : -1;
        // Only slots 1 to n were set, so only those are released.
        for (int i = 1; i <= n; ++i) ValueRelease(c, args[i]);
        ValueRelease(c, result);
        return out;
    }

    Recorder rec;
    SystemActions *previous_ = nullptr;
    unsigned error = 0;
};

TEST_F(MachineTest, ComputerNameSet) {
    // max63 is 63 characters, a letter, 61 hyphens and a letter: inner hyphens are accepted, while
    // leading and trailing ones are refused below.
    std::string max15(15, 'n'), max63 = "a" + std::string(61, '-') + "z";
    // A first label of 63 characters followed by ".example".
    std::string domain = std::string(63, 'd') + ".example";
    struct Case {
        Arg name;
        int32_t type;
        std::string logged;  // "" when refused before the system
        unsigned error;
    } cases[] = {
        {std::string("Box-1"), 0, "name 4 Box-1", 0},
        {std::string("Box-1"), 4, "name 4 Box-1", 0},
        {std::wstring(L"Box2"), 4, "name 4 Box2", 0},
        {max15, 0, "name 4 " + max15, 0},
        {max15 + "n", 0, "", 1884},
        {std::string("host-a"), 1, "name 5 host-a", 0},
        {max63, 5, "name 5 " + max63, 0},
        {max63 + "z", 5, "", 1884},
        {std::string("corp.example.org"), 2, "name 6 corp.example.org", 0},
        {domain, 6, "name 6 " + domain, 0},
        {std::string(""), 6, "name 6 ", 0},  // no domain
        {std::string("d") + std::string(64, 'x') + ".org", 6, "", 1884},
        {std::string("a..b"), 6, "", 1884},
        {std::string("a.b."), 6, "", 1884},
        {std::string(""), 0, "", 1884},
        {std::string(""), 5, "", 1884},
        {std::string("-box"), 0, "", 1884},
        {std::string("box-"), 1, "", 1884},
        {std::string("b x"), 0, "", 1884},
        {std::string("b_x"), 0, "", 1884},
        {std::string("b\\x"), 0, "", 1884},
        {std::wstring(L"b\u00e9x"), 0, "", 1884},
        {std::string("box"), 3, "", 1883},
        {std::string("box"), 7, "", 1883},
        {std::string("box"), -1, "", 1883},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.logged + " type " + std::to_string(k.type));
        rec.log.clear();
        int32_t r = Call(kw::computernameset, {k.name, k.type});
        EXPECT_EQ(error, k.error);
        // 1 on success, 0 on any error.
        EXPECT_EQ(r, k.error ? 0 : 1);
        // An empty expected line means the system was not called at all.
        EXPECT_EQ(rec.log, k.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.logged});
    }
    // Refused by the system: an error, not a success.
    rec.error = ERROR_ACCESS_DENIED;
    // A refusal by the system gives 1885 and a result of 0.
    EXPECT_EQ(Call(kw::computernameset, {std::string("box"), 0}), 0);
    EXPECT_EQ(error, 1885u);
}

TEST_F(MachineTest, EndSessionLogsOffAndStopsTheScript) {
    c->stopRequested = 0;
    // Logs off with how 0; on success the script is asked to stop.
    EXPECT_EQ(Call(kw::endsession, {}), 1);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(rec.log, std::vector<std::string>{"end 0"});  // log off, not forced
    EXPECT_EQ(c->stopRequested, 1);
    // Refused: the script goes on.
    rec.error = ERROR_ACCESS_DENIED;
    c->stopRequested = 0;
    // A refused end of session returns 0, sets no error and leaves the script running.
    EXPECT_EQ(Call(kw::endsession, {}), 0);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(c->stopRequested, 0);
}

TEST_F(MachineTest, Wallpaper) {
    wchar_t tempW[MAX_PATH];
    GetTempPathW(MAX_PATH, tempW);
    std::wstring dirW = std::wstring(tempW) + L"vorel-wallpaper-" + std::to_wstring(GetCurrentProcessId());
    // An existing folder from an earlier run is accepted.
    ASSERT_TRUE(CreateDirectoryW(dirW.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    std::wstring fileW = dirW + L"\\pic\u00e9.bmp";
    HANDLE f = CreateFileW(fileW.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    std::wstring plainW = dirW + L"\\plain.bmp";
    f = CreateFileW(plainW.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    std::string plain(plainW.begin(), plainW.end()), dir(dirW.begin(), dirW.end());
    char logged[600];
    // Formatted with the same %ls as the recorder, so the expected line for the accented name
    // matches however %ls converts it.
    snprintf(logged, sizeof logged, "wallpaper 1 %ls", fileW.c_str());
    struct Case {
        Arg file;
        int32_t tile;
        std::string logged;
        unsigned error;
    } cases[] = {
        {plain, 0, "wallpaper 0 " + plain, 0},
        {plain, 1, "wallpaper 1 " + plain, 0},
        {fileW, 1, logged, 0},
        {std::string(dir + "\\sub\\..\\plain.bmp"), 0, "wallpaper 0 " + plain, 0},  // made a full path
        {std::string(""), 0, "wallpaper 0 ", 0},                                      // none
        {plain, 2, "", 1886},
        {plain, -1, "", 1886},
        {std::string(dir + "\\missing.bmp"), 0, "", 1887},
        {dir, 0, "", 1887},  // a folder
        {std::string(dir + "\\*.bmp"), 0, "", 1887},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.logged + " tile " + std::to_string(k.tile));
        rec.log.clear();
        int32_t r = Call(kw::wallpaper, {k.file, k.tile});
        EXPECT_EQ(error, k.error);
        EXPECT_EQ(r, k.error ? 0 : 1);
        EXPECT_EQ(rec.log, k.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.logged});
    }
    rec.error = ERROR_ACCESS_DENIED;
    EXPECT_EQ(Call(kw::wallpaper, {plain, 0}), 0);
    // A refusal by the system gives 1888 and a result of 0.
    EXPECT_EQ(error, 1888u);
    DeleteFileW(fileW.c_str());
    DeleteFileW(plainW.c_str());
    RemoveDirectoryW(dirW.c_str());
}

}  // namespace

}  // namespace vorel::test
