// The error dialog, its Traceback and the background log, as a script run
// through the host shows them.
#include "host_fixture.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "../../resources/resource.h"

namespace {

using vorel::DialogRecord;

// Helpers that read the dialogs the host recorded during the last run.
class ReportTest : public HostFixture {
protected:
    // The error dialogs of the last run.
    std::vector<DialogRecord> errorDialogs() const {
        std::vector<DialogRecord> found;
        for (const auto &d : dialogs())
            if (d.title.rfind("Error:", 0) == 0) found.push_back(d);
        return found;
    }

    // Returns a control's text by id. A missing id records a non-fatal failure and returns "", so
    // the test goes on to its other checks.
    static std::string control(const DialogRecord &d, int id) {
        for (const auto &c : d.controls)
            if (c.id == id) return c.text;
        ADD_FAILURE() << "no control " << id << " in '" << d.title << "'";
        return {};
    }

    static std::string tempPath(const std::string &name) {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        // The temporary path ends with a backslash, so the name is appended directly.
        return std::string(dir) + name;
    }

    static std::string readFile(const std::string &path) {
        // Read in binary mode, so the log's \r\n pairs survive for the regex.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The items of the Traceback list, read while the dialog is open.
std::vector<std::string> listItems(const DialogRecord &d) {
    std::vector<std::string> items;
    // Works only from an answer policy, while the dialog is still open; it finds the window by the
    // standard dialog class and the recorded title.
    HWND dialog = FindWindowA("#32770", d.title.c_str());
    HWND list = GetDlgItem(dialog, IDC_STACK_LIST);
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        // The string is sized to the item's length; LB_GETTEXT also writes a terminator, which
        // std::string has room for past its end.
        std::string s((size_t)SendMessageA(list, LB_GETTEXTLEN, i, 0), '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        while (!s.empty() && s.back() == ' ') s.pop_back();  // the last column may be empty
        items.push_back(s);
    }
    return items;
}

bool fixedPitchList(const DialogRecord &d) {
    HWND list = GetDlgItem(FindWindowA("#32770", d.title.c_str()), IDC_STACK_LIST);
    LOGFONTA lf{};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0));
    // The low two bits of lfPitchAndFamily hold the pitch.
    return font && GetObjectA(font, sizeof lf, &lf) && (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
}

TEST_F(ReportTest, SevereErrorShowsTheOneButtonDialog) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    run("a = 1\n\nx = 1 / 0\nb = 2\n");
    EXPECT_EQ(last().finalError, 3062);
    EXPECT_FALSE(defined("b"));
    auto shown = errorDialogs();
    ASSERT_EQ(shown.size(), 1u);
    const DialogRecord &d = shown[0];
    EXPECT_EQ(d.title, "Error:  Vorel");
    EXPECT_EQ(control(d, IDC_ERR_LABEL), "Error:");
    EXPECT_EQ(control(d, IDC_ERR_REPORT), "3062:  Attempt to divide by zero");
    EXPECT_EQ(control(d, IDC_ERR_LINE), "x = 1 / 0");
    // A buffer handed over by the host has no file name.
    EXPECT_EQ(control(d, IDC_ERR_PLACE), "On line 3");
    EXPECT_EQ(control(d, IDC_ERR_IN), "");
    EXPECT_EQ(control(d, IDC_ERR_VERSION), "Vorel    Vorel Version: " VOREL_VERSION_TEXT);
    EXPECT_EQ(d.label(IDC_ERR_CONTINUE), "&Ok");
    EXPECT_FALSE(d.hasButton(IDC_ERR_EXIT));
    EXPECT_EQ(d.label(IDC_ERR_MOREINFO), "&More Error Info");
    EXPECT_EQ(d.label(IDC_ERR_TRACEBACK), "&Traceback");
    EXPECT_FALSE(d.hasButton(IDC_ERR_WEBPAGE));  // no help page known
    // The report text is the first text of the dialog.
    EXPECT_EQ(atoi(d.text.c_str()), 3062);

