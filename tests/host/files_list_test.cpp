// Listing files and directories, attributes, times, names, directories,
// disks and digests: tables of cases with their values and errors.
#include "host_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The helper splits returned lists, so results can be compared whatever order the directory lists
// them in.
class FilesListTest : public HostFixture {
protected:
    // The items of a tab-delimited list, sorted.
    static std::vector<std::string> items(std::string s, char d = '\t') {
        std::vector<std::string> out;
        size_t i = 0;
        while (!s.empty()) {
            size_t j = s.find(d, i);
            out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
            if (j == std::string::npos) break;
            i = j + 1;
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// *.txt must not match c.txtx. '|' joins two patterns. A name without a dot matches itself. The
// hidden h.txt is left out until IntControl 5 is 1. After IntControl 29 sets ',', lists use
// commas. The pattern *. picks only the directory whose name has no extension.
TEST_F(FilesListTest, ItemizeFilesAndDirectories) {
    for (const char *n : {"a.txt", "b.txt", "c.txtx", "d.log", "e"}) writeBytes(n, "x");
    writeBytes("h.txt", "x");
    SetFileAttributesA(path("h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA(path("sub1").c_str(), nullptr);
    CreateDirectoryA(path("sub2.d").c_str(), nullptr);
    run("a = FileItemize('" + path("*.txt") + "')\nb = FileItemize('" + path("*.txt") + "|" + path("*.log") + "')\n"
        "c = FileItemPath('" + path("*.log") + "')\nd = DirItemize('" + path("*") + "')\n"
        "e = FileItemize('" + path("*.none") + "')\nf = FileItemize('" + path("e") + "')\n"
        "IntControl(5, 1, 0, 0, 0)\ng = FileItemize('" + path("*.txt") + "')\n"
        "IntControl(29, ',', 0, 0, 0)\nh = FileItemize('" + path("?.txt") + "')\n"
        "i = DirItemize('" + path("*.") + "')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(items(strVar("a")), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(items(strVar("b")), (std::vector<std::string>{"a.txt", "b.txt", "d.log"}));
    EXPECT_EQ(strVar("c"), path("d.log"));
    EXPECT_EQ(items(strVar("d")), (std::vector<std::string>{"sub1", "sub2.d"}));
    EXPECT_EQ(strVar("e"), "");
    EXPECT_EQ(strVar("f"), "e");
    EXPECT_EQ(items(strVar("g")), (std::vector<std::string>{"a.txt", "b.txt", "h.txt"}));
    EXPECT_EQ(items(strVar("h"), ','), (std::vector<std::string>{"a.txt", "b.txt", "h.txt"}));
    EXPECT_EQ(strVar("i"), "sub1");
    SetFileAttributesA(path("h.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Row 0 of the array holds the count and the total size, and each later row holds a file's name,
// size and time. File rows give bare names, while DirInfoToArray's row gives the full path.
// FileCopy to the NUL device returns 1.
TEST_F(FilesListTest, InfoToArray) {
    writeBytes("a.txt", "abc");
    writeBytes("b.txt", "12345");
    CreateDirectoryA(path("d").c_str(), nullptr);
    run("FileTimeSet('" + path("a.txt") + "', '2022:01:02:03:04:05')\n"
        "a = FileInfoToArray('" + path("a.txt") + "|" + path("b.txt") + "', 1)\n"
        "n = a[0, 0]\ntotal = a[0, 1]\nname = a[1, 0]\nsize = a[1, 1]\ntime = a[1, 2]\nsize2 = a[2, 1]\n"
        "d = DirInfoToArray('" + path("*") + "')\nnd = d[0, 0]\ndname = d[1, 0]\n"
        "p = FileCopy('" + path("a.txt") + "', 'NUL', @FALSE)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 2);
    // 3 + 5 bytes, returned as a floating-point value.
    EXPECT_EQ(floatVar("total"), 8.0);
    EXPECT_EQ(strVar("name"), "a.txt");
    EXPECT_EQ(intVar("size"), 3);
    EXPECT_EQ(strVar("time"), "2022:01:02:03:04:05");
    EXPECT_EQ(intVar("size2"), 5);
    EXPECT_EQ(intVar("nd"), 1);
    EXPECT_EQ(strVar("dname"), path("d"));
    EXPECT_EQ(intVar("p"), 1);  // the port copy to a device
}

TEST_F(FilesListTest, AttributesAndTimes) {
    writeBytes("a.txt", "abc");
    SetFileAttributesA(path("a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    CreateDirectoryA(path("d").c_str(), nullptr);
    // Judging by the checks, attribute strings read R, A, S, H by position. In FileAttrSet an
    // uppercase letter sets an attribute and a lowercase letter clears it: 'rHa' clears read-only,
    // sets hidden and clears archive, and 'hAS' then gives "-AS-".
    run("g0 = FileAttrGet('" + path("a.txt") + "')\n"
        "s = FileAttrSet('" + path("a.txt") + "', 'rHax')\ng1 = FileAttrGet('" + path("a.txt") + "')\n"
        "FileAttrSet('" + path("a.txt") + "', 'hAS')\ng2 = FileAttrGet('" + path("a.txt") + "')\n"
        "FileAttrSet('" + path("a.txt") + "', 'as')\n"
        "d1 = DirAttrGet('" + path("d") + "')\nDirAttrSet('" + path("d") + "', 'H')\nd2 = DirAttrGet('" + path("d") + "')\n"
        "DirAttrSet('" + path("d") + "', 'h')\n"
        "t = FileTimeSet('" + path("a.txt") + "', '2021:03:04:05:06:07')\nt1 = FileTimeGet('" + path("a.txt") + "')\n"
        "t2 = FileYmdHms('" + path("a.txt") + "')\n"
        "FileTimeSetEx('" + path("a.txt") + "', '2019:12:31:23:59:58', 3)\nt3 = FileTimeGetEx('" + path("a.txt") + "', 3)\n"
        "sz = FileSize('" + path("a.txt") + "')\nex = FileExist('" + path("a.txt") + "')\n"
        "nx = FileExist('" + path("none") + "')\ndx = DirExist('" + path("d") + "')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    // Position 1, the archive bit, is skipped for the reason given below.
    EXPECT_EQ(strVar("g0").substr(0, 1) + strVar("g0").substr(2), "R--");
    // Wine keeps the archive attribute of every file, so only the others are checked.
    EXPECT_EQ(strVar("g1").substr(0, 1) + strVar("g1").substr(2), "--H");
    EXPECT_EQ(strVar("g2"), "-AS-");
    EXPECT_EQ(strVar("d1"), "----");
    EXPECT_EQ(strVar("d2"), "---H");
    EXPECT_EQ(strVar("t1"), "2021:03:04:05:06:07");
    EXPECT_EQ(strVar("t2"), "2021:03:04:05:06:07");
    EXPECT_EQ(strVar("t3"), "2019:12:31:23:59:58");
    EXPECT_EQ(intVar("sz"), 3);
    EXPECT_EQ(intVar("ex"), 1);
    EXPECT_EQ(intVar("nx"), 0);
    EXPECT_EQ(intVar("dx"), 1);
    // Each pair is a script and the error it must end with. FileAttrGet on a directory and
    // DirAttrGet on a file are both rejected. Time request numbers 0 and 4 are out of range.
    fails({
        {"FileAttrGet('" + path("none") + "')", 1083},
        {"FileAttrGet('" + path("d") + "')", 1083},
        {"DirAttrGet('" + path("none") + "')", 1421},
        {"DirAttrGet('" + path("a.txt") + "')", 1421},
        {"FileAttrSet('" + path("none") + "', 'R')", 1086},
        {"DirAttrSet('" + path("none") + "', 'R')", 1422},
        {"FileTimeGet('" + path("none") + "')", 1125},
        {"FileTimeGetEx('" + path("a.txt") + "', 4)", 1569},
        {"FileTimeGetEx('" + path("a.txt") + "', 0)", 1569},
        {"FileTimeSet('" + path("a.txt") + "', '2021:13:01')", 1711},
        {"FileTimeTouch('" + path("none") + "')", 1128},
        {"FileTimeSetEx('" + path("a.txt") + "', '2021:01:01', 9)", 1569},
    });
}

TEST_F(FilesListTest, DirectoriesAndNames) {
    // The script ends with 1030 only at DirRemove, whose path resolves to the missing x\q, so
    // every earlier variable is set. DirMake creates all three levels. DirGet returns x with a
    // trailing backslash. DirSize with 0 counts only g.txt (2 bytes), and with 1 it adds the 5
    // bytes below it, for 7.
    run("m = DirMake('" + path("x\\y\\z") + "')\nex = DirExist('" + path("x\\y\\z") + "')\n"
        "c = DirChange('" + path("x") + "')\ng = DirGet()\n"
        "r = DirRename('" + path("x\\y") + "', '" + path("x\\w") + "')\n"
        "FilePut('" + path("x\\w\\z\\f.txt") + "', '12345')\nFilePut('" + path("x\\w\\g.txt") + "', '12')\n"
        "s0 = DirSize('" + path("x\\w") + "', 0)\ns1 = DirSize('" + path("x\\w") + "', 1)\n"
        "rm = DirRemove('" + path("x\\w\\z\\..\\..\\q") + "')\n");
    EXPECT_EQ(last().finalError, 1030);
    EXPECT_EQ(intVar("ex"), 1);
    EXPECT_EQ(strVar("g"), path("x\\"));
    EXPECT_EQ(intVar("s0"), 2);
    EXPECT_EQ(intVar("s1"), 7);
    // These name functions work on the text alone, so c:\a need not exist. FileRoot drops only the
    // last extension. FileFullName resolves against the directory x set above, and the last line
    // resets the current directory.
    run("fp = FilePath('c:\\a\\b.c.txt')\nfr = FileRoot('c:\\a\\b.c.txt')\nfe = FileExtension('c:\\a\\b.c.txt')\n"
        "fb = FileBaseName('c:\\a\\b.c.txt')\nff = FileFullName('q.txt')\ne1 = FileNameEval1('c:\\a\\b.txt', '*.bak')\n"
        "e2 = FileNameEval2('c:\\a\\b.txt', '*.bak')\nDirChange('" + path("") + "')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("fp"), "c:\\a\\");
    EXPECT_EQ(strVar("fr"), "b.c");
    EXPECT_EQ(strVar("fe"), "txt");
    EXPECT_EQ(strVar("fb"), "b.c.txt");
    EXPECT_EQ(strVar("ff"), path("x\\q.txt"));
    EXPECT_EQ(strVar("e1"), "b.bak");
    EXPECT_EQ(strVar("e2"), "c:\\a\\b.bak");
    // DirRename gives different codes for a wildcard source and for an empty target.
    fails({
        {"DirMake('" + path("a.txt") + "\\\\:*')", 1029},
        {"DirChange('" + path("none") + "')", 1031},
        {"DirSize('" + path("none") + "', 0)", 1573},
        {"DirRename('" + path("*") + "', 'x')", 2203},
        {"DirRename('" + path("x") + "', '')", 2204},
        {"DirRename('" + path("none") + "', '" + path("other") + "')", 1025},
        {"FileNameLong('" + path("none") + "')", 1423},
        {"FileNameShort('" + path("none") + "')", 1424},
        {"FileCompare('" + path("none") + "', '" + path("none") + "')", 1389},
    });
}

TEST_F(FilesListTest, FunctionsTheListOnlyNames) {
    writeBytes("a.txt", "abc");
    writeBytes("b.txt", "abc");
    writeBytes("c.txt", "abd");
    char dll[MAX_PATH];
    // The runtime DLL's own file is used because it carries version strings. A plain text file
    // gives an empty string, not an error.
    GetModuleFileNameA(GetModuleHandleA("vorelrt.dll"), dll, MAX_PATH);
    // FileCompare gives 0 for a.txt and b.txt, which share content, and -1 for c.txt, which
    // differs and is set later. FileSizeEx adds the three 3-byte .txt files, 9, before inst.txt
    // exists. After InstallFile the source no longer exists. FileMoveAttr's 'H' makes m.txt
    // hidden.
    run("same = FileCompare('" + path("a.txt") + "', '" + path("b.txt") + "')\n"
        "FileTimeSet('" + path("c.txt") + "', '2030:01:01:00:00:00')\n"
        "diff = FileCompare('" + path("a.txt") + "', '" + path("c.txt") + "')\n"
        "code1 = FileTimeCode('" + path("a.txt") + "')\ncode2 = FileTimeCode('" + path("c.txt") + "')\n"
        "later = code2 > code1\n"
        "ver = FileVerInfo('" + std::string(dll) + "', '', 'ProductName')\n"
        "ver2 = FileVerInfo('" + std::string(dll) + "', '040904B0', 'CompanyName')\n"
        "nover = FileVerInfo('" + path("a.txt") + "', '', 'ProductName')\n"
        "x0 = FileAttrGetEx('" + path("a.txt") + "') & 7\n"
        "FileAttrSetEx('" + path("a.txt") + "', 2, 1)\nx1 = FileAttrGetEx('" + path("a.txt") + "') & 7\n"
        "FileAttrSetEx('" + path("a.txt") + "', 2, 2)\nx2 = FileAttrGetEx('" + path("a.txt") + "') & 7\n"
        "sx = FileSizeEx('" + path("*.txt") + "')\n"
        "t = FileCreateTemp('zz')\ntex = FileExist(t)\nFileDelete(t)\n"
        "i = InstallFile('" + path("a.txt") + "', 'inst.txt', '" + path("") + "', 1, 0)\n"
        "iex = FileExist('" + path("inst.txt") + "')\nsrc = FileExist('" + path("a.txt") + "')\n"
        "mv = FileMoveAttr('" + path("b.txt") + "', '" + path("m.txt") + "', @FALSE, 'H')\n"
        "mh = FileAttrGet('" + path("m.txt") + "')\n"
        "DirChange('" + path("") + "')\nloc = FileLocate('c.txt')\nnoloc = FileLocate('none.none')\n"
        "w0 = DirWindows(0)\nw1 = DirWindows(1)\nhome = DirHome()\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("same"), 0);
    EXPECT_EQ(intVar("diff"), -1);
    EXPECT_EQ(intVar("later"), 1);
    EXPECT_EQ(strVar("ver"), "Vorel");
    EXPECT_EQ(strVar("ver2"), "Corvane");
    EXPECT_EQ(strVar("nover"), "");
    // Only bit 2 is compared: FileAttrSetEx with mode 1 adds it, mode 2 removes it, and mode 3 is
    // rejected below.
    EXPECT_EQ(intVar("x0") & 2, 0);
    EXPECT_EQ(intVar("x1") & 2, 2);
    EXPECT_EQ(intVar("x2") & 2, 0);
    EXPECT_EQ(floatVar("sx"), 9.0);
    EXPECT_EQ(intVar("tex"), 1);
    EXPECT_NE(strVar("t").find("zz"), std::string::npos);
    EXPECT_EQ(intVar("i"), 1);
    EXPECT_EQ(intVar("iex"), 1);
    EXPECT_EQ(intVar("src"), 0);
    EXPECT_EQ(strVar("mh").substr(3), "H");
    EXPECT_EQ(strVar("loc"), path("c.txt"));
    EXPECT_EQ(strVar("noloc"), "");
    EXPECT_EQ(strVar("w1").substr(0, strVar("w0").size()), strVar("w0"));
    EXPECT_EQ(strVar("w0").back(), '\\');
    EXPECT_FALSE(strVar("home").empty());
    SetFileAttributesA(path("m.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    fails({
        {"FileAttrSetEx('" + path("c.txt") + "', 2, 3)", 1086},
        {"DirAttrSetEx('" + path("none") + "', 2, 0)", 1422},
        {"FileAttrGetEx('" + path("none") + "')", 1083},
        {"DirAttrGetEx('" + path("c.txt") + "')", 1421},
        {"FileCompare('" + path("c.txt") + "', '" + path("none") + "')", 1390},
        {"FileFullName('')", 1323},
    });
}

TEST_F(FilesListTest, Disks) {
    // Drive C must exist and Q must not. DiskExist accepts both 'C' and 'c:\'. The volume request
    // 3 must give nine characters with a dash at index 4.
    run("e1 = DiskExist('C')\ne2 = DiskExist('c:\\')\ne3 = DiskExist('Q:')\nf = DiskFree('C')\n"
        "s = DiskSize('C:', 1)\ni = DiskInfo('C', 2)\nv = DiskVolInfo('C:\\', 3)\nl = LogDisk('C')\n"
        "scan = DiskScan(2)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("e1"), 1);
    EXPECT_EQ(intVar("e2"), 1);
    EXPECT_EQ(intVar("e3"), 0);
    EXPECT_GT(floatVar("s"), 0.0);
    EXPECT_GT(intVar("i"), 0);
    std::string v = strVar("v");
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[4], '-');
    EXPECT_NE(strVar("scan").find("C:"), std::string::npos);
    // A name longer than one letter, an unknown request number and a missing drive each give their
    // own code.
    fails({
        {"DiskExist('CD')", 1385},
        {"LogDisk('1')", 3026},
        {"LogDisk('Q')", 1028},
        {"DiskInfo('CC', 1)", 1468},
        {"DiskInfo('C', 5)", 1469},
        {"DiskInfo('Q', 1)", 1470},
        {"DiskVolInfo('C:', 9)", 1520},
        {"DiskVolInfo('xyz', 1)", 1519},
        {"DiskVolInfo('Q:\\', 1)", 1522},
    });
}

TEST_F(FilesListTest, DigestsMatchKnownVectors) {
    writeBytes("abc.txt", "abc");
    writeBytes("hi.txt", "Hi There");
    writeBytes("empty.txt", "");
    // The HMAC keys are hex text for 16 and 20 bytes of 0x0b, one in lowercase and one in
    // uppercase digits.
    std::string k16h, k20h;
    for (int i = 0; i < 16; ++i) k16h += "0b";
    for (int i = 0; i < 20; ++i) k20h += "0B";
    // With a third argument of 1, the hex is split into eight-digit groups, by spaces for SHA and
    // by dashes for MD5. The empty file and "Hi There" check the plain and keyed results against
    // known values.
    run("a = FileDigest('" + path("abc.txt") + "', 'MD5', 0)\nb = FileDigest('" + path("abc.txt") + "', 'sha1', 0)\n"
        "c = FileDigest('" + path("abc.txt") + "', 'SHA', 1)\nd = FileDigest('" + path("abc.txt") + "', 'md5', 1)\n"
        "e = FileDigest('" + path("abc.txt") + "', 'MD2', 0)\nf = FileDigest('" + path("empty.txt") + "', 'MD5', 0)\n"
        "g = FileDigest('" + path("hi.txt") + "', 'HMAC-MD5', 0, '" + k16h + "', 16)\n"
        "h = FileDigest('" + path("hi.txt") + "', 'HMAC-SHA1', 0, '" + k20h + "', 16)\n"
        "w = FileDigest(ChrStringToUnicode('" + path("abc.txt") + "'), 'MD5', 0)\n"
        "k = FileDigestGetKey(0, 'MD5', 'RC4')\nk2 = FileDigestGetKey(1, 'SHA1', 'DES', 'secret', 16)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("a"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(strVar("b"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(strVar("c"), "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D");
    EXPECT_EQ(strVar("d"), "90015098-3CD24FB0-D6963F7D-28E17F72");
    EXPECT_EQ(strVar("e"), "DA853B0D3F88D99B30283A69E6DED6BB");
    EXPECT_EQ(strVar("f"), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(strVar("g"), "9294727A3638BB1C13F48EF8158BFC9D");
    EXPECT_EQ(strVar("h"), "B617318655057264E28BC0B6FB378C8EF146BE00");
    // A UTF-16 file name gives the same digest as the ANSI one.
    EXPECT_EQ(strVar("w"), "900150983CD24FB0D6963F7D28E17F72");
    // Only lengths are checked, since the keys are not fixed: 32 characters by default, and 16
    // when 16 is passed with mode 1 and a password.
    EXPECT_EQ(strVar("k").size(), 32u);
    EXPECT_EQ(strVar("k2").size(), 16u);
    // Unknown algorithms are rejected, and so are HMAC keys given without a length, with a length
    // that does not match, of odd length or with non-hex digits. Key requests in mode 1 without a
    // password and with unknown algorithms are rejected too.
    fails({
        {"FileDigest('" + path("abc.txt") + "', 'SHA256', 0)", 1772},
        {"FileDigest('" + path("abc.txt") + "', 'HMAC-MD5', 0, '0b0b')", 1773},
        {"FileDigest('" + path("abc.txt") + "', 'HMAC-MD5', 0, '0b0b', 10)", 1828},
        {"FileDigest('" + path("abc.txt") + "', 'HMAC-MD5', 0, '0b0', 16)", 1819},
        {"FileDigest('" + path("abc.txt") + "', 'HMAC-MD5', 0, '0g', 16)", 1819},
        {"FileDigest('" + path("none") + "', 'MD5', 0)", 1800},
        {"FileDigestGetKey(1, 'MD5', 'RC4')", 1774},
        {"FileDigestGetKey(0, 'SHA256', 'RC4')", 1775},
        {"FileDigestGetKey(0, 'MD5', 'AES')", 1776},
    });
}

}  // namespace
