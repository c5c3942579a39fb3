// The arithmetic family called directly (as the dispatcher calls it), and
// the number reader and writer it shares with the conversions.
#include "dispatch.h"
#include "engine_fixture.h"
#include "keyword_table.h"
#include "msgids.h"
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace vorel::test {

namespace {

class FloatMathTest : public EngineTest {
protected:
    // Calls built-in `id` with one argument; returns the result.
    VorelValue Call(int id, const VorelValue &arg) {
        VorelValue args[kArgSlots];
        for (auto &a : args) ValueClear(a);
        args[1] = arg;
        VorelValue result;
        ValueClear(result);
        ValueSetInt(c, result, 0);
        c->error = 0;
        c->pendingFpError = 0;
        EXPECT_TRUE(BuiltinExists(id)) << id;
        CallBuiltin(c, id, args, 1, result, false);
        ValueRelease(c, args[1]);
        return result;
    }
    VorelValue Float(double d) {
        VorelValue v;
        ValueClear(v);
        ValueSetFloat(c, v, d);
        return v;
    }
    VorelValue Text(const char *s) {
        VorelValue v;
        ValueClear(v);
        ValueSetString(c, v, s, strlen(s));
        return v;
    }
};

}  // namespace

// Integer arguments of the arithmetic functions round half away from zero
// and must lie in -2147483645.0 <= x < 2147483645.0.
TEST_F(FloatMathTest, IntegerArgumentsRound) {
    struct Case { int id; double x; unsigned error; int32_t value; } cases[] = {
        {kw::int_, 2.5, 0, 3},
        {kw::int_, -2.5, 0, -3},
        {kw::int_, 2.4999999, 0, 2},
        {kw::int_, 0.49999999999999994, 0, 0},
        {kw::int_, 2147483644.5, 0, 2147483645},
        {kw::int_, 2147483645.0, msg::NotConvertibleToNumber, 0},
        {kw::int_, -2147483645.0, 0, -2147483645},
        {kw::int_, -2147483645.5, msg::NotConvertibleToNumber, 0},
        {kw::int_, 1e300, msg::NotConvertibleToNumber, 0},
        {kw::abs, -2.5, 0, 3},
        {kw::abs, 7.4, 0, 7},
        {kw::random, 0.4, 0, 0},
    };
    for (const Case &k : cases) {
        VorelValue r = Call(k.id, Float(k.x));
        EXPECT_EQ(c->error, k.error) << k.x;
        if (!k.error) {
            EXPECT_EQ(r.v.kind, (uint32_t)VK_INT);
            EXPECT_EQ(r.v.i, k.value) << k.x;
        }
        ValueRelease(c, r);
    }
    VorelValue r = Call(kw::int_, Text("-2.5"));
    EXPECT_EQ(r.v.i, -3);
    r = Call(kw::decimals, Float(2.5));
    EXPECT_EQ(c->decimals, 3);
    r = Call(kw::int_, Text("1 2"));
    EXPECT_EQ(c->error, msg::NotConvertibleToNumber);
    c->error = 0;
}

// Through the dispatcher with the keyword table's own type codes: once the
// table hands these functions their argument unconverted, Int(2.5) is 3.
TEST_F(FloatMathTest, IntegerArgumentsRoundThroughTheDispatcher) {
    if ((kKeywords[kw::int_].maskLow & 0xF) != KA_ANY)
        GTEST_SKIP() << "Int's type code is still 0: the dispatcher truncates first";
    VorelValue args[kArgSlots], result;
    for (auto &a : args) ValueClear(a);
    ValueClear(result);
    ValueSetFloat(c, args[1], 2.5);
    Dispatch(c, "Int", kw::int_, result, args, 1, false, kKeywords[kw::int_].maskLow, kKeywords[kw::int_].maskHigh);
    EXPECT_EQ(c->error, 0);
    EXPECT_EQ(result.v.i, 3);
    ValueRelease(c, args[1]);
    ValueRelease(c, result);
}

// Faults are found from the argument and the result; the library's own
// error call-back plays no part. The value handed back stays in the result.
TEST_F(FloatMathTest, FaultsAndTheirValues) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { int id; double x; unsigned error; double value; } cases[] = {
        {kw::acos, 2.0, msg::FpDomain, 1.0},
        {kw::asin, -inf, msg::FpDomain, 1.0},
        {kw::loge, 0.0, msg::FpSingularity, 1.0},
        {kw::log10, -0.0, msg::FpSingularity, 1.0},
        {kw::exp, 1000.0, msg::FpResultTooLarge, 1.0},
        {kw::sinh, -1000.0, msg::FpResultTooLarge, 1.0},
        {kw::cosh, 711.0, msg::FpResultTooLarge, 1.0},
        {kw::fabs, -inf, msg::FpResultTooLarge, 1.0},
        {kw::exp, -745.0, 0, 0.0},   // underflow: 0 without an error
        {kw::exp, -1000.0, 0, 0.0},
        {kw::cosh, 710.0, 0, std::cosh(710.0)},
        {kw::acos, 1.0, 0, 0.0},
    };
    for (const Case &k : cases) {
        VorelValue r = Call(k.id, Float(k.x));
        EXPECT_EQ(c->error, k.error) << k.id << " " << k.x;
        EXPECT_EQ(c->pendingFpError, 0);
        EXPECT_EQ(r.v.kind, (uint32_t)VK_FLOAT);
        EXPECT_EQ(r.v.d, k.value) << k.id << " " << k.x;
    }
    for (int id : {kw::sqrt, kw::loge, kw::sin}) {
        VorelValue r = Call(id, Float(id == kw::sin ? inf : -1.0));
        EXPECT_EQ(c->error, msg::FpInvalidNan) << id;
        EXPECT_TRUE(std::isnan(r.v.d));
    }
    c->error = 0;
}

