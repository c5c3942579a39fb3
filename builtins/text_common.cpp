/*
 * Case-maps byte text by code page, scans runs of 8- or 16-bit units, and converts between byte
 * text and UTF-16. TablesFor builds each code page's lead-byte and case tables once, on first
 * request, and keeps them for the process under a lock. Callers can hold the returned reference
 * because each table lives behind its own pointer and none is removed. The scanning functions test
 * once for SSE2 and then use either 16-byte block compares or plain loops. Either path gives the
 * same answer for the same input.
 */
#include "text_common.h"
#include <emmintrin.h>
#include <algorithm>
#include <memory>
#include <mutex>

namespace vorel::text {

// The CP_ACP alias becomes the system's actual number, so a table cached under that number serves
// both spellings.
UINT ResolveCodePage(UINT cp) { return cp == CP_ACP ? GetACP() : cp; }

bool UsableCodePage(UINT cp) {
    if (cp == CP_ACP) return true;
    CPINFO info;
    // UTF-16 and UTF-32 numbers are valid code pages for the system but
    // cannot convert byte text.
    if (cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001) return false;
    return IsValidCodePage(cp) && GetCPInfo(cp, &info);
}

namespace {

// Case partner of a single-byte character of code page `cp`, or the byte
// itself when it has none that is a single byte of the same code page.
uint8_t CasePartner(UINT cp, const uint8_t *lead, uint8_t b, bool upper) {
    char in = (char)b;
    wchar_t w;
    // A byte that does not decode to exactly one character on its own keeps itself. This covers
    // bytes that are invalid in the code page.
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, &w, 1) != 1) return b;
    wchar_t mapped = w;
    if (upper) CharUpperBuffW(&mapped, 1);
    else CharLowerBuffW(&mapped, 1);
    if (mapped == w) return b;
    char out[4];
    // The partner must be a single byte that is not a lead byte; otherwise case-mapping would
    // change the length of the text or start a false pair.
    int n = WideCharToMultiByte(cp, 0, &mapped, 1, out, sizeof out, nullptr, nullptr);
    if (n != 1 || lead[(uint8_t)out[0]]) return b;
    wchar_t back;
    // The round trip rejects a partner that only appears through a substitute mapping, because
    // that byte would not decode back to the mapped character.
    if (MultiByteToWideChar(cp, 0, out, 1, &back, 1) != 1 || back != mapped) return b;
    return (uint8_t)out[0];
}

std::unique_ptr<CodePageTables> BuildTables(UINT cp) {
    auto t = std::make_unique<CodePageTables>();
    t->cp = cp;
    t->dbcs = false;
    memset(t->lead, 0, sizeof t->lead);
    CPINFO info;
    // LeadByte holds inclusive pairs of bounds ended by two zero bytes. For example, the pair
    // 0x81, 0x9F marks 31 bytes as lead bytes.
    if (GetCPInfo(cp, &info) && info.MaxCharSize == 2) {
        for (int r = 0; r + 1 < MAX_LEADBYTES && (info.LeadByte[r] || info.LeadByte[r + 1]); r += 2)
            for (int b = info.LeadByte[r]; b <= info.LeadByte[r + 1]; ++b) {
                t->lead[b] = 1;
                t->dbcs = true;
            }
    }
    for (int b = 0; b < 256; ++b) {
        // ASCII is mapped by arithmetic without asking the system: 'a' (97) becomes 65.
        if (b < 128) {
            t->upper[b] = (uint8_t)(b >= 'a' && b <= 'z' ? b - 32 : b);
            t->lower[b] = (uint8_t)(b >= 'A' && b <= 'Z' ? b + 32 : b);
        } else if (t->lead[b]) {
            // A lead byte maps to itself, so case-mapping never alters the first half of a
            // double-byte pair.
            t->upper[b] = t->lower[b] = (uint8_t)b;
        } else {
            t->upper[b] = CasePartner(cp, t->lead, (uint8_t)b, true);
            t->lower[b] = CasePartner(cp, t->lead, (uint8_t)b, false);
        }
    }
    return t;
}

std::mutex g_tablesLock;
std::vector<std::unique_ptr<CodePageTables>> g_tables;

}  // namespace

