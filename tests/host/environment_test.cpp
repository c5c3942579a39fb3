// The environment functions against the real environment of the process:
// the engine runs inside the test program, so what a script sets is what
// the test (and any program it starts) reads.
#include "host_fixture.h"

#include <string>
#include <vector>

namespace {

class EnvironmentTest : public HostFixture {
protected:
    void TearDown() override {
        for (const char *name : {"VOREL_T27", "VOREL_T27U", "VOREL_T27L", "VOREL_T27E"})
            SetEnvironmentVariableA(name, nullptr);
        HostFixture::TearDown();
    }

    static std::string hostValue(const char *name) {
        char buf[256];
        DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
        return n && n < sizeof buf ? std::string(buf, n) : std::string();
    }
    static bool hostHas(const char *name) {
        char buf[4];
        return GetEnvironmentVariableA(name, buf, sizeof buf) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
};

TEST_F(EnvironmentTest, SetReadRemove) {
    SetEnvironmentVariableA("VOREL_T27E", "");  // a variable set to nothing reads as ""
    ints({{"EnvironSet('VOREL_T27', 'abc def')", 1},
          {"EnvironSet('VOREL_T27', '')", 1},
          {"EnvironSet('VOREL_T27', '')", 1},  // removing what is not there is no failure
          {"EnvironSet('VOREL_T27', 'again')", 1},
          {"EnvironSet(ChrStringToUnicode('VOREL_T27U'), ChrHexToUnicode('00410320', 1))", 1}});
    EXPECT_EQ(hostValue("VOREL_T27"), "again");
    wchar_t w[8] = {};
    EXPECT_EQ(GetEnvironmentVariableW(L"VOREL_T27U", w, 8), 2u);
    EXPECT_EQ(std::wstring(w), std::wstring(L"A\x0320"));

    SetEnvironmentVariableA("VOREL_T27", "from host");
    strings({{"Environment('VOREL_T27')", "from host"},
             {"Environment('vorel_t27')", "from host"},  // names ignore case
             {"Environment(ChrStringToUnicode('VOREL_T27'))", "from host"},
             {"Environment('VOREL_T27_NONE')", ""},
             {"Environment('VOREL_T27E')", ""}});
    ints({{"EnvironSet('VOREL_T27', '')", 1}, {"StrLen(Environment('VOREL_T27'))", 0}});
    EXPECT_FALSE(hostHas("VOREL_T27"));
}

// A program started after EnvironSet inherits the variable: the system's
// command interpreter writes what it sees into a file.
TEST_F(EnvironmentTest, StartedProgramSeesIt) {
    ints({{"EnvironSet('VOREL_T27', 'seen by the child')", 1}});
    std::string out = path("child.txt");
    std::string line = "cmd.exe /c echo %VOREL_T27%>\"" + out + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(readBytes("child.txt"), "seen by the child\r\n");
}

// Values up to the system's 32766 characters (32767 with the terminator);
// longer ones are refused and leave the variable as it was.
TEST_F(EnvironmentTest, LongValues) {
    ints({{"EnvironSet('VOREL_T27L', StrFill('x', 300))", 1},
          {"StrLen(Environment('VOREL_T27L'))", 300},
          {"EnvironSet('VOREL_T27L', StrFill('y', 32766))", 1},
          {"StrLen(Environment('VOREL_T27L'))", 32766}});
    fails({{"EnvironSet('VOREL_T27L', StrFill('z', 32767))", 1782}});
    ints({{"StrSub(Environment('VOREL_T27L'), 1, 1) == 'y'", 1}});
}

TEST_F(EnvironmentTest, Itemize) {
    SetEnvironmentVariableA("VOREL_T27", "v");
    ints({{"ItemLocate('VOREL_T27', EnvItemize(), @tab) > 0", 1},
          {"StrIndex(EnvItemize(), '=', 0, @fwdscan)", 0},  // names only, no hidden drive entries
          {"ItemCount(EnvItemize(), @tab) > 2", 1}});
    ints({{"EnvironSet('VOREL_T27', '')", 1}, {"ItemLocate('VOREL_T27', EnvItemize(), @tab)", 0}});
}

TEST_F(EnvironmentTest, BadNames) {
    fails({{"Environment('')", 1780},
           {"Environment('A=B')", 1780},
           {"EnvironSet('', 'x')", 1781},
           {"EnvironSet('VOREL=T27', 'x')", 1781},
           {"EnvironSet(ChrStringToUnicode(''), 'x')", 1781}});
    EXPECT_FALSE(hostHas("VOREL"));
}

}  // namespace
