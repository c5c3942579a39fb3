// Transforms over whole binary buffers: checksums, hashed records, record
// sorting, translation, encoding conversion, compression and tag scans.
#include "text_cases.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using text_cases::Case;
using text_cases::Form;

// Adds no members of its own. Each test below drives the engine through TextFixture's check, fails
// and run, and then reads the results back with intVar, strVar and last.
class BinaryTransformsTest : public TextFixture {
protected:
};

// Modes 0, 1 and 2 give results of three widths: four dash-joined groups of 8 hex digits, 4 hex
// digits and 8 hex digits. Buffer e is never poked, so it holds no data, yet it still yields
// full-width results; modes 1 and 2 give all zeros for it.
TEST_F(BinaryTransformsTest, Checksums) {
    check({{"BinaryChecksum(h, 0)", std::string("90015098-3cd24fb0-d6963f7d-28e17f72")},
           {"BinaryChecksum(h, 1)", std::string("9738")},
           {"BinaryChecksum(h, 2)", std::string("352441c2")},
           {"BinaryChecksum(e, 0)", std::string("d41d8cd9-8f00b204-e9800998-ecf8427e")},
           {"BinaryChecksum(e, 1)", std::string("0000")},
           {"BinaryChecksum(e, 2)", std::string("00000000")},
           // 56 bytes: the padding takes a second block.
           {"BinaryChecksum(l, 0)", std::string("3b0c8ac7-03f828b0-4c6c1970-06d17218")},
           {"BinaryChecksum(l, 2)", std::string("79790d37")}},
          Form::Ansi,
          "h = BinaryAlloc(8)\nBinaryPokeStr(h, 0, \"abc\")\ne = BinaryAlloc(8)\n"
          "l = BinaryAlloc(64)\nBinaryPokeStr(l, 0, StrFill(\"a\", 56))\n");
    // Only modes 0 to 2 exist, so 3 and -1 both give 1704. A plain number in place of a buffer
    // handle gives 3023, here and in the later tests.
    fails({{"BinaryChecksum(h, 3)", 1704}, {"BinaryChecksum(h, -1)", 1704}, {"BinaryChecksum(5, 0)", 3023}},
          "h = BinaryAlloc(8)\n");
}

