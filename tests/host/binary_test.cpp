// Binary buffers as scripts use them: the table of 128 handles, end of
// data, values, strings and hex, two-buffer operations, searching, files,
// the clipboard and buffers made from arrays. Tables of expressions with
// their values, and of scripts with the error that ends them.
#include "text_cases.h"

#include <string>
#include <vector>

namespace {

using text_cases::Case;
using text_cases::Form;

// Value of the first handle BinaryAlloc returns in a fresh fixture. The 128 handles run from kBase
// to kBase + 127, so 987658 and 987787 used below lie one below and one above that range.
constexpr int kBase = 987659;

// Adds temporary folders to TextFixture. Each folder tempDir hands out is recorded in dirs_, and
// the destructor empties and removes every one after the test.
class BinaryTest : public TextFixture {
protected:
    // A fresh temporary folder for the files of one test.
    std::string tempDir() {
        // GetTempPathA ends its result with a backslash, so the folder name is appended directly
        // without a separator.
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // The process id and tick count keep folders from separate test processes apart.
        std::string dir = std::string(base) + "vorel_binary_" + std::to_string(GetCurrentProcessId()) + "_" +
                          std::to_string(GetTickCount());
        CreateDirectoryA(dir.c_str(), nullptr);
        // Recording the folder here is what lets the destructor delete it even when the test fails
        // part way.
        dirs_.push_back(dir);
        return dir;
    }

