// The string family: length, search, extraction, padding, replacement,
// cleaning, trimming, case, comparison, wildcards, character codes, hex
// text, code pages and ParseData. Each function is one template over the
// character model (text_common.h) and runs in its ANSI or UTF-16 form as the
// call selects.
#include "dispatch.h"
#include "errors.h"
#include "expression.h"
#include "heap.h"
#include "keyword_table.h"
#include "registry.h"
#include "text_common.h"
#include "tokenizer.h"
#include "values.h"
#include "variables.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vorel {

namespace {

using namespace text;

// Error numbers of this family (texts in the string table).
constexpr unsigned kErrStrFixLength = 1571;       // "StrFix: Invalid 'length'"
constexpr unsigned kErrStrCleanMatchCase = 1616;  // "StrClean: Invalid 'match-case' flag"
constexpr unsigned kErrStrCleanMode = 1617;       // "StrClean: Invalid 'mode'"
constexpr unsigned kErrStrCntStart = 1734;        // "StrCnt: Invalid 'start-pos'"
constexpr unsigned kErrStrCntEnd = 1735;          // "StrCnt: Invalid 'end-pos'"
constexpr unsigned kErrGetCodePage = 1763;        // "MyChrGetCodePage: Error getting code page"
constexpr unsigned kErrInvalidRequest = 1809;     // "Invalid request number"
constexpr unsigned kErrInvalidHex = 1819;         // "Invalid hex string"
constexpr unsigned kErrInvalidFlags = 1822;       // "Invalid flag(s)"
constexpr unsigned kErrInvalidValue = 1824;       // "Invalid value"
constexpr unsigned kErrFunctionFailed = 1825;     // "Function failed"
constexpr unsigned kErrInvalidStart = 1826;       // "Invalid 'start'"
constexpr unsigned kErrInvalidLength = 1827;      // "Invalid 'length'"
constexpr unsigned kErrStrCatSyntax = 2058;       // "StrCat: Function syntax error"
constexpr unsigned kErrNotString = 3056;          // "Variable could not be converted to string"
constexpr unsigned kErrNotUnicode = 3820;         // "Variable could not be converted to Unicode"

template <class M>
using ChOf = typename M::Ch;

// Copies `count` characters of `pat` (taken cyclically) to `out`.
template <class M>
void AppendCycled(const M &m, Str<ChOf<M>> &out, View<ChOf<M>> pat, size_t count) {
    if (!count || pat.empty()) return;
    if (!m.multi()) {
        size_t n = pat.size();
        out.reserve(out.size() + count);
        while (count >= n) { out.append(pat); count -= n; }
        out.append(pat.substr(0, count));
        return;
    }
    const auto *b = pat.data(), *e = b + pat.size(), *p = b;
    while (count--) {
        if (p == e) p = b;
        size_t l = m.Len(p, e);
        out.append(p, l);
        p += l;
    }
}

// ---------------------------------------------------------------------------
// Lengths.

void StrLen(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) {
        using Ch = ChOf<decltype(m)>;
        ValueSetInt(c, r, (int32_t)CountChars(m, Arg<Ch>(c, a[1])));
    });
}

void StrByteCount(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    int request = a[2].v.i;
    if (request < -1 || request > 1) { SetError(c, kErrInvalidRequest); return; }
    if (!u) {
        if (request != 1) { ValueSetInt(c, r, (int32_t)Arg<char>(c, a[1]).size()); return; }
        if (!ToWide(c, a[1])) { if (!Failed(c)) SetError(c, kErrNotUnicode); return; }
        ValueSetInt(c, r, (int32_t)(2 * Arg<wchar_t>(c, a[1]).size()));
        return;
    }
    if (request != 0) { ValueSetInt(c, r, (int32_t)(2 * Arg<wchar_t>(c, a[1]).size())); return; }
    if (!ToAnsi(c, a[1])) { if (!Failed(c)) SetError(c, kErrNotString); return; }
    ValueSetInt(c, r, (int32_t)Arg<char>(c, a[1]).size());
}

// ---------------------------------------------------------------------------
// Extraction and search.

template <class M>
void StrSubT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]);
    CharMap<M> map(m, s);
    int64_t n = (int64_t)map.count(), start = a[2].v.i, len = a[3].v.i;
    if (len == -1) len = n - start + 1;
    if (len > n - start + 1) len = n - start + 1;
    if (len <= 0 || start < 1 || start > n) { SetResult<Ch>(c, r, {}); return; }
    size_t from = map.at((size_t)start - 1), to = map.at((size_t)(start - 1 + len));
    SetResult<Ch>(c, r, s.substr(from, to - from));
}

