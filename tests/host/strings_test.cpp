// String functions as scripts see them: tables of cases per function, run
// in the ANSI and the UTF-16 form, every error number, and double-byte text
// under code page 932 whatever the machine's locale.
#include "text_cases.h"


class StringTest : public TextFixture {};

TEST_F(StringTest, Lengths) {
    // StrLen counts the characters of the value as text, so the number 12345 counts 5, and a
    // concatenation is counted after joining.
    both({
        {"StrLen(W(\"abc\"))", 3},
        {"StrLen(W(\"\"))", 0},
        {"StrLen(12345)", 5},
        {"StrCharCount(W(\"ab\") : \"cd\")", 4},
    });
    // In ANSI, flags 0 and -1 both give the byte count, 3 for "abc", and flag 1 counts two bytes
    // per character, 6. In UTF-16, flag 0 counts characters, 3, and -1 gives the string's own
    // bytes, 6.
    check({
        {"StrByteCount(\"abc\", 0)", 3},
        {"StrByteCount(\"abc\", -1)", 3},
        {"StrByteCount(\"abc\", 1)", 6},
        {"StrByteCount(\"\", 1)", 0},
    }, Form::Ansi);
    check({
        {"StrByteCount(W(\"abc\"), 0)", 3},
        {"StrByteCount(W(\"abc\"), -1)", 6},
        {"StrByteCount(W(\"abc\"), 1)", 6},
    }, Form::Wide);
    // Any flag other than -1, 0 and 1 raises 1809 in either form.
    errorsBoth({{"x = StrByteCount(W(\"abc\"), 2)", 1809}, {"x = StrByteCount(W(\"abc\"), -2)", 1809}});
}

TEST_F(StringTest, StrSub) {
    // Start is 1-based and a length of -1 runs to the end. A start of 0, below 0 or past the last
    // character gives an empty string, and so does a negative length other than -1. A length past
    // the end is cut, so start 2 with length 2147483647 still gives "bc".
    both({
        {"StrSub(W(\"abcdef\"), 3, -1)", "cdef"},
        {"StrSub(W(\"abc\"), 5, 1)", ""},
        {"StrSub(W(\"abc\"), 0, 0)", ""},
        {"StrSub(W(\"abc\"), 1, 0)", ""},
        {"StrSub(W(\"abc\"), 1, 3)", "abc"},
        {"StrSub(W(\"abc\"), 1, 10)", "abc"},
        {"StrSub(W(\"abc\"), 3, 1)", "c"},
        {"StrSub(W(\"abc\"), 3, -1)", "c"},
        {"StrSub(W(\"abc\"), 4, 1)", ""},
        {"StrSub(W(\"abc\"), 4, -1)", ""},
        {"StrSub(W(\"abc\"), 9, -1)", ""},
        {"StrSub(W(\"abc\"), 0, 2)", ""},
        {"StrSub(W(\"abc\"), -1, 2)", ""},
        {"StrSub(W(\"abc\"), 2, -2)", ""},
        {"StrSub(W(\"\"), 1, 1)", ""},
        {"StrSub(W(\"abc\"), 2147483647, 2147483647)", ""},
        {"StrSub(W(\"abc\"), 2, 2147483647)", "bc"},
    });
}

