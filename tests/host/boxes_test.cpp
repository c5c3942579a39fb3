// Message, Display and Pause with real windows; and an unattended run, in
// which boxes and prompts reach the host as "title: text" and errors as
// "FILE(LINE): error NNNN: message" naming the file that holds the line.
#include <fstream>
#include <map>

#include "host_fixture.h"

namespace {

// Uses HostFixture's default host options.
class BoxTest : public HostFixture {};

TEST_F(BoxTest, MessageShowsTitleTextAndOk) {
    // These tests need real windows, so they are skipped when there is no display.
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    run("r = Message('Greeting', 'Hello, world')\n");
    ASSERT_EQ(dialogs().size(), 1u);
    const vorel::DialogRecord &d = dialogs()[0];
    EXPECT_EQ(d.title, "Greeting");
    EXPECT_EQ(d.text, "Hello, world");
    EXPECT_TRUE(d.messageBox);
    ASSERT_EQ(d.buttons.size(), 1u);
    EXPECT_EQ(d.buttons[0].id, IDOK);
    // A message box with its single OK button returns 1.
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_TRUE(last().ok());
}

TEST_F(BoxTest, PauseOkGoesOnAndCancelReachesTheCancelHandler) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    run("r = Pause('Waiting', 'Press OK')\n");
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].title, "Waiting");
    EXPECT_EQ(dialogs()[0].text, "Press OK");
    EXPECT_TRUE(dialogs()[0].hasButton(IDOK));
    EXPECT_TRUE(dialogs()[0].hasButton(IDCANCEL));
    EXPECT_EQ(dialogs()[0].answer, IDOK);
    EXPECT_EQ(intVar("r"), 1);

    // From here on, every box is answered with Cancel. Without a handler, the run ends with 9999,
    // and the line after the Pause never runs.
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return IDCANCEL; });
    run("r2 = Pause('Waiting', 'Cancel me')\nnot = 1\n");
    EXPECT_EQ(last().finalError, 9999);
    EXPECT_FALSE(defined("not"));
    // With IntControl(72, 2, 0, '') set first, the cancel instead jumps to :CANCEL, where
    // skerrortextstring reads "Cancel". Return then resumes at the line after the Pause, so after
    // is set but r3 is never assigned.
    run("IntControl(72, 2, 0, '')\nr3 = Pause('Waiting', 'Cancel me')\nafter = 1\nexit\n"
        ":CANCEL\nseen = skerrortextstring\nReturn\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("seen"), "Cancel");
    EXPECT_EQ(intVar("after"), 1);
    EXPECT_FALSE(defined("r3"));
}

// Display has no button: the watcher must not step in before its time-out.
class DisplayTest : public HostFixture {
protected:
    vorel::HostOptions hostOptions() const override {
        vorel::HostOptions o;
        // Sixty seconds is far longer than the one-second time-out case, so a box there has to
        // close by its own timer; byWatcher stays false in every case.
        o.watchMs = 60000;
        return o;
    }
};

// "#32770" is the window class of standard dialog boxes. The match on the exact title finds the
// box an answer policy was called for.
HWND FindBox(const std::string &title) { return FindWindowA("#32770", title.c_str()); }

