// The error model as a script sees it: ErrorMode, LastError, ErrorEvent, the
// error and cancel handlers of IntControl 72/73, and the control codes.
#include "host_fixture.h"

namespace {

using ErrorModelTest = HostFixture;

using vorel_test::reportedErrors;

// Under @OFF a minor error shows no dialog and does not stop the script. ErrorMode returns the
// mode in force before the call, which reads 1 here. LastError clears the code once it has been
// read, so the second call gives 0. skerrorhandlerline is filled even though no handler is armed.
TEST_F(ErrorModelTest, MinorErrorUnderOffIsSilentAndLastErrorReadsItOnce) {
    // 1628: a negative array size is a minor error.
    run("old = ErrorMode(@OFF)\na = ArrDimension(-1)\ngoon = 1\nle = LastError()\nle2 = LastError()\n"
        "line = skerrorhandlerline\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(intVar("old"), 1);
    EXPECT_EQ(intVar("goon"), 1);
    EXPECT_EQ(intVar("le"), 1628);
    EXPECT_EQ(intVar("le2"), 0);
    EXPECT_EQ(strVar("line"), "a = ArrDimension(-1)");
}

// Division by zero raises 3062 under each of modes 0, 1 and 2. The line after it never runs and
// the error is reported exactly once, so ErrorMode does not soften this error.
TEST_F(ErrorModelTest, SevereErrorEndsTheRunUnderEveryMode) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        run("ErrorMode(" + std::to_string(mode) + ")\nx = 1 / 0\ny = 1\n");
        EXPECT_EQ(last().finalError, 3062);
        EXPECT_FALSE(defined("y"));
        EXPECT_EQ(reportedErrors(last()), std::vector<int>{3062});
    }
}

// The first run relies on the default dialog answer, button 1, so the script goes on. The second
// run installs a policy that answers 2 (Exit), which ends the run with the minor error's code
// before goon2 is set.
TEST_F(ErrorModelTest, MinorErrorUnderNotifyContinuesOrExits) {
    // The default answer of the two-button dialog is Continue.
    run("ErrorMode(@NOTIFY)\na = ArrDimension(-1)\ngoon = 1\n");
    EXPECT_TRUE(last().ok());
    EXPECT_EQ(intVar("goon"), 1);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].label(1), "&Continue");
    EXPECT_EQ(dialogs()[0].label(2), "&Exit");
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return 2; });  // Exit
    run("ErrorMode(@NOTIFY)\na = ArrDimension(-1)\ngoon2 = 1\n");
    EXPECT_EQ(last().finalError, 1628);
    EXPECT_FALSE(defined("goon2"));
}

// With no ErrorMode call, the mode in force ends the run on the minor error and leaves 1628 as the
// final error.
TEST_F(ErrorModelTest, MinorErrorUnderCancelEndsTheRun) {
    run("a = ArrDimension(-1)\ngoon = 1\n");
    EXPECT_EQ(last().finalError, 1628);
    EXPECT_FALSE(defined("goon"));
}

// Each bad call runs under @OFF so the script continues and LastError picks up the argument error.
// Codes 6999 and 8000 give 1667, and severities -4 and 0 give 1666. Severities -1 and -2 with code
// 7001 are accepted in the other tests.
TEST_F(ErrorModelTest, ErrorEventChecksItsArguments) {
    struct Case {
        const char *call;
        int error;
    };
    for (const Case &k : std::vector<Case>{{"ErrorEvent(-1, 6999, 'x')", 1667},
                                           {"ErrorEvent(-1, 8000, 'x')", 1667},
                                           {"ErrorEvent(-4, 7001, 'x')", 1666},
                                           {"ErrorEvent(0, 7001, 'x')", 1666}}) {
        SCOPED_TRACE(k.call);
        run(std::string("ErrorMode(@OFF)\nr = ") + k.call + "\nle = LastError()\n");
        EXPECT_EQ(intVar("le"), k.error);
    }
}