// Arguments are buffer, record size, key offset, key size and key. The result is the offset of the
// record that holds the key. It is a multiple of the record size, and the key is stored at that
// offset plus the key offset. After an insert, EOD covers the whole table (4 for one, 80 for t),
// not just the records written.
TEST_F(BinaryTransformsTest, HashedRecords) {
    // Ten records of 8 bytes, the key at offset 2, 6 bytes long.
    check({{"BinaryHashRec(one, 4, 0, 4, \"a\")", 0},
           {"BinaryHashRec(one, 4, 0, 4, \"A\")", 0},  // a case variant is the same record
           {"BinaryEodGet(one)", 4},
           {"(BinaryHashRec(t, 8, 2, 6, \"Key\") mod 8)", 0},
           {"BinaryHashRec(t, 8, 2, 6, \"key\") == BinaryHashRec(t, 8, 2, 6, \"Key\")", 1},
           {"BinaryHashRec(t, 8, 2, 6, \"KEY\") == BinaryHashRec(t, 8, 2, 6, \"kEy\")", 1},
           {"BinaryHashRec(t, 8, 2, 6, \"other\") != BinaryHashRec(t, 8, 2, 6, \"key\")", 1},
           {"StrCmp(BinaryPeekStr(t, BinaryHashRec(t, 8, 2, 6, \"key\") + 2, 6), \"Key\")", 0},
           {"BinaryHashRec(t, 8, 2, 6, \"sixsix\") >= 0", 1},  // fills the field: no terminator
           {"BinaryEodGet(t)", 80}},
          Form::Ansi, "one = BinaryAlloc(4)\nt = BinaryAlloc(80)\n");
    // Records of high bytes, until the table is full; each lands inside.
    run("u = BinaryAlloc(40)\nok = 1\n"
        "For i = 1 to 5\n  r = BinaryHashRec(u, 8, 0, 4, StrFill(Num2Char(250 + i), 3))\n"
        "  If r < 0 || r > 32 || r mod 8 != 0 Then ok = 0\nNext\n");
    // u has 40 / 8 = 5 slots at offsets 0, 8, ..., 32. ok stays 1 only if each of the five
    // distinct keys got one of those slot starts.
    EXPECT_EQ(intVar("ok"), 1);
    // The five keys above fill every slot, so a sixth distinct key has nowhere to go.
    run("x = BinaryHashRec(u, 8, 0, 4, ChrHexToString(\"FFFEFD\"))\n");
    EXPECT_EQ(last().finalError, 1482);  // full, and never a record outside it
    // The preludes fill one and u, so a new key in either gives 1482. The other codes check one
    // argument each. Record size 0 gives 1474, a negative key offset 1475 and key size 0 gives
    // 1476. Offset 5 plus size 4 past an 8-byte record gives 1477, a record larger than the
    // 80-byte buffer gives 1478, an empty key 1480, and a 5-byte key for a 4-byte field gives
    // 1481.
    fails({{"BinaryHashRec(one, 4, 0, 4, \"b\")", 1482},
           {"BinaryHashRec(u, 8, 0, 4, StrFill(Num2Char(200), 3))", 1482},
           {"BinaryHashRec(t, 0, 0, 4, \"a\")", 1474},
           {"BinaryHashRec(t, 8, -1, 4, \"a\")", 1475},
           {"BinaryHashRec(t, 8, 0, 0, \"a\")", 1476},
           {"BinaryHashRec(t, 8, 5, 4, \"a\")", 1477},
           {"BinaryHashRec(t, 8, 2147483647, 1, \"a\")", 1477},  // no wrap-around
           {"BinaryHashRec(t, 81, 0, 4, \"a\")", 1478},
           {"BinaryHashRec(t, 8, 0, 4, \"\")", 1480},
           {"BinaryHashRec(t, 8, 0, 4, \"abcde\")", 1481}},
          "one = BinaryAlloc(4)\nBinaryHashRec(one, 4, 0, 4, \"a\")\nt = BinaryAlloc(80)\n"
          "u = BinaryAlloc(40)\nFor i = 1 to 5\n  BinaryHashRec(u, 8, 0, 4, StrFill(Num2Char(250 + i), 3))\nNext\n");
}

