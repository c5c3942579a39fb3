// Expressions: operators, precedence, typing and conversions, comparisons,
// function calls and array subscripts, as a script sees them.
//
// Most cases assign one expression to `x` and read `x` back; error cases
// check the number that ended the run.
#include "host_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// 32-bit wrapped power by square and multiply: what L multiplied by itself
// R - 1 times gives in 32-bit arithmetic.
int32_t wrappedPower(uint32_t base, uint32_t exponent) {
    uint32_t result = 1;
    while (exponent) {
        if (exponent & 1) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return static_cast<int32_t>(result);
}

// Runs tables of cases; the value tables check value and kind of `x`.
class ExpressionTest : public HostFixture {
protected:
    // Runs "x = <expr>" and returns whether it ran without error.
    bool assignX(const std::string &expr) {
        run("x = " + expr + "\n");
        EXPECT_TRUE(last().ok()) << "error " << last().finalError << " reported " << reportedError();
        return last().ok();
    }

};

TEST_F(ExpressionTest, PrecedenceAndAssociativity) {
    ints({
        {"2 + 3 * 4", 14},
        {"(2 + 3) * 4", 20},
        {"2 * 3 ** 2", 18},
        {"2 ** 3 ** 2", 64},       // left-associative: (2 ** 3) ** 2
        {"-2 ** 2", 4},            // the unary minus binds tighter than **
        {"10 - 2 - 3", 5},
        {"100 / 10 / 5", 2},
        {"7 mod 4 * 2", 6},
        {"1 << 2 + 1", 8},         // additive binds tighter than shifts
        {"1 | 2 == 2", 1},         // comparison binds tighter than bitwise
        {"0 || 2 & 1", 0},         // bitwise binds tighter than logical
        {"3 > 2 == 1", 1},
        {"1 < 2 : 0", 1},          // 1 < "20": concatenation binds tighter than "<"
        {"\"a\" : \"b\" == \"ab\"", 1},
        {"- -5", 5},
        {"1 + + 2", 3},
    });
    strings({
        {"5 - 3 : 1", "21"},       // additive binds tighter than concatenation
        {"1 << 2 : 3", "43"},      // shifts bind tighter than concatenation
        {"1 + 1 : 1 + 1", "22"},
    });
}

TEST_F(ExpressionTest, IntegerArithmetic) {
    ints({
        {"7 / 2", 3},
        {"-7 / 2", -3},
        {"7 / -2", -3},
        {"-7 mod 3", -1},
        {"7 mod -3", 1},           // the remainder takes the sign of the left side
        {"2147483647 + 1", INT32_MIN},
        {"-2147483647 - 2", INT32_MAX},
        {"65537 * 65537", 131073},
        {"4294967296", 0},         // literals wrap too
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"-2147483648 / -1", INT32_MIN},  // must not trap
        {"-2147483648 mod -1", 0},
        {"2 ** 10", 1024},
        {"2 ** 31", INT32_MIN},
        {"2 ** 32", 0},
        {"(-3) ** 3", -27},
        {"5 ** 0", 1},
        {"0 ** 0", 1},
        {"7 ** 1", 7},
        {"(-1) ** 2000000001", -1},
        {"3 ** 2000000001", wrappedPower(3, 2000000001u)},
        {"7 ** 123456789", wrappedPower(7, 123456789u)},
    });
}

TEST_F(ExpressionTest, FloatingPointArithmetic) {
    floats({
        {"7.0 / 2", 3.5},
        {"1 + 1.5", 2.5},
        {"1.5 * 2", 3.0},
        {"7.5 mod 2", 1.5},
        {"-7.5 mod 2", -1.5},
        {"7.5 mod -2", 1.5},
        {"2.0 ** -1", 0.5},
        {"4.0 ** 0.5", 2.0},
        {"2 ** 0.5", 1.4142135623730951},
        {"-2.0 ** 2", 4.0},
        {"1e-150 * 1e-155", 0.0},  // magnitude below 1e-300 becomes 0.0
        {"1e-200 * 1e-200", 0.0},
        {"1e-150 * 1e-149", 1e-150 * 1e-149},
        {"-1.5", -1.5},
        {"+1.5", 1.5},
    });
}

TEST_F(ExpressionTest, MixedOperandsAreConverted) {
    ints({
        {"\"12\" + 1", 13},
        {"\"  12\" + 1", 13},      // leading blanks are allowed
        {"\"+7\" + 0", 7},
        {"\"-3\" * 2", -6},
        {"\"4294967297\" + 0", 1}, // digits accumulate with 32-bit wrap
        {"\"8\" >> 1", 4},
        {"-\"7\"", -7},
        {"!\"0\"", 1},
    });
    floats({
        {"\"1.5\" + 1", 2.5},
        {"\"2.5\" * 2", 5.0},
        {"-\"1.5\"", -1.5},
    });
}