    // The host hears of the modal dialog before and after it.
    std::vector<long> modal;
    // The test expects exactly one -2 followed by one -3 among all the notifications.
    for (const auto &n : last().notifications)
        if (n.func == -2 || n.func == -3) modal.push_back(n.func);
    EXPECT_EQ(modal, (std::vector<long>{-2, -3}));
}

TEST_F(ReportTest, ModerateErrorDialogFollowsTheErrorMode) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    // StrCat without a comma between its arguments: 2058, a moderate error.
    struct Case {
        const char *mode;
        int answer;
        bool twoButtons;
        bool goesOn;
    };
    for (const Case &k : std::vector<Case>{{"@NOTIFY", IDC_ERR_CONTINUE, true, true},
                                           {"@NOTIFY", IDC_ERR_EXIT, true, false},
                                           {"@OFF", IDC_ERR_CONTINUE, true, true},
                                           {"@CANCEL", IDC_ERR_CONTINUE, false, false}}) {
        SCOPED_TRACE(std::string(k.mode) + " answer " + std::to_string(k.answer));
        // A fresh engine for each case, so no earlier ErrorMode carries over.
        freshEngine();
        // The policy returns the id of the button the dialog is closed with.
        host().setAnswerPolicy([&](const DialogRecord &) { return k.answer; });
        run(std::string("ErrorMode(") + k.mode + ")\nx = StrCat('a' 'b')\ngoon = 1\n");
        auto shown = errorDialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(control(shown[0], IDC_ERR_REPORT), "2058:  StrCat: Function syntax error");
        if (k.twoButtons) {
            EXPECT_EQ(shown[0].label(IDC_ERR_CONTINUE), "&Continue");
            EXPECT_EQ(shown[0].label(IDC_ERR_EXIT), "&Exit");
        } else {
            EXPECT_EQ(shown[0].label(IDC_ERR_CONTINUE), "&Ok");
            EXPECT_FALSE(shown[0].hasButton(IDC_ERR_EXIT));
        }
        EXPECT_EQ(defined("goon"), k.goesOn);
        // A script that goes on ends without error; an Exit, or @CANCEL, leaves 2058 as the final
        // error.
        EXPECT_EQ(last().finalError, k.goesOn ? 0 : 2058);
    }
}

TEST_F(ReportTest, MoreErrorInfoShowsTheExtraInformation) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    bool enabled = false;
    host().setAnswerPolicy([&](const DialogRecord &d) {
        if (d.title.rfind("Error:", 0) != 0) return 1;
        // Click More Error Info first; the answer posted after it closes the dialog.
        HWND dialog = FindWindowA("#32770", d.title.c_str());
        // Reads the button state first, so the second run can show that it is disabled when there
        // is no extra text.
        enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_ERR_MOREINFO)) != FALSE;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ERR_MOREINFO, BN_CLICKED), 0);
        return IDC_ERR_CONTINUE;
    });
    run("b = 2 3\n");
    EXPECT_EQ(last().finalError, 3074);
    EXPECT_TRUE(enabled);
    // Two dialogs: the error dialog and the one opened by the posted click.
    ASSERT_EQ(dialogs().size(), 2u);
    EXPECT_EQ(dialogs()[1].title, "More Error Information");
    EXPECT_EQ(dialogs()[1].text,
              "Check for extra ) on end or missing ; before a comment or other extraneous characters after "
              "logical end of line");

    // Without extra information the button is disabled and a click shows nothing.
    run("x = 1 / 0\n");
    EXPECT_FALSE(enabled);
    EXPECT_EQ(dialogs().size(), 1u);
}

TEST_F(ReportTest, TracebackListsTheOpenStructures) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    std::vector<std::string> items;
    bool fixed = false;
    host().setAnswerPolicy([&](const DialogRecord &d) {
        if (d.title == "Traceback") {
            items = listItems(d);
            fixed = fixedPitchList(d);
            return IDOK;
        }
        PostMessageA(FindWindowA("#32770", d.title.c_str()), WM_COMMAND, MAKEWPARAM(IDC_ERR_TRACEBACK, BN_CLICKED), 0);
        return IDC_ERR_CONTINUE;
    });
    // The While loop never ends by itself; the division fails on the second pass of the For loop,
    // with every structure still open.
    run("While 1 ; runs until the error ends the script\n"
        "GoSub deeper\n"
        "EndWhile\n"
        ":deeper\n"
        "For i = 1 To 2\n"
        "If i == 2 Then\n"
        "x = 1 / 0\n"
        "EndIf\n"
        "Next\n"
        "Return\n");
    EXPECT_EQ(last().finalError, 3062);
    EXPECT_TRUE(fixed);
    // A header row, a blank row, then one row per open structure, outermost first, and the error
    // line last. Lines longer than 30 characters are cut and marked with "...".
    EXPECT_EQ(items, (std::vector<std::string>{
                         "  # Type            Line# Error Line                       Source File",
                         "",
                         "  1 while               1 While 1 ; runs until the erro...",
                         "  2 gosub               2 GoSub deeper",
                         "  3 for                 5 For i = 1 To 2",
                         "  4 if                  6 If i == 2 Then",
                         "  5 <error>             7 x = 1 / 0",
                     }));
}

