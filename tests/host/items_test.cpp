// Item lists as scripts see them: tables of cases per function in the ANSI
// and the UTF-16 form, every error number, CSV quoting, and double-byte
// lists under code page 932 whatever the machine's locale.
#include "text_cases.h"


// No members of its own; every helper comes from TextFixture.
class ItemTest : public TextFixture {};

TEST_F(ItemTest, CountAndExtract) {
    // An empty list has no items, while each delimiter adds one, so a trailing or lone comma makes
    // an empty item. -1 is the last item; 0, -2 and numbers past the end give an empty string, and
    // an empty delimiter splits at tabs only.
    both({
        {"ItemCount(W(\"\"), \",\")", 0},
        {"ItemCount(W(\"a,\"), \",\")", 2},
        {"ItemCount(W(\",\"), \",\")", 2},
        {"ItemCount(W(\"a,b,c\"), \",\")", 3},
        {"ItemCount(W(\"a b\"), \"\")", 1},  // the empty delimiter is a tab
        {"ItemCount(W(\"a\" : @tab : \"b\"), \"\")", 2},
        {"ItemExtract(-1, W(\"a,b,c\"), \",\")", "c"},
        {"ItemExtract(1, W(\"a,b,c\"), \",\")", "a"},
        {"ItemExtract(4, W(\"a,b,c\"), \",\")", ""},
        {"ItemExtract(0, W(\"a,b,c\"), \",\")", ""},
        {"ItemExtract(-2, W(\"a,b,c\"), \",\")", ""},
        {"ItemExtract(2, W(\"a,,b\"), \",\")", ""},
        {"ItemExtract(3, W(\"a,,b\"), \",\")", "b"},
        {"ItemExtract(1, W(\"\"), \",\")", ""},
        {"ItemExtract(-1, W(\"\"), \",\")", ""},
        {"ItemExtract(2, W(\"a,\"), \",\")", ""},
        {"ItemExtract(1, W(\",a\"), \",\")", ""},
        {"ItemExtract(2, W(\",a\"), \",\")", "a"},
        {"ItemExtract(2, W(\"a\" : @tab : \"b c\"), \"\")", "b c"},
    });
    // A delimiter of two characters is refused with 1705 by every item function, not only the
    // counting ones.
    errorsBoth({
        {"x = ItemCount(W(\"a,b\"), \",,\")", 1705},
        {"x = ItemExtract(1, W(\"a,b\"), \"ab\")", 1705},
        {"x = ItemLocate(\"a\", W(\"a,b\"), \",;\")", 1705},
        {"x = ItemLocateWild(\"a\", W(\"a,b\"), \",;\", 1)", 1705},
        {"x = ItemInsert(\"a\", 1, W(\"a,b\"), \",;\")", 1705},
        {"x = ItemRemove(1, W(\"a,b\"), \",;\")", 1705},
        {"x = ItemReplace(\"a\", 1, W(\"a,b\"), \",;\")", 1705},
        {"x = ItemSort(W(\"a,b\"), \",;\")", 1705},
        {"x = ItemSortNc(W(\"a,b\"), \",;\")", 1705},
    });
}