TEST_F(StringTest, StrIndexAndStrScan) {
    // Start 0 covers the whole string from the scan's own end. In "abcabc" a backward scan from 5
    // skips the match at 5, which ends at 6, and finds 2. An empty needle matches at the start, or
    // at the length 3 when scanning back from 0, but never in an empty string. StrIndex compares
    // case exactly.
    both({
        {"StrIndex(W(\"abcabc\"), \"bc\", 0, @backscan)", 5},
        {"StrIndex(W(\"abcabc\"), \"bc\", 0, @fwdscan)", 2},
        {"StrIndex(W(\"abcabc\"), \"bc\", 3, @fwdscan)", 5},
        {"StrIndex(W(\"abcabc\"), \"bc\", 5, @backscan)", 2},  // must lie within 1..start
        {"StrIndex(W(\"abcabc\"), \"bc\", 6, @backscan)", 5},
        {"StrIndex(W(\"abc\"), \"bc\", 1, @backscan)", 0},
        {"StrIndex(W(\"aaa\"), \"aa\", 0, @backscan)", 2},
        {"StrIndex(W(\"aaaaa\"), \"aa\", 3, @backscan)", 2},  // overlapping: the last within 1..3
        {"StrIndex(W(\"abababa\"), \"aba\", 6, @backscan)", 3},
        {"StrIndex(W(\"abababa\"), \"aba\", 7, @backscan)", 5},
        {"StrIndexNc(W(\"AaAaA\"), \"aa\", 0, @backscan)", 4},
        {"StrIndex(W(\"abc\"), \"\", 2, @fwdscan)", 2},
        {"StrIndex(W(\"abc\"), \"\", 0, @backscan)", 3},
        {"StrIndex(W(\"abc\"), \"c\", 4, @fwdscan)", 0},
        {"StrIndex(W(\"abc\"), \"c\", -1, @fwdscan)", 0},
        {"StrIndex(W(\"abc\"), \"abcd\", 0, @fwdscan)", 0},
        {"StrIndex(W(\"\"), \"\", 0, @fwdscan)", 0},
        {"StrIndex(W(\"abc\"), \"B\", 0, @fwdscan)", 0},
        {"StrIndex(W(\"aab\"), \"ab\", 0, @fwdscan)", 2},
        {"StrIndexNc(W(\"abCabc\"), \"BC\", 0, @fwdscan)", 2},
        {"StrIndexNc(W(\"ABCabc\"), \"bc\", 0, @backscan)", 5},
        {"StrIndexNc(W(\"abc\"), \"X\", 0, @fwdscan)", 0},
        // The first and last letters fold; the characters beside them do not.
        {"StrIndexNc(W(\"xyz\"), \"Z\", 0, @fwdscan)", 3},
        {"StrIndexNc(W(\"XYZ\"), \"z\", 0, @fwdscan)", 3},
        {"StrIndexNc(W(\"bca\"), \"A\", 0, @fwdscan)", 3},
        {"StrIndexNc(W(\"BCA\"), \"a\", 0, @fwdscan)", 3},
        {"StrIndexNc(W(\"@[`{\"), \"`{\", 0, @fwdscan)", 3},
        {"StrIndexNc(W(\"@[\"), \"`{\", 0, @fwdscan)", 0},
        {"StrScan(W(\"a,b;c\"), \",;\", 0, @backscan)", 4},
        {"StrScan(W(\"a,b;c\"), \",;\", 0, @fwdscan)", 2},
        {"StrScan(W(\"a,b;c\"), \",;\", 3, @fwdscan)", 4},
        {"StrScan(W(\"a,b;c\"), \",;\", 3, @backscan)", 2},
        {"StrScan(W(\"abc\"), \"\", 2, @fwdscan)", 2},
        {"StrScan(W(\"\"), \"x\", 0, @fwdscan)", 0},
        {"StrScan(W(\"abc\"), \"x\", 0, @fwdscan)", 0},
        {"StrScan(W(\"abc\"), \"a\", 4, @fwdscan)", 0},
        {"StrScan(W(\"abc\"), \"C\", 0, @fwdscan)", 0},
    });
}

TEST_F(StringTest, StrCnt) {
    // The arguments are string, pattern, start, end and a case flag, where 1 matches exactly and 0
    // ignores case. A start of -1 means the last position, so -1 and 1 cover 1..6. A match counts
    // when its first position lies in start..end. An empty string or pattern gives 0, even for
    // positions that would otherwise be refused.
    both({
        {"StrCnt(W(\"aaaa\"), \"aa\", 1, -1, 1)", 2},  // no overlap
        {"StrCnt(W(\"aaaa\"), \"aa\", 0, 0, 1)", 1},   // end-pos 0 is 1
        {"StrCnt(W(\"abcABC\"), \"abc\", 1, -1, 0)", 2},
        {"StrCnt(W(\"abcABC\"), \"abc\", 1, -1, 1)", 1},
        {"StrCnt(W(\"abcabc\"), \"bc\", -1, 1, 1)", 2},  // swapped
        {"StrCnt(W(\"abcabc\"), \"bc\", 3, -1, 1)", 1},
        {"StrCnt(W(\"abcd\"), \"bcd\", 1, 2, 1)", 1},    // may run past end-pos
        {"StrCnt(W(\"ab\"), \"b\", 2, 2, 1)", 1},
        {"StrCnt(W(\"abab\"), \"ab\", 1, 2, 1)", 1},  // one starts just past end-pos
        {"StrCnt(W(\"abab\"), \"ab\", 1, 3, 1)", 2},  // and one right at it
        {"StrCnt(W(\"abab\"), \"ab\", 2, 4, 1)", 1},  // one starts just before start-pos
        {"StrCnt(W(\"abab\"), \"ab\", 3, 4, 1)", 1},  // and one right at it
        {"StrCnt(W(\"zZaA\"), \"Z\", 1, -1, 0)", 2},
        {"StrCnt(W(\"zZaA\"), \"a\", 1, -1, 0)", 2},
        {"StrCnt(W(\"\"), \"a\", 5, 5, 1)", 0},
        {"StrCnt(W(\"abc\"), \"\", 9, 9, 1)", 0},
    });
    // A start past the length or below -1 raises 1734, and an end out of range in the same way
    // raises 1735.
    errorsBoth({
        {"x = StrCnt(W(\"abc\"), \"a\", 4, 1, 1)", 1734},
        {"x = StrCnt(W(\"abc\"), \"a\", -2, 1, 1)", 1734},
        {"x = StrCnt(W(\"abc\"), \"a\", 1, 4, 1)", 1735},
        {"x = StrCnt(W(\"abc\"), \"a\", 1, -3, 1)", 1735},
    });
}

