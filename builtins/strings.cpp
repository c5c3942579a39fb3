// The string family: length, search, extraction, padding, replacement,
// cleaning, trimming, case, comparison, wildcards, character codes, hex
// text, code pages and ParseData. Each function is one template over the
// character model (text_common.h) and runs in its ANSI or UTF-16 form as the
// call selects.
#include "kit.h"
#include "errors.h"
#include "expression.h"
#include "heap.h"
#include "keyword_table.h"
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

template <class M>
using ChOf = typename M::Ch;

// Copies `count` characters of `pat` (taken cyclically) to `out`.
template <class M>
void AppendCycled(const M &m, Str<ChOf<M>> &out, View<ChOf<M>> pat, size_t count) {
    // An empty count or an empty pattern appends nothing. When every unit is a character, whole
    // copies are appended and then a prefix, so "ab" with count 5 gives "ababa". Otherwise the
    // pattern is walked one character at a time with m.Len, wrapping back to its start at the end.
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

void StrLen(Call &k) {
    // strcharcount is routed here as well. CountChars counts characters in whichever form the call
    // selected.
    InForm(k.c, k.wide, [&](auto m) {
        using Ch = ChOf<decltype(m)>;
        k.SetInt((int32_t)CountChars(m, k.Text<Ch>(1)));
    });
}

void StrByteCount(Call &k) {
    Context *c = k.c;
    int request = k.Int(2);
    // Request must be -1, 0 or 1. In an ANSI call, 1 asks for the UTF-16 byte count and the other
    // two give the ANSI size. In a UTF-16 call, 0 asks for the ANSI size and the other two give
    // two bytes per unit. For example, ANSI "abc" with request 1 gives 6.
    if (request < -1 || request > 1) { k.Fail(msg::InvalidRequest); return; }
    if (!k.wide) {
        if (request != 1) { k.SetInt((int32_t)k.Text<char>(1).size()); return; }
        if (!ToWide(c, k.args[1])) { k.FailOnce(msg::NotConvertibleToUnicode); return; }
        k.SetInt((int32_t)(2 * k.Text<wchar_t>(1).size()));
        return;
    }
    if (request != 0) { k.SetInt((int32_t)(2 * k.Text<wchar_t>(1).size())); return; }
    if (!ToAnsi(c, k.args[1])) { k.FailOnce(msg::NotConvertibleToString); return; }
    k.SetInt((int32_t)k.Text<char>(1).size());
}

// ---------------------------------------------------------------------------
// Extraction and search.

template <class M>
void StrSubT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    // Start is a 1-based character number and length -1 means up to the end. A length past the end
    // is clipped, so "hello" with start 2 and length 10 gives "ello". A start outside 1..n gives
    // empty text. CharMap turns character numbers into unit offsets, with map.at(count) used as
    // the end offset.
    View<Ch> s = k.Text<Ch>(1);
    CharMap<M> map(m, s);
    int64_t n = (int64_t)map.count(), start = k.Int(2), len = k.Int(3);
    if (len == -1) len = n - start + 1;
    if (len > n - start + 1) len = n - start + 1;
    if (len <= 0 || start < 1 || start > n) { k.SetText<Ch>({}); return; }
    size_t from = map.at((size_t)start - 1), to = map.at((size_t)(start - 1 + len));
    k.SetText<Ch>(s.substr(from, to - from));
}

// 1-based position of `sub` in `s` by the scan rules of StrIndex, or 0.
template <class M>
int32_t IndexOf(const M &m, View<ChOf<M>> s, View<ChOf<M>> sub, int32_t start, bool backward, bool fold) {
    using Ch = ChOf<M>;
    CharMap<M> map(m, s);
    int64_t n = (int64_t)map.count();
    // Start 0 means the first character going forward and the last going backward. An empty needle
    // matches at the start position itself.
    int64_t st = start == 0 ? (backward ? n : 1) : start;
    if (st < 1 || st > n) return 0;
    if (sub.empty()) return (int32_t)st;
    Str<Ch> fs, fsub;
    View<Ch> hay = s, needle = sub;
    // When folding, both texts are searched in folded copies, but Bounds is built on the original
    // text so that matches still land on its character boundaries.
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
        // The unit offset of the match is mapped back to a 1-based character number.
        return at == kNone ? 0 : (int32_t)(map.index(at) + 1);
    }
    // The last occurrence that lies wholly within characters 1..start.
    size_t last = finder.Last(hay, map.at((size_t)st), bounds);
    return last == kNone ? 0 : (int32_t)(map.index(last) + 1);
}