TEST_F(ExpressionTest, UnaryBitwiseAndLogical) {
    ints({
        {"-5", -5},
        {"+5", 5},
        {"~5", -6},
        {"~-1", 0},
        {"!0", 1},
        {"!3", 0},
        {"!!7", 1},
        {"!0.0", 1},               // "!" on a float gives an integer
        {"!-0.0", 1},
        {"!0.5", 0},
        {"6 & 3", 2},
        {"6 | 3", 7},
        {"6 ^ 3", 5},
        {"-1 & 255", 255},
        {"1 << 4", 16},
        {"-16 >> 2", -4},          // arithmetic shift
        {"-1 >> 31", -1},
        {"1 << 31", INT32_MIN},
        {"1 << 33", 2},            // the count is taken modulo 32
        {"256 >> 36", 16},
        {"2 && 3", 1},
        {"2 && 0", 0},
        {"0 || 0", 0},
        {"0 || -5", 1},
        {"0.5 && 2", 1},           // logical operators give integers on floats too
        {"0.0 || 0", 0},
        {"\"1\" && \"2\"", 1},
    });
}

TEST_F(ExpressionTest, Comparisons) {
    ints({
        {"\"10\" == 10", 1},
        {"10 == \"10\"", 1},
        {"\"abc\" == \"ABC\"", 0},
        {"\"abc\" != \"ABC\"", 1},
        {"\"abc\" <> \"abd\"", 1},
        {"\"abc\" == \"abc\"", 1},
        {"\"abc\" < \"abd\"", 1},
        {"\"abc\" == 5", 0},
        {"2000000000 > -2000000000", 1},
        {"-2000000000 < 2000000000", 1},
        {"2147483647 > -2147483648", 1},
        // Numeric strings longer than nine digits compare by value, not by
        // their 32-bit wrapped values (15032385535 wraps to 2147483647 and
        // 15032385536 to -2147483648).
        {"\"15032385535\" < \"15032385536\"", 1},
        {"\"15032385536\" > \"15032385535\"", 1},
        {"\"15032385535\" == \"15032385536\"", 0},
        {"\"-15032385536\" < \"-15032385535\"", 1},
        {"\"100000000000\" == \"0100000000000\"", 1},
        {"\"4294967297\" > 5", 1},
        {"\"4294967297\" == 1", 0},
        // Floating point: "==" compares the written texts, and the ordering
        // operators agree with it.
        {"0.1 + 0.2 == 0.3", 1},
        {"0.1 + 0.2 != 0.3", 0},
        {"0.1 + 0.2 < 0.3", 0},
        {"0.1 + 0.2 > 0.3", 0},
        {"0.1 + 0.2 <= 0.3", 1},
        {"0.1 + 0.2 >= 0.3", 1},
        {"0.3 < 0.1 + 0.2", 0},
        {"0.3 >= 0.1 + 0.2", 1},
        {"1.000000001 == 1.0", 1},
        {"1.000000001 > 1.0", 0},
        // Large and small numbers: written 1.00000000e+10 both, then
        // 1.00000000e+10 against 1.00000001e+10.
        {"10000000000.0 == 10000000001.0", 1},
        {"10000000001.0 > 10000000000.0", 0},
        {"-10000000000.0 == -10000000001.0", 1},
        {"10000000000.0 == 10000000100.0", 0},
        {"10000000000.0 < 10000000100.0", 1},
        {"10000000000.0 == 10000000300.0", 0},
        {"0.00001 == 0.00001000000001", 1},  // 1.00000000e-05 both
        {"0.00001 == 0.0000100000001", 0},   // 1.00000000e-05, 1.00000001e-05
        {"0.0000100000001 > 0.00001", 1},
        {"1 == 1.0", 1},
        {"\"1.5\" == 1.5", 1},
        {"\"5\" == \"5.0\"", 1},
        {"2 < 2.5", 1},
        {"2.5 > 2", 1},
        {"1.5 < 1.25", 0},
    });
}

TEST_F(ExpressionTest, ComparisonFollowsTheDecimalsSetting) {
    run("d = Decimals(0)\n");
    ASSERT_TRUE(last().ok()) << "error " << last().finalError;
    ints({
        {"2.4 == 2.1", 1},  // both are written "2"
        {"2.4 > 2.1", 0},
        {"2.4 >= 2.1", 1},
        {"2.6 == 2.4", 0},
    });
}

