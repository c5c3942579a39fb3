// NetInfo, SysParamInfo, ExeTypeInfo and About against what the system
// tells the test program itself and against files made for each case.
#include "host_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture for the ExeTypeInfo, SysParamInfo, NetInfo and About tests; its helpers build script
// literals, fake program headers and the path of the folder holding the test programs.
class SystemQueriesTest : public HostFixture {
protected:
    // Wraps a path in single quotes so it can be pasted into a script as a string literal; the
    // text inside is inserted as it is.
    static std::string q(const std::string &s) { return "'" + s + "'"; }

    // A program header: an MS-DOS header pointing at `at`, then `sig` there,
    // and for "PE" a file header and an optional header with `subsystem`.
    static std::string programBytes(const std::string &sig, uint16_t subsystem = 0, uint32_t at = 0x40,
                                    bool complete = true) {
        // The 64-byte MS-DOS header, all zero apart from the "MZ" mark and the 4-byte pointer at
        // 0x3C to the new header, stored in the host's byte order.
        std::string b(0x40, '\0');
        b[0] = 'M';
        b[1] = 'Z';
        memcpy(&b[0x3C], &at, 4);
        // A pointer past 0x40 gets no bytes after the header, so it points beyond the end of the
        // file; for example, 0x1000 gives past.exe, which is 64 bytes long.
        if (at > b.size()) return b;
        b += sig;
        if (sig == "PE") {
            // Two zero bytes complete the four-byte "PE\0\0" signature, followed by a zeroed file
            // header; `complete == false` stops the file here, before the optional header.
            b += std::string(2, '\0');
            b += std::string(sizeof(IMAGE_FILE_HEADER), '\0');
            if (!complete) return b;
            // Only Subsystem is set in the 32-bit optional header; every other field, Magic
            // included, stays zero.
            std::string opt(sizeof(IMAGE_OPTIONAL_HEADER32), '\0');
            memcpy(&opt[offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem)], &subsystem, 2);
            b += opt;
        }
        return b;
    }

    // Takes the running program's full path and keeps everything up to and including the last
    // backslash, so a file name can be appended directly.
    static std::string binFolder() {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string s = self;
        return s.substr(0, s.find_last_of('\\') + 1);
    }
};

// As the cases pair them, the codes are: 0 for no MZ mark, 1 for MS-DOS (also when the new header
// is missing, out of range or cut short), 2 for NE, 3 for a windowed PE, 4 for a console PE, 5 for
// a native PE, and 6 for LE or LX.
TEST_F(SystemQueriesTest, ExeTypeInfoReadsTheProgramHeaders) {
    writeBytes("text.txt", "hello");
    writeBytes("empty.exe", "");
    writeBytes("stub.exe", "MZ");
    // Pointer 0 points back at "MZ" itself, and no signature follows.
    writeBytes("dos.exe", programBytes("", 0, 0));
    writeBytes("past.exe", programBytes("", 0, 0x1000));  // header pointer beyond the file
    // The file is 66 bytes long, so the signature's second byte is the final byte.
    writeBytes("ne.exe", programBytes("NE"));  // the signature in the last two bytes
    writeBytes("half.exe", programBytes("N"));  // one byte short of a signature
    writeBytes("le.exe", programBytes("LE"));
    writeBytes("lx.exe", programBytes("LX"));
    writeBytes("gui.exe", programBytes("PE", IMAGE_SUBSYSTEM_WINDOWS_GUI));
    writeBytes("console.exe", programBytes("PE", IMAGE_SUBSYSTEM_WINDOWS_CUI));
    writeBytes("native.exe", programBytes("PE", IMAGE_SUBSYSTEM_NATIVE));
    writeBytes("cut.exe", programBytes("PE", 0, 0x40, false));  // ends before the subsystem
    // The ChrStringToUnicode case checks that a UTF-16 path gives the same answer as the ANSI one.
    ints({{"ExeTypeInfo(" + q(path("text.txt")) + ")", 0},
          {"ExeTypeInfo(" + q(path("empty.exe")) + ")", 0},
          {"ExeTypeInfo(" + q(path("stub.exe")) + ")", 1},
          {"ExeTypeInfo(" + q(path("dos.exe")) + ")", 1},
          {"ExeTypeInfo(" + q(path("past.exe")) + ")", 1},
          {"ExeTypeInfo(" + q(path("ne.exe")) + ")", 2},
          {"ExeTypeInfo(" + q(path("half.exe")) + ")", 1},
          {"ExeTypeInfo(" + q(path("gui.exe")) + ")", 3},
          {"ExeTypeInfo(" + q(path("console.exe")) + ")", 4},
          {"ExeTypeInfo(ChrStringToUnicode(" + q(path("console.exe")) + "))", 4},
          {"ExeTypeInfo(" + q(path("native.exe")) + ")", 5},
          {"ExeTypeInfo(" + q(path("le.exe")) + ")", 6},
          {"ExeTypeInfo(" + q(path("lx.exe")) + ")", 6},
          {"ExeTypeInfo(" + q(path("cut.exe")) + ")", 1},
          // Real programs: this console test program and the windowed
          // child program.
          {"ExeTypeInfo(" + q(binFolder() + "host_tests.exe") + ")", 4},
          {"ExeTypeInfo(" + q(binFolder() + "launch_child.exe") + ")", 3}});
    // A missing file, an empty name and a folder all fail with the same error.
    fails({{"ExeTypeInfo(" + q(path("missing.exe")) + ")", 1855},
           {"ExeTypeInfo('')", 1855},
           {"ExeTypeInfo(" + q(tempDir()) + ")", 1855}});
}

