// The registry family, values: typed queries and stores of every value
// type, deleting values, their types and their existence. Values are
// addressed with the value notation "subkey[name]" below a key handle.
#include "registry.h"
#include <cstdio>
#include <cstring>

namespace vorel {
namespace {

using namespace reg;

// ---------------------------------------------------------------------------
// The key and value name of one operation.

template <class Ch>
struct Target {
    // The parsed notation: its subkey picks the key to open, and its name is passed to every value
    // call made while this Target lives.
    Notation<Ch> at;
    // The opened subkey; every value operation goes through its `key`, so it must stay alive until
    // the last of them.
    KeyScope scope;
};

// Parses the notation of argument 2, resolves the view and opens (or, for
// stores, creates) the subkey below the handle of argument 1. False with
// the error set; a subkey that cannot be opened is `openError` (0: no error).
template <class Ch>
bool OpenTarget(Call &k, int32_t viewArg, bool create, REGSAM access, unsigned openError, Target<Ch> &t) {
    // Parsing comes first, so a malformed notation fails with its own error before any key is
    // touched.
    unsigned e = ParseNotation<Ch>(k.Text<Ch>(2), t.at);
    if (e) {
        k.Fail(e);
        return false;
    }
    HKEY base = KeyOf(k.Int(1));
    ViewChoice v;
    // The view is chosen from the base key, the view argument and the subkey text; a false result
    // is passed straight up with no error of its own.
    if (!ViewFor<Ch>(k, base, viewArg, View<Ch>(t.at.subkey), v)) return false;
    // The view's access bits are added to the requested rights; with `create` the subkey is made
    // if it is missing, and only stores ask for that.
    if (OpenScope(base, t.at.subkey, access | v.sam, create, t.scope) != ERROR_SUCCESS) {
        // With openError 0, as the existence check passes, a subkey that cannot be opened ends the
        // call without a failure.
        if (openError) k.Fail(openError);
        return false;
    }
    return true;
}

// Reads a value whole. A value that grows between the size query and the
// read is asked for again with the new size.
template <class Ch>
LONG ReadValue(HKEY key, const Ch *name, DWORD &type, std::vector<uint8_t> &data) {
    // A first guess of 256 bytes; a value that fits is read by the first call alone.
    DWORD size = 256;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The buffer keeps two characters of room beyond the size offered to the query; on success
        // it is cut back to the bytes actually read.
        data.resize(size + 2 * sizeof(Ch));
        DWORD got = size;
        LONG r = QueryValue(key, name, &type, data.data(), &got);
        if (r == ERROR_SUCCESS) {
            data.resize(got);
            return r;
        }
        // Any error other than a too-small buffer is final.
        if (r != ERROR_MORE_DATA) return r;
        // Learn the present size and try again with it.
        got = 0;
        r = QueryValue(key, name, &type, nullptr, &got);
        if (r != ERROR_SUCCESS) return r;
        // Example: a 1000-byte value fails at 256, the size query reports 1000, and the second
        // read returns 1000 bytes. If the reported size is not larger, the size doubles, so each
        // retry grows.
        size = got > size ? got : size * 2;
    }
    // After 64 rounds in which the value keeps outgrowing the buffer, the too-small error is
    // returned as the failure.
    return ERROR_MORE_DATA;
}

// The text of string data: up to its first terminator, or all of it when it
// has none.
template <class Ch>
View<Ch> DataText(const std::vector<uint8_t> &d) {
    const Ch *p = reinterpret_cast<const Ch *>(d.data());
    // n counts whole characters, so an odd trailing byte of wide data is ignored.
    size_t n = d.size() / sizeof(Ch), len = 0;
    while (len < n && p[len]) ++len;
    // Example: the units "ab\0c" give "ab", and "ab" with no terminator also gives "ab".
    return View<Ch>(p, len);
}

// "%02X " per byte, without the last blank.
template <class Ch>
bool SetHex(Call &k, const uint8_t *p, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    // n bytes need 3n-1 characters, and empty data needs none; for example, the bytes 1F A0 give
    // "1F A0", five characters.
    Ch *out = k.NewText<Ch>(n ? n * 3 - 1 : 0);
    if (!out) return false;
    for (size_t i = 0; i < n; ++i) {
        if (i) *out++ = Lit<Ch>(' ');
        *out++ = Lit<Ch>(kDigits[p[i] >> 4]);
        *out++ = Lit<Ch>(kDigits[p[i] & 15]);
    }
    return true;
}

// Reads the first four data bytes as a number, zero-padded when the data is shorter: the bytes 01
// 02 03 04 read 0x04030201, or 0x01020304 for the big-endian type.
uint32_t DwordOf(DWORD type, const std::vector<uint8_t> &d) {
    uint8_t b[4] = {0, 0, 0, 0};
    memcpy(b, d.data(), d.size() < 4 ? d.size() : 4);
    if (type == REG_DWORD_BIG_ENDIAN) return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    return (uint32_t)b[3] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0];
}