TEST_F(ReportTest, ErrorsInsideRoutinesNameTheRoutine) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    const std::string script =
        "#DefineFunction inner(n)\n"
        "If n > 0 Then\n"
        "x = 1 / 0\n"
        "EndIf\n"
        "Return n\n"
        "#EndFunction\n"
        "y = inner(1)\n";
    // With line markers (include mode 1) the numbers are the script's own;
    // without them a routine's lines count from its first line.
    struct Case {
        long includeMode;
        const char *place;
        const char *ifLine;
        const char *errorLine;
    };
    for (const Case &k : std::vector<Case>{
             {1, "On line 3 of Routine \"inner\"", "  2 if                  2 If n > 0 Then",
              "  3 <error>             3 x = 1 / 0"},
             {0, "Near line 2 of Routine \"inner\"", "  2 if                  1 If n > 0 Then",
              "  3 <error>             2 x = 1 / 0"}}) {
        SCOPED_TRACE(k.includeMode);
        freshEngine();
        host().setIncludeMode(k.includeMode);
        std::vector<std::string> items;
        host().setAnswerPolicy([&](const DialogRecord &d) {
            if (d.title == "Traceback") {
                items = listItems(d);
                return IDOK;
            }
            PostMessageA(FindWindowA("#32770", d.title.c_str()), WM_COMMAND,
                         MAKEWPARAM(IDC_ERR_TRACEBACK, BN_CLICKED), 0);
            return IDC_ERR_CONTINUE;
        });
        run(script);
        auto shown = errorDialogs();
        ASSERT_EQ(shown.size(), 1u);  // reported once, inside the routine
        EXPECT_EQ(control(shown[0], IDC_ERR_PLACE), k.place);
        EXPECT_EQ(control(shown[0], IDC_ERR_IN), "In Routine \"inner\"");
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[2], "  1 <udf>               7 y = inner(1)");
        EXPECT_EQ(items[3], k.ifLine);
        EXPECT_EQ(items[4], k.errorLine);
    }
}

TEST_F(ReportTest, IncludedLinesNameTheirFile) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    std::string inc = tempPath("vorel_report_include.vrl");
    std::ofstream(inc, std::ios::binary) << "a = 1\nb = 1 / 0\n";
    // Mode 1 gives the included lines their file markers, so the report can name the file.
    host().setIncludeMode(1);
    run("x = 1\n#include \"" + inc + "\"\ny = 2\n");
    // The file is deleted straight after the run; the dialog texts were already recorded while it
    // was open.
    DeleteFileA(inc.c_str());
    auto shown = errorDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(control(shown[0], IDC_ERR_FILE), inc);
    EXPECT_EQ(control(shown[0], IDC_ERR_PLACE), "On line 2 of " + inc);
    EXPECT_EQ(control(shown[0], IDC_ERR_IN), "In " + inc);
    EXPECT_EQ(control(shown[0], IDC_ERR_LINE), "b = 1 / 0");
}

TEST_F(ReportTest, BackgroundModeAppendsToTheLogInsteadOfAsking) {
    std::string log = tempPath("vorel_report_background.log");
    DeleteFileA(log.c_str());
    // The first run turns on background mode with a log path. The second run, in the same engine,
    // still uses it, as the two records expected in the log show.
    run("IntControl(38, 1, '" + log + "')\nx = 1 / 0\n");
    EXPECT_EQ(last().finalError, 3062);
    // A moderate error under @NOTIFY counts as Exit.
    run("ErrorMode(@NOTIFY)\nx = StrCat('a' 'b')\ngoon = 1\n");
    EXPECT_EQ(last().finalError, 2058);
    EXPECT_FALSE(defined("goon"));
    EXPECT_TRUE(host().dialogs().empty());
    std::string text = readFile(log);
    DeleteFileA(log.c_str());
    // Each record starts with a two-digit date and time stamp and the engine's name, and ends with
    // a <HR> line. Every part is separated by a blank line with \r\n endings.
    const std::string stamp = R"(\d\d/\d\d/\d\d  \d\d:\d\d:\d\d  Vorel\r\n\r\n)";
    std::regex record(stamp + R"(3062:  Attempt to divide by zero\r\n\r\nx = 1 / 0\r\n\r\n<HR>\r\n\r\n)" + stamp +
                      R"(2058:  StrCat: Function syntax error\r\n\r\nx = StrCat\('a' 'b'\)\r\n\r\n<HR>\r\n\r\n)");
    EXPECT_TRUE(std::regex_match(text, record)) << text;
}

TEST_F(ReportTest, BackgroundModeWithoutALogEndsSilently) {
    // Without a log path the error ends the script: y stays undefined and no dialog is shown.
    run("IntControl(38, 1)\nx = 1 / 0\ny = 1\n");
    EXPECT_EQ(last().finalError, 3062);
    EXPECT_FALSE(defined("y"));
    EXPECT_TRUE(host().dialogs().empty());
}

}  // namespace
