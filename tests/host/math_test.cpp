// Arithmetic and floating-point functions as scripts call them: tables of
// "x = <expression>" with the value and kind of x, and of scripts that must
// end with an error number.
#include "host_fixture.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One row of the text tables: a script that assigns x, and the exact text x must hold once the
// script has run.
struct ScriptCase {
    std::string script;  // sets x
    std::string value;
};
// Adds a table runner that compares the text of x rather than its numeric value, for cases where
// the formatting of a number is what is being tested.
class MathTest : public HostFixture {
protected:
    // Each script sets x; its text is compared (Decimals reset first).
    void scripts(const std::vector<ScriptCase> &cases) {
        for (const auto &k : cases) {
            SCOPED_TRACE(k.script);
            // Decimals(-1) runs first, so a Decimals call made by an earlier case cannot change
            // how this case turns its number into text.
            run("Decimals(-1)\n" + k.script + "\n");
            // A failing script still reaches the comparison, so the log shows both the error
            // number and whatever x holds.
            EXPECT_TRUE(last().ok()) << "error " << last().finalError;
            EXPECT_EQ(strVar("x"), k.value);
        }
    }
};

// Double-precision pi, used to work out expected values in C++ for the trigonometric rows.
const double kPi = 3.141592653589793;

// Each row pairs an expression with the floating-point value x must get. @pi and @e are script
// constants, and a numeric string such as "2" is accepted as an argument.
TEST_F(MathTest, FloatingPointLibrary) {
    floats({
        {"Sin(0)", 0.0},
        {"Sin(@pi / 2)", 1.0},
        {"Cos(0)", 1.0},
        {"Tan(@pi / 4)", std::tan(kPi / 4)},
        {"Asin(1)", kPi / 2},
        {"Acos(-1)", kPi},
        {"Atan(1)", kPi / 4},
        {"Sinh(1)", std::sinh(1.0)},
        {"Cosh(0)", 1.0},
        {"Tanh(1000)", 1.0},
        {"Exp(1)", 2.718281828459045},
        {"Exp(-1000)", 0.0},  // underflow gives 0 without an error
        {"LogE(@e)", 1.0},
        {"Log10(1000)", 3.0},
        {"Sqrt(16)", 4.0},
        {"Sqrt(\"2\")", 1.4142135623730951},
        {"Fabs(-2.5)", 2.5},
        {"Fabs(-3)", 3.0},
        {"Ceiling(2.1)", 3.0},
        {"Ceiling(-2.9)", -2.0},
        {"Floor(-2.1)", -3.0},
        {"Floor(3)", 3.0},
    });
}

// Out-of-domain arguments give 1341, overflow gives 1342, a logarithm of zero gives 1344, and a
// negative square root or logarithm gives 1599. A string that is not a number gives 3340.
TEST_F(MathTest, FloatingPointErrors) {
    fails({
        {"x = Acos(2)", 1341},
        {"x = Asin(-1.5)", 1341},
        {"x = LogE(0)", 1344},
        {"x = Log10(0)", 1344},
        {"x = Exp(1000)", 1342},
        {"x = Sinh(1000)", 1342},
        {"x = Cosh(-1000)", 1342},
        {"x = Sqrt(-1)", 1599},
        {"x = LogE(-1)", 1599},
        {"x = Log10(-0.5)", 1599},
        {"x = Sin(\"abc\")", 3340},
        {"x = Floor(\"1d5\")", 3340},
    });
}

