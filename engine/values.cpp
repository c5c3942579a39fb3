/*
 * Converts, stores and copies script values. A value's kind is a bit set, and a value may hold
 * several forms at once, such as an int and its text. Strings live as offsets in the context's
 * string heap. The conversion functions add a form and its bit while keeping the others. Release
 * skips strings marked as lent. Number parsing and formatting sit under these conversions, and
 * FormatFloat follows the decimals setting that SetDecimals clamps. CopyValue gives a destination
 * its own copies of strings and a shared reference to arrays.
 */
#include "values.h"
#include "fastmem.h"
#include "arrays.h"
#include "errors.h"
#include "heap.h"
#include "msgids.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorel {

// Frees only what this value owns: strings without their lent bit, one array reference and the
// object variant. It then clears the value, so releasing twice does nothing more. An array handle
// is kept in the str field.
void ValueReleaseOwned(Context *c, VorelValue &v) {
    if ((v.v.kind & VK_STRING) && !(v.v.kind & VK_LENT_A)) {
        if (v.v.str) HeapFree(c, v.v.str);
    }
    if ((v.v.kind & VK_WSTRING) && !(v.v.kind & VK_LENT_W) && v.v.wstr) HeapFree(c, v.v.wstr);
    // Every holder of an array or an object owns a reference.
    if ((v.v.kind & VK_ARRAY) && v.v.str) ArrayRelease(c, v.v.str);
    if (v.v.kind & VK_OBJECT) ObjectVariantRelease(c, v.v.var);
    ValueClear(v);
}

void ValueSetFloat(Context *c, VorelValue &v, double d) {
    // The old contents are released first, so a string or reference the value held is not kept
    // alive.
    ValueRelease(c, v);
    v.v.d = d;
    v.v.kind = VK_FLOAT;
}

bool ValueSetString(Context *c, VorelValue &v, const char *s, size_t len) {
    ValueRelease(c, v);
    uint32_t off = HeapDup(c, s, len);
    // A zero offset means the heap is full. The error is set, and the value has already been
    // released.
    if (!off) { SetError(c, msg::OutOfStringMemory); return false; }
    v.v.str = off;
    v.v.kind = VK_STRING;
    return true;
}

bool ValueSetWString(Context *c, VorelValue &v, const wchar_t *s, size_t len) {
    ValueRelease(c, v);
    uint32_t off = HeapDupW(c, s, len);
    if (!off) { SetError(c, msg::OutOfStringMemory); return false; }
    v.v.wstr = off;
    v.v.kind = VK_WSTRING;
    return true;
}

// Skips leading spaces (not tabs), takes one optional sign, then needs at least one digit and
// nothing after the digits. The unsigned sum wraps modulo 2^32. For example, "-5" gives 0u - 5 =
// -5, and "2147483648" gives -2147483648.
bool ParseIntText(const char *s, int32_t *out) {
    while (*s == ' ') ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    uint32_t acc = 0;
    for (; *s >= '0' && *s <= '9'; ++s) acc = acc * 10u + (uint32_t)(*s - '0');
    if (*s) return false;
    *out = (int32_t)(neg ? 0u - acc : acc);
    return true;
}

namespace {

// a / b or a * b rounded once to double. The x87 unit computes with a
// 64-bit mantissa by default and rounding that again to 53 bits sometimes
// misses the nearest double (about 2 in 10000 decimal texts), so the
// operation runs with the unit's precision set to 53 bits.
double ScaleExact(double a, double b, bool divide) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    uint16_t saved, cw;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    // Bits 8 and 9 of the x87 control word select precision, and 0x200 chooses 53 bits. The
    // volatile operands keep the operation in double form before the saved control word is
    // restored.
    cw = (uint16_t)((saved & ~0x300u) | 0x200u);
    __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
    volatile double va = a, vb = b;
    volatile double r = divide ? va / vb : va * vb;
    __asm__ volatile("fldcw %0" : : "m"(saved) : "memory");
    return r;
#else
    return divide ? a / b : a * b;
#endif
}

}  // namespace