void StrSub(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrSubT(c, m, a, r); });
}

// 1-based position of `sub` in `s` by the scan rules of StrIndex, or 0.
template <class M>
int32_t IndexOf(const M &m, View<ChOf<M>> s, View<ChOf<M>> sub, int32_t start, bool backward, bool fold) {
    using Ch = ChOf<M>;
    CharMap<M> map(m, s);
    int64_t n = (int64_t)map.count();
    int64_t st = start == 0 ? (backward ? n : 1) : start;
    if (st < 1 || st > n) return 0;
    if (sub.empty()) return (int32_t)st;
    Str<Ch> fs, fsub;
    View<Ch> hay = s, needle = sub;
    if (fold) {
        fs = Folded(m, s);
        fsub = Folded(m, sub);
        hay = fs;
        needle = fsub;
    }
    Finder<Ch> finder(needle);
    Bounds<M> bounds(m, s);
    if (!backward) {
        size_t at = finder.Next(hay, map.at((size_t)st - 1), hay.size(), bounds);
        return at == kNone ? 0 : (int32_t)(map.index(at) + 1);
    }
    // The last occurrence that lies wholly within characters 1..start.
    size_t last = finder.Last(hay, map.at((size_t)st), bounds);
    return last == kNone ? 0 : (int32_t)(map.index(last) + 1);
}

void StrIndex(Context *c, int id, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) {
        using Ch = ChOf<decltype(m)>;
        ValueSetInt(c, r, IndexOf(m, Arg<Ch>(c, a[1]), Arg<Ch>(c, a[2]), a[3].v.i, a[4].v.i != 0,
                                  id == kw::strindexnc));
    });
}

template <class M>
void StrScanT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]), delims = Arg<Ch>(c, a[2]);
    int64_t start = a[3].v.i;
    bool backward = a[4].v.i != 0;
    if (s.empty()) return;
    int64_t n = (int64_t)CountChars(m, s);
    if (start == 0) start = backward ? n : 1;
    if (start < 1 || start > n) return;
    if (delims.empty()) { ValueSetInt(c, r, (int32_t)start); return; }
    CharSet set(m, delims, false);
    const Ch *p = s.data(), *e = p + s.size();
    int64_t found = 0;
    for (int64_t pos = 1; p < e; ++pos) {
        size_t l = m.Len(p, e);
        if (backward && pos > start) break;
        if (pos >= start || backward) {
            if (set.Has(m, p, l)) {
                found = pos;
                if (!backward) break;
            }
        }
        p += l;
    }
    ValueSetInt(c, r, (int32_t)found);
}

void StrScan(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrScanT(c, m, a, r); });
}

// Positions of StrCnt count units, not characters.
template <class M>
void StrCntT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]), sub = Arg<Ch>(c, a[2]);
    if (s.empty() || sub.empty()) return;
    int64_t n = (int64_t)s.size(), sp = a[3].v.i, ep = a[4].v.i;
    bool exact = (a[5].v.i & 1) != 0;
    if (sp == 0) sp = 1;
    else if (sp == -1) sp = n;
    if (ep == 0) ep = 1;
    else if (ep == -1) ep = n;
    if (sp < 1 || sp > n) { SetError(c, kErrStrCntStart); return; }
    if (ep < 1 || ep > n) { SetError(c, kErrStrCntEnd); return; }
    if (ep < sp) std::swap(sp, ep);
    Str<Ch> fs, fsub;
    View<Ch> hay = s, needle = sub;
    if (!exact) {
        fs = Folded(m, s);
        fsub = Folded(m, sub);
        hay = fs;
        needle = fsub;
    }
    Finder<Ch> finder(needle);
    Bounds<M> bounds(m, s);
    int32_t count = 0;
    for (size_t at = finder.Next(hay, (size_t)sp - 1, hay.size(), bounds); at != kNone && (int64_t)at < ep;
         at = finder.Next(hay, at + needle.size(), hay.size(), bounds))
        ++count;
    ValueSetInt(c, r, count);
}

void StrCnt(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrCntT(c, m, a, r); });
}

// ---------------------------------------------------------------------------
// Replacement and cleaning.

