// Native library calls and call-backs: calls into Wine's own libraries
// (stdcall and cdecl, doubles, strings, words, the last error) and into the
// suite's vorel_test_native.dll, which calls the call-backs it is given on
// the script's thread and from a thread of its own.
#include "host_fixture.h"

#include <string>

namespace {

class NativeTest : public HostFixture {
protected:
    static std::string peerPath() {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string s = path;
        return s.substr(0, s.find_last_of("\\/") + 1) + "vorel_test_native.dll";
    }
    // The prelude every script of this file starts with: `peer` names the
    // test library.
    static std::string peer() { return "peer = '" + peerPath() + "'\n"; }

    static std::string udf(const std::string &header, const std::string &body) {
        return "#DefineFunction " + header + "\n" + body + "\n#EndFunction\n";
    }
    std::vector<std::string> notes(long code) const {
        std::vector<std::string> out;
        for (const auto &n : last().notifications)
            if (n.func == code) out.push_back(n.text);
        return out;
    }
};

TEST_F(NativeTest, CallsIntoSystemLibrariesAndTheTestLibrary) {
    std::string pid = std::to_string(GetCurrentProcessId());
    ints({
        {"DllCall('kernel32.dll', long:'GetCurrentProcessId') - " + pid, 0},
        {"DllCall(\"KERNEL32\", LONG : \"lstrlenA\", LpStr : 'hello')", 5},
        {"DllCall('kernel32.dll', long:'lstrlenW', lpwstr:'h' : ChrHexToUnicode('00E9', 1) : 'llo')", 5},
        {"DllCall('kernel32.dll', long:'lstrlenA', lpnull:'ignored')", 0},
        {"DllCall(peer, word:'BigWord')", 65535},
        {"DllCall(peer, long:'BigWord')", (int32_t)0xABCDFFFF},
        {"DllCall(peer, void:'BigWord')", 0},
        {"DllCallCdecl('msvcrt.dll', long:'abs', long:-7)", 7},
        {"DllCallCdecl(peer, long:'CdeclSum', long:40, word:65538)", 42},
        {"DllCall(peer, long:'Sum20'" + [] {
             std::string s;
             for (int i = 1; i <= 20; ++i) s += ", long:" + std::to_string(i);
             return s;
         }() + ")",
         210},
        {"DllCall('kernel32.dll', long:'GetTickCount') > 0", 1},
    }, peer());
    floats({
        {"DllCallCdecl('msvcrt.dll', double:'pow', double:2, double:10)", 1024.0},
        {"DllCallCdecl('msvcrt.dll', double:'floor', double:'2.75')", 2.0},
        {"DllCallCdecl(peer, double:'CdeclHalf', double:5)", 2.5},
        // word 70000 keeps its low 16 bits (4464); "abc" 3, UTF-16 "ab" 20,
        // the buffer's first byte 7, a null address 0.
        {"DllCall(peer, double:'Mixed', word:70000, long:1, double:0.5, lpstr:'abc', lpwstr:'ab', lpbinary:bb, "
         "lpnull:0)",
         4495.5},
    }, peer() + "bb = BinaryAlloc(4)\nBinaryPoke(bb, 0, 7)\n");
}

TEST_F(NativeTest, StringResultsAndTheLastError) {
    run(peer() +
        "a = DllCall(peer, lpstr:'NullText')\n"
        "w = DllCall(peer, lpwstr:'NullTextW')\n"
        "t = DllCall(peer, lpwstr:'WideText')\n"
        "c = DllCall('kernel32.dll', lpstr:'GetCommandLineA')\n"
        "r = DllCall(peer, long:'FailWith', long:1234)\n"
        "e1 = DllLastError()\n"
        "DllCall('kernel32.dll', void:'SetLastError', long:87)\n"
        "e2 = DllLastError()\n"
        "DllCall('kernel32.dll', long:'GetTickCount')\n"
        "e3 = DllLastError()\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("a"), "");
    EXPECT_EQ(wstrVar("w"), L"");
    EXPECT_EQ(wstrVar("t"), L"wide\u00e9");
    EXPECT_EQ(strVar("c"), GetCommandLineA());
    EXPECT_EQ(intVar("e1"), 1234);
    EXPECT_EQ(intVar("e2"), 87);
    EXPECT_EQ(intVar("e3"), 0);  // cleared before every call
}

// A string variable given on its own is the variable's own string: what
// the callee writes into it within its length reaches the script. Any
// other expression, or a list whose later arguments call functions, gives
// a copy.
TEST_F(NativeTest, CalleesWriteIntoStringVariables) {
    run(peer() +
        "buf = 'xxxxxxxxx'\nn = DllCall(peer, long:'FillBuffer', lpstr:buf, long:10)\n"
        "wbuf = ChrHexToUnicode('00E9', 1) : 'xxxxxxxx'\nm = DllCall(peer, long:'FillBufferW', lpwstr:wbuf, long:10)\n"
        "copy = 'xxxxxxxxx'\nk = DllCall(peer, long:'FillBuffer', lpstr:copy : '', long:10)\n"
        "late = 'xxxxxxxxx'\nj = DllCall(peer, long:'FillBuffer', lpstr:late, long:Abs(10))\n"
        "list = 'a,b,cd'\nn1 = ItemExtract(-1, list, ',')\nn2 = DllCall(peer, long:'FillBuffer', lpstr:list, long:7)\n"
        "n3 = ItemCount(list, ',')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 6);
    EXPECT_EQ(strVar("buf"), "filled");
    EXPECT_EQ(intVar("m"), 6);
    EXPECT_EQ(wstrVar("wbuf"), L"filled");
    EXPECT_EQ(intVar("k"), 6);
    EXPECT_EQ(strVar("copy"), "xxxxxxxxx");
    EXPECT_EQ(intVar("j"), 6);  // a later argument calls a function: a copy
    EXPECT_EQ(strVar("late"), "xxxxxxxxx");
    // What the item functions knew about the list's block went with the write.
    EXPECT_EQ(strVar("n1"), "cd");
    EXPECT_EQ(intVar("n3"), 1);
}

TEST_F(NativeTest, ErrorsOfTheCall) {
    writeBytes("junk.dll", "this is not a library");
    std::string junk = path("junk.dll");
    std::string args21;
    for (int i = 1; i <= 21; ++i) args21 += ", long:" + std::to_string(i);
    fails({
        {"x = DllCall()", 1373},
        {"x = DllCall('kernel32.dll')", 1373},
        {"x = DllCall(5, long:'GetTickCount')", 1369},
        {"x = DllCall('?12345', long:'GetTickCount')", 1369},
        {"x = DllCall('?', long:'GetTickCount')", 1369},
        {"x = DllCall('kernel32.dll', lpbinary:'GetTickCount')", 1377},
        {"x = DllCall('kernel32.dll', callback:'GetTickCount')", 1377},
        {"x = DllCall('kernel32.dll', int:'GetTickCount')", 1377},
        {"x = DllCall('kernel32.dll', long 'GetTickCount')", 1380},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', lpstr 'a')", 1380},
        {"x = DllCall('kernel32.dll', long:5)", 1370},
        {"x = DllCall('kernel32.dll', long:'GetTickCount', int:5)", 1378},
        {"x = DllCall('kernel32.dll', long:'GetTickCount'" + args21 + ")", 1372},
        {"x = DllCall('kernel32.dll' 'a', long:'GetTickCount')", 1371},
        {"x = DllCall('kernel32.dll', long:'GetTickCount' 5)", 1371},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', lpstr:'a' 'b')", 1371},
        {"x = DllCall('kernel32.dll', word:'lstrlenA', word:'abc')", 1375},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', long:'abc')", 1376},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', double:'abc')", 1745},
        {"a = ArrDimension(2)\nx = DllCall('kernel32.dll', long:'lstrlenA', lpstr:a)", 1381},
        {"a = ArrDimension(2)\nx = DllCall('kernel32.dll', long:'lstrlenW', lpwstr:a)", 1381},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', lpbinary:987659)", 3023},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', lpbinary:5)", 3023},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', callback:29796)", 1839},
        {"x = DllCall('kernel32.dll', long:'lstrlenA', callback:5)", 1839},
        {"x = DllCall('no_such_library_here.dll', long:'f')", 1299},
        {"x = DllCall('" + junk + "', long:'f')", 1300},
        {"x = DllCall('kernel32.dll', long:'NoSuchEntryPoint')", 1301},
        {"x = DllCall('kernel32.dll', long:'gettickcount')", 1301},  // exact names
        {"x = DllCall(peer, lpstr:'BadText')", 1843},
    }, peer());
}

