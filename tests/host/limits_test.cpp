// The fixed limits, each at its value and one past it, in one table; and
// the host's out-buffers checked with sentinel bytes past their end.
#include "host_fixture.h"

#include <cstring>
#include <fstream>

namespace {

using LimitsTest = HostFixture;

std::string repeat(const std::string &text, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += text;
    return s;
}

// `n` function definitions named f1..fn.
std::string definitions(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "#DefineFunction f" + std::to_string(i) + "()\nReturn " + std::to_string(i) + "\n#EndFunction\n";
    return s;
}

std::string params(int n, const std::string &stem) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? ", " : "") + stem + std::to_string(i);
    return s;
}

struct Limit {
    const char *what;
    int n;
    std::string (*script)(int n);  // sets reached = 1 when it runs to its end
    int error;                      // of the script at n + 1
};

const Limit kLimits[] = {
    // A line of 2048 bytes (CR LF ends it); 2049 is too long.
    {"line length", 2048, [](int n) { return "a = '" + std::string((size_t)n - 6, 'x') + "'\r\nreached = 1\r\n"; }, 3722},
    // Variable names of 30 characters.
    {"variable name", 30, [](int n) { return std::string((size_t)n, 'v') + " = 1\nreached = 1\n"; }, 3055},
    // %name% of 30 characters (one of 31 can name no variable at all).
    {"substituted name", 30,
     [](int n) {
         std::string name((size_t)n, 's');
         return (n <= 30 ? name + " = 'reached = 1'\n" : std::string()) + "%" + name + "%\n";
     },
     3047},
    // 100 open structures, of every kind; blocks that do not run still open
    // frames, and a GoSub return point is a frame too.
    {"open While blocks", 100, [](int n) { return repeat("While 1\n", n) + "reached = 1\nExit\n"; }, 3353},
    {"open If blocks", 100, [](int n) { return repeat("If 1 Then\n", n) + "reached = 1\n" + repeat("EndIf\n", n); }, 3353},
    {"skipped While blocks", 100,
     [](int n) { return repeat("While 0\n", n) + repeat("EndWhile\n", n) + "reached = 1\n"; }, 3353},
    {"skipped If blocks", 100,
     [](int n) { return repeat("If 0 Then\n", n) + repeat("EndIf\n", n) + "reached = 1\n"; }, 3353},
    {"GoSub return points", 100,
     [](int n) { return repeat("While 1\n", n - 1) + "GoSub s\nExit\n:s\nreached = 1\nReturn\n"; }, 3353},
    // 512 user-defined functions.
    {"user-defined functions", 512, [](int n) { return definitions(n) + "reached = f1() == 1\n"; }, 3626},
    // 16 parameters of a function.
    {"parameters", 16,
     [](int n) {
         return "#DefineFunction many(" + params(n, "p") + ")\nReturn p1\n#EndFunction\nreached = many(" +
                params(n, "") + ")\n";
     },
     3624},
    // Function names of 30 characters.
    {"function name", 30,
     [](int n) {
         std::string name((size_t)n, 'g');
         return "#DefineFunction " + name + "()\nReturn 1\n#EndFunction\nreached = " + name + "()\n";
     },
     3624},
    // Parameter names must leave room for the local prefix: 25 characters.
    {"parameter name", 25,
     [](int n) {
         std::string name((size_t)n, 'q');
         return "#DefineFunction h(" + name + ")\nReturn " + name + "\n#EndFunction\nreached = h(1)\n";
     },
     3624},
    // 31 arguments of an object member (one more slot holds an assigned
    // value); the dictionary itself refuses them with a minor error.
    {"object member arguments", 31,
     [](int n) {
         return "d = ObjectCreate('Scripting.Dictionary')\nErrorMode(@OFF)\nx = d.Exists(" + params(n, "") +
                ")\nreached = LastError() == 1266\n";
     },
     3070},
    // Libraries kept loaded by DllLoad, call-backs, and the arguments of a
    // native call (GetTickCount through the caller-cleans form, which
    // takes any number).
    {"DllLoad libraries", 10,
     [](int n) { return repeat("h = DllLoad('kernel32.dll')\n", n) + "reached = 1\n"; }, 2392},
    {"call-backs", 512,
     [](int n) {
         return "#DefineFunction one(a)\nReturn a\n#EndFunction\nFor i = 1 To " + std::to_string(n) +
                "\n  h = DllCallbackCreate('one', 'long', 'long')\nNext\nreached = 1\n";
     },
     1837},
    {"native call arguments", 20,
     [](int n) {
         return "t = DllCallCdecl('kernel32.dll', long:'GetTickCount'" + repeat(", long:1", n) + ")\nreached = 1\n";
     },
     1372},
};