    // Deletes only the files directly inside each folder, with no recursion. RemoveDirectoryA
    // succeeds only on an empty folder, so the files must go first. The "." and ".." entries the
    // search also returns simply make DeleteFileA fail.
    ~BinaryTest() override {
        for (const auto &d : dirs_) {
            WIN32_FIND_DATAA fd;
            HANDLE f = FindFirstFileA((d + "\\*").c_str(), &fd);
            if (f != INVALID_HANDLE_VALUE) {
                // do-while, because FindFirstFileA has already filled fd with the first entry
                // before the loop.
                do DeleteFileA((d + "\\" + fd.cFileName).c_str());
                while (FindNextFileA(f, &fd));
                FindClose(f);
            }
            RemoveDirectoryA(d.c_str());
        }
        dirs_.clear();
    }

private:
    std::vector<std::string> dirs_;
};

// ---------------------------------------------------------------------------
// The table of handles.

TEST_F(BinaryTest, TheHundredAndTwentyNinthBufferFailsAndFreedSlotsAreReusedLowestFirst) {
    // Fills all 128 slots, keeping the 1st and 128th handles. The 129th allocation ends the script
    // with 3024, so extra is never assigned.
    run("For i = 1 to 128\n  h = BinaryAlloc(4)\n  If i == 1 Then first = h\nNext\n"
        "last = h\n"
        "extra = BinaryAlloc(4)\n");
    EXPECT_EQ(last().finalError, 3024);
    EXPECT_FALSE(defined("extra"));
    // first from the earlier run is still defined here, so variables persist across run calls.
    // Slot 5 is freed before slot 2, yet the next allocations get slot 2 and then slot 5: the
    // lowest free slot is reused first, whatever the order of freeing.
    run("BinaryFree(first + 5)\nBinaryFree(first + 2)\n"
        "again1 = BinaryAlloc(8)\nagain2 = BinaryAlloc(8)\n"
        "size1 = BinaryBufInfo(again1, 0)\n");
    EXPECT_EQ(intVar("first"), kBase);
    EXPECT_EQ(intVar("last"), kBase + 127);
    EXPECT_EQ(intVar("again1"), kBase + 2);
    EXPECT_EQ(intVar("again2"), kBase + 5);
    EXPECT_EQ(intVar("size1"), 8);
}

TEST_F(BinaryTest, HandlesAndInformation) {
    // Code -1 tells whether a handle is live and gives 0 for a number that was never a handle or a
    // freed one, instead of raising an error. Code 0 gives the size, which may be 0.
    check({{"BinaryEodGet(h)", 0},
           {"BinaryBufInfo(h, -1)", 1},
           {"BinaryBufInfo(h, 0)", 16},
           {"BinaryBufInfo(h, 1) != 0", 1},
           {"BinaryBufInfo(h, 2)", 0},
           {"BinaryBufInfo(5, -1)", 0},
           {"BinaryBufInfo(gone, -1)", 0},
           {"BinaryBufInfo(BinaryAlloc(0), 0)", 0}},
          Form::Ansi, "h = BinaryAlloc(16)\ngone = BinaryAlloc(1)\nBinaryFree(gone)\n");
    // 987659 is refused with 3023 when no buffer holds it in the script. A double free and any use
    // of a freed handle end the same way. EOD may equal the size, so only 17 fails on a 16-byte
    // buffer, and a negative EOD fails with its own code, 1548.
    fails({{"BinaryPeek(987658, 0)", 3023},
           {"BinaryPeek(987787, 0)", 3023},
           {"BinaryPeek(987659, 0)", 3023},
           {"h = BinaryAlloc(1)\nBinaryFree(h)\nBinaryFree(h)", 3023},
           {"BinaryBufInfo(5, 0)", 3023},
           {"h = BinaryAlloc(1)\nBinaryFree(h)\nBinaryBufInfo(h, 0)", 3023},
           {"h = BinaryAlloc(1)\nBinaryBufInfo(h, 3)", 1809},
           {"h = BinaryAlloc(-1)", 1126},
           {"h = BinaryAlloc(16)\nBinaryEodSet(h, 17)", 3127},
           {"h = BinaryAlloc(16)\nBinaryEodSet(h, -1)", 1548}});
}

// ---------------------------------------------------------------------------
// Values of 1, 2, 4 and 8 bytes.

TEST_F(BinaryTest, PeekPokeAndIncrement) {
    const std::string prelude = "h = BinaryAlloc(16)\n";
    // Pokes return the old value, increments return the new one, and BinaryEodSet returns the
    // previous EOD. A peek past EOD raises EOD to offset + width, here 10 + 1 = 11. Byte pokes
    // take -256..255 and keep the low byte, so -1 is stored as 255. Peek2 reads unsigned (65535),
    // Peek4 reads signed, and 2147483647 + 1 wraps to -2147483648. Bytes 01 02 at offset 4 read
    // back as 0x0201 = 513.
    check({{"BinaryPeek(h, 10)", 0},
           {"BinaryEodGet(h)", 11},  // peeking makes data too
           {"BinaryPoke(h, 0, -1)", 0},
           {"BinaryPeek(h, 0)", 255},
           {"BinaryPoke(h, 0, -256)", 255},
           {"BinaryPeek(h, 0)", 0},
           {"BinaryPoke(h, 0, 255)", 0},
           {"BinaryIncr(h, 0)", 0},  // wraps within the byte
           {"BinaryPoke2(h, 2, -1)", 0},
           {"BinaryPeek2(h, 2)", 65535},
           {"BinaryIncr2(h, 2)", 0},
           {"BinaryPoke2(h, 2, -65536)", 0},
           {"BinaryPoke4(h, 12, 2147483647)", 0},
           {"BinaryIncr4(h, 12)", -2147483647 - 1},
           {"BinaryPeek4(h, 12)", -2147483647 - 1},
           {"BinaryEodGet(h)", 16},
           {"BinaryPokeHex(h, 4, \"0102\")", 2},
           {"BinaryPeek2(h, 4)", 513},  // little-endian
           {"BinaryEodSet(h, 3)", 16},
           {"BinaryEodGet(h)", 3}},
          Form::Ansi, prelude);
    // The float poke at offset 8 returns the old 0.0. The increment adds 1.0 and returns 3.5, and
    // EOD becomes 8 + 8 = 16.
    run("f = BinaryAlloc(16)\nold = BinaryPokeFlt(f, 8, 2.5)\nnow = BinaryPeekFlt(f, 8)\n"
        "up = BinaryIncrFlt(f, 8)\neod = BinaryEodGet(f)\n");
    EXPECT_DOUBLE_EQ(floatVar("old"), 0.0);
    EXPECT_DOUBLE_EQ(floatVar("now"), 2.5);
    EXPECT_DOUBLE_EQ(floatVar("up"), 3.5);
    EXPECT_EQ(intVar("eod"), 16);
    // An access must satisfy offset + width <= size: 13 + 4 = 17 fails with 3325. 2147483647 + 4
    // must not wrap into range, and it fails the same way. A negative offset has its own code.
    // Values outside -256..255 for one byte, or outside -65536..65535 for two bytes, fail with
    // 3326.
    fails({{"BinaryPeek4(h, 13)", 3325},
           {"BinaryPeek4(h, 2147483647)", 3325},  // no wrap-around in the sum
           {"BinaryPeek(h, 16)", 3325},
           {"BinaryPeek(h, -1)", 1548},
           {"BinaryPokeFlt(h, 9, 1.0)", 3325},
           {"BinaryIncr2(h, 15)", 3325},
           {"BinaryPoke(h, 0, 256)", 3326},
           {"BinaryPoke(h, 0, -257)", 3326},
           {"BinaryPoke2(h, 0, 65536)", 3326},
           {"BinaryPoke2(h, 0, -65537)", 3326}},
          prelude);
    // A refused poke changes nothing, not even EOD.
    run("g = BinaryAlloc(8)\nr = BinaryPoke(g, 5, 300)\n");
    // Offset 5 lies within the 8-byte buffer, so only the out-of-range value 300 causes the
    // refusal.
    EXPECT_EQ(last().finalError, 3326);
    run("eod = BinaryEodGet(g)\n");
    EXPECT_EQ(intVar("eod"), 0);
}

// ---------------------------------------------------------------------------
// Strings and hex, in both widths.

TEST_F(BinaryTest, StringsAndHex) {
    // PokeStr converts the wide argument and writes 3 single bytes without a terminator. It
    // returns the byte count and raises EOD only to the end of what it wrote (10 + 2 = 12).
    // PeekStr stops at the first zero byte, so bytes 3..9 hide "xy". It returns "" from any offset
    // at or past EOD. PokeHex skips spaces and CRLF between digit pairs, and PeekHex prints upper
    // case. An empty poke at offset 16 of a 16-byte buffer is accepted and returns 0.
    check({{"BinaryPokeStr(h, 0, W(\"abc\"))", 3},
           {"BinaryPeekStr(h, 0, 10)", std::string("abc")},
           {"BinaryPeekStr(h, 1, 1)", std::string("b")},
           {"BinaryPeekStr(h, 3, 0)", std::string("")},   // offset = EOD, maxsize 0
           {"BinaryPeekStr(h, 5, 4)", std::string("")},   // between EOD and the size
           {"BinaryPeekStr(h, 15, 4)", std::string("")},
           {"BinaryPokeStr(h, 10, \"xy\")", 2},
           {"BinaryEodGet(h)", 12},
           {"BinaryPeekStr(h, 0, 12)", std::string("abc")},  // ends at the first zero
           {"BinaryPeekHex(h, 0, 3)", std::string("616263")},
           {"BinaryPeekHex(h, 10, 2)", std::string("7879")},
           {"BinaryPokeHex(h, 12, StrCat(\" 0a FF\", @crlf, \"10 \"))", 3},
           {"BinaryPeekHex(h, 11, 4)", std::string("790AFF10")},
           {"BinaryPokeStr(h, 14, \"zz\")", 2},
           {"BinaryPokeStr(h, 16, \"\")", 0},
           {"BinaryEodGet(h)", 16},
           {"BinaryPeekStr(h, 16, 0)", std::string("")}},  // offset = EOD = size
          Form::Ansi, "h = BinaryAlloc(16)\n");
    // In the wide functions, offsets, counts and results are in bytes. "abc" takes 6 bytes, and
    // offset 2 with a count of 2 picks out the second character. An odd offset such as 13 is
    // accepted while 13 + 2 <= 16.
    check({{"BinaryPokeStrW(w, 0, W(\"abc\"))", 6},
           {"BinaryEodGet(w)", 6},
           {"BinaryPeekStrW(w, 0, 16)", std::string("abc")},
           {"BinaryPeekStrW(w, 2, 2)", std::string("b")},
           {"BinaryPeekStrW(w, 6, 0)", std::string("")},
           {"BinaryPokeStrW(w, 13, \"q\")", 2}},
          Form::Wide, "w = BinaryAlloc(16)\n");
    // The bytes 61 00 62 00 show that each UTF-16 code unit is stored low byte first.
    check({{"BinaryPeekHex(w, 0, 4)", std::string("61006200")}}, Form::Ansi);
    run("w = BinaryAlloc(8)\nBinaryPokeStrW(w, 0, \"hi\")\ns = BinaryPeekStrW(w, 0, 8)\n");
    // Even in the default form, PeekStrW gives a wide-string variable.
    EXPECT_TRUE(var("s")->has(VK_WSTRING));
    EXPECT_EQ(wstrVar("s"), L"hi");
    const std::string prelude = "h = BinaryAlloc(16)\nBinaryPokeStr(h, 0, \"abc\")\n";
    // An offset equal to the size fails even with a count of 0, unless EOD also equals the size,
    // as it did in the first table. PeekStrW needs an even count (3 gives 1765), and 4 bytes
    // cannot be read from 3 bytes of data. PokeHex needs whole hex pairs, with whitespace only
    // between pairs. PeekHex reports an offset at EOD (1550) and a range past EOD, 1 + 3 > 3
    // (1551), with separate codes.
    fails({{"BinaryPeekStr(h, -1, 1)", 2331},
           {"BinaryPeekStr(h, 0, -1)", 2331},
           {"BinaryPeekStr(h, 16, 1)", 2331},
           {"BinaryPeekStr(h, 16, 0)", 2331},  // offset = size, not EOD
           {"BinaryPeekStrW(h, 0, 3)", 1765},
           {"BinaryPeekStrW(h, 0, 4)", 1766},  // three bytes of data
           {"BinaryPokeStr(h, 14, \"abc\")", 2332},
           {"BinaryPokeStr(h, -1, \"a\")", 2332},
           {"BinaryPokeStrW(h, 15, \"a\")", 2332},
           {"BinaryPokeHex(h, 0, \"0G\")", 1720},
           {"BinaryPokeHex(h, 0, \"012\")", 1720},
           {"BinaryPokeHex(h, 0, \"0 1\")", 1720},
           {"BinaryPokeHex(h, 0, \"01,02\")", 1720},
           {"BinaryPokeHex(h, 15, \"0102\")", 1721},
           {"BinaryPokeHex(h, 16, \"01\")", 1543},
           {"BinaryPokeHex(h, -1, \"01\")", 1548},
           {"BinaryPeekHex(h, -1, 1)", 1548},
           {"BinaryPeekHex(h, 3, 0)", 1550},
           {"BinaryPeekHex(h, 0, -1)", 1549},
           {"BinaryPeekHex(h, 1, 3)", 1551}},
          prelude);
}

// ---------------------------------------------------------------------------
// Two buffers.

TEST_F(BinaryTest, LogicCopyAndCompare) {
    // a holds F0F0F0F0 and b holds FF00FF00, so both EODs are 4 in 8-byte buffers.
    const std::string prelude =
        "a = BinaryAlloc(8)\nb = BinaryAlloc(8)\nBinaryPokeHex(a, 0, \"F0F0F0F0\")\nBinaryPokeHex(b, 0, \"FF00FF00\")\n";
    // The logic functions change the first buffer in place and return 1. Trace: AND gives F000 in
    // bytes 0..1, OR gives FF F0 in bytes 2..3, and XOR of byte 3 with FF gives 0F, so the result
    // is F000FF0F. Compare returns 1 only for equal bytes inside EOD. An empty range counts as
    // equal at offset 1, but not at 7, which is past EOD. Copy returns the bytes moved and raises
    // b's EOD to 6 + 2 = 8.
    check({{"BinaryAnd(a, 0, b, 0, 2)", 1},
           {"BinaryPeekHex(a, 0, 4)", std::string("F000F0F0")},
           {"BinaryOr(a, 2, b, 0, 2)", 1},
           {"BinaryXor(a, 3, b, 0, 1)", 1},
           {"BinaryPeekHex(a, 0, 4)", std::string("F000FF0F")},
           {"BinaryXor(a, 0, a, 0, 0)", 1},
           {"BinaryCompare(a, 0, a, 0, 4)", 1},
           {"BinaryCompare(a, 0, b, 0, 1)", 0},
           {"BinaryCompare(a, 2, b, 0, 1)", 1},
           {"BinaryCompare(a, 0, b, 0, 5)", 0},  // beyond EOD
           {"BinaryCompare(a, 1, b, 1, 0)", 1},
           {"BinaryCompare(a, 7, b, 7, 0)", 0},  // an empty range beyond EOD
           {"BinaryCopy(b, 6, a, 0, 2)", 2},
           {"BinaryEodGet(b)", 8},
           {"BinaryPeekHex(b, 6, 2)", std::string("F000")}},
          Form::Ansi, prelude);
    // Overlapping copies within one buffer, both ways.
    check({{"BinaryCopy(c, 2, c, 0, 4)", 4},
           {"BinaryPeekStr(c, 0, 8)", std::string("ababcd")},
           {"BinaryCopy(c, 0, c, 1, 5)", 5},
           {"BinaryPeekStr(c, 0, 8)", std::string("babcdd")}},
          Form::Ansi, "c = BinaryAlloc(8)\nBinaryPokeStr(c, 0, \"abcdef\")\n");
    // Codes separate the cases: negative offset (1548), negative count (1549), offset at the size
    // (1543), offset at or past EOD (1550), range past the size (1544, and 1 + 2147483647 must not
    // wrap), and range past EOD (1551). Copy has its own codes: 3327 for an offset at the size on
    // either side, 3328 for the target range past its size, and 3329 for the source range.
    fails({{"BinaryAnd(a, -1, b, 0, 1)", 1548},
           {"BinaryAnd(a, 0, b, -1, 1)", 1548},
           {"BinaryAnd(a, 0, b, 0, -1)", 1549},
           {"BinaryOr(a, 8, b, 0, 1)", 1543},
           {"BinaryOr(a, 0, b, 8, 1)", 1543},
           {"BinaryOr(a, 4, b, 0, 1)", 1550},
           {"BinaryXor(a, 0, b, 4, 1)", 1550},
           {"BinaryXor(a, 0, b, 0, 9)", 1544},
           {"BinaryXor(a, 1, b, 0, 2147483647)", 1544},  // no wrap-around
           {"BinaryXor(a, 0, b, 0, 5)", 1551},
           {"BinaryAnd(a, 0, b, 1, 4)", 1551},
           {"BinaryCopy(a, -1, b, 0, 1)", 1548},
           {"BinaryCopy(a, 0, b, 0, -1)", 1549},
           {"BinaryCopy(a, 8, b, 0, 1)", 3327},
           {"BinaryCopy(a, 0, b, 8, 1)", 3327},
           {"BinaryCopy(a, 4, b, 0, 5)", 3328},
           {"BinaryCopy(a, 1, b, 0, 2147483647)", 3328},
           {"BinaryCopy(a, 0, b, 4, 5)", 3329},
           {"BinaryCompare(a, -1, b, 0, 1)", 1548},
           {"BinaryCompare(a, 8, b, 0, 1)", 1543},
           {"BinaryCompare(a, 0, b, 4, 5)", 1544}},
          prelude);
    // A copy that fails on its source leaves the target's EOD alone.
    run("t = BinaryAlloc(16)\ns = BinaryAlloc(4)\nr = BinaryCopy(t, 0, s, 2, 4)\n");
    // The source range 2 + 4 lies beyond s's EOD of 0. The copy is refused before anything is
    // written, so t keeps EOD 0.
    EXPECT_EQ(last().finalError, 3329);
    run("eod = BinaryEodGet(t)\n");
    EXPECT_EQ(intVar("eod"), 0);
}

// ---------------------------------------------------------------------------
// Searching, counting and replacing.

TEST_F(BinaryTest, SearchCountAndReplace) {
    // "abcABCabc" then zero fill up to 16.
    const std::string prelude = "h = BinaryAlloc(16)\nBinaryPokeStr(h, 0, \"abcABCabc\")\n";
    // Index returns 0 both for a match at 0 and for no match. IndexEx with a last argument of 1
    // returns -1 instead. A backward scan accepts only matches ending at or before the start
    // offset. From 9, "abc" at 6..8 fits, but from 8 only offset 0 fits. IndexBin's last argument
    // of 0 ignores case, so "616263" matches "ABC" at 3. In pat ("cA"), a case-sensitive search
    // finds only offset 2, while a case-insensitive one also finds "Ca" at 5.
    check({{"BinaryIndex(h, 0, \"abc\", @fwdscan)", 0},
           {"BinaryIndex(h, 1, \"abc\", @fwdscan)", 6},
           {"BinaryIndex(h, 7, \"abc\", @fwdscan)", 0},  // not found
           {"BinaryIndexEx(h, 7, \"abc\", @fwdscan, 1)", -1},
           {"BinaryIndexNc(h, 1, \"abc\", @fwdscan)", 3},
           {"BinaryIndexEx(h, 1, \"ABC\", @fwdscan, 0)", 3},
           {"BinaryIndexEx(h, 1, \"ABC\", @fwdscan, 1)", 3},
           {"BinaryIndex(h, 9, \"abc\", @backscan)", 6},
           {"BinaryIndex(h, 8, \"abc\", @backscan)", 0},
           {"BinaryIndexEx(h, 2, \"abc\", @backscan, 1)", -1},
           {"BinaryIndexNc(h, 8, \"abc\", @backscan)", 3},
           {"BinaryIndexEx(h, 12, \"\", @fwdscan, 1)", -1},   // no non-zero byte after the data
           {"BinaryIndexEx(h, 12, \"\", @backscan, 1)", 8},
           {"BinaryIndexBin(h, 0, \"424341\", @fwdscan, 1)", -1},
           {"BinaryIndexBin(h, 0, \"414243\", @fwdscan, 1)", 3},
           {"BinaryIndexBin(h, 0, \"616263\", @fwdscan, 0)", 0},
           {"BinaryIndexBin(h, 1, \"616263\", @fwdscan, 0)", 3},
           {"BinaryIndexBin(h, 5, \"\", @fwdscan, 1)", 5},
           {"BinaryIndexBin(h, 0, pat, @fwdscan, 1)", 2},
           {"BinaryIndexBin(h, 9, pat, @backscan, 1)", 2},
           {"BinaryIndexBin(h, 9, pat, @backscan, 0)", 5},
           {"BinaryStrCnt(h, 0, 8, \"abc\")", 2},
           {"BinaryStrCnt(h, 8, 0, \"bc\")", 2},
           {"BinaryStrCnt(h, 0, 6, \"abc\")", 2},
           {"BinaryStrCnt(h, 0, 5, \"abc\")", 1},
           {"BinaryStrCnt(h, 0, 8, \"\")", 0},
           {"BinaryStrCnt(r, 0, 3, \"aa\")", 2}},  // not overlapping
          Form::Ansi,
          prelude + "pat = BinaryAlloc(4)\nBinaryPokeStr(pat, 0, \"cA\")\n"
                    "r = BinaryAlloc(8)\nBinaryPokeStr(r, 0, \"aaaa\")\n");
    // Replace returns the number of replacements and moves EOD with the length change. 9 - 2×3 +
    // 2×1 = 5 gives "xABCx". A last argument of 0 ignores case, so "ABC" becomes "-". With no
    // match, nothing changes and EOD stays 9.
    check({{"BinaryReplace(h, \"abc\", \"x\", 1)", 2},
           {"BinaryEodGet(h)", 5},
           {"BinaryPeekStr(h, 0, 16)", std::string("xABCx")},
           {"BinaryReplace(h, \"x\", \"yyyy\", 0)", 2},
           {"BinaryPeekStr(h, 0, 16)", std::string("yyyyABCyyyy")},
           {"BinaryReplace(h, \"abc\", \"-\", 0)", 1},
           {"BinaryPeekStr(h, 0, 16)", std::string("yyyy-yyyy")},
           {"BinaryReplace(h, \"none\", \"\", 0)", 0},
           {"BinaryEodGet(h)", 9},
           {"BinaryReplace(z, \"\", \".\", 1)", 2},  // an empty string stands for a zero byte
           {"BinaryPeekStr(z, 0, 8)", std::string("a.b.")}},
          Form::Ansi, prelude + "z = BinaryAlloc(8)\nBinaryPokeHex(z, 0, \"61006200\")\n");
    // An offset equal to the size fails with 3333 in every search. IndexBin takes a hex string or
    // a live handle. h + 0 yields a plain number, which fails with 1714. StrCnt's upper bound at
    // EOD (9) fails with 1550. Replacing both "a" with 8 bytes would need 9 - 2 + 16 = 23 bytes in
    // a 16-byte buffer, so it fails with 1614.
    fails({{"BinaryIndex(h, -1, \"a\", 0)", 1548},
           {"BinaryIndex(h, 16, \"a\", 0)", 3333},
           {"BinaryIndexNc(h, 16, \"a\", 0)", 3333},
           {"BinaryIndexBin(h, 16, \"61\", 0, 1)", 3333},
           {"BinaryIndexBin(h, 0, \"6\", 0, 1)", 1715},
           {"BinaryIndexBin(h, 0, \"6x\", 0, 1)", 1715},
           {"BinaryIndexBin(h, 0, 5, 0, 1)", 1714},
           {"BinaryIndexBin(h, 0, h + 0, 0, 1)", 1714},  // a number, no longer a handle
           {"BinaryStrCnt(h, -1, 2, \"a\")", 3333},
           {"BinaryStrCnt(h, 0, 16, \"a\")", 3333},
           {"BinaryStrCnt(h, 0, 9, \"a\")", 1550},
           {"BinaryReplace(h, \"a\", \"12345678\", 1)", 1614}},
          prelude);
}

// ---------------------------------------------------------------------------
// Files, with offsets beyond 2 GB.

TEST_F(BinaryTest, FilesWholeAndInParts) {
    std::string dir = tempDir();
    std::string file = dir + "\\data.bin";
    std::string big = dir + "\\big.bin";
    // A sparse file of 3 GB whose last four bytes are "tail".
    HANDLE f = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD junk;
    DeviceIoControl(f, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &junk, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = 3000000000LL;
    SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
    DWORD put;
    WriteFile(f, "tail", 4, &put, nullptr);
    CloseHandle(f);

    // Both forms run the same table. inForm and W() pass the paths as ANSI or UTF-16 strings.
    for (Form form : {Form::Ansi, Form::Wide}) {
        SCOPED_TRACE(form == Form::Wide ? "UTF-16 names" : "ANSI names");
        std::string prelude = "file = W(\"" + file + "\")\nbig = W(\"" + big + "\")\n"
                              "h = BinaryAlloc(16)\nBinaryPokeStr(h, 0, \"0123456789\")\n"
                              "g = BinaryAlloc(16)\n";
        // File offsets are given as decimal strings, so values past 2^31 such as 2999999999 can be
        // passed. A count of -1 means to the end: from 6 in a 10-byte file that is 4 bytes, and a
        // read at offset 10 returns 0. Writing at 20 extends the file to 23 bytes with zeros, so
        // reading from 18 gives 00 00 and then "234". A write count of -1 takes the buffer from
        // the offset to EOD, 2 bytes here.
        check({{"BinaryWrite(h, file)", 10},
               {"BinaryRead(g, file)", 10},
               {"BinaryPeekStr(g, 0, 16) == \"0123456789\"", 1},
               {"BinaryReadEx(g, 12, file, \"6\", -1)", 4},
               {"BinaryPeekStr(g, 12, 4) == \"6789\"", 1},
               {"BinaryReadEx(g, 0, file, \"8\", 5)", 2},  // stops at the end of the file
               {"BinaryReadEx(g, 0, file, \"10\", 3)", 0},
               {"BinaryReadEx(g, 0, big, \"2999999999\", 5)", 5},
               {"BinaryPeekHex(g, 0, 5) == \"007461696C\"", 1},
               {"BinaryWriteEx(h, 2, file, \"20\", 3)", 3},   // beyond the end: the file grows
               {"BinaryReadEx(g, 0, file, \"18\", -1)", 5},
               {"BinaryPeekHex(g, 0, 5) == \"0000323334\"", 1},
               {"BinaryWriteEx(h, 8, file, \"0\", -1)", 2},
               {"BinaryReadEx(g, 0, file, \"0\", 3)", 3},
               {"BinaryPeekStr(g, 0, 3) == \"892\"", 1},
               {"BinaryWriteEx(h, 0, file2, \"0\", 4)", 4},  // a new file
               {"BinaryRead(g, file2)", 4}},
              form, text_cases::inForm(prelude + "file2 = StrCat(file, \"2\")\n", form));
        freshEngine();
        std::string errPrelude = text_cases::inForm(prelude, form);
        // Reading the 10-byte file into a 9-byte buffer fails. A count of -1 on the 3 GB file
        // cannot fit a 16-byte buffer. 3000000005 lies past the file's end. Negative and malformed
        // offset strings share code 1548 with negative buffer offsets. The buffer checks mirror
        // the two-buffer ones: 10 + 7 > 16 gives 1544, a write from EOD 10 gives 1550, and 8 + 3 >
        // 10 gives 1551.
        fails({{"BinaryRead(g, StrCat(file, \".none\"))", 1077},
               {"BinaryWrite(h, file)\nsmall = BinaryAlloc(9)\nBinaryRead(small, file)", 1330},
               {"BinaryReadEx(g, 0, big, \"0\", -1)", 1674},
               {"BinaryReadEx(g, 0, big, \"3000000005\", 1)", 1545},
               {"BinaryReadEx(g, 0, big, \"-1\", 1)", 1548},
               {"BinaryReadEx(g, 0, big, \"1x\", 1)", 1548},
               {"BinaryReadEx(g, -1, big, \"0\", 1)", 1548},
               {"BinaryReadEx(g, 16, big, \"0\", 1)", 1543},
               {"BinaryReadEx(g, 0, big, \"0\", -2)", 1549},
               {"BinaryReadEx(g, 10, big, \"0\", 7)", 1544},
               {"BinaryReadEx(g, 0, StrCat(file, \".none\"), \"0\", 1)", 1077},
               {"BinaryWriteEx(h, 10, file, \"0\", 1)", 1550},
               {"BinaryWriteEx(h, 8, file, \"0\", 3)", 1551},
               {"BinaryWriteEx(h, 0, file, \"-5\", 1)", 1548},
               {"BinaryWriteEx(h, 0, file, \"0\", -2)", 1549}},
              errPrelude);
    }
}

// ---------------------------------------------------------------------------
// The clipboard.

TEST_F(BinaryTest, ClipboardRoundTrips) {
    // The clipboard needs a display, so the test is skipped without one rather than failing.
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    // Formats 1 and 13 are CF_TEXT and CF_UNICODETEXT. ClipPut sends the bytes up to EOD and
    // returns their count: 5 for "hello", 4 for wide "hi". ClipGet with handle 0 only reports the
    // size. A buffer with EOD 0 empties the clipboard and returns 1. A later ClipGet then returns
    // 0 and sets the target's EOD to 0.
    check({{"BinaryClipPut(h, 1)", 5},
           {"BinaryClipGet(0, 1)", 5},
           {"BinaryClipGet(g, 1)", 5},
           {"BinaryPeekStr(g, 0, 16)", std::string("hello")},
           {"BinaryEodGet(g)", 5},
           {"BinaryClipPut(w, 13)", 4},
           {"BinaryClipGet(g, 13)", 4},
           {"BinaryPeekStrW(g, 0, 16) == \"hi\"", 1},
           {"BinaryClipPut(e, 1)", 1},  // nothing: the clipboard is emptied
           {"BinaryClipGet(g, 1)", 0},
           {"BinaryEodGet(g)", 0}},
          Form::Ansi,
          "h = BinaryAlloc(8)\nBinaryPokeStr(h, 0, \"hello\")\ng = BinaryAlloc(16)\n"
          "w = BinaryAlloc(8)\nBinaryPokeStrW(w, 0, \"hi\")\ne = BinaryAlloc(4)\n");
    // Format 2 was never put on the clipboard. A 4-byte buffer cannot take the 5 bytes of "hello".
    // An invalid handle fails with the usual 3023.
    fails({{"BinaryClipGet(h, 2)", 1560},
           {"small = BinaryAlloc(4)\nBinaryClipGet(small, 1)", 1563},
           {"BinaryClipGet(5, 1)", 3023}},
          "h = BinaryAlloc(8)\nBinaryPokeStr(h, 0, \"hello\")\nBinaryClipPut(h, 1)\n");
}

// ---------------------------------------------------------------------------
// The COM description and buffers made from arrays.

TEST_F(BinaryTest, OleTypeAndArrays) {
    // BinaryOleType returns 1 for each accepted type code. BinaryAllocArray makes one 16-byte
    // VARIANT per element: 4 elements give 64 bytes with EOD at the size. Each element has its vt
    // word at its start and its value 8 bytes in. The unset fourth element is VT_EMPTY, and
    // BinaryFree returns 0.
    check({{"BinaryOleType(h, 0, 0, 0, 0)", 1},
           {"BinaryOleType(h, 111, 0, 0, 0)", 1},
           {"BinaryOleType(h, 301, 0, 0, 0)", 1},
           {"BinaryEodGet(b)", 64},
           {"BinaryBufInfo(b, 0)", 64},
           {"BinaryPeek2(b, 0)", 3},   // VT_I4
           {"BinaryPeek4(b, 8)", 5},
           {"BinaryPeek2(b, 16)", 5},  // VT_R8
           {"BinaryPeekFlt(b, 24) == 2.5", 1},
           {"BinaryPeek2(b, 32)", 8},  // VT_BSTR
           {"BinaryPeek2(b, 48)", 0},  // VT_EMPTY
           {"BinaryFree(b)", 0}},
          Form::Ansi,
          "h = BinaryAlloc(4)\na = ArrDimension(4)\na[0] = 5\na[1] = 2.5\na[2] = \"hi\"\n"
          "b = BinaryAllocArray(a)\n");
    // Offset 24 is the value field of the second element, 16 + 8. For a string element it holds a
    // BSTR pointer, which must be non-zero.
    run("a = ArrDimension(2)\na[0] = \"x\"\na[1] = \"yz\"\nb = BinaryAllocArray(a)\n"
        "p = BinaryPeek4(b, 24)\n");
    EXPECT_NE(intVar("p"), 0);
    // Out-of-range type codes give 1514, 1515 or 1516 depending on the value. A plain number
    // passed where an array is expected fails with 3650.
    fails({{"BinaryOleType(h, 400, 0, 0, 0)", 1514},
           {"BinaryOleType(h, -1, 0, 0, 0)", 1514},
           {"BinaryOleType(h, 99, 0, 0, 0)", 1516},
           {"BinaryOleType(h, 100, 0, 0, 0)", 1515},
           {"BinaryOleType(h, 112, 0, 0, 0)", 1514},
           {"BinaryAllocArray(5)", 3650}},
          "h = BinaryAlloc(4)\n");
}

}  // namespace
