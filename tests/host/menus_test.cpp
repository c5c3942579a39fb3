// Menu files through the host entry points: menus built from files of the
// test checked entry by entry with the menu API, descriptions, hot keys and
// the commands they post, extracted code run as a script, changed files,
// and the faults of a bad file (reported, nothing left behind).
#include "host_fixture.h"

using vorel_test::toAnsi;

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using LoadFn = HMENU(__stdcall *)(HGLOBAL, HWND, int, int, VorelMenuState *, const char *, VorelHotKeyTable *,
                                  UINT_PTR);
using ParseFn = HGLOBAL(__stdcall *)(HGLOBAL, HWND, int, int, int, int, VorelMenuState *, const char *);
using SelectFn = int(__stdcall *)(HGLOBAL, HWND, DWORD, HMENU, int, int, char *, int, VorelMenuState *, int);
using HotKeyFn = int(__stdcall *)(HGLOBAL, HWND, UINT, WPARAM, VorelHotKeyTable *);

struct Entry {
    std::string text;
    UINT id;        // command, or -1 for a pop-up
    UINT type;      // MFT_ flags
};

class MenusTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        HMODULE m = host().module();
        load_ = reinterpret_cast<LoadFn>(reinterpret_cast<void *>(GetProcAddress(m, "LoadStandardMenu")));
        parse_ = reinterpret_cast<ParseFn>(reinterpret_cast<void *>(GetProcAddress(m, "ParseStandardMenu")));
        select_ = reinterpret_cast<SelectFn>(reinterpret_cast<void *>(GetProcAddress(m, "MenuSelectProcessing")));
        hotKey_ = reinterpret_cast<HotKeyFn>(reinterpret_cast<void *>(GetProcAddress(m, "HotKeyCheck")));
        ASSERT_TRUE(load_ && parse_ && select_ && hotKey_);
    }

    std::string writeMenu(const std::string &name, const std::string &text) {
        std::string path = tempDir() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    VorelMenuState state(const std::string &path, uint16_t index = 0) {
        VorelMenuState s{};
        strncpy(s.fileName, path.c_str(), sizeof s.fileName - 1);
        s.menuIndex = index;
        return s;
    }
    HMENU load(VorelMenuState &s, UINT_PTR mode = 0, int first = 100, int last = 200) {
        return load_(host().context(), host().window(), first, last, &s, "Menu test", &keys_, mode);
    }
    // The code of `item` (or the start-up code), "<0>" for none, "<-1>" for a changed file.
    std::string parse(VorelMenuState &s, int item, bool startup = false) {
        HGLOBAL h = parse_(host().context(), host().window(), item, startup ? 1 : 0, 100, 0, &s, "Menu test");
        if (!h) return "<0>";
        if (h == (HGLOBAL)(intptr_t)-1) return "<-1>";
        std::string code(static_cast<const char *>(GlobalLock(h)));
        GlobalUnlock(h);
        GlobalFree(h);
        return code;
    }
    int select(DWORD itemAndFlags, HMENU menu, std::string &text, VorelMenuState *s, int useGiven = 1) {
        char buf[300];
        memset(buf, 'x', sizeof buf);
        int r = select_(host().context(), host().window(), itemAndFlags, menu, 100, 200, buf, sizeof buf, s, useGiven);
        text = buf;
        return r;
    }
    static std::vector<Entry> entries(HMENU m) {
        std::vector<Entry> out;
        int n = GetMenuItemCount(m);
        for (int i = 0; i < n; ++i) {
            char text[100] = "";
            MENUITEMINFOA mi{};
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
            mi.dwTypeData = text;
            mi.cch = sizeof text;
            GetMenuItemInfoA(m, (UINT)i, TRUE, &mi);
            out.push_back({text, mi.hSubMenu ? (UINT)-1 : mi.wID, mi.fType});
        }
        return out;
    }
    std::vector<int> dialogNumbersSince(size_t mark) {
        std::vector<int> ids;
        for (const auto &d : host().dialogsSince(mark)) ids.push_back(codeOf(d.text));
        return ids;
    }
    // The message number of a box's text, by the texts of the string table.
    int codeOf(const std::string &text) {
        for (int id : {502, 503, 504, 512, 514, 515, 519, 520, 521, 522, 527, 528, 579, 580, 581, 599})
            if (text.rfind(host().loadString((UINT)id), 0) == 0) return id;
        return 0;
    }

    LoadFn load_ = nullptr;
    ParseFn parse_ = nullptr;
    SelectFn select_ = nullptr;
    HotKeyFn hotKey_ = nullptr;
    VorelHotKeyTable keys_{};
};

