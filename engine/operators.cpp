// Arithmetic and comparison of values: the binary operators of the
// expression evaluator (integer and floating point, concatenation, the
// comparisons with their rules for strings that read as numbers), also used
// by For loops and the array family.
#include "operators.h"
#include "fastmem.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "values.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace vorel {

namespace {

// ---------------------------------------------------------------------------
// Arithmetic

bool CheckFloat(Context *c, double &d) {
    // Returns false after setting an error for NaN or a magnitude above 1e300, which includes
    // infinities. Results below 1e-300 in magnitude are flushed to zero.
    if (std::isnan(d)) { SetError(c, msg::FpDomain); return false; }
    double a = std::fabs(d);
    if (a > 1e300) { SetError(c, msg::FpResultTooLarge); return false; }
    if (a < 1e-300) d = 0.0;
    return true;
}

int32_t IntPower(int32_t base, int32_t exp) {
    // Square and multiply in 32-bit unsigned arithmetic: the wrapped result
    // of exp - 1 multiplications, in 31 steps at most.
    uint32_t result = 1, b = (uint32_t)base, e = (uint32_t)exp;
    // For 3 to the 5th, e is 101 in binary: result becomes 3, b becomes 9 and then 81, and result
    // becomes 243. An exponent of 0 gives 1 for any base.
    while (e) {
        if (e & 1) result *= b;
        b *= b;
        e >>= 1;
    }
    return (int32_t)result;
}

// Stores the result in l. After an error, l is left unchanged.
void FloatBinary(Context *c, VorelValue &l, int op, double a, double b) {
    double r;
    switch (op) {
    case kw::op_plus: r = a + b; break;
    case kw::op_minus: r = a - b; break;
    case kw::op_star: r = a * b; break;
    case kw::op_slash:
        if (b == 0.0) { SetError(c, msg::DivideByZero); return; }
        r = a / b;
        break;
    case kw::mod:
        if (b == 0.0) { SetError(c, msg::DivideByZero); return; }
        // Truncating remainder with the sign of a. For 7.5 mod -2, trunc(-3.75) is -3, so r = 7.5
        // - 6 = 1.5.
        r = a - b * std::trunc(a / b);
        break;
    case kw::op_power: r = std::pow(a, b); break;
    // The logical operators give integer 0 or 1 and skip the range check.
    case kw::op_andand: ValueSetInt(c, l, a != 0.0 && b != 0.0); return;
    case kw::op_oror: ValueSetInt(c, l, !(a == 0.0 && b == 0.0)); return;
    default: SetError(c, msg::BinaryOpBadType); return;
    }
    if (!CheckFloat(c, r)) return;
    ValueSetFloat(c, l, r);
}

void IntBinary(Context *c, VorelValue &l, int op, int32_t a, int32_t b) {
    // Plus, minus and times run on unsigned copies, so overflow wraps instead of being undefined.
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    int32_t r;
    switch (op) {
    case kw::op_plus: r = (int32_t)(ua + ub); break;
    case kw::op_minus: r = (int32_t)(ua - ub); break;
    case kw::op_star: r = (int32_t)(ua * ub); break;
    case kw::op_slash:
        if (b == 0) { SetError(c, msg::DivideByZero); return; }
        r = (b == -1) ? (int32_t)(0u - ua) : a / b;  // the smallest integer stays itself
        break;
    case kw::mod:
        if (b == 0) { SetError(c, msg::DivideByZero); return; }
        // The remainder by -1 is 0 for every a, and computing it for the smallest integer would
        // overflow like the division.
        r = (b == -1) ? 0 : a % b;
        break;
    case kw::op_power:
        // A negative exponent has no integer result and is refused.
        if (b < 0) { SetError(c, msg::FpFactArgs); return; }
        r = IntPower(a, b);
        break;
    case kw::op_amp: r = a & b; break;
    case kw::op_bar: r = a | b; break;
    case kw::op_caret: r = a ^ b; break;
    // Shift counts are masked to 0–31, so a shift by 33 acts as a shift by 1.
    case kw::op_shl: r = (int32_t)(ua << (ub & 31)); break;
    case kw::op_shr: r = a >> (ub & 31); break;
    case kw::op_andand: r = a != 0 && b != 0; break;
    case kw::op_oror: r = !(a == 0 && b == 0); break;
    default: SetError(c, msg::BinaryOpBadType); return;
    }
    ValueSetInt(c, l, r);
}

// ---------------------------------------------------------------------------
// Concatenation

void Concatenate(Context *c, VorelValue &l, VorelValue &r) {
    // Either side being a wide string or an object makes the result wide, and both sides are
    // converted.
    bool wide = ((l.v.kind | r.v.kind) & (VK_WSTRING | VK_OBJECT)) != 0;
    if (wide) {
        if (!ToWide(c, l) || !ToWide(c, r)) {
            // An error already set by a conversion is kept, and the generic one is set only when
            // none is.
            if (!Failed(c)) SetError(c, msg::NotConvertibleToString);
            return;
        }
        const wchar_t *a = HeapWStr(c, l.v.wstr), *b = HeapWStr(c, r.v.wstr);
        size_t na = wcslen(a), nb = wcslen(b);
        // Two bytes per character plus the terminator, so "ab" and "c" take 8 bytes.
        uint32_t off = HeapAlloc(c, (uint32_t)((na + nb + 1) * 2));
        if (!off) { SetError(c, msg::OutOfStringMemory); return; }
        wchar_t *d = HeapWStr(c, off);
        // The heap grows in place, so a and b stay valid.
        memcpy(d, a, na * 2);
        memcpy(d + na, b, nb * 2);
        d[na + nb] = 0;
        // l's old text is released only after it has been copied, since a points into it.
        ValueRelease(c, l);
        l.v.wstr = off;
        l.v.kind = VK_WSTRING;
        return;
    }
    if (!ToAnsi(c, l) || !ToAnsi(c, r)) {
        if (!Failed(c)) SetError(c, msg::NotConvertibleToString);
        return;
    }
    const char *a = HeapStr(c, l.v.str), *b = HeapStr(c, r.v.str);
    size_t na = FastStrLen(a), nb = FastStrLen(b);
    uint32_t off = HeapAlloc(c, (uint32_t)(na + nb + 1));
    if (!off) { SetError(c, msg::OutOfStringMemory); return; }
    char *d = HeapStr(c, off);
    memcpy(d, a, na);
    memcpy(d + na, b, nb);
    d[na + nb] = 0;
    ValueRelease(c, l);
    l.v.str = off;
    l.v.kind = VK_STRING;
}

// ---------------------------------------------------------------------------
// Comparison

enum CmpClass { kCmpInt, kCmpFloat, kCmpAnsi, kCmpWide, kCmpOther };

CmpClass ClassOf(const VorelValue &v) {
    uint32_t k = v.v.kind;
    // String flags are tested before the numeric ones.
    if (k & VK_STRING) return kCmpAnsi;
    if (k & VK_WSTRING) return kCmpWide;
    if (k & VK_INT) return kCmpInt;
    if (k & VK_FLOAT) return kCmpFloat;
    return kCmpOther;
}

// What the text of a string value is as a number: 2 integer, 1 floating
// point, 0 neither. Sets *longText when the text has more than 9 bytes or
// characters.
int StringNumber(Context *c, VorelValue &v, int32_t *i, double *d, bool *longText) {
    // The length is taken before conversion, so wide texts count characters.
    if (v.v.kind & VK_STRING) {
        *longText = strlen(HeapStr(c, v.v.str)) > 9;
    } else {
        *longText = wcslen(HeapWStr(c, v.v.wstr)) > 9;
        if (!ToAnsi(c, v)) return 0;
    }
    const char *s = HeapStr(c, v.v.str);
    if (ParseIntText(s, i)) {
        *d = (double)*i;
        return 2;
    }
    // An empty text, or one holding d or D, is not read as a floating-point number. Integer texts
    // have already been accepted above.
    if (!*s || strpbrk(s, "dD")) return 0;
    bool overflow;
    if (ParseFloatText(s, d, &overflow)) return 1;
    return 0;
}

// Compares decimal integer texts of any length: leading blanks, the sign and
// leading zeros are ignored for the magnitude.
int CompareLongNumbers(const char *a, const char *b) {
    // Leaves p at the first significant digit and returns the count of significant digits.
    auto parse = [](const char *&p, bool &neg) {
        while (*p == ' ' || *p == '\t') ++p;
        neg = false;
        if (*p == '+' || *p == '-') neg = *p++ == '-';
        while (*p == '0') ++p;
        const char *e = p;
        while (*e >= '0' && *e <= '9') ++e;
        return (size_t)(e - p);
    };
    bool na, nb;
    size_t la = parse(a, na), lb = parse(b, nb);
    if (la == 0) na = false;  // -0 is 0
    if (lb == 0) nb = false;
    if (na != nb) return na ? -1 : 1;
    // More significant digits means a larger magnitude. For "0123" against "99", 3 digits beat 2,
    // so the result is 1. Between two negatives the sign is flipped.
    int mag = la != lb ? (la < lb ? -1 : 1) : memcmp(a, b, la);
    if (mag) mag = mag < 0 ? -1 : 1;
    return na ? -mag : mag;
}

// Sign of a floating-point comparison. Numbers whose written texts (by the
// Decimals setting) are equal compare equal for every operator, so that
// `<` and `>` agree with `==`.
int FloatSign(Context *c, double a, double b) {
    if (a == b) return 0;
    int sign = a < b ? -1 : 1;
    int dec = c->decimals;
    static const double kUnit[9] = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};  // last written digit
    // Decimals 0 to 8 are used as given and larger values clamp to 8. The value -2 maps to 5, -3
    // to 6, and any other negative to 8.
    int places = dec >= 0 ? (dec > 8 ? 8 : dec) : dec == -2 ? 5 : dec == -3 ? 6 : 8;
    double scale = std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
    // Clearly different numbers skip formatting. With Decimals 2, 1.004 and 1.001 differ by 0.003,
    // below 2 × 0.01 × 1.004. They are formatted, and equal texts give 0.
    if (std::fabs(a - b) > 2.0 * kUnit[places] * scale) return sign;
    char ta[400], tb[400];
    // If formatting fails, the numbers are treated as equal.
    if (!FormatFloat(c, a, ta, sizeof ta) || !FormatFloat(c, b, tb, sizeof tb)) return 0;
    return strcmp(ta, tb) == 0 ? 0 : sign;
}