// Decimal or, with hex, uppercase hexadecimal without a prefix: 255 becomes "255" or "FF"; the
// longest result, ten digits, fits the 16-character buffer.
template <class Ch>
bool SetDword(Call &k, uint32_t v, bool hex) {
    char text[16];
    int n = snprintf(text, sizeof text, hex ? "%lX" : "%lu", static_cast<unsigned long>(v));
    return SetAscii<Ch>(k, text, static_cast<size_t>(n));
}

// Expands environment references in string data; when expansion fails, the text is returned
// unexpanded.
template <class Ch>
bool SetExpanded(Call &k, View<Ch> s) {
    Str<Ch> src(s);
    // Starts with 64 characters of room beyond the source text.
    std::vector<Ch> out(src.size() + 64);
    for (;;) {
        DWORD n;
        if constexpr (sizeof(Ch) == 1) n = ExpandEnvironmentStringsA(src.c_str(), out.data(), static_cast<DWORD>(out.size()));
        else n = ExpandEnvironmentStringsW(src.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (n == 0) return k.SetText<Ch>(s);
        // The count includes the terminator, so a count up to the buffer size means the whole
        // result fit; its length is measured up to that terminator.
        if (n <= out.size()) return k.SetText<Ch>(View<Ch>(out.data(), text::UnitsLen(out.data())));
        // The buffer was too small, so it grows to the count asked for and the text is expanded
        // again; the loop repeats if the needed size changes in between.
        out.resize(n);
    }
}

// The strings of a multi-string, read by the data's length so that empty
// strings inside it and a missing final terminator lose nothing.
template <class Ch>
bool SetJoined(Call &k, const std::vector<uint8_t> &d, Ch delim) {
    const Ch *p = reinterpret_cast<const Ch *>(d.data());
    size_t n = d.size() / sizeof(Ch);
    if (n && !p[n - 1]) --n;  // the list's terminator
    if (n && !p[n - 1]) --n;  // the last string's terminator
    // Example with ',': the units "a\0\0b\0\0" lose two terminators, leaving "a\0\0b", which reads
    // "a,,b"; "a\0b" has no terminator to drop and reads "a,b".
    Ch *out = k.NewText<Ch>(n);
    if (!out) return false;
    for (size_t i = 0; i < n; ++i) out[i] = p[i] ? p[i] : delim;
    return true;
}

// The form a query asks for. Value is the general form and accepts only plain strings and DWORDs.
enum class Kind { Value, Str, ExpSz, Bin, Dword, Qword, MulSz };

// One query: the value of argument 2 below the handle of argument 1 as
// `kind` asks for it.
template <class Ch>
void Query(Call &k, Kind kind, int32_t viewArg, bool hexDword, Ch delim) {
    Target<Ch> t;
    // The key is opened for reading only; a subkey that cannot be opened fails the call.
    if (!OpenTarget<Ch>(k, viewArg, false, KEY_QUERY_VALUE, msg::RegSubkeyFailed, t)) return;
    DWORD type = REG_NONE;
    std::vector<uint8_t> d;
    if (ReadValue<Ch>(t.scope.key, t.at.name.c_str(), type, d) != ERROR_SUCCESS) return k.Fail(msg::RegQueryFailed);
    // Both DWORD byte orders count as a DWORD for every query form, and DwordOf reads each in its
    // own order.
    bool isDword = type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN;
    switch (kind) {
    case Kind::Value:
        if (type == REG_SZ) return (void)k.SetText<Ch>(DataText<Ch>(d));
        if (isDword) return (void)SetDword<Ch>(k, DwordOf(type, d), false);
        // Any other type fails with a message naming the type found, so the caller learns which
        // query form fits.
        return k.Fail(type == REG_EXPAND_SZ ? msg::RegQueryValueExpSz
                      : type == REG_BINARY  ? msg::RegQueryValueBinary
                      : type == REG_MULTI_SZ ? msg::RegQueryValueMulSz
                      : type == REG_QWORD   ? msg::RegQueryValueQword
                                            : msg::RegQueryValueBadType);
    case Kind::Str:
        if (type == REG_SZ) return (void)k.SetText<Ch>(DataText<Ch>(d));
        // The Str form also accepts expandable strings and returns them expanded, while ExpSz
        // returns them as stored.
        if (type == REG_EXPAND_SZ) return (void)SetExpanded<Ch>(k, DataText<Ch>(d));
        return k.Fail(msg::RegQueryStrNotString);
    case Kind::ExpSz:
        if (type == REG_EXPAND_SZ) return (void)k.SetText<Ch>(DataText<Ch>(d));
        return k.Fail(msg::RegQueryExpSzNotExpSz);
    case Kind::Bin:
        if (type == REG_BINARY) return (void)SetHex<Ch>(k, d.data(), d.size());
        return k.Fail(msg::RegQueryBinNotBinary);
    case Kind::Dword:
        if (isDword) return (void)SetDword<Ch>(k, DwordOf(type, d), hexDword);
        return k.Fail(msg::RegQueryDwordNotDword);
    case Kind::Qword:
        // A QWORD is shown as its bytes in stored order, not as a number: the value 1 reads "01 00
        // 00 00 00 00 00 00".
        if (type == REG_QWORD) return (void)SetHex<Ch>(k, d.data(), d.size());
        return k.Fail(msg::RegQueryQwordNotQword);
    case Kind::MulSz:
        if (type == REG_MULTI_SZ) return (void)SetJoined<Ch>(k, d, delim);
        return k.Fail(msg::RegQueryMulSzNotMulSz);
    }
}

// The one-character delimiter of argument n.
template <class Ch>
bool Delimiter(Call &k, int n, Ch &out) {
    View<Ch> d = k.Text<Ch>(n);
    // The delimiter must be exactly one character, and not the zero character, because it stands
    // in for the zeros in the data.
    if (d.size() != 1 || !d[0]) {
        k.Fail(msg::RegBadDelimiter);
        return false;
    }
    out = d[0];
    return true;
}

// RegQueryDword and RegSetDword: flag bit 1 asks for hexadecimal, the other
// bits are the view.
int32_t ViewOfFlags(int32_t flags) { return flags & ~1; }

// Each query takes the handle as argument 1, the notation as 2 and an optional view as 3 (default
// 0). The multi-string query instead takes its delimiter as 3 and its view as 4.
template <class M>
void RegQueryValueT(Call &k, const M &) { Query<typename M::Ch>(k, Kind::Value, k.OptInt(3, 0), false, 0); }
template <class M>
void RegQueryStrT(Call &k, const M &) { Query<typename M::Ch>(k, Kind::Str, k.OptInt(3, 0), false, 0); }
template <class M>
void RegQueryExpSzT(Call &k, const M &) { Query<typename M::Ch>(k, Kind::ExpSz, k.OptInt(3, 0), false, 0); }
template <class M>
void RegQueryBinT(Call &k, const M &) { Query<typename M::Ch>(k, Kind::Bin, k.OptInt(3, 0), false, 0); }
template <class M>
void RegQueryQwordT(Call &k, const M &) { Query<typename M::Ch>(k, Kind::Qword, k.OptInt(3, 0), false, 0); }
template <class M>
void RegQueryDwordT(Call &k, const M &) {
    // Example: flags 3 read view 2 in hexadecimal, and flags 0 read view 0 in decimal.
    int32_t flags = k.OptInt(3, 0);
    Query<typename M::Ch>(k, Kind::Dword, ViewOfFlags(flags), (flags & 1) != 0, 0);
}
template <class M>
void RegQueryMulSzT(Call &k, const M &) {
    typename M::Ch d;
    if (Delimiter(k, 3, d)) Query<typename M::Ch>(k, Kind::MulSz, k.OptInt(4, 0), false, d);
}

template <class M>
void RegQueryExT(Call &k, const M &) {
    using Ch = typename M::Ch;
    Kind kind;
    // Argument 4 names the expected type. REG_SZ maps to the Str form, so an expandable string
    // also matches and comes back expanded; REG_DWORD also matches a big-endian DWORD.
    switch (k.Int(4)) {
    case REG_SZ: kind = Kind::Str; break;
    case REG_EXPAND_SZ: kind = Kind::ExpSz; break;
    case REG_BINARY: kind = Kind::Bin; break;
    case REG_DWORD: kind = Kind::Dword; break;
    case REG_MULTI_SZ: kind = Kind::MulSz; break;
    case REG_QWORD: kind = Kind::Qword; break;
    default: return k.Fail(msg::RegQueryExBadType);
    }
    Ch d = 0;
    // Only the multi-string form reads a delimiter, from argument 3; the view is then argument 5.
    if (kind == Kind::MulSz && !Delimiter(k, 3, d)) return;
    Query<Ch>(k, kind, k.OptInt(5, 0), false, d);
}

// ---------------------------------------------------------------------------
// Stores.

// Bytes written as two-digit hexadecimal numbers separated by blanks or tabs.
template <class Ch>
bool ParseHexBytes(View<Ch> s, std::vector<uint8_t> &out) {
    // Maps one hexadecimal digit of either case to 0-15, and anything else to -1.
    auto digit = [](Ch ch) -> int {
        if (ch >= Lit<Ch>('0') && ch <= Lit<Ch>('9')) return ch - Lit<Ch>('0');
        if (ch >= Lit<Ch>('A') && ch <= Lit<Ch>('F')) return ch - Lit<Ch>('A') + 10;
        if (ch >= Lit<Ch>('a') && ch <= Lit<Ch>('f')) return ch - Lit<Ch>('a') + 10;
        return -1;
    };
    size_t i = 0, n = s.size();
    for (;;) {
        while (i < n && text::IsBlank(s[i])) ++i;
        // Blanks between bytes are skipped, and reaching the end after them is success, so empty
        // or all-blank text yields no bytes.
        if (i == n) return true;
        if (n - i < 2) return false;
        int hi = digit(s[i]), lo = digit(s[i + 1]);
        // Each byte is exactly two digits followed by a blank or the end: "0A 1B" gives two bytes,
        // while "0A1B" and "0A 1" fail.
        if (hi < 0 || lo < 0 || (n - i > 2 && !text::IsBlank(s[i + 2]))) return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
        i += 2;
    }
}

// A DWORD as decimal text (from -2147483648 to 4294967295) or, with `hex`,
// one to eight hexadecimal digits; blanks around it allowed.
template <class Ch>
bool ParseDword(View<Ch> s, bool hex, uint32_t &out) {
    size_t i = 0, e = s.size();
    while (i < e && text::IsBlank(s[i])) ++i;
    while (e > i && text::IsBlank(s[e - 1])) --e;
    // Empty or all-blank text is not a number.
    if (i == e) return false;
    uint64_t v = 0;
    if (hex) {
        // An "0x" or "0X" prefix is skipped only when digits follow it, so "0x" alone fails on its
        // 'x'.
        if (e - i > 2 && s[i] == Lit<Ch>('0') && (s[i + 1] == Lit<Ch>('x') || s[i + 1] == Lit<Ch>('X'))) i += 2;
        // At most eight digits are allowed, so v always fits in 32 bits.
        if (e - i > 8) return false;
        for (; i < e; ++i) {
            Ch ch = s[i];
            int d = ch >= Lit<Ch>('0') && ch <= Lit<Ch>('9')   ? ch - Lit<Ch>('0')
                    : ch >= Lit<Ch>('A') && ch <= Lit<Ch>('F') ? ch - Lit<Ch>('A') + 10
                    : ch >= Lit<Ch>('a') && ch <= Lit<Ch>('f') ? ch - Lit<Ch>('a') + 10
                                                               : -1;
            if (d < 0) return false;
            v = v << 4 | static_cast<uint64_t>(d);
        }
        out = static_cast<uint32_t>(v);
        return true;
    }
    bool neg = false;
    // A single leading sign is allowed; a sign on its own fails just below.
    if (s[i] == Lit<Ch>('-') || s[i] == Lit<Ch>('+')) neg = s[i++] == Lit<Ch>('-');
    if (i == e) return false;
    for (; i < e; ++i) {
        if (s[i] < Lit<Ch>('0') || s[i] > Lit<Ch>('9')) return false;
        v = v * 10 + static_cast<uint64_t>(s[i] - Lit<Ch>('0'));
        // The limit is checked after every digit, so v never grows past 4294967295 * 10 + 9 and
        // the 64-bit value cannot wrap. A negative number may reach 2147483648.
        if (v > (neg ? 0x80000000ull : 0xFFFFFFFFull)) return false;
    }
    // A negative number is stored as its two's-complement bits: "-1" becomes 0xFFFFFFFF and
    // "-2147483648" becomes 0x80000000.
    out = neg ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
    return true;
}

// Stores `data` (text in the call's form) as a value of `type` at the
// notation of argument 2.
template <class Ch>
void Store(Call &k, DWORD type, View<Ch> data, Ch delim, int32_t viewArg, bool hexDword) {
    // The data is converted before the key is opened, so text that does not parse fails without
    // creating the subkey.
    std::vector<uint8_t> bytes;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // The buffer has one unit more than the text, and resize fills it with zero, which gives
        // the terminator the string types need.
        bytes.resize((data.size() + 1) * sizeof(Ch));
        memcpy(bytes.data(), data.data(), data.size() * sizeof(Ch));
        break;
    }
    case REG_MULTI_SZ: {
        // Every item is kept, empty ones too; a delimiter at the end only
        // ends the list.
        View<Ch> items = data;
        // Example with ',': "a,,b," loses only its final comma and is stored as "a\0\0b\0\0";
        // empty data is stored as two terminators.
        if (!items.empty() && items.back() == delim) items.remove_suffix(1);
        Str<Ch> units(items);
        for (Ch &ch : units)
            if (ch == delim) ch = 0;
        // Adds the last item's terminator, then the list's.
        units += Ch(0);
        units += Ch(0);
        bytes.resize(units.size() * sizeof(Ch));
        memcpy(bytes.data(), units.data(), bytes.size());
        break;
    }
    case REG_BINARY:
        if (!ParseHexBytes(data, bytes)) return k.Fail(msg::RegSetBinInvalid);
        break;
    case REG_QWORD:
        // A QWORD must be exactly eight bytes as written, for example "01 00 00 00 00 00 00 00"
        // for 1.
        if (!ParseHexBytes(data, bytes) || bytes.size() != 8) return k.Fail(msg::RegSetQwordInvalid);
        break;
    case REG_DWORD: {
        uint32_t v;
        if (!ParseDword(data, hexDword, v)) return k.Fail(msg::RegSetDwordInvalid);
        bytes.resize(4);
        // The number is copied in the machine's byte order.
        memcpy(bytes.data(), &v, 4);
        break;
    }
    }
    Target<Ch> t;
    // Query rights are requested along with set rights, and the subkey is created when it is
    // missing.
    if (!OpenTarget<Ch>(k, viewArg, true, KEY_SET_VALUE | KEY_QUERY_VALUE, msg::RegSubkeyFailed, t)) return;
    if (SetValue(t.scope.key, t.at.name.c_str(), type, bytes.data(), static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
        return k.Fail(msg::RegSetFailed);
    // Returns 1 on success; every failure above sets an error instead.
    k.SetInt(1);
}

template <class M>
void RegSetValueT(Call &k, const M &) { Store<typename M::Ch>(k, REG_SZ, k.Text<typename M::Ch>(3), 0, k.OptInt(4, 0), false); }
template <class M>
void RegSetExpSzT(Call &k, const M &) { Store<typename M::Ch>(k, REG_EXPAND_SZ, k.Text<typename M::Ch>(3), 0, k.OptInt(4, 0), false); }
template <class M>
void RegSetBinT(Call &k, const M &) { Store<typename M::Ch>(k, REG_BINARY, k.Text<typename M::Ch>(3), 0, k.OptInt(4, 0), false); }
template <class M>
void RegSetQwordT(Call &k, const M &) { Store<typename M::Ch>(k, REG_QWORD, k.Text<typename M::Ch>(3), 0, k.OptInt(4, 0), false); }
template <class M>
void RegSetDwordT(Call &k, const M &) {
    int32_t flags = k.OptInt(4, 0);
    // As in RegQueryDword, flags 1 parses the text as hexadecimal and stores it in view 0.
    Store<typename M::Ch>(k, REG_DWORD, k.Text<typename M::Ch>(3), 0, ViewOfFlags(flags), (flags & 1) != 0);
}
template <class M>
void RegSetMulSzT(Call &k, const M &) {
    typename M::Ch d;
    if (Delimiter(k, 4, d)) Store<typename M::Ch>(k, REG_MULTI_SZ, k.Text<typename M::Ch>(3), d, k.OptInt(5, 0), false);
}

template <class M>
void RegSetExT(Call &k, const M &) {
    using Ch = typename M::Ch;
    // Argument 5 is the type, and only the six types Store converts are let through.
    DWORD type = static_cast<DWORD>(k.Int(5));
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_DWORD:
    case REG_MULTI_SZ:
    case REG_QWORD: break;
    default: return k.Fail(msg::RegSetExBadType);
    }
    Ch d = 0;
    // The delimiter is argument 4 only for multi-strings; the view is then argument 6.
    if (type == REG_MULTI_SZ && !Delimiter(k, 4, d)) return;
    Store<Ch>(k, type, k.Text<Ch>(3), d, k.OptInt(6, 0), false);
}

