// Text files by handle and whole files: the table of 128 open files, the
// line reader in every encoding and line ending, writing with each line
// ending, byte-order marks, FileGet/FilePut and the file settings of
// IntControl.
#include "host_fixture.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

class FilesIoTest : public HostFixture {
protected:
    // Reads every line of `name` into l1, l2, ... and counts them (the
    // "*EOF*" included) in n; a further read must then fail with 3088.
    void readAll(const std::string &name, const std::string &open = "") {
        // The %n% substitution builds the variable names l1, l2, ..., and the loop stops after
        // storing '*EOF*', so n counts it. `open` is pasted inside FileOpen's argument list, so
        // callers pass text that starts with a comma, such as ", 1". The last FileRead goes past
        // the end and stops the script, so callers expect finalError 3088 rather than ok.
        run("h = FileOpen('" + path(name) + "', 'READ'" + open + ")\nn = 0\n"
            "While 1\n  n = n + 1\n  l%n% = FileRead(h)\n  If l%n% == '*EOF*' Then Break\nEndWhile\n"
            "past = FileRead(h)\n");
    }
    // Rebuilds l1..ln in order from the engine variables, so it depends on the n and l variables
    // left by the last readAll in the same engine.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (int i = 1; i <= intVar("n"); ++i) out.push_back(strVar("l" + std::to_string(i)));
        return out;
    }
};