const char kMenu[] =
    "\tstartup = 1\n"
    "; a comment\n"
    "&File\n"
    " &Open\\^O ; Opens a file\n"
    "\topened = 1\n"
    "    also = 2\n"
    " _Quit\\!{F4}\n"
    "\tquit = 1\n"
    "&Edit ; Editing \n"
    "\tedit = 1\n"
    "|Help ; Get help\n"
    " About ; ^\n"
    "   About this program  \n"
    "\tabout = 1\n"
    " Deeper\n"
    "  Deepest\n"
    "   Leaf\\{F5}\n"
    "\tleaf = 1\n"
    "@Hidden\\^H\n"
    "\thidden = 1";

TEST_F(MenusTest, BuildsTheTreeEntryByEntry) {
    VorelMenuState s = state(writeMenu("m.mnu", kMenu));
    HMENU top = load(s);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(s.lastItem, 105);
    EXPECT_NE(s.fileDate, 0);
    auto t = entries(top);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "&File");
    EXPECT_EQ(t[0].id, (UINT)-1);
    EXPECT_EQ(t[1].text, "&Edit");
    EXPECT_EQ(t[1].id, 102u);
    EXPECT_EQ(t[2].text, "Help");
    EXPECT_TRUE(t[2].type & MFT_MENUBARBREAK);  // "|" starts a new column
    auto file = entries(GetSubMenu(top, 0));
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0].text, "&Open\tCtrl+O");
    EXPECT_EQ(file[0].id, 100u);
    EXPECT_TRUE(file[1].type & MFT_SEPARATOR);
    EXPECT_EQ(file[2].text, "Quit\tAlt+{F4}");
    EXPECT_EQ(file[2].id, 101u);
    auto help = entries(GetSubMenu(top, 2));
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].text, "About");
    EXPECT_EQ(help[0].id, 103u);
    EXPECT_EQ(help[1].text, "Deeper");
    auto deepest = entries(GetSubMenu(GetSubMenu(GetSubMenu(top, 2), 1), 0));
    ASSERT_EQ(deepest.size(), 1u);
    EXPECT_EQ(deepest[0].text, "Leaf\t{F5}");
    EXPECT_EQ(deepest[0].id, 104u);
    // The hidden item has its number and its hot key, and is not shown.
    ASSERT_EQ(keys_.count, 4u);
    const VorelHotKey want[] = {{0x404F, 100}, {0x3073, 101}, {0x1074, 104}, {0x4048, 105}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(keys_.keys[i].code, want[i].code) << i;
        EXPECT_EQ(keys_.keys[i].item, want[i].item) << i;
    }
    DestroyMenu(top);

    // A menu bar: level-1 leaves show their hot key after a blank.
    VorelMenuState bar = state(writeMenu("bar.mnu", "Go\\^G\n\tgo = 1\n|Stop\n\tstop = 1\n"));
    HMENU b = load(bar, 1);
    ASSERT_NE(b, nullptr);
    auto be = entries(b);
    ASSERT_EQ(be.size(), 2u);
    EXPECT_EQ(be[0].text, "Go Ctrl+G");
    EXPECT_TRUE(be[1].type & MFT_MENUBARBREAK);
    DestroyMenu(b);

    // Appended to a menu of the host's.
    HMENU own = CreatePopupMenu();
    AppendMenuA(own, MF_STRING, 1, "Host item");
    VorelMenuState app = state(writeMenu("app.mnu", "One\n\tone = 1\n"));
    EXPECT_EQ(load(app, (UINT_PTR)own), own);
    auto oe = entries(own);
    ASSERT_EQ(oe.size(), 2u);
    EXPECT_EQ(oe[1].text, "One");
    DestroyMenu(own);
}