// Arguments are buffer, record size, key offset, key size and flags. The return value is 1 on
// success. n's EOD is 16, so only its first four records take part. The hex reads each value least
// significant byte first, so 0A000000 is 10, giving 10, 20, 30, 40. Descending then puts 40 first
// and 10 last: 40 * 1000 + 10 = 40010. All values are below 256, so sorting on the low byte alone
// gives the same order. With flags 0 the keys compare as text: "abc" < "Abd" because case is
// ignored first, and "bcd" < "BCD" because ties then fall back to case.
TEST_F(BinaryTransformsTest, SortingRecords) {
    // Four 4-byte records in a 32-byte buffer: only the data is sorted, the
    // zero fill behind EOD stays behind it.
    const std::string nums =
        "n = BinaryAlloc(32)\nBinaryPoke4(n, 0, 30)\nBinaryPoke4(n, 4, 10)\nBinaryPoke4(n, 8, 40)\nBinaryPoke4(n, 12, 20)\n";
    check({{"BinarySort(n, 4, 0, 0, @word4)", 1},
           {"BinaryPeekHex(n, 0, 16)", std::string("0A000000140000001E00000028000000")},
           {"BinaryEodGet(n)", 16},
           {"BinarySort(n, 4, 0, 0, @word4 | @descending)", 1},
           {"BinaryPeek4(n, 0) * 1000 + BinaryPeek4(n, 12)", 40010},
           {"BinarySort(n, 4, 0, 1, @word1)", 1},  // by the low byte only
           {"BinaryPeek4(n, 0)", 10},
           {"BinarySort(n, 4, 2, 99, @word2)", 1},  // the type's size, not the argument's
           {"BinarySort(f, 8, 0, 8, @float8)", 1},
           {"BinaryPeekFlt(f, 0) == -2.5 && BinaryPeekFlt(f, 8) == 0.5 && BinaryPeekFlt(f, 16) == 3.0", 1},
           {"BinarySort(s, 3, 0, 3, 0)", 1},
           {"BinaryPeekStr(s, 0, 16)", std::string("abcAbdbcdBCD")},
           {"BinarySort(s, 3, 0, 3, @descending)", 1},
           {"BinaryPeekStr(s, 0, 16)", std::string("BCDbcdAbdabc")}},
          Form::Ansi,
          nums + "f = BinaryAlloc(24)\nBinaryPokeFlt(f, 0, 3.0)\nBinaryPokeFlt(f, 8, -2.5)\nBinaryPokeFlt(f, 16, 0.5)\n"
                 "s = BinaryAlloc(12)\nBinaryPokeStr(s, 0, \"bcdAbdBCDabc\")\n");
    // Records of 4 bytes with NUL-padded keys read back whole.
    run("z = BinaryAlloc(12)\nBinaryPokeStr(z, 0, \"c\")\nBinaryPokeStr(z, 4, \"a\")\nBinaryPokeStr(z, 8, \"b\")\n"
        "BinaryEodSet(z, 12)\nBinarySort(z, 4, 0, 4, 0)\nh = BinaryPeekHex(z, 0, 12)\n");
    // Each record is one letter followed by three zero bytes. They come back as a, b, c with their
    // padding moved along, so the zeros stay part of the key. EOD was set to 12 so that all three
    // records count as data.
    EXPECT_EQ(strVar("h"), "610000006200000063000000");
    // The codes match BinaryHashRec's. Key offset 1 plus 4 bytes overruns a 4-byte record (1477),
    // and so does @word4 at offset 2, because the check uses the type's 4 bytes, not the key-size
    // argument 1. Record size 33 exceeds the 32-byte buffer (1478).
    fails({{"BinarySort(n, 0, 0, 4, 0)", 1474},
           {"BinarySort(n, 4, -1, 4, 0)", 1475},
           {"BinarySort(n, 4, 0, 0, 0)", 1476},
           {"BinarySort(n, 4, 1, 4, 0)", 1477},
           {"BinarySort(n, 4, 2, 1, @word4)", 1477},  // checked with the type's 4 bytes
           {"BinarySort(n, 33, 0, 4, 0)", 1478},
           {"BinarySort(5, 4, 0, 4, 0)", 3023}},
          nums);
}