void StrIndex(Call &k) {
    InForm(k.c, k.wide, [&](auto m) {
        using Ch = ChOf<decltype(m)>;
        // A non-zero fourth argument searches backward, and the strindexnc keyword folds case.
        k.SetInt(IndexOf(m, k.Text<Ch>(1), k.Text<Ch>(2), k.Int(3), k.Int(4) != 0,
                                  k.id == kw::strindexnc));
    });
}

// Returns the 1-based character number of a character found in the delimiter set. Going forward it
// is the first one at or after start. Going backward it is the last one in 1..start. Empty text or
// a start out of range leaves the result unset, and empty delimiters return start itself. For
// example, "a,b,c" with "," and start 0 backward uses start 5 and finds 4.
template <class M>
void StrScanT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    View<Ch> s = k.Text<Ch>(1), delims = k.Text<Ch>(2);
    int64_t start = k.Int(3);
    bool backward = k.Int(4) != 0;
    if (s.empty()) return;
    int64_t n = (int64_t)CountChars(m, s);
    if (start == 0) start = backward ? n : 1;
    if (start < 1 || start > n) return;
    if (delims.empty()) { k.SetInt((int32_t)start); return; }
    CharSet set(m, delims, false);
    const Ch *p = s.data(), *e = p + s.size();
    int64_t found = 0;
    for (int64_t pos = 1; p < e; ++pos) {
        size_t l = m.Len(p, e);
        // Going backward the scan always runs from character 1 and stops after start, keeping the
        // last hit it saw.
        if (backward && pos > start) break;
        if (pos >= start || backward) {
            if (set.Has(m, p, l)) {
                found = pos;
                if (!backward) break;
            }
        }
        p += l;
    }
    k.SetInt((int32_t)found);
}

// Positions of StrCnt count units, not characters.
template <class M>
void StrCntT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    View<Ch> s = k.Text<Ch>(1), sub = k.Text<Ch>(2);
    if (s.empty() || sub.empty()) return;
    // Positions are unit offsets. 0 and -1 stand for the first and last unit, and a start after
    // the end is swapped with it. Bit 0 of the fifth argument asks for an exact-case match;
    // otherwise both texts are folded.
    int64_t n = (int64_t)s.size(), sp = k.Int(3), ep = k.Int(4);
    bool exact = (k.Int(5) & 1) != 0;
    if (sp == 0) sp = 1;
    else if (sp == -1) sp = n;
    if (ep == 0) ep = 1;
    else if (ep == -1) ep = n;
    if (sp < 1 || sp > n) { k.Fail(msg::StrCntStart); return; }
    if (ep < 1 || ep > n) { k.Fail(msg::StrCntEnd); return; }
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
    // Each search resumes after the previous match, so matches do not overlap: "aaaa" with "aa"
    // over 1..4 counts 2. A match counts when its 0-based offset is below ep, meaning it starts at
    // or before unit ep.
    for (size_t at = finder.Next(hay, (size_t)sp - 1, hay.size(), bounds); at != kNone && (int64_t)at < ep;
         at = finder.Next(hay, at + needle.size(), hay.size(), bounds))
        ++count;
    k.SetInt(count);
}

// ---------------------------------------------------------------------------
// Replacement and cleaning.

template <class M>
void StrReplaceT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    // Empty text or an empty search string returns the text unchanged. Matches are replaced left
    // to right, without overlap, and each new search resumes after the last match.
    View<Ch> s = k.Text<Ch>(1), old = k.Text<Ch>(2), rep = k.Text<Ch>(3);
    if (s.empty() || old.empty()) { k.SetText<Ch>(s); return; }
    Finder<Ch> finder(old);
    Bounds<M> bounds(m, s);
    Str<Ch> out;
    size_t done = 0;
    for (size_t at = finder.Next(s, 0, s.size(), bounds); at != kNone;
         at = finder.Next(s, done, s.size(), bounds)) {
        // When the replacement is longer than the search string, the buffer is reserved a quarter
        // larger than the text.
        if (out.empty()) out.reserve(rep.size() > old.size() ? s.size() + s.size() / 4 : s.size());
        out.append(s.data() + done, at - done);
        out.append(rep);
        done = at + old.size();
    }
    // done is still 0 only when nothing matched, since the search string is non-empty; the
    // original text is then returned as it is.
    if (done == 0) { k.SetText<Ch>(s); return; }
    out.append(s.data() + done, s.size() - done);
    k.SetText<Ch>(out);
}