// The loop fills all 128 slots with handles to one file. The 129th open stops the script with 3078
// before extra is assigned. Closing h7 in the same engine frees one slot, so the next open
// succeeds and reads the first line without its newline.
TEST_F(FilesIoTest, TheHundredAndTwentyNinthOpenFailsAndClosingMakesRoom) {
    writeBytes("a.txt", "x\n");
    run("For i = 1 to 128\n  h%i% = FileOpen('" + path("a.txt") + "', 'READ')\nNext\n"
        "extra = FileOpen('" + path("a.txt") + "', 'READ')\n");
    EXPECT_EQ(last().finalError, 3078);
    EXPECT_FALSE(defined("extra"));
    run("FileClose(h7)\nagain = FileOpen('" + path("a.txt") + "', 'READ')\nline = FileRead(again)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("line"), "x");
    // Ending the engine closes every handle: the file can then be deleted.
    freshEngine();
    // DeleteFileA returns nonzero only on success, so this passes only after the new engine has
    // let go of the file.
    EXPECT_TRUE(DeleteFileA(path("a.txt").c_str()));
}

// Each case runs in a new engine, so no handle survives from an earlier case. The trailing `after
// = 1` shows that the error ends the script rather than being returned. Modes match regardless of
// case ('read', 'Write'). Reading a write handle and writing a read handle give the same codes as
// an unknown handle, and a second close of one handle gives the unknown-handle code.
TEST_F(FilesIoTest, BadHandlesAndModes) {
    writeBytes("a.txt", "x\n");
    struct K {
        std::string script;
        int error;
    } cases[] = {
        {"FileOpen('" + path("a.txt") + "', 'READWRITE')", 3076},
        {"FileOpen('" + path("none.txt") + "', 'READ')", 1077},
        {"FileClose(12345)", 3080},
        {"FileRead(12345)", 3087},
        {"FileWrite(12345, 'x')", 3089},
        {"h = FileOpen('" + path("a.txt") + "', 'read')\nFileWrite(h, 'x')", 3089},
        {"h = FileOpen('" + path("b.txt") + "', 'Write')\nFileRead(h)", 3087},
        {"h = FileOpen('" + path("a.txt") + "', 'READ')\nFileClose(h)\nFileClose(h)", 3080},
    };
    for (const K &k : cases) {
        SCOPED_TRACE(k.script);
        freshEngine();
        run(k.script + "\nafter = 1\n");
        EXPECT_EQ(last().finalError, k.error);
        EXPECT_FALSE(defined("after"));
    }
}

TEST_F(FilesIoTest, LinesReadTheSameWhateverEndsThem) {
    const std::vector<std::string> want = {"one", "", "three", "*EOF*"};
    // All five must read as one, empty, three: CRLF endings, LF endings, a NUL byte inside a line
    // that is dropped, a last line with no ending, and a Ctrl+Z byte that hides everything after
    // it. The s suffix keeps the embedded NUL in the string.
    const std::string files[] = {
        "one\r\n\r\nthree\r\n"s, "one\n\nthree\n"s, "one\r\n\r\nthr\0ee\r\n"s, "one\n\nthree"s,
        "one\n\nthree\x1Arest\n"s,
    };
    for (int mode : {-2, 0, 5}) {  // the file's size, byte by byte, a 5-byte buffer
        for (const std::string &b : files) {
            SCOPED_TRACE(std::to_string(mode) + ": " + b);
            freshEngine();
            writeBytes("l.txt", b);
            // The setting is made before the file is opened. With a 5-byte buffer, the first fill
            // of the CRLF file ends exactly on the LF after "one", which tests endings at a buffer
            // boundary.
            run("IntControl(65, " + std::to_string(mode) + ", 0, 0, 0)\n");
            readAll("l.txt");
            EXPECT_EQ(last().finalError, 3088);
            EXPECT_EQ(lines(), want);
        }
    }
}

// An empty file gives '*EOF*' on the first read. A file holding one line with no ending still
// gives that line before '*EOF*'.
TEST_F(FilesIoTest, EmptyFileAndSingleLineWithoutEnding) {
    writeBytes("empty.txt", "");
    readAll("empty.txt");
    EXPECT_EQ(last().finalError, 3088);
    EXPECT_EQ(lines(), std::vector<std::string>{"*EOF*"});
    freshEngine();
    writeBytes("one.txt", "only");
    readAll("one.txt");
    EXPECT_EQ(lines(), (std::vector<std::string>{"only", "*EOF*"}));
}

TEST_F(FilesIoTest, LineLengthLimits) {
    // A buffer of 8 bytes takes a line of 8, not of 9 (of 1 byte: 1, not 2);
    // byte by byte takes 1280, not 1281.
    struct K {
        int buffer;
        size_t len;
        int error;
    } cases[] = {{8, 8, 0}, {8, 9, 1591}, {1, 1, 0}, {1, 2, 1591}, {0, 1280, 0}, {0, 1281, 1591}};
    for (const K &k : cases) {
        SCOPED_TRACE(std::to_string(k.buffer) + " " + std::to_string(k.len));
        freshEngine();
        writeBytes("long.txt", std::string(k.len, 'x') + "\r\nn\r\n");
        run("IntControl(65, " + std::to_string(k.buffer) + ", 0, 0, 0)\nh = FileOpen('" + path("long.txt") +
            "', 'READ')\nline = FileRead(h)\nnxt = FileRead(h)\n");
        EXPECT_EQ(last().finalError, k.error);
        // On error the script stopped at the first FileRead, so the variables are compared only on
        // success.
        if (!k.error) {
            EXPECT_EQ(strVar("line"), std::string(k.len, 'x'));
            EXPECT_EQ(strVar("nxt"), "n");
        }
    }
}

TEST_F(FilesIoTest, WrittenLinesReadBackForEveryEncodingAndEnding) {
    // Line endings 1..3 read back as lines; each encoding: ANSI, UTF-16LE.
    const std::string ends[] = {"", "\r\n", "\n", "\r", "\t"};
    for (int end = 0; end <= 4; ++end) {
        for (int unicode : {0, 1}) {
            SCOPED_TRACE(std::to_string(end) + " unicode " + std::to_string(unicode));
            freshEngine();
            run("IntControl(53, " + std::to_string(end) + ", 0, 0, 0)\nh = FileOpen('" + path("w.txt") +
                "', 'WRITE', " + std::to_string(unicode) +
                ")\nFileWrite(h, 'alpha')\nFileWrite(h, ChrStringToUnicode('b' : Num2Char(233) : 'ta'))\n"
                "FileClose(h)\n");
            ASSERT_TRUE(last().ok()) << last().finalError;
            std::string e = ends[end];
            std::string bytes = readBytes("w.txt");
            if (!unicode) {
                EXPECT_EQ(bytes, "alpha" + e + "b\xE9ta" + e);
            } else {
                // A UTF-16LE file starts with FF FE, and each expected byte is followed by a zero
                // byte. This widening works only because every character here is below 256.
                std::string w = "\xFF\xFE";
                for (char ch : "alpha" + e + "b\xE9ta" + e) w += std::string{ch, '\0'};
                EXPECT_EQ(bytes, w);
            }
            if (end == 1 || end == 2) {
                // The unicode flag also goes to FileOpen for reading. A line read from the UTF-16
                // file keeps the wide-string type.
                readAll("w.txt", ", " + std::to_string(unicode));
                EXPECT_EQ(lines(), (std::vector<std::string>{"alpha", "b\xE9ta", "*EOF*"}));
                if (unicode) {
                    EXPECT_TRUE(var("l2")->has(VK_WSTRING));
                }
            }
        }
    }
}

TEST_F(FilesIoTest, Utf16BigEndianAndAppendKeepTheFileEncoding) {
    // A big-endian file reads in its byte order; appending writes its order
    // and no second byte-order mark.
    writeBytes("be.txt", std::string("\xFE\xFF\0a\0\r\0\n", 8));
    run("h = FileOpen('" + path("be.txt") + "', 'APPEND')\nFileWrite(h, 'b')\nFileClose(h)\n"
        "h = FileOpen('" + path("be.txt") + "', 'READ')\nx1 = FileRead(h)\nx2 = FileRead(h)\nx3 = FileRead(h)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    // The appended b and its CR LF use big-endian order, and the mark appears only at the start,
    // for 14 bytes in all.
    EXPECT_EQ(readBytes("be.txt"), std::string("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14));
    EXPECT_EQ(strVar("x1"), "a");
    EXPECT_EQ(strVar("x2"), "b");
    EXPECT_EQ(strVar("x3"), "*EOF*");
    // Appending to a little-endian file: no mark in the middle.
    writeBytes("le.txt", std::string("\xFF\xFEx\0\n\0", 6));
    run("h = FileOpen('" + path("le.txt") + "', 'APPEND')\nFileWrite(h, ChrStringToUnicode('y'))\nFileClose(h)\n");
    // The appended y gets CR LF, even though the line already in the file ended with a bare LF.
    EXPECT_EQ(readBytes("le.txt"), std::string("\xFF\xFEx\0\n\0y\0\r\0\n\0", 12));
    // Appending to an ANSI file converts UTF-16 text to ANSI.
    writeBytes("an.txt", "x\r\n");
    run("h = FileOpen('" + path("an.txt") + "', 'APPEND')\nFileWrite(h, ChrStringToUnicode('y'))\nFileClose(h)\n");
    EXPECT_EQ(readBytes("an.txt"), "x\r\ny\r\n");
}

TEST_F(FilesIoTest, Utf16RulesApplyToCodeUnits) {
    // U+0D0A holds the bytes of CR and LF, U+1A00 the byte of Ctrl+Z: neither ends a line.
    writeBytes("u.txt", std::string("\xFF\xFE\x0A\x0D\x00\x1A" "a\0\0\0\r\0\n\0b\0\x1A\0c\0", 20));
    readAll("u.txt", ", 1");
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(wstrVar("l1"), std::wstring(L"\x0D0A\x1A00" L"a"));
    EXPECT_EQ(got[1], "b");
    EXPECT_EQ(got[2], "*EOF*");
}

TEST_F(FilesIoTest, FileOpenRetriesALockedFileForItsTimeout) {
    // With share mode 0 this handle holds the file exclusively, so every FileOpen attempt fails
    // until it is closed.
    HANDLE lock = CreateFileA(path("busy.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    DWORD t0 = GetTickCount();
    // The fourth argument, 2, makes FileOpen keep retrying. The measured time must come close to
    // two seconds before it gives up with 1077. The upper bound allows for a slow host.
    run("h = FileOpen('" + path("busy.txt") + "', 'READ', 0, 2)\n");
    DWORD spent = GetTickCount() - t0;
    // The lock is released before the checks, so a failed expectation cannot leave the file
    // locked.
    CloseHandle(lock);
    EXPECT_EQ(last().finalError, 1077);
    EXPECT_GE(spent, 1900u);
    EXPECT_LT(spent, 6000u);
}

TEST_F(FilesIoTest, ShareModesOfIntControl39And40) {
    // By default a file open for writing shares nothing, one open for
    // reading shares reading only.
    struct K {
        std::string settings, first, second;
        int error;
    } cases[] = {
        {"", "WRITE", "WRITE", 1077},
        {"IntControl(40, 3, 0, 0, 0)\n", "WRITE", "APPEND", 0},
        {"", "READ", "READ", 0},
        {"", "READ", "WRITE", 1077},
        {"IntControl(39, 0, 0, 0, 0)\n", "READ", "READ", 1077},
        {"IntControl(39, 3, 0, 0, 0)\nIntControl(40, 3, 0, 0, 0)\n", "READ", "WRITE", 0},
    };
    writeBytes("s.txt", "x\n");
    // IntControl 40 changes what a file open for writing shares, and 39 what a file open for
    // reading shares. 0 for 39 lets a second reader fail. 3 lets a second writer or appender in,
    // and 3 on both lets a writer open a file a reader holds.
    for (const K &k : cases) {
        SCOPED_TRACE(k.settings + k.first + " " + k.second);
        freshEngine();
        run(k.settings + "a = FileOpen('" + path("s.txt") + "', '" + k.first + "')\nb = FileOpen('" + path("s.txt") +
            "', '" + k.second + "')\n");
        EXPECT_EQ(last().finalError, k.error);
    }
}

TEST_F(FilesIoTest, Utf16NamesAndText) {
    // A name and a line no ANSI code page holds (Greek omega, CJK).
    std::string omega = "ChrHexToUnicode(\"03C9006D0065006700610020592A002E007400780074\", 1)";
    run("dir = ChrStringToUnicode('" + tempDir() + "')\nname = dir : " + omega + "\n"
        "h = FileOpen(name, 'WRITE', 1)\nFileWrite(h, " + omega + ")\nFileClose(h)\n"
        "h = FileOpen(name, 'READ', 1)\nline = FileRead(h)\nFileClose(h)\n"
        "same = line == " + omega + "\nex = FileExist(name)\nlist = FileItemize(dir : '*.txt')\n"
        "inlist = list == " + omega + "\nwhole = FileGetW(name)\nsame2 = whole == " + omega + " : @crlf\n"
        "d = FileDelete(name)\nex2 = FileExist(name)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("same"), 1);
    EXPECT_EQ(intVar("ex"), 1);
    EXPECT_EQ(intVar("inlist"), 1);
    EXPECT_EQ(intVar("same2"), 1);
    EXPECT_EQ(intVar("ex2"), 0);
}

TEST_F(FilesIoTest, FileGetAndFilePut) {
    // zero.txt holds a NUL byte. FileGet drops it by default and puts the one-character second
    // argument in its place when one is given.
    writeBytes("zero.txt", std::string("a\0b\r\nc", 6));
    writeBytes("le.txt", std::string("\xFF\xFEh\0i\0", 6));
    writeBytes("be.txt", std::string("\xFE\xFF\0h\0i", 6));
    run("a = FileGet('" + path("zero.txt") + "')\nb = FileGet('" + path("zero.txt") + "', '_')\n"
        "c = FileGet('" + path("le.txt") + "')\nd = FileGet('" + path("be.txt") + "')\n"
        "e = FileGetW('" + path("be.txt") + "')\nf = FileGetW('" + path("zero.txt") + "', '-')\n"
        "n1 = FilePut('" + path("p.txt") + "', 'x' : @lf : 'y')\n"
        "n2 = FilePutW('" + path("pw.txt") + "', ChrStringToUnicode('xy'))\n"
        "g = FileGet('" + path("pw.txt") + "')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("a"), "ab\r\nc");
    EXPECT_EQ(strVar("b"), "a_b\r\nc");
    EXPECT_EQ(strVar("c"), "hi");
    EXPECT_EQ(strVar("d"), "hi");
    EXPECT_TRUE(var("e")->has(VK_WSTRING));
    EXPECT_EQ(strVar("e"), "hi");
    EXPECT_EQ(strVar("f"), "a-b\r\nc");
    EXPECT_EQ(readBytes("p.txt"), "x\ny");
    EXPECT_EQ(intVar("n1"), 3);
    EXPECT_EQ(readBytes("pw.txt"), std::string("\xFF\xFEx\0y\0", 6));
    EXPECT_EQ(intVar("n2"), 6);
    EXPECT_EQ(strVar("g"), "xy");
    struct K {
        std::string script;
        int error;
    } cases[] = {
        {"FileGet('" + path("none.txt") + "')", 1800},
        {"FileGet('" + path("zero.txt") + "', 'ab')", 1803},
        {"FilePut('" + path("no\\such\\dir.txt") + "', 'x')", 1800},
    };
    for (const K &k : cases) {
        SCOPED_TRACE(k.script);
        freshEngine();
        run(k.script + "\nafter = 1\n");
        EXPECT_EQ(last().finalError, k.error);
    }
}

TEST_F(FilesIoTest, SettingsRequestsAnswerTheOldValue) {
    // Each IntControl call returns the value it replaced. The results show the starting values: 39
    // is 1, 40 is 0, 53 is 1, 65 is -2, 5 is 0, and 29 is a tab. f and g show that 9 for 53 was
    // not stored; i and j show the same for -5 with 65. l shows that 7 for 5 was stored as 1.
    run("a = IntControl(39, 2, 0, 0, 0)\nb = IntControl(39, -1, 0, 0, 0)\n"
        "c = IntControl(40, 3, 0, 0, 0)\nd = IntControl(40, -1, 0, 0, 0)\n"
        "e = IntControl(53, 2, 0, 0, 0)\nf = IntControl(53, 9, 0, 0, 0)\ng = IntControl(53, 1, 0, 0, 0)\n"
        "h = IntControl(65, 100, 0, 0, 0)\ni = IntControl(65, -5, 0, 0, 0)\nj = IntControl(65, -2, 0, 0, 0)\n"
        "k = IntControl(5, 7, 0, 0, 0)\nl = IntControl(5, 0, 0, 0, 0)\n"
        "m = IntControl(29, ',', 0, 0, 0)\nn = IntControl(29, '', 0, 0, 0)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("a"), "1");
    EXPECT_EQ(strVar("b"), "2");
    EXPECT_EQ(strVar("c"), "0");
    EXPECT_EQ(strVar("d"), "3");
    EXPECT_EQ(strVar("e"), "1");
    EXPECT_EQ(strVar("f"), "2");
    EXPECT_EQ(strVar("g"), "2");
    EXPECT_EQ(strVar("h"), "-2");
    EXPECT_EQ(strVar("i"), "100");
    EXPECT_EQ(strVar("j"), "100");
    EXPECT_EQ(strVar("k"), "0");
    EXPECT_EQ(strVar("l"), "1");
    EXPECT_EQ(strVar("m"), "\t");
    EXPECT_EQ(strVar("n"), ",");
    // The value 4 for 39 or 40 and a two-character delimiter for 29 each end the script with an
    // error.
    for (auto [script, error] : {std::pair<std::string, int>{"IntControl(39, 4, 0, 0, 0)", 1471},
                                 {"IntControl(40, 4, 0, 0, 0)", 1471},
                                 {"IntControl(29, 'ab', 0, 0, 0)", 1407}}) {
        SCOPED_TRACE(script);
        freshEngine();
        run(script + "\nafter = 1\n");
        EXPECT_EQ(last().finalError, error);
    }
}

}  // namespace