TEST_F(StringTest, StrReplaceAndStrClean) {
    // Matches are replaced left to right without overlap, and the inserted text is not searched
    // again: "a" to "aa" doubles each letter. StrClean takes a character list, a replacement, a
    // case flag (1 exact, 0 ignoring case) and a mode. Mode 1 replaces the listed characters and
    // mode 2 replaces all the others. Each replaced character becomes the whole replacement text.
    both({
        {"StrReplace(W(\"aaa\"), \"aa\", \"b\")", "ba"},
        {"StrReplace(W(\"abc\"), \"\", \"x\")", "abc"},
        {"StrReplace(W(\"\"), \"a\", \"x\")", ""},
        {"StrReplace(W(\"abcabc\"), \"bc\", \"X\")", "aXaX"},
        {"StrReplace(W(\"abc\"), \"ABC\", \"x\")", "abc"},
        {"StrReplace(W(\"abab\"), \"ab\", \"\")", ""},
        {"StrReplace(W(\"aaa\"), \"a\", \"aa\")", "aaaaaa"},
        {"StrReplace(W(\"aabaab\"), \"aab\", \"-\")", "--"},
        {"StrClean(W(\"a1b2\"), \"0123456789\", \"\", 1, 2)", "12"},
        {"StrClean(W(\"a1b2\"), \"0123456789\", \"\", 1, 1)", "ab"},
        {"StrClean(W(\"a1b2\"), \"0123456789\", \"#\", 1, 1)", "a#b#"},
        {"StrClean(W(\"aAbBc\"), \"ab\", \"\", 0, 1)", "c"},
        {"StrClean(W(\"aAbBc\"), \"ab\", \"\", 1, 1)", "ABc"},
        {"StrClean(W(\"aAbBc\"), \"ab\", \"-\", 0, 2)", "aAbB-"},
        {"StrClean(W(\"abc\"), \"\", \"x\", 1, 1)", "abc"},
        {"StrClean(W(\"abc\"), \"\", \"xy\", 1, 2)", "xyxyxy"},
    });
    // A mode other than 1 or 2 raises 1617, and a case flag other than 0 or 1 raises 1616. With
    // both wrong, as in -1 and 3, the case flag's error is the one reported.
    errorsBoth({
        {"x = StrClean(W(\"a\"), \"a\", \"\", 1, 3)", 1617},
        {"x = StrClean(W(\"a\"), \"a\", \"\", 1, 0)", 1617},
        {"x = StrClean(W(\"a\"), \"a\", \"\", 2, 1)", 1616},
        {"x = StrClean(W(\"a\"), \"a\", \"\", -1, 3)", 1616},
    });
}

TEST_F(StringTest, FillAndFix) {
    // StrFill repeats its pattern up to the count and cuts the last copy short, or uses spaces for
    // an empty pattern. StrFix keeps the left part and pads on the right with the repeated pad
    // text, a space when the pad is empty. StrFixLeft keeps the right part and pads on the left,
    // so "ab" fixed to 5 becomes "xyx" then "ab".
    both({
        {"StrFill(W(\"ab\"), 5)", "ababa"},
        {"StrFill(W(\"ab\"), 0)", ""},
        {"StrFill(W(\"\"), 3)", "   "},
        {"StrFill(W(\"abc\"), 2)", "ab"},
        {"StrFix(W(\"abc\"), \"\", 5)", "abc  "},
        {"StrFix(W(\"abcdef\"), \"*\", 3)", "abc"},
        {"StrFix(W(\"ab\"), \"xy\", 5)", "abxyx"},
        {"StrFix(W(\"abc\"), \"x\", 3)", "abc"},
        {"StrFix(W(\"abc\"), \"x\", 0)", ""},
        {"StrFixChars(W(\"ab\"), \"xy\", 5)", "abxyx"},
        {"StrFixLeft(W(\"abcdef\"), \"*\", 3)", "def"},
        {"StrFixLeft(W(\"ab\"), \"xy\", 5)", "xyxab"},
        {"StrFixLeft(W(\"abc\"), \"\", 5)", "  abc"},
        {"StrFixLeft(W(\"abc\"), \"x\", 3)", "abc"},
        {"StrFixLeft(W(\"abc\"), \"x\", 0)", ""},
        {"StrFixCharsL(W(\"ab\"), \"xy\", 5)", "xyxab"},
    });
    // Byte lengths: in UTF-16 a code unit is two bytes (an odd count rounds down).
    check({
        {"StrFixBytes(\"abc\", \"\", 5)", "abc  "},
        {"StrFixBytes(\"abcdef\", \"\", 3)", "abc"},
        {"StrFixBytesL(\"abcdef\", \"\", 3)", "def"},
        {"StrFixBytesL(\"ab\", \"xy\", 5)", "xyxab"},
    }, Form::Ansi);
    // The counts are twice the ANSI ones: 10 bytes keep "abc" plus two spaces, and 6 bytes keep
    // the last three units, "def".
    check({
        {"StrFixBytes(W(\"abc\"), \"\", 10)", "abc  "},
        {"StrFixBytes(W(\"abcdef\"), \"\", 7)", "abc"},
        {"StrFixBytesL(W(\"abcdef\"), \"\", 6)", "def"},
        {"StrFixBytesL(W(\"ab\"), \"xy\", 11)", "xyxab"},
    }, Form::Wide);
    // A negative length raises 1827 for StrFill and 1571 for each of the six StrFix forms.
    errorsBoth({
        {"x = StrFill(W(\"ab\"), -1)", 1827},
        {"x = StrFix(W(\"ab\"), \"\", -1)", 1571},
        {"x = StrFixChars(W(\"ab\"), \"\", -1)", 1571},
        {"x = StrFixBytes(W(\"ab\"), \"\", -1)", 1571},
        {"x = StrFixLeft(W(\"ab\"), \"\", -1)", 1571},
        {"x = StrFixCharsL(W(\"ab\"), \"\", -1)", 1571},
        {"x = StrFixBytesL(W(\"ab\"), \"\", -1)", 1571},
        {"x = StrFill(W(\"ab\"), 2147483647)", 3096},  // more than the string memory holds
        {"x = StrFix(W(\"ab\"), \"\", 2147483647)", 3096},
    });
}