// matchCase must be 0 (case folded) or 1, and mode must be 1 or 2. Mode 1 replaces each listed
// character with the whole replacement text; mode 2 replaces each unlisted one. An empty
// replacement deletes them, so "a-b" with "-", "" and mode 1 gives "ab".
template <class M>
void StrCleanT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    View<Ch> s = k.Text<Ch>(1), chars = k.Text<Ch>(2), rep = k.Text<Ch>(3);
    int32_t matchCase = k.Int(4), mode = k.Int(5);
    if (matchCase != 0 && matchCase != 1) { k.Fail(msg::StrCleanMatchCase); return; }
    if (mode != 1 && mode != 2) { k.Fail(msg::StrCleanMode); return; }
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
    k.SetText<Ch>(out);
}

// ---------------------------------------------------------------------------
// Filling and fixing to a length.

template <class M>
void StrFillT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    // Builds a result of len characters by repeating s, and empty s stands for one space. For
    // "abc" with length 7 there are 2 copies and 1 more character: "abcabca". Length 0 gives empty
    // text.
    View<Ch> s = k.Text<Ch>(1);
    int32_t len = k.Int(2);
    if (len < 0) { k.Fail(msg::InvalidLength); return; }
    static const Ch space[] = {Lit<Ch>(' '), 0};
    if (s.empty()) s = View<Ch>(space, 1);
    // Whole copies of s and then a part of it cut at a character.
    CharMap<M> map(m, s);
    size_t chars = map.count(), copies = (size_t)len / chars, rest = (size_t)len % chars;
    uint64_t units = (uint64_t)copies * s.size() + map.at(rest);
    // The unit count is checked against the string limit before allocating. The buffer from
    // NewText is filled in place, and a null buffer ends the call.
    if (units > 0x7FFFFFF0u) { k.Fail(msg::OutOfStringMemory); return; }
    Ch *out = k.NewText<Ch>((size_t)units);
    if (!out) return;
    Ch *p = out;
    for (size_t i = 0; i < copies; ++i, p += s.size()) memcpy(p, s.data(), s.size() * sizeof(Ch));
    memcpy(p, s.data(), map.at(rest) * sizeof(Ch));
}

enum class FixKind { Chars, Bytes, Left, BytesLeft };

// strfix, strfixchars and any other keyword fall to Chars, and strfixleft shares Left with
// strfixcharsl.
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
    // StartAtOrBefore finds where the character covering the cut offset begins, and the units of
    // that split character are written as spaces. For example, pad "aXY", where XY is one
    // character, with count 2 gives "a" plus one space.
    while (count >= pad.size()) { out.append(pad); count -= pad.size(); }
    if (!count) return;
    size_t whole = StartAtOrBefore(m, pad, count);
    out.append(pad.substr(0, whole));
    out.append(count - whole, Lit<Ch>(' '));
}

// The kind comes from the keyword. Length must be 0..0x3FFFFFF0, and an empty pad stands for one
// space. Chars cuts to len characters or pads after: "ab" with "xy" and 5 gives "abxyx". Left
// keeps the last len characters or pads before: "xyxab". Bytes cuts at len units, with any split
// character turned into spaces. BytesLeft keeps the last len units.
template <class M>
void StrFixT(Call &k, const M &m) {
    FixKind kind = FixKindOf(k.id);
    using Ch = ChOf<M>;
    View<Ch> base = k.Text<Ch>(1), pad = k.Text<Ch>(2);
    int64_t len = k.Int(3);
    if (len < 0) { k.Fail(msg::StrFixLength); return; }
    if (len > 0x3FFFFFF0) { k.Fail(msg::OutOfStringMemory); return; }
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
        if ((int64_t)map.count() >= len) { k.SetText<Ch>(base.substr(0, map.at((size_t)len))); return; }
        out.assign(base);
        AppendCycled(m, out, pad, (size_t)len - map.count());
        break;
    }
    case FixKind::Left: {
        CharMap<M> map(m, base);
        size_t n = map.count();
        if ((int64_t)n > len) { k.SetText<Ch>(base.substr(map.at(n - (size_t)len))); return; }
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
            // The cut fell inside a character, so one space replaces that character and the copy
            // resumes after it.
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
    k.SetText<Ch>(out);
}