// String keys sort in the system's locale order (ignoring case, then with
// case), whether they hold only letters and digits or other characters too.
TEST_F(BinaryTransformsTest, StringKeysFollowTheLocaleOrder) {
    // 300 records of 5 bytes make 1500 bytes, and each record is one whole key.
    const int kRecords = 300, kKey = 5;
    // The first alphabet holds only letters and digits. The second adds punctuation, a space and
    // two bytes above 127, which the locale orders differently from their byte values.
    for (std::string alphabet : {std::string("aAbBzZ09"), std::string("aAbB-' \xE9\xC9" "e~")}) {
        SCOPED_TRACE(alphabet);
        // A fixed seed gives the same data on every run. Only bits 16 and up of this linear
        // congruential step are used, because its low bits repeat with short periods.
        uint32_t seed = 7;
        std::string data;
        for (int i = 0; i < kRecords * kKey; ++i) {
            seed = seed * 1103515245u + 12345u;
            data += alphabet[(seed >> 16) % alphabet.size()];
        }
        // The 1500 bytes go in through 8 BinaryPokeHex calls of up to 200 bytes (400 hex digits)
        // each; the last call carries 100 bytes.
        std::string script = "s = BinaryAlloc(" + std::to_string(data.size()) + ")\n";
        for (size_t at = 0; at < data.size(); at += 200) {
            std::string hex;
            char buf[4];
            for (size_t j = at; j < data.size() && j < at + 200; ++j) {
                // The cast to unsigned char keeps bytes above 127 to two hex digits; without it
                // they would sign-extend to eight.
                snprintf(buf, sizeof buf, "%02X", (unsigned char)data[j]);
                hex += buf;
            }
            script += "BinaryPokeHex(s, " + std::to_string(at) + ", \"" + hex + "\")\n";
        }
        // Key offset 0 and key size 5 sort on the whole record. Flags 0 select the text
        // comparison.
        script += "BinarySort(s, " + std::to_string(kKey) + ", 0, " + std::to_string(kKey) + ", 0)\n";
        // The result comes back in 500-byte pieces p0, p1 and p2. min trims a short last piece
        // when the size is not a multiple of 500.
        for (size_t at = 0; at < data.size(); at += 500)
            script += "p" + std::to_string(at / 500) + " = BinaryPeekHex(s, " + std::to_string(at) + ", " +
                      std::to_string(std::min<size_t>(500, data.size() - at)) + ")\n";
        run(script);
        // On failure this stops the whole test, not just the current alphabet.
        ASSERT_TRUE(last().ok()) << last().finalError;
        std::string hex;
        for (size_t at = 0; at < data.size(); at += 500) hex += strVar("p" + std::to_string(at / 500));
        std::string sorted;
        // Each pair of hex digits turns back into one byte.
        for (size_t i = 0; i < hex.size(); i += 2) sorted += (char)strtoul(hex.substr(i, 2).c_str(), nullptr, 16);
        std::vector<std::string> before, after;
        for (int i = 0; i < kRecords; ++i) {
            before.push_back(data.substr((size_t)i * kKey, kKey));
            after.push_back(sorted.substr((size_t)i * kKey, kKey));
        }
        for (int i = 1; i < kRecords; ++i) {
            // Adjacent records must be in CompareStringA order for the user's default locale with
            // no flags. Equal neighbours pass; only a greater-than fails. Both lengths are given
            // so that exactly the 5 key bytes are compared.
            int r = CompareStringA(LOCALE_USER_DEFAULT, 0, after[i - 1].data(), kKey, after[i].data(), kKey);
            EXPECT_NE(r, CSTR_GREATER_THAN) << "'" << after[i - 1] << "' before '" << after[i] << "'";
        }
        // A bytewise sort of both lists checks that BinarySort only reordered records and lost or
        // changed none.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after);  // the same records
        // The second alphabet starts in a new engine.
        freshEngine();
    }
}

// In t, bytes 97 to 122 map to the value 32 lower and every other byte to itself. In w, byte i
// maps to the 16-bit value i + 256. Mode 0 translates byte for byte and returns 7. Mode 1 widens
// each byte to 2 and returns 14: 'A' (65) becomes 321 = 0x0141, stored as 41 01. An empty buffer
// returns 0.
TEST_F(BinaryTransformsTest, Translation) {
    // An upper-casing table for bytes; a byte-to-16-bit table.
    const std::string prelude =
        "t = BinaryAlloc(256)\nFor i = 0 to 255\n  c = i\n  If i >= 97 && i <= 122 Then c = i - 32\n"
        "  BinaryPoke(t, i, c)\nNext\n"
        "w = BinaryAlloc(512)\nFor i = 0 to 255\n  BinaryPoke2(w, i * 2, i + 256)\nNext\n"
        "d = BinaryAlloc(16)\nBinaryPokeStr(d, 0, \"abc-XYZ\")\n";
    check({{"BinaryXlate(d, t, 0)", 7},
           {"BinaryPeekStr(d, 0, 16)", std::string("ABC-XYZ")},
           {"BinaryXlate(d, w, 1)", 14},
           {"BinaryPeekHex(d, 0, 4)", std::string("41014201")},
           {"BinaryXlate(e, t, 0)", 0}},
          Form::Ansi, prelude + "e = BinaryAlloc(4)\n");
    // Mode 0 needs a table of exactly 256 bytes: 255 bytes (s) and 512 bytes (w) both give 1657.
    // Only modes 0 to 3 exist (1656). Each of modes 1, 2 and 3 rejects the 256-byte table with its
    // own code. A 65536-byte table is refused in mode 2 (1661). Nine bytes widened to 18 overflow
    // the 16-byte d (1663).
    fails({{"s = BinaryAlloc(256)\nBinaryEodSet(s, 255)\nBinaryXlate(d, s, 0)", 1657},
           {"BinaryXlate(d, t, 4)", 1656},
           {"BinaryXlate(d, t, -1)", 1656},
           {"BinaryXlate(d, t, 1)", 1658},
           {"BinaryXlate(d, w, 0)", 1657},
           {"BinaryXlate(d, t, 2)", 1659},
           {"BinaryXlate(d, t, 3)", 1660},
           {"big = BinaryAlloc(65536)\nBinaryEodSet(big, 65536)\nBinaryXlate(d, big, 2)", 1661},
           {"BinaryPokeStr(d, 0, \"abcdefghi\")\nBinaryXlate(d, w, 1)", 1663}},
          prelude);
}

