/*
 * Checks the value conversions: text to integer and to float, float to integer within limits,
 * float to text under each decimals setting, and the clamping of that setting. A value may hold
 * several forms at once, such as an integer and its text, and each check releases its value so the
 * engine heap stays balanced.
 */
#include "engine_fixture.h"
#include "msgids.h"
#include <cmath>

namespace vorel::test {

using ValuesTest = EngineTest;

TEST_F(ValuesTest, TextToInteger) {
    // Leading spaces are allowed, but a trailing space, a tab, a space after the sign or a hex
    // prefix is not. "4294967297" is 2^32 + 1 and wraps to 1 in 32 bits.
    struct Case { const char *text; bool ok; int32_t value; } cases[] = {
        {"  42", true, 42}, {"42 ", false, 0}, {"\t42", false, 0}, {"+7", true, 7}, {"-13", true, -13},
        {"4294967297", true, 1}, {"1.5", false, 0}, {"", false, 0}, {"+-1", false, 0}, {"- 1", false, 0},
        {"0x10", false, 0},
    };
    for (const Case &k : cases) {
        VorelValue v;
        ValueClear(v);
        ASSERT_TRUE(ValueSetString(c, v, k.text, strlen(k.text)));
        EXPECT_EQ(ToInt(c, v, false), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(v.v.i, k.value) << k.text;
        }
        ValueRelease(c, v);
    }
}

TEST_F(ValuesTest, TextToFloat) {
    // Only decimal forms with an optional exponent are read. "inf", "nan", hex floats and "d"
    // exponents are refused, as is a trailing space.
    struct Case { const char *text; bool ok; double value; } cases[] = {
        {"1.5", true, 1.5}, {"1d5", false, 0}, {"", false, 0}, {"inf", false, 0}, {"nan", false, 0},
        {"0x1p3", false, 0}, {"1e3", true, 1000.0}, {".5", true, 0.5}, {"5.", true, 5.0}, {"1.5 ", false, 0},
    };
    for (const Case &k : cases) {
        VorelValue v;
        ValueClear(v);
        ASSERT_TRUE(ValueSetString(c, v, k.text, strlen(k.text)));
        EXPECT_EQ(ToFloat(c, v), k.ok) << k.text;
        if (k.ok) {
            EXPECT_DOUBLE_EQ(v.v.d, k.value) << k.text;
        }
        ValueRelease(c, v);
    }
    VorelValue v;
    ValueClear(v);
    // 1e999 is beyond a double, so the conversion fails with FpResultTooLarge and does not give an
    // infinity.
    ValueSetString(c, v, "1e999", 5);
    EXPECT_FALSE(ToFloat(c, v));
    EXPECT_EQ(c->error, msg::FpResultTooLarge);
    ValueRelease(c, v);
}

TEST_F(ValuesTest, FloatToIntegerLimits) {
    // Conversion truncates toward zero. 2147483645 is the largest accepted magnitude and
    // 2147483646 already fails.
    struct Case { double d; bool ok; int32_t i; } cases[] = {
        {2147483645.0, true, 2147483645}, {2147483646.0, false, 0}, {-2147483645.0, true, -2147483645},
        {3.7, true, 3}, {-3.7, true, -3},
    };
    for (const Case &k : cases) {
        VorelValue v;
        ValueClear(v);
        ValueSetFloat(c, v, k.d);
        EXPECT_EQ(ToInt(c, v, true), k.ok) << k.d;
        if (k.ok) {
            EXPECT_EQ(v.v.i, k.i);
            EXPECT_EQ(v.v.kind, (uint32_t)VK_INT);
        }
        // The value is rebuilt because the successful conversion above turned it into an integer.
        // Without the float-allowed flag, every float is refused.
        ValueClear(v);
        ValueSetFloat(c, v, k.d);
        EXPECT_FALSE(ToInt(c, v, false));
    }
}

TEST_F(ValuesTest, FloatText) {
    // With -1, up to 8 significant digits are shown and trailing zeros are trimmed down to one
    // decimal. Very large or small values switch to an exponent with 8 decimals, and -0.0 prints
    // as "0.0". With 0 decimals, 2.5 and -2.5 both round away from zero. -2 and -3 select other
    // forms, as the table shows.
    struct Case { int decimals; double x; const char *text; } cases[] = {
        {-1, 3.5, "3.5"}, {-1, 2.0, "2.0"}, {-1, 1.0 / 3, "0.33333333"}, {-1, 0.1 + 0.2, "0.3"},
        {-1, 0.0, "0.0"}, {-1, -0.0, "0.0"}, {-1, 123456789012.0, "1.23456789e+11"}, {-1, 0.00001, "1.00000000e-05"},
        {-1, 1e10, "1.00000000e+10"}, {2, 3.5, "3.50"}, {0, 2.5, "3"}, {0, -2.5, "-3"}, {-2, 0.5, "0.5"},
        {-2, 1e20, "1e+20"}, {-3, 1.5, "1.500000e+00"}, {3, 1.0, "1.000"}, {1, 2.25, "2.2"}, {-1, -7.25, "-7.25"},
    };
    for (const Case &k : cases) {
        c->decimals = k.decimals;
        char buf[100];
        ASSERT_TRUE(FormatFloat(c, k.x, buf, sizeof buf));
        EXPECT_STREQ(buf, k.text) << "decimals " << k.decimals << " x " << k.x;
    }
    char buf[100];
    EXPECT_FALSE(FormatFloat(c, std::nan(""), buf, sizeof buf));
    EXPECT_EQ(c->error, msg::FpInvalidNan);
}

TEST_F(ValuesTest, DecimalsClamps) {
    // 20 is clamped to 8, and this call returns -1.
    EXPECT_EQ(SetDecimals(c, 20), -1);
    EXPECT_EQ(c->decimals, 8);
    // Below -3 the setting falls back to -1, while -3 itself is kept.
    SetDecimals(c, -7);
    EXPECT_EQ(c->decimals, -1);
    SetDecimals(c, -3);
    EXPECT_EQ(c->decimals, -3);
}

TEST_F(ValuesTest, ConversionsKeepEarlierForms) {
    VorelValue v;
    ValueClear(v);
    ValueSetInt(c, v, -25);
    ASSERT_TRUE(ToAnsi(c, v));
    // Adding text keeps the integer form, so the kind has both bits set.
    EXPECT_EQ(v.v.kind, (uint32_t)(VK_INT | VK_STRING));
    EXPECT_EQ(Str(v), "-25");
    ASSERT_TRUE(ToWide(c, v));
    EXPECT_STREQ(HeapWStr(c, v.v.wstr), L"-25");
    ValueRelease(c, v);
    // An empty report after the release means the value's text forms went back to the heap.
    EXPECT_STREQ(HeapCheck(c), "");
}

}  // namespace vorel::test
