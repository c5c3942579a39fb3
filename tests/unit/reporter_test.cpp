// The error reporter driven directly: the dialog's texts for every kind of
// place a line can come from, user-defined errors, the Traceback over
// frames of several buffers, the web-page button, and the background log.
#include "engine_fixture.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "errors.h"
#include "msgids.h"
#include "calls.h"
#include "../../resources/resource.h"
#include "reporter.h"

namespace vorel::test {

namespace {

// What one dialog showed.
struct Shown {
    // Window text of the dialog itself.
    std::string title;
    // A later child with the same id overwrites an earlier one.
    std::map<int, std::string> text;  // every control, by id
    // Ids whose own WS_VISIBLE style bit is set, whatever the parent's state.
    std::set<int> visible;
    std::set<int> enabled;
    std::vector<std::string> list;    // items of the Traceback list
};

// Answers every dialog of this thread as it is activated, through a CBT
// hook: records it, asks the policy for a button, posts the click.
class Answers {
public:
    using Policy = std::function<int(HWND, const Shown &)>;
    // The static self_ lets the plain hook function reach this object, so only one Answers may be
    // alive at a time; the hook covers only the calling thread.
    explicit Answers(Policy policy = {}) : policy_(std::move(policy)) {
        self_ = this;
        hook_ = SetWindowsHookExA(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
    }
    ~Answers() {
        if (hook_) UnhookWindowsHookEx(hook_);
        self_ = nullptr;
    }
    std::vector<Shown> shown;

private:
    // Handles a window of the standard dialog class only the first time it activates; seen_ stops
    // a reactivated dialog being answered twice, and its removal on destruction lets a reused
    // handle count as new.
    static LRESULT CALLBACK Cbt(int code, WPARAM wParam, LPARAM lParam) {
        HWND w = reinterpret_cast<HWND>(wParam);
        if (self_ && code == HCBT_ACTIVATE) {
            char cls[16] = "";
            GetClassNameA(w, cls, sizeof cls);
            if (strcmp(cls, "#32770") == 0 && self_->seen_.insert(w).second) self_->handle(w);
        } else if (self_ && code == HCBT_DESTROYWND) {
            self_->seen_.erase(w);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // Text longer than 4095 characters is cut short.
    static std::string textOf(HWND w) {
        char buf[4096] = "";
        GetWindowTextA(w, buf, sizeof buf);
        return buf;
    }

    // The click is posted, not sent, so it arrives once the dialog's own message loop runs after
    // the hook returns; with no policy the answer is IDOK.
    void handle(HWND dialog) {
        Shown s;
        s.title = textOf(dialog);
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            int id = GetDlgCtrlID(c);
            s.text[id] = textOf(c);
            if (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) s.visible.insert(id);
            if (IsWindowEnabled(c)) s.enabled.insert(id);
        }
        if (HWND list = GetDlgItem(dialog, IDC_STACK_LIST)) {
            int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
            for (int i = 0; i < n; ++i) {
                // The string is sized from LB_GETTEXTLEN first so LB_GETTEXT writes into storage
                // of the right length.
                std::string item((size_t)SendMessageA(list, LB_GETTEXTLEN, i, 0), '\0');
                SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
                s.list.push_back(item);
            }
        }
        int id = policy_ ? policy_(dialog, s) : IDOK;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        shown.push_back(std::move(s));
    }

    static inline Answers *self_ = nullptr;
    HHOOK hook_ = nullptr;
    Policy policy_;
    std::set<HWND> seen_;
};

// Creating a 1x1 static window fails when there is no desktop to show dialogs on, and the dialog
// tests then skip.
bool HaveDisplay() {
    HWND w = CreateWindowExA(0, "Static", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (w) DestroyWindow(w);
    return w != nullptr;
}

// Reads the whole file in binary mode so "\r\n" stays as written; a missing file gives "".
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const char *name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

std::string Marker(uint32_t line, const std::string &path) {
    std::string m;
    AppendMarker(m, 1, line, path);
    return m;
}

// Position of the first byte of line `n` (from 1) of `text`.
uint32_t LinePos(const std::string &text, int n) {
    // For "a = 1\nb = 2\nx" and n = 3, the first newline is at 5 and the second at 11, giving 12.
    size_t pos = 0;
    for (int i = 1; i < n; ++i) pos = text.find('\n', pos) + 1;
    return (uint32_t)pos;
}

constexpr const char *kPath = "C:\\scripts\\demo.vrl";

class ReporterTest : public EngineTest {
protected:
    // InitScramble must run before Hold scrambles any text; the host window's title "Unit Host" is
    // what the dialog title shows.
    void SetUp() override {
        EngineTest::SetUp();
        InitScramble();
        host_ = CreateWindowExA(0, "Static", "Unit Host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        c->hostWindow = c->ownerWindow = host_;
        snprintf(c->productName, sizeof c->productName, "%s", "UnitHost");
        snprintf(c->scriptPath, sizeof c->scriptPath, "%s", kPath);
    }
    void TearDown() override {
        // Each held block is unlocked before it is freed, since Hold left it locked.
        for (HGLOBAL h : blocks_) {
            GlobalUnlock(h);
            GlobalFree(h);
        }
        free(c->udfs);
        c->udfs = nullptr;
        if (host_) DestroyWindow(host_);
        EngineTest::TearDown();
    }

    // A scrambled copy of `text` in a locked movable block, positions
    // counted from `base`, as the engine holds scripts and routine bodies.
    const uint8_t *Hold(const std::string &text, uint32_t base, HGLOBAL *handle = nullptr) {
        // One extra byte carries the terminator, and scrambling from `base` makes each byte's
        // position match where the engine expects it.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        uint8_t *p = static_cast<uint8_t *>(GlobalLock(h));
        memcpy(p, text.c_str(), text.size() + 1);
        ScrambleBytes(p, (uint32_t)text.size() + 1, base);
        blocks_.push_back(h);
        if (handle) *handle = h;
        return p;
    }

    // Makes `text` the script being read, with line `line` failing.
    void RunScript(const std::string &text, int line) {
        // kMainScript in runningUdf marks the main script, not a routine, as the text being read.
        c->script = Hold(text, 0, &c->scriptHandle);
        c->scriptLen = (uint32_t)text.size();
        c->scriptBase = 0;
        c->lineStart = LinePos(text, line);
        c->runningUdf = kMainScript;
    }

    // Defines routine 0 named `name` whose body `body` starts at `bodyStart`
    // of the script, and makes it the text being read with line `line` of
    // the body failing.
    void RunRoutine(const char *name, const std::string &body, uint32_t bodyStart, int line) {
        // The table is zeroed with room for kMaxUdf entries; scriptBase equal to bodyStart keeps
        // positions counted from the script's start.
        c->udfs = static_cast<UdfEntry *>(calloc(kMaxUdf, sizeof(UdfEntry)));
        UdfEntry &u = c->udfs[0];
        snprintf(u.name, sizeof u.name, "%s", name);
        snprintf(u.path, sizeof u.path, "%s", kPath);
        u.bodyStart = bodyStart;
        u.bodyLen = (uint32_t)body.size();
        c->udfCount = 1;
        c->script = Hold(body, bodyStart, &u.body);
        c->scriptLen = u.bodyLen;
        c->scriptBase = bodyStart;
        c->lineStart = LinePos(body, line);
        c->runningUdf = 0;
    }

    void Failing(const char *line) { snprintf(c->lineText, sizeof c->lineText, "%s", line); }

    HWND host_ = nullptr;
    std::vector<HGLOBAL> blocks_;
};

TEST_F(ReporterTest, PlaceOfTheFailingLine) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    struct Case {
        const char *what;
        std::function<void()> setup;
        const char *file, *place, *in;
    };
    const std::string marked = Marker(1, kPath) + "a = 1\n" + Marker(10, "C:\\inc\\part.vrl") + "b = 2\nx = 1 / 0\n";
    // Markers each take a line, so the marked text's fifth line is the failing one; a routine with
    // no marker only gets "Near" a line counted in its body, while a marker gives "On" with the
    // marked number.
    const std::vector<Case> cases = {
        {"whole script", [this] { RunScript("a = 1\nb = 2\nx = 1 / 0\n", 3); }, kPath,
         "On line 3 of C:\\scripts\\demo.vrl", "In C:\\scripts\\demo.vrl"},
        {"included file", [&] { RunScript(marked, 5); }, "C:\\inc\\part.vrl",
         "On line 11 of C:\\inc\\part.vrl", "In C:\\inc\\part.vrl"},
        {"routine without markers", [this] { RunRoutine("helper", "a = 1\nx = 1 / 0\n", 40, 2); },
         kPath, "Near line 2 of Routine \"helper\"", "In Routine \"helper\""},
        {"routine with a marker",
         [this] { RunRoutine("helper", Marker(5, kPath) + "a = 1\nx = 1 / 0\n", 40, 3); }, kPath,
         "On line 6 of Routine \"helper\"", "In Routine \"helper\""},
        {"no script text",
         [this] {
             c->script = nullptr;
             c->runningUdf = kMainScript;
         },
         kPath, "", "In C:\\scripts\\demo.vrl"},
        {"no file name",
         [this] {
             c->scriptPath[0] = 0;
             RunScript("x = 1 / 0\n", 1);
         },
         "", "On line 1", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        k.setup();
        Failing("x = 1 / 0");
        Answers answers;
        // ReportError returns 0 here: after this report the run does not go on.
        EXPECT_EQ(ReportError(c, 3062), 0);
        ASSERT_EQ(answers.shown.size(), 1u);
        const Shown &s = answers.shown[0];
        EXPECT_EQ(s.title, "Error:  Unit Host");
        EXPECT_EQ(s.text.at(IDC_ERR_FILE), k.file);
        EXPECT_EQ(s.text.at(IDC_ERR_PLACE), k.place);
        EXPECT_EQ(s.text.at(IDC_ERR_IN), k.in);
        EXPECT_EQ(s.text.at(IDC_ERR_LINE), "x = 1 / 0");
        // Setups clear the path and allocate the routine table, so both are restored before the
        // next case; RunRoutine allocates anew each time.
        snprintf(c->scriptPath, sizeof c->scriptPath, "%s", kPath);
        free(c->udfs);
        c->udfs = nullptr;
    }
}

TEST_F(ReporterTest, UserDefinedErrorsUseTheSameDialog) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    struct Case {
        int errorMode;
        unsigned severity;
        int answer;
        bool shown, twoButtons, goesOn;
    };
    // Error mode 2 offers two buttons for severities 2669 and 1668, mode 1 only one, severity 3670
    // one whatever the mode, and mode 0 with 1668 shows nothing and goes on.
    const std::vector<Case> cases = {
        {2, 2669, IDC_ERR_CONTINUE, true, true, true},   {2, 2669, IDC_ERR_EXIT, true, true, false},
        {1, 2669, IDC_ERR_CONTINUE, true, false, false}, {2, 3670, IDC_ERR_CONTINUE, true, false, false},
        {2, 1668, IDC_ERR_CONTINUE, true, true, true},   {0, 1668, IDC_ERR_CONTINUE, false, false, true},
    };
    RunScript("a = 1\nErrorEvent(-2, 7001, 'Disk & tape full')\n", 2);
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.errorMode) + "/" + std::to_string(k.severity) + "/" + std::to_string(k.answer));
        c->errorMode = k.errorMode;
        c->error = msg::CodeRelayedUserError;
        AddExtraInfo(c, "some detail");
        Answers answers([&](HWND, const Shown &) { return k.answer; });
        // Preset to the opposite of the expected answer, so the check sees a value the call wrote.
        bool continued = !k.goesOn;
        EXPECT_EQ(ReportUserError(c, k.severity, 7001, "Disk & tape full", &continued), k.goesOn ? 1 : 0);
        EXPECT_EQ(continued, k.goesOn);
        // Every report records the severity as the last error and clears the extra information,
        // but clears the error only when the run goes on.
        EXPECT_EQ(c->lastError, (int32_t)k.severity);
        EXPECT_EQ(c->extraInfo[0], 0);
        EXPECT_EQ(c->error, k.goesOn ? 0u : (unsigned)msg::CodeRelayedUserError);
        ASSERT_EQ(answers.shown.size(), k.shown ? 1u : 0u);
        if (!k.shown) continue;
        const Shown &s = answers.shown[0];
        EXPECT_EQ(s.text.at(IDC_ERR_REPORT), "User-Defined Error:  7001: Disk & tape full");
        EXPECT_EQ(s.text.at(IDC_ERR_LINE), "Disk & tape full");
        EXPECT_EQ(s.text.at(IDC_ERR_PLACE), "On line 2 of C:\\scripts\\demo.vrl");
        EXPECT_EQ(s.visible.count(IDC_ERR_EXIT), k.twoButtons ? 1u : 0u);
        EXPECT_EQ(s.text.at(IDC_ERR_CONTINUE), k.twoButtons ? "&Continue" : "&Ok");
        EXPECT_EQ(s.enabled.count(IDC_ERR_MOREINFO), 1u);
    }
}

TEST_F(ReporterTest, ButtonNameLabelsTheOneButtonOnce) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    RunScript("x = 1 / 0\n", 1);
    Failing("x = 1 / 0");
    snprintf(c->buttonName, sizeof c->buttonName, "%s", "&Stop here");
    Answers answers;
    c->errorMode = 2;
    // Error 2058 under mode 2 shows two buttons, so the one-button name is kept; the next
    // one-button report uses it and clears it, and the third shows "&Ok".
    ReportError(c, 2058);  // two buttons: the name waits
    EXPECT_STREQ(c->buttonName, "&Stop here");
    ReportError(c, 3062);
    EXPECT_STREQ(c->buttonName, "");
    ReportError(c, 3062);
    ASSERT_EQ(answers.shown.size(), 3u);
    EXPECT_EQ(answers.shown[0].text.at(IDC_ERR_CONTINUE), "&Continue");
    EXPECT_EQ(answers.shown[1].text.at(IDC_ERR_CONTINUE), "&Stop here");
    EXPECT_EQ(answers.shown[2].text.at(IDC_ERR_CONTINUE), "&Ok");
}

TEST_F(ReporterTest, WebPageButtonNeedsAnAddressAndAHandler) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    const char *key = "Software\\Classes\\vorel-report-test\\shell\\open\\command";
    HKEY k;
    // Registers a scheme in the user's classes with an open command, so the report can find a
    // handler for the address.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
    // The size 14 is the 13 characters of the command plus its terminator.
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>("opener.exe %1"), 14);
    RegCloseKey(k);
    RunScript("x = 1 / 0\n", 1);
    struct Case {
        const char *url;
        bool shown;
    };
    for (const Case &t : {Case{"vorel-report-test://help/errors", true}, Case{"vorel-unknown-scheme://help", false},
                          Case{"", false}}) {
        SCOPED_TRACE(t.url);
        snprintf(c->supportUrl, sizeof c->supportUrl, "%s", t.url);
        Answers answers;
        ReportError(c, 3062);
        ASSERT_EQ(answers.shown.size(), 1u);
        // The button shows only when the address has a scheme with a handler; its label is set
        // whatever the case.
        EXPECT_EQ(answers.shown[0].visible.count(IDC_ERR_WEBPAGE), t.shown ? 1u : 0u);
        EXPECT_EQ(answers.shown[0].text.at(IDC_ERR_WEBPAGE), "Tech Support &Web Page");
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\vorel-report-test");
}