// Each script code is the numeric value of the SPI_ constant read directly next to it, so the
// engine's answer is compared with the system's own answer.
TEST_F(SystemQueriesTest, SysParamInfoReadsWhatTheSystemReads) {
    UINT lines = 0, spacing = 0;
    int mouse[3] = {};
    RECT work{};
    wchar_t paper[MAX_PATH + 1] = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    ASSERT_TRUE(SystemParametersInfoW(SPI_ICONHORIZONTALSPACING, 0, &spacing, 0));
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSE, 0, mouse, 0));
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The buffer holds MAX_PATH+1 characters, but only MAX_PATH is passed, so a terminating zero
    // always remains.
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, paper, 0);
    // For these reads the second argument is ignored, even when it is a string.
    ints({{"SysParamInfo(104, 0, 0)", (int32_t)lines},
          {"SysParamInfo(104, 'ignored', 0)", (int32_t)lines},
          {"SysParamInfo(13, 0, 0)", (int32_t)spacing}});
    char buf[128];
    // Multi-value settings come back as decimal numbers separated by single spaces: the three
    // mouse values, and the work area as left, top, right, bottom.
    snprintf(buf, sizeof buf, "%d %d %d", mouse[0], mouse[1], mouse[2]);
    std::string mouseText = buf;
    snprintf(buf, sizeof buf, "%ld %ld %ld %ld", work.left, work.top, work.right, work.bottom);
    strings({{"SysParamInfo(3, 0, 0)", mouseText},
             {"SysParamInfo(48, 0, 0)", buf},
             {"SysParamInfo(115, 0, 0)", vorel_test::toAnsi(paper)}});
    // Unknown codes and the wallpaper setter fail with 1853; a third argument of 4 or -1 fails
    // with 1822.
    fails({{"SysParamInfo(0, 0, 0)", 1853},
           {"SysParamInfo(-1, 0, 0)", 1853},
           {"SysParamInfo(20, 'C:\\x.bmp', 0)", 1853},  // the wallpaper is Wallpaper's
           {"SysParamInfo(104, 0, 4)", 1822},
           {"SysParamInfo(104, 0, -1)", 1822}});
}

