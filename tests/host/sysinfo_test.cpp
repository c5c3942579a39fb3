// The system-information functions against what the system tells the test
// program itself.
#include "host_fixture.h"

#include <string>
#include <vector>

namespace {

class SysInfoTest : public HostFixture {
protected:
    // On success, size becomes the name's length without the terminating null, so the string holds
    // exactly the name.
    static std::string computerName(COMPUTER_NAME_FORMAT type) {
        char buf[512];
        DWORD size = sizeof buf;
        return GetComputerNameExA(type, buf, &size) ? std::string(buf, size) : std::string("<failed>");
    }
    static std::string systemText(DWORD code) {
        char *buf = nullptr;
        // FormatMessageA allocates the buffer, which is freed with LocalFree. Trailing line breaks
        // and spaces are stripped so the text can be compared with MsgTextGet results.
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 nullptr, code, 0, reinterpret_cast<char *>(&buf), 0, nullptr);
        std::string s = n && buf ? std::string(buf, n) : std::string();
        if (buf) LocalFree(buf);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }
};

TEST_F(SysInfoTest, ComputerNames) {
    std::vector<StrCase> cases;
    // Every COMPUTER_NAME_FORMAT below ComputerNameMax is compared with what this process reads.
    // Type 0 must not be empty, and -1 or ComputerNameMax raise 1788.
    for (int type = 0; type < (int)ComputerNameMax; ++type)
        cases.push_back({"ComputerNameGet(" + std::to_string(type) + ")", computerName((COMPUTER_NAME_FORMAT)type)});
    strings(cases);
    EXPECT_FALSE(cases[0].value.empty());
    fails({{"ComputerNameGet(-1)", 1788}, {"ComputerNameGet(" + std::to_string((int)ComputerNameMax) + ")", 1788}});
}

TEST_F(SysInfoTest, Versions) {
    using RtlGetVersionFn = LONG(WINAPI *)(RTL_OSVERSIONINFOW *);
    RTL_OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    // RtlGetVersion from ntdll gives the running version, unaffected by the compatibility shims
    // that apply to GetVersionEx. Selectors other than 0, 1 and the named ones raise 1787.
    reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")))(&v);
    ints({{"DOSVersion(@major)", (int32_t)v.dwMajorVersion},
          {"DOSVersion(@minor)", (int32_t)v.dwMinorVersion},
          {"DOSVersion(1)", (int32_t)v.dwMajorVersion},
          {"DOSVersion(0)", (int32_t)v.dwMinorVersion}});
    strings({{"Version()", "1.0"}, {"VersionDll()", "1.0.0.0"}});
    fails({{"DOSVersion(2)", 1787}, {"DOSVersion(-1)", 1787}});
}

TEST_F(SysInfoTest, MessageTexts) {
    std::string notFound = systemText(2), denied = systemText(5);
    ASSERT_FALSE(notFound.empty());
    // Decimal or 0x/0X hex, numbers and UTF-16 text all work, and the value is taken as 32 bits:
    // 4294967295 is 0xFFFFFFFF.
    strings({{"MsgTextGet('2')", notFound},
             {"MsgTextGet('0x2')", notFound},
             {"MsgTextGet('0X00000005')", denied},
             {"MsgTextGet(5)", denied},
             {"MsgTextGet(ChrStringToUnicode('5'))", denied},
             {"MsgTextGet('-2147024891')", systemText(0x80070005)},  // the result code of "access denied"
             {"MsgTextGet('0x80070005')", systemText(0x80070005)},
             {"MsgTextGet('4294967295')", systemText(0xFFFFFFFF)},
             {"MsgTextGet('-2147483648')", systemText(0x80000000)}});
    // Empty text, letters, a leading space, trailing characters, a bare sign or prefix, more than
    // eight hex digits or a value beyond 32 bits each raise 1790.
    fails({{"MsgTextGet('')", 1790},
           {"MsgTextGet('abc')", 1790},
           {"MsgTextGet(' 2')", 1790},
           {"MsgTextGet('2x')", 1790},
           {"MsgTextGet('-')", 1790},
           {"MsgTextGet('0x')", 1790},
           {"MsgTextGet('0x123456789')", 1790},
           {"MsgTextGet('0xG')", 1790},
           {"MsgTextGet('4294967296')", 1790},
           {"MsgTextGet('-2147483649')", 1790}});
}

}  // namespace