// Checks the whole syntax first: leading blanks or tabs, a sign, digits with an optional point (at
// least one digit overall), an optional exponent that must have digits, and nothing after. ".5"
// and "5." both pass. Rejected text leaves *out unchanged.
bool ParseFloatText(const char *s, double *out, bool *overflow) {
    *overflow = false;
    const char *p = s;
    while (*p == ' ' || *p == '\t') ++p;
    const char *start = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, ++digits;
    }
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (*p < '0' || *p > '9') return false;
        while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p) return false;
    // Fast path: up to 15 significant digits and a power of ten up to 22
    // are both exact doubles, so one multiplication or division rounds
    // correctly. The library reader is slow and only takes the rest.
    {
        const char *q = start;
        bool neg = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        uint64_t m = 0;
        int sig = 0, scale = 0;
        bool exact = true;
        // m collects the significant digits, skipping leading zeros. scale turns -1 at the point
        // and drops by one per fraction digit. For "12.50", m = 1250 and scale = -3, so e10 = -2
        // and 1250 / 100 gives 12.5.
        for (; (*q >= '0' && *q <= '9') || *q == '.'; ++q) {
            if (*q == '.') { scale = -1; continue; }
            if (m == 0 && *q == '0') { if (scale < 0) --scale; continue; }
            if (++sig > 15) { exact = false; break; }
            m = m * 10 + (uint64_t)(*q - '0');
            if (scale < 0) --scale;
        }
        int e10 = scale < 0 ? scale + 1 : 0;
        if (exact && (*q == 'e' || *q == 'E')) {
            ++q;
            bool eneg = *q == '-';
            if (*q == '+' || *q == '-') ++q;
            int ev = 0;
            for (; *q >= '0' && *q <= '9'; ++q)
                if (ev < 10000) ev = ev * 10 + (*q - '0');
            e10 += eneg ? -ev : ev;
        }
        static const double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        // More than 15 significant digits, including trailing zeros, or a power of ten beyond 22
        // goes to strtod.
        if (exact && e10 >= -22 && e10 <= 22) {
            double d = ScaleExact((double)m, kPow10[e10 < 0 ? -e10 : e10], e10 < 0);
            *out = neg ? -d : d;
            return true;
        }
    }
    // The text is plain decimal, so the library reader sees no hex, "inf"
    // or "nan" forms.
    double d = strtod(start, nullptr);
    // Overflow to infinity is reported through *overflow together with false. A result that
    // underflows to zero is accepted.
    if (std::isinf(d)) { *overflow = true; return false; }
    *out = d;
    return true;
}

// An existing int form returns unchanged. A float converts only when truncation is allowed and it
// lies within ±2147483645; its float bit is then replaced. NaN fails that range test. A string
// keeps its text and gains an int form from ParseIntText.
bool ToInt(Context *c, VorelValue &v, bool allowTruncate) {
    uint32_t k = v.v.kind;
    if (k & VK_INT) return true;
    if (k & VK_OBJECT) {
        if (!ObjectToPlain(c, v, false)) return false;
        return ToInt(c, v, allowTruncate);
    }
    if (k & VK_FLOAT) {
        if (!allowTruncate) return false;
        double d = v.v.d;
        if (!(d >= -2147483645.0 && d <= 2147483645.0)) return false;
        // Truncation toward zero: 3.9 becomes 3 and -3.9 becomes -3.
        v.v.i = (int32_t)d;  // truncates toward zero
        v.v.kind = (k & ~VK_FLOAT) | VK_INT;
        return true;
    }
    if ((k & VK_WSTRING) && !(k & VK_STRING)) {
        // A value with only wide text gets its ANSI form first, then is parsed like any string.
        if (!ToAnsi(c, v)) return false;
        k = v.v.kind;
    }
    if (k & VK_STRING) {
        int32_t i;
        if (!ParseIntText(HeapStr(c, v.v.str), &i)) return false;
        v.v.i = i;
        v.v.kind |= VK_INT;
        return true;
    }
    return false;
}