// The final value always differs from `before`: if `before` is 650, the second call sets 700,
// otherwise both calls set 650. The second call also passes the number as a string, with third
// argument 2.
TEST_F(SystemQueriesTest, SysParamInfoChangesASettingForTheSession) {
    UINT before = GetDoubleClickTime();
    run("a = SysParamInfo(32, 650, 0)\nb = SysParamInfo(32, '" + std::to_string(before == 650 ? 700 : 650) +
        "', 2)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 1);
    EXPECT_EQ(intVar("b"), 1);
    EXPECT_EQ(GetDoubleClickTime(), before == 650 ? 700u : 650u);
    // Restores the original value with flags 0, so the change is not written to the user profile.
    SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, before, nullptr, 0);
    // A setting passed as the value itself, read back through the engine.
    int width = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &width, 0));
    // Chooses a width that differs from the current one, so a successful set shows up when the
    // value is read back.
    int other = width == 3 ? 2 : 3;
    run("c = SysParamInfo(8199, " + std::to_string(other) + ", 0)\nd = SysParamInfo(8198, 0, 0)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(intVar("d"), other);
    // SPI_SETCARETWIDTH takes the width in pvParam itself, so the value is cast to a pointer.
    SystemParametersInfoW(SPI_SETCARETWIDTH, 0, reinterpret_cast<void *>((intptr_t)width), 0);
}

// The network providers come from the system's provider order; the test
// puts two of its own there and restores the order afterwards.
TEST_F(SystemQueriesTest, NetInfoNamesTheProvidersInOrder) {
    const char *orderKey = "SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order";
    const std::string a = "VorelTestNetA" + std::to_string(GetCurrentProcessId()),
                      b = "VorelTestNetB" + std::to_string(GetCurrentProcessId());
    HKEY order;
    // Needs all-access rights on this HKLM key; without them the test stops here and the order
    // stays untouched.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, orderKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &order, nullptr),
              ERROR_SUCCESS);
    char saved[2048] = {};
    // Passes one byte less than the buffer size, so a value that fills the buffer still ends in a
    // zero.
    DWORD savedSize = sizeof saved - 1, type = 0;
    bool hadOrder = RegQueryValueExA(order, "ProviderOrder", nullptr, &type, (BYTE *)saved, &savedSize) == ERROR_SUCCESS;
    if (!hadOrder) {
        // With no ProviderOrder value, both requests give an empty string.
        strings({{"NetInfo(0)", ""}, {"NetInfo(1)", ""}});
    }
    // The leading space and the trailing comma check that entries are trimmed and that the empty
    // last entry is skipped.
    std::string list = " " + a + ", " + b + ",";
    RegSetValueExA(order, "ProviderOrder", 0, REG_SZ, (const BYTE *)list.c_str(), (DWORD)list.size() + 1);
    std::string provider = "SYSTEM\\CurrentControlSet\\Services\\" + a + "\\NetworkProvider";
    // Only provider a gets a Name; 19 is the 18 characters of the name plus its terminating zero.
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, provider.c_str(), "Name", REG_SZ, "Vorel Test Network", 19);
    // With request 0, the provider that has no Name is left out; with request 1, it appears under
    // its own key name, separated by a tab.
    strings({{"NetInfo(0)", "Vorel Test Network"}, {"NetInfo(1)", "Vorel Test Network\t" + b}});
    fails({{"NetInfo(2)", 1852}, {"NetInfo(-1)", 1852}});
    // Removes the service key of provider a, then puts back the saved order, keeping its original
    // type, or deletes the value if there was none before.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Services\\" + a).c_str());
    if (hadOrder) RegSetValueExA(order, "ProviderOrder", 0, type, (const BYTE *)saved, savedSize);
    else RegDeleteValueA(order, "ProviderOrder");
    RegCloseKey(order);
}

TEST_F(SystemQueriesTest, AboutShowsTheVersion) {
    run("a = About()\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 1);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].title, "About Vorel");
    EXPECT_EQ(dialogs()[0].text, "Vorel language version 1.0\nEngine library vorelrt");
    // Unattended, the text goes to the host and nothing is shown.
    host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1, 0);
    run("b = About()\n");
    EXPECT_EQ(intVar("b"), 1);
    EXPECT_TRUE(dialogs().empty());
    std::vector<std::string> texts;
    for (const auto &n : last().notifications)
        if (n.func == VOREL_NOTE_BOX_TEXT) texts.push_back(n.text);
    // The notification joins the title and the text with ": " and indents the second line by four
    // spaces.
    EXPECT_EQ(texts, (std::vector<std::string>{"About Vorel: Vorel language version 1.0\n    Engine library vorelrt"}));
}

}  // namespace