TEST_F(ReporterTest, TracebackShowsFramesOfEveryBuffer) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    const std::string main = "While 1\ny = helper()\nSwitch 2\n";
    const std::string body = "If 0 Then\nElse\nx = 'a rather long line that the list cuts short'\n";
    RunScript(main, 1);
    const uint8_t *mainText = c->script;
    RunRoutine("helper", body, 200, 3);
    const uint8_t *bodyText = c->script;
    static const uint8_t gone[] = "text no engine buffer holds";
    struct Frame {
        uint16_t kind;
        uint32_t resume;
        const uint8_t *script;
        uint32_t pos;
        uint16_t routine;
    };
    const std::vector<Frame> frames = {
        {598, 0, mainText, LinePos(main, 1), kMainScript},
        {kFrameRoutine, kCallPlain, mainText, LinePos(main, 2), kMainScript},
        {kFrameIfElse, 0, bodyText, LinePos(body, 1), 0},
        {kFrameGosubTrue, 0, bodyText, LinePos(body, 2), 0},
        {kFrameRoutine, kCallHandler, bodyText, 0, 0},
        {kFrameRoutine, kCallDialog, gone, 0, kMainScript},
        {kFrameRoutine, kCallComEvent, gone, 0, kMainScript},
        {kFrameRoutine, 9, gone, 0, kMainScript},
        {566, 0, mainText, LinePos(main, 3), kMainScript},
        {kFrameCall, 0, gone, 0, kMainScript},
        {373, 0, gone, 0, kMainScript},
        {12345, 0, gone, 0, kMainScript},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each frame is reset first so fields the cases leave out are zero.
        StructFrame &f = c->structs[i];
        f = StructFrame{};
        f.kind = frames[i].kind;
        f.resume = frames[i].resume;
        f.script = frames[i].script;
        f.linePos = frames[i].pos;
        f.routine = frames[i].routine;
    }
    c->structDepth = (uint16_t)frames.size();
    Failing("x = 'a rather long line that the list cuts short'");

    // For the error dialog the Traceback click is posted before the IDOK click, so the Traceback
    // dialog opens, is recorded as the second shown and closes, before the error dialog closes.
    Answers answers([](HWND dialog, const Shown &s) {
        if (s.title != "Traceback") PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ERR_TRACEBACK, BN_CLICKED), 0);
        return IDOK;
    });
    ReportError(c, 3062);
    // Cleared so that nothing walks the frames once TearDown frees the blocks they point into.
    c->structDepth = 0;
    ASSERT_EQ(answers.shown.size(), 2u);
    const Shown &t = answers.shown[1];
    EXPECT_EQ(t.title, "Traceback");
    EXPECT_EQ(t.text.at(IDOK), "&Ok");
    const std::string file = "C:\\scripts\\demo.vrl";
    // The failing line itself ends the list as row 13, cut short with "..." to fit its column.
    EXPECT_EQ(t.list, (std::vector<std::string>{
                          "  # Type            Line# Error Line                       Source File",
                          "",
                          "  1 while               1 While 1                          " + file,
                          "  2 <udf>               2 y = helper()                     " + file,
                          "  3 else                1 If 0 Then                        " + file,
                          "  4 gosub               2 Else                             " + file,
                          "  5 <err_handler>       1 If 0 Then                        " + file,
                          "  6 <dlg_callback>      0                                  " + file,
                          "  7 <com_event>         0                                  " + file,
                          "  8 <callback>          0                                  " + file,
                          "  9 switch              3 Switch 2                         " + file,
                          " 10 call                0                                  " + file,
                          " 11 for                 0                                  " + file,
                          " 12 <unknown>           0                                  " + file,
                          " 13 <error>             3 x = 'a rather long line that ... " + file,
                      }));
}