int StringSign(Context *c, VorelValue &l, VorelValue &r, bool wide, bool caseInsensitive) {
    DWORD flags = caseInsensitive ? NORM_IGNORECASE : 0;
    int res;
    if (wide) {
        if (!ToWide(c, l) || !ToWide(c, r)) return -2;
        res = CompareStringW(LOCALE_USER_DEFAULT, flags, HeapWStr(c, l.v.wstr), -1, HeapWStr(c, r.v.wstr), -1);
    } else {
        if (!ToAnsi(c, l) || !ToAnsi(c, r)) return -2;
        res = CompareStringA(LOCALE_USER_DEFAULT, flags, HeapStr(c, l.v.str), -1, HeapStr(c, r.v.str), -1);
    }
    // A CompareString failure, which returns 0, becomes -2, the same code as a failed conversion.
    return res - 2;  // CSTR_LESS_THAN 1, CSTR_EQUAL 2, CSTR_GREATER_THAN 3
}

}  // namespace

bool IsRelational(int op) {
    switch (op) {
    case kw::op_eq: case kw::op_ne: case kw::op_ltgt: case kw::op_lt:
    case kw::op_le: case kw::op_gt: case kw::op_ge:
        return true;
    default:
        return false;
    }
}

// Returns 0 for an integer, 1 for floating point and -1 otherwise, converting v in place. String
// text is tried as an integer first. A conversion error stops it before the float attempt.
int NumericClass(Context *c, VorelValue &v) {
    uint32_t k = v.v.kind;
    if (k & VK_INT) return 0;
    if (k & VK_OBJECT) {
        if (!ObjectToPlain(c, v, false)) return -1;
        k = v.v.kind;
        if (k & VK_INT) return 0;
    }
    if (k & VK_FLOAT) return 1;
    if (!(k & (VK_STRING | VK_WSTRING))) return -1;
    if (ToInt(c, v, false)) return 0;
    if (Failed(c)) return -1;
    if (ToFloat(c, v)) return 1;
    return -1;
}

