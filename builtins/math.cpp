// Arithmetic and floating-point functions: absolute values and rounding,
// the floating-point library, Average, Max and Min, the number tests, the
// pseudo-random generator and the Decimals setting.
//
// Domain and range errors are found here, from the argument and the result,
// before or after the C library computes; the library's own error call-back
// is never relied on (the C runtimes call it inconsistently). An error
// noted while a function computes is the pending floating-point error; the
// float functions hand it over to the context's error before they return.
#include "kit.h"
#include "errors.h"
#include "expression.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "tokenizer.h"
#include "values.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace vorel {

namespace {


// Integer arguments of this family round half away from zero and accept
// -2147483645.0 <= x < 2147483645.0.
constexpr double kIntLow = -2147483645.0;
constexpr double kIntHigh = 2147483645.0;

// Kinds of floating-point faults and what each leaves behind.
enum class FpFault { Domain, Singularity, Overflow, PartialLoss, TotalLoss, Underflow, Other };

// Notes a fault as the pending floating-point error and returns the value
// handed back in place of the result.
double NoteFpFault(Context *c, FpFault kind) {
    unsigned code = 0;
    switch (kind) {
    case FpFault::Domain: code = msg::FpDomain; break;
    case FpFault::Singularity: code = msg::FpSingularity; break;
    case FpFault::Overflow: code = msg::FpResultTooLarge; break;
    case FpFault::PartialLoss: code = msg::FpPartialLoss; break;
    case FpFault::TotalLoss: code = msg::FpTotalLoss; break;
    case FpFault::Underflow: return 0.0;
    case FpFault::Other: code = msg::FpUndocumented; break;
    }
    c->pendingFpError = (uint16_t)code;
    return 1.0;
}

bool IsInt(const VorelValue &v) { return (v.v.kind & VK_INT) != 0; }

// The integer value of argument `n` by this family's rounding rule; false
// with 3057 (or the conversion's own error) when it has none.
bool IntegerArgument(Context *c, VorelValue &v, int n, int32_t &out) {
    if (IsInt(v) || ToInt(c, v, false)) {
        out = v.v.i;
        return true;
    }
    if (!Failed(c) && ToFloat(c, v)) {
        double d = v.v.d;
        if (d >= kIntLow && d < kIntHigh) {
            out = (int32_t)std::round(d);
            return true;
        }
    }
    ArgFail(c, n, msg::NotConvertibleToNumber);
    return false;
}

void Abs(Call &k) {
    Context *c = k.c;
    int32_t i;
    if (!IntegerArgument(c, k.Arg(1), 1, i)) return;
    // Two's complement: the most negative integer stays as it is.
    k.SetInt(i < 0 ? (int32_t)(0u - (uint32_t)i) : i);
}

void Int(Call &k) {
    Context *c = k.c;
    int32_t i;
    if (IntegerArgument(c, k.Arg(1), 1, i)) k.SetInt(i);
}

void Decimals(Call &k) {
    Context *c = k.c;
    int32_t i;
    if (IntegerArgument(c, k.Arg(1), 1, i)) k.SetInt(SetDecimals(c, i));
}

// The floating-point library. Each computes r from x and notes its faults.
double FloatFunction(Context *c, int id, double x) {
    switch (id) {
    case kw::sin: return std::sin(x);
    case kw::cos: return std::cos(x);
    case kw::tan: return std::tan(x);
    case kw::asin:
    case kw::acos:
        if (!(std::fabs(x) <= 1.0)) return NoteFpFault(c, FpFault::Domain);
        return id == kw::asin ? std::asin(x) : std::acos(x);
    case kw::atan: return std::atan(x);
    case kw::sinh: return std::sinh(x);
    case kw::cosh: return std::cosh(x);
    case kw::tanh: return std::tanh(x);
    case kw::exp: return std::exp(x);
    case kw::loge:
    case kw::log10:
        // A negative argument gives NaN (reported as such); zero is the
        // pole of the logarithm.
        if (x == 0.0) return NoteFpFault(c, FpFault::Singularity);
        return id == kw::loge ? std::log(x) : std::log10(x);
    case kw::sqrt: return std::sqrt(x);
    case kw::fabs: return std::fabs(x);
    case kw::ceiling: return std::ceil(x);
    case kw::floor: return std::floor(x);
    default: return NoteFpFault(c, FpFault::Other);
    }
}

void FloatMath(Call &k) {
    Context *c = k.c;
    c->pendingFpError = 0;
    double r = FloatFunction(c, k.id, k.Float(1));
    if (!c->pendingFpError && !std::isnan(r)) {
        // A result that no double holds is an overflow; one too small for a
        // normal double is an underflow.
        if (std::isinf(r)) r = NoteFpFault(c, FpFault::Overflow);
        else if (r != 0.0 && std::fabs(r) < DBL_MIN) r = NoteFpFault(c, FpFault::Underflow);
    }
    if (c->pendingFpError) {
        k.Fail(c->pendingFpError);
        c->pendingFpError = 0;
    }
    if (std::isnan(r)) k.Fail(msg::FpInvalidNan);
    k.SetFloat(r);
}

// Average, Max and Min read their own list. Max and Min start from their
// first argument and keep integer arguments as integers until a
// floating-point one comes.
void AverageMaxMin(Call &k) {
    Context *c = k.c;
    OwnArguments list(k);
    if (!list.Read(msg::AverageSyntax, false)) return;
    bool isFloat = false;
    int32_t ibest = 0;
    double fbest = 0.0;
    std::vector<double> values;
    for (size_t n = 0; n < list.size(); ++n) {
        VorelValue &v = list[n];
        bool asInt = !isFloat && k.id != kw::average && ToInt(c, v, false);
        if (!asInt) isFloat = true;
        if (Failed(c) || !ToFloat(c, v)) {
            ArgFail(c, (int)n + 1, msg::NotConvertibleToNumber);
            return;
        }
        double d = v.v.d;
        int32_t i = asInt ? v.v.i : 0;
        if (k.id == kw::average) {
            values.push_back(d);
        } else if (n == 0) {
            ibest = i;
            fbest = d;
        } else {
            bool larger = k.id == kw::max;
            if (asInt && (larger ? i > ibest : i < ibest)) ibest = i;
            if (larger ? d > fbest : d < fbest) fbest = d;
        }
    }
    if (k.id != kw::average) {
        if (isFloat) k.SetFloat(fbest);
        else k.SetInt(ibest);
        return;
    }
    double count = (double)values.size(), sum = 0.0;
    for (double d : values) sum += d;
    if (std::isfinite(sum)) {
        sum /= count;
    } else {
        // The sum left the range of a double; the mean itself never does.
        sum = 0.0;
        for (double d : values) sum += d / count;
    }
    k.SetFloat(sum);
}

// IsNumber and IsFloat: the value's text reads as a floating-point number.
// IsInt: it reads as an integer by the strict rule. They never fail.
void NumberTest(Call &k) {
    Context *c = k.c;
    int32_t r = 0;
    if (ToAnsi(c, k.Arg(1))) {
        const char *s = k.Chars(1);
        if (k.id == kw::isint) {
            int32_t i;
            r = ParseIntText(s, &i);
        } else {
            double d;
            bool overflow;
            r = *s && !strpbrk(s, "dD") && ParseFloatText(s, &d, &overflow);
        }
    }
    c->error = 0;
    k.SetInt(r);
}

// The generator: state * 214013 + 2531011, outputs bits 16 to 30.
uint32_t NextRandom15(Context *c) {
    c->randomSeed = c->randomSeed * 214013u + 2531011u;
    return (c->randomSeed >> 16) & 0x7FFF;
}

void Random(Call &k) {
    Context *c = k.c;
    int32_t max;
    if (!IntegerArgument(c, k.Arg(1), 1, max)) return;
    if (max < 1) return;
    uint32_t r1 = NextRandom15(c), r2 = NextRandom15(c), r3 = NextRandom15(c);
    uint32_t w = (r3 << 30) | (r2 << 15) | r1;
    uint64_t dividend = w | ((w & 0x80000000u) ? 0x7FFFFFFF00000000ull : 0);
    // 64-bit, so max + 1 never overflows.
    k.SetInt((int32_t)(dividend % ((uint64_t)max + 1)));
}

}  // namespace

const FamilyRow kMathFunctions[] = {
    {kw::abs, Abs},
    {kw::int_, Int},
    {kw::decimals, Decimals},
    {kw::random, Random},
    {kw::sin, FloatMath},
    {kw::cos, FloatMath},
    {kw::tan, FloatMath},
    {kw::asin, FloatMath},
    {kw::acos, FloatMath},
    {kw::atan, FloatMath},
    {kw::sinh, FloatMath},
    {kw::cosh, FloatMath},
    {kw::tanh, FloatMath},
    {kw::exp, FloatMath},
    {kw::loge, FloatMath},
    {kw::log10, FloatMath},
    {kw::sqrt, FloatMath},
    {kw::fabs, FloatMath},
    {kw::ceiling, FloatMath},
    {kw::floor, FloatMath},
    {kw::average, AverageMaxMin},
    {kw::max, AverageMaxMin},
    {kw::min, AverageMaxMin},
    {kw::isnumber, NumberTest},
    {kw::isfloat, NumberTest},
    {kw::isint, NumberTest},
};

VOREL_FAMILY(math, FamilyDef("math").Rows(kMathFunctions));

}  // namespace vorel