TEST_F(LimitsTest, EachFixedLimitHoldsAtItsValueAndFailsOnePast) {
    for (const Limit &l : kLimits) {
        SCOPED_TRACE(l.what);
        freshEngine();
        run(l.script(l.n));
        EXPECT_TRUE(last().ok()) << "at " << l.n << ": error " << last().finalError;
        EXPECT_EQ(intVar("reached"), 1);
        freshEngine();
        run(l.script(l.n + 1));
        EXPECT_EQ(last().finalError, l.error) << "at " << l.n + 1;
        EXPECT_FALSE(defined("reached"));
    }
}

// Fifteen nested include files work; a sixteenth level fails with 218.
TEST_F(LimitsTest, IncludeNesting) {
    std::string dir = tempDir();
    auto chain = [&](int levels) {
        // level k includes level k + 1; the last sets reached.
        for (int k = 1; k <= levels; ++k) {
            std::ofstream f(dir + "inc" + std::to_string(k) + ".vrl", std::ios::binary);
            if (k < levels) f << "#include \"" << dir << "inc" << k + 1 << ".vrl\"\r\n";
            else f << "reached = 1\r\n";
        }
        return "#include \"" + dir + "inc1.vrl\"\n";
    };
    host().setIncludeMode(VOREL_INCLUDE_EXPAND);
    run(chain(15));
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("reached"), 1);
    freshEngine();
    host().setIncludeMode(VOREL_INCLUDE_EXPAND);
    run(chain(16));
    EXPECT_EQ(last().processed, 0);
    EXPECT_EQ(reportedError(), 218);
    EXPECT_FALSE(defined("reached"));
}

// LoadMyString and LoadMyStringW never write past the size they are given:
// the text is cut to size - 1 units and terminated, and the bytes after the
// buffer keep their sentinel.
TEST_F(LimitsTest, LoadMyStringStaysInsideItsBuffer) {
    HMODULE dll = GetModuleHandleA("vorelrt.dll");
    ASSERT_NE(dll, nullptr);
    auto loadA = reinterpret_cast<int(__stdcall *)(void *, HINSTANCE, UINT, char *, int)>(
        reinterpret_cast<void *>(GetProcAddress(dll, "LoadMyString")));
    auto loadW = reinterpret_cast<int(__stdcall *)(void *, HINSTANCE, UINT, WCHAR *, int)>(
        reinterpret_cast<void *>(GetProcAddress(dll, "LoadMyStringW")));
    ASSERT_TRUE(loadA && loadW);
    const std::string text = "Execution terminated by user request";  // 194
    const int len = (int)text.size();
    for (int size : {1, 2, len - 1, len, len + 1, len + 2}) {
        SCOPED_TRACE(size);
        char a[128];
        memset(a, 0x5A, sizeof a);
        int n = loadA(nullptr, nullptr, 194, a, size);
        int want = std::min(len, size - 1);
        EXPECT_EQ(n, want);
        EXPECT_EQ(std::string(a, (size_t)want), text.substr(0, (size_t)want));
        EXPECT_EQ(a[want], 0);
        for (int i = size; i < (int)sizeof a; ++i) ASSERT_EQ((unsigned char)a[i], 0x5A) << "byte " << i;
        WCHAR w[128];
        for (auto &ch : w) ch = 0x5A5A;
        n = loadW(nullptr, nullptr, 194, w, size);
        EXPECT_EQ(n, want);
        EXPECT_EQ(vorel_test::toAnsi(std::wstring(w, (size_t)want)), text.substr(0, (size_t)want));
        EXPECT_EQ(w[want], 0);
        for (int i = size; i < 128; ++i) ASSERT_EQ(w[i], 0x5A5A) << "unit " << i;
    }
    // A size of 0 writes nothing.
    char z = 0x5A;
    EXPECT_EQ(loadA(nullptr, nullptr, 194, &z, 0), 0);
    EXPECT_EQ(z, 0x5A);
}

}  // namespace