// The second and third arguments pick the source and target forms, and the last picks the case: 0
// keeps it, 1 upper-cases and 2 lower-cases. Converting from 0 to 3 doubles the 4 bytes of "aBcD"
// to 8, each byte followed by a zero; converting back returns 4. The return value is the resulting
// byte count, and an empty buffer gives 0.
TEST_F(BinaryTransformsTest, EncodingConversion) {
    check({{"BinaryConvert(h, 0, 3, 0, 0)", 8},
           {"BinaryPeekHex(h, 0, 8)", std::string("6100420063004400")},
           {"BinaryConvert(h, 3, 0, 0, 1)", 4},
           {"BinaryPeekStr(h, 0, 16)", std::string("ABCD")},
           {"BinaryConvert(h, 0, 0, 0, 2)", 4},
           {"BinaryPeekStr(h, 0, 16)", std::string("abcd")},
           {"BinaryConvert(h, 0, 2, 1252, 1)", 4},
           {"BinaryPeekStr(h, 0, 16)", std::string("ABCD")},
           {"BinaryConvert(h, 2, 3, 65001, 0)", 8},
           {"BinaryConvert(h, 3, 3, 0, 2)", 8},
           {"StrCmp(BinaryPeekStrW(h, 0, 16), \"abcd\")", 0},
           {"BinaryConvert(e, 0, 3, 0, 0)", 0}},
          Form::Ansi, "h = BinaryAlloc(16)\nBinaryPokeStr(h, 0, \"aBcD\")\ne = BinaryAlloc(4)\n");
    // Forms run from 0 to 3, so 4 and -1 give 1553. Case 3 gives 1555, while 4 and -1 give 1554.
    // Form 3 data of odd length (3 bytes) gives 1557.
    fails({{"BinaryConvert(h, 4, 0, 0, 0)", 1553},
           {"BinaryConvert(h, 0, -1, 0, 0)", 1553},
           {"BinaryConvert(h, 0, 3, 0, 3)", 1555},
           {"BinaryConvert(h, 0, 3, 0, 4)", 1554},
           {"BinaryConvert(h, 0, 3, 0, -1)", 1554},
           {"BinaryConvert(h, 0, 3, 0, 0)", 1556},  // 10 bytes of text in 16: 20 do not fit
           {"BinaryPokeStr(h, 0, \"abc\")\nBinaryEodSet(h, 3)\nBinaryConvert(h, 3, 0, 0, 0)", 1557}},
          "h = BinaryAlloc(16)\nBinaryPokeStr(h, 0, \"abcdefghij\")\n");
}

