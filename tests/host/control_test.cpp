// IntControl requests of the control family: the settings table (default,
// range, old value returned), the window, memory, message and variable
// requests, and the numbers that are accepted or handed to the host.
#include "host_fixture.h"

#include <windows.h>

namespace {

// Written only by Recording, for message 1024, and read once the test has drained the window's
// queue; they keep the last values seen.
WPARAM g_seenWParam = 0;
LPARAM g_seenLParam = 0;
WNDPROC g_staticProc = nullptr;
// Records the parameters of message 1024, then passes every message, that one included, to the
// STATIC class's own procedure, so the window still behaves as a static control.
LRESULT CALLBACK Recording(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == 1024) {
        g_seenWParam = w;
        g_seenLParam = l;
    }
    return CallWindowProcA(g_staticProc, h, m, w, l);
}

class ControlTest : public HostFixture {
protected:
    // Runs one assignment and answers ic as text; EXPECT_TRUE instead of ASSERT lets the table
    // loop go on past a failed step, and the failure message carries the arguments.
    std::string ic(const std::string &args) {
        run("ic = IntControl(" + args + ")\n");
        EXPECT_TRUE(last().ok()) << args << ": error " << last().finalError;
        return strVar("ic");
    }
};

// All cases share one engine and run in order, and each answer is the value held before its step.
// So in echo, 5 and -1 both come back as 1; in years, 2 and -1 leave 0 in place; in retries, key
// delay and idle time-out, -1 only reads; in creation flags, -1 is stored. The action delay's last
// step answers 500 because the wait delay case put 500 back.
TEST_F(ControlTest, SettingsKeepTheirRangeAndAnswerTheOldValue) {
    struct Step {
        const char *args;
        const char *answer;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"echo", {{"7, 0", "0"}, {"7, 5", "0"}, {"7, 0", "1"}, {"7, -1", "0"}, {"7, 0", "1"}}},
        {"years", {{"41, 1", "1"}, {"41, 0", "1"}, {"41, 2", "0"}, {"41, -1", "0"}, {"41, 1", "0"}}},
        {"retries", {{"46, 0", "9"}, {"46, -1", "0"}, {"46, 2147483647", "0"}, {"46, 9", "2147483647"}}},
        {"send input", {{"88, 1", "0"}, {"88, 2", "1"}, {"88, 0", "1"}, {"88, 0", "0"}}},
        {"key delay", {{"35, 10", "25"}, {"35, -1, -1", "10"}, {"35, 0", "10"}, {"35, 25", "0"}}},
        {"wait delay", {{"70, 0", "500"}, {"70, -1", "0"}, {"70, 500", "0"}}},
        {"action delay", {{"70, 7, 1", "100"}, {"70, -5, 1", "7"}, {"70, 100, 1", "7"}, {"70, -1", "500"}}},
        {"creation flags", {{"51, 16", "32"}, {"51, -1", "16"}, {"51, 32", "-1"}}},
        {"idle time-out", {{"74, 0", "10000"}, {"74, -1", "0"}, {"74, 10000", "0"}}},
        {"exit code", {{"64", "99999"}, {"64, 3", "99999"}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        for (const Step &s : k.steps) EXPECT_EQ(ic(s.args), s.answer) << s.args;
    }
}

// With request 41 given 0, TimeAdd answers a two-digit year: 2013:01:31 plus one day comes back as
// 13:02:01.
TEST_F(ControlTest, YearsSettingReachesTheTimeFunctions) {
    run("IntControl(41, 0, 0, 0, 0)\nt = TimeAdd('2013:01:31:00:00:00', '0:0:1')\n");
    EXPECT_EQ(strVar("t"), "13:02:01:00:00:00");
}

// TearDown and SetUp give each case a fresh engine, so no setting or error carries from one case
// into the next; after staying undefined shows that the error stopped the script.
TEST_F(ControlTest, Errors) {
    struct Case {
        const char *args;
        int error;
    } cases[] = {
        {"83", 1748},
        {"32, 4096, 'QUAD', 0", 1448},
        {"32, 4096, 'BYTE', 2", 1595},
        {"32, 4096, 'BYTE', -1", 1595},
        {"32, 0, 'BYTE', 0", 1596},
        {"32, 16, 'LONG', 0", 1596},
        {"32, 0, 'WORD', 1, 5", 1597},
        {"58, '2013:02:30:00:00:00'", 1575},
        {"58, 'noon'", 1575},
        {"59, 12345, 'x'", 1464},
        {"60, 12345, 'x'", 1464},
        {"0", 3171},
        {"2", 3171},
        {"95", 3171},
        {"102", 3171},
        {"-1", 3171},
        {"256", 3171},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.args);
        TearDown();
        SetUp();
        run(std::string("r = IntControl(") + k.args + ")\nafter = 1\n");
        EXPECT_EQ(last().finalError, k.error);
        EXPECT_FALSE(defined("after"));
    }
}