// StrInsert and StrOverlay exist in UTF-16 only (the engine always runs in
// Unicode mode here).
void StrInsert(Call &k) {
    // Works in UTF-16 units. The fill defaults to a space, the start to 1 (-1 means just after the
    // end), and the length to the length of add. Insert keeps all of base; overlay replaces len
    // units of it. For "abc" with "XY" at 2, insert gives "aXYbc" and overlay gives "aXY". A start
    // past the end is reached with fill, so start 6 gives "abc  XY". An add shorter than len is
    // padded with fill.
    View<wchar_t> base = k.Text<wchar_t>(1), add = k.Text<wchar_t>(2);
    View<wchar_t> fill = k.argc >= 3 ? k.Text<wchar_t>(3) : View<wchar_t>();
    if (fill.empty()) fill = L" ";
    int64_t start = k.argc >= 4 ? k.Int(4) : 1;
    int64_t len = k.argc >= 5 ? k.Int(5) : (int64_t)add.size();
    int64_t nb = (int64_t)base.size();
    if (start == -1) start = nb + 1;
    else if (start < 1) { k.Fail(msg::InvalidStart); return; }
    if (len < 0) { k.Fail(msg::InvalidLength); return; }
    bool overlay = k.id == kw::stroverlay;
    int64_t head = start - 1;
    int64_t tailFrom = std::min(overlay ? head + len : head, nb);
    if (head + len + (nb - tailFrom) > 0x3FFFFFF0) { k.Fail(msg::OutOfStringMemory); return; }
    Wide m = WideModel();
    Str<wchar_t> out;
    out.reserve((size_t)(head + len + (nb - tailFrom)));
    out.append(base.substr(0, (size_t)std::min(head, nb)));
    if (head > nb) AppendCycled(m, out, fill, (size_t)(head - nb));
    out.append(add.substr(0, (size_t)std::min<int64_t>(len, (int64_t)add.size())));
    if (len > (int64_t)add.size()) AppendCycled(m, out, fill, (size_t)(len - (int64_t)add.size()));
    out.append(base.substr((size_t)tailFrom));
    k.SetText<wchar_t>(out);
}

// ---------------------------------------------------------------------------
// Trimming, case and comparison.

template <class M>
void StrTrimT(Call &k, const M &) {
    using Ch = ChOf<M>;
    // Removes blank units only from the two ends; blanks inside the text stay.
    View<Ch> s = k.Text<Ch>(1);
    size_t b = 0, e = s.size();
    // Blanks are single bytes that never occur inside a double-byte character.
    while (b < e && IsBlank((uint16_t)s[b])) ++b;
    while (e > b && IsBlank((uint16_t)s[e - 1])) --e;
    k.SetText<Ch>(s.substr(b, e - b));
}

void StrCase(Call &k) {
    Context *c = k.c;
    bool upper = k.id == kw::strupper;
    // UTF-16 text is copied and then case-mapped in place. Empty text still gets its empty result
    // before returning.
    if (k.wide) {
        View<wchar_t> s = k.Text<wchar_t>(1);
        wchar_t *out = k.NewText<wchar_t>(s.size());
        if (!out || s.empty()) return;
        memcpy(out, s.data(), s.size() * sizeof(wchar_t));
        if (upper) CharUpperBuffW(out, (DWORD)s.size());
        else CharLowerBuffW(out, (DWORD)s.size());
        return;
    }
    Narrow m = NarrowModel(c);
    View<char> s = k.Text<char>(1);
    char *out = k.NewText<char>(s.size());
    if (!out) return;
    // Only single-unit characters are case-mapped through the model; double-byte characters are
    // copied unchanged.
    const char *b = s.data(), *e = b + s.size();
    for (const char *p = b; p < e;) {
        size_t l = m.Len(p, e);
        if (l == 1) out[p - b] = upper ? m.Upper1(*p) : m.Lower1(*p);
        else memcpy(out + (p - b), p, l);
        p += l;
    }
}

