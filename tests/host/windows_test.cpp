// The window, key and mouse functions against real windows: win_fixture.exe
// (tests/fixtures: an edit control, a button, a menu) and Wine's notepad.
#include "host_fixture.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using vorel_test::binDir;

// Each byte of `s` becomes one wide character with the same value, so a title passes to the wide
// calls unchanged only while it is plain ASCII.
std::wstring wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// Reads a window's text with a five-second timeout and abort-if-hung, so a stuck fixture cannot
// block the test; the buffer starts empty, so a failed or timed-out call gives "".
std::string textOf(HWND h) {
    wchar_t buf[4096] = L"";
    DWORD_PTR n = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 4096, (LPARAM)buf, SMTO_ABORTIFHUNG, 5000, &n);
    return vorel_test::toAnsi(buf);
}

// Splits on `sep` with std::getline, which yields no item for an empty string or for a trailing
// separator: "a\tb\t" gives {"a", "b"}, and "" gives an empty vector.
std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    return out;
}

// Gathers the titles of visible, titled top-level windows for CloseNotComparesWholeTitles; `a` and
// `b` are the two windows the test creates, which are left out of `titles`.
struct Collect {
    std::vector<std::string> titles;
    HWND a, b;
};

// EnumWindows callback that receives a Collect through `lp` and always returns TRUE, so every
// top-level window is visited.
BOOL CALLBACK collectVisible(HWND h, LPARAM lp) {
    auto *c = reinterpret_cast<Collect *>(lp);
    wchar_t buf[2100];
    // Windows with an empty title (length 0) are skipped, as are the two test windows; titles
    // longer than the 2100-wide-character buffer are cut to fit it.
    if (h != c->a && h != c->b && IsWindowVisible(h) && InternalGetWindowText(h, buf, 2100) > 0)
        c->titles.push_back(vorel_test::toAnsi(buf));
    return TRUE;
}

// One running win_fixture.exe: its process handles, its main window and three children looked up
// by control id, the title it was started with, and the file it writes key events to.
struct Fixture {
    PROCESS_INFORMATION pi{};
    HWND main = nullptr, edit = nullptr, button = nullptr, label = nullptr;
    std::string title, log;
};

}  // namespace

class WindowsTest : public HostFixture {
protected:
    // Each fixture is asked to close and given three seconds before its process is killed; handles
    // are closed either way, and the base TearDown runs only after all fixtures are gone.
    void TearDown() override {
        for (auto &f : fixtures_) {
            if (IsWindow(f.main)) PostMessageW(f.main, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(f.pi.hProcess, 3000) != WAIT_OBJECT_0) TerminateProcess(f.pi.hProcess, 1);
            CloseHandle(f.pi.hProcess);
            CloseHandle(f.pi.hThread);
        }
        fixtures_.clear();
        HostFixture::TearDown();
    }