// The arguments are base, new text, pad, position and length. Without a position the text goes
// first, -1 appends, and a position past the end fills the gap with the repeated pad (a space when
// the pad is empty). The length pads or cuts the new text itself. StrOverlay writes over the base
// instead, so "abcdef" at 1 with length 5 covers "abcde" with "XY   ".
TEST_F(StringTest, InsertAndOverlay) {
    // UTF-16 only: the result is UTF-16 whatever the arguments.
    check({
        {"StrInsert(\"abc\", \"XY\", \"\", 5, 2)", "abc XY"},
        {"StrInsert(\"abc\", \"XY\")", "XYabc"},
        {"StrInsert(\"abc\", \"XY\", \"\", -1)", "abcXY"},
        {"StrInsert(\"abc\", \"XY\", \"\", 2)", "aXYbc"},
        {"StrInsert(\"abc\", \"XY\", \"*\", 2, 4)", "aXY**bc"},
        {"StrInsert(\"abc\", \"XY\", \"\", 2, 1)", "aXbc"},
        {"StrInsert(\"abc\", \"XY\", \"\", 2, 0)", "abc"},
        {"StrInsert(\"\", \"XY\", \"-=\", 4)", "-=-XY"},
        {"StrOverlay(\"abcdef\", \"XY\", \"\", 2)", "aXYdef"},
        {"StrOverlay(\"abc\", \"XY\", \"\", 3)", "abXY"},
        {"StrOverlay(\"abc\", \"XY\", \"-\", 6, 3)", "abc--XY-"},
        {"StrOverlay(\"abc\", \"XY\", \"\", -1)", "abcXY"},
        {"StrOverlay(\"abcdef\", \"XY\", \"\", 1, 5)", "XY   f"},
    }, Form::Wide);
    // A position of 0 or below -1 raises 1826, a negative length raises 1827, and a size near 2^31
    // raises 3096.
    errors({
        {"x = StrInsert(\"abc\", \"XY\", \"\", 0)", 1826},
        {"x = StrOverlay(\"abc\", \"XY\", \"\", -2)", 1826},
        {"x = StrInsert(\"abc\", \"XY\", \"\", 1, -1)", 1827},
        {"x = StrOverlay(\"abc\", \"XY\", \"\", 2147483647, 2147483647)", 3096},
    });
}

TEST_F(StringTest, TrimCaseCompare) {
    // StrTrim removes spaces and tabs at both ends only. Characters just outside A-Z and a-z in
    // ASCII keep their codes under StrUpper and StrLower. StrCmp returns -1, 0 or 1 and puts "a"
    // before both "A" and "B", while StrICmp ignores case.
    both({
        {"StrTrim(W(@tab : \"  a b \" : @tab))", "a b"},
        {"StrTrim(W(@tab : \" \" : @tab))", ""},
        {"StrTrim(W(\"\"))", ""},
        {"StrTrim(W(\"x\"))", "x"},
        {"StrLower(W(\"AbC1\"))", "abc1"},
        {"StrUpper(W(\"AbC1\"))", "ABC1"},
        {"StrUpper(W(\"xyz\"))", "XYZ"},
        {"StrLower(W(\"XYZ\"))", "xyz"},
        {"StrUpper(W(\"@[`az{\"))", "@[`AZ{"},  // only letters change
        {"StrLower(W(\"@[`AZ{\"))", "@[`az{"},
        {"StrCmp(W(\"a\"), \"b\")", -1},
        {"StrCmp(W(\"b\"), \"a\")", 1},
        {"StrCmp(W(\"a\"), \"a\")", 0},
        {"StrCmp(W(\"a\"), \"B\")", -1},  // the locale's order, not the bytes'
        {"StrCmp(W(\"a\"), \"A\")", -1},
        {"StrICmp(W(\"abc\"), \"ABC\")", 0},
        {"StrICmp(W(\"B\"), \"a\")", 1},
    });
}