// Adds a float form and keeps the value's other forms. Empty text and text containing 'd' or 'D'
// are refused before parsing. Only an overflow sets an error. Other unparsable text fails with no
// error set.
bool ToFloat(Context *c, VorelValue &v) {
    uint32_t k = v.v.kind;
    if (k & VK_FLOAT) return true;
    if (k & VK_OBJECT) {
        if (!ObjectToPlain(c, v, false)) return false;
        return ToFloat(c, v);
    }
    if (k & VK_INT) {
        v.v.d = (double)v.v.i;
        v.v.kind |= VK_FLOAT;
        return true;
    }
    if ((k & VK_WSTRING) && !(k & VK_STRING)) {
        if (!ToAnsi(c, v)) return false;
        k = v.v.kind;
    }
    if (k & VK_STRING) {
        const char *s = HeapStr(c, v.v.str);
        if (!*s || strpbrk(s, "dD")) return false;
        double d;
        bool overflow;
        if (!ParseFloatText(s, &d, &overflow)) {
            if (overflow) SetError(c, msg::FpResultTooLarge);
            return false;
        }
        v.v.d = d;
        v.v.kind |= VK_FLOAT;
        return true;
    }
    return false;
}

// The unsigned negation also handles INT_MIN: 0u - 0x80000000 is 2147483648. The digits are built
// in reverse and then copied. out needs 12 bytes, and the length is returned.
int FormatInt(int32_t i, char *out) {
    char tmp[16];
    int n = 0;
    uint32_t u = i < 0 ? 0u - (uint32_t)i : (uint32_t)i;
    do { tmp[n++] = (char)('0' + u % 10); u /= 10; } while (u);
    int len = 0;
    if (i < 0) out[len++] = '-';
    while (n) out[len++] = tmp[--n];
    out[len] = 0;
    return len;
}

namespace {

// Exponents are written with at least two digits and no more than needed
// ("1.0e+10", "1.0e+100"), whichever C library formatted the text.
void TrimExponent(char *text) {
    // Drops leading zeros in the exponent while more than two digits remain. For example,
    // "1.0e+010" becomes "1.0e+10" and "1e+005" becomes "1e+05".
    char *e = strpbrk(text, "eE");
    if (!e) return;
    char *digits = e + 1;
    if (*digits == '+' || *digits == '-') ++digits;
    size_t n = strlen(digits);
    size_t skip = 0;
    while (n - skip > 2 && digits[skip] == '0') ++skip;
    if (skip) memmove(digits, digits + skip, n - skip + 1);
}

}  // namespace