TEST_F(ReporterTest, BackgroundModeLogsEveryReportAsExit) {
    std::string log = TempPath("vorel_reporter_unit.log");
    DeleteFileA(log.c_str());
    // In background mode no dialog may show; each report is appended to the log and ends the run.
    c->background = 1;
    snprintf(c->backgroundLog, sizeof c->backgroundLog, "%s", log.c_str());
    RunScript("a = 1\nx = 1 / 0\n", 2);
    Failing("x = 1 / 0");
    Answers answers;  // nothing may be shown

    c->errorMode = 2;
    EXPECT_EQ(ReportError(c, 3062), 0);
    EXPECT_EQ(ReportError(c, 1628), 0);  // would offer Continue in a dialog
    c->errorMode = 0;
    // Under error mode 0 the 1628 report is skipped entirely, so the log holds three records, not
    // four.
    EXPECT_EQ(ReportError(c, 1628), 1);  // minor under @OFF: nothing at all
    c->errorMode = 2;
    bool continued = true;
    EXPECT_EQ(ReportUserError(c, 2669, 7002, "Tape full", &continued), 0);
    EXPECT_FALSE(continued);
    EXPECT_TRUE(answers.shown.empty());

    // Each record is a time stamp with the host title, the report, the failing line, and an "<HR>"
    // separator, all lines ending in "\r\n".
    const std::string stamp = R"(\d\d/\d\d/\d\d  \d\d:\d\d:\d\d  Unit Host\r\n\r\n)";
    const std::string end = R"(\r\n\r\n<HR>\r\n\r\n)";
    std::regex records(stamp + R"(3062:  Attempt to divide by zero\r\n\r\nx = 1 / 0)" + end + stamp +
                       R"(1628:  [^\r\n]*\r\n\r\nx = 1 / 0)" + end + stamp +
                       R"(User-Defined Error:  7002: Tape full\r\n\r\nTape full)" + end);
    std::string text = ReadFile(log);
    EXPECT_TRUE(std::regex_match(text, records)) << text;

    // The time stamp is the local time: month, day, two-digit year.
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16];
    // For example, a local time on 5 March 2031 gives "03/05/31".
    snprintf(date, sizeof date, "%02d/%02d/%02d", now.wMonth, now.wDay, now.wYear % 100);
    EXPECT_EQ(text.substr(0, 8), date);

    // Without a file name nothing is written, and the report still ends the run.
    DeleteFileA(log.c_str());
    c->backgroundLog[0] = 0;
    // With an empty log name the report still returns 0 and no file is created.
    EXPECT_EQ(ReportError(c, 3062), 0);
    EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

}  // namespace vorel::test