TEST_F(MenusTest, TitlesAndLineClasses) {
    std::string longTitle(45, 'T');
    VorelMenuState s = state(writeMenu("t.mnu", longTitle + "\n\tx = 1\nTab\there ; d\n     five = 1\n\ty = 2\n"));
    HMENU top = load(s);
    ASSERT_NE(top, nullptr);
    auto t = entries(top);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, std::string(38, 'T'));  // cut to 38
    EXPECT_EQ(t[1].text, "Tab here");            // tabs in a title become blanks
    // Five blanks make a code line.
    EXPECT_EQ(parse(s, 101), "     five = 1\n\ty = 2\n");
    DestroyMenu(top);
}

// A UTF-16 file (with its byte-order mark) and #include lines are prepared
// like a script: converted, expanded, then walked.
TEST_F(MenusTest, Utf16AndIncludedFiles) {
    std::wstring w = L"\uFEFFCaf\u00E9 ; d\u00E9j\u00E0\r\n\tcafe = 1\r\n#include \"part.mnu\"\r\n";
    writeMenu("part.mnu", "Part\n\tpart = 1\n");
    std::string path = tempDir() + "w.mnu";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(w.data()), w.size() * 2);
    VorelMenuState s = state(path);
    HMENU top = load(s);
    ASSERT_NE(top, nullptr);
    auto t = entries(top);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, toAnsi(L"Caf\u00E9"));
    EXPECT_EQ(t[1].text, "Part");
    std::string text;
    EXPECT_EQ(select(MAKELONG(100, 0), top, text, &s), 1);
    EXPECT_EQ(text, toAnsi(L"d\u00E9j\u00E0"));
    run(parse(s, 101));
    EXPECT_EQ(intVar("part"), 1);
    DestroyMenu(top);
}

TEST_F(MenusTest, CodeOfItemsRunsAsScript) {
    VorelMenuState s = state(writeMenu("m.mnu", kMenu));
    HMENU top = load(s);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(parse(s, 100), "\topened = 1\n    also = 2\n");
    EXPECT_EQ(parse(s, 103), "\tabout = 1\n");
    EXPECT_EQ(parse(s, 105), "\thidden = 1");  // to the end of the file
    EXPECT_EQ(parse(s, 0, true), "\tstartup = 1\n");
    std::string code = parse(s, 101);
    run(code + "\n" + parse(s, 104));
    EXPECT_EQ(intVar("quit"), 1);
    EXPECT_EQ(intVar("leaf"), 1);
    // No such item: reported, nothing returned.
    size_t mark = host().dialogMark();
    EXPECT_EQ(parse(s, 150), "<0>");
    EXPECT_EQ(dialogNumbersSince(mark), std::vector<int>{527});
    // A file that begins with a title has no start-up code, and says nothing.
    VorelMenuState plain = state(writeMenu("p.mnu", "One\n\tone = 1\n"));
    HMENU p = load(plain);
    mark = host().dialogMark();
    EXPECT_EQ(parse(plain, 0, true), "<0>");
    EXPECT_TRUE(host().dialogsSince(mark).empty());
    DestroyMenu(p);
    DestroyMenu(top);
}