// Taking items in turn goes on from the item found last; other lists in
// between, steps back, a changed variable (even to a string of the same
// length) and another delimiter all give the items of the list as it is.
TEST_F(ItemTest, WalkingAList) {
    // The same script runs once with plain literals and once with UTF-16 literals made by
    // ChrStringToUnicode.
    for (bool wide : {false, true}) {
        auto L = [&](const std::string &t) {
            return wide ? "ChrStringToUnicode(\"" + t + "\")" : "\"" + t + "\"";
        };
        // Traced: x1 q; x2 2 from b in between; x3 r carries on; x4 p steps back; x5 s; x7 s; x8
        // past the end is empty. After a becomes ppp,q,s, x9 is s and x11, split on q, is ,s. The
        // loop appends 1 to 300, so t = 300 * 301 / 2 = 45150.
        run("a = " + L("p,q,r,s") + "\nb = " + L("1,2,3,4") +
            "\nx1 = ItemExtract(2, a, ',')\nx2 = ItemExtract(2, b, ',')\nx3 = ItemExtract(3, a, ',')\n"
            "x4 = ItemExtract(1, a, ',')\nx5 = ItemExtract(4, a, ',')\nx6 = ItemCount(a, ',')\n"
            "x7 = ItemExtract(-1, a, ',')\nx8 = ItemExtract(5, a, ',')\na = " + L("ppp,q,s") +
            "\nx9 = ItemExtract(3, a, ',')\nx10 = ItemCount(a, ',')\nx11 = ItemExtract(2, a, 'q')\n"
            "x12 = ItemExtract(3, b, ',')\n"
            "l = ''\nFor i = 1 To 300\nl = ItemInsert(i, -1, l, ',')\nNext\nt = 0\nn = ItemCount(l, ',')\n"
            "For i = 1 To n\nt = t + ItemExtract(i, l, ',')\nNext\nlast = ItemExtract(-1, l, ',')\n");
        SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
        // The null entries sit where x6 and x10 go; those hold numbers and are checked as integers
        // below.
        const char *want[] = {"q", "2", "r", "p", "s", nullptr, "s", "", "s", nullptr, ",s", "3"};
        for (int i = 0; i < 12; ++i)
            if (want[i]) {
                EXPECT_EQ(strVar("x" + std::to_string(i + 1)), want[i]) << "x" << i + 1;
            }
        // x6 counts the four items of the first a, x10 the three of its replacement.
        EXPECT_EQ(intVar("x6"), 4);
        EXPECT_EQ(intVar("x10"), 3);
        // Each ItemInsert with -1 appended the next number, so there are 300 items and the last is
        // 300.
        EXPECT_EQ(intVar("n"), 300);
        EXPECT_EQ(intVar("t"), 45150);
        EXPECT_EQ(strVar("last"), "300");
    }
}

TEST_F(ItemTest, Locate) {
    // ItemLocate compares exactly: b is found at 3, not as B at 2, and ab skips abc.
    // ItemLocateWild ignores case, needs the whole item to match, and starts at the item its last
    // argument names: 2 skips item 1, while 0 or a start past the end gives 0.
    both({
        {"ItemLocate(\"b\", W(\"a,B,b\"), \",\")", 3},
        {"ItemLocate(\"\", W(\"a,,b\"), \",\")", 2},
        {"ItemLocate(\"\", W(\"a,\"), \",\")", 2},
        {"ItemLocate(\"x\", W(\"a,b\"), \",\")", 0},
        {"ItemLocate(\"\", W(\"\"), \",\")", 0},
        {"ItemLocate(\"a\", W(\"a\"), \",\")", 1},
        {"ItemLocate(\"ab\", W(\"a,abc,ab\"), \",\")", 3},
        {"ItemLocateWild(\"B*\", W(\"abc,bcd\"), \",\", 1)", 2},
        {"ItemLocateWild(\"b\", W(\"abc,bcd\"), \",\", 1)", 0},  // the whole item must match
        {"ItemLocateWild(\"*a\", W(\"aXa\"), \",\", 1)", 1},
        {"ItemLocateWild(\"a*b*c\", W(\"zz,a-b-x-c\"), \",\", 1)", 2},
        {"ItemLocateWild(\"*\", W(\"a,,b\"), \",\", 2)", 2},
        {"ItemLocateWild(\"\", W(\"a,,b\"), \",\", 1)", 2},
        {"ItemLocateWild(\"?\", W(\"ab,a\"), \",\", 1)", 2},
        {"ItemLocateWild(\"a*\", W(\"abc,axe\"), \",\", 2)", 2},
        {"ItemLocateWild(\"x\", W(\"x\"), \",\", 0)", 0},
        {"ItemLocateWild(\"*c\", W(\"abc,bcd\"), \",\", 5)", 0},
        {"ItemLocateWild(\"*\", W(\"\"), \",\", 1)", 0},
    });
}