TEST_F(StringTest, Wildcards) {
    // StrLenWild and StrSubWild match at the given start, where 0 acts as 1, and ignore case. A
    // "*" takes the fewest characters the rest needs, so "*a" on "aXa" gives 1, but a trailing "*"
    // runs to the end. StrIndexWild returns the first position from the start where the pattern
    // matches. A failed match gives 0 or "".
    both({
        {"StrLenWild(W(\"abcdef\"), \"a*d\", 1)", 4},
        {"StrLenWild(W(\"abc\"), \"a*\", 1)", 3},
        {"StrLenWild(W(\"abc\"), \"A?C\", 0)", 3},
        {"StrLenWild(W(\"xxabc\"), \"a?c\", 3)", 3},
        {"StrLenWild(W(\"abc\"), \"\", 1)", 0},
        {"StrLenWild(W(\"\"), \"*\", 1)", 0},
        {"StrLenWild(W(\"abc\"), \"b\", 1)", 0},
        {"StrLenWild(W(\"abc\"), \"b\", 2)", 1},
        {"StrLenWild(W(\"abc\"), \"*\", 4)", 0},
        {"StrLenWild(W(\"abc\"), \"*\", -1)", 0},
        {"StrLenWild(W(\"abc\"), \"a**\", 1)", 3},
        {"StrLenWild(W(\"aXa\"), \"*a\", 1)", 1},     // the shortest match
        {"StrLenWild(W(\"abXab\"), \"a*b\", 1)", 2},
        {"StrLenWild(W(\"a\"), \"a?\", 1)", 0},
        {"StrLenWild(W(\"a\"), \"a*\", 1)", 1},
        {"StrLenWild(W(\"abcd\"), \"a*?d\", 1)", 4},  // "*" still gives way after "?"
        {"StrLenWild(W(\"axbxyc\"), \"*x?c\", 1)", 6},  // retried past the first "x"
        {"StrSubWild(W(\"abcdef\"), \"a*d\", 1)", "abcd"},
        {"StrSubWild(W(\"abcdef\"), \"C*\", 3)", "cdef"},
        {"StrSubWild(W(\"abc\"), \"x*\", 1)", ""},
        {"StrSubWild(W(\"\"), \"x*\", 1)", ""},
        {"StrIndexWild(W(\"xxabc\"), \"a?c\", 0)", 3},
        {"StrIndexWild(W(\"abc\"), \"\", 2)", 2},
        {"StrIndexWild(W(\"abc\"), \"\", 5)", 0},
        {"StrIndexWild(W(\"\"), \"a\", 0)", 0},
        {"StrIndexWild(W(\"abc\"), \"x\", 0)", 0},
        {"StrIndexWild(W(\"xAbc\"), \"a*\", 0)", 2},
        {"StrIndexWild(W(\"abcabc\"), \"c*\", 4)", 6},
        {"StrIndexWild(W(\"abc\"), \"*z\", 1)", 0},
        {"StrIndexWild(W(\"zzab\"), \"*b\", 2)", 2},
        {"StrIndexWild(W(\"abc\"), \"abcd\", 1)", 0},
        {"StrIndexWild(W(\"aaab\"), \"aab\", 0)", 2},           // a literal run found after a false start
        {"StrIndexWild(W(\"xaxbyaybz\"), \"a?b\", 0)", 2},
        {"StrIndexWild(W(\"xaxcyaybz\"), \"a?b\", 0)", 6},      // "?" checked where the run occurs
        {"StrIndexWild(W(\"abXcdYab\"), \"ab*cd\", 0)", 1},
        {"StrIndexWild(W(\"abXcdYab\"), \"ab*cd\", 2)", 0},     // no "cd" after the later "ab"
        {"StrIndexWild(W(\"xxab1cd2ef\"), \"AB*C?*EF\", 0)", 3},
        {"StrIndexWild(W(\"xxab1cd2e\"), \"ab*c?*ef\", 0)", 0},
        {"StrIndexWild(W(\"abc\"), \"**\", 3)", 3},
        {"StrIndexWild(W(\"abc\"), \"??*?\", 0)", 1},
        {"StrIndexWild(W(\"abc\"), \"??*??\", 0)", 0},
        {"StrIndexWild(W(\"abcbc\"), \"*?c\", 3)", 3},
        {"StrIndexWild(W(\"abcabc\"), \"c\", 4)", 6},
        {"StrIndexWild(W(\"ab\"), \"b?\", 0)", 0},              // a run at the very end leaves no room
    });
}

// With -1 the first argument is a set of CT_CTYPE1 bits named Upper 1, Lower 2, Digit 4, Space 8,
// Punct 16, Cntrl 32, Blank 64, HexDg 128 and Alpha 256. So "260" is 256 + 4, and 511 names all
// nine. With 0 or 1 the text's characters are classified the way classes does it.
TEST_F(StringTest, TypeInfo) {
    // classes takes the CT_CTYPE1 flags of each character under the system default locale. With
    // all set, it ANDs them starting from every bit, keeping the flags every character shares.
    // Otherwise it ORs them, keeping any flag that one character has. It returns the result as
    // decimal text.
    auto classes = [](const std::wstring &s, bool all) {
        std::vector<WORD> t(s.size());
        GetStringTypeExW(LOCALE_SYSTEM_DEFAULT, CT_CTYPE1, s.data(), (int)s.size(), t.data());
        WORD acc = all ? 0xFFFF : 0;
        for (WORD w : t) acc = all ? (WORD)(acc & w) : (WORD)(acc | w);
        return std::to_string(acc);
    };
    // The result is a UTF-16 string: the value is always taken in the
    // engine's (Unicode) mode.
    check({
        {"StrTypeInfo(3, -1)", "Upper Lower"},
        {"StrTypeInfo(0, -1)", ""},
        {"StrTypeInfo(\"260\", -1)", "Digit Alpha"},
        {"StrTypeInfo(511, -1)", "Upper Lower Digit Space Punct Cntrl Blank HexDg Alpha"},
        {"StrTypeInfo(\"A\", 0)", classes(L"A", true)},
        {"StrTypeInfo(\"a1\", 0)", classes(L"a1", true)},
        {"StrTypeInfo(\"a1\", 1)", classes(L"a1", false)},
        {"StrTypeInfo(\"\", 1)", "0"},
    }, Form::Wide);
    // Text that is not a number with -1 raises 1824, and a mode other than -1, 0 or 1 raises 1822.
    errors({{"x = StrTypeInfo(\"abc\", -1)", 1824}, {"x = StrTypeInfo(\"a\", 2)", 1822}});
}