template <class M>
void StrReplaceT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]), old = Arg<Ch>(c, a[2]), rep = Arg<Ch>(c, a[3]);
    if (s.empty() || old.empty()) { SetResult<Ch>(c, r, s); return; }
    Finder<Ch> finder(old);
    Bounds<M> bounds(m, s);
    Str<Ch> out;
    size_t done = 0;
    for (size_t at = finder.Next(s, 0, s.size(), bounds); at != kNone;
         at = finder.Next(s, done, s.size(), bounds)) {
        if (out.empty()) out.reserve(rep.size() > old.size() ? s.size() + s.size() / 4 : s.size());
        out.append(s.data() + done, at - done);
        out.append(rep);
        done = at + old.size();
    }
    if (done == 0) { SetResult<Ch>(c, r, s); return; }
    out.append(s.data() + done, s.size() - done);
    SetResult<Ch>(c, r, out);
}

void StrReplace(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrReplaceT(c, m, a, r); });
}

template <class M>
void StrCleanT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]), chars = Arg<Ch>(c, a[2]), rep = Arg<Ch>(c, a[3]);
    int32_t matchCase = a[4].v.i, mode = a[5].v.i;
    if (matchCase != 0 && matchCase != 1) { SetError(c, kErrStrCleanMatchCase); return; }
    if (mode != 1 && mode != 2) { SetError(c, kErrStrCleanMode); return; }
    CharSet set(m, chars, matchCase == 0);
    Str<Ch> out;
    out.reserve(s.size());
    const Ch *p = s.data(), *e = p + s.size();
    while (p < e) {
        size_t l = m.Len(p, e);
        bool listed = set.Has(m, p, l);
        if (listed == (mode == 1)) out.append(rep);
        else out.append(p, l);
        p += l;
    }
    SetResult<Ch>(c, r, out);
}

void StrClean(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrCleanT(c, m, a, r); });
}

// ---------------------------------------------------------------------------
// Filling and fixing to a length.

template <class M>
void StrFillT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]);
    int32_t len = a[2].v.i;
    if (len < 0) { SetError(c, kErrInvalidLength); return; }
    static const Ch space[] = {Lit<Ch>(' '), 0};
    if (s.empty()) s = View<Ch>(space, 1);
    // Whole copies of s and then a part of it cut at a character.
    CharMap<M> map(m, s);
    size_t chars = map.count(), copies = (size_t)len / chars, rest = (size_t)len % chars;
    uint64_t units = (uint64_t)copies * s.size() + map.at(rest);
    if (units > 0x7FFFFFF0u) { SetError(c, kErrOutOfStrings); return; }
    Ch *out = NewResult<Ch>(c, r, (size_t)units);
    if (!out) return;
    Ch *p = out;
    for (size_t i = 0; i < copies; ++i, p += s.size()) memcpy(p, s.data(), s.size() * sizeof(Ch));
    memcpy(p, s.data(), map.at(rest) * sizeof(Ch));
}

void StrFill(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrFillT(c, m, a, r); });
}

enum class FixKind { Chars, Bytes, Left, BytesLeft };

FixKind FixKindOf(int id) {
    switch (id) {
    case kw::strfixbytes: return FixKind::Bytes;
    case kw::strfixbytesl: return FixKind::BytesLeft;
    case kw::strfixleft:
    case kw::strfixcharsl: return FixKind::Left;
    default: return FixKind::Chars;
    }
}

// `count` units of `pad` taken cyclically, the last character replaced by a
// space when the cut would split it.
template <class M>
void AppendUnitsCycled(const M &m, Str<ChOf<M>> &out, View<ChOf<M>> pad, size_t count) {
    using Ch = ChOf<M>;
    while (count >= pad.size()) { out.append(pad); count -= pad.size(); }
    if (!count) return;
    size_t whole = StartAtOrBefore(m, pad, count);
    out.append(pad.substr(0, whole));
    out.append(count - whole, Lit<Ch>(' '));
}