// The error variables are ordinary variables of the scope the error
// happened in: inside a function they are its own locals.
TEST_F(ErrorModelTest, MinorErrorUnderOffInsideAFunctionFillsItsErrorVariables) {
    // Inside f, both skerrorinsegment and skerrorarray[7] name the function f. The outer scope
    // never gets skerrorinsegment, so IsDefined returns 0 there.
    run("#DefineFunction f()\nErrorMode(@OFF)\na = ArrDimension(-1)\nle = LastError()\n"
        "Return StrCat(le, '|', skerrorinsegment, '|', skerrortextstring, '|', skerrorhandlerline, '|', "
        "skerrorarray[0], '|', skerrorarray[7])\n#EndFunction\nr = f()\nouter = IsDefined(skerrorinsegment)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(strVar("r"), "1628|f|ArrDimension: Invalid array dimension|a = ArrDimension(-1)|1628|f");
    EXPECT_EQ(intVar("outer"), 0);
}

// A severity -1 user error under @OFF continues silently. LastError gives 1668 rather than the
// user's code, while skerrorarray[0] holds the 7001 passed in and skerrortextstring holds the
// message.
TEST_F(ErrorModelTest, UserErrorUnderOffIsSilentAndCarriesItsCode) {
    run("ErrorMode(@OFF)\nErrorEvent(-1, 7001, 'my text')\ngoon = 1\nle = LastError()\n"
        "t = skerrortextstring\ncode = skerrorarray[0]\n");
    EXPECT_TRUE(last().ok());
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(intVar("goon"), 1);
    EXPECT_EQ(intVar("le"), 1668);
    EXPECT_EQ(strVar("t"), "my text");
    EXPECT_EQ(intVar("code"), 7001);
}

// Severity -2 under the default mode shows exactly one dialog and ends the run; only a nonzero
// final error is checked, not its value.
TEST_F(ErrorModelTest, ModerateUserErrorUnderCancelIsShownAndEndsTheRun) {
    run("ErrorEvent(-2, 7001, 'x')\ngoon = 1\n");
    EXPECT_FALSE(defined("goon"));
    EXPECT_NE(last().finalError, 0);
    ASSERT_EQ(dialogs().size(), 1u);
}

TEST_F(ErrorModelTest, ModerateUserErrorUnderNotifyMayContinue) {
    // IntControl 79 with severity -2 raises a moderate user error. Under @NOTIFY the default
    // answer of its one dialog lets the script continue.
    run("ErrorMode(@NOTIFY)\nIntControl(79, -2, 7002, 'go on')\ngoon = 1\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("goon"), 1);
    EXPECT_EQ(dialogs().size(), 1u);
}

// IntControl 73 mode 1 jumps to :SKERRORHANDLER and returns the old mode as the string "0". The
// line number counts the first script line as 1, so the failing line is 2.
// skerrorhandlerassignment names the target x.
TEST_F(ErrorModelTest, GotoHandlerFiresOnceFillsTheVariablesAndDisarms) {
    run("old = IntControl(73, 1, 0, '')\nx = 1 / 0\nafter = 1\nexit\n"
        ":SKERRORHANDLER\nline = skerrorhandlerline\ntext = skerrortextstring\nnum = skerrorhandlerlinenumber\n"
        "code = skerrorarray[0]\nassigned = skerrorhandlerassignment\nle = LastError()\ny = 1 / 0\nnot = 1\n");
    EXPECT_EQ(strVar("old"), "0");
    EXPECT_FALSE(defined("after"));
    EXPECT_EQ(strVar("line"), "x = 1 / 0");
    EXPECT_EQ(strVar("text"), "Attempt to divide by zero");
    EXPECT_EQ(intVar("num"), 2);
    EXPECT_EQ(intVar("code"), 3062);
    EXPECT_EQ(strVar("assigned"), "x");
    EXPECT_EQ(intVar("le"), 3062);
    // Disarmed: the second error is reported and ends the run.
    EXPECT_EQ(last().finalError, 3062);
    EXPECT_FALSE(defined("not"));
    // Only the division inside the handler is reported; the first one went to the handler without
    // a report.
    EXPECT_EQ(reportedErrors(last()), std::vector<int>{3062});
}

// With the handler armed but no :SKERRORHANDLER label, the jump fails and the original error is
// reported as if nothing were armed.
TEST_F(ErrorModelTest, GotoHandlerWithoutItsLabelReportsTheError) {
    run("IntControl(73, 1, 0, '')\nx = 1 / 0\n");
    EXPECT_EQ(last().finalError, 3062);
    EXPECT_EQ(reportedErrors(last()), std::vector<int>{3062});
}

// Mode 2 enters the label like a GoSub. Its Return resumes at the line after the failing one, so
// after is set and the run finishes cleanly.
TEST_F(ErrorModelTest, GosubHandlerReturnsToTheNextLine) {
    run("IntControl(73, 2, 0, '')\nx = 1 / 0\nafter = 1\nexit\n"
        ":SKERRORHANDLER\nseen = skerrorarray[0]\nReturn\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("seen"), 3062);
    EXPECT_EQ(intVar("after"), 1);
}

// Under @OFF the error happens in both iterations, and each failed jump must pop its frame. If a
// frame stayed behind, Next would meet it instead of the For. done = 3 shows the loop ran twice
// and ended normally.
TEST_F(ErrorModelTest, GosubHandlerWithoutLabelLeavesNoFrame) {
    // The failed handler jump pops its GoSub frame: the Next that follows
    // the loop still finds its For.
    run("ErrorMode(@OFF)\nIntControl(73, 2, 0, '')\nFor i = 1 to 2\na = ArrDimension(-1)\nNext\ndone = i\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("done"), 3);
}

// Mode 3 calls the named function with the error array as its one argument. Returning 1 keeps the
// handler armed for the second division. Any code other than 3062 would return 2 and end the run.
TEST_F(ErrorModelTest, HandlerFunctionTakesTheErrorAndMayStayArmed) {
    // The function sees only its argument; it keeps itself armed (bit 0).
    run("#DefineFunction onerr(e)\nIf e[0] != 3062 Then Return 2\nReturn 1\n#EndFunction\n"
        "IntControl(73, 3, 0, 'onerr')\nx = 1 / 0\ny = 1 / 0\nafter = 1\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("after"), 1);
    EXPECT_TRUE(dialogs().empty());
}

// A handler function with two parameters is not called. The error is then handled as if no handler
// existed and ends the run with 3062.
TEST_F(ErrorModelTest, HandlerFunctionWithTwoParametersIsNeverCalled) {
    run("#DefineFunction onerr(e, f)\ncalled = 1\nReturn 0\n#EndFunction\n"
        "IntControl(73, 3, 0, 'onerr')\nx = 1 / 0\n");
    EXPECT_EQ(last().finalError, 3062);
    EXPECT_FALSE(defined("called"));
}

// A result of 2 ends the run at the failing line without showing a dialog.
TEST_F(ErrorModelTest, HandlerFunctionResultBitTwoEndsTheRun) {
    run("#DefineFunction onerr(e)\nReturn 2\n#EndFunction\nIntControl(73, 3, 0, 'onerr')\nx = 1 / 0\nafter = 1\n");
    EXPECT_FALSE(defined("after"));
    EXPECT_TRUE(dialogs().empty());
}

// The value a handler function leaves in element 11 of skerrorarray is
// stored into the target of the assignment that failed.
TEST_F(ErrorModelTest, HandlerFunctionReplacementIsAssignedToTheTarget) {
    // Each row arms onerr, optionally sets e[11] in it, then assigns 1 / 0 to target. The read
    // field names the variable checked afterwards.
    struct Case {
        const char *element11;  // the handler's statement, or "" to leave 0
        const char *before;     // set before the failing line
        const char *target;
        const char *read;       // what the test reads back
        int kind;               // VK_INT or VK_STRING
        int i;
        const char *text;
    };
    // The rows show several outcomes. Leaving e[11] unset overwrites the old 5 with 0. A string is
    // stored as a string. An empty string ends up as integer 0. An array element can also be the
    // target.
    const Case cases[] = {
        {"e[11] = 42", "", "x", "x", VK_INT, 42, ""},
        {"e[11] = 42", "x = 5", "x", "x", VK_INT, 42, ""},
        {"", "x = 5", "x", "x", VK_INT, 0, ""},
        {"e[11] = 'text'", "", "x", "x", VK_STRING, 0, "text"},
        {"e[11] = ''", "x = 5", "x", "x", VK_INT, 0, ""},
        {"e[11] = 7", "a = ArrDimension(3)\na[1] = 'old'", "a[1]", "v", VK_INT, 7, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.element11) + " / " + k.before + " / " + k.target);
        freshEngine();
        // k.read[0] == 'v' selects the array row, where a[1] is copied into v so it can be read as
        // a plain variable.
        run(std::string("#DefineFunction onerr(e)\n") + k.element11 + "\nReturn 0\n#EndFunction\n" + k.before +
            "\nIntControl(73, 3, 0, 'onerr')\n" + k.target + " = 1 / 0\nle = LastError()\n" +
            (k.read[0] == 'v' ? "v = a[1]\n" : "") + "after = 1\n");
        EXPECT_TRUE(last().ok()) << last().finalError;
        EXPECT_TRUE(dialogs().empty());
        EXPECT_EQ(intVar("after"), 1);
        EXPECT_EQ(intVar("le"), 3062);
        if (k.kind == VK_INT) EXPECT_EQ(intVar(k.read), k.i);
        else EXPECT_EQ(strVar(k.read), k.text);
    }
}

// The handler stores e[0] + 1 and returns 1, so it stays armed. x gets 3062 + 1 = 3063 and y gets
// 1628 + 1 = 1629. IntControl(73, 0) returns "3", the mode in force before that call.
TEST_F(ErrorModelTest, HandlerFunctionReArmedThroughBitZeroReplacesEachTime) {
    run("#DefineFunction onerr(e)\nn = e[0]\ne[11] = n + 1\nReturn 1\n#EndFunction\n"
        "IntControl(73, 3, 0, 'onerr')\nx = 1 / 0\ny = ArrDimension(-1)\nmode = IntControl(73, 0)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("x"), 3063);
    EXPECT_EQ(intVar("y"), 1629);
    EXPECT_EQ(strVar("mode"), "3");
    // Without bit 0 the second error finds no handler.
    freshEngine();
    // Returning 0 disarms the handler after its first call. x receives 9, but the second division
    // is unhandled and ends the run with 3062.
    run("#DefineFunction onerr(e)\ne[11] = 9\nReturn 0\n#EndFunction\n"
        "IntControl(73, 3, 0, 'onerr')\nx = 1 / 0\ny = 1 / 0\nafter = 1\n");
    EXPECT_EQ(intVar("x"), 9);
    EXPECT_FALSE(defined("y"));
    EXPECT_FALSE(defined("after"));
    EXPECT_EQ(last().finalError, 3062);
}

// Returning 2 ends the run before the replacement is stored, so x keeps its 5 and no dialog
// appears.
TEST_F(ErrorModelTest, HandlerFunctionThatEndsTheRunAssignsNothing) {
    run("#DefineFunction onerr(e)\ne[11] = 9\nReturn 2\n#EndFunction\nx = 5\n"
        "IntControl(73, 3, 0, 'onerr')\nx = 1 / 0\nafter = 1\n");
    EXPECT_EQ(intVar("x"), 5);
    EXPECT_FALSE(defined("after"));
    EXPECT_EQ(last().finalError, 3062);
    EXPECT_TRUE(dialogs().empty());
}

// Each request returns the previous setting as a string. After IntControl 72 was set to 1, asking
// for 9 returns "1", and the next call still finds 1. The unknown request 12345 fails with 3171.
TEST_F(ErrorModelTest, IntControlRequestsReturnTheirOldValues) {
    run("a = IntControl(87, 2, 0, '')\nb = IntControl(87, 1)\nc = IntControl(38, 0)\n"
        "d = IntControl(72, 1, 0, '')\ne = IntControl(72, 9)\nf = IntControl(72, 0)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("a"), "0");
    EXPECT_EQ(strVar("b"), "2");
    EXPECT_EQ(strVar("c"), "0");
    EXPECT_EQ(strVar("d"), "0");
    EXPECT_EQ(strVar("e"), "1");
    EXPECT_EQ(strVar("f"), "1");
    run("x = IntControl(12345)\n");
    EXPECT_EQ(last().finalError, 3171);
}

// With IntControl 87 set to 2, an error in a line run by execute is dropped without a dialog and
// the script carries on.
TEST_F(ErrorModelTest, ExecuteErrorModeTwoGoesOnSilently) {
    run("IntControl(87, 2)\nexecute x = 1 / 0\nafter = 1\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("after"), 1);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(ErrorModelTest, ErrorInsideAHandlerFunctionIsReportedOnce) {
    run("#DefineFunction onerr(e)\nz = 1 / 0\nReturn 0\n#EndFunction\n"
        "IntControl(73, 3, 0, 'onerr')\nx = ArrDimension(-1)\nafter = 1\n");
    EXPECT_FALSE(defined("after"));
    // The handler's own error is shown once, inside it; the run then ends
    // with the error the handler was called for, without a second report.
    EXPECT_EQ(reportedErrors(last()), std::vector<int>{3062});
    EXPECT_EQ(last().finalError, 1628);
}

// exit inside a function stops the whole script, not just the function. c stays undefined, yet the
// run counts as ok and shows no dialog.
TEST_F(ErrorModelTest, ExitInsideAFunctionEndsTheRunWithoutAnError) {
    run("#DefineFunction stop()\nexit\n#EndFunction\na = 1\nb = stop()\nc = 1\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_FALSE(defined("c"));
    EXPECT_TRUE(dialogs().empty());
}

// A prompt answered with Cancel: 9999 goes to the cancel handler.
TEST_F(ErrorModelTest, CancelHandlerReceivesACancelledPrompt) {
    // AskYesNo needs a real display. The policy answers Cancel whenever the dialog offers it, and
    // button 1 otherwise.
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    host().setAnswerPolicy([](const vorel::DialogRecord &d) { return d.hasButton(IDCANCEL) ? IDCANCEL : 1; });
    // Without a handler a cancel ends the run silently.
    run("a = AskYesNo('T', 'Go on?')\nafter = 1\n");
    EXPECT_EQ(last().finalError, 9999);
    EXPECT_FALSE(defined("after"));
    // A GoTo handler fires once and is then disarmed.
    run("IntControl(72, 1, 0, '')\na = AskYesNo('T', 'Go on?')\nafter2 = 1\nexit\n"
        ":CANCEL\nt = skerrortextstring\ninfo = skerroradditionalinfo\nb = AskYesNo('T', 'Again?')\nnot = 1\n");
    EXPECT_FALSE(defined("after2"));
    EXPECT_EQ(strVar("t"), "Cancel");
    EXPECT_EQ(strVar("info"), "User pressed Cancel");
    EXPECT_EQ(last().finalError, 9999);
    EXPECT_FALSE(defined("not"));
    // A GoSub handler returns to the line after the prompt.
    run("IntControl(72, 2, 0, '')\na = AskYesNo('T', 'Go on?')\nafter3 = 1\nexit\n:CANCEL\nseen = 1\nReturn\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("seen"), 1);
    EXPECT_EQ(intVar("after3"), 1);
    // A handler function's element 11 becomes the prompt's answer.
    run("#DefineFunction oncancel(e)\ne[11] = 'dflt'\nReturn 0\n#EndFunction\n"
        "IntControl(72, 3, 0, 'oncancel')\na = AskYesNo('T', 'Go on?')\nafter4 = 1\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("a"), "dflt");
    EXPECT_EQ(intVar("after4"), 1);
}

}  // namespace
