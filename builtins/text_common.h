// Text helpers shared by the string and item-list families: the two
// character models (ANSI with double-byte characters of a chosen code page,
// and UTF-16 code units), searching, character sets, the wildcard matcher,
// and the reading of arguments and writing of results.
//
// Every family function is written once as a template over a model `M`:
//   M::Ch          the code unit (char or wchar_t)
//   m.multi()      whether a character may take two units
//   m.Len(p, e)    units of the character at p (e = end of the text)
//   m.Key(p, n)    the character's code for case-insensitive comparison
//   m.Code(p, n)   the character's code for exact comparison
// Codes of both models fit in 16 bits: a double-byte character's code is
// lead * 256 + trail.
#pragma once
#include "context.h"
#include "errors.h"
#include "heap.h"
#include "values.h"
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorel::text {

constexpr size_t kNone = static_cast<size_t>(-1);

// ---------------------------------------------------------------------------
// Code pages.

// Per-code-page byte tables, built once per code page and kept for the
// process: lead bytes from the code page's lead-byte ranges, and the
// upper- and lower-casing of single-byte characters (through the system's
// UTF-16 case mapping; a byte whose case partner is not a single byte of
// the same code page stays as it is).
struct CodePageTables {
    UINT cp;
    bool dbcs;
    uint8_t lead[256];
    uint8_t upper[256];
    uint8_t lower[256];
};

// The number a code page setting stands for (CP_ACP: the system's ANSI code page).
UINT ResolveCodePage(UINT cp);
// Whether text can be converted with this code page in both directions.
bool UsableCodePage(UINT cp);
const CodePageTables &TablesFor(UINT cp);

// Upper-casing of every UTF-16 code unit (the system's single-character mapping).
const wchar_t *WideUpperTable();

// ---------------------------------------------------------------------------
// Character models.

struct Narrow {
    using Ch = char;
    const CodePageTables *t;

    bool multi() const { return t->dbcs; }
    bool IsLead(char b) const { return t->lead[(uint8_t)b] != 0; }
    size_t Len(const char *p, const char *e) const {
        return t->dbcs && t->lead[(uint8_t)*p] && e - p > 1 ? 2 : 1;
    }
    uint32_t Code(const char *p, size_t n) const {
        return n == 2 ? ((uint32_t)(uint8_t)p[0] << 8 | (uint8_t)p[1]) : (uint8_t)*p;
    }
    // Double-byte characters have no case here: only single bytes fold, so a
    // trail byte that looks like a letter is never changed.
    uint32_t Key(const char *p, size_t n) const {
        return n == 2 ? Code(p, 2) : t->upper[(uint8_t)*p];
    }
    char Upper1(char b) const { return (char)t->upper[(uint8_t)b]; }
    char Lower1(char b) const { return (char)t->lower[(uint8_t)b]; }
};

struct Wide {
    using Ch = wchar_t;
    const wchar_t *up;

    bool multi() const { return false; }
    bool IsLead(wchar_t) const { return false; }
    size_t Len(const wchar_t *, const wchar_t *) const { return 1; }
    uint32_t Code(const wchar_t *p, size_t) const { return (uint16_t)*p; }
    uint32_t Key(const wchar_t *p, size_t) const { return (uint16_t)up[(uint16_t)*p]; }
    wchar_t Upper1(wchar_t w) const { return up[(uint16_t)w]; }
};

inline Narrow NarrowModel(Context *c) { return Narrow{&TablesFor(c->codePage)}; }
inline Wide WideModel() { return Wide{WideUpperTable()}; }

// Runs f(model) with the model of the call's form.
template <class F>
void InForm(Context *c, bool wide, F &&f) {
    if (wide) f(WideModel());
    else f(NarrowModel(c));
}

template <class Ch>
using View = std::basic_string_view<Ch>;
template <class Ch>
using Str = std::basic_string<Ch>;

template <class Ch>
constexpr Ch Lit(char ch) { return (Ch)(uint8_t)ch; }

inline bool IsBlank(uint32_t code) { return code == ' ' || code == '\t'; }

// Whether `s` is the upper-case ASCII `word`, ignoring the case of s's
// ASCII letters.
template <class Ch>
bool EqualsAsciiNoCase(View<Ch> s, const char *word) {
    size_t n = strlen(word);
    if (s.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned ch = static_cast<unsigned>(s[i]);
        if (ch >= 'a' && ch <= 'z') ch -= 32;
        if (ch != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scanning units. Long lists and strings pass through these on every call,
// so they take 16 bytes at a time where the processor allows.

size_t UnitsLen(const char *s);
size_t UnitsLen(const wchar_t *s);
// First unit equal to d in [p, e), or e.
const char *FindUnit(const char *p, const char *e, char d);
const wchar_t *FindUnit(const wchar_t *p, const wchar_t *e, wchar_t d);
// Number of units equal to d in [p, e).
size_t CountUnit(const char *p, const char *e, char d);
size_t CountUnit(const wchar_t *p, const wchar_t *e, wchar_t d);
// The k-th unit (k >= 1) equal to d in [p, e), or nullptr when there are fewer.
const char *NthUnit(const char *p, const char *e, char d, size_t k);
const wchar_t *NthUnit(const wchar_t *p, const wchar_t *e, wchar_t d, size_t k);

// ---------------------------------------------------------------------------
// Arguments and results.

// A new string result of `len` units (terminated), whose units the caller
// fills; nullptr with 3096 when the heap cannot hold it. The heap may grow
// but never moves, so argument texts stay valid.
template <class Ch>
Ch *NewResult(Context *c, VorelValue &r, size_t len) {
    if (len > (0x7FFFFF00u / sizeof(Ch)) - 1) { Fail(c, msg::OutOfStringMemory); return nullptr; }
    uint32_t off = HeapAlloc(c, (uint32_t)((len + 1) * sizeof(Ch)));
    if (!off) { Fail(c, msg::OutOfStringMemory); return nullptr; }
    ValueRelease(c, r);
    Ch *p = reinterpret_cast<Ch *>(c->heapBase + off);
    p[len] = 0;
    if constexpr (sizeof(Ch) == 1) {
        r.v.str = off;
        r.v.kind = VK_STRING;
    } else {
        r.v.wstr = off;
        r.v.kind = VK_WSTRING;
    }
    return p;
}

template <class Ch>
bool SetResult(Context *c, VorelValue &r, View<Ch> s) {
    Ch *p = NewResult<Ch>(c, r, s.size());
    if (!p) return false;
    if (!s.empty()) memcpy(p, s.data(), s.size() * sizeof(Ch));
    return true;
}

// ---------------------------------------------------------------------------
// Characters and positions.

template <class M>
size_t CountChars(const M &m, View<typename M::Ch> s) {
    if (!m.multi()) return s.size();
    const auto *p = s.data(), *e = p + s.size();
    size_t n = 0;
    for (; p < e; ++n) p += m.Len(p, e);
    return n;
}

// Unit offset of every character of a text, kept only when some character
// takes two units; otherwise the offset of character k is k.
template <class M>
class CharMap {
public:
    CharMap(const M &m, View<typename M::Ch> s) : n_(s.size()) {
        if (!m.multi()) return;
        const auto *b = s.data(), *p = b, *e = b + s.size();
        bool two = false;
        for (; p < e; ++p)
            if (m.IsLead(*p)) { two = true; break; }
        if (!two) return;
        starts_.reserve(s.size());
        for (p = b; p < e; p += m.Len(p, e)) starts_.push_back((uint32_t)(p - b));
    }
    size_t count() const { return starts_.empty() ? n_ : starts_.size(); }
    // Offset of character k (0-based); count() gives the end of the text.
    size_t at(size_t k) const {
        if (starts_.empty()) return k < n_ ? k : n_;
        return k < starts_.size() ? starts_[k] : n_;
    }
    // Index of the character that starts at unit offset `off`.
    size_t index(size_t off) const {
        if (starts_.empty()) return off;
        size_t lo = 0, hi = starts_.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (starts_[mid] < off) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

private:
    size_t n_;
    std::vector<uint32_t> starts_;
};

// Tells whether unit offsets are character starts, for offsets asked in
// rising order (one walk through the text in all).
template <class M>
class Bounds {
public:
    Bounds(const M &m, View<typename M::Ch> s) : m_(m), s_(s) {}
    bool At(size_t off) {
        if (!m_.multi()) return true;
        const auto *b = s_.data(), *e = b + s_.size();
        while (pos_ < off) pos_ += m_.Len(b + pos_, e);
        return pos_ == off;
    }

private:
    const M &m_;
    View<typename M::Ch> s_;
    size_t pos_ = 0;
};

// The largest character start at or before `cut` (the end of the text counts).
template <class M>
size_t StartAtOrBefore(const M &m, View<typename M::Ch> s, size_t cut) {
    if (!m.multi() || cut == 0) return cut;
    if (cut >= s.size()) return s.size();
    const auto *b = s.data(), *e = b + s.size();
    size_t pos = 0;
    for (;;) {
        size_t next = pos + m.Len(b + pos, e);
        if (next > cut) return pos;
        pos = next;
        if (pos == cut) return pos;
    }
}

// A copy with every character replaced by its case-insensitive key's unit
// form (single-unit characters only; double-byte characters stay as they are).
template <class M>
Str<typename M::Ch> Folded(const M &m, View<typename M::Ch> s) {
    Str<typename M::Ch> out(s);
    if constexpr (sizeof(typename M::Ch) == 1) {
        const char *b = s.data(), *e = b + s.size();
        for (const char *p = b; p < e;) {
            size_t n = m.Len(p, e);
            if (n == 1) out[p - b] = m.Upper1(*p);
            p += n;
        }
    } else {
        for (auto &w : out) w = m.Upper1(w);
    }
    return out;
}

// Linear-time substring search (Knuth-Morris-Pratt), reporting only
// occurrences that start on a character.
template <class Ch>
class Finder {
public:
    explicit Finder(View<Ch> needle) : pat_(needle), fail_(needle.size()) {
        size_t k = 0;
        for (size_t i = 1; i < pat_.size(); ++i) {
            while (k && pat_[i] != pat_[k]) k = fail_[k - 1];
            if (pat_[i] == pat_[k]) ++k;
            fail_[i] = (uint32_t)k;
        }
    }
    // First occurrence wholly inside hay[from, limit) that starts on a
    // character (asked of `b` in rising order); kNone when there is none.
    template <class B>
    size_t Next(View<Ch> hay, size_t from, size_t limit, B &b) const {
        size_t m = pat_.size();
        if (m == 0 || limit < m || from > limit - m) return kNone;
        const Ch *h = hay.data();
        const Ch first = pat_[0];
        size_t k = 0;
        for (size_t i = from; i < limit; ++i) {
            if (k == 0) {
                // Skip quickly to the next unit equal to the first of the pattern.
                i = (size_t)(FindUnit(h + i, h + limit, first) - h);
                if (i == limit) break;
            }
            while (k && h[i] != pat_[k]) k = fail_[k - 1];
            if (h[i] == pat_[k]) ++k;
            if (k == m) {
                size_t start = i + 1 - m;
                if (b.At(start)) return start;
                k = fail_[k - 1];
            }
        }
        return kNone;
    }

    // Last occurrence wholly inside hay[0, limit) that starts on a
    // character; kNone when there is none. One pass: after a match the
    // search goes on from the longest border, as for any other mismatch.
    template <class B>
    size_t Last(View<Ch> hay, size_t limit, B &b) const {
        size_t m = pat_.size(), last = kNone;
        if (m == 0 || limit < m) return kNone;
        const Ch *h = hay.data();
        const Ch first = pat_[0];
        size_t k = 0;
        for (size_t i = 0; i < limit; ++i) {
            if (k == 0) {
                i = (size_t)(FindUnit(h + i, h + limit, first) - h);
                if (i == limit) break;
            }
            while (k && h[i] != pat_[k]) k = fail_[k - 1];
            if (h[i] == pat_[k]) ++k;
            if (k == m) {
                size_t start = i + 1 - m;
                if (b.At(start)) last = start;
                k = fail_[k - 1];
            }
        }
        return last;
    }

private:
    View<Ch> pat_;
    std::vector<uint32_t> fail_;
};

// A set of characters, by code (or by case-insensitive key).
class CharSet {
public:
    template <class M>
    CharSet(const M &m, View<typename M::Ch> s, bool fold) : bits_(2048, 0), fold_(fold) {
        const auto *p = s.data(), *e = p + s.size();
        while (p < e) {
            size_t n = m.Len(p, e);
            uint32_t k = fold ? m.Key(p, n) : m.Code(p, n);
            bits_[k >> 5] |= 1u << (k & 31);
            p += n;
        }
    }
    template <class M>
    bool Has(const M &m, const typename M::Ch *p, size_t n) const {
        uint32_t k = fold_ ? m.Key(p, n) : m.Code(p, n);
        return (bits_[k >> 5] >> (k & 31)) & 1;
    }

private:
    std::vector<uint32_t> bits_;
    bool fold_;
};

// ---------------------------------------------------------------------------
// Wildcard matching: "?" is one character, "*" any run (possibly empty);
// letters match regardless of case. The match is anchored at the start of
// `s`; with `whole` it must also cover all of `s`, otherwise the shortest
// prefix the pattern matches is taken (all of `s` when the pattern ends in
// "*"). A failed literal after a "*" is retried one character further on,
// the most recent "*" taking one more character each time.
enum class Wild { Match, NoMatch, NoMatchFurther };

// `*end` receives the end of the match. NoMatchFurther: the match failed
// after the pattern's first "*", so starting it later in the same text
// cannot succeed either.
template <class M>
Wild WildMatch(const M &m, View<typename M::Ch> s, View<typename M::Ch> pat, bool whole, size_t *end) {
    using Ch = typename M::Ch;
    if (s.empty() || pat.empty()) return Wild::NoMatch;
    const Ch *sb = s.data(), *se = sb + s.size();
    const Ch *pb = pat.data(), *pe = pb + pat.size();
    const Ch *si = sb, *pi = pb;
    const Ch *starP = nullptr, *starS = nullptr;
    for (;;) {
        if (pi == pe) {
            if (!whole || si == se) { *end = (size_t)(si - sb); return Wild::Match; }
            if (!starP) return Wild::NoMatch;
            if (starS == se) return Wild::NoMatchFurther;
            starS += m.Len(starS, se);
            si = starS;
            pi = starP;
            continue;
        }
        if (*pi == Lit<Ch>('*')) {
            while (pi < pe && *pi == Lit<Ch>('*')) ++pi;
            if (pi == pe) { *end = s.size(); return Wild::Match; }
            starP = pi;
            starS = si;
            continue;
        }
        if (si == se) return starP ? Wild::NoMatchFurther : Wild::NoMatch;
        size_t sl = m.Len(si, se);
        size_t pl = m.Len(pi, pe);
        if (*pi == Lit<Ch>('?') || m.Key(pi, pl) == m.Key(si, sl)) {
            si += sl;
            pi += pl;
            continue;
        }
        if (!starP) return Wild::NoMatch;
        if (starS == se) return Wild::NoMatchFurther;
        starS += m.Len(starS, se);
        si = starS;
        pi = starP;
    }
}

// The first character index at or after `from` where the pattern matches as
// WildMatch (not whole) would, or kNone; `map` is the character map of `s`.
// Linear in the text for patterns without "?": the pattern is cut at its
// "*"s into pieces; the first piece must match at the place, and each later
// piece is taken at its first occurrence after the one before, which is
// what the backtracking of WildMatch comes to. A piece is found by a
// Knuth-Morris-Pratt search for its longest run without "?", the rest of the
// piece being checked where that run occurs. Once the pieces after the first
// cannot all be placed behind one place, they cannot behind any later one.
template <class M>
size_t WildIndex(const M &m, View<typename M::Ch> s, const CharMap<M> &map, View<typename M::Ch> pat, size_t from) {
    using Ch = typename M::Ch;
    constexpr int32_t kAny = -1;
    const size_t n = map.count();
    auto keyAt = [&](size_t i) {
        size_t off = map.at(i);
        return (int32_t)m.Key(s.data() + off, map.at(i + 1) - off);
    };
    struct Piece {
        size_t begin, len;  // in keys
        size_t a, l;        // the longest run without "?": offset in the piece and length
        size_t fail;        // its failure table, in fails
    };
    std::vector<int32_t> keys;
    std::vector<Piece> pieces;
    std::vector<uint32_t> fails;
    bool star = false;
    {
        size_t begin = 0;
        const Ch *p = pat.data(), *e = p + pat.size();
        auto close = [&] {
            Piece pc{begin, keys.size() - begin, 0, 0, fails.size()};
            for (size_t i = 0; i < pc.len;) {
                if (keys[begin + i] == kAny) { ++i; continue; }
                size_t j = i;
                while (j < pc.len && keys[begin + j] != kAny) ++j;
                if (j - i > pc.l) { pc.a = i; pc.l = j - i; }
                i = j;
            }
            const int32_t *run = keys.data() + begin + pc.a;
            fails.resize(fails.size() + pc.l);
            uint32_t *f = fails.data() + pc.fail;
            size_t k = 0;
            if (pc.l) f[0] = 0;
            for (size_t i = 1; i < pc.l; ++i) {
                while (k && run[i] != run[k]) k = f[k - 1];
                if (run[i] == run[k]) ++k;
                f[i] = (uint32_t)k;
            }
            // Empty pieces between "*"s place nothing.
            if (pc.len || pieces.empty()) pieces.push_back(pc);
            begin = keys.size();
        };
        while (p < e) {
            size_t l = m.Len(p, e);
            if (*p == Lit<Ch>('*')) {
                close();
                star = true;
            } else {
                keys.push_back(*p == Lit<Ch>('?') ? kAny : (int32_t)m.Key(p, l));
            }
            p += l;
        }
        close();
    }
    // The first place at or after x where piece `pc` matches.
    auto find = [&](const Piece &pc, size_t x) -> size_t {
        if (x > n || pc.len > n - x) return kNone;
        if (pc.l == 0) return x;  // only "?": any place with room
        const int32_t *pk = keys.data() + pc.begin, *run = pk + pc.a;
        const uint32_t *f = fails.data() + pc.fail;
        size_t end = n - pc.len + pc.a + pc.l;  // the run must end by here
        size_t k = 0;
        for (size_t i = x + pc.a; i < end; ++i) {
            int32_t key = keyAt(i);
            while (k && key != run[k]) k = f[k - 1];
            if (key == run[k]) ++k;
            if (k < pc.l) continue;
            size_t t = i + 1 - pc.l - pc.a;
            bool ok = true;
            for (size_t j = 0; ok && j < pc.len; ++j) {
                if (j == pc.a) j += pc.l;
                if (j < pc.len && pk[j] != kAny && pk[j] != keyAt(t + j)) ok = false;
            }
            if (ok) return t;
            k = f[k - 1];
        }
        return kNone;
    };
    size_t first = find(pieces[0], from);
    if (first == kNone || !star) return first;
    size_t x = first + pieces[0].len;
    for (size_t i = 1; i < pieces.size(); ++i) {
        size_t t = find(pieces[i], x);
        if (t == kNone) return kNone;
        x = t + pieces[i].len;
    }
    return first;
}

// ---------------------------------------------------------------------------
// Conversions by the engine's code page.

std::wstring ToWideText(UINT cp, std::string_view s);
std::string ToNarrowText(UINT cp, std::wstring_view s);

}  // namespace vorel::text
