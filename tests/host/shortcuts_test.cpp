// Shortcut files written through the engine and read back through it, the
// system's shell link object and the file's own header; and the shell
// folders ShortcutDir names.
#include "host_fixture.h"

#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace {

// Each test drives the engine through a script and checks a shortcut from up to three sides: the
// engine's own ShortcutInfo, systemRead, and the raw header bytes read by header.
class ShortcutsTest : public HostFixture {
protected:
    // Wraps text in single quotes so that it can be pasted into a script as a string literal;
    // nothing inside is escaped.
    static std::string q(const std::string &s) { return "'" + s + "'"; }

    // What the system's own shell link object reads from the file.
    struct Read {
        std::string target, args, folder;
        WORD hotkey = 0;
        bool ok = false;
    };
    // Reads the file through the system shell link object. Any failure to create the object, get
    // its IPersistFile or load the file returns ok false with every string empty and hotkey 0.
    static Read systemRead(const std::string &link) {
        Read r;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IShellLinkA *sl = nullptr;
        IPersistFile *pf = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       reinterpret_cast<void **>(&sl))) &&
            SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&pf)))) {
            // Copies each char into one wchar_t, so only ASCII paths keep their meaning.
            std::wstring w(link.begin(), link.end());
            if (SUCCEEDED(pf->Load(w.c_str(), STGM_READ))) {
                // The buffer is larger than MAX_PATH so that arguments of up to 1023 characters
                // fit. GetPath and GetWorkingDirectory are still capped at MAX_PATH, while
                // GetArguments gets the whole buffer.
                char buf[1100] = {};
                // SLGP_RAWPATH asks for the stored path as written, without expanding environment
                // strings, so it can be compared with the target the script gave.
                sl->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH);
                r.target = buf;
                sl->GetArguments(buf, sizeof buf);
                r.args = buf;
                sl->GetWorkingDirectory(buf, MAX_PATH);
                r.folder = buf;
                // The low byte of the hot key is the virtual key and the high byte holds the
                // HOTKEYF modifier bits.
                sl->GetHotkey(&r.hotkey);
                r.ok = true;
            }
        }
        if (pf) pf->Release();
        if (sl) sl->Release();
        // Balances the CoInitializeEx at the top, so each call leaves the thread's COM state as it
        // found it.
        CoUninitialize();
        return r;
    }
    // The show command and flags of the file's header.
    std::pair<DWORD, DWORD> header(const std::string &name) {
        std::string b = readBytes(name);
        // 0x4C (76) is the fixed header size of a shell link file. Anything shorter yields {0, 0},
        // which matches no show command the tests expect.
        if (b.size() < 0x4C) return {0, 0};
        // Returns the show command from offset 0x3C as first and the link flags from offset 0x14
        // as second, read in host byte order.
        return {*reinterpret_cast<const DWORD *>(b.data() + 0x3C), *reinterpret_cast<const DWORD *>(b.data() + 0x14)};
    }
    // Joins the fields with a tab between each pair. An empty first field still gets its
    // separator, because only the first element skips it: tabs({"", "x"}) gives "\tx".
    static std::string tabs(std::initializer_list<std::string> fields) {
        std::string out;
        for (const auto &f : fields) out += (out.empty() && &f == fields.begin() ? "" : "\t") + f;
        return out;
    }
};