// 400 copies of the same 10 digits fill all 4000 bytes, so the level-9 result must stay under 200
// bytes.
TEST_F(BinaryTransformsTest, CompressionRoundTrips) {
    const std::string prelude = "s = BinaryAlloc(4000)\nFor i = 0 to 399\n  BinaryPokeStr(s, i * 10, \"0123456789\")\nNext\n"
                                "c = BinaryAlloc(4000)\nu = BinaryAlloc(4000)\n";
    // BinaryComp returns the compressed size, which also becomes c's EOD. BinaryUncomp returns the
    // restored size, and BinaryCompare returns 1 when the 4000 bytes match. Level -1 is accepted,
    // and even an empty source yields a stream of more than 0 bytes.
    check({{"BinaryComp(s, c, 9) < 200", 1},
           {"BinaryEodGet(c) == BinaryComp(s, c, 9)", 1},
           {"BinaryUncomp(c, u)", 4000},
           {"BinaryCompare(s, 0, u, 0, 4000)", 1},
           {"BinaryChecksum(u, 2) == BinaryChecksum(s, 2)", 1},
           // One buffer as source and target, both ways.
           {"BinaryComp(s, s, 6) < 200", 1},
           {"BinaryUncomp(s, s)", 4000},
           {"BinaryCompare(s, 0, u, 0, 4000)", 1},
           {"BinaryComp(e, c, -1) > 0", 1}},
          Form::Ansi, prelude + "e = BinaryAlloc(1)\n");
    // A 16-byte target cannot hold the compressed data, and level 10 is out of range; both give
    // 1592. Every inflate failure gives 1593, whether the source is not a stream, the target is
    // too small or the source is empty.
    fails({{"BinaryComp(s, small, 9)", 1592},
           {"BinaryComp(s, c, 10)", 1592},
           {"BinaryUncomp(s, u)", 1593},  // not a zlib stream
           {"BinaryComp(s, c, 9)\nBinaryUncomp(c, small)", 1593},
           {"BinaryUncomp(small, u)", 1593},  // nothing to inflate
           {"BinaryComp(s, 5, 9)", 3023}},
          prelude + "small = BinaryAlloc(16)\n");
    // A failed inflation in place leaves the buffer's data as it was.
    run("v = BinaryAlloc(64)\nBinaryPokeStr(v, 0, \"not compressed at all\")\nBinaryUncomp(v, v)\n");
    // v's text is not a stream, so inflating it in place fails with 1593.
    EXPECT_EQ(last().finalError, 1593);
    run("t = BinaryPeekStr(v, 0, 64)\n");
    EXPECT_EQ(strVar("t"), "not compressed at all");
}