TEST_F(ExpressionTest, ConcatenationWritesNumbersAsText) {
    strings({
        {"1 : 2", "12"},
        {"-7 : 7", "-77"},
        {"\"a\" : 1.5", "a1.5"},
        {"2.0 : \"\"", "2.0"},
        {"0.0 : \"\"", "0.0"},
        {"-2.5 : \"x\"", "-2.5x"},
        {"0.1 + 0.2 : \"\"", "0.3"},
        {"1.0 / 3 : \"\"", "0.33333333"},
        {"2 ** 0.5 : \"\"", "1.41421356"},
        {"999999999.0 : \"\"", "999999999.0"},
        {"1000000000.0 : \"\"", "1.00000000e+09"},
        {"123456789012.0 : \"\"", "1.23456789e+11"},
        {"1e10 : \"\"", "1.00000000e+10"},
        {"0.0001 : \"\"", "0.0001"},
        {"0.00001 : \"\"", "1.00000000e-05"},
        {"\"it\" : \"\" : \"s\"", "its"},
    });
}

TEST_F(ExpressionTest, DecimalsSettingChangesConcatenation) {
    run("d = Decimals(2)\n");
    ASSERT_TRUE(last().ok()) << "error " << last().finalError;
    strings({{"3.5 : \"\"", "3.50"}, {"1.0 / 3 : \"\"", "0.33"}});
}

TEST_F(ExpressionTest, OperatorErrors) {
    fails({
        {"x = 5 / 0", 3062},
        {"x = 5 mod 0", 3062},
        {"x = 5.0 / 0", 3062},
        {"x = 5 / 0.0", 3062},
        {"x = 5.5 mod 0", 3062},
        {"x = 0 && 1 / 0", 3062},  // both operands are always evaluated
        {"x = 1 || 1 / 0", 3062},
        {"x = 2 ** -1", 1351},
        {"x = 0 ** -1", 1351},
        {"x = 1e200 * 1e200", 1342},
        {"x = 10.0 ** 301", 1342},
        {"x = -1e300 * 10", 1342},
        {"x = \"abc\" + 1", 3057},
        {"x = \"\" + 1", 3057},
        {"x = \"12 \" + 1", 3057},   // a trailing blank makes it no number
        {"x = \"1d5\" + 1", 3057},
        {"x = ~\"abc\"", 3057},
        {"x = 1.5 & 1", 3063},
        {"x = 1 | 2.0", 3063},
        {"x = 1 ^ 1.5", 3063},
        {"x = 1.5 << 1", 3063},
        {"x = 1 >> 1.0", 3063},
        {"x = ~1.5", 3064},
        {"x = arrdimension(2) == 1", 3057},
    });
}

TEST_F(ExpressionTest, SyntaxErrors) {
    fails({
        {"x = (1 + 2", 3065},
        {"x = ((1)", 3065},
        {"x = 1 + 2)", 3074},
        {"x = ()", 3061},
        {"x =", 3061},
        {"x = 1 +", 3061},
        {"x = ,", 3061},
        {"x = 1 + )", 3061},
        {"x = (y = 2)", 3069},
        {"y = 1\nx = y = 2", 3069},  // an assignment is never chained
        {"x = 1 + (2 = 3)", 3069},
        {"1 = 1", 3069},
        {"a = 1 2", 3074},
        {"a = 1\nb = 2 3", 3074},
    });
    // The line before the failing one ran; the value is stored before the
    // left-over token is found.
    run("a = 1\nb = 2 3\nc = 4\n");
    EXPECT_EQ(last().finalError, 3074);
    EXPECT_EQ(intVar("a"), 1);
    EXPECT_EQ(intVar("b"), 2);
    EXPECT_FALSE(defined("c"));
}

TEST_F(ExpressionTest, FunctionCalls) {
    ints({
        {"strlen(\"hello\")", 5},
        {"strlen(\"\")", 0},
        {"strlen(12345)", 5},
        {"strlen(\"ab\" : \"cd\")", 4},
        {"strcmp(\"a\", \"b\")", -1},
        {"strcmp(\"b\", \"a\")", 1},
        {"strcmp(\"abc\", \"abc\")", 0},
        {"abs(-5)", 5},
        {"abs(7)", 7},
        {"abs(2 - 9) * 2", 14},
        {"STRLEN(\"abc\")", 3},    // function names are case-insensitive
        {"strlen(strcat(\"a\", \"bc\"))", 3},
    });
    strings({
        {"strcat(\"a\", 1, 2.5)", "a12.5"},
        {"strcat(\"x\")", "x"},
    });
    // A function call is a statement of its own.
    run("strlen(\"abc\")\nafter = 1\n");
    EXPECT_TRUE(last().ok());
    EXPECT_EQ(intVar("after"), 1);
}