TEST_F(MenusTest, Descriptions) {
    VorelMenuState s = state(writeMenu("m.mnu", kMenu));
    HMENU top = load(s);
    ASSERT_NE(top, nullptr);
    std::string text;
    EXPECT_EQ(select(MAKELONG(100, 0), top, text, &s), 1);
    EXPECT_EQ(text, "Opens a file");
    EXPECT_EQ(select(MAKELONG(102, 0), top, text, &s), 1);
    EXPECT_EQ(text, "Editing");
    EXPECT_EQ(select(MAKELONG(103, 0), top, text, &s), 1);
    EXPECT_EQ(text, "About this program");  // the line after "^"
    EXPECT_EQ(select(MAKELONG(101, 0), GetSubMenu(top, 0), text, &s), 1);
    EXPECT_EQ(text, "\"Quit\" menu item");  // no description: the entry's own text
    EXPECT_EQ(select(MAKELONG(250, 0), top, text, &s), 4);
    EXPECT_EQ(select(MAKELONG(0, 0), top, text, &s), 5);
    EXPECT_EQ(select(0xFFFF0000, nullptr, text, &s), 0);
    EXPECT_EQ(text, "");
    // Pop-ups: by position in the given menu, or by the low 16 bits of the
    // pop-up's handle; described under the whole handle.
    EXPECT_EQ(select(MAKELONG(2, MF_POPUP), top, text, &s), 1);
    EXPECT_EQ(text, "Get help");
    EXPECT_EQ(select(MAKELONG(0, MF_POPUP), top, text, &s), 3);
    EXPECT_EQ(text, "\"File\" popup menu");
    HMENU help = GetSubMenu(top, 2);
    EXPECT_EQ(select(MAKELONG((uintptr_t)help & 0xFFFF, MF_POPUP), nullptr, text, &s, 0), 3);
    HWND w = host().window();
    HMENU old = GetMenu(w);
    if (SetMenu(w, top)) {
        EXPECT_EQ(select(MAKELONG((uintptr_t)help & 0xFFFF, MF_POPUP), nullptr, text, &s, 0), 1);
        EXPECT_EQ(text, "Get help");
        SetMenu(w, old);
    }
    // A second menu file keeps its own descriptions; reloading it leaves
    // the first one's alone.
    VorelMenuState s2 = state(writeMenu("n.mnu", "Other ; theirs\n\to = 1\n"), 1);
    HMENU top2 = load(s2, 0, 300, 400);
    ASSERT_NE(top2, nullptr);
    HMENU top3 = load(s2, 0, 300, 400);
    ASSERT_NE(top3, nullptr);
    char buf[100];
    EXPECT_EQ(select_(host().context(), w, 300, top3, 300, 400, buf, sizeof buf, &s2, 1), 1);
    EXPECT_STREQ(buf, "theirs");
    EXPECT_EQ(select(MAKELONG(100, 0), top, text, &s), 1);
    EXPECT_EQ(text, "Opens a file");
    // The buffer is never overrun.
    char small[6];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(select_(host().context(), w, 100, top, 100, 200, small, 5, &s, 1), 1);
    EXPECT_STREQ(small, "Open");
    EXPECT_EQ(small[5], 'x');
    DestroyMenu(top);
    DestroyMenu(top2);
    DestroyMenu(top3);
}