// With ErrorMode(@OFF), each error leaves the run going and is read back through LastError. goon =
// 1 shows that the script reached its last line.
TEST_F(MathTest, FloatingPointErrorsAreMinor) {
    run("ErrorMode(@OFF)\nx = Acos(2)\na = LastError()\nx = Sqrt(-1)\nb = LastError()\n"
        "x = LogE(0)\nc = LastError()\nx = Exp(1000)\nd = LastError()\ngoon = 1\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 1341);
    EXPECT_EQ(intVar("b"), 1599);
    EXPECT_EQ(intVar("c"), 1344);
    EXPECT_EQ(intVar("d"), 1342);
    EXPECT_EQ(intVar("goon"), 1);
}

// The rows expect @regclasses to equal INT32_MIN. Random(0) and Random(-5) both give 0.
TEST_F(MathTest, IntegerFunctions) {
    ints({
        {"Abs(-5)", 5},
        {"Abs(5)", 5},
        {"Abs(-2147483647)", 2147483647},
        {"Abs(@regclasses)", INT32_MIN},  // two's complement: stays as it is
        {"Int(7)", 7},
        {"Int(\"-12\")", -12},
        {"Random(0)", 0},
        {"Random(-5)", 0},
    });
    // Integer functions refuse strings that are not numbers with 3057, where the floating-point
    // functions give 3340.
    fails({
        {"x = Int(\"abc\")", 3057},
        {"x = Abs(\"1 2\")", 3057},
    });
}

TEST_F(MathTest, MaxMinAverage) {
    ints({
        {"Max(1, 2, 3)", 3},
        {"Min(3, 1)", 1},
        {"Max(7)", 7},
        {"Max(\"12\", 3)", 12},
        {"Max(2147483646, 2147483647)", INT32_MAX},
        {"Min(@regclasses, 2147483647)", INT32_MIN},
        {"Max(@regclasses, @regclasses + 1)", INT32_MIN + 1},
        {"Min(-2147483647, @regclasses, 0)", INT32_MIN},
        {"Max(Min(5, 2), 3) + 1", 4},
        {"Max(1, 2) * Min(3, 4)", 6},
    });
    // Average(1e308, 1e308, 1e308) must give 1e308, although the plain sum exceeds the double
    // range. Average of two INT32_MAX values likewise must not wrap to a negative number.
    floats({
        {"Max(1, 2.5)", 2.5},
        {"Max(3, 2.5)", 3.0},
        {"Min(1e306, 2)", 2.0},
        {"Max(-1e306)", -1e306},
        {"Min(1e306)", 1e306},
        {"Max(-1e306, -1e307)", -1e306},
        {"Max(\"2.5\", 1)", 2.5},
        {"Average(1, 2)", 1.5},
        {"Average(5)", 5.0},
        {"Average(2147483647, 2147483647)", 2147483647.0},
        {"Average(1e308, 1e308, 1e308)", 1e308},
        {"Average(-1, 1)", 0.0},
    });
    // Malformed argument lists give 2060: an empty list, an empty argument, a missing comma or a
    // missing parenthesis. A non-numeric string argument gives 3057.
    fails({
        {"x = Max()", 2060},
        {"x = Max(1,)", 2060},
        {"x = Max(,1)", 2060},
        {"x = Min(1 2)", 2060},
        {"x = Average(1, 2", 2060},
        {"x = Max(1, \"abc\")", 3057},
        {"x = Average(\"x\")", 3057},
    });
}

// IsNumber accepts leading blanks but not trailing ones, and rejects hex, "inf", a d exponent and
// out-of-range values. IsInt rejects any decimal point, even in 3.0.
TEST_F(MathTest, NumberTests) {
    ints({
        {"IsNumber(\"1e5\")", 1},
        {"IsNumber(\"1d5\")", 0},
        {"IsNumber(\"5 \")", 0},
        {"IsNumber(\" 5\")", 1},
        {"IsNumber(\"\")", 0},
        {"IsNumber(\"inf\")", 0},
        {"IsNumber(\"0x10\")", 0},
        {"IsNumber(\"1e999\")", 0},  // too large: not a number, and no error
        {"IsNumber(\".5\")", 1},
        {"IsFloat(5)", 1},
        {"IsFloat(1.5)", 1},
        {"IsFloat(\"-2.5e-3\")", 1},
        {"IsInt(\" 12\")", 1},
        {"IsInt(\"12 \")", 0},
        {"IsInt(\"3.0\")", 0},
        {"IsInt(3.0)", 0},
        {"IsInt(\"+7\")", 1},
        {"IsInt(\"-\")", 0},
        {"IsInt(\"\")", 0},
        {"IsInt(@TRUE)", 1},
    });
}

// lo, low and lo1 start at the top of their range and hi, big and hi1 at the bottom, so the first
// draw sets each of them. hi reaching 6 shows that Random(n) includes n.
TEST_F(MathTest, RandomStaysInRange) {
    // 400 draws each: missing either end of 0..1 or 0..6, or never reaching
    // the upper half of the full range, has a chance below 1e-25.
    run("lo = 6\nhi = 0\nbig = 0\nlow = 2147483647\nlo1 = 1\nhi1 = 0\n"
        "For i = 1 to 400\n"
        "  r = Random(6)\n  lo = Min(lo, r)\n  hi = Max(hi, r)\n"
        "  r = Random(2147483647)\n  low = Min(low, r)\n  big = Max(big, r)\n"
        "  r = Random(1)\n  lo1 = Min(lo1, r)\n  hi1 = Max(hi1, r)\n"
        "Next\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("lo"), 0);
    EXPECT_EQ(intVar("hi"), 6);
    EXPECT_GE(intVar("low"), 0);
    // 1073741823 is half of 2147483647 rounded down, so this asks for at least one draw in the
    // upper half.
    EXPECT_GT(intVar("big"), 1073741823);
    EXPECT_EQ(intVar("lo1"), 0);
    EXPECT_EQ(intVar("hi1"), 1);
}

// Decimals returns the previous setting and clamps the value it stores. Traced: the first call
// returns -1, then 8 (12 clamped), -1 (-7 clamped), -3, then 0.
TEST_F(MathTest, DecimalsSetting) {
    run("a = Decimals(12)\nb = Decimals(-7)\nc = Decimals(-3)\nd = Decimals(0)\ne = Decimals(5)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), -1);
    EXPECT_EQ(intVar("b"), 8);   // 12 was stored as 8
    EXPECT_EQ(intVar("c"), -1);  // -7 was stored as -1
    EXPECT_EQ(intVar("d"), -3);
    EXPECT_EQ(intVar("e"), 0);
    // ':' joins values into text. At -1, up to 8 decimals are shown with trailing zeros dropped,
    // keeping one ("2.0"). At 0, 2.5 and -2.5 round to 3 and -3. Large values switch to exponent
    // form.
    scripts({
        {"x = 2.0 : \"\"", "2.0"},
        {"x = 1.0 / 3 : \"\"", "0.33333333"},
        {"Decimals(0)\nx = 2.5 : \"/\" : -2.5", "3/-3"},
        {"Decimals(0)\nx = 1e10 : \"\"", "1.e+10"},
        {"Decimals(2)\nx = 3.5 : \"/\" : 1e10", "3.50/1.00e+10"},
        {"Decimals(-2)\nx = 0.00001 : \"/\" : 0.5", "1e-05/0.5"},
        {"Decimals(-3)\nx = 1e100 : \"\"", "1.000000e+100"},
        {"x = 1e100 : \"/\" : 1e-100", "1.00000000e+100/1.00000000e-100"},
        {"x = Max(1e308, 1) : \"\"", "1.00000000e+308"},
    });
}

}  // namespace