    // Starts win_fixture.exe with a window titled `title` and waits for it.
    Fixture &start(const std::string &title, int extra = 0) {
        // `extra` is passed as the fixture's third argument; ListsOfWindows passes 3 and then
        // expects windows titled "Fixture extra 0" to "Fixture extra 2".
        Fixture f;
        f.title = title;
        // The log name comes from the fixture's index, so the first fixture of a test logs to
        // keys0.log and the second to keys1.log, and they never share a file.
        f.log = path("keys" + std::to_string(fixtures_.size()) + ".log");
        std::string cmd = "\"" + binDir() + "win_fixture.exe\" \"" + title + "\" \"" + f.log + "\" " +
                          std::to_string(extra);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // The fixture inherits no handles; a failed start is reported but the code goes on, so the
        // window lookup below then fails as well.
        EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &f.pi));
        // WaitForInputIdle alone does not guarantee that the window exists yet, so the loop below
        // polls for up to 500 × 20 ms, about ten seconds.
        WaitForInputIdle(f.pi.hProcess, 10000);
        for (int i = 0; i < 500 && !f.main; ++i) {
            // Looks up the window by the fixture's class name and the exact title, so two fixtures
            // with different titles are never confused.
            f.main = FindWindowW(L"VorelFixture", wide(title).c_str());
            if (!f.main) Sleep(20);
        }
        EXPECT_TRUE(f.main) << title;
        // Ids 100, 101 and 102 are the fixture's edit control, button and label, in the order the
        // fields are declared.
        f.edit = GetDlgItem(f.main, 100);
        f.button = GetDlgItem(f.main, 101);
        f.label = GetDlgItem(f.main, 102);
        // The returned reference points into fixtures_ and a later start may reallocate the
        // vector; CloseNotComparesWholeTitles copies the first fixture before starting the second.
        fixtures_.push_back(f);
        return fixtures_.back();
    }

    // The process id plus a counter that lives for the whole process keep titles apart across
    // tests and across concurrent test processes: "Keys 4242-1", then "Keys 4242-2".
    std::string unique(const std::string &stem) {
        static int n = 0;
        return stem + " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n);
    }

    // Reads the whole key log each time, so later checks search text that also holds the events of
    // earlier sends.
    std::string readLog(const Fixture &f) {
        std::ifstream in(f.log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Quick settings: short key delay, no window-find retries.
    static std::string quick() { return "IntControl(35, 5, 0)\nIntControl(46, 0)\nIntControl(70, 50, 1)\n"; }

    // Owned fixtures of the current test; TearDown empties it.
    std::vector<Fixture> fixtures_;
};

// Every rule of the title matcher, and the window-id forms.
TEST_F(WindowsTest, TitlesMatchByEveryRule) {
    // Every test that needs real windows skips itself when there is no display.
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    start("Notepad - a.txt");
    // "#WIN$ID#" is eight characters, so with seven digits the string is 15 characters long; an id
    // is 16 characters, as the StrLen check below shows.
    start("#WIN$ID#1234567");   // 15 characters: a title, not an id
    start("#WIN$ID#ZZZZZZZZ");  // an id form with bad digits names no window
    // Read together, the cases show that a plain title matches as a case-sensitive prefix ('Note'
    // but not 'note'), while a trailing tilde requires the whole title ('Notepad - a.tx~' fails).
    ints({{"WinExist('Note')", 1},
          {"WinExist('Notepad - a.txt~')", 1},
          {"WinExist('Notepad - a.tx~')", 0},
          {"WinExist('~a.txt')", 1},
          {"WinExist('~- a.t')", 1},
          {"WinExist('~a.txt~')", 1},
          {"WinExist('~Notepad~')", 0},
          {"WinExist('~')", 0},
          {"WinExist('note')", 0},
          {"WinExist('Notepad - a.txt and more')", 0},
          {"WinExist('#WIN$ID#1234567')", 1},
          {"WinExist('#WIN$ID#ZZZZZZZZ')", 0},
          {"WinExist(WinIdGet('Note'))", 1},
          {"WinExist(StrLower(WinIdGet('Note')))", 0},
          {"StrLen(WinIdGet('Note'))", 16}});
    // With a window whose title begins with a tilde, the lone tilde that found nothing above now
    // finds it.
    start("~tilde first");
    ints({{"WinExist('~')", 1}});
    Fixture &f = fixtures_[0];
    char id[32];
    // Builds the expected id from the handle as eight upper-case hex digits after the
    // eight-character prefix, for 16 in all; the lower-cased form above names no window.
    snprintf(id, sizeof id, "#WIN$ID#%08lX", (unsigned long)(uintptr_t)f.main);
    run("a = WinIdGet('Note')\n");
    EXPECT_EQ(strVar("a"), id);
    // After the window closes, its former id must no longer name a window.
    PostMessageW(f.main, WM_CLOSE, 0, 0);
    WaitForSingleObject(f.pi.hProcess, 5000);
    ints({{std::string("WinExist('") + id + "')", 0}});
}

// Typing reaches the edit control with the right case, counts, names and
// modifiers; each key carries its true extended flag.
TEST_F(WindowsTest, KeysReachTheEditControl) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Keys"));
    // Worked example: "ab" types as is, "+c" gives "C", "D" stays upper case, "{SPACE 2}" gives
    // two spaces, "{x 3}" gives "xxx", "{y 0}" types nothing, and "{{}", "{}}", "{+}" and "{~}"
    // give the literal characters.
    run(quick() + "a = SendKeysTo('" + f.title + "', 'ab+cD{SPACE 2}{x 3}{y 0}{! 2}{{}{}}{+}{~}')\n");
    EXPECT_EQ(intVar("a"), 0);
    EXPECT_EQ(textOf(f.edit), "abCD  xxx!!{}+~");
    // The left Control, the keypad digits and the left Shift are not
    // extended keys; Delete and the right Control are.
    SendMessageW(f.edit, WM_SETTEXT, 0, (LPARAM)L"");
    // The log is read after this send, so the event sequences searched below come from these keys,
    // each logged with its extended flag.
    run("b = SendKeysTo('" + f.title + "', '^az{NUMPAD5}{DEL}{RCONTROL}{*RSHIFT}q')\n");
    EXPECT_EQ(intVar("b"), 0);
    EXPECT_EQ(textOf(f.edit), "zQ");
    std::string log = readLog(f);
    EXPECT_NE(log.find("down 11 ext=0\ndown 41 ext=0\nup 41 ext=0\nup 11 ext=0"), std::string::npos) << log;
    EXPECT_NE(log.find("down 65 ext=0"), std::string::npos) << log;
    EXPECT_NE(log.find("down 2E ext=1"), std::string::npos) << log;
    EXPECT_NE(log.find("down 11 ext=1"), std::string::npos) << log;
    EXPECT_NE(log.find("down 10 ext=0\ndown 51 ext=0"), std::string::npos) << log;
    // Modifiers go down in the order Shift, Control, Alt; Alt comes up
    // before the key, the others after it in reverse order.
    run("o = SendKeysTo('" + f.title + "', '!^+{F5}')\n");
    EXPECT_EQ(intVar("o"), 0);
    log = readLog(f);
    EXPECT_NE(log.find("down 10 ext=0\ndown 11 ext=0\ndown 12 ext=0\ndown 74 ext=0\nup 12 ext=0\nup 74 ext=0\n"
                       "up 11 ext=0\nup 10 ext=0\n"),
              std::string::npos)
        << log;
    // A malformed string stops where it goes wrong: what came before is sent.
    SendMessageW(f.edit, WM_SETTEXT, 0, (LPARAM)L"");
    // SendKey names no window, so it types into the window that still has focus from the sends
    // above; "ab" and "e" arrive before each string fails, which gives "abe" and -1 for both.
    run("c = SendKey('ab{NOSUCHKEY}c')\nd = SendKey('e{TAB')\n");
    EXPECT_EQ(intVar("c"), -1);
    EXPECT_EQ(intVar("d"), -1);
    EXPECT_EQ(textOf(f.edit), "abe");
}

// Caps Lock is off while typing and back on afterwards.
TEST_F(WindowsTest, CapsLockIsSavedAroundTyping) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Caps"));
    // KeyToggleSet returns the state before the change: old is 0 because Caps Lock started off,
    // and back is 1 because it was on when it was turned off.
    run(quick() + "WinActivate('" + f.title + "')\nold = KeyToggleSet(@CAPSLOCK, 1)\non = KeyToggleGet(@CAPSLOCK)\n"
        "r = SendKey('ab')\nstill = KeyToggleGet(@CAPSLOCK)\nback = KeyToggleSet(@CAPSLOCK, 0)\n"
        "off = KeyToggleGet(@CAPSLOCK)\n");
    EXPECT_EQ(intVar("old"), 0);
    EXPECT_EQ(intVar("on"), 1);
    EXPECT_EQ(intVar("still"), 1);
    EXPECT_EQ(intVar("back"), 1);
    EXPECT_EQ(intVar("off"), 0);
    // The text is lower case even though Caps Lock was on, and "still" shows the toggle was put
    // back after typing.
    EXPECT_EQ(textOf(f.edit), "ab");
}

// A huge repeat count is cut short by Ctrl+Break.
TEST_F(WindowsTest, HugeRepeatCountsStopOnBreak) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    start(unique("Repeat"));
    // The repeat count is large enough that only a break can end the run in time; the test checks
    // that the next line never ran and that the run took less than 60.
    double took = runWithBreak(quick() + "r = SendKey('{F15 2000000000}')\nafter = 1\n", 400);
    EXPECT_FALSE(defined("after"));
    EXPECT_LT(took, 60.0);
}