void StrCmp(Call &k) {
    Context *c = k.c;
    // stricmp compares without case. The result is reduced to -1, 0 or 1.
    bool fold = k.id == kw::stricmp;
    int cmp;
    if (k.wide) {
        const wchar_t *x = k.WChars(1), *y = k.WChars(2);
        cmp = fold ? lstrcmpiW(x, y) : lstrcmpW(x, y);
    } else {
        // ANSI text is compared as the engine's code page reads it.
        std::wstring x = ToWideText(c->codePage, k.Text<char>(1));
        std::wstring y = ToWideText(c->codePage, k.Text<char>(2));
        cmp = fold ? lstrcmpiW(x.c_str(), y.c_str()) : lstrcmpW(x.c_str(), y.c_str());
    }
    k.SetInt(cmp < 0 ? -1 : cmp > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Wildcards.

template <class M>
void StrIndexWildT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    // Start 0 means 1. Empty text or a start out of range leaves the result unset, and an empty
    // pattern returns start. WildIndex takes and returns a 0-based character index, which is
    // returned 1-based.
    View<Ch> s = k.Text<Ch>(1), pat = k.Text<Ch>(2);
    int64_t start = k.Int(3);
    if (s.empty()) return;
    if (start == 0) start = 1;
    CharMap<M> map(m, s);
    int64_t n = (int64_t)map.count();
    if (start < 1 || start > n) return;
    if (pat.empty()) { k.SetInt((int32_t)start); return; }
    size_t at = WildIndex(m, s, map, pat, (size_t)start - 1);
    if (at != kNone) k.SetInt((int32_t)(at + 1));
}

// StrLenWild (characters matched) and StrSubWild (the matched text).
template <class M>
void StrWildAtT(Call &k, const M &m) {
    // The empty text is set first, so StrSubWild gives "" whenever no match is found. Start is
    // checked before 0 is turned into 1. The match is anchored at the start character and end is
    // its length in units. StrLenWild turns that length into characters through the map.
    bool text = k.id == kw::strsubwild;
    using Ch = ChOf<M>;
    View<Ch> s = k.Text<Ch>(1), pat = k.Text<Ch>(2);
    int64_t start = k.Int(3);
    if (text) k.SetText<Ch>({});
    if (s.empty() || pat.empty()) return;
    CharMap<M> map(m, s);
    if (start < 0 || start > (int64_t)map.count()) return;
    if (start == 0) start = 1;
    size_t from = map.at((size_t)start - 1), end;
    if (WildMatch(m, s.substr(from), pat, false, &end) != Wild::Match) return;
    if (text) k.SetText<Ch>(s.substr(from, end));
    else k.SetInt((int32_t)(map.index(from + end) - map.index(from)));
}

// ---------------------------------------------------------------------------
// Character classes.

void StrTypeInfo(Call &k) {
    Context *c = k.c;
    int32_t request = k.Int(2);
    // Request -1 treats argument 1 as a bit mask and lists the names of its set bits, from bit 0
    // to bit 8, separated by spaces: 5 gives "Upper Digit".
    if (request == -1) {
        if (!ToInt(c, k.args[1], true)) {
            k.FailOnce(msg::InvalidValue);
            return;
        }
        static const char *const names[] = {"Upper", "Lower", "Digit", "Space", "Punct",
                                            "Cntrl", "Blank", "HexDg", "Alpha"};
        std::wstring out;
        for (int bit = 0; bit < 9; ++bit) {
            if (!(k.Int(1) & (1 << bit))) continue;
            if (!out.empty()) out += L' ';
            for (const char *p = names[bit]; *p; ++p) out += (wchar_t)*p;
        }
        k.SetText<wchar_t>(out);
        return;
    }
    if (request != 0 && request != 1) { k.Fail(msg::InvalidFlags); return; }
    if (!ToWide(c, k.args[1])) { k.FailOnce(msg::NotConvertibleToUnicode); return; }
    View<wchar_t> s = k.Text<wchar_t>(1);
    WORD acc = 0;
    if (!s.empty()) {
        std::vector<WORD> types(s.size());
        if (!GetStringTypeExW(LOCALE_SYSTEM_DEFAULT, CT_CTYPE1, s.data(), (int)s.size(), types.data())) {
            k.Fail(msg::FunctionFailed);
            AddExtraInfo(c, "GetStringTypeExW");
            return;
        }
        // Request 0 ANDs the CT_CTYPE1 flags of all characters, keeping the flags they all share.
        // Request 1 ORs them. Empty text gives 0, and the result is returned as decimal text.
        acc = request == 0 ? 0xFFFF : 0;
        for (WORD t : types) acc = request == 0 ? (WORD)(acc & t) : (WORD)(acc | t);
    }
    wchar_t buf[16];
    swprintf(buf, 16, L"%u", (unsigned)acc);
    k.SetText<wchar_t>(View<wchar_t>(buf));
}

// ---------------------------------------------------------------------------
// Character codes and hex text.

void Char2Num(Call &k) {
    Context *c = k.c;
    Narrow m = NarrowModel(c);
    View<char> s = k.Text<char>(1);
    if (s.empty()) return;
    // Only the first character is read, using the model's character length; empty text leaves the
    // result unset.
    k.SetInt((int32_t)m.Code(s.data(), m.Len(s.data(), s.data() + s.size())));
}

void Num2Char(Call &k) {
    Context *c = k.c;
    Narrow m = NarrowModel(c);
    int32_t n = k.Int(1);
    // The low byte is n % 256 and the high byte is the next byte. A value whose high byte is a
    // lead byte of the code page gives two bytes; otherwise only the low byte is returned.
    char low = (char)(n % 256), high = (char)((n / 256) % 256);
    char buf[2] = {high, low};
    // A byte 0 ends the text; a lead byte is never left without its trail.
    if (!low) k.SetText<char>({});
    else if (m.multi() && m.IsLead(high)) k.SetText<char>(View<char>(buf, 2));
    else k.SetText<char>(View<char>(buf + 1, 1));
}

// Accepts digits and letters a-f in either case, and returns -1 for anything else.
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

// Each byte becomes two uppercase digits, high nibble first, so byte 0x4A gives "4A".
void ChrStringToHex(Call &k) {
    View<char> s = k.Text<char>(1);
    char *out = k.NewText<char>(s.size() * 2);
    if (!out) return;
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < s.size(); ++i) {
        out[2 * i] = digits[(uint8_t)s[i] >> 4];
        out[2 * i + 1] = digits[(uint8_t)s[i] & 15];
    }
}