TEST_F(DisplayTest, ClosesAfterItsTimeOrEarlierOnAKeyOrAClick) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    struct Case {
        const char *how;
        std::function<int(const vorel::DialogRecord &)> policy;
        const char *script;
        int result;
    };
    // A policy of 0 gives no answer and leaves the box to close on its own. The click and key
    // cases post their message and then also return 0, so only that message can end the 60-second
    // box early, and Display then returns 1.
    const std::vector<Case> cases = {
        {"time-out", [](const vorel::DialogRecord &) { return 0; }, "r = Display(1, 'Shown', 'for a second')\n", 0},
        {"Escape", [](const vorel::DialogRecord &) { return IDCANCEL; }, "r = Display(60, 'Shown', 'for a second')\n",
         1},
        {"click on the text",
         [](const vorel::DialogRecord &d) {
             // 0xFFFF is the control ID that dialog templates give static controls; here it
             // reaches the text control of the box.
             PostMessageA(GetDlgItem(FindBox(d.title), 0xFFFF), WM_LBUTTONDOWN, MK_LBUTTON, 0);
             return 0;
         },
         "r = Display(60, 'Shown', 'for a second')\n", 1},
        {"a key",
         [](const vorel::DialogRecord &d) {
             PostMessageA(FindBox(d.title), WM_KEYDOWN, 'A', 0);
             return 0;
         },
         "r = Display(60, 'Shown', 'for a second')\n", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        host().setAnswerPolicy(k.policy);
        // Unsigned DWORD subtraction gives the right span even if the tick count wraps between the
        // two reads.
        DWORD start = GetTickCount();
        run(k.script);
        DWORD took = GetTickCount() - start;
        ASSERT_EQ(dialogs().size(), 1u);
        const vorel::DialogRecord &d = dialogs()[0];
        EXPECT_EQ(d.title, "Shown");
        EXPECT_EQ(d.text, "for a second");
        EXPECT_TRUE(d.buttons.empty());
        EXPECT_FALSE(d.byWatcher);
        EXPECT_EQ(intVar("r"), k.result);
        // The time-out box stays up for its second (not a speed measure: a
        // box that closed at once would return 0 too).
        if (k.result == 0) {
            // 900 ms leaves 100 ms of slack below the one-second time-out for timer granularity.
            EXPECT_GE(took, 900u);
        }
    }
}

// --- unattended runs

class UnattendedTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Each test in this fixture runs unattended, with includes expanded, set before its first
        // run.
        host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1, 0);
        host().setIncludeMode(VOREL_INCLUDE_EXPAND);
    }

    // Returns the texts of the last run's notifications that carry the given function code, in
    // their order.
    std::vector<std::string> notes(long code) const {
        std::vector<std::string> out;
        for (const auto &n : last().notifications)
            if (n.func == code) out.push_back(n.text);
        return out;
    }

    // A fresh folder for the files of one test, with a trailing backslash.
    std::string folder(const std::string &name) {
        char tmp[MAX_PATH + 1];
        GetTempPathA(sizeof tmp, tmp);
        // The folder sits under the user's temp path and keeps its name between runs.
        std::string dir = std::string(tmp) + name + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        return dir;
    }
    static void write(const std::string &path, const std::string &text) {
        // Binary mode writes each "\n" as is, without turning it into "\r\n".
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(UnattendedTest, BoxesAndPromptsPrintAndTakeTheirDefault) {
    run("m = Message('One', 'first')\nd = Display(30, 'Two', 'two' : @crlf : 'lines')\n"
        "p = Pause('Three', 'third')\na = AskYesNo('Four', 'Go on?')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_TRUE(dialogs().empty());
    // Extra lines of a text are indented four spaces, and AskYesNo adds the answer it took.
    // Message, Pause and AskYesNo then return 1, and Display returns 0.
    EXPECT_EQ(notes(VOREL_NOTE_BOX_TEXT),
              (std::vector<std::string>{"One: first", "Two: two\n    lines", "Three: third",
                                        "Four: Go on?\n    answer: Yes"}));
    EXPECT_EQ(intVar("m"), 1);
    EXPECT_EQ(intVar("d"), 0);  // as when its time runs out, without waiting for it
    EXPECT_EQ(intVar("p"), 1);
    EXPECT_EQ(intVar("a"), 1);
    EXPECT_TRUE(notes(VOREL_NOTE_ERROR_TEXT).empty());
}

TEST_F(UnattendedTest, ErrorsNameTheFileAndLineThatHoldIt) {
    // The script path set below makes errors in the run's own script name main.vrl.
    const std::string dir = folder("vorel-where");
    const std::string main = dir + "main.vrl";
    write(dir + "inc1.vrl", "a = 1\n#include \"" + dir + "inc2.vrl\"\nb = 2\n");
    write(dir + "inc2.vrl", "c = 3\n\nd = 1/0\n");
    write(dir + "inc3.vrl", "; functions\n#DefineFunction g(x)\n\n  Return x + nothing\n#EndFunction\n");
    write(dir + "called.vrl", "z = 2\n\nzz = 3 +\n");
    host().services(VOREL_SVC_SET_SCRIPT_PATH, main.c_str(), "", 0, 0);
    struct Case {
        const char *what;
        std::string script;
        std::string first;      // first line of the report
        std::string statement;  // the line below it
    };
    const std::vector<Case> cases = {
        {"main script", "a = 1\n\nb = 1/0\n", main + "(3): error 3062: Attempt to divide by zero", "    b = 1/0"},
        {"nested include", "x = 1\n#include \"" + dir + "inc1.vrl\"\ny = 2\n",
         dir + "inc2.vrl(3): error 3062: Attempt to divide by zero", "    d = 1/0"},
        {"main script after an include", "x = 1\n#include \"" + dir + "inc1.vrl\"\n",
         dir + "inc2.vrl(3): error 3062: Attempt to divide by zero", "    d = 1/0"},
        {"line after an include", "#include \"" + dir + "inc3.vrl\"\nx = 1\ny = 1/0\n",
         main + "(3): error 3062: Attempt to divide by zero", "    y = 1/0"},
        {"user-defined function", "x = 1\n#DefineFunction f(x)\n  y = x\n  Return y/0\n#EndFunction\nr = f(3)\n",
         main + "(4): error 3062: Attempt to divide by zero", "    Return y/0"},
        {"function of an included file", "#include \"" + dir + "inc3.vrl\"\nr = g(1)\n",
         dir + "inc3.vrl(4): error 3052: Uninitialized variable, undefined function, or unquoted string",
         "    Return x + nothing"},
        {"script run by Call", "a = 1\nCall(\"" + dir + "called.vrl\", \"\")\n",
         dir + "called.vrl(3): error 3061: Illegal Syntax", "    zz = 3 +"},
        {"user-defined error", "a = 1\nErrorEvent(-3, 7001, 'bad input')\n", main + "(2): error 7001: bad input",
         "    ErrorEvent(-3, 7001, 'bad input')"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        run(k.script);
        EXPECT_FALSE(last().ok());
        EXPECT_TRUE(dialogs().empty());
        std::vector<std::string> errors = notes(VOREL_NOTE_ERROR_TEXT);
        ASSERT_EQ(errors.size(), 1u);
        std::string text = errors[0];
        // The first line of a report is "FILE(LINE): error NNNN: message". The next line is the
        // failing statement, indented four spaces.
        size_t eol = text.find('\n');
        EXPECT_EQ(text.substr(0, eol), k.first);
        std::string rest = eol == std::string::npos ? "" : text.substr(eol + 1);
        EXPECT_EQ(rest.substr(0, rest.find('\n')), k.statement) << text;
    }
}

TEST_F(UnattendedTest, ExtraInformationIsIndentedAndALogFileStillGetsItsRecord) {
    const std::string log = folder("vorel-log") + "background.log";
    DeleteFileA(log.c_str());
    // The log named here takes a record of the error as well as the notification.
    host().services(VOREL_SVC_SET_BACKGROUND, log.c_str(), "", 1, 0);
    run("a = 1\nb = nothing + 1\nc = 2\n");
    EXPECT_EQ(last().finalError, 3052);
    EXPECT_FALSE(defined("c"));
    std::vector<std::string> errors = notes(VOREL_NOTE_ERROR_TEXT);
    ASSERT_EQ(errors.size(), 1u);
    // Without a script path, the file is named "<script>".
    EXPECT_EQ(errors[0],
              "<script>(2): error 3052: Uninitialized variable, undefined function, or unquoted string\n"
              "    b = nothing + 1\n"
              "    Uninitialized variable or undefined function:\n"
              "        nothing");  // the extra information keeps its own indent
    std::string record, reason;
    ASSERT_TRUE(vorel::readFileBytes(log, record, reason)) << reason;
    // The log record uses CRLF line ends, gives the number, the message and the statement, and
    // closes with "<HR>".
    EXPECT_NE(record.find("\r\n\r\n3052:  Uninitialized variable, undefined function, or unquoted string\r\n\r\n"
                          "b = nothing + 1\r\n\r\n<HR>\r\n\r\n"),
              std::string::npos)
        << record;
    DeleteFileA(log.c_str());
}

}  // namespace