TEST_F(ShortcutsTest, MakeExtraEditAndInfoRoundTrip) {
    std::string link = path("one.lnk"), target = path("prog.exe"), icon = path("icons.dll");
    // The target only has to exist, so two bytes are enough.
    writeBytes("prog.exe", "MZ");
    // @zoomed is stored as SW_SHOWMAXIMIZED and reported by ShortcutInfo as show mode 3.
    run("a = ShortcutMake(" + q(link) + ", " + q(target) + ", '-x \"two words\"', " + q(tempDir()) + ", @zoomed)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 1);
    Read r = systemRead(link);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.target, target);
    EXPECT_EQ(r.args, "-x \"two words\"");
    EXPECT_EQ(r.folder, tempDir());
    EXPECT_EQ(header("one.lnk").first, (DWORD)SW_SHOWMAXIMIZED);
    // ShortcutInfo's nine fields are target, parameters, folder, show mode, description, hot key,
    // icon file, icon index and run-as flag. Fields not yet set read as empty strings or 0.
    std::string made = tabs({target, "-x \"two words\"", tempDir(), "3", "", "", "", "0", "0"});
    strings({{"ShortcutInfo(" + q(link) + ")", made}});

    // Description, hot key, icon and the run-as flag.
    run("b = ShortcutExtra(" + q(link) + ", 'The description', '^!k', " + q(icon) + ", -3, 1)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("b"), 1);
    // '^!k' becomes Ctrl and Alt in the high byte and the uppercase key 'K' in the low byte.
    EXPECT_EQ(systemRead(link).hotkey, (WORD)((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'K'));
    EXPECT_EQ(header("one.lnk").first, (DWORD)SW_SHOWMAXIMIZED);  // kept
    // Bit 0x2000 of the header flags is the run-as-user flag, set here by the last argument 1.
    EXPECT_EQ(header("one.lnk").second & 0x2000, 0x2000u);
    std::string extra = tabs({target, "-x \"two words\"", tempDir(), "3", "The description", "^!K", icon, "-3", "1"});
    strings({{"ShortcutInfo(" + q(link) + ")", extra}});

    // Edit: a blank target and show mode 0 keep theirs; the other fields
    // take what is given; flags left out stay.
    ints({{"ShortcutEdit(" + q(link) + ", '', 'new', '', 0)", 1}});
    // The blank target and show mode 0 keep the earlier values. The blank folder replaces the old
    // one with empty, and the extra fields stay.
    strings({{"ShortcutInfo(" + q(link) + ")", tabs({target, "new", "", "3", "The description", "^!K", icon, "-3", "1"})}});
    ints({{"ShortcutEdit(" + q(link) + ", " + q(path("other.exe")) + ", '', 'C:\\', @icon, 0)", 1}});
    strings({{"ShortcutInfo(" + q(link) + ")",
              tabs({path("other.exe"), "", "C:\\", "1", "The description", "^!K", icon, "-3", "0"})}});
    EXPECT_EQ(header("one.lnk").second & 0x2000, 0u);
    EXPECT_EQ(header("one.lnk").first, (DWORD)SW_SHOWMINNOACTIVE);
    // Show mode 0 makes a normal shortcut.
    ints({{"ShortcutMake(" + q(link) + ", " + q(target) + ", '', '', 0)", 1}});
    EXPECT_EQ(header("one.lnk").first, (DWORD)SW_SHOWNORMAL);
}

TEST_F(ShortcutsTest, UnicodeNamesAndResults) {
    // A link and target whose names the ANSI code page cannot hold.
    run("n = ChrHexToUnicode('0416', 1)\n"
        "l = ChrStringToUnicode(" + q(tempDir()) + ") : n : '.lnk'\n"
        "t = ChrStringToUnicode(" + q(tempDir()) + ") : n : '.exe'\n"
        "h = FileOpen(t, 'WRITE')\nFileClose(h)\n"
        "a = ShortcutMake(l, t, n, '', @normal)\n"
        "i = ShortcutInfo(l)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    auto v = var("i");
    ASSERT_TRUE(v && v->has(VK_WSTRING));
    std::wstring dir(tempDir().begin(), tempDir().end());
    // @normal reports as show mode 2. The folder, description, hot key and icon are empty, and the
    // index and flag are 0.
    EXPECT_EQ(v->wtext, dir + L"\u0416.exe\t\u0416\t\t2\t\t\t\t0\t0");
    // An ANSI call gives an ANSI result.
    std::string ansiLink = path("plain.lnk");
    // Both names are plain ANSI text here, so ShortcutInfo returns an ANSI string.
    run("b = ShortcutMake(" + q(ansiLink) + ", 'C:\\x.exe', '', '', 2)\nj = ShortcutInfo(" + q(ansiLink) + ")\n");
    ASSERT_TRUE(var("j") && var("j")->has(VK_STRING));
}

TEST_F(ShortcutsTest, HotKeysAndTheirLimits) {
    std::string link = path("hk.lnk");
    run("a = ShortcutMake(" + q(link) + ", 'C:\\x.exe', '', '', 2)\n");
    ASSERT_TRUE(last().ok());
    struct HotKey {
        const char *text, *back;
    };
    // Each pair is the text given and the text ShortcutInfo gives back. Modifiers come back in the
    // order ^, !, + and key names and letters in upper case, so "+!{home}" reads back as
    // "!+{HOME}". An empty text clears the hot key.
    const HotKey good[] = {{"", ""},           {"^{F5}", "^{F5}"},       {"+!{home}", "!+{HOME}"},
                           {"a", "A"},         {"7", "7"},               {"{F1}", "{F1}"},
                           {"{F24}", "{F24}"}, {"^!+{PgDn}", "^!+{PGDN}"}};
    for (const auto &h : good) {
        SCOPED_TRACE(h.text);
        run(std::string("x = ShortcutExtra(") + q(link) + ", '', '" + h.text + "', '', 0)\n"
            "y = ItemExtract(6, ShortcutInfo(" + q(link) + "), @tab)\n");
        ASSERT_TRUE(last().ok()) << last().finalError;
        EXPECT_EQ(strVar("y"), h.back);
    }
    std::vector<ErrCase> bad;
    // Each text is refused with 1864: F keys outside 1 to 24 or with a leading zero, a doubled or
    // lone modifier, an unknown or empty name, two keys, an F with no number, or an unknown
    // prefix.
    for (const char *t : {"{F25}", "{F0}", "{F01}", "^^A", "^", "{NOPE}", "AB", "{}", "^{F}", "*A"})
        bad.push_back({std::string("ShortcutExtra(") + q(link) + ", '', '" + t + "', '', 0)", 1864});
    fails(bad);
}

TEST_F(ShortcutsTest, FailuresAndLimits) {
    std::string link = path("f.lnk");
    // The text passes the 76-byte size check but is no shortcut, so reading it must fail with
    // 1861.
    writeBytes("text.lnk", "not a shortcut at all, but long enough to hold a header of seventy-six bytes......");
    std::string longTarget = "C:\\" + std::string(256, 'a');  // 259 characters, the most a shortcut holds
    ints({{"ShortcutMake(" + q(link) + ", " + q(longTarget) + ", '', '', 2)", 1}});
    strings({{"ItemExtract(1, ShortcutInfo(" + q(link) + "), @tab)", longTarget}});
    // Parameters and description of 1023 characters, the most a shortcut holds.
    std::string most(1023, 'p');
    ints({{"ShortcutMake(" + q(path("p.lnk")) + ", 'C:\\x.exe', " + q(most) + ", '', 2)", 1},
          {"ShortcutExtra(" + q(path("p.lnk")) + ", " + q(most) + ", '', '', 0)", 1}});
    strings({{"ItemExtract(2, ShortcutInfo(" + q(path("p.lnk")) + "), @tab)", most},
             {"ItemExtract(5, ShortcutInfo(" + q(path("p.lnk")) + "), @tab)", most}});
    // One character past 1023 in the parameters or description, or an icon path one past 259, is
    // refused with 1862.
    fails({{"ShortcutMake(" + q(path("p.lnk")) + ", 'C:\\x.exe', " + q(most + "p") + ", '', 2)", 1862},
           {"ShortcutExtra(" + q(path("p.lnk")) + ", " + q(most + "p") + ", '', '', 0)", 1862},
           {"ShortcutExtra(" + q(path("p.lnk")) + ", '', '', " + q(longTarget + "b") + ", 0)", 1862}});
    // 1861 marks a link that cannot be read, 1863 a show mode outside 0 to 3, and 1822 a run-as
    // argument outside 0 and 1. 1862 covers an empty or too-long target, a folder that does not
    // exist, and an empty link name.
    fails({{"ShortcutInfo(" + q(path("missing.lnk")) + ")", 1861},
           {"ShortcutInfo(" + q(path("text.lnk")) + ")", 1861},
           {"ShortcutInfo('')", 1861},
           {"ShortcutEdit(" + q(path("missing.lnk")) + ", 'C:\\x.exe', '', '', 2)", 1861},
           {"ShortcutExtra(" + q(path("missing.lnk")) + ", '', '', '', 0)", 1861},
           {"ShortcutMake(" + q(link) + ", 'C:\\x.exe', '', '', 4)", 1863},
           {"ShortcutMake(" + q(link) + ", 'C:\\x.exe', '', '', -1)", 1863},
           {"ShortcutEdit(" + q(link) + ", 'C:\\x.exe', '', '', 4)", 1863},
           {"ShortcutMake(" + q(link) + ", 'C:\\x.exe', '', '', 2, 2)", 1822},
           {"ShortcutExtra(" + q(link) + ", '', '', '', 0, -1)", 1822},
           {"ShortcutMake(" + q(link) + ", '', '', '', 2)", 1862},
           {"ShortcutMake(" + q(link) + ", " + q(longTarget + "b") + ", '', '', 2)", 1862},
           {"ShortcutMake(" + q(path("no\\such\\folder.lnk")) + ", 'C:\\x.exe', '', '', 2)", 1862},
           {"ShortcutMake('', 'C:\\x.exe', '', '', 2)", 1862}});
    // A refused change leaves the shortcut as it was.
    strings({{"ItemExtract(1, ShortcutInfo(" + q(link) + "), @tab)", longTarget}});
}

TEST_F(ShortcutsTest, ShortcutDirNamesTheShellFolders) {
    // The shell library is looked up at run time: the test program does not
    // link it.
    auto getPath = reinterpret_cast<HRESULT(WINAPI *)(HWND, int, HANDLE, DWORD, LPSTR)>(
        reinterpret_cast<void *>(GetProcAddress(LoadLibraryA("shell32.dll"), "SHGetFolderPathA")));
    ASSERT_TRUE(getPath);
    // CSIDL_FLAG_DONT_VERIFY returns the path even when the folder does not exist. The slash flag
    // adds a trailing backslash only if one is missing.
    auto folder = [&](int csidl, bool slash) {
        char buf[MAX_PATH + 1] = {};
        getPath(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf);
        std::string s = buf;
        if (slash && !s.empty() && s.back() != '\\') s += '\\';
        return s;
    };
    // The second argument 1 picks the all-users folder, and a true third argument asks for the
    // trailing backslash. Names match regardless of case, may contain spaces and may be given as
    // Unicode.
    strings({{"ShortcutDir('Desktop')", folder(CSIDL_DESKTOPDIRECTORY, false)},
             {"ShortcutDir('desktop', 1)", folder(CSIDL_COMMON_DESKTOPDIRECTORY, false)},
             {"ShortcutDir('Programs', 0, 1)", folder(CSIDL_PROGRAMS, true)},
             {"ShortcutDir('start menu', 1, @true)", folder(CSIDL_COMMON_STARTMENU, true)},
             {"ShortcutDir('Startup', 0, 0)", folder(CSIDL_STARTUP, false)},
             {"ShortcutDir('Personal')", folder(CSIDL_PERSONAL, false)},
             {"ShortcutDir('SendTo')", folder(CSIDL_SENDTO, false)},
             {"ShortcutDir(ChrStringToUnicode('AppData'))", folder(CSIDL_APPDATA, false)}});
    // 1865 marks a name with no folder, including an all-users form that does not exist. 1866
    // marks a second argument other than 0 or 1.
    fails({{"ShortcutDir('SendTo', 1)", 1865},  // no folder of all users
           {"ShortcutDir('Nowhere')", 1865},
           {"ShortcutDir('')", 1865},
           {"ShortcutDir('Desktop', 2)", 1866},
           {"ShortcutDir('Desktop', -1)", 1866}});
}

}  // namespace