template <class M>
void StrFixT(Context *c, const M &m, VorelValue *a, VorelValue &r, FixKind kind) {
    using Ch = ChOf<M>;
    View<Ch> base = Arg<Ch>(c, a[1]), pad = Arg<Ch>(c, a[2]);
    int64_t len = a[3].v.i;
    if (len < 0) { SetError(c, kErrStrFixLength); return; }
    if (len > 0x3FFFFFF0) { SetError(c, kErrOutOfStrings); return; }
    static const Ch space[] = {Lit<Ch>(' '), 0};
    if (pad.empty()) pad = View<Ch>(space, 1);
    // In UTF-16 a byte length stands for half as many code units.
    if constexpr (sizeof(Ch) == 2) {
        if (kind == FixKind::Bytes || kind == FixKind::BytesLeft) {
            kind = kind == FixKind::Bytes ? FixKind::Chars : FixKind::Left;
            len /= 2;
        }
    }
    Str<Ch> out;
    switch (kind) {
    case FixKind::Chars: {
        CharMap<M> map(m, base);
        if ((int64_t)map.count() >= len) { SetResult<Ch>(c, r, base.substr(0, map.at((size_t)len))); return; }
        out.assign(base);
        AppendCycled(m, out, pad, (size_t)len - map.count());
        break;
    }
    case FixKind::Left: {
        CharMap<M> map(m, base);
        size_t n = map.count();
        if ((int64_t)n > len) { SetResult<Ch>(c, r, base.substr(map.at(n - (size_t)len))); return; }
        AppendCycled(m, out, pad, (size_t)len - n);
        out.append(base);
        break;
    }
    case FixKind::Bytes: {
        if ((int64_t)base.size() >= len) {
            size_t whole = StartAtOrBefore(m, base, (size_t)len);
            out.assign(base.substr(0, whole));
            out.append((size_t)len - whole, Lit<Ch>(' '));
            break;
        }
        out.assign(base);
        AppendUnitsCycled(m, out, pad, (size_t)len - base.size());
        break;
    }
    case FixKind::BytesLeft: {
        if ((int64_t)base.size() > len) {
            // The last `len` bytes; a trail byte left without its lead becomes a space.
            size_t from = base.size() - (size_t)len;
            size_t start = StartAtOrBefore(m, base, from);
            if (start < from) {
                out.append(1, Lit<Ch>(' '));
                from = start + m.Len(base.data() + start, base.data() + base.size());
            }
            out.append(base.substr(from));
            break;
        }
        AppendUnitsCycled(m, out, pad, (size_t)len - base.size());
        out.append(base);
        break;
    }
    }
    SetResult<Ch>(c, r, out);
}

void StrFix(Context *c, int id, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrFixT(c, m, a, r, FixKindOf(id)); });
}

// StrInsert and StrOverlay exist in UTF-16 only (the engine always runs in
// Unicode mode here).
void StrInsert(Context *c, int id, int argc, VorelValue *a, VorelValue &r, bool) {
    View<wchar_t> base = Arg<wchar_t>(c, a[1]), add = Arg<wchar_t>(c, a[2]);
    View<wchar_t> fill = argc >= 3 ? Arg<wchar_t>(c, a[3]) : View<wchar_t>();
    if (fill.empty()) fill = L" ";
    int64_t start = argc >= 4 ? a[4].v.i : 1;
    int64_t len = argc >= 5 ? a[5].v.i : (int64_t)add.size();
    int64_t nb = (int64_t)base.size();
    if (start == -1) start = nb + 1;
    else if (start < 1) { SetError(c, kErrInvalidStart); return; }
    if (len < 0) { SetError(c, kErrInvalidLength); return; }
    bool overlay = id == kw::stroverlay;
    int64_t head = start - 1;
    int64_t tailFrom = std::min(overlay ? head + len : head, nb);
    if (head + len + (nb - tailFrom) > 0x3FFFFFF0) { SetError(c, kErrOutOfStrings); return; }
    Wide m = WideModel();
    Str<wchar_t> out;
    out.reserve((size_t)(head + len + (nb - tailFrom)));
    out.append(base.substr(0, (size_t)std::min(head, nb)));
    if (head > nb) AppendCycled(m, out, fill, (size_t)(head - nb));
    out.append(add.substr(0, (size_t)std::min<int64_t>(len, (int64_t)add.size())));
    if (len > (int64_t)add.size()) AppendCycled(m, out, fill, (size_t)(len - (int64_t)add.size()));
    out.append(base.substr((size_t)tailFrom));
    SetResult<wchar_t>(c, r, out);
}

// ---------------------------------------------------------------------------
// Trimming, case and comparison.

template <class M>
void StrTrimT(Context *c, const M &, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]);
    size_t b = 0, e = s.size();
    // Blanks are single bytes that never occur inside a double-byte character.
    while (b < e && IsBlank((uint16_t)s[b])) ++b;
    while (e > b && IsBlank((uint16_t)s[e - 1])) --e;
    SetResult<Ch>(c, r, s.substr(b, e - b));
}

void StrTrim(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrTrimT(c, m, a, r); });
}

void StrCase(Context *c, int id, int, VorelValue *a, VorelValue &r, bool u) {
    bool upper = id == kw::strupper;
    if (u) {
        View<wchar_t> s = Arg<wchar_t>(c, a[1]);
        wchar_t *out = NewResult<wchar_t>(c, r, s.size());
        if (!out || s.empty()) return;
        memcpy(out, s.data(), s.size() * sizeof(wchar_t));
        if (upper) CharUpperBuffW(out, (DWORD)s.size());
        else CharLowerBuffW(out, (DWORD)s.size());
        return;
    }
    Narrow m = NarrowModel(c);
    View<char> s = Arg<char>(c, a[1]);
    char *out = NewResult<char>(c, r, s.size());
    if (!out) return;
    const char *b = s.data(), *e = b + s.size();
    for (const char *p = b; p < e;) {
        size_t l = m.Len(p, e);
        if (l == 1) out[p - b] = upper ? m.Upper1(*p) : m.Lower1(*p);
        else memcpy(out + (p - b), p, l);
        p += l;
    }
}