// ---------------------------------------------------------------------------
// Deleting values, their types and their existence.

template <class M>
void RegDelValueT(Call &k, const M &) {
    using Ch = typename M::Ch;
    Target<Ch> t;
    if (!OpenTarget<Ch>(k, k.OptInt(3, 0), false, KEY_SET_VALUE, msg::RegSubkeyFailed, t)) return;
    // A value that cannot be deleted, including one that does not exist, gives 0 rather than a
    // failure.
    k.SetInt(DeleteValue(t.scope.key, t.at.name.c_str()) == ERROR_SUCCESS ? 1 : 0);
}

template <class M>
void RegExistValueT(Call &k, const M &) {
    using Ch = typename M::Ch;
    Target<Ch> t;
    if (!OpenTarget<Ch>(k, k.OptInt(3, 0), false, KEY_QUERY_VALUE, 0, t)) return;
    DWORD type, size = 0;
    // Only the type and size are requested, so no data is read; any failure, not only a missing
    // value, gives 0.
    k.SetInt(QueryValue(t.scope.key, t.at.name.c_str(), &type, nullptr, &size) == ERROR_SUCCESS ? 1 : 0);
}

template <class M>
void RegEntryTypeT(Call &k, const M &) {
    using Ch = typename M::Ch;
    Target<Ch> t;
    // The same message covers a subkey that cannot be opened and a value that cannot be queried.
    if (!OpenTarget<Ch>(k, k.OptInt(3, 0), false, KEY_QUERY_VALUE, msg::RegEntryTypeFailed, t)) return;
    DWORD type = 0, size = 0;
    if (QueryValue(t.scope.key, t.at.name.c_str(), &type, nullptr, &size) != ERROR_SUCCESS)
        return k.Fail(msg::RegEntryTypeFailed);
    // Returns the raw type number, for example 4 for REG_DWORD.
    k.SetInt(static_cast<int32_t>(type));
}