TEST_F(StringTest, CodesAndHex) {
    // Char2Num gives the first character's code, or 0 for "". Num2Char keeps the value modulo 256,
    // so 321 is 256 + 65. Hex is written with two upper-case digits per byte and read in either
    // case. ChrUnicodeToHex puts each unit's low byte first by default and the high byte first
    // with flag 1.
    check({
        {"Char2Num(\"A\")", 65},
        {"Char2Num(\"ab\")", 97},
        {"Char2Num(\"\")", 0},
        {"Num2Char(65)", "A"},
        {"Num2Char(321)", "A"},
        {"Num2Char(-191)", "A"},  // C remainder: -191 is byte 65 below 0
        {"Num2Char(0)", ""},
        {"ChrStringToHex(\"Az~\")", "417A7E"},
        {"ChrStringToHex(\"\")", ""},
        {"ChrHexToString(\"417a\")", "Az"},
        {"ChrHexToString(\"\")", ""},
        {"ChrUnicodeToHex(\"A\")", "4100"},
        {"ChrUnicodeToHex(\"A\", 0)", "4100"},
        {"ChrUnicodeToHex(\"AB\", 1)", "00410042"},
        {"ChrUnicodeToString(ChrStringToUnicode(\"abc\"))", "abc"},
        {"ChrStringToHex(ChrUnicodeToString(ChrHexToUnicode(\"20AC\", 1)))", "80"},  // euro sign in 1252
    }, Form::Ansi);
    check({
        {"ChrHexToUnicode(\"4100\")", "A"},
        {"ChrHexToUnicode(\"00410042\", 1)", "AB"},
        {"ChrStringToUnicode(\"abc\")", "abc"},
    }, Form::Wide);
    // Hex of odd length or with a non-hex digit raises 1819, in both the byte and the UTF-16
    // forms.
    errors({
        {"x = ChrHexToString(\"4\")", 1819},
        {"x = ChrHexToString(\"4G\")", 1819},
        {"x = ChrHexToUnicode(\"041\")", 1819},
        {"x = ChrHexToUnicode(\"00G1\", 1)", 1819},
    });
}

TEST_F(StringTest, CodePages) {
    std::string acp = std::to_string(GetACP());
    // ChrSetCodePage returns the setting it replaces, so each set checks the one before. The final
    // set of 0 puts the system page back.
    check({
        {"ChrGetCodePage(0) == " + acp, 1},
        {"ChrGetCodePage(1) == " + acp, 1},
        {"ChrGetCodePage(2) == " + acp, 1},
        {"ChrSetCodePage(932) == " + acp, 1},
        {"ChrGetCodePage(0)", 932},
        {"ChrSetCodePage(0)", 932},  // 0 is the system's ANSI code page
        {"ChrGetCodePage(0) == " + acp, 1},
    }, Form::Ansi);
    // A code page that cannot convert is refused and the setting stays.
    errors({
        {"x = ChrGetCodePage(3)", 1809},
        {"x = ChrSetCodePage(12345)", 1824},
        {"x = ChrSetCodePage(-1)", 1824},
        {"x = ChrSetCodePage(1200)", 1824},
    });
    check({{"ChrGetCodePage(0) == " + acp, 1}}, Form::Ansi);
}