const CodePageTables &TablesFor(UINT cp) {
    cp = ResolveCodePage(cp);
    // The lock stays held while a table is built, so two threads asking for a new code page still
    // get a single table.
    std::lock_guard<std::mutex> hold(g_tablesLock);
    for (auto &t : g_tables)
        if (t->cp == cp) return *t;
    g_tables.push_back(BuildTables(cp));
    return *g_tables.back();
}

const wchar_t *WideUpperTable() {
    // The table is filled once, in a thread-safe static. Entry i holds the upper-case form of unit
    // i, and entry 0 is left as 0.
    static const wchar_t *table = [] {
        wchar_t *t = new wchar_t[65536];
        for (int i = 0; i < 65536; ++i) t[i] = (wchar_t)i;
        CharUpperBuffW(t + 1, 65535);
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------
// Unit scanning: 16-byte blocks with SSE2 (every processor that runs the
// engine today has it; the plain loops stand in where it is missing).

namespace {

bool HaveSse2() {
    // The processor check runs once; every later call reuses the stored answer.
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return have;
}

// Bits set in a 16-bit block mask (by table: without the POPCNT instruction
// the compiler's builtin is a library call).
struct BitCounts {
    uint8_t n[256];
    constexpr BitCounts() : n() {
        // Each entry is the bit count of its index: 0xB5 (10110101) gives 5.
        for (int i = 0; i < 256; ++i) n[i] = (uint8_t)((i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1) + (i >> 4 & 1) +
                                                     (i >> 5 & 1) + (i >> 6 & 1) + (i >> 7 & 1));
    }
};
constexpr BitCounts kBits;
inline int PopCount16(unsigned m) { return kBits.n[m & 255] + kBits.n[m >> 8]; }

// Compares one aligned 16-byte block with `d` (bytes or 16-bit units); one
// mask bit per byte.
template <class Ch>
__attribute__((target("sse2"))) inline unsigned BlockMask(const Ch *p, __m128i d) {
    // The aligned load is why every caller first steps one unit at a time up to a 16-byte
    // boundary.
    __m128i x = _mm_load_si128(reinterpret_cast<const __m128i *>(p));
    if constexpr (sizeof(Ch) == 1) return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, d));
    else return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(x, d));
}

template <class Ch>
__attribute__((target("sse2"))) inline __m128i Splat(Ch d) {
    if constexpr (sizeof(Ch) == 1) return _mm_set1_epi8((char)d);
    else return _mm_set1_epi16((short)d);
}

constexpr size_t kBlock = 16;

template <class Ch>
inline bool Aligned(const Ch *p) { return ((uintptr_t)p & (kBlock - 1)) == 0; }

template <class Ch>
__attribute__((target("sse2"))) size_t LenSse2(const Ch *s) {
    const Ch *p = s;
    while (!Aligned(p)) {
        if (!*p) return (size_t)(p - s);
        ++p;
    }
    // An aligned block never crosses a page, so reading past the
    // terminator inside it is safe.
    const __m128i z = _mm_setzero_si128();
    for (;; p += kBlock / sizeof(Ch)) {
        unsigned m = BlockMask(p, z);
        // For 16-bit units, one match sets two mask bits. A match at unit 2 gives mask 0x0030, ctz
        // 4, and 4 / 2 = 2.
        if (m) return (size_t)(p - s) + __builtin_ctz(m) / sizeof(Ch);
    }
}

template <class Ch>
__attribute__((target("sse2"))) const Ch *FindSse2(const Ch *p, const Ch *e, Ch d) {
    while (p < e && !Aligned(p)) {
        if (*p == d) return p;
        ++p;
    }
    const __m128i dd = Splat(d);
    constexpr size_t n = kBlock / sizeof(Ch);
    // Only whole blocks are loaded here, and the tail goes one unit at a time, so nothing past e
    // is read.
    for (; (size_t)(e - p) >= n; p += n) {
        unsigned m = BlockMask(p, dd);
        if (m) return p + __builtin_ctz(m) / sizeof(Ch);
    }
    for (; p < e; ++p)
        if (*p == d) return p;
    return e;
}

