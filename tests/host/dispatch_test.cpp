// The road of a function call: argument counts, conversion by type code with
// the errors and extra texts it gives, and the identifier ranges.
#include "host_fixture.h"

namespace {

using DispatchTest = HostFixture;

TEST_F(DispatchTest, ConversionErrorsNameTheArgument) {
    struct Case {
        const char *script;
        int error;
        const char *extra;  // expected in the report, or nullptr
    };
    const Case cases[] = {
        {"a = ArrDimension('abc')", 3057, "Argument number 1 could not be converted"},
        {"a = ArrDimension(2, 'x')", 3057, "Argument number 2 could not be converted"},
        {"a = ArrInitialize(5, 1)", 3650, nullptr},  // type 3: not an array
        {"a = ArrDimension()", 3068, nullptr},
        {"a = StrLen", 3067, "StrLen not followed by open parenthesis"},
        {"a = StrLen('a', 'b')", 3066, "or missing parenthesis"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        // The handler sees the code and the extra information of the error.
        run("IntControl(73, 1, 0, '')\n" + std::string(k.script) +
            "\nexit\n:SKERRORHANDLER\ninfo = skerroradditionalinfo\ncode = skerrorarray[0]\n");
        EXPECT_EQ(intVar("code"), k.error);
        if (k.extra) {
            EXPECT_NE(strVar("info").find(k.extra), std::string::npos) << strVar("info");
        }
    }
}

TEST_F(DispatchTest, UserFunctionsTakeExactlyTheirParameters) {
    const std::string def = "#DefineFunction two(a, b)\nReturn a : b\n#EndFunction\n";
    run(def + "x = two(1, 2)\n");
    EXPECT_EQ(strVar("x"), "12");
    run(def + "x = two(1)\n");
    EXPECT_EQ(last().finalError, 3068);
    run(def + "x = two(1, 2, 3)\n");
    EXPECT_EQ(last().finalError, 3066);
    // No conversion: a number stays a number, a string a string.
    run("#DefineFunction kind(v)\nReturn VarType(v)\n#EndFunction\nk1 = kind(1.5)\nk2 = kind('1')\n");
    EXPECT_EQ(intVar("k1"), 32);
    EXPECT_EQ(intVar("k2"), 2);
}

TEST_F(DispatchTest, ConstantsOfEveryForm) {
    run("a = @crlf\nb = @tab\nc = @pi\nd = @regmachine\ne = @aboveicons\nf = @noresize\ng = @lightmps\n"
        "h = @FALSE\ni = @Wholesection\n");
    EXPECT_TRUE(last().ok());
    EXPECT_EQ(strVar("a"), "\r\n");
    EXPECT_EQ(strVar("b"), "\t");
    EXPECT_DOUBLE_EQ(floatVar("c"), 3.141592653589793);
    EXPECT_EQ(intVar("d"), -2147483646);
    EXPECT_EQ(intVar("e"), 1000000001);
    EXPECT_EQ(intVar("f"), 1000000000);
    EXPECT_DOUBLE_EQ(floatVar("g"), 186272.0);
    EXPECT_EQ(intVar("h"), 0);
    EXPECT_EQ(intVar("i"), 692837);
}

}  // namespace

namespace {

// A string variable passed on its own to a string function, or joined with
// ":" to an operand that runs no function, is lent, not copied: the variable
// stays as it was, and a result stored back into it is a value of its own.
TEST_F(DispatchTest, LentArgumentsLeaveTheVariableAlone) {
    run("s = 'abc'\nu = StrUpper(s)\nn = StrLen(s)\ns = StrReplace(s, 'b', 'x')\nt = s\n"
        "w = ChrStringToUnicode('Wide')\nl = StrLen(w)\nw = StrLower(w)\n"
        "list = 'a,b,c'\nfor i = 1 to 3\nit = ItemExtract(i, list, ',')\nnext\n"
        "j = list : ';' : 1\nk = w : '!'\nlist = list : ',d'\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("u"), "ABC");
    EXPECT_EQ(intVar("n"), 3);
    EXPECT_EQ(strVar("s"), "axc");
    EXPECT_EQ(strVar("t"), "axc");
    EXPECT_EQ(intVar("l"), 4);
    EXPECT_EQ(strVar("w"), "wide");
    EXPECT_EQ(strVar("it"), "c");
    EXPECT_EQ(strVar("j"), "a,b,c;1");
    EXPECT_EQ(strVar("k"), "wide!");
    EXPECT_EQ(strVar("list"), "a,b,c,d");
}

}  // namespace