// Clicks reach the button by the button's text, by moving and clicking, and
// by a travelling move with a click; the mouse reads back where it is.
TEST_F(WindowsTest, ClicksReachTheButton) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Clicks"));
    // The button's text is given here with a leading space and without its ampersand.
    run(quick() + "a = MouseClickBtn('" + f.title + "', '', ' Press Me')\n");
    EXPECT_EQ(intVar("a"), 1);
    EXPECT_EQ(textOf(f.label), "clicks=1");
    RECT b, w;
    GetWindowRect(f.button, &b);
    GetWindowRect(f.main, &w);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Converts the button's centre in pixels to the 0–1000 virtual scale: on a 1024-pixel-wide
    // screen, a centre at x = 512 gives 512 × 1000 / 1024 = 500.
    int vx = (b.left + b.right) / 2 * 1000 / sw, vy = (b.top + b.bottom) / 2 * 1000 / sh;
    run("m = MouseMove(" + std::to_string(vx) + ", " + std::to_string(vy) + ", '', '')\n"
        "c = MouseClick(@LCLICK, 0)\ni0 = MouseInfo(0)\ni1 = MouseInfo(1)\ni2 = MouseInfo(2)\n"
        "i9 = MouseInfo(9)\nid = WinIdGet('" + f.title + "')\nco = MouseCoords('', '')\n"
        "i10 = MouseInfo(10)\ni3 = MouseInfo(3)\ni4 = MouseInfo(4)\ni8 = MouseInfo(8)\ni5 = MouseInfo(5)\n"
        "i6 = MouseInfo(6)\ni7 = MouseInfo(7)\n");
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(textOf(f.label), "clicks=2");
    EXPECT_EQ(strVar("i0"), "&Press Me");
    EXPECT_EQ(strVar("i1"), f.title);
    // Pixels and back: the virtual value the cursor's pixel gives.
    EXPECT_EQ(strVar("i2"), std::to_string(vx * sw / 1000 * 1000 / sw) + " " + std::to_string(vy * sh / 1000 * 1000 / sh));
    EXPECT_EQ(strVar("i9"), strVar("id"));
    EXPECT_EQ(strVar("co"), strVar("i2"));
    EXPECT_EQ(strVar("i10"), "&Press Me");
    POINT at;
    GetCursorPos(&at);
    // The expected values are computed from the real cursor position after the script ends, so the
    // cursor must not be moved between the run and these checks.
    EXPECT_EQ(strVar("i3"), std::to_string(at.x) + " " + std::to_string(at.y));
    EXPECT_EQ(strVar("i4"), "0");
    EXPECT_EQ(strVar("i8"), "0");
    POINT client = at;
    ScreenToClient(f.main, &client);
    RECT cr;
    GetClientRect(f.main, &cr);
    // i5 is expected as the client-relative point scaled by the screen size, while i6 below scales
    // the same point by the client rectangle and i7 measures from the window's outer corner.
    EXPECT_EQ(strVar("i5"), std::to_string(client.x * 1000 / sw) + " " + std::to_string(client.y * 1000 / sh));
    EXPECT_EQ(strVar("i6"),
              std::to_string(client.x * 1000 / cr.right) + " " + std::to_string(client.y * 1000 / cr.bottom));
    EXPECT_EQ(strVar("i7"), std::to_string((at.x - w.left) * 1000 / sw) + " " + std::to_string((at.y - w.top) * 1000 / sh));
    // Relative to the parent window's corner, travelling for a moment.
    int rx = ((b.left + b.right) / 2 - w.left) * 1000 / sw, ry = ((b.top + b.bottom) / 2 - w.top) * 1000 / sh;
    // Parks the cursor far from the button, so the click only lands if MousePlay carries the
    // cursor over to it.
    SetCursorPos(5, 5);
    run("p = MousePlay('" + std::to_string(rx) + " " + std::to_string(ry) + "', '" + f.title +
        "', '', @MPLAYLCLK, 0.2)\n");
    EXPECT_EQ(intVar("p"), 1);
    EXPECT_EQ(textOf(f.label), "clicks=3");
    // A double click is posted: two presses reach the button.
    run("d = MouseClick(@LDBLCLICK, 0)\n");
    EXPECT_EQ(intVar("d"), 1);
    // The count rises from 3 to 5: one double click counts as two presses.
    EXPECT_EQ(textOf(f.label), "clicks=5");
}

TEST_F(WindowsTest, MouseErrors) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Mouse errors"));
    const std::string t = "'" + f.title + "'";
    // The pairs give each failing expression and the error expected from it; quick() is passed so
    // that no case waits for window-find retries.
    fails({{"MouseClick(512, 0)", 1439},
           {"MouseClick(522, 0)", 1439},
           {"MouseMove(0, 0, '', 'child')", 1441},
           {"MouseMove(0, 0, 'No such window at all', '')", 1442},
           {"MouseMove(0, 0, " + t + ", 'No such child')", 1443},
           {"MouseCoords('No such window at all', '')", 1587},
           {"MouseCoords(" + t + ", 'No such child')", 1587},
           {"MouseClickBtn('', '', 'Press Me')", 1444},
           {"MouseClickBtn(" + t + ", '', 'Press')", 1444},
           {"MousePlay('1 2 3', '', '', 0, 0)", 1603},
           {"MousePlay('1', '', '', 0, 0)", 1603},
           {"MousePlay('1 2', '', '', 0, -1)", 1600},
           {"MousePlay('1 2', '', '', 0, 999999)", 1600},
           {"MousePlay('1 2', '', 'child', 0, 0)", 1441},
           {"MousePlay('1 2', 'No such window at all', '', 0, 0)", 1442},
           {"MouseInfo(11)", 3205},
           {"MouseInfo(-1)", 3205}},
          quick());
    // Without a window MousePlay still succeeds, and MouseMove accepts the label's text as a child
    // name.
    ints({{"MousePlay('1 2', '', '', 0, 0)", 1}, {"MouseMove(0, 0, " + t + ", 'clicks=')", 1}});
}

// A window of the test's own thread with a menu like the fixture's: Wine
// keeps menus per process, so a menu is read where it lives.
struct MenuWindow {
    // Command id of the most recent WM_COMMAND the window received; tests reset it to 0 before
    // each run.
    static int lastCommand;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_COMMAND) lastCommand = LOWORD(wp);
        return DefWindowProcW(w, m, wp, lp);
    }
    HWND h = nullptr;
    MenuWindow(const std::wstring &title, bool withMenu) {
        // A function-local static initialized by a lambda, so the class is registered only once
        // per process, however many MenuWindows are created.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"VorelTestMenuHost";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        HMENU bar = nullptr;
        if (withMenu) {
            // The bar holds File (Clear with an accelerator text after a tab, Say Hello) and
            // Options, whose More submenu holds Deep Item; the ids are 201, 202 and 203.
            bar = CreateMenu();
            HMENU file = CreatePopupMenu(), options = CreatePopupMenu(), more = CreatePopupMenu();
            AppendMenuW(file, MF_STRING, 201, L"&Clear\tCtrl+L");
            AppendMenuW(file, MF_STRING, 202, L"Say &Hello");
            AppendMenuW(more, MF_STRING, 203, L"&Deep Item");
            AppendMenuW(options, MF_POPUP, (UINT_PTR)more, L"&More");
            AppendMenuW(bar, MF_POPUP, (UINT_PTR)file, L"&File");
            AppendMenuW(bar, MF_POPUP, (UINT_PTR)options, L"&Options");
        }
        // The window belongs to the test's own thread, so the messages a menu choice posts are
        // handled only when that thread pumps messages.
        h = CreateWindowExW(0, L"VorelTestMenuHost", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300,
                            200, nullptr, bar, GetModuleHandleW(nullptr), nullptr);
    }
    // Destroying the window also destroys the menu bar attached to it.
    ~MenuWindow() { DestroyWindow(h); }
};
int MenuWindow::lastCommand = 0;