// Request 42 gives the buffer's address and request 32 goes through it: 0 as the third argument
// reads, 1 writes the fifth argument and answers 1. The type names match in any case, as 'word'
// shows.
TEST_F(ControlTest, MemoryThroughABufferAddress) {
    run("b = BinaryAlloc(8)\nBinaryPoke(b, 0, 200)\nBinaryPoke(b, 1, 1)\nBinaryEodSet(b, 8)\n"
        "a = IntControl(42, b, 0, 0, 0)\n"
        "x = IntControl(32, a, 'BYTE', 0, 0)\n"  // sign-extended
        "y = IntControl(32, a, 'word', 0, 0)\n"  // not sign-extended
        "w = IntControl(32, a + 4, 'LONG', 1, -2)\n"
        "z = BinaryPeek4(b, 4)\n"
        "n = IntControl(42, 5, 0, 0, 0)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_NE(strVar("a"), "0");
    // Byte 0 holds 200, which as a signed byte is 200 - 256 = -56.
    EXPECT_EQ(strVar("x"), "-56");
    // The word is read low byte first from 200 and 1: 200 + 1 * 256 = 456.
    EXPECT_EQ(strVar("y"), "456");
    EXPECT_EQ(strVar("w"), "1");
    EXPECT_EQ(intVar("z"), -2);
    EXPECT_EQ(strVar("n"), "0");
    // A read-only page cannot be written: the module's header.
    char addr[16];
    // The script takes addresses as decimal numbers, so the module handle is written out as an
    // unsigned integer.
    snprintf(addr, sizeof addr, "%u", (unsigned)(uintptr_t)GetModuleHandleA(nullptr));
    run(std::string("v = IntControl(32, ") + addr + ", 'WORD', 0, 0)\n");
    EXPECT_EQ(strVar("v"), "23117");  // "MZ"
    run(std::string("v = IntControl(32, ") + addr + ", 'WORD', 1, 0)\n");
    EXPECT_EQ(last().finalError, 1597);
}

TEST_F(ControlTest, WindowsMessagesAndVariables) {
    // The title that request 21 is given below is a leading part of this title, and d answers this
    // window's handle.
    HWND w = CreateWindowA("STATIC", "Vorel control test window", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_TRUE(w);
    // Installed before the script runs, so the message 1024 that request 23 sends is recorded.
    g_staticProc = (WNDPROC)SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)Recording);
    std::string h = std::to_string((uint32_t)(uintptr_t)w);
    run("IntControl(46, 0, 0, 0, 0)\n"
        "a = IntControl(44, " + h + ", 0, 0, 0)\n"
        "b = IntControl(44, 12345, 0, 0, 0)\n"
        "c = IntControl(24, 12345, 0, 0, 0)\n"
        "d = IntControl(21, 'Vorel control test', 0, 0, 0)\n"
        "e = IntControl(21, 'No such window title here', 0, 0, 0)\n"
        "f = IntControl(23, 12345, 16, 0, 0)\n"
        "IntControl(70, 0, 1, 0, 0)\n"
        "g = IntControl(23, " + h + ", 1024, 4294967295, 7)\n"
        "i = IntControl(59, " + h + ", 'Environment', 0, 0)\n"
        "m = IntControl(34, 1932, 0, 0, 0)\n"
        "s = IntControl(34, 2, 1, 0, 0)\n"
        "name = 'Ab'\nnum = 42\n"
        "v1 = IntControl(89, 'NAME', 0, 0, 0)\nv2 = IntControl(89, 'num', 0, 0, 0)\nv3 = IntControl(89, 'nothing', 0, 0, 0)\n"
        "k = IntControl(60, " + h + ", '', 0, 0)\n");
    // Only the last line fails; every variable assigned before it is already set, and the checks
    // below rely on that.
    EXPECT_EQ(last().finalError, 1577);  // the last line
    EXPECT_EQ(strVar("a"), "Static");
    EXPECT_EQ(strVar("b"), "");
    EXPECT_EQ(strVar("c"), "0");
    EXPECT_EQ(strVar("d"), h);
    EXPECT_EQ(strVar("e"), "0");
    EXPECT_EQ(strVar("f"), "0");
    EXPECT_EQ(strVar("g"), "1");
    MSG m;
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(g_seenWParam, 0xFFFFFFFFu);  // all 32 bits
    EXPECT_EQ(g_seenLParam, 7);
    EXPECT_EQ(strVar("i"), "0");
    EXPECT_EQ(strVar("m"), "WinExec: Function Failed");
    EXPECT_FALSE(strVar("s").empty());
    EXPECT_EQ(strVar("v1"), "Ab");
    EXPECT_EQ(strVar("v2"), "42");
    EXPECT_EQ(strVar("v3"), "");
    DestroyWindow(w);
}