TEST_F(StringTest, ParseData) {
    // ParseData splits on blanks, returns the count and also stores it in param0, and puts the
    // words in param1 onward. A double-quoted run keeps its space, and an empty "" pair inside a
    // bare word vanishes, joining "fo" and "ur".
    run("n = ParseData('one \"two three\" fo\"\"ur')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 3);
    EXPECT_EQ(intVar("param0"), 3);
    EXPECT_EQ(strVar("param1"), "one");
    EXPECT_EQ(strVar("param2"), "two three");
    EXPECT_EQ(strVar("param3"), "four");
    // The old words are dropped; quotes of all three kinds, doubled quotes.
    run("n = ParseData(\"  `a b` 'c''d'  \")\n");
    EXPECT_EQ(intVar("n"), 2);
    EXPECT_EQ(strVar("param1"), "a b");
    // Inside a single-quoted word, '' stands for one quote.
    EXPECT_EQ(strVar("param2"), "c'd");
    EXPECT_FALSE(defined("param3"));
    run("n = ParseData(\" \" : @tab)\n");
    // Blanks and a tab alone give no words, so the param1 from the earlier run is removed.
    EXPECT_EQ(intVar("n"), 0);
    EXPECT_EQ(intVar("param0"), 0);
    EXPECT_FALSE(defined("param1"));
    // A huge param0 costs one pass over the variables, not a loop to it.
    run("param0 = 2000000000\nparam7 = 1\nparam12 = 1\nparam012 = 1\nn = ParseData(\"x\")\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("param1"), "x");
    // param7 and param12 lie within 1..param0, so they go even though only param1 is refilled.
    EXPECT_FALSE(defined("param7"));
    EXPECT_FALSE(defined("param12"));
    EXPECT_TRUE(defined("param012"));  // not a word variable
    // param0 bounds what is dropped.
    run("param0 = 1\nparam5 = 5\nn = ParseData(\"\")\n");
    // param5 lies past param0 = 1, so it keeps its value.
    EXPECT_EQ(intVar("param5"), 5);
    // A UTF-16 argument gives UTF-16 words.
    run("n = ParseData(ChrStringToUnicode(\"p q\"))\n");
    EXPECT_EQ(intVar("n"), 2);
    ASSERT_TRUE(var("param2").has_value());
    // The word is held as a UTF-16 string value.
    EXPECT_TRUE(var("param2")->has(VK_WSTRING));
    EXPECT_EQ(strVar("param2"), "q");
    // In a user-defined function the words are its own variables.
    run("#DefineFunction f()\nn = ParseData(\"u v\")\nreturn param2\n#EndFunction\nparam2 = \"main\"\nr = f()\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("r"), "v");
    EXPECT_EQ(strVar("param2"), "main");
}

TEST_F(StringTest, StrCat) {
    // Numbers join as their text, 2.5 as "2.5", and no arguments give "".
    check({
        {"StrCat(\"a\", 1, 2.5)", "a12.5"},
        {"StrCat(\"x\")", "x"},
        {"StrCat()", ""},
        {"StrCat(\"a\", \"\", \"b\") : \"c\"", "abc"},
        {"StrLen(StrCat(\"ab\", \"cd\"))", 4},
    }, Form::Ansi);
    // One UTF-16 argument makes every argument and the result UTF-16.
    check({
        {"StrCat(\"a\", ChrStringToUnicode(\"b\"), 3)", "ab3"},
        {"StrCat(ChrHexToUnicode(\"00410042\", 1))", "AB"},
    }, Form::Wide);
    // After five hundred appends of "ab", the result must have grown to 1000 characters.
    run("s = \"\"\nFor i = 1 to 500\ns = StrCat(s, \"ab\")\nNext\nn = StrLen(s)\n");
    EXPECT_EQ(intVar("n"), 1000);
    // A missing comma, a semicolon or a trailing comma raises 2058, a leading comma raises 3061,
    // and an array argument raises 3056.
    errors({
        {"x = StrCat(\"a\" \"b\")", 2058},
        {"x = StrCat(\"a\";)", 2058},
        {"x = StrCat(\"a\",)", 2058},
        {"x = StrCat(,\"a\")", 3061},
        {"arr = ArrDimension(2)\nx = StrCat(\"a\", arr)", 3056},
    });
}

TEST_F(StringTest, Utf16KeepsEveryCharacter) {
    using text_cases::utf16;
    std::string s = utf16(L"\u0436\u3042x\u0416");  // zhe, hiragana a, x, capital zhe
    // Each result must stay UTF-16 with the non-ASCII characters whole. StrUpper changes only the
    // zhe and the x, and StrFixLeft pads to 6 with two hiragana i.
    run("a = StrUpper(" + s + ")\nb = StrSub(" + s + ", 2, 2)\nc = StrReplace(" + s + ", \"x\", " +
        utf16(L"\u4E00") + ")\nd = StrIndexNc(" + s + ", " + utf16(L"\u0416") + ", 0, @fwdscan)\n" +
        "e = StrCat(" + s + ", 1)\nf = StrFixLeft(" + s + ", " + utf16(L"\u3044") + ", 6)\n" +
        "g = StrLenWild(" + s + ", " + utf16(L"\u0416*") + ", 1)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(wstrVar("a"), L"\u0416\u3042X\u0416");
    EXPECT_EQ(wstrVar("b"), L"\u3042x");
    EXPECT_EQ(wstrVar("c"), L"\u0436\u3042\u4E00\u0416");
    EXPECT_EQ(intVar("d"), 1);  // letters match whatever their case
    EXPECT_EQ(wstrVar("e"), L"\u0436\u3042x\u04161");
    EXPECT_EQ(wstrVar("f"), L"\u3044\u3044\u0436\u3042x\u0416");
    // The zhe pattern matches the lower-case zhe at 1, and the trailing "*" takes the other three
    // characters.
    EXPECT_EQ(intVar("g"), 4);
}

// ---------------------------------------------------------------------------
// Double-byte text: the ANSI forms under code page 932, whatever the
// machine's locale. Texts are built from their bytes; results are compared
// as hex.

class DoubleByteTest : public TextFixture {
protected:
    // Every case runs after this line, which switches the ANSI functions to code page 932.
    const std::string prelude = "cp = ChrSetCodePage(932)\n";
    // J's result is placed straight into script source as an argument, as in StrLen(J(...)).
    static std::string J(const std::wstring &w) { return text_cases::sjis(w); }
    // H gives the expected text's code page 932 bytes as hex, to compare with ChrStringToHex
    // output.
    static std::string H(const std::wstring &w) { return text_cases::hexIn(932, w); }
    // hexes wraps each expression in ChrStringToHex and runs every case in the ANSI form after the
    // prelude.
    void hexes(const std::vector<Case> &cases) {
        std::vector<Case> wrapped;
        for (const auto &k : cases) wrapped.push_back({"ChrStringToHex(" + k.expr + ")", k.want});
        check(wrapped, Form::Ansi, prelude);
    }
};

// A = hiragana a (82 A0), I = hiragana i (82 A2), SO = katakana so (83 5C,
// whose second byte is a backslash), PO = katakana po (83 7C, second byte "|").
#define A_ L"\u3042"
#define I_ L"\u3044"
#define SO L"\u30BD"
#define PO L"\u30DD"

TEST_F(DoubleByteTest, CountsAndSearch) {
    // s holds 4 characters in 6 bytes (1 + 2 + 1 + 2), and flag 1 counts 8. StrIndex gives
    // character positions, so "b" is at 3. A backslash is found only where it stands alone, never
    // as SO's trail byte. The trail bytes 61 and 41 after 83 are not folded into each other.
    // Char2Num gives the lead byte times 256 plus the trail byte, 82A0.
    std::string s = J(L"a" A_ L"b" I_);
    check({
        {"StrLen(" + s + ")", 4},
        {"StrByteCount(" + s + ", 0)", 6},
        {"StrByteCount(" + s + ", 1)", 8},
        {"StrIndex(" + s + ", \"b\", 0, @fwdscan)", 3},
        {"StrIndex(" + s + ", " + J(I_) + ", 0, @backscan)", 4},
        {"StrIndex(" + J(SO) + ", \"\\\", 0, @fwdscan)", 0},  // never inside a character
        {"StrIndex(" + J(SO L"\\") + ", \"\\\", 0, @backscan)", 2},
        {"StrIndexNc(ChrHexToString(\"8361\"), ChrHexToString(\"8341\"), 0, @fwdscan)", 0},
        {"StrIndexNc(ChrHexToString(\"836141\"), \"a\", 0, @fwdscan)", 2},
        {"StrScan(" + J(L"a" SO) + ", \"\\\", 0, @fwdscan)", 0},
        {"StrScan(" + J(L"a" SO L"\\") + ", \"\\\", 0, @backscan)", 3},
        {"StrCnt(" + J(SO L"\\" SO) + ", \"\\\", 1, -1, 1)", 1},
        {"StrCnt(" + J(A_ A_) + ", " + J(A_) + ", 2, -1, 1)", 1},  // positions are bytes
        {"Char2Num(" + J(A_) + ")", 0x82A0},
        {"StrLenWild(" + J(A_ I_ L"u") + ", \"?" + "\" : " + J(I_) + ", 1)", 2},
        {"StrIndexWild(" + J(L"x" A_ I_) + ", " + J(I_) + ", 0)", 3},
        {"StrCmp(" + J(A_) + ", " + J(I_) + ")", -1},
    }, Form::Ansi, prelude);
}

TEST_F(DoubleByteTest, CutsNeverSplitACharacter) {
    // Cuts work in whole characters. The Bytes forms drop a double-byte character that would not
    // fit and pad the gap with a space, so "a" plus hiragana a cut to 2 bytes becomes "a ".
    // StrUpper leaves the trail byte 61 alone. Num2Char(33440), which is 0x82A0, gives hiragana a.
    hexes({
        {"StrSub(" + J(L"a" A_ L"b") + ", 2, 2)", H(A_ L"b")},
        {"StrReplace(" + J(SO L"\\") + ", \"\\\", \"/\")", H(SO L"/")},
        {"StrFix(" + J(A_ I_) + ", \"\", 1)", H(A_)},
        {"StrFixLeft(" + J(A_ I_) + ", \"\", 1)", H(I_)},
        {"StrFixBytes(" + J(L"a" A_) + ", \"\", 2)", H(L"a ")},
        {"StrFixBytes(\"a\", " + J(A_) + ", 4)", H(L"a" A_ L" ")},
        {"StrFixBytesL(" + J(A_ L"a") + ", \"\", 2)", H(L" a")},
        {"StrFixBytesL(\"a\", " + J(A_) + ", 2)", H(L" a")},
        {"StrFill(" + J(A_ L"b") + ", 3)", H(A_ L"b" A_)},
        {"StrUpper(ChrHexToString(\"8361\") : \"a\")", "836141"},
        {"StrLower(" + J(L"A" A_) + ")", H(L"a" A_)},
        {"StrClean(" + J(L"a" A_ L"b") + ", " + J(A_) + ", \"\", 1, 1)", H(L"ab")},
        {"StrClean(" + J(L"a" A_ L"b") + ", \"a\", \"\", 1, 2)", H(L"a")},
        {"StrSubWild(" + J(A_ I_ L"u") + ", \"*\" : " + J(I_) + ", 1)", H(A_ I_)},
        {"Num2Char(33440)", H(A_)},
        {"Num2Char(33280)", ""},  // 82 00: no lead byte without its trail
        {"ChrUnicodeToString(" + text_cases::utf16(A_) + ")", H(A_)},
    });
    // Only standalone blanks and quotes count, so param2 is hiragana i, a space and hiragana a.
    run(prelude + "n = ParseData(" + J(A_ L" \"" I_ L" " A_ L"\"") + ")\nh = ChrStringToHex(param2)\n");
    EXPECT_EQ(intVar("n"), 2);
    EXPECT_EQ(strVar("h"), H(I_ L" " A_));
}