// Menu items are found by the letters and digits of their path (the
// accelerator text after a tab left out).
TEST_F(WindowsTest, MenusChooseItems) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    std::string title = unique("Menus");
    MenuWindow w(wide(title), true), bare(wide(title + " bare"), false);
    // The trailing tilde requires the whole title; without it the title would also be a prefix of
    // the bare window's title, which has no menu.
    const std::string t = "'" + title + "~'";
    struct Case {
        std::string path;
        int command;
    } cases[] = {{"File Say Hello", 202}, {"FileClear", 201}, {"Options More Deep Item", 203},
                 {"options, more: deep-item", 0}, {"&File &Clear", 201}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        MenuWindow::lastCommand = 0;
        run(quick() + "a = SendMenusTo(" + t + ", '" + c.path + "')\n");
        EXPECT_EQ(MenuWindow::lastCommand, c.command);
        EXPECT_EQ(last().finalError, c.command ? 0 : 1316);
    }
    MenuWindow::lastCommand = 0;
    // The extended form with a third argument chooses the same item as the plain form.
    run(quick() + "c = SendMenusToEx(" + t + ", 'File Say Hello', 'x')\n");
    EXPECT_EQ(MenuWindow::lastCommand, 202);
    // A popup alone, a backslash separator, a missing item, or a path that skips the top level are
    // all rejected with the same error; a window without a menu gives another.
    fails({{"SendMenusTo(" + t + ", 'File')", 1316},
           {"SendMenusTo(" + t + ", 'File\\Clear')", 1316},
           {"SendMenusTo(" + t + ", 'File Nothing')", 1316},
           {"SendMenusTo(" + t + ", 'Say Hello')", 1316},
           {"SendMenusTo('" + title + " bare', 'File Clear')", 1315},
           {"SendMenusTo('No such window at all', 'File Clear')", 1315}},
          quick());
}

// The placement records of a window of this process.
TEST_F(WindowsTest, PlacementRecords) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    std::string title = unique("Records");
    MenuWindow w(wide(title), false);
    const std::string t = "'" + title + "'";
    // Each WinPlaceSet returns the record as it was before the change; the test only counts its
    // fields, four for the normal record and two for the icon.
    run(quick() + "o = WinPlaceSet(@NORMAL, " + t + ", '100 250 500 625')\ng = WinPlaceGet(@NORMAL, " + t +
        ")\ni = WinPlaceSet(@ICON, " + t + ", '25 125')\nj = WinPlaceGet(@ICON, " + t + ")\nz = WinPlaceSet(@ZOOMED, " +
        t + ", '0 0')\nzz = WinPlaceGet(@ZOOMED, " + t + ")\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(split(strVar("o"), ' ').size(), 4u);
    // Virtual values go to pixels and back by integer arithmetic.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Predicts the read-back after a round trip through pixels: on a 1024-pixel screen, 25 becomes
    // 25 pixels and then 25 × 1000 / 1024 = 24.
    auto x = [&](int v) { return std::to_string(v * sw / 1000 * 1000 / sw); };
    auto y = [&](int v) { return std::to_string(v * sh / 1000 * 1000 / sh); };
    EXPECT_EQ(strVar("g"), x(100) + " " + y(250) + " " + x(500) + " " + y(625));
    EXPECT_EQ(split(strVar("i"), ' ').size(), 2u);
    EXPECT_EQ(strVar("j"), x(25) + " " + y(125));
    EXPECT_EQ(strVar("zz"), "0 0");
    RECT r;
    GetWindowRect(w.h, &r);
    // The normal record's left edge at 100 lands on pixel 100 × screen width / 1000.
    EXPECT_EQ(r.left, 100 * GetSystemMetrics(SM_CXSCREEN) / 1000);
}

// A window that owns a modal popup hands the activation over to it.
TEST_F(WindowsTest, ActivatingADisabledOwnerActivatesItsDialog) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Owner"));
    // Sends the fixture the command that opens its modal popup; the loop below waits up to 250 ×
    // 20 ms for the owner to become disabled before the script runs.
    PostMessageW(f.main, WM_COMMAND, 204, 0);
    for (int i = 0; i < 250 && IsWindowEnabled(f.main); ++i) Sleep(20);
    run(quick() + "WinActivate('" + f.title + "~')\na = WinGetActive()\n");
    // The active window is expected to be the popup, whose title is the fixture's title plus "
    // popup", while the owner stays disabled.
    EXPECT_EQ(strVar("a"), f.title + " popup");
    EXPECT_FALSE(IsWindowEnabled(f.main));
}