// decimals is kept in -3..8 by SetDecimals. The values mean: -1 trimmed default, 0 rounded whole
// number, -2 "%g", -3 "%e", and 1 to 8 fixed places. NaN and infinity set an error and write
// nothing.
bool FormatFloat(Context *c, double x, char *out, size_t size) {
    int D = c->decimals;
    if (std::isnan(x)) { SetError(c, msg::FpInvalidNan); return false; }
    // No text stands for an infinite number that the readers would take
    // back, so it is reported like any other result too large to write.
    if (std::isinf(x)) { SetError(c, msg::FpResultTooLarge); return false; }
    if (x == 0.0 && D == -1) { snprintf(out, size, "0.0"); return true; }
    double ax = std::fabs(x);
    // Rounds half away from zero: 2.5 gives "3" and -2.5 gives "-3". Values beyond the int range
    // go on to the formatting below with a precision of 0.
    if (D == 0 && ax <= 2147483647.0) {
        long n = (long)std::round(ax);  // half away from zero
        snprintf(out, size, "%ld", x < 0 ? -n : n);
        return true;
    }
    char tmp[400];
    if (D == -2 || D == -3) {
        snprintf(tmp, sizeof tmp, D == -2 ? "%g" : "%e", x);
        TrimExponent(tmp);
        // A text that starts with a bare point gets a leading zero, with or without a minus sign.
        if (tmp[0] == '.') snprintf(out, size, "0%s", tmp);
        else if (tmp[0] == '-' && tmp[1] == '.') snprintf(out, size, "-0%s", tmp + 1);
        else snprintf(out, size, "%s", tmp);
        return true;
    }
    // P is the number of digits printf writes: D itself, or 8 in default mode. M is the minimum
    // number of fraction digits kept: D itself, or 1.
    int P = D >= 0 ? D : 8, M = D >= 0 ? D : 1;
    // Exponent form is used above 999999999, and in default mode below 0.0001. For example, 1e10
    // in default mode prints "1.00000000e+10", with no zeros trimmed.
    bool expo = ax > 999999999.0 || (D == -1 && ax < 0.0001);
    snprintf(tmp, sizeof tmp, expo ? "%#1.*e" : "%#1.*f", P, x);
    TrimExponent(tmp);
    char *dot = strchr(tmp, '.');
    if (!dot) {
        // "%#" always writes the point; kept for a library that does not.
        char *e = strpbrk(tmp, "eE");
        size_t at = e ? (size_t)(e - tmp) : strlen(tmp);
        memmove(tmp + at + 2, tmp + at, strlen(tmp + at) + 1);
        tmp[at] = '.';
        tmp[at + 1] = '0';
        dot = tmp + at;
    } else if (!expo && D < 0) {
        // Only fixed-point default output loses trailing zeros. For example, 1234.5 prints as
        // "1234.50000000" and is trimmed to "1234.5", while 2.0 is trimmed to "2.".
        size_t n = strlen(tmp);
        while (n > 0 && tmp[n - 1] == '0') tmp[--n] = 0;
    }
    // Pad the fraction (before any exponent) to at least M digits.
    char *e = strpbrk(dot, "eE");
    int frac = (int)((e ? e : dot + strlen(dot)) - dot - 1);
    // The padding restores "2." to "2.0". The exponent text is saved first because the zeros
    // overwrite its place.
    if (frac < M) {
        char rest[64] = "";
        if (e) snprintf(rest, sizeof rest, "%s", e);
        char *w = dot + 1 + frac;
        for (; frac < M; ++frac) *w++ = '0';
        strcpy(w, rest);
    }
    snprintf(out, size, "%s", tmp);
    return true;
}

// An existing ANSI form returns unchanged. Wide text is converted with the context's code page
// into new heap space. Ints and floats are formatted and duplicated. Any other kind fails without
// an error being set.
bool ToAnsi(Context *c, VorelValue &v) {
    uint32_t k = v.v.kind;
    if (k & VK_STRING) return true;
    if (k & VK_OBJECT) {
        if (!ObjectToPlain(c, v, false)) return false;
        return ToAnsi(c, v);
    }
    char buf[400];
    if (k & VK_WSTRING) {
        const wchar_t *w = HeapWStr(c, v.v.wstr);
        int wl = (int)wcslen(w);
        int n = WideCharToMultiByte(c->codePage, 0, w, wl, nullptr, 0, nullptr, nullptr);
        // Conversion failure of non-empty text returns false with no error set. Empty wide text
        // gives n = 0 and an empty string.
        if (wl && n <= 0) return false;
        uint32_t off = HeapAlloc(c, (uint32_t)n + 1);
        if (!off) { SetError(c, msg::OutOfStringMemory); return false; }
        char *d = HeapStr(c, off);
        // The heap may have grown but never moves, so `w` stays valid.
        WideCharToMultiByte(c->codePage, 0, w, wl, d, n, nullptr, nullptr);
        d[n] = 0;
        v.v.str = off;
        v.v.kind |= VK_STRING;
        return true;
    }
    int len;
    if (k & VK_INT) {
        len = FormatInt(v.v.i, buf);
    } else if (k & VK_FLOAT) {
        if (!FormatFloat(c, v.v.d, buf, sizeof buf)) return false;
        len = (int)strlen(buf);
    } else {
        return false;
    }
    uint32_t off = HeapDup(c, buf, (size_t)len);
    if (!off) { SetError(c, msg::OutOfStringMemory); return false; }
    v.v.str = off;
    v.v.kind |= VK_STRING;
    return true;
}