// One row per keyword, eighteen in all. Each handler is a template over M, whose Ch sets the
// character width of the text it handles.
const FamilyRow kRows[] = {
    {kw::regqueryvalue, VOREL_BY_ENGINE_FORM(RegQueryValueT), 0, msg::RegAllocFailed},
    {kw::regquerystr, VOREL_BY_ENGINE_FORM(RegQueryStrT), 0, msg::RegAllocFailed},
    {kw::regqueryexpsz, VOREL_BY_ENGINE_FORM(RegQueryExpSzT), 0, msg::RegAllocFailed},
    {kw::regquerybin, VOREL_BY_ENGINE_FORM(RegQueryBinT), 0, msg::RegAllocFailed},
    {kw::regquerydword, VOREL_BY_ENGINE_FORM(RegQueryDwordT), 0, msg::RegAllocFailed},
    {kw::regqueryqword, VOREL_BY_ENGINE_FORM(RegQueryQwordT), 0, msg::RegAllocFailed},
    {kw::regquerymulsz, VOREL_BY_ENGINE_FORM(RegQueryMulSzT), 0, msg::RegAllocFailed},
    {kw::regqueryex, VOREL_BY_ENGINE_FORM(RegQueryExT), 0, msg::RegAllocFailed},
    {kw::regsetvalue, VOREL_BY_ENGINE_FORM(RegSetValueT), 0, msg::RegAllocFailed},
    {kw::regsetexpsz, VOREL_BY_ENGINE_FORM(RegSetExpSzT), 0, msg::RegAllocFailed},
    {kw::regsetbin, VOREL_BY_ENGINE_FORM(RegSetBinT), 0, msg::RegAllocFailed},
    {kw::regsetqword, VOREL_BY_ENGINE_FORM(RegSetQwordT), 0, msg::RegAllocFailed},
    {kw::regsetdword, VOREL_BY_ENGINE_FORM(RegSetDwordT), 0, msg::RegAllocFailed},
    {kw::regsetmulsz, VOREL_BY_ENGINE_FORM(RegSetMulSzT), 0, msg::RegAllocFailed},
    {kw::regsetex, VOREL_BY_ENGINE_FORM(RegSetExT), 0, msg::RegAllocFailed},
    {kw::regdelvalue, VOREL_BY_ENGINE_FORM(RegDelValueT), 0, msg::RegAllocFailed},
    {kw::regexistvalue, VOREL_BY_ENGINE_FORM(RegExistValueT), 0, msg::RegAllocFailed},
    {kw::regentrytype, VOREL_BY_ENGINE_FORM(RegEntryTypeT), 0, msg::RegAllocFailed},
};

}  // namespace

VOREL_FAMILY(registry_values, FamilyDef("registry values").Rows(kRows));

}  // namespace vorel