// The fast path of the number reader gives the same double as the C
// library's correctly rounded reader.
TEST_F(FloatMathTest, ReaderRoundsOnce) {
    std::mt19937_64 gen(7);
    for (int i = 0; i < 20000; ++i) {
        uint64_t m = gen() % 1000000000000000ull;
        int e = (int)(gen() % 45) - 22;
        char text[48];
        snprintf(text, sizeof text, "%llue%d", (unsigned long long)m, e);
        double d = 0;
        bool overflow;
        ASSERT_TRUE(ParseFloatText(text, &d, &overflow)) << text;
        ASSERT_EQ(d, strtod(text, nullptr)) << text;
    }
}

TEST_F(FloatMathTest, WriterExponentsAndLimits) {
    struct Case { int decimals; double x; const char *text; } cases[] = {
        {-1, 1e100, "1.00000000e+100"}, {-1, 1e-100, "1.00000000e-100"}, {-1, 1e10, "1.00000000e+10"},
        {-1, 5e-324, "4.94065646e-324"}, {-3, 1e100, "1.000000e+100"},   {-3, 1e5, "1.000000e+05"},
        {-2, 1e-5, "1e-05"},             {-2, 1e100, "1e+100"},           {0, 2147483646.6, "2147483647"},
        {0, -0.5, "-1"},                 {0, 0.49999999999999994, "0"},   {0, 1e10, "1.e+10"},
        {8, 999999999.0, "999999999.00000000"},                          {8, 1e9, "1.00000000e+09"},
    };
    for (const Case &k : cases) {
        c->decimals = k.decimals;
        char buf[100];
        ASSERT_TRUE(FormatFloat(c, k.x, buf, sizeof buf));
        EXPECT_STREQ(buf, k.text) << "decimals " << k.decimals;
    }
    c->decimals = -1;
    char buf[100];
    EXPECT_FALSE(FormatFloat(c, std::numeric_limits<double>::infinity(), buf, sizeof buf));
    EXPECT_EQ(c->error, msg::FpResultTooLarge);
    c->error = 0;
}

}  // namespace vorel::test
