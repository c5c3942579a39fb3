// The execution level and uiAccess setting read from a program's manifest
// text, as the user-account queries read them.
#include <gtest/gtest.h>

#include "uac.h"

#include <windows.h>
#include <string>

namespace vorel::test {

TEST(ManifestTest, RequestedExecutionLevel) {
    struct Case {
        const char *xml, *level, *uiAccess;
    } cases[] = {
        {"<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>", "requireAdministrator", "false"},
        {"<requestedExecutionLevel uiAccess='true' level='asInvoker'></requestedExecutionLevel>", "asInvoker", "true"},
        {"<ms_asmv2:requestedExecutionLevel\r\n   level = \"highestAvailable\" />", "highestAvailable", ""},
        {"<requestedExecutionLevel level=\"asInvoker\">", "asInvoker", ""},
        {"<requestedExecutionLevel/>", "", ""},
        // Not the element: a longer name, the name in text, no element at all.
        {"<requestedExecutionLevels level=\"x\"/><requestedExecutionLevel level=\"y\"/>", "y", ""},
        {"text requestedExecutionLevel level=\"x\"", "", ""},
        {"<assembly><trustInfo/></assembly>", "", ""},
        {"", "", ""},
        // Broken markup gives what was read before it.
        {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"tr", "asInvoker", ""},
        {"<requestedExecutionLevel level=asInvoker", "", ""},
        {"<requestedExecutionLevel level", "", ""},
        // Attribute names are case-sensitive, as in XML.
        {"<requestedExecutionLevel Level=\"asInvoker\" UIACCESS=\"true\"/>", "", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.xml);
        ManifestLevel m = ParseManifest(k.xml);
        EXPECT_EQ(m.level, k.level);
        EXPECT_EQ(m.uiAccess, k.uiAccess);
    }
}

// The bytes of a UTF-16 manifest with its byte-order mark.
std::string Utf16(const std::string &ascii) {
    std::string out = "\xFF\xFE";
    for (char ch : ascii) {
        out += ch;
        out += '\0';
    }
    return out;
}

// A copy of a program of the suite given the manifest `xml` ("" for
// none): the manifest is read from the file.
TEST(ManifestTest, ReadFromProgramFiles) {
    wchar_t self[MAX_PATH], temp[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    std::wstring source = dir.substr(0, dir.find_last_of(L'\\') + 1) + L"launch_child.exe";
    GetTempPathW(MAX_PATH, temp);
    std::wstring target = std::wstring(temp) + L"vorel-manifest-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    struct Case {
        std::string xml;
        const char *level, *uiAccess;
    } cases[] = {
        {"<assembly><trustInfo><security><requestedPrivileges><requestedExecutionLevel level=\"requireAdministrator\" "
         "uiAccess=\"false\"/></requestedPrivileges></security></trustInfo></assembly>",
         "requireAdministrator", "false"},
        {"<requestedExecutionLevel level='highestAvailable' uiAccess='true'/>", "highestAvailable", "true"},
        {"", "", ""},
        {Utf16("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"true\"/>"), "asInvoker", "true"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.xml);
        ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE));
        if (!k.xml.empty()) {
            HANDLE h = BeginUpdateResourceW(target.c_str(), FALSE);
            ASSERT_TRUE(h != nullptr);
            ASSERT_TRUE(UpdateResourceW(h, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1),
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), (void *)k.xml.data(),
                                        (DWORD)k.xml.size()));
            ASSERT_TRUE(EndUpdateResourceW(h, FALSE));
        }
        ManifestLevel m{"x", "x"};
        EXPECT_TRUE(ReadProgramManifest(target, m));
        EXPECT_EQ(m.level, k.level);
        EXPECT_EQ(m.uiAccess, k.uiAccess);
    }
    // Not a program.
    HANDLE f = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done;
    WriteFile(f, "text\r\n", 6, &done, nullptr);
    CloseHandle(f);
    ManifestLevel m;
    EXPECT_FALSE(ReadProgramManifest(target, m));
    DeleteFileW(target.c_str());
}

// Which manifests bring up a prompt, for each kind of process.
TEST(ManifestTest, Prompts) {
    const char *levels[] = {"requireAdministrator", "highestAvailable", "asInvoker", ""};
    struct Case {
        int type;
        bool elevated;
        bool prompts[4];
    } cases[] = {
        {0, false, {false, false, false, false}},  // no user-account control
        {1, false, {true, false, false, false}},   // a standard user
        {1, true, {false, false, false, false}},   // an administrator, the control off
        {2, true, {false, false, false, false}},   // elevated
        {3, false, {true, true, false, false}},    // an administrator, not elevated
    };
    for (const Case &k : cases)
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::to_string(k.type) + " " + levels[i]);
            EXPECT_EQ(PromptsFor(levels[i], k.type, k.elevated), k.prompts[i]);
        }
}

}  // namespace vorel::test