void StrCmp(Context *c, int id, int, VorelValue *a, VorelValue &r, bool u) {
    bool fold = id == kw::stricmp;
    int k;
    if (u) {
        const wchar_t *x = HeapWStr(c, a[1].v.wstr), *y = HeapWStr(c, a[2].v.wstr);
        k = fold ? lstrcmpiW(x, y) : lstrcmpW(x, y);
    } else {
        // ANSI text is compared as the engine's code page reads it.
        std::wstring x = ToWideText(c->codePage, Arg<char>(c, a[1]));
        std::wstring y = ToWideText(c->codePage, Arg<char>(c, a[2]));
        k = fold ? lstrcmpiW(x.c_str(), y.c_str()) : lstrcmpW(x.c_str(), y.c_str());
    }
    ValueSetInt(c, r, k < 0 ? -1 : k > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Wildcards.

template <class M>
void StrIndexWildT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]), pat = Arg<Ch>(c, a[2]);
    int64_t start = a[3].v.i;
    if (s.empty()) return;
    if (start == 0) start = 1;
    CharMap<M> map(m, s);
    int64_t n = (int64_t)map.count();
    if (start < 1 || start > n) return;
    if (pat.empty()) { ValueSetInt(c, r, (int32_t)start); return; }
    size_t at = WildIndex(m, s, map, pat, (size_t)start - 1);
    if (at != kNone) ValueSetInt(c, r, (int32_t)(at + 1));
}

void StrIndexWild(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrIndexWildT(c, m, a, r); });
}

// StrLenWild (characters matched) and StrSubWild (the matched text).
template <class M>
void StrWildAtT(Context *c, const M &m, VorelValue *a, VorelValue &r, bool text) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]), pat = Arg<Ch>(c, a[2]);
    int64_t start = a[3].v.i;
    if (text) SetResult<Ch>(c, r, {});
    if (s.empty() || pat.empty()) return;
    CharMap<M> map(m, s);
    if (start < 0 || start > (int64_t)map.count()) return;
    if (start == 0) start = 1;
    size_t from = map.at((size_t)start - 1), end;
    if (WildMatch(m, s.substr(from), pat, false, &end) != Wild::Match) return;
    if (text) SetResult<Ch>(c, r, s.substr(from, end));
    else ValueSetInt(c, r, (int32_t)(map.index(from + end) - map.index(from)));
}

void StrLenWild(Context *c, int id, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { StrWildAtT(c, m, a, r, id == kw::strsubwild); });
}

// ---------------------------------------------------------------------------
// Character classes.

void StrTypeInfo(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    int32_t request = a[2].v.i;
    if (request == -1) {
        if (!ToInt(c, a[1], true)) {
            if (!Failed(c)) SetError(c, kErrInvalidValue);
            return;
        }
        static const char *const names[] = {"Upper", "Lower", "Digit", "Space", "Punct",
                                            "Cntrl", "Blank", "HexDg", "Alpha"};
        std::wstring out;
        for (int bit = 0; bit < 9; ++bit) {
            if (!(a[1].v.i & (1 << bit))) continue;
            if (!out.empty()) out += L' ';
            for (const char *p = names[bit]; *p; ++p) out += (wchar_t)*p;
        }
        SetResult<wchar_t>(c, r, out);
        return;
    }
    if (request != 0 && request != 1) { SetError(c, kErrInvalidFlags); return; }
    if (!ToWide(c, a[1])) { if (!Failed(c)) SetError(c, kErrNotUnicode); return; }
    View<wchar_t> s = Arg<wchar_t>(c, a[1]);
    WORD acc = 0;
    if (!s.empty()) {
        std::vector<WORD> types(s.size());
        if (!GetStringTypeExW(LOCALE_SYSTEM_DEFAULT, CT_CTYPE1, s.data(), (int)s.size(), types.data())) {
            SetError(c, kErrFunctionFailed);
            AddExtraInfo(c, "GetStringTypeExW");
            return;
        }
        acc = request == 0 ? 0xFFFF : 0;
        for (WORD t : types) acc = request == 0 ? (WORD)(acc & t) : (WORD)(acc | t);
    }
    wchar_t buf[16];
    swprintf(buf, 16, L"%u", (unsigned)acc);
    SetResult<wchar_t>(c, r, View<wchar_t>(buf));
}