// Placing, sizing, states, titles and the placement records.
TEST_F(WindowsTest, WindowsArePlacedSizedAndShown) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Place"));
    const std::string t = "'" + f.title + "'";
    run(quick() + "WinPlace(0, 0, 1000, 1000, " + t + ")\na = WinPosition(" + t + ")\n");
    // The full virtual screen reads back exactly as set: "0,0,1000,1000".
    EXPECT_EQ(strVar("a"), "0,0,1000,1000");
    RECT before, after;
    run("WinPlace(100, 100, 400, 400, " + t + ")\n");
    GetWindowRect(f.main, &before);
    // @NORESIZE keeps both the width and the height measured after the previous placement, while
    // the left edge moves to 200 × screen width / 1000.
    run("WinPlace(200, 300, @NORESIZE, @NORESIZE, " + t + ")\n");
    GetWindowRect(f.main, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(after.left, 200 * GetSystemMetrics(SM_CXSCREEN) / 1000);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // @ABOVEICONS puts the bottom edge on the bottom of the work area, not of the whole screen.
    run("WinPlace(0, 0, 500, @ABOVEICONS, " + t + ")\n");
    GetWindowRect(f.main, &after);
    EXPECT_EQ(after.bottom, work.bottom);
    // Far off the screen: a part of at least the minimum size stays on it.
    run("WinPlace(1900, 1900, 2500, 2500, " + t + ")\n");
    GetWindowRect(f.main, &after);
    EXPECT_LE(after.left, GetSystemMetrics(SM_CXSCREEN) - GetSystemMetrics(SM_CXMIN));
    EXPECT_LE(after.top, GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYMIN));
    run("g = WinPlaceGet(@NORMAL, " + t + ")\n"
        "s1 = WinState(" + t + ")\nWinIconize(" + t + ")\ns2 = WinState(" + t + ")\nWinZoom(" + t +
        ")\ns3 = WinState(" + t + ")\nWinShow(" + t + ")\ns4 = WinState(" + t + ")\nWinHide(" + t +
        ")\ns5 = WinState(" + t + ")\nWinShow(" + t + ")\ns6 = WinState(" + t +
        ")\ns0 = WinState('No such window at all')\nWinIconize(" + t + ")\nWinActivate(" + t + ")\ns7 = WinState(" + t + ")\n");
    EXPECT_EQ(split(strVar("g"), ' ').size(), 4u);
    // The states read as 2 when shown normally, 1 after WinIconize, 3 after WinZoom, -1 when
    // hidden, and 0 for a window that does not exist.
    EXPECT_EQ(intVar("s1"), 2);
    EXPECT_EQ(intVar("s2"), 1);
    EXPECT_EQ(intVar("s3"), 3);
    EXPECT_EQ(intVar("s4"), 2);
    EXPECT_EQ(intVar("s5"), -1);
    EXPECT_EQ(intVar("s6"), 2);
    EXPECT_EQ(intVar("s0"), 0);
    EXPECT_EQ(intVar("s7"), 2);  // activation restores a minimized window
    run("WinTitle(" + t + ", 'Renamed " + f.title + "')\nr = WinExist('Renamed " + f.title +
        "~')\ntop1 = WindowOnTop('Renamed', 1)\nq1 = WindowOnTop('Renamed', -1)\ntop0 = WindowOnTop('Renamed', "
        "0)\nq0 = WindowOnTop('Renamed', -1)\nq5 = WindowOnTop('Renamed', 5)\n");
    EXPECT_EQ(intVar("r"), 1);
    // Asked with -1, WindowOnTop reports the current state: 1 after turning it on, 0 after turning
    // it off; any other mode, here 5, gives 0.
    EXPECT_EQ(intVar("q1"), 1);
    EXPECT_EQ(intVar("q0"), 0);
    EXPECT_EQ(intVar("q5"), 0);
    fails({{"WinPlaceGet(0, 'Renamed')", 3199},
           {"WinPlaceGet(4, 'Renamed')", 3199},
           {"WinPlaceSet(@NORMAL, 'Renamed', '1 2 3')", 3202},
           {"WinPlaceSet(@NORMAL, 'Renamed', '1 27981 3 4')", 3202},
           {"WinPlaceSet(@ZOOMED, 'Renamed', '1')", 3202},
           {"WinPlaceGet(@NORMAL, 'No such window at all')", 1200},
           {"WinPosition('No such window at all')", 1119},
           {"WinTitle('No such window at all', 'x')", 1121},
           {"WindowOnTop('No such window at all', 1)", 1464},
           {"WinPositionChild('No such window at all', 'x')", 1718},
           {"WinPositionChild('Renamed', 'No such child')", 1719},
           {"WinPlaceChild(0, 0, 10, 10, 'No such window at all', 'x')", 1716},
           {"WinPlaceChild(0, 0, 10, 10, 'Renamed', 'No such child')", 1717}},
          quick());
    // Places the fixture's button, found by its text, inside its parent; the read-back must start
    // at the same corner.
    ints({{"WinPlaceChild(0, 0, 500, 500, 'Renamed', '&Press Me')", 1}});
    run("pc = WinPositionChild('Renamed', '&Press Me')\n");
    EXPECT_EQ(strVar("pc").substr(0, 4), "0,0,");
}

// Titles are set and read up to 2050 characters: at the limit and one past.
TEST_F(WindowsTest, TitlesUpTo2050Characters) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Long"));
    const std::string t = "'" + f.title + "'";
    // The second WinTitle finds the window by its 2050-character title and sets a 2051-character
    // one; only the first 2050 characters are kept, so the 'y' plus 2049 'x' form matches and the
    // full form does not.
    run(quick() + "long = StrFill('x', 2050)\nWinTitle(" + t + ", long)\na = WinExist(StrCat(long, '~'))\n"
        "b = StrLen(WinItemizeEx('xxx', 0, 0))\nWinTitle(long, StrCat('y', long))\n"
        "c = WinExist(StrCat('y', StrFill('x', 2049), '~'))\nd = WinExist(StrCat('y', long, '~'))\n");
    EXPECT_EQ(intVar("a"), 1);
    EXPECT_EQ(intVar("b"), 2050);
    EXPECT_EQ(GetWindowTextLengthW(f.main), 2050);  // the 2051st character was not set
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(intVar("d"), 0);
}

// The not-found errors of the functions that act on one window, with no
// retries and with one retry.
TEST_F(WindowsTest, MissingWindowsGiveTheirErrors) {
    // Needs no display: every name is one that no window has, and window-find retries are turned
    // off by the script prefix.
    fails({{"WinActivate('No such window at all')", 1045},
           {"WinClose('No such window at all')", 1039},
           {"WinHide('No such window at all')", 1040},
           {"WinIconize('No such window at all')", 1041},
           {"WinZoom('No such window at all')", 1042},
           {"WinShow('No such window at all')", 1043},
           {"SendKeysChild('No such window at all', 'x', 'a')", 1044},
           {"SendKeysTo('No such window at all', 'a')", 1045},
           {"WinActivChild('No such window at all', 'x')", 1368},
           {"WinIdGet('No such window at all')", 1408},
           {"WinExeName('No such window at all')", 1172},
           {"WinIsDos('No such window at all')", 1227},
           {"WinItemChild('No such window at all')", 1334},
           {"WinWaitReady('No such window at all', 0)", 1464}},
          "IntControl(46, 0)\n");
    // One retry: two attempts a second apart.
    ULONGLONG start = GetTickCount64();
    // The limit is 900 rather than 1000 ms to allow for timer granularity between the two
    // attempts.
    run("IntControl(46, 1)\nWinActivate('No such window at all')\n");
    EXPECT_EQ(last().finalError, 1045);
    EXPECT_GE(GetTickCount64() - start, 900u);
}