// BinaryTagInit returns the scan state as a string: 36 hex digits of fields, then both tags with a
// space after each. The first field is the whole string's length, 0x2D = 45 = 36 + 9. The field at
// characters 5 to 8 names the buffer, and the one at characters 9 to 16 holds a position. A find
// matches tags without regard to case, so "<B>" ... "</b>" counts as a pair.
TEST_F(BinaryTransformsTest, TagScans) {
    const std::string prelude =
        "b = BinaryAlloc(100)\nBinaryPokeStr(b, 0, StrCat(\"x<B>one</b>y<b>t\", @tab, \"wo</B>z\"))\n"
        "t = BinaryTagInit(b, \"<b>\", \"</b>\")\n";
    run(prelude + "head = StrSub(t, 1, 36)\ntail = StrSub(t, 37, -1)\n"
                  "t = BinaryTagFind(t)\nat1 = BinaryTagIndex(t, 1)\nat0 = BinaryTagIndex(t, 0)\n"
                  "len0 = BinaryTagLen(t, 0)\nlen1 = BinaryTagLen(t, 1)\nx1 = BinaryTagExtr(t, 0)\n"
                  "t = BinaryTagRepl(t, \"[1]\")\ndata1 = BinaryPeekStr(b, 0, 100)\neod1 = BinaryEodGet(b)\n"
                  "t = BinaryTagFind(t)\nat2 = BinaryTagIndex(t, 1)\nx2 = BinaryTagExtr(t, 1)\n"
                  "x3 = BinaryTagExtr(t, 0)\nt = BinaryTagFind(t)\n"
                  "n = BinaryAlloc(16)\nBinaryPokeStr(n, 0, \"a<b>b<c\")\n"
                  "none = BinaryTagFind(BinaryTagInit(n, \"<b>\", \"</b>\"))\n");
    // The scan follows "x<B>one</b>y<b>t", tab, "wo</B>z": 24 bytes.
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("head"), std::string("002D") + "0000" + "00000000" + "0049" + "0003" + "0004" + "00000000");
    EXPECT_EQ(strVar("tail"), "<b> </b> ");
    // Index 1 covers the match with its tags: "<B>" starts at offset 1 and the span is 3 + 3 + 4 =
    // 10 bytes. Index 0 covers the inner text: "one" at offset 4, 3 bytes.
    EXPECT_EQ(intVar("at1"), 1);
    EXPECT_EQ(intVar("at0"), 4);
    EXPECT_EQ(intVar("len0"), 3);
    EXPECT_EQ(intVar("len1"), 10);
    EXPECT_EQ(strVar("x1"), "one");
    // The replace swaps the whole 10-byte span for "[1]", so EOD drops from 24 to 24 - 10 + 3 =
    // 17. The next find starts after the new text and reaches "<b>" at offset 5.
    EXPECT_EQ(strVar("data1"), "x[1]y<b>t\two</B>z");
    EXPECT_EQ(intVar("eod1"), 17);
    EXPECT_EQ(intVar("at2"), 5);
    // With 1, BinaryTagExtr returns the inner text with its tab turned into a space. With 0, it
    // returns the text as stored.
    EXPECT_EQ(strVar("x2"), "t wo");
    EXPECT_EQ(strVar("x3"), "t\two");
    EXPECT_EQ(strVar("t"), "");  // no further match
    EXPECT_EQ(strVar("none"), "");  // a start tag without an end tag
    const std::string found = prelude + "t = BinaryTagFind(t)\n";
    // The prelude plus one find makes t hold a match at offsets 1 to 10. An empty tag at init
    // gives 1580. Every edited, cut or stale state string gives 1581. Indices other than 0 and 1
    // give 1655. A 100-byte replacement would need 24 - 10 + 100 = 114 bytes of a 100-byte buffer
    // (1544).
    fails({{"BinaryTagInit(b, \"\", \"x\")", 1580},
           {"BinaryTagInit(b, \"x\", \"\")", 1580},
           {"BinaryTagInit(5, \"x\", \"y\")", 3023},
           {"BinaryTagFind(StrCat(\"1\", StrSub(t, 2, -1)))", 1581},   // length field edited
           {"BinaryTagFind(StrSub(t, 1, 44))", 1581},                  // cut short
           {"BinaryTagFind(StrCat(StrSub(t, 1, 16), \"0041\", StrSub(t, 21, -1)))", 1581},  // state
           {"BinaryTagFind(StrCat(StrSub(t, 1, 20), \"0000\", StrSub(t, 25, -1)))", 1581},  // tag length
           {"BinaryTagFind(StrCat(StrSub(t, 1, 8), \"FFFFFFFF\", StrSub(t, 17, -1)))", 1581},  // negative
           {"BinaryTagFind(StrCat(StrSub(t, 1, 8), \"00000063\", StrSub(t, 17, -1)))", 1581},  // beyond EOD
           {"BinaryTagFind(StrCat(StrSub(t, 1, 4), \"0005\", StrSub(t, 9, -1)))", 3023},  // no such buffer
           {"BinaryTagExtr(StrCat(StrSub(t, 1, 28), \"00000100\", StrSub(t, 37, -1)), 0)", 1581},
           {"BinaryEodSet(b, 5)\nBinaryTagExtr(t, 0)", 1581},  // stale: the data shrank
           {"BinaryPokeStr(b, 1, \"[B]\")\nBinaryTagRepl(t, \"q\")", 1581},  // the tags moved away
           {"BinaryTagIndex(t, 2)", 1655},
           {"BinaryTagLen(t, -1)", 1655},
           {"BinaryTagRepl(t, StrFill(\"x\", 100))", 1544},
           {"BinaryFree(b)\nBinaryTagFind(t)", 3023}},
          found);
    // A replace before any find fails and deletes nothing.
    run(prelude + "r = BinaryTagRepl(t, \"zz\")\n");
    // A state string straight from BinaryTagInit holds no match yet, so the replace is refused
    // with 1581.
    EXPECT_EQ(last().finalError, 1581);
    run("s = BinaryPeekStr(b, 0, 100)\n");
    EXPECT_EQ(strVar("s"), std::string("x<B>one</b>y<b>t\two</B>z"));
}

}  // namespace