TEST_F(MenusTest, HotKeysPostCommands) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    VorelMenuState s = state(writeMenu("m.mnu", kMenu));
    HMENU top = load(s);
    ASSERT_NE(top, nullptr);
    HWND target = CreateWindowA("STATIC", "target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    BYTE keys[256] = {};
    struct Case {
        BYTE modifier;  // virtual key held down (0: none)
        UINT message;
        WPARAM key;
        int hit;
        UINT item;
    };
    const Case cases[] = {
        {0, WM_KEYDOWN, VK_F5, 1, 104},
        {0, WM_KEYDOWN, VK_F4, 0, 0},
        {VK_MENU, WM_SYSKEYDOWN, VK_F4, 1, 101},  // Alt combinations come as system keys
        {VK_MENU, WM_KEYDOWN, VK_F4, 1, 101},
        {VK_CONTROL, WM_CHAR, 15, 1, 100},        // Ctrl+O as the character 15
        {VK_CONTROL, WM_CHAR, 'h', 1, 105},
        {0, WM_CHAR, 'o', 0, 0},
        {VK_CONTROL, WM_KEYDOWN, VK_CONTROL, 0, 0},  // a modifier on its own never matches
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.message) + " " + std::to_string(k.key));
        memset(keys, 0, sizeof keys);
        if (k.modifier) keys[k.modifier] = 0x80;
        SetKeyboardState(keys);
        EXPECT_EQ(hotKey_(host().context(), target, k.message, k.key, &keys_), k.hit);
        MSG m;
        bool posted = PeekMessageA(&m, target, WM_COMMAND, WM_COMMAND, PM_REMOVE) != 0;
        EXPECT_EQ(posted, k.hit == 1);
        if (posted) {
            EXPECT_EQ(m.wParam, k.item);
        }
    }
    memset(keys, 0, sizeof keys);
    SetKeyboardState(keys);
    // A disabled window gets nothing, but the key is still the item's.
    EnableWindow(target, FALSE);
    EXPECT_EQ(hotKey_(host().context(), target, WM_KEYDOWN, VK_F5, &keys_), 1);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, target, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    DestroyWindow(target);
    DestroyMenu(top);
}

// At most 100 hot keys per table, further ones ignored.
TEST_F(MenusTest, HotKeyTableLimit) {
    std::string text;
    for (int i = 0; i < 101; ++i) text += "I" + std::to_string(i) + "\\{F1}\n\tx = 1\n";
    VorelMenuState s = state(writeMenu("k.mnu", text));
    HMENU top = load(s, 0, 100, 300);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(keys_.count, 100u);
    EXPECT_EQ(keys_.keys[99].item, 199);
    EXPECT_EQ(s.lastItem, 200);
    DestroyMenu(top);
}