void ChrHexToString(Call &k) {
    View<char> s = k.Text<char>(1);
    // Odd lengths and any pair that is not two hex digits are refused with InvalidHex.
    if (s.size() % 2) { k.Fail(msg::InvalidHex); return; }
    std::string out(s.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        int32_t v = HexValue(s.data() + 2 * i, 2);
        if (v < 0) { k.Fail(msg::InvalidHex); return; }
        out[i] = (char)v;
    }
    k.SetText<char>(out);
}

void ChrUnicodeToHex(Call &k) {
    View<wchar_t> s = k.Text<wchar_t>(1);
    // Each unit becomes four digits. By default the bytes are swapped so the low byte comes first:
    // unit 0x0041 gives "4100", while the high-first flag gives "0041".
    bool highFirst = k.argc >= 2 && k.Int(2) != 0;
    char *out = k.NewText<char>(s.size() * 4);
    if (!out) return;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned u = (uint16_t)s[i];
        if (!highFirst) u = (u >> 8) | ((u & 0xFF) << 8);
        char buf[8];
        snprintf(buf, sizeof buf, "%04X", u);
        memcpy(out + 4 * i, buf, 4);
    }
}

void ChrHexToUnicode(Call &k) {
    View<char> s = k.Text<char>(1);
    bool highFirst = k.argc >= 2 && k.Int(2) != 0;
    // Reverses ChrUnicodeToHex. The text must be a multiple of four hex digits, and the same flag
    // decides the byte order of each group.
    if (s.size() % 4) { k.Fail(msg::InvalidHex); return; }
    std::wstring out(s.size() / 4, L'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        int32_t v = HexValue(s.data() + 4 * i, 4);
        if (v < 0) { k.Fail(msg::InvalidHex); return; }
        if (!highFirst) v = (v >> 8) | ((v & 0xFF) << 8);
        out[i] = (wchar_t)v;
    }
    k.SetText<wchar_t>(out);
}

void ChrStringToUnicode(Call &k) {
    // The argument is read in its UTF-16 form and returned as it is.
    k.SetText<wchar_t>(k.Text<wchar_t>(1));
}

void ChrUnicodeToString(Call &k) {
    Context *c = k.c;
    // Uses the engine's current code page to convert the UTF-16 argument to ANSI text.
    k.SetText<char>(ToNarrowText(c->codePage, k.Text<wchar_t>(1)));
}

// ---------------------------------------------------------------------------
// Code pages.

void ChrGetCodePage(Call &k) {
    Context *c = k.c;
    int32_t request = k.Int(1);
    // Request 0 returns the engine's code page as resolved. Request 1 reads the system locale's
    // default ANSI code page and request 2 the user locale's, both read as decimal text and
    // parsed.
    if (request == 0) { k.SetInt((int32_t)ResolveCodePage(c->codePage)); return; }
    if (request != 1 && request != 2) { k.Fail(msg::InvalidRequest); return; }
    LCID locale = request == 1 ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT;
    char buf[16];
    if (!GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf)) {
        k.Fail(msg::GetCodePage);
        return;
    }
    k.SetInt(atoi(buf));
}