// Seeding with 77 through request 81 and then through 82 makes both Random calls answer the same
// number. Request 84 answers a list containing Default for '' and an empty string for an unknown
// name.
TEST_F(ControlTest, SeedsRepeatAndListsAnswer) {
    run("IntControl(81, 77, 0, 0, 0)\na = Random(100000)\nIntControl(82, 77, 0, 0, 0)\nb = Random(100000)\n"
        "IntControl(81, -1, 0, 0, 0)\n"
        "d = IntControl(84, '', 0, 0, 0)\nt = IntControl(20, 0, 0, 0, 0)\nc = IntControl(96, 0, 0, 0, 0)\n"
        "u = IntControl(80, 0, 0, 0, 0)\nv = IntControl(57, 5, 0, 0, 0)\nx = IntControl(84, 'no such desktop', 0, 0, 0)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), intVar("b"));
    EXPECT_NE(strVar("d").find("Default"), std::string::npos) << strVar("d");
    EXPECT_EQ(strVar("c"), "0");
    EXPECT_EQ(strVar("u"), "1");  // no key held: at once
    EXPECT_EQ(strVar("v"), "0");  // only 0 and 1 reach the system
    EXPECT_EQ(strVar("x"), "");
}

// Each of these requests, given zeros, answers 1 without an error, unlike the numbers that Errors
// rejects.
TEST_F(ControlTest, RequestsLeftOpenAreAccepted) {
    const int accepted[] = {1,  4,  8,  12, 13, 22, 25, 26, 28, 31, 33, 36, 37, 43, 45, 47, 48, 49, 50, 52,
                            54, 55, 56, 61, 62, 63, 71, 75, 76, 77, 85, 86, 90, 91, 92, 93, 94, 101};
    std::string script;
    for (int n : accepted) script += "r" + std::to_string(n) + " = IntControl(" + std::to_string(n) + ", 0, 0, 0, 0)\n";
    run(script);
    ASSERT_TRUE(last().ok()) << last().finalError;
    for (int n : accepted) EXPECT_EQ(strVar("r" + std::to_string(n)), "1") << n;
}

}  // namespace