// ---------------------------------------------------------------------------
// Character codes and hex text.

void Char2Num(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    Narrow m = NarrowModel(c);
    View<char> s = Arg<char>(c, a[1]);
    if (s.empty()) return;
    ValueSetInt(c, r, (int32_t)m.Code(s.data(), m.Len(s.data(), s.data() + s.size())));
}

void Num2Char(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    Narrow m = NarrowModel(c);
    int32_t n = a[1].v.i;
    char low = (char)(n % 256), high = (char)((n / 256) % 256);
    char buf[2] = {high, low};
    // A byte 0 ends the text; a lead byte is never left without its trail.
    if (!low) SetResult<char>(c, r, {});
    else if (m.multi() && m.IsLead(high)) SetResult<char>(c, r, View<char>(buf, 2));
    else SetResult<char>(c, r, View<char>(buf + 1, 1));
}

int HexDigit(uint32_t ch) {
    if (ch >= '0' && ch <= '9') return (int)ch - '0';
    if (ch >= 'a' && ch <= 'f') return (int)ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return (int)ch - 'A' + 10;
    return -1;
}

// Reads `width` hex digits at p; -1 when one is not a hex digit.
int32_t HexValue(const char *p, int width) {
    int32_t v = 0;
    for (int i = 0; i < width; ++i) {
        int d = HexDigit((uint8_t)p[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

void ChrStringToHex(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    View<char> s = Arg<char>(c, a[1]);
    char *out = NewResult<char>(c, r, s.size() * 2);
    if (!out) return;
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < s.size(); ++i) {
        out[2 * i] = digits[(uint8_t)s[i] >> 4];
        out[2 * i + 1] = digits[(uint8_t)s[i] & 15];
    }
}

void ChrHexToString(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    View<char> s = Arg<char>(c, a[1]);
    if (s.size() % 2) { SetError(c, kErrInvalidHex); return; }
    std::string out(s.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        int32_t v = HexValue(s.data() + 2 * i, 2);
        if (v < 0) { SetError(c, kErrInvalidHex); return; }
        out[i] = (char)v;
    }
    SetResult<char>(c, r, out);
}

void ChrUnicodeToHex(Context *c, int, int argc, VorelValue *a, VorelValue &r, bool) {
    View<wchar_t> s = Arg<wchar_t>(c, a[1]);
    bool highFirst = argc >= 2 && a[2].v.i != 0;
    char *out = NewResult<char>(c, r, s.size() * 4);
    if (!out) return;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned u = (uint16_t)s[i];
        if (!highFirst) u = (u >> 8) | ((u & 0xFF) << 8);
        char buf[8];
        snprintf(buf, sizeof buf, "%04X", u);
        memcpy(out + 4 * i, buf, 4);
    }
}

void ChrHexToUnicode(Context *c, int, int argc, VorelValue *a, VorelValue &r, bool) {
    View<char> s = Arg<char>(c, a[1]);
    bool highFirst = argc >= 2 && a[2].v.i != 0;
    if (s.size() % 4) { SetError(c, kErrInvalidHex); return; }
    std::wstring out(s.size() / 4, L'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        int32_t v = HexValue(s.data() + 4 * i, 4);
        if (v < 0) { SetError(c, kErrInvalidHex); return; }
        if (!highFirst) v = (v >> 8) | ((v & 0xFF) << 8);
        out[i] = (wchar_t)v;
    }
    SetResult<wchar_t>(c, r, out);
}

void ChrStringToUnicode(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    SetResult<wchar_t>(c, r, Arg<wchar_t>(c, a[1]));
}

void ChrUnicodeToString(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    SetResult<char>(c, r, ToNarrowText(c->codePage, Arg<wchar_t>(c, a[1])));
}

// ---------------------------------------------------------------------------
// Code pages.

void ChrGetCodePage(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    int32_t request = a[1].v.i;
    if (request == 0) { ValueSetInt(c, r, (int32_t)ResolveCodePage(c->codePage)); return; }
    if (request != 1 && request != 2) { SetError(c, kErrInvalidRequest); return; }
    LCID locale = request == 1 ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT;
    char buf[16];
    if (!GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf)) {
        SetError(c, kErrGetCodePage);
        return;
    }
    ValueSetInt(c, r, atoi(buf));
}

// A code page that cannot convert text is refused, so that no later
// conversion fails without a word.
void ChrSetCodePage(Context *c, int, int, VorelValue *a, VorelValue &r, bool) {
    int32_t cp = a[1].v.i;
    if (cp < 0 || !UsableCodePage((UINT)cp)) { SetError(c, kErrInvalidValue); return; }
    ValueSetInt(c, r, (int32_t)ResolveCodePage(c->codePage));
    c->codePage = (UINT)cp;
}

// ---------------------------------------------------------------------------
// ParseData.

// The name a script running in the current frame uses for `name`.
std::string ScriptVarName(Context *c, const char *name) {
    if (c->curFrame == 0) return name;
    char buf[kNameMax + 2];
    snprintf(buf, sizeof buf, "?%02x__%s", c->curFrame & 0xFF, name);
    return buf;
}

// Drops param1..paramN that exist in the current table (one pass over it,
// whatever N is).
void DropParams(Context *c, int32_t count) {
    if (count < 1) return;
    std::string prefix = ScriptVarName(c, "param");
    VarFrame &f = CurFrame(c);
    if (!f.vars) return;
    for (uint16_t s = 1; s < f.used; ++s) {
        VorelVarRecord &rec = f.vars[s];
        if (!rec.v.kind || strncmp(rec.name, prefix.c_str(), prefix.size()) != 0) continue;
        const char *d = rec.name + prefix.size();
        if (*d < '1' || *d > '9') continue;
        int64_t k = 0;
        for (; *d >= '0' && *d <= '9' && k <= count; ++d) k = k * 10 + (*d - '0');
        if (*d == 0 && k >= 1 && k <= count) DropSlot(c, s);
    }
}

template <class M>
void ParseDataT(Context *c, const M &m, VorelValue *a, VorelValue &r) {
    using Ch = ChOf<M>;
    View<Ch> s = Arg<Ch>(c, a[1]);
    std::string param0 = ScriptVarName(c, "param0");
    uint16_t slot = LookupVar(c, param0.c_str());
    int32_t old = 0;
    if (slot != kNoSlot && (Vars(c)[slot].v.kind & VK_INT)) old = Vars(c)[slot].v.i;
    DropParams(c, old);
    if (!SetVarInt(c, param0.c_str(), 0)) return;
    // Words are runs of non-blanks; a quote (" ' `) starts a part that runs
    // to the same quote, a doubled quote inside it standing for one.
    std::vector<Str<Ch>> words;
    const Ch *p = s.data(), *e = p + s.size();
    for (;;) {
        while (p < e && IsBlank((uint16_t)*p)) ++p;
        if (p == e) break;
        Str<Ch> w;
        while (p < e && !IsBlank((uint16_t)*p)) {
            Ch q = *p;
            if (q == Lit<Ch>('"') || q == Lit<Ch>('\'') || q == Lit<Ch>('`')) {
                for (++p; p < e; ) {
                    if (*p == q) {
                        if (p + 1 < e && p[1] == q) { w += q; p += 2; continue; }
                        ++p;
                        break;
                    }
                    size_t l = m.Len(p, e);
                    w.append(p, l);
                    p += l;
                }
                continue;
            }
            size_t l = m.Len(p, e);
            w.append(p, l);
            p += l;
        }
        words.push_back(std::move(w));
    }
    for (size_t i = 0; i < words.size(); ++i) {
        char name[16];
        snprintf(name, sizeof name, "param%u", (unsigned)(i + 1));
        uint16_t vs = CreateVar(c, ScriptVarName(c, name).c_str(), false);
        if (vs == kNoSlot) return;
        VorelValue v;
        ValueClear(v);
        if (!SetResult<Ch>(c, v, words[i])) return;
        AssignVarMove(c, vs, v);
    }
    if (!SetVarInt(c, param0.c_str(), (int32_t)words.size())) return;
    ValueSetInt(c, r, (int32_t)words.size());
}

void ParseData(Context *c, int, int, VorelValue *a, VorelValue &r, bool u) {
    InForm(c, u, [&](auto m) { ParseDataT(c, m, a, r); });
}

// ---------------------------------------------------------------------------
// StrCat reads its own list: "(" is the current token on entry and ")" on
// return. The arguments are evaluated first; the result is UTF-16 when any
// of them is a UTF-16 string or a COM object, and every argument is then
// converted to that form. The length of a line bounds the number of
// arguments.
class ValueList {
public:
    explicit ValueList(Context *c) : c_(c) {}
    ~ValueList() {
        for (auto &v : items_) ValueRelease(c_, v);
    }
    VorelValue &Add() {
        items_.emplace_back();
        ValueClear(items_.back());
        return items_.back();
    }
    std::vector<VorelValue> &items() { return items_; }

private:
    Context *c_;
    std::vector<VorelValue> items_;
};

bool IsToken(Context *c, int id) { return c->tokClass == TC_KEYWORD && c->tokId == id; }

template <class Ch>
void JoinInto(Context *c, std::vector<VorelValue> &items, VorelValue &r) {
    size_t total = 0;
    for (auto &v : items) total += Arg<Ch>(c, v).size();
    Ch *out = NewResult<Ch>(c, r, total);
    if (!out) return;
    for (auto &v : items) {
        View<Ch> s = Arg<Ch>(c, v);
        if (!s.empty()) memcpy(out, s.data(), s.size() * sizeof(Ch));
        out += s.size();
    }
}

void StrCat(Context *c, int, int, VorelValue *, VorelValue &r, bool) {
    ValueList args(c);
    GetToken(c);
    if (Failed(c)) return;
    if (!IsToken(c, kw::op_rparen)) {
        for (;;) {
            VorelValue &v = args.Add();
            ProcessSubExpression(c, v, 0, 0, nullptr);
            if (Failed(c)) return;
            if (IsToken(c, kw::op_rparen)) break;
            if (!IsToken(c, kw::op_comma)) { SetError(c, kErrStrCatSyntax); return; }
            GetToken(c);
            if (Failed(c)) return;
            if (IsToken(c, kw::op_rparen)) { SetError(c, kErrStrCatSyntax); return; }
        }
    }
    bool wide = false;
    for (auto &v : args.items())
        if (v.v.kind & (VK_WSTRING | VK_OBJECT)) wide = true;
    for (auto &v : args.items()) {
        if (wide ? ToWide(c, v) : ToAnsi(c, v)) continue;
        if (!Failed(c)) SetError(c, kErrNotString);
        return;
    }
    if (wide) JoinInto<wchar_t>(c, args.items(), r);
    else JoinInto<char>(c, args.items(), r);
}

}  // namespace