// A code page that cannot convert text is refused, so that no later
// conversion fails without a word.
void ChrSetCodePage(Call &k) {
    Context *c = k.c;
    int32_t cp = k.Int(1);
    if (cp < 0 || !UsableCodePage((UINT)cp)) { k.Fail(msg::InvalidValue); return; }
    // The previous code page, as resolved, is returned before the new one is stored.
    k.SetInt((int32_t)ResolveCodePage(c->codePage));
    c->codePage = (UINT)cp;
}

// ---------------------------------------------------------------------------
// ParseData.

// The name a script running in the current frame uses for `name`.
std::string ScriptVarName(Context *c, const char *name) {
    // Frame 0 uses the bare name. Other frames prefix "?", two hex digits of the frame's low byte
    // and "__", so frame 3 turns "param" into "?03__param".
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
        // Only slots with a value whose name is the prefix followed by digits are dropped.
        if (!rec.v.kind || strncmp(rec.name, prefix.c_str(), prefix.size()) != 0) continue;
        const char *d = rec.name + prefix.size();
        // A first digit of 1-9 excludes param0 and names such as "param01".
        if (*d < '1' || *d > '9') continue;
        int64_t k = 0;
        // The digit loop stops once k passes count, so long digit runs cannot overflow. The name
        // then does not end at d, and the slot is kept.
        for (; *d >= '0' && *d <= '9' && k <= count; ++d) k = k * 10 + (*d - '0');
        if (*d == 0 && k >= 1 && k <= count) DropSlot(c, s);
    }
}

// Splits the text into words stored as param1..paramN, with param0 = N, and returns N. The earlier
// param0 count, read only when it holds an integer, says which old params to drop.
template <class M>
void ParseDataT(Call &k, const M &m) {
    Context *c = k.c;
    using Ch = ChOf<M>;
    View<Ch> s = k.Text<Ch>(1);
    std::string param0 = ScriptVarName(c, "param0");
    uint16_t slot = LookupVar(c, param0.c_str());
    int32_t old = 0;
    if (slot != kNoSlot && (Vars(c)[slot].v.kind & VK_INT)) old = Vars(c)[slot].v.i;
    DropParams(c, old);
    // param0 is set to 0 before parsing, so a failure while creating words leaves param0 at 0.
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
            // A quoted part joins the word around it, so ab"c d"e gives the single word "abc de".
            // An empty pair "" still produces a word, the empty string.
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
    // Words are stored in order under frame-qualified names. Any failure returns early without
    // updating param0 or the result.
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
    k.SetInt((int32_t)words.size());
}

// ---------------------------------------------------------------------------
// StrCat reads its own list: "(" is the current token on entry and ")" on
// return. The arguments are evaluated first; the result is UTF-16 when any
// of them is a UTF-16 string or a COM object, and every argument is then
// converted to that form. The length of a line bounds the number of
// arguments.
// A value's text in the width Ch (the value holds that form).
template <class Ch>
View<Ch> TextOf(Context *c, const VorelValue &v) {
    // A null handle gives an empty view; otherwise the length is counted up to the terminator.
    if constexpr (sizeof(Ch) == 1) {
        if (!v.v.str) return {};
        const char *s = HeapStr(c, v.v.str);
        return {s, UnitsLen(s)};
    } else {
        if (!v.v.wstr) return {};
        const wchar_t *s = HeapWStr(c, v.v.wstr);
        return {s, UnitsLen(s)};
    }
}

// The first pass adds up the lengths so the result is allocated once; the second copies each text
// after the one before it.
template <class Ch>
void JoinInto(Call &k, std::vector<VorelValue> &items) {
    size_t total = 0;
    for (auto &v : items) total += TextOf<Ch>(k.c, v).size();
    Ch *out = k.NewText<Ch>(total);
    if (!out) return;
    for (auto &v : items) {
        View<Ch> s = TextOf<Ch>(k.c, v);
        if (!s.empty()) memcpy(out, s.data(), s.size() * sizeof(Ch));
        out += s.size();
    }
}

