// Arrays as scripts use them: tables of cases per function with their error
// numbers, arrays shared by several variables through every drop,
// reassignment and reshaping, sort and search, the file functions and their
// round trips, and the CreateMyArray export.
#include "text_cases.h"

#include <fstream>
#include <sstream>

namespace {

// Test fixture that adds helpers for writing and reading files in the fixture's own file area, and
// for reading an array variable's raw element records.
class ArrayTest : public TextFixture {
protected:
    // The file is written in binary mode, so the test fixes every byte: CR, LF and NUL are kept.
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // script opens it.
    void write(const std::string &name, const std::string &bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Returns the file's bytes without newline translation. The FilePut and CSV expectations
    // compare exact CR LF sequences against this result.
    std::string read(const std::string &name) {
        std::ifstream f(path(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // The element records of the array in variable `name`.
    std::vector<VorelStoredValue> records(const std::string &name, VorelArrayHeader *header = nullptr) {
        auto v = var(name);
        std::vector<VorelStoredValue> out;
        // Only a value with the array kind holds a block handle. Any other value fails the test
        // and returns an empty vector.
        if (!v || !v->has(VK_ARRAY)) {
            ADD_FAILURE() << name << " holds no array";
            return out;
        }
        // An array variable keeps its global memory handle in the value's str field. Locking that
        // handle gives the array header.
        HGLOBAL h = reinterpret_cast<HGLOBAL>((uintptr_t)v->str);
        auto *a = static_cast<VorelArrayHeader *>(GlobalLock(h));
        if (!a) {
            ADD_FAILURE() << name << ": block cannot be locked";
            return out;
        }
        // The header is copied while the block is still locked, so the caller can check dims,
        // first and areaBytes after the unlock.
        if (header) *header = *a;
        // Element records start `first` bytes after the header, not right after the struct. For a
        // 2 by 3 array that offset is 40.
        auto *e = reinterpret_cast<VorelStoredValue *>(reinterpret_cast<uint8_t *>(a) + a->first);
        out.assign(e, e + a->count);
        // The records were copied before this unlock, so the returned vector does not depend on
        // the block staying locked.
        GlobalUnlock(h);
        return out;
    }

    // Both forms; W(...) marks turn the prelude's strings UTF-16 as well.
    void bothWithPrelude(const std::vector<Case> &cases, const std::string &prelude) {
        // Each case runs once in the ANSI form and once in the wide form. Each run gets its own
        // converted prelude, so the prelude's arrays hold strings of the matching width.
        for (Form f : {Form::Ansi, Form::Wide}) check(cases, f, text_cases::inForm(prelude, f));
    }

};

TEST_F(ArrayTest, DimensionAndInfo) {
    // ArrInfo request -1 returns 1 for any array, even an empty one, and 0 for a number or a
    // string. Request 0 gives the dimension count and requests 1 to 5 give the sizes, with 0 past
    // the last dimension. Request 6 gives the element total. Trailing zero sizes are dropped, so
    // ArrDimension(7, 0, 0) has one dimension.
    check({
              {"ArrInfo(ArrDimension(0), 0)", 0},
              {"ArrInfo(ArrDimension(0), 6)", 0},
              {"ArrInfo(ArrDimension(0), -1)", 1},
              {"ArrInfo(5, -1)", 0},
              {"ArrInfo(\"abc\", -1)", 0},
              {"ArrInfo(a, -1)", 1},
              {"ArrInfo(a, 0)", 2},
              {"ArrInfo(a, 1)", 2},
              {"ArrInfo(a, 2)", 3},
              {"ArrInfo(a, 3)", 0},
              {"ArrInfo(a, 5)", 0},
              {"ArrInfo(a, 6)", 6},
              {"ArrInfo(ArrDimension(1, 1, 1, 1, 2), 0)", 5},
              {"ArrInfo(ArrDimension(1, 1, 1, 1, 2), 6)", 2},
              {"ArrInfo(ArrDimension(7, 0, 0), 0)", 1},
              {"ArrInfo(ArrDimension(0, 2), 0)", 0},  // a first size of 0 is an empty array
          },
          Form::Ansi, "a = ArrDimension(2, 3)\n");
    // A zero size between nonzero sizes fails with 1630, and a negative size fails with 1628.
    // 100000 x 100000 elements is past the limit and fails with 1644. Asking a non-array for its
    // dimensions fails with 1641, and a request outside -1..6 fails with 1642.
    errors({
        {"a = ArrDimension(3, 0, 2)", 1630},
        {"a = ArrDimension(-1)", 1628},
        {"a = ArrDimension(2, -1)", 1628},
        {"a = ArrDimension(100000, 100000)", 1644},
        {"a = ArrDimension(90909090)", 1644},  // 40 + 44 x n reaches 4,000,000,000
        {"x = ArrInfo(5, 0)", 1641},
        {"x = ArrInfo(ArrDimension(2), 7)", 1642},
        {"x = ArrInfo(ArrDimension(2), -2)", 1642},
    });
}

// For a 2 by 3 array, element [i, j] is record i * 3 + j. So a[1, 2] is record 5 and a[0, 1] is
// record 1.
TEST_F(ArrayTest, ElementsAreRowMajor) {
    run("a = ArrDimension(2, 3)\na[1, 2] = 'last'\na[0, 1] = 7\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    VorelArrayHeader h{};
    auto e = records("a", &h);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(h.ndims, 2);
    EXPECT_EQ(h.dims[0], 2u);
    EXPECT_EQ(h.dims[1], 3u);
    EXPECT_EQ(h.first, 40u);
    // The element area is 6 records of 44 bytes, which is 264 bytes after the 40-byte header.
    EXPECT_EQ(h.areaBytes, 6u * 44);
    EXPECT_EQ(e[5].kind, (uint32_t)VK_STRING);
    EXPECT_EQ(e[1].kind, (uint32_t)VK_INT);
    EXPECT_EQ(e[1].i, 7);
    // An element that was never assigned keeps kind 0.
    EXPECT_EQ(e[0].kind, 0u);
}

TEST_F(ArrayTest, Initialize) {
    // ArrInitialize returns 1 and overwrites every element, including c[0, 0], which held 9. Each
    // element takes the value's type: 128 from a UTF-16 string, 32 from 1.5, and 1 from an
    // integer.
    check({
              {"b[3]", 5},
              {"VarType(b[0])", 1},
              {"c[1, 1]", "x"},
              {"VarType(d[0])", 128},
              {"VarType(f[1])", 32},
              {"VarType(g[0])", 1},  // an integer that also carries its text
              {"r", 1},
          },
          Form::Ansi,
          "b = ArrDimension(4)\nr = ArrInitialize(b, 5)\nc = ArrDimension(2, 2)\nc[0, 0] = 9\n"
          "ArrInitialize(c, 'x')\nd = ArrDimension(2)\nArrInitialize(d, ChrStringToUnicode('w'))\n"
          "f = ArrDimension(2)\nArrInitialize(f, 1.5)\ng = ArrDimension(1)\nn = '12'\nn = n + 0\ns = 12\n"
          "s2 = s : ''\nArrInitialize(g, s)\n");
    // An empty array fails with 1710 and an array value fails with 1671. A first argument that is
    // not an array fails with 3650.
    errors({
        {"a = ArrDimension(0)\nArrInitialize(a, 1)", 1710},
        {"a = ArrDimension(2)\nArrInitialize(a, ArrDimension(1))", 1671},
        {"ArrInitialize(5, 1)", 3650},
    });
}

TEST_F(ArrayTest, Redimension) {
    // ArrayRedim(a, -1, 5) keeps the first size (2) and makes the second size 5. Each [i, j] keeps
    // its value, so [1, 0] still holds 3 and [1, 4] is empty. Reducing b to one dimension of 2
    // keeps [0, 0] and [1, 0], which gives "03". A size of 0 empties the array. Going from one to
    // two dimensions puts the old g[0] at [0, 0].
    check({
              {"ArrInfo(a, 1)", 2},
              {"ArrInfo(a, 2)", 5},
              {"a[0, 0] : a[0, 1] : a[0, 2] : a[1, 0] : a[1, 1] : a[1, 2]", "012345"},
              {"VarType(a[1, 4])", 0},
              {"ArrInfo(b, 0)", 1},
              {"ArrInfo(b, 1)", 2},
              {"b[0] : b[1]", "03"},
              {"ArrInfo(e, 0)", 0},
              {"ArrInfo(g, 6)", 4},
              {"g[0, 0]", 11},
              {"VarType(g[1, 1]) + VarType(g[0, 1])", 0},
              {"ArrInfo(h, 0) * 10 + ArrInfo(h, 6)", 24},
              {"h[1, 1]", "110"},  // [1, 1, 0] of the three-dimension array
          },
          Form::Ansi,
          "a = ArrDimension(2, 3)\nFor i = 0 to 5\na[i / 3, i mod 3] = i\nNext\nArrayRedim(a, -1, 5)\n"
          "b = ArrDimension(2, 3)\nFor i = 0 to 5\nb[i / 3, i mod 3] = i\nNext\nArrayRedim(b, 2)\n"
          "e = ArrDimension(3)\ne[0] = 'x'\nArrayRedim(e, 0)\n"
          "g = ArrDimension(1)\ng[0] = 11\nArrayRedim(g, 2, 2)\n"
          "h = ArrDimension(2, 2, 2)\nh[1, 1, 0] = '110'\nh[1, 1, 1] = '111'\nArrayRedim(h, 2, 2)\n");
    // The size checks match those of ArrDimension: 1628 for a negative size, 1630 for a zero in
    // the middle, 1644 when the total is too large.
    errors({
        {"a = ArrDimension(2)\nArrayRedim(a, -2)", 1628},
        {"a = ArrDimension(2)\nArrayRedim(a, 1, 0, 3)", 1630},
        {"a = ArrDimension(2)\nArrayRedim(a, 100000, 100000)", 1644},
    });
    // A failed reshape leaves the array as it was.
    run("a = ArrDimension(2)\na[1] = 'keep'\nErrorMode(@OFF)\nArrayRedim(a, 100000, 100000)\nErrorMode(@CANCEL)\n"
        "n = ArrInfo(a, 6)\nx = a[1]\n");
    // The failed ArrayRedim ran under ErrorMode(@OFF), so the script went on. The count and the
    // element show that nothing changed.
    EXPECT_EQ(intVar("n"), 2);
    EXPECT_EQ(strVar("x"), "keep");
}

TEST_F(ArrayTest, InsertAndRemove) {
    // Trace of a: "a,b,c", then insert 'x' at 0 gives x,a,b,c. Removing at 2 gives x,a,c, and
    // inserting '-' at 2 gives x,a,-,c. For m, inserting row 1 filled with 'v' gives 3 by 2, then
    // inserting column 1 with no value gives 3 by 3. rs is 2 * 100 + 0 * 10 + 3: the dimensions
    // and the column size survive after the last row is removed.
    check({
              {"ArrayToStr(a)", "xa-c"},
              {"ArrInfo(a, 1)", 4},
              {"ArrayToStr(b)", "abcz"},
              {"ArrInfo(m, 1) * 10 + ArrInfo(m, 2)", 33},
              {"m[1, 0] : m[1, 2] : m[2, 2]", "vv3"},
              {"m[0, 0] : m[0, 1] : m[2, 0]", "0-2"},
              {"ArrInfo(n, 2)", 1},
              {"n[1, 0]", 3},
              {"ArrInfo(one, 0)", 0},
              {"rs", 203},
              {"r6", 0},
              {"ArrInfo(r, 6)", 3},  // r2 shares r's block
              {"ArrInfo(r2, 0) * 100 + ArrInfo(r2, 1) * 10 + ArrInfo(r2, 2)", 213},
              {"r2[0, 2]", "new"},
              {"ArrInfo(col, 0) * 100 + ArrInfo(col, 1) * 10 + ArrInfo(col, 2)", 220},
          },
          Form::Ansi,
          "a = Arrayize('a,b,c', ',')\nArrayInsert(a, 0, 1, 'x')\nArrayRemove(a, 2)\nArrayInsert(a, 2, 1, '-')\n"
          "b = Arrayize('a,b,c', ',')\nArrayInsert(b, 3, 1, 'z')\n"
          "m = ArrDimension(2, 2)\nm[0, 0] = 0\nm[0, 1] = 1\nm[1, 0] = 2\nm[1, 1] = 3\n"
          "ArrayInsert(m, 1, 1, 'v')\nArrayInsert(m, 1, 2)\nm[0, 1] = '-'\n"
          "n = ArrDimension(2, 2)\nn[0, 0] = 0\nn[0, 1] = 1\nn[1, 0] = 2\nn[1, 1] = 3\nArrayRemove(n, 0, 2)\n"
          "one = Arrayize('a', ',')\nArrayRemove(one, 0)\n"
          // The only row of a two-dimension array: two dimensions, no rows.
          "r = ArrDimension(1, 3)\nr[0, 0] = 'gone'\nArrayRemove(r, 0, 1)\n"
          "rs = ArrInfo(r, 0) * 100 + ArrInfo(r, 1) * 10 + ArrInfo(r, 2)\nr6 = ArrInfo(r, 6)\nr2 = r\nArrayInsert(r2, 0, 1, 'new')\n"
          "col = ArrDimension(2, 1)\nArrayRemove(col, 0, 2)\n");
    // On insert, the index may equal the count (appending), but on remove it may not: both fail
    // with 1636. A dimension argument beyond the array's dimensions fails with 1833. ArrayInsert
    // without a dimension on a 2 by 2 array also fails with 1833. Three dimensions fail with 1805.
    errors({
        {"a = ArrDimension(3)\nArrayInsert(a, 4)", 1636},
        {"a = ArrDimension(3)\nArrayInsert(a, -1)", 1636},
        {"a = ArrDimension(3)\nArrayRemove(a, 3)", 1636},
        {"a = ArrDimension(3)\nArrayInsert(a, 1, 2)", 1833},
        {"a = ArrDimension(2, 2)\nArrayInsert(a, 1)", 1833},
        {"a = ArrDimension(2, 2)\nArrayRemove(a, 1, 3)", 1833},
        {"a = ArrDimension(2, 2)\nArrayRemove(a, 2, 1)", 1636},
        {"a = ArrDimension(2, 2)\nArrayRemove(a, 2, 2)", 1636},
        {"a = ArrDimension(2, 2, 2)\nArrayInsert(a, 0, 1)", 1805},
        {"a = ArrDimension(0)\nArrayInsert(a, 0)", 1710},
        {"a = ArrDimension(0)\nArrayRemove(a, 0)", 1710},
        {"a = ArrDimension(2)\nArrayInsert(a, 0, 1, ArrDimension(1))", 1671},
        {"a = ArrDimension(1, 2)\nArrayRemove(a, 0, 1)\nArrayRemove(a, 0, 1)", 1636},
    });
    // An array with no rows is empty to the functions that need elements.
    errors({
        {"a = ArrDimension(1, 2)\nArrayRemove(a, 0, 1)\nArraySort(a)", 1710},
        {"a = ArrDimension(1, 2)\nArrayRemove(a, 0, 1)\nx = a[0, 0]", 1636},
    });
}

// The ten indexes are five subscripts for each of the two elements. An unassigned element is
// swapped too, so b[0] becomes empty and b[2] receives 7.
TEST_F(ArrayTest, SwapElements) {
    check({
              {"a[0, 1] : a[1, 2]", "ba"},
              {"VarType(b[0])", 0},
              {"b[2]", 7},
          },
          Form::Ansi,
          "a = ArrDimension(2, 3)\na[0, 1] = 'a'\na[1, 2] = 'b'\nArraySwapElements(a, 0, 1, 0, 0, 0, 1, 2, 0, 0, 0)\n"
          "b = ArrDimension(3)\nb[0] = 7\nArraySwapElements(b, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0)\n");
    // Every subscript is range-checked against its dimension, including a subscript of the second
    // element, and an empty array fails with 1710.
    errors({
        {"a = ArrDimension(3)\nArraySwapElements(a, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0)", 1636},
        {"a = ArrDimension(3)\nArraySwapElements(a, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0)", 1636},
        {"a = ArrDimension(3)\nArraySwapElements(a, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0)", 1636},
        {"a = ArrDimension(0)\nArraySwapElements(a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)", 1710},
    });
}

TEST_F(ArrayTest, StringsAndLists) {
    // ArrayFromStr gives one element per character. Arrayize keeps empty fields, so "," gives two
    // empty elements. Both give an empty array for an empty string. With an empty delimiter,
    // Arrayize splits at tabs, which is why t[1] is "y". ArrayToStr joins the elements with no
    // separator.
    bothWithPrelude({
        {"ArrInfo(ArrayFromStr(W(\"\")), 0)", 0},
        {"ArrInfo(ArrayFromStr(W(\"abc\")), 6)", 3},
        {"c[2]", "c"},
        {"ArrayToStr(ArrayFromStr(W(\"a b,c\")))", "a b,c"},
        {"ArrInfo(Arrayize(W(\"a,b,,c\"), \",\"), 6)", 4},
        {"l[2]", ""},
        {"l[3]", "c"},
        {"ArrInfo(Arrayize(W(\"\"), \",\"), 0)", 0},
        {"ArrInfo(Arrayize(W(\",\"), \",\"), 6)", 2},
        {"t[1]", "y"},
        {"ArrayToStr(Arrayize(W(\"p;q;r\"), \";\"))", "pqr"},
    }, "c = ArrayFromStr(W(\"abc\"))\nl = Arrayize(W(\"a,b,,c\"), \",\")\nt = Arrayize(W(\"x\" : @tab : \"y\"), \"\")\n");
    // ArrayToStr formats numbers as text (2.5 gives "2.5"). The result has type 128 when any
    // element is UTF-16 and type 2 when none is.
    check({
              {"ArrayToStr(n)", "1-2.5x"},
              {"VarType(su)", 128},
              {"VarType(sn)", 2},
              {"ArrayToStr(g)", "ac"},  // uninitialized elements give nothing
              {"ArrInfo(ArrayFromStr(ChrHexToUnicode('D83DDE000041', 1)), 6)", 2},  // a surrogate pair stays whole
          },
          Form::Ansi,
          "n = ArrDimension(4)\nn[0] = 1\nn[1] = '-'\nn[2] = 2.5\nn[3] = 'x'\n"
          "u = ArrDimension(2)\nu[0] = 'a'\nu[1] = ChrHexToUnicode('00E9', 1)\n"
          "g = ArrDimension(3)\ng[0] = 'a'\ng[2] = 'c'\nsu = ArrayToStr(u)\nsn = ArrayToStr(n)\n");
    EXPECT_EQ(wstrVar("su"), L"a\u00e9");
    // A delimiter longer than one character fails with 1705. An empty array fails with 1710 and a
    // two-dimension array with 1805, in both forms.
    errorsBoth({
        {"x = Arrayize(W(\"a,b\"), \",;\")", 1705},
        {"x = ArrayToStr(ArrDimension(0))", 1710},
        {"x = ArrayToStr(ArrDimension(2, 2))", 1805},
    });
}

TEST_F(ArrayTest, DoubleByteCharactersStayWhole) {
    // Code page 932: the second byte of 0x83 0x5C is a backslash.
    run("cp = ChrSetCodePage(932)\ns = ChrHexToString('41835C42')\na = ArrayFromStr(s)\nn = ArrInfo(a, 6)\n"
        "m = StrLen(a[1])\nl = Arrayize(s, '\\')\nk = ArrInfo(l, 6)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 3);
    // The double-byte character is one element, so there are three elements. Splitting at a
    // backslash finds no split point, because that byte is the second half of a character.
    EXPECT_EQ(intVar("k"), 1);
}

TEST_F(ArrayTest, SharedArraysSurviveDropsReassignmentAndReshaping) {
    // Trace: dropping a and reassigning b leave c holding the block. The reshape through c is seen
    // through d. The insert through d raises the count to 7, and the remove through c brings it
    // back to 6. The remove took 'first' out of index 0, so d[0] is "one" again. A new
    // ArrDimension in d leaves only d's link changed.
    run("a = ArrDimension(3)\na[0] = 'one'\nb = a\nc = b\nDrop(a)\nx1 = b[0]\n"
        "b = 5\nx2 = c[0]\n"
        // Reshaping through one holder: every holder sees the new shape.
        "d = c\nArrayRedim(c, 6)\nx3 = ArrInfo(d, 6)\nx4 = d[0]\nd[5] = 'end'\nx5 = c[5]\n"
        "ArrayInsert(d, 0, 1, 'first')\nx6 = c[0] : c[1]\nArrayRemove(c, 0)\nx7 = ArrInfo(d, 6)\n"
        "Drop(c)\nx8 = d[0]\nd = ArrDimension(1)\nx9 = ArrInfo(d, 6)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("x1"), "one");
    EXPECT_EQ(strVar("x2"), "one");
    EXPECT_EQ(intVar("x3"), 6);
    EXPECT_EQ(strVar("x4"), "one");
    EXPECT_EQ(strVar("x5"), "end");
    EXPECT_EQ(strVar("x6"), "firstone");
    EXPECT_EQ(intVar("x7"), 6);
    EXPECT_EQ(strVar("x8"), "one");
    EXPECT_EQ(intVar("x9"), 1);
}

// The reshape and insert act on the caller's block, not on a copy. Both x2 and the sorted "ckptr"
// (c, k, ptr) are read in the caller's frame.
TEST_F(ArrayTest, ReshapingReachesTheCallersVariable) {
    // Through a parameter of a function and through a pointer to a variable
    // of another frame.
    run("#DefineFunction grow(arr)\nArrayRedim(arr, 4)\narr[3] = 'param'\nReturn ArrInfo(arr, 6)\n#EndFunction\n"
        "#DefineFunction growptr(p)\nArrayInsert(*p, 0, 1, 'ptr')\nArraySort(*p)\nReturn 0\n#EndFunction\n"
        "a = ArrDimension(2)\na[0] = 'z'\na[1] = 'y'\nn = grow(a)\nx1 = a[3]\nx2 = ArrInfo(a, 6)\n"
        "b = Arrayize('k,c', ',')\ngrowptr(&b)\nx3 = ArrayToStr(b)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 4);
    EXPECT_EQ(strVar("x1"), "param");
    EXPECT_EQ(intVar("x2"), 4);
    EXPECT_EQ(strVar("x3"), "ckptr");
}

TEST_F(ArrayTest, Sort) {
    // Text sorts without regard to case ("Banana" before "cherry"), with "apple" before "Apple".
    // Number strings sort by value: 2, 10, 100. For p, key column 0 and bounds 2..3 sort only "b"
    // and "a". m is keyed on column 1 (values 2, 3, 1), so its rows come out c1, a2, b3. The
    // 32-bit extremes sort without wrapping. For the two-dimension g, column 0 is the default key.
    check({
              {"ArrayToStr(a)", "1239"},
              {"ArrayToStr(d)", "9321"},
              {"ArrayToStr(s)", "appleAppleBananacherry"},
              {"ArrayToStr(p)", "dcab"},  // only rows 2..3 sorted
              {"m[0, 0] : m[0, 1] : m[1, 0] : m[1, 1] : m[2, 0] : m[2, 1]", "c1a2b3"},
              {"ArrayToStr(n)", "210100"},  // number strings compare as numbers
              {"ArrayToStr(f)", "-1.50.252"},
              {"ArrayToStr(e)", "bb"},
              {"ArrayToStr(i)", "-2147483648-3052147483647"},
              {"ArrayToStr(j)", "214748364750-3-2147483648"},
              {"g[0, 1] : g[1, 1] : g[2, 1]", "zyx"},  // integer keys move whole rows
          },
          Form::Ansi,
          "a = Arrayize('3,1,9,2', ',')\nArraySort(a)\n"
          "d = Arrayize('3,1,9,2', ',')\nArraySort(d, @descending)\n"
          "s = Arrayize('cherry,apple,Banana,Apple', ',')\nArraySort(s)\n"
          "p = Arrayize('d,c,b,a', ',')\nArraySort(p, @ascending, 0, 2, 3)\n"
          "m = ArrDimension(3, 2)\nm[0, 0] = 'a'\nm[0, 1] = 2\nm[1, 0] = 'b'\nm[1, 1] = 3\nm[2, 0] = 'c'\nm[2, 1] = 1\n"
          "ArraySort(m, 0, 1)\n"
          "n = Arrayize('100,2,10', ',')\nArraySort(n)\n"
          "f = ArrDimension(3)\nf[0] = 2\nf[1] = 0.25\nf[2] = -1.5\nArraySort(f)\n"
          "e = Arrayize('b,b', ',')\nArraySort(e, 16, -5, -1, -1)\n"
          "i = ArrDimension(5)\ni[0] = 5\ni[1] = -3\ni[2] = 2147483647\ni[3] = -2147483647 - 1\ni[4] = 0\n"
          "ArraySort(i)\nj = ArrDimension(5)\nj[0] = 5\nj[1] = -3\nj[2] = 2147483647\nj[3] = -2147483647 - 1\n"
          "j[4] = 0\nArraySort(j, @descending)\n"
          "g = ArrDimension(3, 2)\ng[0, 0] = 3\ng[0, 1] = 'x'\ng[1, 0] = 1\ng[1, 1] = 'z'\ng[2, 0] = 2\ng[2, 1] = 'y'\n"
          "ArraySort(g)\n");
    // A flag of 1 fails with 1832. A key column outside the columns fails with 1830. A start or
    // end bound outside the rows, or a start after the end, fails with 1831.
    errors({
        {"a = Arrayize('b,a', ',')\nArraySort(a, 1)", 1832},
        {"a = Arrayize('b,a', ',')\nArraySort(a, 0, 1)", 1830},
        {"a = ArrDimension(2, 2)\nArraySort(a, 0, 2)", 1830},
        {"a = Arrayize('b,a', ',')\nArraySort(a, 0, 0, 2)", 1831},
        {"a = Arrayize('b,a', ',')\nArraySort(a, 0, 0, 0, 2)", 1831},
        {"a = Arrayize('b,a,c', ',')\nArraySort(a, 0, 0, 2, 1)", 1831},
        {"a = ArrDimension(2, 2, 2)\nArraySort(a)", 1805},
        {"a = ArrDimension(0)\nArraySort(a)", 1710},
        {"ArraySort(5)", 3650},
    });
}

// a[3] was never assigned. The sort fails with 1640 and leaves every element where it was, so all
// keys are checked before any row moves.
TEST_F(ArrayTest, SortChecksEveryKeyBeforeMovingARow) {
    run("a = ArrDimension(5)\na[0] = 'e'\na[1] = 'd'\na[2] = 'c'\na[4] = 'a'\nErrorMode(@OFF)\nArraySort(a)\n"
        "le = LastError()\nErrorMode(@CANCEL)\nx = a[0] : a[1] : a[2] : a[4]\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("le"), 1640);
    EXPECT_EQ(strVar("x"), "edca");
}

// i mod 3 over 0..19999 gives 6667 zeros, 6667 ones and 6666 twos. So index 6667 is the first 1
// and index 19999 is a 2. The loop checks that every neighbouring pair is in order.
TEST_F(ArrayTest, SortOfManyEqualAndMixedKeys) {
    // Equal keys, numbers among texts and UTF-16 texts: every element stays,
    // in order by the comparison operators.
    run("a = ArrDimension(20000)\nFor i = 0 to 19999\na[i] = i mod 3\nNext\nArraySort(a)\n"
        "ok = 1\nFor i = 1 to 19999\nIf a[i - 1] > a[i] Then ok = 0\nNext\nx = a[0] : a[6667] : a[19999]\n"
        "b = ArrDimension(6)\nb[0] = 'pear'\nb[1] = 10\nb[2] = ChrStringToUnicode('Apple')\nb[3] = '9'\nb[4] = 2.5\n"
        "b[5] = 'apple'\nArraySort(b)\ny = ArrayToStr(b)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("ok"), 1);
    EXPECT_EQ(strVar("x"), "012");
    // The numbers (2.5, '9', 10) sort before the texts. The UTF-16 "Apple" is placed among the
    // ANSI texts.
    EXPECT_EQ(strVar("y"), "2.5910appleApplepear");
}

TEST_F(ArrayTest, Search) {
    // The argument order is value, flags, column, start, end. Flag 2 ignores case ('C' finds index
    // 2), and flag 3 combines it with flag 1. With flag 1 on this sorted list, present values are
    // found and 'bb' gives -1. Numbers compare by value, so 7 and '7' both find index 1.
    // Unassigned elements never match.
    check({
              {"ArraySearch(a, 'c')", 2},
              {"ArraySearch(a, 'C')", -1},
              {"ArraySearch(a, 'C', 2)", 2},
              {"ArraySearch(a, 'c', 1)", 2},
              {"ArraySearch(a, 'a', 1)", 0},
              {"ArraySearch(a, 'e', 1)", 4},
              {"ArraySearch(a, 'bb', 1)", -1},
              {"ArraySearch(a, 'D', 3)", 3},
              {"ArraySearch(a, 'c', 0, 0, 3)", -1},
              {"ArraySearch(a, 'c', 0, 0, 0, 2)", 2},
              {"ArraySearch(a, 'c', 0, 0, 0, 1)", -1},
              {"ArraySearch(n, 7)", 1},
              {"ArraySearch(n, '7')", 1},
              {"ArraySearch(n, 100, 1)", 3},
              {"ArraySearch(n, 5)", -1},
              {"ArraySearch(m, 'y', 0, 1)", 1},
              {"ArraySearch(g, 'z')", 2},
              {"ArraySearch(w, 'B', 2)", 1},
              {"ArraySearch(w, 'B')", -1},
              {"ArraySearch(w, 'b', 1)", 1},
          },
          Form::Ansi,
          "a = Arrayize('a,b,c,d,e', ',')\nn = Arrayize('3,7,20,100', ',')\n"
          "m = ArrDimension(2, 2)\nm[0, 1] = 'x'\nm[1, 1] = 'y'\ng = ArrDimension(3)\ng[2] = 'z'\n"
          "w = Arrayize(ChrStringToUnicode('a,b'), ',')\n");
    // A flag of 4 fails with 1836 and a column on a one-dimension array fails with 1834. A start
    // past the end, or an end before the start, fails with 1835. An array as the value fails with
    // 1632.
    errors({
        {"a = Arrayize('a,b', ',')\nx = ArraySearch(a, 'a', 4)", 1836},
        {"a = Arrayize('a,b', ',')\nx = ArraySearch(a, 'a', 0, 1)", 1834},
        {"a = Arrayize('a,b', ',')\nx = ArraySearch(a, 'a', 0, 0, 2)", 1835},
        {"a = Arrayize('a,b', ',')\nx = ArraySearch(a, 'a', 0, 0, 1, 0)", 1835},
        {"a = Arrayize('a,b', ',')\nx = ArraySearch(a, ArrDimension(1))", 1632},
        {"a = ArrDimension(2, 2, 2)\nx = ArraySearch(a, 1)", 1805},
        {"a = ArrDimension(0)\nx = ArraySearch(a, 1)", 1710},
    });
}

TEST_F(ArrayTest, Locate) {
    // The result holds one index per dimension. 'x' is found first at [0, 1] in row-major order.
    // Starting the search at [0, 2] finds [1, 0], and starting at [1, 1] finds nothing. Not found
    // gives -1 for every dimension, so the result still has two elements.
    check({
              {"ArrayToStr(ArrayLocate(a, 'y'))", "12"},
              {"ArrayToStr(ArrayLocate(a, 'x'))", "01"},
              {"ArrayToStr(ArrayLocate(a, 'x', 0, 2))", "10"},
              {"ArrayToStr(ArrayLocate(a, 'x', 1, 1))", "-1-1"},
              {"ArrayToStr(ArrayLocate(a, 'nothing'))", "-1-1"},
              {"ArrInfo(ArrayLocate(a, 'nothing'), 6)", 2},
              {"ArrayToStr(ArrayLocate(b, 3))", "2"},
          },
          Form::Ansi,
          "a = ArrDimension(2, 3)\na[0, 1] = 'x'\na[1, 0] = 'x'\na[1, 2] = 'y'\n"
          "b = Arrayize('1,2,3', ',')\n");
    // Giving more start subscripts than the array has dimensions fails with 1805. A start
    // subscript of 2 on a size of 2 fails with 1636.
    errors({
        {"a = ArrDimension(2)\nx = ArrayLocate(a, 1, 0, 0)", 1805},
        {"a = ArrDimension(2)\nx = ArrayLocate(a, 1, 2)", 1636},
        {"a = ArrDimension(2)\nx = ArrayLocate(a, ArrDimension(1))", 1632},
    });
}

TEST_F(ArrayTest, FileGet) {
    // These 15 bytes mix CR LF and LF line ends, contain an empty line, and have a NUL inside the
    // last line.
    write("lines.txt", std::string("one\r\ntwo\n\nfo\0ur", 15));
    write("empty.txt", "");
    write("long.txt", std::string(32767, 'x') + "\n" + std::string(32768, 'y') + "\n");
    // The first line has exactly 32767 characters and the second has 32768, so fits.txt reads and
    // long.txt fails with 1591.
    write("fits.txt", std::string(32767, 'x') + "\r\n" + std::string(40000, 'z').substr(0, 100));
    std::string p = path("lines.txt");
    check({
              {"ArrInfo(a, 6)", 4},
              {"a[0] : '|' : a[1] : '|' : a[2] : '|' : a[3]", "one|two||four"},
              {"ArrInfo(b, 6)", 6},
              {"b[3]", "fo-ur"},
              {"VarType(b[5])", 0},
              {"ArrInfo(c, 6)", 4},
              {"ArrInfo(e, 0)", 0},
              {"StrLen(f[0])", 32767},
          },
          Form::Ansi,
          "a = ArrayFileGet('" + p + "')\nb = ArrayFileGet('" + p + "', '-', 2)\nc = ArrayFileGet('" + p +
              "', '', -3)\ne = ArrayFileGet('" + path("empty.txt") + "')\nf = ArrayFileGet('" + path("fits.txt") +
              "')\n");
    // A missing file fails with 1800. A two-character NUL replacement fails with 1803.
    errors({
        {"x = ArrayFileGet('" + path("missing.txt") + "')", 1800},
        {"x = ArrayFileGet('" + p + "', 'ab')", 1803},
        {"x = ArrayFileGet('" + path("long.txt") + "')", 1591},
    });
    // The report names the line that is too long: the second one.
    run("IntControl(73, 1, 0, '')\nx = ArrayFileGet('" + path("long.txt") +
        "')\nexit\n:SKERRORHANDLER\ninfo = skerroradditionalinfo\n");
    EXPECT_NE(strVar("info").find("Invalid data found at or near line 2"), std::string::npos) << strVar("info");
}

TEST_F(ArrayTest, Utf16FileNames) {
    write("wide.txt", "a\nb\n");
    // UTF-16 file names work for both reading and writing. The 6 bytes returned are "a\r\nb\r\n".
    check({{"ArrInfo(a, 6)", 2}, {"a[1]", "b"}, {"n", 6}}, Form::Ansi,
          "a = ArrayFileGet(ChrStringToUnicode('" + path("wide.txt") + "'))\nn = ArrayFilePut(ChrStringToUnicode('" +
              path("put.txt") + "'), a)\n");
    EXPECT_EQ(read("put.txt"), "a\r\nb\r\n");
}

TEST_F(ArrayTest, FilePut) {
    std::string p = path("out.txt");
    // n counts the bytes written: 5 + 3 + 5 + 6 = 19. The unassigned a[2] is skipped, and with the
    // third argument 1 it becomes an empty line, which adds 2 bytes for 21. An empty array writes
    // nothing and returns 0.
    check({
              {"n", 19},
              {"z", 0},
              {"w", 21},
          },
          Form::Ansi,
          "a = ArrDimension(5)\na[0] = 'one'\na[1] = 2\na[3] = 2.5\na[4] = ChrStringToUnicode('four')\n"
          "n = ArrayFilePut('" + p + "', a)\nz = ArrayFilePut('" + path("zero.txt") + "', ArrDimension(0))\n"
          "w = ArrayFilePut('" + path("with.txt") + "', a, 1)\n");
    EXPECT_EQ(read("out.txt"), "one\r\n2\r\n2.5\r\nfour\r\n");
    EXPECT_EQ(read("with.txt"), "one\r\n2\r\n\r\n2.5\r\nfour\r\n");
    EXPECT_EQ(read("zero.txt"), "");
    errors({
        {"x = ArrayFilePut('" + p + "', ArrDimension(2, 2))", 1805},
        {"x = ArrayFilePut('" + path("no\\such\\dir.txt") + "', ArrDimension(2))", 1800},
        {"x = ArrayFilePut('" + p + "', 5)", 3650},
    });
}

TEST_F(ArrayTest, FileRoundTrip) {
    std::string p = path("round.txt");
    // The empty string a[1] is written as an empty line and read back as an empty element, so the
    // count stays 3.
    run("a = ArrDimension(3)\na[0] = 'x y'\na[1] = ''\na[2] = 'last'\nArrayFilePut('" + p +
        "', a)\nb = ArrayFileGet('" + p + "')\nn = ArrInfo(b, 6)\ns = b[0] : '|' : b[1] : '|' : b[2]\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 3);
    EXPECT_EQ(strVar("s"), "x y||last");
}

TEST_F(ArrayTest, CsvGet) {
    write("ab.csv", "a,b\nc\n");
    // This file contains a quoted field with spaces around it, doubled quotes inside quotes, a
    // field with leading spaces, and an empty last line.
    write("quoted.csv", "1, \"x,y\" ,\"say \"\"hi\"\"\"\r\n  pad  ;\r\n\n");
    write("zero.csv", std::string("a\0b\n", 4));
    write("bad.csv", "a,b\nok\n\"open,x\n");
    write("semi.csv", "a;b;c\n");
    std::string ab = path("ab.csv"), q = path("quoted.csv");
    // Short rows are padded with empty strings (type 2), so ab.csv gives 2 by 2. With second
    // argument 0, leading spaces are trimmed ("pad  ;"), and with 1 they are kept. The empty line
    // becomes a row holding "". The trailing arguments 2 and 1 add two unassigned rows and one
    // unassigned column, giving 4 by 3.
    check({
              {"ArrInfo(a, 1) * 10 + ArrInfo(a, 2)", 22},
              {"a[0, 0] : a[0, 1] : a[1, 0]", "abc"},
              {"a[1, 1]", ""},
              {"VarType(a[1, 1])", 2},
              {"ArrInfo(q, 1) * 10 + ArrInfo(q, 2)", 33},
              {"q[0, 1]", "x,y"},
              {"q[0, 2]", "say \"hi\""},
              {"q[1, 0]", "pad  ;"},
              {"q[2, 0]", ""},
              {"k[1, 0]", "  pad  ;"},
              {"ArrInfo(x, 1) * 10 + ArrInfo(x, 2)", 43},
              {"VarType(x[3, 0]) + VarType(x[0, 2])", 0},
              {"s[0, 2]", "c"},
          },
          Form::Ansi,
          "a = ArrayFileGetCsv('" + ab + "', 0)\nq = ArrayFileGetCsv('" + q + "', 0)\nk = ArrayFileGetCsv('" + q +
              "', 1)\nx = ArrayFileGetCsv('" + ab + "', 0, ',', 2, 1)\ns = ArrayFileGetCsv('" + path("semi.csv") +
              "', 0, ';')\n");
    // A NUL fails with 1806 and an unclosed quote fails with 1808. A delimiter that is a quote, a
    // space, two characters or empty fails with 1807.
    errors({
        {"x = ArrayFileGetCsv('" + path("zero.csv") + "', 0)", 1806},
        {"x = ArrayFileGetCsv('" + path("bad.csv") + "', 0)", 1808},
        {"x = ArrayFileGetCsv('" + ab + "', 0, '\"')", 1807},
        {"x = ArrayFileGetCsv('" + ab + "', 0, ' ')", 1807},
        {"x = ArrayFileGetCsv('" + ab + "', 0, ',,')", 1807},
        {"x = ArrayFileGetCsv('" + ab + "', 0, '')", 1807},
        {"x = ArrayFileGetCsv('" + path("none.csv") + "', 0)", 1800},
    });
    run("IntControl(73, 1, 0, '')\nx = ArrayFileGetCsv('" + path("bad.csv") +
        "', 0)\nexit\n:SKERRORHANDLER\ninfo = skerroradditionalinfo\n");
    EXPECT_NE(strVar("info").find("at or near line 3"), std::string::npos) << strVar("info");
    // The same file read as lines: the NUL is dropped.
    check({{"n[0]", "ab"}}, Form::Ansi, "n = ArrayFileGet('" + path("zero.csv") + "')\n");
}

TEST_F(ArrayTest, CsvPutAndRoundTrip) {
    std::string p = path("out.csv");
    // n = 24 + 9 = 33 bytes. Every written value is quoted, numbers included, and quotes are
    // doubled. The all-empty row 1 is skipped, and the fourth argument 1 writes it as ";;". A last
    // argument of 2 writes the one-dimension values without quotes.
    check({
              {"n", 33},
              {"ArrInfo(b, 1) * 10 + ArrInfo(b, 2)", 23},
              {"b[0, 0] : '|' : b[0, 1] : '|' : b[0, 2]", "a,b|say \"hi\"|3"},
              {"b[1, 0] : '|' : b[1, 1] : '|' : b[1, 2]", "||2.5"},
              {"ArrInfo(c, 1)", 3},
              {"v", 6},
          },
          Form::Ansi,
          "a = ArrDimension(3, 3)\na[0, 0] = 'a,b'\na[0, 1] = 'say \"hi\"'\na[0, 2] = 3\na[2, 2] = 2.5\n"
          "n = ArrayFilePutCsv('" + p + "', a)\nb = ArrayFileGetCsv('" + p +
              "', 0)\nArrayFilePutCsv('" + path("empty.csv") + "', a, ';', 1)\nc = ArrayFileGetCsv('" +
              path("empty.csv") + "', 0, ';')\nv = ArrayFilePutCsv('" + path("v.csv") +
              "', Arrayize('x,y', ','), ',', 0, 2)\n");
    // Reading this back gives 2 rows, not 3, because the empty row was not written.
    EXPECT_EQ(read("out.csv"), "\"a,b\",\"say \"\"hi\"\"\",\"3\"\r\n,,\"2.5\"\r\n");
    EXPECT_EQ(read("empty.csv"), "\"a,b\";\"say \"\"hi\"\"\";\"3\"\r\n;;\r\n;;\"2.5\"\r\n");
    EXPECT_EQ(read("v.csv"), "x\r\ny\r\n");
    errors({
        {"x = ArrayFilePutCsv('" + p + "', ArrDimension(2, 2, 2))", 1805},
        {"x = ArrayFilePutCsv('" + p + "', ArrDimension(2), '\"')", 1807},
    });
}

// The files family's line-ending setting (IntControl 53) reaches the array
// file functions, and its old value is returned.
TEST_F(ArrayTest, FilePutUsesTheLineEndingSetting) {
    struct Case {
        int setting;
        std::string bytes;
    };
    // Settings 1 to 4 give CR LF, LF, CR and tab after each line. Setting 0 adds no terminator.
    for (const Case &k : std::vector<Case>{{1, "a\r\nb\r\n"}, {2, "a\nb\n"}, {3, "a\rb\r"}, {4, "a\tb\t"}, {0, "ab"}}) {
        SCOPED_TRACE(k.setting);
        // Each case starts a new engine, so IntControl 53 always returns the starting setting,
        // "1", rather than the previous case's setting.
        freshEngine();
        run("old = IntControl(53, " + std::to_string(k.setting) + ")\na = Arrayize('a,b', ',')\nn = ArrayFilePut('" +
            path("le.txt") + "', a)\n");
        ASSERT_TRUE(last().ok()) << last().finalError;
        EXPECT_EQ(strVar("old"), "1");
        EXPECT_EQ(readBytes("le.txt"), k.bytes);
    }
}

TEST_F(ArrayTest, CreateMyArrayExport) {
    // The script run creates the engine context whose handle is locked below.
    run("x = 1\n");
    using Fn = int(__stdcall *)(void *, VorelValue *, int, int, int, int, int, int, int);
    // The export is called through a stdcall pointer. Its arguments are context, result value,
    // five sizes, creator, and how many of the size and creator arguments the caller passes.
    auto create = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(host().module(), "CreateMyArray")));
    ASSERT_NE(create, nullptr);
    void *ctx = GlobalLock(host().context());
    ASSERT_NE(ctx, nullptr);
    struct Case {
        // A count of 2 makes the sizes past the second count as 0. All-zero sizes return 0 with an
        // empty array. A negative size, or a zero between sizes, returns -1.
        int d[5];
        int creator, count, result, ndims, elements;
    } cases[] = {
        {{2, 3, 0, 0, 0}, 7, 2, 1, 2, 6},
        {{2, 3, 9, 9, 9}, 0, 2, 1, 2, 6},  // sizes past the count are 0
        {{4, 0, 0, 0, 0}, 0, 5, 1, 1, 4},
        {{0, 0, 0, 0, 0}, 0, 1, 0, 0, 0},
        {{1, 1, 1, 1, 3}, 0, 5, 1, 5, 3},
        {{-1, 0, 0, 0, 0}, 0, 1, -1, 0, 0},
        {{2, 0, 2, 0, 0}, 0, 3, -1, 0, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.d[0]);
        VorelValue v{};
        v.v.kind = VK_INT;
        // On success, the result value becomes an array. On failure (r < 0), the value keeps its
        // integer kind.
        int r = create(ctx, &v, k.d[0], k.d[1], k.d[2], k.d[3], k.d[4], k.creator, k.count);
        EXPECT_EQ(r, k.result);
        if (r < 0) {
            EXPECT_EQ(v.v.kind, (uint32_t)VK_INT);
            continue;
        }
        EXPECT_EQ(v.v.kind, (uint32_t)VK_ARRAY);
        HGLOBAL h = reinterpret_cast<HGLOBAL>((uintptr_t)v.v.str);
        auto *a = static_cast<VorelArrayHeader *>(GlobalLock(h));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->ndims, k.ndims);
        EXPECT_EQ(a->count, (uint32_t)k.elements);
        // The creator argument is stored in the header, and a new block starts with one reference.
        EXPECT_EQ(a->creator, k.creator);
        EXPECT_EQ(a->refs, 1u);
        GlobalUnlock(h);
        // No script variable holds this block, so the test frees it after checking.
        GlobalFree(h);
    }
    // This unlock matches the lock taken on the context before the loop.
    GlobalUnlock(host().context());
}

}  // namespace
