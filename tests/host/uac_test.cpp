// The user-account queries against the test program's own token, programs
// given manifests of their own in the test's folder, and the folders the
// system protects.
#include "host_fixture.h"

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// Fixture for the UAC queries, comparing them with the test process's own token and with copies of
// launch_child.exe that carry specific manifests.
class UacTest : public HostFixture {
protected:
    // The elevation type of this process's token (0 when it has none) and
    // whether it is elevated.
    static int elevationType(bool &elevated) {
        // Returns the TOKEN_ELEVATION_TYPE value: 1 for default, 2 for full, 3 for limited.
        HANDLE token;
        elevated = false;
        // If the token cannot be opened, the result is 0 and `elevated` stays false.
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
        TOKEN_ELEVATION_TYPE type{};
        TOKEN_ELEVATION e{};
        DWORD n;
        // Both queries must succeed; if either fails, the result is 0 and the process counts as
        // not elevated.
        bool ok = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &n) &&
                  GetTokenInformation(token, TokenElevation, &e, sizeof e, &n);
        CloseHandle(token);
        elevated = ok && e.TokenIsElevated;
        return ok ? (int)type : 0;
    }

    // A copy of a program of the suite in the test's folder, with the
    // manifest `xml` ("" for none).
    std::string programWithManifest(const std::string &name, const std::string &xml) {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        std::string dir(self);
        std::string source = dir.substr(0, dir.find_last_of('\\') + 1) + "launch_child.exe";
        std::string target = path(name);
        // FALSE lets the copy overwrite a file left over from an earlier case.
        EXPECT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE));
        if (!xml.empty()) {
            // FALSE keeps the copied program's existing resources, so the manifest is added
            // alongside them.
            HANDLE h = BeginUpdateResourceA(target.c_str(), FALSE);
            EXPECT_TRUE(h != nullptr);
            // Resource type 24 is RT_MANIFEST, and id 1 is the manifest that Windows reads when it
            // starts a program.
            EXPECT_TRUE(UpdateResourceA(h, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1),
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), (void *)xml.data(),
                                        (DWORD)xml.size()));
            // FALSE commits the update, writing the manifest into the file.
            EXPECT_TRUE(EndUpdateResourceA(h, FALSE));
        }
        return target;
    }

    static std::string manifest(const std::string &level) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
               "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
               "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>\r\n"
               "<requestedExecutionLevel level=\"" + level + "\" uiAccess=\"false\"/>\r\n"
               "</requestedPrivileges></security></trustInfo></assembly>\r\n";
    }
};

TEST_F(UacTest, ElevationAndTheHostsManifest) {
    bool elevated;
    int type = elevationType(elevated);
    // The test program carries no manifest.
    ints({{"UacElevationLevel()", type}});
    // The test program carries no manifest, so both settings read back empty; requests outside 0
    // and 1 fail with 1879.
    strings({{"UacManifestSettings(0)", ""}, {"UacManifestSettings(1)", ""}});
    fails({{"UacManifestSettings(2)", 1879}, {"UacManifestSettings(-1)", 1879}});
}

TEST_F(UacTest, ExePromptTest) {
    bool elevated;
    int type = elevationType(elevated);
    // An elevation type of 0 means the token could not be read, and the expectations then treat
    // UAC as absent.
    bool uac = type != 0;
    std::string admin = programWithManifest("admin.exe", manifest("requireAdministrator"));
    std::string highest = programWithManifest("highest.exe", manifest("highestAvailable"));
    std::string invoker = programWithManifest("invoker.exe", manifest("asInvoker"));
    std::string plain = programWithManifest("plain.exe", "");
    writeBytes("notes.txt", "not a program\r\n");
    // requireAdministrator prompts only when UAC is present and the process is not yet elevated;
    // highestAvailable prompts only for a limited token (type 3); asInvoker and the copy without
    // an added manifest never prompt. The bools become 0 or 1.
    ints({{"UacExePromptTest('" + admin + "')", uac && !elevated},
          {"UacExePromptTest(ChrStringToUnicode('" + admin + "'))", uac && !elevated},
          {"UacExePromptTest('" + highest + "')", uac && type == 3},
          {"UacExePromptTest('" + invoker + "')", 0},
          {"UacExePromptTest(ChrStringToUnicode('" + invoker + "'))", 0},
          {"UacExePromptTest('" + plain + "')", 0}});
    // Names that do not refer to an existing file fail with 1880; an existing file that is not a
    // program fails with 1881.
    fails({{"UacExePromptTest('" + path("missing.exe") + "')", 1880},
           {"UacExePromptTest('')", 1880},
           {"UacExePromptTest(ChrStringToUnicode(''))", 1880},
           {"UacExePromptTest('" + tempDir() + "')", 1880},  // a folder
           {"UacExePromptTest('" + path("notes.txt") + "')", 1881}});
}

TEST_F(UacTest, ProtectedDirectories) {
    char windows[MAX_PATH], programs[MAX_PATH], common[MAX_PATH];
    ASSERT_TRUE(GetWindowsDirectoryA(windows, MAX_PATH));
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programs), S_OK);
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common), S_OK);
    std::string w = windows, p = programs, a = common;
    // A lower-case copy of the Program Files path shows that the comparison ignores case.
    std::string lower = p;
    for (char &ch : lower) ch = (char)tolower((unsigned char)ch);
    std::string temp = tempDir();
    ints({{"UacProtectedDirectory('" + w + "')", 1},
          {"UacProtectedDirectory('" + w + "\\system32\\kernel32.dll')", 1},
          {"UacProtectedDirectory('" + w + "\\')", 1},
          {"UacProtectedDirectory(ChrStringToUnicode('" + w + "\\system32'))", 1},
          {"UacProtectedDirectory('" + p + "\\Some Vendor\\app.exe')", 1},
          {"UacProtectedDirectory('" + lower + "\\x')", 1},  // case ignored
          {"UacProtectedDirectory('" + a + "\\x')", 1},
          // Only whole folder names count, and ".." is followed.
          {"UacProtectedDirectory('" + p + "x')", 0},
          {"UacProtectedDirectory('" + w + "x\\y')", 0},
          {"UacProtectedDirectory('" + p + "\\..\\elsewhere')", 0},
          {"UacProtectedDirectory('" + temp + "..\\x\\..\\" + "')", 0},
          {"UacProtectedDirectory('" + temp + "')", 0},
          {"UacProtectedDirectory(ChrStringToUnicode('" + temp + "'))", 0}});
    // An empty name or one made only of spaces fails with 1882, in both ANSI and UTF-16.
    fails({{"UacProtectedDirectory('')", 1882},
           {"UacProtectedDirectory('   ')", 1882},
           {"UacProtectedDirectory(ChrStringToUnicode(''))", 1882}});
}

}  // namespace