// A call that faults ends with 1797 (and the code in the extra
// information) instead of taking the host down; the engine goes on working.
TEST_F(NativeTest, FaultingCallsFail) {
    fails({
        {"x = DllCall(peer, long:'WriteTo', long:16, long:1)", 1797},
        {"x = DllCallCdecl('msvcrt.dll', long:'strlen', long:16)", 1797},
        {"#DefineFunction one(a)\nReturn a\n#EndFunction\ncb = DllCallbackCreate('one', 'long', 'long')\n"
         "x = DllCall(peer, long:'CallBackThenWrite', callback:cb, long:16)",
         1797},
    }, peer());
    run("n = 0\nx = DllCall(peer, long:'WriteTo', long:16, long:1)\n");
    EXPECT_EQ(last().finalError, 1797);
    run("y = DllCall('kernel32.dll', long:'lstrlenA', lpstr:'abc')\nd = DllCallbackDestroy(cb)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("y"), 3);
    EXPECT_EQ(intVar("d"), 1);
}

// A stdcall function given the wrong number of arguments leaves the stack
// pointer elsewhere: the box shows both values and the call fails with
// 1379, whether the callee removed too few or too many bytes. The cdecl
// form restores the stack pointer whatever the callee did.
TEST_F(NativeTest, StackCheck) {
    for (const char *script : {"x = DllCall('kernel32.dll', long:'GetTickCount', long:1)\n",
                               "x = DllCall('kernel32.dll', long:'lstrlenA')\n"}) {
        SCOPED_TRACE(script);
        freshEngine();
        run(std::string(script) + "y = 1\n");
        EXPECT_EQ(last().finalError, 1379);
        EXPECT_FALSE(defined("y"));
        bool boxed = false;
        for (const auto &d : dialogs())
            if (d.title == "NT DLLCall: Bad Parameter List") {
                boxed = true;
                EXPECT_NE(d.text.find("Old SP: "), std::string::npos) << d.text;
                EXPECT_NE(d.text.find("New SP: "), std::string::npos) << d.text;
            }
        EXPECT_TRUE(boxed);
    }
    freshEngine();
    run("x = DllCallCdecl('kernel32.dll', long:'lstrlenA', lpstr:'abc', long:1, long:2)\n"
        "y = DllCallCdecl('kernel32.dll', long:'GetTickCount', long:1) > 0\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("x"), 3);
    EXPECT_EQ(intVar("y"), 1);
}

TEST_F(NativeTest, StackBoxIsPrintedInUnattendedRunsAndLoggedInBackground) {
    host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1, 0);
    run("x = DllCall('kernel32.dll', long:'GetTickCount', long:1)\n");
    EXPECT_EQ(last().finalError, 1379);
    EXPECT_TRUE(dialogs().empty());
    auto boxes = notes(VOREL_NOTE_BOX_TEXT);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("NT DLLCall: Bad Parameter List: Old SP: ", 0), 0u) << boxes[0];

    TearDown();
    SetUp();
    std::string log = path("background.log");
    host().services(VOREL_SVC_SET_BACKGROUND, log.c_str(), "", 1, 0);
    run("x = DllCall('kernel32.dll', long:'GetTickCount', long:1)\n");
    EXPECT_EQ(last().finalError, 1379);
    EXPECT_TRUE(dialogs().empty());
    std::string record = readBytes("background.log");
    EXPECT_NE(record.find("NT DLLCall: Bad Parameter List"), std::string::npos) << record;
    EXPECT_NE(record.find("1379"), std::string::npos) << record;
}