// The lists of windows, their filters and their errors.
TEST_F(WindowsTest, ListsOfWindows) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    // The third argument makes the fixture open three more windows, titled "Fixture extra 0" to
    // "Fixture extra 2".
    Fixture &f = start(unique("Lists"), 3);
    const std::string t = "'" + f.title + "'";
    run(quick() + "a = WinItemize()\nb = WinItemChild(" + t + ")\nc = WinItemNameId()\nid = WinIdGet(" + t +
        ")\nd = WinItemizeEx(" + t + ", 0, 0, 1)\ne = WinItemizeEx('Fixture extra', 1, 1)\n"
        "g = WinItemizeEx('Fixture extra', 1, 0)\nh = WinItemizeEx('Fixture extra', 0, 1)\n"
        "i = WinItemizeEx(" + t + ", 0, 0, 2)\n"
        "p0 = WinItemProcId(" + std::to_string(f.pi.dwProcessId) + ", 0, 0)\n"
        "p1 = WinItemProcId(" + std::to_string(f.pi.dwProcessId) + ", 2, 1)\n"
        "x = WinExeName(" + t + ")\ndos = WinIsDos(" + t + ")\n");
    auto titles = split(strVar("a"), '\t');
    EXPECT_NE(std::find(titles.begin(), titles.end(), f.title), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Fixture extra 2"), titles.end());
    auto children = split(strVar("b"), '\t');
    EXPECT_NE(std::find(children.begin(), children.end(), "&Press Me"), children.end());
    EXPECT_NE(std::find(children.begin(), children.end(), "clicks=0"), children.end());
    // WinItemNameId pairs each title with its id after a '|', and the list must not end with a
    // separator.
    EXPECT_NE(strVar("c").find(f.title + "|" + strVar("id")), std::string::npos);
    EXPECT_NE(strVar("c").back(), '|');
    EXPECT_EQ(strVar("d"), strVar("id"));
    // In the order the system enumerates them: the newest first.
    EXPECT_EQ(strVar("e"), "Fixture extra 2\tFixture extra 1\tFixture extra 0");
    // The same title filter gives all three extra windows, none, or only the newest, depending on
    // the two flags.
    EXPECT_EQ(strVar("g"), "");
    EXPECT_EQ(strVar("h"), "Fixture extra 2");
    EXPECT_EQ(strVar("i"), f.title + "|" + strVar("id"));
    EXPECT_EQ(strVar("p0"), strVar("id"));
    auto own = split(strVar("p1"), '\t');
    EXPECT_NE(std::find(own.begin(), own.end(), "Fixture extra 1"), own.end());
    EXPECT_NE(std::find(own.begin(), own.end(), f.title), own.end());
    std::string exe = strVar("x");
    // Only the last 15 characters are compared, so the directory part of the path does not matter.
    EXPECT_EQ(exe.substr(exe.size() - 15), "win_fixture.exe");
    EXPECT_EQ(intVar("dos"), 0);
    fails({{"WinItemizeEx('', 2, 0)", 1538},
           {"WinItemizeEx('', -1, 0)", 1538},
           {"WinItemizeEx('', 1, 2)", 1539},
           {"WinItemProcId(0, 0, 0)", 1583},
           {"WinItemProcId(1, 0, 0)", 1583},
           {"WinItemProcId(2, 16, 0)", 1585},
           {"WinItemProcId(2, -1, 0)", 1585},
           {"WinItemProcId(2, 0, 3)", 1586},
           {"WinItemProcId(2, 0, -1)", 1586}});
    // WinItemProcId accepts 15 but not 16 as its second argument and 2 but not 3 as its third, as
    // the failing cases above show; with these values the list is expected to be empty.
    ints({{"WinItemProcId(2, 15, 2) == ''", 1}});
    // The empty title names the script's own window, which is never closed.
    ints({{"WinExist('')", 1}, {"WinClose('')", 1}, {"WinExist('')", 1}, {"WinState('')", -1}});
    strings({{"WinName()", "Vorel"}});
}

// Waits: found, timed out, closed while waiting, and the close wait that
// runs out with the window still open.
TEST_F(WindowsTest, WaitsEndOrTimeOut) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Waits"));
    const std::string t = "'" + f.title + "'";
    // IntControl(70, 0, 0) is set at the start of this script and of the WinWaitClose run below,
    // where quick() is not used.
    run("IntControl(70, 0, 0)\na = WinWaitExist(" + t + ", 1)\nb = WinWaitExist('No such window at all', 0)\n"
        "c = WinWaitExist('', 5)\nd = WinWaitChild(" + t + ", 'clicks=', 1)\ne = WinWaitChild(" + t +
        ", 'No such child', 0)\nr = WinWaitReady(" + t + ", 2000)\ng = WinWaitClose(" + t + ", 0)\n"
        "h = WinWaitClose('No such window at all', 0)\nm = WinWaitExist('No such window at all', -5)\n");
    EXPECT_EQ(intVar("a"), 1);
    EXPECT_EQ(intVar("b"), 0);
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(intVar("d"), 1);
    EXPECT_EQ(intVar("e"), 0);
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(intVar("g"), 0);  // still open when the time ran out
    EXPECT_EQ(intVar("h"), 0);  // never seen
    // Among the cases above, 'a' finds an existing window, 'b' finds nothing with a zero timeout,
    // and 'c' shows the empty title is always present.
    EXPECT_EQ(intVar("m"), 0);  // below -1 counts as 0: one look
    // Closes the fixture two seconds into the 20-second WinWaitClose below, so the wait must end
    // with 1 well before its limit; the thread is joined after the run.
    std::thread closer([&] {
        Sleep(2000);
        PostMessageW(f.main, WM_CLOSE, 0, 0);
    });
    run("IntControl(70, 0, 0)\nw = WinWaitClose(" + t + ", 20)\n");
    closer.join();
    EXPECT_EQ(intVar("w"), 1);
    // A timeout of -1 waits without limit, so only the break ends this run and the line after it
    // never runs.
    double took = runWithBreak("x = WinWaitExist('No such window at all', -1)\nafter = 1\n", 300);
    EXPECT_FALSE(defined("after"));
    EXPECT_LT(took, 60.0);
}