// Returns 1 or 0 for the operator's truth, or -1 with an error set.
int CompareValues(Context *c, int op, VorelValue &l, VorelValue &r, bool caseInsensitive) {
    // Objects compare by their plain values.
    if ((l.v.kind & VK_OBJECT) && !ObjectToPlain(c, l, false)) {
        if (!Failed(c)) SetError(c, msg::NotConvertibleToNumber);
        return -1;
    }
    if ((r.v.kind & VK_OBJECT) && !ObjectToPlain(c, r, false)) {
        if (!Failed(c)) SetError(c, msg::NotConvertibleToNumber);
        return -1;
    }
    CmpClass cl = ClassOf(l), cr = ClassOf(r);
    int sign = 0;
    bool isStrL = cl == kCmpAnsi || cl == kCmpWide, isStrR = cr == kCmpAnsi || cr == kCmpWide;
    if (cl == kCmpOther || cr == kCmpOther) {
        SetError(c, msg::NotConvertibleToNumber);
        return -1;
    }
    if (!isStrL && !isStrR) {
        if (cl == kCmpInt && cr == kCmpInt) {
            sign = l.v.i < r.v.i ? -1 : l.v.i > r.v.i ? 1 : 0;
        } else {
            double a = cl == kCmpInt ? (double)l.v.i : l.v.d, b = cr == kCmpInt ? (double)r.v.i : r.v.d;
            sign = FloatSign(c, a, b);
        }
    } else if (isStrL != isStrR) {
        // A number and a string.
        bool strLeft = isStrL;
        VorelValue &s = strLeft ? l : r;
        VorelValue &num = strLeft ? r : l;
        bool numIsInt = (strLeft ? cr : cl) == kCmpInt;
        bool wide = (strLeft ? cl : cr) == kCmpWide;
        int32_t si;
        double sd;
        bool longText;
        // A string that reads as a number is compared numerically with the other side.
        int sn = StringNumber(c, s, &si, &sd, &longText);
        if (Failed(c)) return -1;
        if (sn == 2 && numIsInt) {
            // Texts longer than 9 are compared digit by digit against the number's decimal text.
            if (longText) {
                char t[16];
                FormatInt(num.v.i, t);
                sign = strLeft ? CompareLongNumbers(HeapStr(c, s.v.str), t) : CompareLongNumbers(t, HeapStr(c, s.v.str));
            } else {
                // The comparisons give bool, so sign is -1, 0 or 1.
                sign = strLeft ? (si < num.v.i ? -1 : si > num.v.i) : (num.v.i < si ? -1 : num.v.i > si);
            }
        } else if (sn >= 1) {
            double nd = numIsInt ? (double)num.v.i : num.v.d;
            sign = strLeft ? FloatSign(c, sd, nd) : FloatSign(c, nd, sd);
        } else {
            // Neither side reads as a number, so both are compared as locale-ordered text.
            int r2 = StringSign(c, l, r, wide, caseInsensitive);
            if (r2 == -2) {
                if (!Failed(c)) SetError(c, msg::NotConvertibleToString);
                return -1;
            }
            sign = r2;
        }
    } else {
        int32_t li, ri;
        double ld, rd;
        bool longL, longR;
        int nl = StringNumber(c, l, &li, &ld, &longL);
        // The right side is parsed only when the left reads as a number.
        int nr = nl ? StringNumber(c, r, &ri, &rd, &longR) : 0;
        if (Failed(c)) return -1;
        if (nl == 2 && nr == 2) {
            // "0000000012" has 10 characters, so against "12" the zero-stripped digits are
            // compared and give 0.
            if (longL || longR) sign = CompareLongNumbers(HeapStr(c, l.v.str), HeapStr(c, r.v.str));
            else sign = li < ri ? -1 : li > ri ? 1 : 0;
        } else if (nl >= 1 && nr >= 1) {
            sign = FloatSign(c, ld, rd);
        } else {
            bool wide = cl == kCmpWide || cr == kCmpWide;
            int r2 = StringSign(c, l, r, wide, caseInsensitive);
            if (r2 == -2) {
                if (!Failed(c)) SetError(c, msg::NotConvertibleToString);
                return -1;
            }
            sign = r2;
        }
    }
    if (Failed(c)) return -1;
    switch (op) {
    case kw::op_eq: return sign == 0;
    case kw::op_ne:
    case kw::op_ltgt: return sign != 0;
    case kw::op_lt: return sign < 0;
    case kw::op_le: return sign <= 0;
    case kw::op_gt: return sign > 0;
    case kw::op_ge: return sign >= 0;
    default: SetError(c, msg::BinaryOpBadType); return -1;
    }
}