TEST_F(ExpressionTest, FunctionCallErrors) {
    fails({
        {"x = strcmp(\"a\")", 3068},           // too few arguments
        {"x = strcmp(\"a\" \"b\")", 3068},     // missing comma before a required argument
        {"x = strcmp(\"a\", \"b\", \"c\")", 3066},
        {"x = abs(1, 2)", 3066},
        {"x = abs(1 2)", 3066},
        {"x = abs(-1", 3066},                  // ")" missing after the last argument
        {"x = strlen", 3067},
        {"x = strlen \"abc\"", 3067},
        {"x = abs(y = 2)", 3069},              // assignment inside an argument
        // Optional arguments need their comma: after the last required
        // argument anything but "," or ")" is a wrong argument list, never
        // a second argument.
        {"x = arrdimension(2 3)", 3066},
        {"x = arrdimension(2 3 4)", 3066},
        {"x = arrdimension(2, 3 4)", 3066},
        {"x = strcat(\"a\" \"b\")", 2058},
    });
}

TEST_F(ExpressionTest, ArrayElements) {
    run("a = arrdimension(3)\na[0] = 5\na[1] = \"s\"\na[2] = 1.5\nb = a[0]\nc = a[1]\nd = a[2]\n"
        "e = a[1.7]\nf = a[\"0\"]\ng = a[2 - 2] + a[0]\n"
        "m = arrdimension(2, 3)\nm[1, 2] = 7\nm[0, 0] = 1\nh = m[1, 2] * 10 + m[0, 0]\n"
        "s = a\ns[0] = 9\nk = a[0]\n");
    ASSERT_TRUE(last().ok()) << last().finalError << " reported " << reportedError();
    auto a = var("a");
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(a->has(VK_ARRAY));
    EXPECT_EQ(intVar("b"), 5);
    EXPECT_EQ(strVar("c"), "s");
    EXPECT_DOUBLE_EQ(floatVar("d"), 1.5);
    EXPECT_EQ(strVar("e"), "s");      // a floating-point index is truncated
    EXPECT_EQ(intVar("f"), 5);        // a numeric string is an index
    EXPECT_EQ(intVar("g"), 10);
    EXPECT_EQ(intVar("h"), 71);
    EXPECT_EQ(intVar("k"), 9);        // a copied array is the same array
    // Assigning a plain value to an array variable replaces the array.
    run("a = 4\n");
    EXPECT_TRUE(last().ok());
    EXPECT_EQ(intVar("a"), 4);
}

TEST_F(ExpressionTest, ArrayErrors) {
    const std::string one = "a = arrdimension(3)\na[0] = 1\n";
    const std::string two = "m = arrdimension(2, 3)\n";
    fails({
        {one + "a[3] = 1", 1636},
        {one + "a[-1] = 1", 1636},
        {one + "b = a[3]", 1636},
        {two + "m[2, 0] = 1", 1636},
        {two + "b = m[0, 3]", 1636},
        {two + "m[1] = 1", 1635},
        {two + "b = m[0]", 1635},
        {one + "b = a[0 1]", 1633},
        {one + "b = a[0", 1633},
        {one + "a[0 1] = 2", 1633},
        {one + "b = a[\"x\"]", 1634},
        {one + "a[\"x\"] = 2", 1634},
        {one + "b = a[1]", 1640},
        {one + "a[1] = arrdimension(2)", 3647},
        {one + "c = arrdimension(2)\na[2] = c", 3647},
        {"e = arrdimension(0)\nb = e[0]", 1710},
        // Ruling: an array variable that starts a statement must be followed
        // by "=" (whole assignment) or by a subscript; any other token is an
        // attempt to use the array without its dimensions.
        {one + "a(0) = 1", 1632},
    });
}

TEST_F(ExpressionTest, ErrorLeavesEarlierLinesDone) {
    run("a = arrdimension(2)\na[0] = 3\nb = a[0]\nc = a[5]\nd = 1\n");
    EXPECT_EQ(last().finalError, 1636);
    EXPECT_EQ(intVar("b"), 3);
    EXPECT_FALSE(defined("c"));
    EXPECT_FALSE(defined("d"));
}

}  // namespace
