// Values: construction, release and conversion between their forms.
// A conversion adds the new form beside the old ones.
#pragma once
#include "context.h"
#include <cstddef>
#include <cstring>

namespace vorel {

inline void ValueClear(VorelValue &v) {
    memset(&v, 0, sizeof v);
    v.srcVar = 0xFFFF;
    v.srcFrame = 0xFFFF;
}
inline bool IsDefined(uint32_t kind) { return (kind & VK_DEFINED) != 0; }

// Internal flags of temporaries: the ANSI or UTF-16 string that was present
// when a variable's value was lent to a function call belongs to the
// variable, not to the temporary (never stored, never freed through it).
constexpr uint32_t VK_LENT_A = 0x4000;
constexpr uint32_t VK_LENT_W = 0x8000;
constexpr uint32_t VK_LENT = VK_LENT_A | VK_LENT_W;

// Object values (the COM facility): dropping one releases its reference,
// copying one adds a reference.
void ObjectVariantRelease(Context *c, VARIANT &var);
bool ObjectVariantCopy(VARIANT &dst, const VARIANT &src);
// Converts an object value to a plain value in place (false when it
// cannot be; the error is set only with `report`).
bool ObjectToPlain(Context *c, VorelValue &v, bool report);

// Releases what a value owns (strings, an array or object reference) and empties it.
void ValueReleaseOwned(Context *c, VorelValue &v);
inline void ValueRelease(Context *c, VorelValue &v) {
    if (v.v.kind & (VK_STRING | VK_WSTRING | VK_ARRAY | VK_OBJECT)) {
        ValueReleaseOwned(c, v);
        return;
    }
    // A number owns nothing: emptying it is enough.
    v.v.kind = 0;
    v.v.str = v.v.wstr = 0;
    v.srcVar = v.srcFrame = 0xFFFF;
}
inline void ValueSetInt(Context *c, VorelValue &v, int32_t i) {
    ValueRelease(c, v);
    v.v.i = i;
    v.v.kind = VK_INT;
}
void ValueSetFloat(Context *c, VorelValue &v, double d);
bool ValueSetString(Context *c, VorelValue &v, const char *s, size_t len);  // 3096 on failure
bool ValueSetWString(Context *c, VorelValue &v, const wchar_t *s, size_t len);

// Conversions; each returns false when the value cannot be converted. They
// report nothing themselves except where noted (out of string memory 3096,
// float overflow 1342, NaN 1599).
// Copies a stored value into `dst` with fresh string blocks and one more
// reference to an array (3096 when a string cannot be copied).
bool CopyValue(Context *c, VorelValue &dst, const VorelStoredValue &src);

bool ToInt(Context *c, VorelValue &v, bool allowTruncate);
bool ToFloat(Context *c, VorelValue &v);
bool ToAnsi(Context *c, VorelValue &v);
bool ToWide(Context *c, VorelValue &v);

// Strict readers: the whole text must be a number.
bool ParseIntText(const char *s, int32_t *out);
// Returns false when the text is not a decimal number; *overflow is set
// when it is one but lies beyond the range of a double.
bool ParseFloatText(const char *s, double *out, bool *overflow);

// Writes x by the Decimals setting; false (and error 1599) for a NaN.
bool FormatFloat(Context *c, double x, char *out, size_t size);
int FormatInt(int32_t i, char *out);
// Stores a new Decimals setting and returns the previous one.
int SetDecimals(Context *c, int n);

}  // namespace vorel