const BuiltinEntry kStringFunctions[] = {
    {kw::char2num, Guarded<Char2Num>},
    {kw::chrgetcodepage, Guarded<ChrGetCodePage>},
    {kw::chrhextostring, Guarded<ChrHexToString>},
    {kw::chrhextounicode, Guarded<ChrHexToUnicode>},
    {kw::chrsetcodepage, Guarded<ChrSetCodePage>},
    {kw::chrstringtohex, Guarded<ChrStringToHex>},
    {kw::chrstringtounicode, Guarded<ChrStringToUnicode>},
    {kw::chrunicodetohex, Guarded<ChrUnicodeToHex>},
    {kw::chrunicodetostring, Guarded<ChrUnicodeToString>},
    {kw::num2char, Guarded<Num2Char>},
    {kw::parsedata, Guarded<ParseData>},
    {kw::strbytecount, Guarded<StrByteCount>},
    {kw::strcat, Guarded<StrCat, kErrAllocLock>},
    {kw::strcharcount, Guarded<StrLen>},
    {kw::strclean, Guarded<StrClean, kErrAllocLock>},
    {kw::strcmp, Guarded<StrCmp>},
    {kw::strcnt, Guarded<StrCnt>},
    {kw::strfill, Guarded<StrFill, kErrAllocLock>},
    {kw::strfix, Guarded<StrFix>},
    {kw::strfixbytes, Guarded<StrFix>},
    {kw::strfixbytesl, Guarded<StrFix>},
    {kw::strfixchars, Guarded<StrFix>},
    {kw::strfixcharsl, Guarded<StrFix>},
    {kw::strfixleft, Guarded<StrFix>},
    {kw::stricmp, Guarded<StrCmp>},
    {kw::strindex, Guarded<StrIndex>},
    {kw::strindexnc, Guarded<StrIndex>},
    {kw::strindexwild, Guarded<StrIndexWild>},
    {kw::strinsert, Guarded<StrInsert>},
    {kw::strlen, Guarded<StrLen>},
    {kw::strlenwild, Guarded<StrLenWild>},
    {kw::strlower, Guarded<StrCase>},
    {kw::stroverlay, Guarded<StrInsert>},
    {kw::strreplace, Guarded<StrReplace>},
    {kw::strscan, Guarded<StrScan>},
    {kw::strsub, Guarded<StrSub>},
    {kw::strsubwild, Guarded<StrLenWild>},
    {kw::strtrim, Guarded<StrTrim>},
    {kw::strtypeinfo, Guarded<StrTypeInfo, kErrAllocLock>},
    {kw::strupper, Guarded<StrCase>},
};

VOREL_BUILTIN_FAMILY(strings, kStringFunctions);

}  // namespace vorel