TEST_F(ItemTest, InsertRemoveReplace) {
    // Insert with n places the item after item n, 0 in front, -1 or a number past the end last,
    // and -2 leaves the list alone. Remove and Replace leave the list unchanged for 0 or a number
    // past the end; removing drops the item together with one delimiter.
    both({
        {"ItemInsert(\"X\", 0, W(\"a,b\"), \",\")", "X,a,b"},
        {"ItemInsert(\"X\", 1, W(\"a,b\"), \",\")", "a,X,b"},
        {"ItemInsert(\"X\", -1, W(\"a,b\"), \",\")", "a,b,X"},
        {"ItemInsert(\"X\", 2, W(\"a,b\"), \",\")", "a,b,X"},
        {"ItemInsert(\"X\", 5, W(\"\"), \",\")", "X"},
        {"ItemInsert(\"X\", 2, W(\"a,b,\"), \",\")", "a,b,X,"},
        {"ItemInsert(\"X\", -2, W(\"a,b\"), \",\")", "a,b"},
        {"ItemInsert(\"\", 0, W(\"a\"), \",\")", ",a"},
        {"ItemRemove(3, W(\"a,b,c\"), \",\")", "a,b"},
        {"ItemRemove(1, W(\"a,b,c\"), \",\")", "b,c"},
        {"ItemRemove(2, W(\"a,b,c\"), \",\")", "a,c"},
        {"ItemRemove(-1, W(\"a,b,c\"), \",\")", "a,b"},
        {"ItemRemove(0, W(\"a,b,c\"), \",\")", "a,b,c"},
        {"ItemRemove(4, W(\"a,b,c\"), \",\")", "a,b,c"},
        {"ItemRemove(1, W(\"a\"), \",\")", ""},
        {"ItemRemove(1, W(\"\"), \",\")", ""},
        {"ItemRemove(2, W(\"a,\"), \",\")", "a"},
        {"ItemRemove(1, W(\",a\"), \",\")", "a"},
        {"ItemReplace(\"X\", -1, W(\"a,b,c\"), \",\")", "a,b,X"},
        {"ItemReplace(\"X\", 2, W(\"a,,c\"), \",\")", "a,X,c"},
        {"ItemReplace(\"X\", 0, W(\"a,b\"), \",\")", "a,b"},
        {"ItemReplace(\"X\", 3, W(\"a,b\"), \",\")", "a,b"},
        {"ItemReplace(\"X\", 1, W(\"\"), \",\")", ""},
        {"ItemReplace(\"\", 1, W(\"a,b\"), \",\")", ",b"},
        {"ItemReplace(\"X\", 2, W(\"a\" : @tab : \"b\"), \"\")", "a\tX"},
    });
}