// WinCloseNot closes every other visible window, comparing whole titles:
// a kept long title protects only its own window.
TEST_F(WindowsTest, CloseNotComparesWholeTitles) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    // Both titles start with the same 150 characters, so a comparison that looked at only part of
    // the titles could not tell them apart.
    std::string stem(150, 'L');
    // Copied, not taken by reference: the second start may reallocate fixtures_.
    Fixture keep = start(stem + unique(" keep"));
    HWND keepMain = keep.main, goneMain = start(stem + unique(" gone")).main;
    // Every other visible titled window is kept too.
    Collect col{{}, keepMain, goneMain};
    EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&col));
    std::string args = "'" + keep.title + "~'";
    for (const auto &t : col.titles)
        if (t.find('\'') == std::string::npos) args += ", '" + t + "~'";
    run("IntControl(70, 0, 1)\nr = WinCloseNot(" + args + ")\n");
    EXPECT_EQ(intVar("r"), 1);
    // The close is posted, so the test polls for up to 100 × 20 ms for the window to go.
    for (int i = 0; i < 100 && IsWindow(goneMain); ++i) Sleep(20);
    EXPECT_FALSE(IsWindow(goneMain));
    EXPECT_TRUE(IsWindow(keepMain));
    // An empty list, a trailing comma and a missing comma are each rejected with the same error.
    fails({{"WinCloseNot()", 2038}, {"WinCloseNot('a',)", 2038}, {"WinCloseNot('a' 'b')", 2038}});
}

// Wine's notepad: found by the title rules, typed into, placed, minimised
// and closed.
TEST_F(WindowsTest, Notepad) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    // Notepad's title begins "Untitled - N", so the prefix rule finds it, while the lower-case
    // 'untitled' does not.
    run(quick() + "IntControl(46, 9)\nRun('notepad.exe', '')\nw = WinWaitExist('~Notepad~', 20)\n"
        "e = WinExist('Untitled - N')\nx = WinExist('untitled')\nWinPlace(0, 0, 500, 500, '~Notepad~')\n"
        "p = WinPosition('~Notepad~')\nWinIconize('~Notepad~')\ns = WinState('~Notepad~')\nWinShow('~Notepad~')\n"
        "k = SendKeysTo('~Notepad~', 'Hi+x')\n");
    EXPECT_EQ(intVar("w"), 1);
    EXPECT_EQ(intVar("e"), 1);
    EXPECT_EQ(intVar("x"), 0);
    EXPECT_EQ(strVar("p"), "0,0,500,500");
    EXPECT_EQ(intVar("s"), 1);
    EXPECT_EQ(intVar("k"), 0);
    // The typed text is checked only when Notepad's window and its Edit child are found; "Hi+x"
    // types "HiX".
    HWND np = FindWindowW(nullptr, L"Untitled - Notepad");
    HWND edit = np ? FindWindowExW(np, nullptr, L"Edit", nullptr) : nullptr;
    if (edit) {
        EXPECT_EQ(textOf(edit), "HiX");
    }
    DWORD pid = 0;
    if (np) GetWindowThreadProcessId(np, &pid);
    // Terminates Notepad two seconds into the 20-second WinWaitClose below; pid stays 0 if the
    // window was not found.
    std::thread ender([pid] {
        Sleep(2000);
        if (HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            TerminateProcess(p, 0);
            CloseHandle(p);
        }
    });
    run("c = WinWaitClose('~Notepad~', 20)\n");
    ender.join();
    EXPECT_EQ(intVar("c"), 1);
    // Ends any Notepad process that is still running.
    run("TerminateApp('notepad.exe')\n");
}

// Key states, toggles and waiting for keys pressed by another thread.
TEST_F(WindowsTest, WaitingForKeys) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    start(unique("Wait keys"));
    // Returns a thread that waits half a second, presses each key 60 ms apart, then releases them
    // all in reverse order, so the keys are held down together.
    auto pressLater = [](std::vector<WORD> keys) {
        return std::thread([keys] {
            Sleep(500);
            for (WORD vk : keys) {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = vk;
                SendInput(1, &in, sizeof in);
                Sleep(60);
            }
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = *it;
                in.ki.dwFlags = KEYEVENTF_KEYUP;
                SendInput(1, &in, sizeof in);
            }
        });
    };
    std::thread t1 = pressLater({VK_F9});
    run("a = WaitForKey('{F8}', '{F9}', '', '{F10}', 'x')\n");
    t1.join();
    // F9 is the second of the five arguments, so WaitForKey returns 2; the empty third argument is
    // allowed here.
    EXPECT_EQ(intVar("a"), 2);
    std::thread t2 = pressLater({VK_SHIFT, 'A'});
    run("b = WaitForKeyEx(StrCat('a', @TAB, '{F9}', @TAB, '+a'), 5)\n");
    t2.join();
    // The list is tab-separated and '+a' is its third entry, so holding Shift and then pressing A
    // gives 3.
    EXPECT_EQ(intVar("b"), 3);
    ints({{"WaitForKeyEx('{F9}', 0)", 0},
          {"WaitForKeyEx('{F9}', 0.3)", 0},
          {"IsKeyDown(@SHIFT)", 0},
          {"IsKeyDown(@CTRL)", 0},
          {"KeyToggleGet(@SCROLLLOCK)", 0},
          {"KeyToggleSet(276, 1)", 0},  // names no key: Caps Lock (20 = 276 - 256) stays off
          {"KeyToggleGet(@CAPSLOCK)", 0},
          {"KeyToggleGet(0)", 0},
          {"KeyToggleGet(255)", 0},
          {"MouseMove(2147483647, -2147483647, '', '')", 1}});
    // An unknown name, Caps Lock, left Alt, two keys in one entry and an all-empty list are all
    // rejected with the same error.
    fails({{"WaitForKeyEx('{NOSUCH}', 0)", 3123},
           {"WaitForKeyEx('{CAPSLOCK}', 0)", 3123},
           {"WaitForKeyEx('{LALT}', 0)", 3123},
           {"WaitForKeyEx('ab', 0)", 3123},
           {"WaitForKey('', '', '', '', '')", 3123},
           {"WaitForKey('{NUMPAD~}', '', '', '', '')", 3123}});
    // 100 keys are taken, 101 are not.
    std::string keys100, keys101;
    // Builds 100 tab-separated "{F9}" entries; a zero timeout makes the accepted list give 0 at
    // once, while the 101st entry makes the call fail.
    for (int i = 0; i < 100; ++i) keys100 += (i ? "\t" : "") + std::string("{F9}");
    keys101 = keys100 + "\t{F9}";
    run("n = StrReplace('" + keys100 + "', '\t', @TAB)\nr = WaitForKeyEx(n, 0)\n");
    EXPECT_EQ(intVar("r"), 0);
    run("n = StrReplace('" + keys101 + "', '\t', @TAB)\nr = WaitForKeyEx(n, 0)\n");
    EXPECT_EQ(last().finalError, 3123);
}

