// The INI functions against profile files in a folder of each test's own,
// and against the system profile under a section of the test's own.
#include "host_fixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test uses test.ini in the fixture's folder and a system-profile section of its own, which
// TearDown removes.
class IniTest : public HostFixture {
protected:
    std::string file() { return tempDir() + "test.ini"; }
    // The process number in the name keeps runs that share the system profile apart.
    std::string section() { return "VorelTest" + std::to_string(GetCurrentProcessId()); }

    void writeFile(const std::string &text) {
        // Binary mode keeps the CR LF line ends exactly as written.
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string readFile() {
        std::ifstream in(file(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Each script, with f naming the test's INI file, ends with its error.
    void failsWithFile(const std::vector<ErrCase> &cases) { fails(cases, "f = '" + file() + "'\n"); }

    // A null key removes the whole section from the system profile, so a test that stops early
    // leaves nothing behind.
    void TearDown() override {
        WriteProfileStringA(section().c_str(), nullptr, nullptr);
        HostFixture::TearDown();
    }
};

// The file changes in place through the steps: r3 shows that section and key names match whatever
// their case, i1 with an empty section lists sections, i3 shows a missing section itemizes as
// (NONE), and @WHOLESECTION drops Two entirely.
TEST_F(IniTest, PrivateFileReadWriteDeleteItemize) {
    writeFile("[One]\r\na=1\r\nb=two\r\n[Two]\r\nc=3\r\n");
    run("f = '" + file() + "'\n"
        "r1 = IniReadPvt('One', 'b', 'dflt', f)\n"
        "r2 = IniReadPvt('One', 'zz', 'dflt', f)\n"
        "w1 = IniWritePvt('Two', 'd', 'four', f)\n"
        "r3 = IniReadPvt('two', 'D', '', f)\n"
        "i1 = IniItemizePvt('', f)\n"
        "i2 = IniItemizePvt('One', f)\n"
        "i3 = IniItemizePvt('Missing', f)\n"
        "d1 = IniDeletePvt('One', 'a', f)\n"
        "i4 = IniItemizePvt('One', f)\n"
        "d2 = IniDeletePvt('Two', @WHOLESECTION, f)\n"
        "i5 = IniItemizePvt('', f)\n"
        "w2 = IniWritePvt('', '', '', f)\n");
    ASSERT_EQ(last().finalError, 0);
    EXPECT_EQ(strVar("r1"), "two");
    EXPECT_EQ(strVar("r2"), "dflt");
    EXPECT_EQ(intVar("w1"), 1);
    EXPECT_EQ(strVar("r3"), "four");
    EXPECT_EQ(strVar("i1"), "One\tTwo");
    EXPECT_EQ(strVar("i2"), "a\tb");
    EXPECT_EQ(strVar("i3"), "(NONE)");
    EXPECT_EQ(intVar("d1"), 1);
    EXPECT_EQ(strVar("i4"), "b");
    EXPECT_EQ(intVar("d2"), 1);
    EXPECT_EQ(strVar("i5"), "One");
    EXPECT_EQ(intVar("w2"), 1);
    // Deleting the whole section removes its header from the file text too.
    EXPECT_EQ(readFile().find("[Two]"), std::string::npos);
}

TEST_F(IniTest, SystemProfile) {
    std::string s = section();
    // p shows that IniItemizePvt with an empty file name reads the system profile; the all-empty
    // IniWrite at the end returns 1.
    run("w = IniWrite('" + s + "', 'key', 'value')\n"
        "r = IniRead('" + s + "', 'key', 'none')\n"
        "i = IniItemize('" + s + "')\n"
        "all = IniItemize('')\n"
        "p = IniItemizePvt('" + s + "', '')\n"
        "d = IniDelete('" + s + "', 'key')\n"
        "r2 = IniRead('" + s + "', 'key', 'none')\n"
        "w2 = IniWrite('" + s + "', 'k2', 'v2')\n"
        "d2 = IniDelete('" + s + "', @WHOLESECTION)\n"
        "i2 = IniItemize('" + s + "')\n"
        "flush = IniWrite('', '', '')\n");
    ASSERT_EQ(last().finalError, 0);
    EXPECT_EQ(intVar("w"), 1);
    EXPECT_EQ(strVar("r"), "value");
    EXPECT_EQ(strVar("i"), "key");
    // Tabs on both sides make only a whole item match, not a longer section name that contains
    // this one.
    EXPECT_NE(("\t" + strVar("all") + "\t").find("\t" + s + "\t"), std::string::npos);
    EXPECT_EQ(strVar("p"), "key");
    EXPECT_EQ(intVar("d"), 1);
    EXPECT_EQ(strVar("r2"), "none");
    EXPECT_EQ(strVar("i2"), "(NONE)");
    EXPECT_EQ(intVar("flush"), 1);
}

TEST_F(IniTest, LongValuesAndLongLists) {
    // A value of 60000 characters is read whole; a list longer than the
    // 32000-character buffer is not cut.
    std::string text = "[S]\r\nv=" + std::string(60000, 'x') + "\r\n[L]\r\n";
    // Numbering from 10000 keeps every key eight characters long, so 4000 names plus their tabs
    // need 36000 characters, beyond the 32000 buffer; the last key is key13999.
    for (int i = 0; i < 4000; ++i) text += "key" + std::to_string(10000 + i) + "=1\r\n";
    writeFile(text);
    run("f = '" + file() + "'\nn = StrLen(IniReadPvt('S', 'v', '', f))\nl = IniItemizePvt('L', f)\n"
        "c = ItemCount(l, @TAB)\nlast = ItemExtract(4000, l, @TAB)\n");
    ASSERT_EQ(last().finalError, 0);
    EXPECT_EQ(intVar("n"), 60000);
    EXPECT_EQ(intVar("c"), 4000);
    EXPECT_EQ(strVar("last"), "key13999");
}

TEST_F(IniTest, Errors) {
    // Key device of section 386Enh is refused with 1335 for reading, writing and deleting,
    // whatever the case of either name.
    failsWithFile({
        {"IniReadPvt('386Enh', 'device', '', f)", 1335},
        {"IniWritePvt('386ENH', 'DEVICE', 'x', f)", 1335},
        {"IniDeletePvt('386enh', 'Device', f)", 1335},
        // A write the system refuses is reported, not answered with 1.
        {"IniWritePvt('S', 'k', 'v', '" + tempDir() + "no\\such\\folder\\x.ini')", 1336},
    });
    // The other keys of that section are allowed.
    writeFile("[386Enh]\r\nother=1\r\n");
    // Only that one key is refused; another key in the same section reads normally.
    run("x = IniReadPvt('386Enh', 'other', '', '" + file() + "')\n");
    EXPECT_EQ(strVar("x"), "1");
}

}  // namespace