bool ToWide(Context *c, VorelValue &v) {
    uint32_t k = v.v.kind;
    if (k & VK_WSTRING) return true;
    if (k & VK_OBJECT) {
        if (!ObjectToPlain(c, v, false)) return false;
        return ToWide(c, v);
    }
    // A number gets its ANSI text first, so after this call it holds the number, the string and
    // the wide forms.
    if (!(k & VK_STRING)) {
        if (!(k & (VK_INT | VK_FLOAT))) return false;
        if (!ToAnsi(c, v)) return false;
    }
    const char *s = HeapStr(c, v.v.str);
    int sl = (int)strlen(s);
    int n = MultiByteToWideChar(c->codePage, 0, s, sl, nullptr, 0);
    if (sl && n <= 0) return false;
    // The size counts 2 bytes per wide character plus the terminator.
    uint32_t off = HeapAlloc(c, ((uint32_t)n + 1) * 2);
    if (!off) { SetError(c, msg::OutOfStringMemory); return false; }
    wchar_t *d = HeapWStr(c, off);
    MultiByteToWideChar(c->codePage, 0, s, sl, d, n);
    d[n] = 0;
    v.v.wstr = off;
    v.v.kind |= VK_WSTRING;
    return true;
}

// Returns the previous setting. Values from 9 upward become 8, and values below -3 become -1. For
// example, 12 gives 8 and -5 gives -1.
int SetDecimals(Context *c, int n) {
    int old = c->decimals;
    if (n >= 9) n = 8;
    else if (n < -3) n = -1;
    c->decimals = n;
    return old;
}

// Starts from a cleared destination. Object variants are copied through ObjectVariantCopy, and a
// failure there sets ComAllocFailed. Other fields are copied directly.
bool CopyValue(Context *c, VorelValue &dst, const VorelStoredValue &src) {
    ValueClear(dst);
    if ((src.kind & VK_OBJECT) && !ObjectVariantCopy(dst.v.var, src.var)) {
        SetError(c, msg::ComAllocFailed);
        return false;
    }
    if (!(src.kind & VK_OBJECT)) dst.v.var = src.var;
    dst.v.d = src.d;
    dst.v.i = src.i;
    // String, wide, undefined and lent bits are dropped. The string bits come back only after the
    // copies below, so the destination owns each string it holds.
    dst.v.kind = src.kind & ~(VK_STRING | VK_WSTRING | VK_UNDEF | VK_LENT);
    dst.v.obj1 = src.obj1;
    if ((src.kind & VK_ARRAY) && src.str) {
        dst.v.str = src.str;
        // Arrays are shared, not duplicated: the destination takes one more reference, which its
        // release gives back.
        ArrayAddRef(src.str);
    }
    if ((src.kind & VK_STRING) && src.str) {
        const char *s = HeapStr(c, src.str);
        uint32_t off = HeapDup(c, s, FastStrLen(s));
        if (!off) { SetError(c, msg::OutOfStringMemory); return false; }
        dst.v.str = off;
        dst.v.kind |= VK_STRING;
    }
    if ((src.kind & VK_WSTRING) && src.wstr) {
        const wchar_t *w = HeapWStr(c, src.wstr);
        uint32_t off = HeapDupW(c, w, wcslen(w));
        // A failed wide copy releases what the destination already took (its ANSI copy or array
        // reference) before the error is set.
        if (!off) { ValueRelease(c, dst); SetError(c, msg::OutOfStringMemory); return false; }
        dst.v.wstr = off;
        dst.v.kind |= VK_WSTRING;
    }
    return true;
}

}  // namespace vorel