template <class Ch>
__attribute__((target("sse2"))) size_t CountSse2(const Ch *p, const Ch *e, Ch d) {
    size_t count = 0;
    while (p < e && !Aligned(p)) count += *p++ == d;
    const __m128i dd = Splat(d);
    constexpr size_t n = kBlock / sizeof(Ch);
    for (; (size_t)(e - p) >= n; p += n) count += (size_t)PopCount16(BlockMask(p, dd)) / sizeof(Ch);
    for (; p < e; ++p) count += *p == d;
    return count;
}

template <class Ch>
__attribute__((target("sse2"))) const Ch *NthSse2(const Ch *p, const Ch *e, Ch d, size_t k) {
    // k counts from 1: k = 1 asks for the first match.
    for (; p < e && !Aligned(p); ++p)
        if (*p == d && --k == 0) return p;
    const __m128i dd = Splat(d);
    constexpr size_t n = kBlock / sizeof(Ch);
    for (; (size_t)(e - p) >= n; p += n) {
        unsigned m = BlockMask(p, dd);
        size_t hits = (size_t)PopCount16(m) / sizeof(Ch);
        // A block with fewer matches than still wanted is skipped whole, and k is lowered by its
        // count.
        if (hits < k) {
            k -= hits;
            continue;
        }
        // Set bits are walked from the lowest up. For example, wide matches at units 1 and 3 give
        // mask 0x00CC, so ctz 2 yields unit 1. The mask then drops to 0x00C0, and ctz 6 yields
        // unit 3.
        for (;; m &= m - 1) {
            const Ch *at = p + __builtin_ctz(m) / sizeof(Ch);
            if (--k == 0) return at;
            if constexpr (sizeof(Ch) == 2) m &= m - 1;  // two mask bits per unit
        }
    }
    for (; p < e; ++p)
        if (*p == d && --k == 0) return p;
    // With fewer than k matches the result is nullptr, whereas FindUnit returns e when nothing
    // matches.
    return nullptr;
}

template <class Ch>
const Ch *FindPlain(const Ch *p, const Ch *e, Ch d) {
    for (; p < e; ++p)
        if (*p == d) return p;
    return e;
}

template <class Ch>
const Ch *NthPlain(const Ch *p, const Ch *e, Ch d, size_t k) {
    for (; p < e; ++p)
        if (*p == d && --k == 0) return p;
    return nullptr;
}

}  // namespace

size_t UnitsLen(const char *s) { return HaveSse2() ? LenSse2(s) : strlen(s); }
size_t UnitsLen(const wchar_t *s) { return HaveSse2() ? LenSse2(s) : wcslen(s); }
const char *FindUnit(const char *p, const char *e, char d) { return HaveSse2() ? FindSse2(p, e, d) : FindPlain(p, e, d); }
const wchar_t *FindUnit(const wchar_t *p, const wchar_t *e, wchar_t d) {
    return HaveSse2() ? FindSse2(p, e, d) : FindPlain(p, e, d);
}
size_t CountUnit(const char *p, const char *e, char d) {
    return HaveSse2() ? CountSse2(p, e, d) : (size_t)std::count(p, e, d);
}
size_t CountUnit(const wchar_t *p, const wchar_t *e, wchar_t d) {
    return HaveSse2() ? CountSse2(p, e, d) : (size_t)std::count(p, e, d);
}
const char *NthUnit(const char *p, const char *e, char d, size_t k) {
    return HaveSse2() ? NthSse2(p, e, d, k) : NthPlain(p, e, d, k);
}
const wchar_t *NthUnit(const wchar_t *p, const wchar_t *e, wchar_t d, size_t k) {
    return HaveSse2() ? NthSse2(p, e, d, k) : NthPlain(p, e, d, k);
}

std::wstring ToWideText(UINT cp, std::string_view s) {
    std::wstring w;
    if (s.empty()) return w;
    // The first call only measures the output, and the second fills it. A failed measure, or empty
    // input, gives an empty string.
    int n = MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), nullptr, 0);
    if (n <= 0) return w;
    w.resize((size_t)n);
    MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), w.data(), n);
    return w;
}

std::string ToNarrowText(UINT cp, std::wstring_view s) {
    std::string a;
    if (s.empty()) return a;
    // The same two passes as ToWideText, without a default character or a report of unmapped
    // characters.
    int n = WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return a;
    a.resize((size_t)n);
    WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), a.data(), n, nullptr, nullptr);
    return a;
}

}  // namespace vorel::text