// OwnArguments reads the whole list before any conversion. Each item is converted in place, and
// the first one that fails ends the call with NotConvertibleToString.
void StrCat(Call &k) {
    Context *c = k.c;
    OwnArguments args(k);
    if (!args.Read(msg::StrCatSyntax, true, true)) return;
    bool wide = false;
    for (auto &v : args.items())
        if (v.v.kind & (VK_WSTRING | VK_OBJECT)) wide = true;
    for (auto &v : args.items()) {
        if (wide ? ToWide(c, v) : ToAnsi(c, v)) continue;
        k.FailOnce(msg::NotConvertibleToString);
        return;
    }
    if (wide) JoinInto<wchar_t>(k, args.items());
    else JoinInto<char>(k, args.items());
}

}  // namespace

// Several keywords share one function, which tells them apart by k.id: the strfix variants,
// strindex and strindexnc, strcmp and stricmp, strlower and strupper, strinsert and stroverlay,
// strlenwild and strsubwild. VOREL_BY_FORM is used for the template versions.
const FamilyRow kStringFunctions[] = {
    {kw::char2num, Char2Num, kLendsArguments},
    {kw::chrgetcodepage, ChrGetCodePage},
    {kw::chrhextostring, ChrHexToString, kLendsArguments},
    {kw::chrhextounicode, ChrHexToUnicode, kLendsArguments},
    {kw::chrsetcodepage, ChrSetCodePage},
    {kw::chrstringtohex, ChrStringToHex, kLendsArguments},
    {kw::chrstringtounicode, ChrStringToUnicode, kLendsArguments},
    {kw::chrunicodetohex, ChrUnicodeToHex, kLendsArguments},
    {kw::chrunicodetostring, ChrUnicodeToString, kLendsArguments},
    {kw::num2char, Num2Char, kLendsArguments},
    {kw::parsedata, VOREL_BY_FORM(ParseDataT)},
    {kw::strbytecount, StrByteCount, kLendsArguments},
    {kw::strcat, StrCat, 0, msg::AllocLockFailed},
    {kw::strcharcount, StrLen, kLendsArguments},
    {kw::strclean, VOREL_BY_FORM(StrCleanT), kLendsArguments, msg::AllocLockFailed},
    {kw::strcmp, StrCmp, kLendsArguments},
    {kw::strcnt, VOREL_BY_FORM(StrCntT), kLendsArguments},
    {kw::strfill, VOREL_BY_FORM(StrFillT), kLendsArguments, msg::AllocLockFailed},
    {kw::strfix, VOREL_BY_FORM(StrFixT), kLendsArguments},
    {kw::strfixbytes, VOREL_BY_FORM(StrFixT), kLendsArguments},
    {kw::strfixbytesl, VOREL_BY_FORM(StrFixT), kLendsArguments},
    {kw::strfixchars, VOREL_BY_FORM(StrFixT), kLendsArguments},
    {kw::strfixcharsl, VOREL_BY_FORM(StrFixT), kLendsArguments},
    {kw::strfixleft, VOREL_BY_FORM(StrFixT), kLendsArguments},
    {kw::stricmp, StrCmp, kLendsArguments},
    {kw::strindex, StrIndex, kLendsArguments},
    {kw::strindexnc, StrIndex, kLendsArguments},
    {kw::strindexwild, VOREL_BY_FORM(StrIndexWildT), kLendsArguments},
    {kw::strinsert, StrInsert, kLendsArguments},
    {kw::strlen, StrLen, kLendsArguments},
    {kw::strlenwild, VOREL_BY_FORM(StrWildAtT), kLendsArguments},
    {kw::strlower, StrCase, kLendsArguments},
    {kw::stroverlay, StrInsert, kLendsArguments},
    {kw::strreplace, VOREL_BY_FORM(StrReplaceT), kLendsArguments},
    {kw::strscan, VOREL_BY_FORM(StrScanT), kLendsArguments},
    {kw::strsub, VOREL_BY_FORM(StrSubT), kLendsArguments},
    {kw::strsubwild, VOREL_BY_FORM(StrWildAtT), kLendsArguments},
    {kw::strtrim, VOREL_BY_FORM(StrTrimT), kLendsArguments},
    {kw::strtypeinfo, StrTypeInfo, kLendsArguments, msg::AllocLockFailed},
    {kw::strupper, StrCase, kLendsArguments},
};

// The family is registered under the name "strings" with the rows of kStringFunctions.
VOREL_FAMILY(strings, FamilyDef("strings").Rows(kStringFunctions));

}  // namespace vorel