TEST_F(ItemTest, Sort) {
    // Empty items sort first, and letters differing only in case follow the locale, here lower
    // case before upper. ItemSortNc ignores case and orders ties case-sensitively.
    both({
        {"ItemSort(W(\"c,,a,b\"), \",\")", ",a,b,c"},
        {"ItemSort(W(\"\"), \",\")", ""},
        {"ItemSort(W(\",,\"), \",\")", ",,"},
        {"ItemSort(W(\"b,,a,\"), \",\")", ",,a,b"},
        {"ItemSort(W(\"b,a,b,a\"), \",\")", "a,a,b,b"},
        {"ItemSort(W(\"B,a,b\"), \",\")", "a,b,B"},  // the locale's order
        {"ItemSort(W(\"b\" : @tab : \"a\"), \"\")", "a\tb"},
        {"ItemSort(W(\"x\"), \",\")", "x"},
        {"ItemSortNc(W(\"b,C,a\"), \",\")", "a,b,C"},
        {"ItemSortNc(W(\"B,b,a\"), \",\")", "a,b,B"},  // ties broken case-sensitively
        {"ItemSortNc(W(\"c,,A\"), \",\")", ",A,c"},
    });
    // A list of 3000 items in reverse order.
    run("s = \"\"\nFor i = 3000 to 1 by -1\ns = ItemInsert(StrFixLeft(i, \"0\", 4), -1, s, \",\")\nNext\n"
        "t = ItemSort(s, \",\")\nfirst = ItemExtract(1, t, \",\")\nlast = ItemExtract(-1, t, \",\")\n"
        "n = ItemCount(t, \",\")\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    // StrFixLeft padded each number to four digits with 0, so text order equals number order and
    // 0001 comes first after sorting.
    EXPECT_EQ(strVar("first"), "0001");
    EXPECT_EQ(strVar("last"), "3000");
    EXPECT_EQ(intVar("n"), 3000);
    // ItemSortNc keeps UTF-16 text UTF-16, so no character is lost.
    run("s = ItemSortNc(" + text_cases::utf16(L"\u0436,\u0411,\u0430") + ", \",\")\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    // The result is in order whatever the case, and all three characters survive.
    EXPECT_EQ(wstrVar("s"), L"\u0430,\u0411,\u0436");
}

TEST_F(ItemTest, Csv) {
    // The second argument 0 trims blanks outside quotes while 1 keeps them; the optional third is
    // the delimiter, a comma when left out. A doubled quote inside quotes reads as one quote.
    both({
        {"ItemCountCsv(W('a,\"b,c\",d'), 0)", 3},
        {"ItemCountCsv(W(\"\"), 0)", 0},
        {"ItemCountCsv(W(\"a;b\"), 0, \";\")", 2},
        {"ItemCountCsv(W('a,\"b\"\"c\",d'), 0)", 3},
        {"ItemCountCsv(W(' \"a\" , b'), 0)", 2},
        {"ItemCountCsv(W('\"a\"\"b\"'), 0)", 1},
        {"ItemCountCsv(W(\"a\" : @tab : \"b\"), 0, @tab)", 2},
        {"ItemCountCsv(W(\",\"), 0)", 2},
        {"ItemExtractCsv(2, W('a, \"b \"\"q\"\" c\" ,d'), 0)", "b \"q\" c"},
        {"ItemExtractCsv(2, W('a, \"b \"\"q\"\" c\" ,d'), 1)", "b \"q\" c"},
        {"ItemExtractCsv(1, W(' a '), 0)", "a"},
        {"ItemExtractCsv(1, W(' a '), 1)", " a "},
        {"ItemExtractCsv(1, W(@tab : \"a \"), 0, \";\")", "a"},
        {"ItemExtractCsv(2, W(\" a \" : @tab : \" b \"), 0, @tab)", "b"},
        {"ItemExtractCsv(3, W(\"a,b\"), 0)", ""},
        {"ItemExtractCsv(0, W(\"a,b\"), 0)", ""},
        {"ItemExtractCsv(-1, W(\"a,b,c\"), 0)", "c"},
        {"ItemExtractCsv(-1, W(\"\"), 0)", ""},
        {"ItemExtractCsv(2, W(\"a,\"), 0)", ""},
        {"ItemExtractCsv(2, W('a;\"b;c\"'), 0, \";\")", "b;c"},
        {"ItemExtractCsv(1, W('a,x\"b\"'), 0)", "a"},  // only the scanned part is checked
        // A closing quote is never part of the field; a doubled quote
        // inside quotes always is, also at the end, and blanks inside
        // quotes are kept: what is written quoted reads back the same.
        {"ItemExtractCsv(1, W('\"a\"\"\"'), 0)", "a\""},
        {"ItemExtractCsv(1, W('\"\"\"\"'), 0)", "\""},
        {"ItemExtractCsv(1, W('\" a \"'), 0)", " a "},
        {"ItemExtractCsv(2, W('x,\"say \"\"hi\"\"\"'), 0)", "say \"hi\""},
    });
    // Counting fails with 1706 and extracting with 1707 on text beside a quoted field or on an
    // unclosed quote; a delimiter that is a quote, a blank, a line end, empty or longer than one
    // character gives 1712 or 1713. Extraction checks only what it scans: item 1 of a,x"b"
    // succeeds above, item 2 fails here.
    errorsBoth({
        {"x = ItemCountCsv(W('a,x\"b\"'), 0)", 1706},
        {"x = ItemCountCsv(W('\"a\" x'), 0)", 1706},
        {"x = ItemCountCsv(W('\"a\" \"b\"'), 0)", 1706},
        {"x = ItemCountCsv(W('\"abc'), 0)", 1706},
        {"x = ItemCountCsv(W(\"a\"), 0, '\"')", 1712},
        {"x = ItemCountCsv(W(\"a\"), 0, \"ab\")", 1712},
        {"x = ItemCountCsv(W(\"a\"), 0, \" \")", 1712},
        {"x = ItemCountCsv(W(\"a\"), 0, \"\")", 1712},
        {"x = ItemCountCsv(W(\"a\"), 0, @cr)", 1712},
        {"x = ItemCountCsv(W(\"a\"), 0, @lf)", 1712},
        {"x = ItemExtractCsv(2, W('a,x\"b\"'), 0)", 1707},
        {"x = ItemExtractCsv(1, W('\"a'), 0)", 1707},
        {"x = ItemExtractCsv(-1, W('\"a\" b'), 0)", 1707},
        {"x = ItemExtractCsv(1, W(\"a\"), 0, '\"')", 1713},
        {"x = ItemExtractCsv(1, W(\"a\"), 0, \",,\")", 1713},
    });
}

TEST_F(ItemTest, Utf16KeepsEveryCharacter) {
    using text_cases::utf16;
    // Three characters outside ASCII; the first and last are the lower and upper case of one
    // Cyrillic letter.
    std::string list = utf16(L"\u0436,\u3042,\u0416");
    run("a = ItemExtract(2, " + list + ", \",\")\nb = ItemLocate(" + utf16(L"\u0416") + ", " + list +
        ", \",\")\nc = ItemReplace(" + utf16(L"\u4E00") + ", 1, " + list + ", \",\")\n" +
        "d = ItemLocateWild(" + utf16(L"\u0436") + ", " + list + ", \",\", 2)\n" +
        "e = ItemExtractCsv(2, " + utf16(L"a,\"\u3042,\u3044\"") + ", 0)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(wstrVar("a"), L"\u3042");
    // ItemLocate compares exactly, so only item 3 matches the upper-case form.
    EXPECT_EQ(intVar("b"), 3);
    EXPECT_EQ(wstrVar("c"), L"\u4E00,\u3042,\u0416");
    EXPECT_EQ(intVar("d"), 3);  // letters match whatever their case
    // The quoted field keeps its comma, and both characters come back in UTF-16.
    EXPECT_EQ(wstrVar("e"), L"\u3042,\u3044");
}

// ---------------------------------------------------------------------------
// Double-byte lists under code page 932: a trail byte that equals the
// delimiter never splits a character, and a double-byte character may be
// the delimiter.

class DoubleByteItemTest : public TextFixture {
protected:
    // Runs first in each script, so the bytes of every list below are taken as code page 932.
    const std::string prelude = "cp = ChrSetCodePage(932)\n";
    // J turns wide text into the script expression text_cases::sjis builds for it, used for both
    // lists and delimiters.
    static std::string J(const std::wstring &w) { return text_cases::sjis(w); }
    // H gives text_cases::hexIn for code page 932; results pass through ChrStringToHex, so byte
    // values must match, not only displayed text.
    static std::string H(const std::wstring &w) { return text_cases::hexIn(932, w); }
};

// A = hiragana a, I = hiragana i, SO = katakana so (83 5C: its second byte
// is a backslash), PO = katakana po (83 7C: its second byte is "|").
#define A_ L"\u3042"
#define I_ L"\u3044"
#define SO L"\u30BD"
#define PO L"\u30DD"

TEST_F(DoubleByteItemTest, Lists) {
    // SO ends in a backslash byte, yet makes one item under a backslash delimiter, and only the
    // real backslash splits a, SO, b. With hiragana a as delimiter, Remove and Replace take both
    // of its bytes together, ? in ItemLocateWild matches one double-byte character, and a CSV
    // field keeps PO although its second byte equals the | delimiter.
    check({
        {"ItemCount(" + J(SO) + ", \"\\\")", 1},
        {"ItemCount(" + J(L"a" SO L"\\b") + ", \"\\\")", 2},
        {"ChrStringToHex(ItemExtract(1, " + J(L"a" SO L"\\b") + ", \"\\\"))", H(L"a" SO)},
        {"ItemExtract(2, " + J(L"a" SO L"\\b") + ", \"\\\")", "b"},
        {"ItemCount(" + J(L"a" A_ L"b" A_ L"c") + ", " + J(A_) + ")", 3},
        {"ItemExtract(2, " + J(L"a" A_ L"b" A_ L"c") + ", " + J(A_) + ")", "b"},
        {"ChrStringToHex(ItemInsert(\"X\", 1, " + J(L"a" A_ L"b") + ", " + J(A_) + "))", H(L"a" A_ L"X" A_ L"b")},
        {"ChrStringToHex(ItemInsert(\"X\", -1, " + J(L"a" A_ L"b") + ", " + J(A_) + "))", H(L"a" A_ L"b" A_ L"X")},
        // A double-byte delimiter goes whole with the item it follows or ends.
        {"ChrStringToHex(ItemRemove(1, " + J(L"a" A_ L"b" A_ L"c") + ", " + J(A_) + "))", H(L"b" A_ L"c")},
        {"ChrStringToHex(ItemRemove(2, " + J(L"a" A_ L"b" A_ L"c") + ", " + J(A_) + "))", H(L"a" A_ L"c")},
        {"ChrStringToHex(ItemRemove(-1, " + J(L"a" A_ L"b" A_ L"c") + ", " + J(A_) + "))", H(L"a" A_ L"b")},
        {"ChrStringToHex(ItemRemove(1, " + J(L"a") + ", " + J(A_) + "))", ""},
        {"ChrStringToHex(ItemReplace(\"X\", 2, " + J(L"a" A_ L"b" A_ L"c") + ", " + J(A_) + "))", H(L"a" A_ L"X" A_ L"c")},
        {"ChrStringToHex(ItemSort(" + J(L"c" A_ L"a" A_ L"b") + ", " + J(A_) + "))", H(L"a" A_ L"b" A_ L"c")},
        {"ItemLocate(\"c\", " + J(L"a" A_ L"b" A_ L"c") + ", " + J(A_) + ")", 3},
        {"ItemLocateWild(\"?\", " + J(L"ab" A_ L"c") + ", " + J(A_) + ", 1)", 2},
        {"ItemLocate(" + J(I_) + ", " + J(A_ L"," I_) + ", \",\")", 2},
        {"ItemLocateWild(\"?\", " + J(L"ab," I_) + ", \",\", 1)", 2},
        {"ChrStringToHex(ItemRemove(1, " + J(SO L"\\" I_) + ", \"\\\"))", H(I_)},
        {"ChrStringToHex(ItemSort(" + J(I_ L"," A_) + ", \",\"))", H(A_ L"," I_)},
        {"ItemCountCsv(" + J(PO L"|a") + ", 0, \"|\")", 2},
        {"ChrStringToHex(ItemExtractCsv(1, " + J(L"\"" PO L"|\"|a") + ", 0, \"|\"))", H(PO L"|")},
    }, Form::Ansi, prelude);
    // A lone lead byte is no character.
    errors({
        {prelude + "x = ItemCount(\"a\", ChrHexToString(\"82\"))", 1705},
        {prelude + "x = ItemCountCsv(\"a\", 0, ChrHexToString(\"82\"))", 1712},
    });
}
