// Call of another script file and user-defined routines as a script uses
// them.
#include "host_fixture.h"

#include <fstream>

namespace {

using CallTest = HostFixture;

// Writes a script into the temporary folder; returns its Windows path.
std::string tempScript(const std::string &name, const std::string &text) {
    // GetTempPathA returns the folder with a trailing backslash, so the name is appended directly;
    // the extra byte makes room for the terminating zero beyond MAX_PATH characters.
    char dir[MAX_PATH + 1];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + name;
    // Binary mode writes the text byte for byte, so the \r\n line ends in the scripts stay as
    // given. The temporary stream closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Counts the errors the run reported, so a test can require that an error deep in a call is
// reported once and not again by each caller.
size_t reportCount(const vorel::RunResult &r) { return vorel_test::reportedErrors(r).size(); }

TEST_F(CallTest, CalledScriptSharesVariablesAndReturnsAValue) {
    std::string callee = tempScript("vorel-callee.vrl",
                                    "seen = shared\r\nshared = 'changed'\r\ncount = param0\r\nsecond = param2\r\n"
                                    "Return param1 * 2\r\n");
    // The argument text '21 "a b"' is split into two words, the quoted one kept whole. So the
    // callee sees param0 = 2, param1 = 21 and param2 = "a b", and returns 21 * 2 = 42. The
    // caller's param0 = 0 is replaced and stays 2 after the call, as the expectation on after
    // shows.
    run("shared = 'before'\nparam0 = 0\nr = Call('" + callee + "', '21 \"a b\"')\nafter = param0\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("r"), 42);
    EXPECT_EQ(strVar("seen"), "before");
    EXPECT_EQ(strVar("shared"), "changed");
    EXPECT_EQ(intVar("count"), 2);
    EXPECT_EQ(strVar("second"), "a b");
    EXPECT_EQ(intVar("after"), 2);
}

TEST_F(CallTest, MissingFileChangesNothing) {
    // ErrorMode(@OFF) lets the run continue past the failed Call so LastError can be read. The
    // later expectations show that the caller's param0 and param1 keep 1 and 'keep', so a missing
    // file replaces no parameters.
    run("ErrorMode(@OFF)\nparam0 = 1\nparam1 = 'keep'\nr = Call('no-such-script-here.vrl', 'x y')\n"
        "le = LastError()\np0 = param0\np1 = param1\n");
    EXPECT_EQ(intVar("le"), 1400);
    EXPECT_EQ(intVar("p0"), 1);
    EXPECT_EQ(strVar("p1"), "keep");
}

TEST_F(CallTest, ErrorInsideACalledScriptIsReportedOnceAndStopsTheRun) {
    std::string callee = tempScript("vorel-callee-err.vrl", "a = 1\r\nb = 1 / 0\r\nc = 1\r\n");
    // The division in the callee's second line ends the whole run. Neither c in the callee nor
    // after in the caller is ever assigned, the error is reported once, and it becomes the run's
    // final error.
    run("r = Call('" + callee + "', '')\nafter = 1\n");
    EXPECT_FALSE(defined("c"));
    EXPECT_FALSE(defined("after"));
    EXPECT_EQ(reportCount(last()), 1u);
    EXPECT_EQ(last().finalError, 9013);
}

TEST_F(CallTest, RoutinesSeeTheirOwnScope) {
    // The function f sees no outer, so it returns 0, and its local is gone after it returns. The
    // subroutine s changes the caller's outer, giving 1 + 10 = 11.
    run("#DefineFunction f(p)\nlocal = p + 1\nReturn IsDefined(outer)\n#EndFunction\n"
        "#DefineSubroutine s(q)\nouter = outer + q\n#EndSubroutine\n"
        "outer = 1\nseen = f(5)\ns(10)\nlocalhere = IsDefined(local)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("seen"), 0);
    EXPECT_EQ(intVar("outer"), 11);
    EXPECT_EQ(intVar("localhere"), 0);
}

TEST_F(CallTest, RecursionStopsAtTheStructureLimitWithOneReport) {
    // deep calls itself with no end, so only the structure limit stops it. The run ends before
    // after is set.
    run("#DefineFunction deep(n)\nReturn deep(n + 1)\n#EndFunction\nx = deep(1)\nafter = 1\n");
    EXPECT_FALSE(defined("after"));
    EXPECT_EQ(reportCount(last()), 1u);
    bool saw3353 = false;
    // atoi reads the number at the start of each dialog's text; one of them must be the expected
    // error.
    for (const auto &d : dialogs()) saw3353 = saw3353 || atoi(d.text.c_str()) == 3353;
    EXPECT_TRUE(saw3353);
    // A recursion that fits runs.
    run("#DefineFunction fib(n)\nIf n < 2 Then Return n\nReturn fib(n - 1) + fib(n - 2)\n#EndFunction\ny = fib(15)\n");
    // fib(15) = 610, a recursion that stays within the limit.
    EXPECT_EQ(intVar("y"), 610);
}

TEST_F(CallTest, IntControl78DiscardsRoutinesOnlyOutsideThem) {
    run("#DefineFunction f(a)\nReturn a\n#EndFunction\n#DefineFunction g()\nReturn IntControl(78)\n#EndFunction\n"
        "x = f(3)\nn = IntControl(78)\nle = 0\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("x"), 3);
    // Two routines are defined and IntControl(78) runs outside both of them; its result is read as
    // the text "2". f(3) still returned 3 because it ran before the discard.
    EXPECT_EQ(strVar("n"), "2");
    run("#DefineFunction g()\nReturn IntControl(78)\n#EndFunction\ny = g()\n");
    // The same control called from inside g ends the run with this final error and one report
    // whose dialog starts with 1665; y is never set.
    EXPECT_EQ(last().finalError, 9015);
    EXPECT_FALSE(defined("y"));
    ASSERT_EQ(reportCount(last()), 1u);
    EXPECT_EQ(atoi(dialogs()[0].text.c_str()), 1665);
}

TEST_F(CallTest, CallNotifiesTheHostWhenAsked) {
    std::string callee = tempScript("vorel-callee-note.vrl", "z = 1\r\n");
    host().setNotifyMask(VOREL_NOTIFY_CALL);
    run("r = Call('" + callee + "', '')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    bool sawCall = false;
    // The test takes a notification whose func is -4 as the report of the Call.
    for (const auto &n : last().notifications) sawCall = sawCall || n.func == -4;
    EXPECT_TRUE(sawCall);
}

TEST_F(CallTest, StatementNotificationsInsideACalledScriptSayThree) {
    std::string callee = tempScript("vorel-callee-stmt.vrl", "z = 1\n");
    host().setNotifyMask(VOREL_NOTIFY_STATEMENT);
    run("r = Call('" + callee + "', '')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    std::vector<std::string> seen;
    for (const auto &n : last().notifications)
        if (n.func == -1) seen.push_back(n.text + ":" + n.extra);
    // Only notifications with func -1 are kept, each as "text:extra". The caller's statement is
    // tagged 2 and the callee's statement is tagged 3.
    EXPECT_EQ(seen, (std::vector<std::string>{"2:r = Call('" + callee + "', '')", "3:z = 1"}));
}

TEST_F(CallTest, DefinitionLimitsAndDuplicates) {
    // 16 parameters work; the first of two definitions of a name stays.
    run("#DefineFunction many(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16)\nReturn p1 + p16\n#EndFunction\n"
        "#DefineFunction one()\nReturn 1\n#EndFunction\n#DefineFunction one()\nReturn 2\n#EndFunction\n"
        "#DefineFunction empty()\n#EndFunction\n"
        "a = many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)\nb = one()\nc = empty()\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 17);
    EXPECT_EQ(intVar("b"), 1);
    // A function whose body is empty returns 0, and b = 1 shows that the first definition of one()
    // is the one used.
    EXPECT_EQ(intVar("c"), 0);
    struct Case {
        std::string header;
        int error;
    };
    const Case cases[] = {
        // (the limits of parameters and names are in the limits table)
        {"#DefineSubroutine s(" + std::string(26, 'q') + ")", 3692},  // a subroutine's own error
        {"#DefineFunction f(a b)", 3624},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.header);
        // Each header is closed with #EndFunction and followed by an assignment; the run's final
        // error must be the one expected for that header.
        run(k.header + "\n#EndFunction\nx = 1\n");
        EXPECT_EQ(last().finalError, k.error);
    }
}

TEST_F(CallTest, ArraysPassedInChangedAndReturnedStayValid) {
    run("#DefineFunction fill(arr)\narr[1] = 'set'\ntmp = ArrDimension(2)\ntmp[0] = 5\nReturn arr\n#EndFunction\n"
        "a = ArrDimension(3)\na[0] = 1\nb = fill(a)\nx = b[1]\ny = a[1]\nz = b[0]\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("x"), "set");
    EXPECT_EQ(strVar("y"), "set");  // shared by handle
    EXPECT_EQ(intVar("z"), 1);
}

TEST_F(CallTest, CallerLineIsNotReadFromTheCalleesTokens) {
    // Recorded tokens are kept per line position; a line of the callee at
    // position 0 of its body shares the entry of the caller's line at 233.
    std::string head = "#DefineFunction f()\nReturn 7\n#EndFunction\n";
    // head is 20 + 9 + 13 = 42 characters long. The pad is ";" plus 233 - 42 - 2 = 189 x's plus
    // "\n", which is 191 characters. That places "y = f() + 41" at offset 233, and the 2 accounts
    // for the ";" and the newline.
    std::string pad = ";" + std::string(233 - head.size() - 2, 'x') + "\n";
    ASSERT_EQ(head.size() + pad.size(), 233u);
    run(head + pad + "y = f() + 41\nz = f() + 41\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("y"), 48);
    EXPECT_EQ(intVar("z"), 48);
    // The same line run again, after its tokens were recorded.
    run(head + pad + "n = 0\n:again\ny = f() + 41 + n\nn = n + 1\nIf n < 3 Then GoTo again\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("y"), 50);
}

TEST_F(CallTest, LentArgumentSurvivesLaterArguments) {
    // A string variable passed alone to a string function is read in place
    // only when nothing after it in the call can drop or change it.
    struct Case {
        const char *what;
        std::string script;
        std::string want;
    };
    // s drops a and builds a new 5000-character string, while the caller's StrSub still holds a as
    // its first argument.
    const std::string sub = "#DefineSubroutine s()\nDrop(a)\nb = StrFill('z', 5000)\n#EndSubroutine\n";
    // g writes a new string into the caller's a through the pointer it is given, then returns 0 so
    // the length stays 3.
    const std::string fn = "#DefineFunction g(p)\n*p = StrFill('z', 5000)\nReturn 0\n#EndFunction\n";
    const Case cases[] = {
        {"Drop", "a = StrFill('x', 5000)\nr = StrSub(a, 1, 3 + Drop(a) * 0)\n", "xxx"},
        {"subroutine", sub + "a = StrFill('x', 5000)\nr = StrSub(a, 1, 3 + s())\n", "xxx"},
        {"through a pointer", fn + "a = StrFill('x', 5000)\nr = StrSub(a, 1, 3 + g(&a))\n", "xxx"},
        {"nested", sub + "a = StrFill('x', 5000)\nr = StrSub(a, 1, StrLen(StrSub('abc', 1, 3 + s())))\n", "xxx"},
        // Functions that lend run no code: lending stays.
        {"pure", "a = StrFill('x', 5000)\nr = StrSub(a, StrLen('a'), StrLen(StrSub(a, 1, 3)))\n", "xxx"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        run(k.script);
        EXPECT_TRUE(last().ok()) << last().finalError;
        // In every case the first three characters must come from the original 'x' string, not
        // from the 'z' string built later.
        EXPECT_EQ(strVar("r"), k.want);
    }
}

}  // namespace