TEST_F(NativeTest, LoadAndFree) {
    writeBytes("junk.dll", "not a library");
    std::string loads;
    for (int i = 0; i < 10; ++i) loads += "h" + std::to_string(i) + " = DllLoad('kernel32.dll')\n";
    run(peer() + loads +
        "t = DllCall(h9, long:'GetTickCount') > 0\n"
        "p = DllLoad(peer)\n");
    EXPECT_EQ(last().finalError, 2392);
    EXPECT_EQ(intVar("t"), 1);
    char expect[16];
    snprintf(expect, sizeof expect, "?%lu", (unsigned long)(uintptr_t)GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(strVar("h0"), expect);
    // A freed slot takes the next library.
    run("DllFree(h3)\np = DllLoad(peer)\nw = DllCall(p, word:'BigWord')\nDllFree(p)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("w"), 65535);
    // A handle of a module the process holds by other means is used as it is.
    run("k = DllCall('?" + std::to_string((uintptr_t)GetModuleHandleA("kernel32.dll")) +
        "', long:'GetCurrentProcessId')\n");
    EXPECT_EQ(intVar("k"), (int32_t)GetCurrentProcessId());
    fails({
        {"DllFree('123')", 3391},
        {"DllFree('?123')", 3391},   // only handles DllLoad gave
        {"DllFree('?')", 3391},
        {"h = DllLoad('kernel32.dll')\nDllFree(h)\nDllFree(h)", 3391},
        {"h = DllLoad('no_such_library_here.dll')", 1299},
        // A freed library's handle no longer reaches it (nor its remembered
        // entry points).
        {"p = DllLoad(peer)\nx = DllCall(p, word:'BigWord')\nDllFree(p)\nx = DllCall(p, word:'BigWord')", 1369},
        {"h = DllLoad('" + path("junk.dll") + "')", 1300},
    }, peer());
}

TEST_F(NativeTest, CallBacksOnTheScriptThread) {
    run(peer() + udf("twice(x)", "Return x * 2") + udf("half(d)", "Return d / 2") +
        udf("mixed(s, w, d, n)", "Return (s == 'abc') + 2 * (w == 'wide' : Num2Char(233)) + 4 * (d == 2.5) + 8 * (n == 9029)") +
        udf("words(n)", "Return n + 65536") +
        "cb = DllCallbackCreate('Twice', 'long', 'long')\n"
        "r1 = DllCall(peer, long:'CallBackInt', callback:cb, long:20)\n"
        "r2 = DllCallCdecl(peer, long:'CdeclSum', long:DllCall(peer, long:'CallBackInt', callback:cb, long:1), long:1)\n"
        "fb = DllCallbackCreate('HALF', 'double', ' double')\n"
        "r3 = DllCall(peer, double:'CallBackFloat', callback:fb, double:5)\n"
        "mb = DllCallbackCreate('mixed', 'LONG', 'lpstr lpwstr   double word')\n"
        "r4 = DllCall(peer, long:'CallBackMixed', callback:mb)\n"
        "wb = DllCallbackCreate('words', 'word', 'long')\n"
        "r5 = DllCall(peer, long:'CallBackInt', callback:wb, long:6)\n"
        "r6 = DllCall(peer, long:'CallBackTimes', callback:cb, long:100)\n"
        "d = DllCallbackDestroy(cb)\n"
        "freed = IntControl(96)\n");
    ASSERT_TRUE(last().ok()) << last().finalError << " reported " << reportedError();
    EXPECT_EQ(intVar("cb"), 29796);
    EXPECT_EQ(intVar("fb"), 29797);
    EXPECT_EQ(intVar("r1"), 41);
    EXPECT_EQ(intVar("r2"), 4);
    EXPECT_DOUBLE_EQ(floatVar("r3"), 2.5);
    EXPECT_EQ(intVar("r4"), 15);
    EXPECT_EQ(intVar("r5"), 7);  // 65542 as a word, plus one
    EXPECT_EQ(intVar("r6"), 9900);
    EXPECT_EQ(intVar("d"), 1);
    EXPECT_EQ(strVar("freed"), "3");
}

// A call-back called from another thread does not enter the engine: the
// native caller gets 0 and the function never runs.
TEST_F(NativeTest, CallBackFromAnotherThreadAnswersZero) {
    run(peer() + udf("mark(x)", "ran = 1\nReturn x + 1") + "ran = 0\n" +
        "cb = DllCallbackCreate('mark', 'long', 'long')\n"
        "r = DllCall(peer, long:'CallBackOnThread', callback:cb, long:5)\n"
        "s = DllCall(peer, long:'CallBackInt', callback:cb, long:5)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("r"), 0);
    EXPECT_EQ(intVar("s"), 7);
}

// Once a call-back's function has failed, the error is pending: later
// call-backs of the same native call answer 0 without running it. The
// function counts its runs in an environment variable of this process.
TEST_F(NativeTest, CallBacksAnswerZeroWhileAnErrorIsPending) {
    SetEnvironmentVariableA("VOREL_CB_RUNS", "0");
    run(peer() + udf("counted(i)", "n = Environment('VOREL_CB_RUNS') + 1\nEnvironSet('VOREL_CB_RUNS', n)\n"
                                   "If i == 1 Then x = 1 / 0\nReturn 1") +
        "cb = DllCallbackCreate('counted', 'long', 'long')\n"
        "r = DllCall(peer, long:'CallBackTimes', callback:cb, long:5)\n");
    EXPECT_NE(last().finalError, 0);
    EXPECT_FALSE(defined("r"));
    char runs[16] = {};
    GetEnvironmentVariableA("VOREL_CB_RUNS", runs, sizeof runs);
    EXPECT_STREQ(runs, "2");  // i = 0 and the failing i = 1; not 2..4
    SetEnvironmentVariableA("VOREL_CB_RUNS", nullptr);
}

TEST_F(NativeTest, CallBackErrors) {
    std::string fns = udf("one(a)", "Return a") + udf("two(a, b)", "Return a") + udf("text(a)", "Return 'abc'") +
                      udf("killer(a)", "DllCallbackDestroy(29796)\nReturn a") +
                      udf("freer(a)", "IntControl(96)\nReturn a");
    fails({
        {"x = DllCallbackCreate('nosuch', 'long', 'long')", 1751},
        {"x = DllCallbackCreate('one', 'lpstr', 'long')", 1840},
        {"x = DllCallbackCreate('one', 'long', 'int')", 1841},
        {"x = DllCallbackCreate('one', 'long', 'lpbinary')", 1841},
        {"x = DllCallbackCreate('one', 'long', 'long long')", 1838},
        {"x = DllCallbackCreate('two', 'long', 'long')", 1838},
        {"x = DllCallbackCreate('one', 'long', '')", 1838},
        {"x = DllCallbackDestroy(29795)", 1839},
        {"x = DllCallbackDestroy(30308)", 1839},
        {"x = DllCallbackDestroy(29796)", 1839},
        {"cb = DllCallbackCreate('one', 'long', 'long')\nx = DllCallbackDestroy(cb)\nx = DllCallbackDestroy(cb)", 1839},
        {"cb = DllCallbackCreate('text', 'long', 'long')\nx = DllCall(peer, long:'CallBackInt', callback:cb, long:1)",
         1376},
        {"cb = DllCallbackCreate('text', 'word', 'long')\nx = DllCall(peer, long:'CallBackInt', callback:cb, long:1)",
         1375},
        {"cb = DllCallbackCreate('text', 'double', 'double')\nx = DllCall(peer, double:'CallBackFloat', callback:cb, "
         "double:1)",
         1745},
        {"cb = DllCallbackCreate('one', 'long', 'lpstr')\nx = DllCall(peer, long:'CallBackText', callback:cb, long:16)",
         1843},
    }, peer() + fns);
    // Destroying call-backs while one runs: the function reports 1842 and
    // the call ends with it.
    for (const char *fn : {"killer", "freer"}) {
        SCOPED_TRACE(fn);
        freshEngine();
        run(peer() + fns + "cb = DllCallbackCreate('" + fn + "', 'long', 'long')\n" +
            "x = DllCall(peer, long:'CallBackInt', callback:cb, long:1)\n");
        EXPECT_EQ(reportedError(), 1842);
        EXPECT_FALSE(defined("x"));
    }
    // A null string address is "".
    freshEngine();
    run(peer() + udf("len(a)", "Return StrLen(a) + 100") +
        "lb = DllCallbackCreate('len', 'long', 'lpstr')\n"
        "x = DllCall(peer, long:'CallBackText', callback:lb, lpnull:0)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("x"), 100);
}

// The executing counter is undone on every path: after a call that failed
// to find its library, its file or its entry point, the call-back it was
// given can be destroyed.
TEST_F(NativeTest, FailedCallsLeaveNoCallBackExecuting) {
    writeBytes("junk.dll", "not a library");
    for (const std::string &call :
         {std::string("'no_such_library_here.dll', long:'f'"), "'" + path("junk.dll") + "', long:'f'",
          std::string("'kernel32.dll', long:'NoSuchEntryPoint'")}) {
        SCOPED_TRACE(call);
        freshEngine();
        run(udf("one(a)", "Return a") + "cb = DllCallbackCreate('one', 'long', 'long')\n"
            "x = DllCall(" + call + ", callback:cb)\n");
        EXPECT_NE(last().finalError, 0);
        run("d = DllCallbackDestroy(cb)\n");
        EXPECT_TRUE(last().ok()) << last().finalError;
        EXPECT_EQ(intVar("d"), 1);
    }
}

// 512 call-backs fit; the 513th fails, and IntControl 96 frees them all.
TEST_F(NativeTest, CallBackTableLimit) {
    run(udf("one(a)", "Return a") +
        "For i = 1 To 512\n  last = DllCallbackCreate('one', 'long', 'long')\nNext\n"
        "n = IntControl(96)\nagain = DllCallbackCreate('one', 'long', 'long')\n"
        "For i = 2 To 512\n  last = DllCallbackCreate('one', 'long', 'long')\nNext\n"
        "x = DllCallbackCreate('one', 'long', 'long')\n");
    EXPECT_EQ(last().finalError, 1837);
    EXPECT_EQ(strVar("n"), "512");
    EXPECT_EQ(intVar("again"), 29796);
    EXPECT_EQ(intVar("last"), 30307);
    EXPECT_FALSE(defined("x"));
}

TEST_F(NativeTest, WindowHandleAndInstance) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    HWND w = CreateWindowA("STATIC", "Native call test window", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(w);
    run("IntControl(46, 0)\nh = DllHwnd('Native call test window')\ni = DllHinst('Native call test window')\n"
        "n = DllHwnd('No window has this title 7q')\nm = DllHinst('No window has this title 7q')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("h"), (int32_t)(uintptr_t)w);
    EXPECT_EQ(intVar("i"), (int32_t)(uintptr_t)GetModuleHandleA(nullptr));
    EXPECT_EQ(intVar("n"), 0);
    EXPECT_EQ(intVar("m"), 0);
    DestroyWindow(w);
}

}  // namespace