// The result replaces l. srcVar and srcFrame are reset for arithmetic and concatenation results.
void ApplyBinary(Context *c, VorelValue &l, int op, VorelValue &r) {
    // Fast path: two plain integers.
    if (l.v.kind == VK_INT && r.v.kind == VK_INT && !IsRelational(op) && op != kw::op_colon) {
        l.srcVar = l.srcFrame = 0xFFFF;
        IntBinary(c, l, op, l.v.i, r.v.i);
        return;
    }
    if (op == kw::op_colon) {
        Concatenate(c, l, r);
        l.srcVar = l.srcFrame = 0xFFFF;
        return;
    }
    if (IsRelational(op)) {
        int res = CompareValues(c, op, l, r, false);
        if (res >= 0) ValueSetInt(c, l, res);
        return;
    }
    int cl = NumericClass(c, l);
    // The right side is classified only when the left succeeded.
    int cr = cl < 0 ? -1 : NumericClass(c, r);
    if (cl < 0 || cr < 0) {
        if (!Failed(c)) SetError(c, msg::NotConvertibleToNumber);
        return;
    }
    if (cl == 0 && cr == 0) {
        IntBinary(c, l, op, l.v.i, r.v.i);
    } else {
        // If either side is not an integer, both go through floating point.
        if (!ToFloat(c, l) || !ToFloat(c, r)) {
            if (!Failed(c)) SetError(c, msg::NotConvertibleToNumber);
            return;
        }
        double a = cl == 0 ? (double)l.v.i : l.v.d, b = cr == 0 ? (double)r.v.i : r.v.d;
        FloatBinary(c, l, op, a, b);
    }
    l.srcVar = l.srcFrame = 0xFFFF;
}


}  // namespace vorel