TEST_F(MenusTest, BadFilesAreReportedAndLeaveNothingBehind) {
    struct Case {
        std::string text;
        std::vector<int> dialogs;
        int entries;  // of the menu returned, -1 none returned
    };
    const std::vector<Case> cases = {
        {" Sub\n\tx = 1\n", {512, 502}, 0},
        {"A\n   Deep\n\tx = 1\n", {514, 502}, 0},
        {"A\n B\n\tx = 1\n   Deep\n", {520, 502}, 1},  // the pop-up built so far is in the menu
        {"A\n\tx = 1\n B\n", {515, 502}, 1},
        {"A\n B\n  C\n   D\n\tx = 1\nE\n\ty = 1\n", {}, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        VorelMenuState s = state(writeMenu("bad.mnu", k.text));
        size_t mark = host().dialogMark();
        HMENU top = load(s);
        EXPECT_EQ(dialogNumbersSince(mark), k.dialogs);
        ASSERT_EQ(top != nullptr, k.entries >= 0);
        if (top) {
            EXPECT_EQ(GetMenuItemCount(top), k.entries);
            DestroyMenu(top);
        }
    }
    // Code of an item before a bad line still comes out; asking past it
    // names the line.
    {
        VorelMenuState bad = state(writeMenu("bad2.mnu", "A\n\tx = 1\n   Deep\n"));
        HMENU bm = load(bad);
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(parse(bad, 100), "\tx = 1\n");
        size_t at = host().dialogMark();
        EXPECT_EQ(parse(bad, 150), "<0>");
        auto d = host().dialogsSince(at);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(codeOf(d[0].text), 527);
        EXPECT_NE(d[0].text.find("   Deep"), std::string::npos);
        DestroyMenu(bm);
    }
    // Too many items: nothing stays, hot keys and descriptions included.
    keys_.count = 0;
    VorelMenuState s = state(writeMenu("many.mnu", "A ; da\n\ta = 1\nB\\{F2}\n\tb = 1\nC\\{F3}\n\tc = 1\n"));
    size_t mark = host().dialogMark();
    EXPECT_EQ(load(s, 0, 100, 101), nullptr);
    EXPECT_EQ(dialogNumbersSince(mark), std::vector<int>{599});
    EXPECT_EQ(keys_.count, 0u);
    EXPECT_FALSE(var("%ma100").has_value() && var("%ma100")->kind != VK_UNDEF);
    // Into a host's menu: its own entries stay, the file's go.
    HMENU own = CreatePopupMenu();
    AppendMenuA(own, MF_STRING, 1, "Host item");
    EXPECT_EQ(load(s, (UINT_PTR)own, 100, 101), nullptr);
    EXPECT_EQ(GetMenuItemCount(own), 1);
    DestroyMenu(own);
    // A file that is not there.
    VorelMenuState missing = state(tempDir() + "none.mnu");
    mark = host().dialogMark();
    EXPECT_EQ(load(missing), nullptr);
    EXPECT_EQ(dialogNumbersSince(mark), std::vector<int>{504});
    // "^" on the last line and an over-long line are bounded.
    VorelMenuState edge = state(writeMenu("edge.mnu", "A\n\tx = 1\nB ; ^"));
    HMENU e = load(edge);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(GetMenuItemCount(e), 2);
    DestroyMenu(e);
    VorelMenuState longLine = state(writeMenu("long.mnu", "A\n\tx = \"" + std::string(5000, 'q') + "\"\nB\n\ty = 1\n"));
    HMENU l = load(longLine);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(GetMenuItemCount(l), 2);
    // Code lines reach the run whole; the run's own line limit applies.
    EXPECT_EQ(parse(longLine, 100).size(), 5008u);
    DestroyMenu(l);
}

// Unattended, a failure's box is written out, not shown. The host calls in
// from its call-back, in the middle of a run, as a menu host does.
TEST_F(MenusTest, UnattendedFailuresShowNothing) {
    host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1);
    VorelMenuState missing = state(tempDir() + "none.mnu");
    VorelMenuState good = state(writeMenu("g.mnu", "Item ; described\n\tx = 1\n"));
    HMENU fromRun = nullptr;
    VorelKeyword kw{};
    kw.kind = 4;  // a command written without parentheses
    std::strcpy(kw.name, "loadmenus");
    kw.nameLen = static_cast<uint16_t>(std::strlen(kw.name));
    host().setKeywords({kw});
    host().setKeywordHandler([&](const vorel::HostKeywordCall &) {
        EXPECT_EQ(load(missing), nullptr);
        fromRun = load(good);
        return 0L;
    });
    const vorel::RunResult &r = run("before = 1\nloadmenus\nafter = 1\n");
    EXPECT_TRUE(r.dialogs.empty());
    bool written = false;
    for (const auto &n : r.notifications)
        if (n.text.find(host().loadString(504)) != std::string::npos) written = true;
    EXPECT_TRUE(written);
    EXPECT_EQ(intVar("after"), 1);
    ASSERT_NE(fromRun, nullptr);
    std::string text;
    EXPECT_EQ(select(MAKELONG(100, 0), fromRun, text, &good), 1);
    EXPECT_EQ(text, "described");
    DestroyMenu(fromRun);
}

TEST_F(MenusTest, ChangedFileAsksForReload) {
    std::string path = writeMenu("m.mnu", "A\n\ta = 1\n");
    VorelMenuState s = state(path);
    HMENU top = load(s);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(parse(s, 100), "\ta = 1\n");
    // Rewritten at once: within the same two seconds of a DOS time.
    writeMenu("m.mnu", "A\n\ta = 22\n");
    size_t mark = host().dialogMark();
    EXPECT_EQ(parse(s, 100), "<-1>");
    EXPECT_EQ(dialogNumbersSince(mark), std::vector<int>{528});
    DestroyMenu(top);
    top = load(s);
    EXPECT_EQ(parse(s, 100), "\ta = 22\n");
    DestroyMenu(top);
}

}  // namespace