// The functions that report on the system, and those the family names
// without describing them further.
TEST_F(WindowsTest, SystemFactsAndOtherFunctions) {
    int bits = 0, planes = 0;
    {
        HDC dc = GetDC(nullptr);
        bits = GetDeviceCaps(dc, BITSPIXEL);
        planes = GetDeviceCaps(dc, PLANES);
        ReleaseDC(nullptr, dc);
    }
    int64_t total = (int64_t)bits * planes;
    // Colours are 2 to the power of bits × planes, capped at 0x7FFFFFFF: 16 bits on one plane give
    // 65536, and 32 bits give the cap.
    int32_t colours = total >= 31 ? 0x7FFFFFFF : (int32_t)(1LL << total);
    ints({{"WinConfig()", 45},
          {"WinMetrics(0)", GetSystemMetrics(0)},
          {"WinMetrics(1)", GetSystemMetrics(1)},
          {"WinMetrics(-1)", colours},
          {"WinMetrics(-2)", 2},
          {"WinMetrics(-3)", 1},
          {"WinMetrics(-4)", 2},
          {"WinMetrics(-7)", 0},
          {"WinVersion(4)", 2},
          {"WinVersion(10)", 1},
          {"WinResources(0)", 100},
          {"WinResources(2)", 100},
          {"WinHelp('x.hlp', 'quit', '')", 1},
          {"WinArrange(4)", 1},
          {"WinParmSet(2, WinParmGet(1), 0)", 1},
          {"WinParmGet(1) == 0 || WinParmGet(1) == 1", 1}});
    // Dialog base units: the high word divided by 8 and the low word divided by 4.
    floats({{"WinMetrics(-5)", HIWORD(GetDialogBaseUnits()) / 8.0}, {"WinMetrics(-6)", LOWORD(GetDialogBaseUnits()) / 4.0}});
    run("s = WinSysInfo()\nv = WinVersion(5)\nsp = WinVersion(3)\n");
    // WinSysInfo is expected to give nine tab-separated fields.
    EXPECT_EQ(split(strVar("s"), '\t').size(), 9u);
    EXPECT_EQ(strVar("v").substr(0, 2), "2-");
    EXPECT_TRUE(strVar("sp").empty() || strVar("sp")[0] != ' ');
    fails({{"WinMetrics(-8)", 3124},
           {"WinVersion(11)", 1567},
           {"WinHelp('x.hlp', 'NOSUCH', '')", 1890},
           {"WinArrange(0)", 1891},
           {"WinArrange(5)", 1891},
           {"WinParmGet(99999)", 1892},
           {"WinResources(5)", 1893},
           {"WinResources(-1)", 1893},
           {"Snapshot(3)", 1894},
           {"Snapshot(-1)", 1894}});
}

TEST_F(WindowsTest, MessagesFindWindowAndChildren) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    Fixture &f = start(unique("Messages"));
    const std::string t = "'" + f.title + "'";
    run(quick() + "a = FindWindow('VorelFixture')\nn = SendMessageW(" + t + ", 14, 0, 0)\n"
        "SendMessageA(" + t + ", 12, 0, 'Set by A " + f.title + "')\nb = WinExist('Set by A " + f.title + "~')\n"
        "z = SendMessageW('No such window at all', 14, 0, 0)\n"
        "c = WinExistChild('Set by A', '&Press')\nd = WinExistChild('Set by A', 'Press')\n"
        "g = WinActivChild('Set by A', '&Press Me~')\nk = SendKeysChild('Set by A', '~clicks', '')\n"
        "q = FindWindow('NoSuchClassAtAll')\nshot = Snapshot(0)\n"
        "g1 = SendMessageW(" + t + ", 13, 100, 5)\nt2 = WinGetActive()\ng2 = SendMessageW(WinGetActive(), 13, 200000, 'x')\n"
        "g3 = SendMessageA(WinGetActive(), 13, 100, 'x')\ng4 = SendMessageW(WinGetActive(), 176, 5, 0)\n");
    EXPECT_EQ(strVar("a"), f.title);
    // Message 14 sent to the fixture is expected to return its title's length in characters.
    EXPECT_EQ(intVar("n"), (int)f.title.size());
    EXPECT_EQ(intVar("b"), 1);
    EXPECT_EQ(intVar("z"), 0);
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(intVar("d"), 0);
    EXPECT_EQ(intVar("g"), 1);
    EXPECT_EQ(intVar("k"), 0);
    EXPECT_EQ(strVar("q"), "");
    // c and d show a child name must keep its ampersand, and g shows a trailing tilde works for
    // child names too.
    EXPECT_EQ(intVar("shot"), 1);
    // An integer where a pointer belongs is not sent; a text request writes
    // into room of the engine's own, however large its size.
    EXPECT_EQ(intVar("g1"), 0);
    // The text request is answered with the active window's title length even when the size given
    // is 200000.
    EXPECT_EQ(intVar("g2"), (int)strVar("t2").size());
    EXPECT_EQ(intVar("g3"), (int)strVar("t2").size());
    EXPECT_EQ(intVar("g4"), 0);
}

// The enumeration call-backs are exported under their own names, each
// title-based one with its UTF-16 twin.
TEST_F(WindowsTest, EnumerationCallbacksAreExported) {
    // vorelrt.dll is already loaded in the test process, so GetModuleHandleA finds it without
    // loading it.
    HMODULE dll = GetModuleHandleA("vorelrt.dll");
    ASSERT_TRUE(dll);
    const char *names[] = {"WinEnumFuncx",      "WinEnumFuncxW",      "WinEnumDaChild",   "WinEnumDaChildW",
                           "WinEnumItem",       "WinEnumItemW",       "WinEnumItemAndId", "WinEnumItemAndIdW",
                           "WinEnumFromProcId", "WinEnumFromProcIdW", "WinEnumClose",     "WinEnumCloseW",
                           "WinEnumChildClasses", "WinEnumXXXIcon"};
    for (const char *n : names) EXPECT_TRUE(GetProcAddress(dll, n)) << n;
    // The export is cast through void * to turn the FARPROC into the WNDENUMPROC type that
    // EnumWindows takes.
    auto icon = reinterpret_cast<WNDENUMPROC>(reinterpret_cast<void *>(GetProcAddress(dll, "WinEnumXXXIcon")));
    ASSERT_TRUE(icon);
    EXPECT_EQ(EnumWindows(icon, 0), TRUE);  // never stops the enumeration
}
