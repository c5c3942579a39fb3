// Item lists: strings whose items are separated by a one-character
// delimiter (a tab when none is given), and comma-separated lines with
// quoting. One template per function over the character model, so the ANSI
// form (double-byte aware) and the UTF-16 form share their code.
#include "kit.h"
#include "errors.h"
#include "keyword_table.h"
#include "text_common.h"
#include "values.h"
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace vorel {

namespace {

using namespace text;


template <class M>
using ChOf = typename M::Ch;

// The delimiter: one character (two bytes for a double-byte character).
template <class Ch>
struct Delim {
    Ch u[2];
    size_t n;
    View<Ch> view() const { return View<Ch>(u, n); }
};

template <class M>
bool ReadDelim(Context *c, const M &m, View<ChOf<M>> s, Delim<ChOf<M>> &d) {
    using Ch = ChOf<M>;
    if (s.empty()) {
        d.u[0] = Lit<Ch>('\t');
        d.n = 1;
        return true;
    }
    size_t l = m.Len(s.data(), s.data() + s.size());
    bool loneLead = false;
    if constexpr (sizeof(Ch) == 1) loneLead = l == 1 && m.multi() && m.IsLead(s[0]);
    if (l != s.size() || loneLead) { Fail(c, msg::Delimiter); return false; }
    d.u[0] = s[0];
    if (l == 2) d.u[1] = s[1];
    d.n = l;
    return true;
}

// Finds delimiters in a list. Without double-byte characters a delimiter
// is one unit and is searched for directly; otherwise the list is walked
// character by character, so a trail byte never passes for a delimiter.
template <class M>
class Splitter {
public:
    using Ch = ChOf<M>;
    Splitter(const M &m, View<Ch> s, const Delim<Ch> &d) : m_(m), s_(s), d_(d), fast_(!m.multi() && d.n == 1) {}

    size_t size() const { return s_.size(); }
    size_t dlen() const { return d_.n; }

    // Offset of the first delimiter at or after `from` (a character start),
    // or the end of the list.
    size_t Next(size_t from) const {
        if (fast_) return (size_t)(FindUnit(s_.data() + from, s_.data() + s_.size(), d_.u[0]) - s_.data());
        const Ch *b = s_.data(), *e = b + s_.size();
        for (const Ch *p = b + from; p < e;) {
            size_t l = m_.Len(p, e);
            if (IsDelim(p, l)) return (size_t)(p - b);
            p += l;
        }
        return s_.size();
    }

    // Offset just after the k-th delimiter from `from` on (k >= 1), or kNone
    // when there are fewer.
    size_t Skip(size_t from, size_t k) const {
        const Ch *b = s_.data(), *e = b + s_.size();
        if (fast_) {
            const Ch *at = NthUnit(b + from, e, d_.u[0], k);
            return at ? (size_t)(at - b) + 1 : kNone;
        }
        for (const Ch *p = b + from; p < e;) {
            size_t l = m_.Len(p, e);
            if (IsDelim(p, l) && --k == 0) return (size_t)(p - b) + l;
            p += l;
        }
        return kNone;
    }

    // Number of items: 0 for the empty list, else delimiters + 1.
    size_t Count() const {
        if (s_.empty()) return 0;
        size_t n = 1;
        const Ch *b = s_.data(), *e = b + s_.size();
        if (fast_) return n + CountUnit(b, e, d_.u[0]);
        for (const Ch *p = b; p < e;) {
            size_t l = m_.Len(p, e);
            if (IsDelim(p, l)) ++n;
            p += l;
        }
        return n;
    }

    // Bounds [start, end) of item `index` (1-based); false when the list has
    // fewer items. The empty list has none.
    bool Item(size_t index, size_t *start, size_t *end) const {
        if (s_.empty() || index < 1) return false;
        size_t from = index == 1 ? 0 : Skip(0, index - 1);
        if (from == kNone) return false;
        *start = from;
        *end = Next(from);
        return true;
    }

private:
    bool IsDelim(const Ch *p, size_t l) const {
        return l == d_.n && p[0] == d_.u[0] && (l == 1 || p[1] == d_.u[1]);
    }

    const M &m_;
    View<Ch> s_;
    Delim<Ch> d_;
    bool fast_;
};

// Index -1 stands for the last item.
template <class M>
int64_t ResolveIndex(const Splitter<M> &sp, int32_t index) {
    return index == -1 ? (int64_t)sp.Count() : index;
}

// What was last found in a few lists held in the string heap: the item
// taken last and where it starts, and the number of items. Taking every
// item in turn then costs one pass over the list in all. An entry holds
// while its heap block lives (the engine clears the watch when the block is
// freed: a changed variable holds a new string).
struct ListFacts {
    uint32_t block;       // heap offset of the list, 0 for a free entry
    const void *data;
    uint32_t len;
    uint16_t delim[2];
    uint8_t dlen, wide;
    uint32_t index;       // item found last (1-based), 0 for none
    uint32_t start;       // its offset in the list
    int32_t count;        // items in the list, -1 while unknown
    uint32_t used;        // for replacing the oldest entry
};

struct ItemsState {
    ListFacts lists[kWatchedBlocks];
    uint32_t clock;
};

// The heap block an argument's text lives in, 0 when it is not one.
template <class Ch>
uint32_t BlockOf(Call &k, int n, View<Ch> text) {
    const VorelValue &v = k.Arg(n);
    uint32_t off = sizeof(Ch) == 1 ? ((v.v.kind & VK_STRING) ? v.v.str : 0) : ((v.v.kind & VK_WSTRING) ? v.v.wstr : 0);
    if (!off || static_cast<const void *>(k.c->heapBase + off) != static_cast<const void *>(text.data())) return 0;
    return off;
}

// The facts of a list, or null; with `make`, a fresh entry for it.
template <class Ch>
ListFacts *Facts(Context *c, uint32_t block, View<Ch> list, const Delim<Ch> &d, bool make) {
    if (!block) return nullptr;
    ItemsState &st = FamilyState<ItemsState>(c);
    for (int i = 0; i < kWatchedBlocks; ++i) {
        ListFacts &f = st.lists[i];
        if (f.block && c->watchedBlocks[i] == f.block && f.block == block && f.data == list.data() &&
            f.len == list.size() && f.wide == (sizeof(Ch) == 2) && f.dlen == d.n &&
            f.delim[0] == (uint16_t)d.u[0] && (d.n == 1 || f.delim[1] == (uint16_t)d.u[1])) {
            f.used = ++st.clock;
            return &f;
        }
    }
    if (!make) return nullptr;
    int pick = 0;
    for (int i = 0; i < kWatchedBlocks; ++i) {
        if (!st.lists[i].block || c->watchedBlocks[i] != st.lists[i].block) { pick = i; break; }
        if (st.lists[i].used < st.lists[pick].used) pick = i;
    }
    ListFacts &f = st.lists[pick];
    f = ListFacts{};
    f.block = block;
    f.data = list.data();
    f.len = (uint32_t)list.size();
    f.wide = sizeof(Ch) == 2;
    f.dlen = (uint8_t)d.n;
    f.delim[0] = (uint16_t)d.u[0];
    f.delim[1] = d.n == 2 ? (uint16_t)d.u[1] : 0;
    f.count = -1;
    f.used = ++st.clock;
    c->watchedBlocks[pick] = block;
    return &f;
}

// A list argument's text. While facts are kept about its heap block the
// block is unchanged, so its length is taken from them instead of being
// measured again (a long list would otherwise be read once per call).
template <class Ch>
View<Ch> ListText(Call &k, int n) {
    const VorelValue &v = k.Arg(n);
    uint32_t off = sizeof(Ch) == 1 ? v.v.str : v.v.wstr;
    if (off) {
        const ItemsState &st = FamilyState<ItemsState>(k.c);
        for (int i = 0; i < kWatchedBlocks; ++i) {
            const ListFacts &f = st.lists[i];
            if (f.block == off && k.c->watchedBlocks[i] == off && f.wide == (sizeof(Ch) == 2))
                return View<Ch>(reinterpret_cast<const Ch *>(k.c->heapBase + off), f.len);
        }
    }
    return k.Text<Ch>(n);
}

// Number of items, from the facts when known.
template <class M>
size_t CountOf(const Splitter<M> &sp, ListFacts *f) {
    if (f && f->count >= 0) return (size_t)f->count;
    size_t n = sp.Count();
    if (f) f->count = (int32_t)n;
    return n;
}

// ---------------------------------------------------------------------------

template <class M>
void ItemCountT(Call &k, const M &m) {
    Context *c = k.c;
    using Ch = ChOf<M>;
    View<Ch> list = ListText<Ch>(k, 1);
    Delim<Ch> d;
    if (!ReadDelim(c, m, k.Text<Ch>(2), d)) return;
    ListFacts *f = Facts(c, BlockOf(k, 1, list), list, d, false);
    k.SetInt((int32_t)CountOf(Splitter<M>(m, list, d), f));
}

// A list argument (followed by its delimiter argument) and the item that
// the index argument names.
template <class M>
struct ListItem {
    View<ChOf<M>> list;
    Delim<ChOf<M>> d;
    size_t start = 0, end = 0;  // the item's text in the list
    bool found = false;
};

// False, with the error set, for a bad delimiter.
template <class M>
bool FindItem(Call &k, const M &m, int indexArg, int listArg, ListItem<M> &it) {
    using Ch = ChOf<M>;
    it.list = k.Text<Ch>(listArg);
    if (!ReadDelim(k.c, m, k.Text<Ch>(listArg + 1), it.d)) return false;
    Splitter<M> sp(m, it.list, it.d);
    int64_t index = ResolveIndex(sp, k.Int(indexArg));
    it.found = index >= 1 && sp.Item((size_t)index, &it.start, &it.end);
    return true;
}

template <class M>
void ItemExtractT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    View<Ch> list = ListText<Ch>(k, 2);
    Delim<Ch> d;
    if (!ReadDelim(k.c, m, k.Text<Ch>(3), d)) return;
    Splitter<M> sp(m, list, d);
    ListFacts *f = Facts(k.c, BlockOf(k, 2, list), list, d, true);
    int32_t asked = k.Int(1);
    int64_t index = asked == -1 ? (int64_t)CountOf(sp, f) : asked;
    size_t start = 0, end = 0;
    bool found = false;
    if (index >= 1 && !list.empty()) {
        // From the item found last when this one lies at or after it.
        size_t from = 0, k0 = 1;
        if (f && f->index && (uint64_t)index >= f->index) {
            from = f->start;
            k0 = f->index;
        }
        size_t skip = (size_t)index - k0;
        start = skip ? sp.Skip(from, skip) : from;
        found = start != kNone;
        if (found) {
            end = sp.Next(start);
            if (f) {
                f->index = (uint32_t)index;
                f->start = (uint32_t)start;
            }
        }
    }
    k.SetText<Ch>(found ? list.substr(start, end - start) : View<Ch>{});
}

template <class M>
void ItemLocateT(Call &k, const M &m) {
    Context *c = k.c;
    using Ch = ChOf<M>;
    View<Ch> item = k.Text<Ch>(1), list = k.Text<Ch>(2);
    Delim<Ch> d;
    if (!ReadDelim(c, m, k.Text<Ch>(3), d)) return;
    if (list.empty()) return;
    Splitter<M> sp(m, list, d);
    size_t pos = 0;
    for (int32_t index = 1;; ++index) {
        size_t end = sp.Next(pos);
        if (list.substr(pos, end - pos) == item) { k.SetInt(index); return; }
        if (end == list.size()) return;
        pos = end + sp.dlen();
    }
}

template <class M>
void ItemLocateWildT(Call &k, const M &m) {
    Context *c = k.c;
    using Ch = ChOf<M>;
    View<Ch> pat = k.Text<Ch>(1), list = k.Text<Ch>(2);
    Delim<Ch> d;
    if (!ReadDelim(c, m, k.Text<Ch>(3), d)) return;
    int32_t start = k.Int(4);
    if (list.empty() || start < 1) return;
    bool onlyStars = std::all_of(pat.begin(), pat.end(), [](Ch ch) { return ch == Lit<Ch>('*'); });
    Splitter<M> sp(m, list, d);
    size_t pos = 0;
    if (start > 1) {
        pos = sp.Skip(0, (size_t)start - 1);
        if (pos == kNone) return;
    }
    for (int32_t index = start;; ++index) {
        size_t end = sp.Next(pos), matchEnd;
        View<Ch> item = list.substr(pos, end - pos);
        bool hit = item.empty() ? onlyStars : WildMatch(m, item, pat, true, &matchEnd) == Wild::Match;
        if (hit) { k.SetInt(index); return; }
        if (end == list.size()) return;
        pos = end + sp.dlen();
    }
}

// ---------------------------------------------------------------------------
// Changing lists. An index below -1 leaves the list as it is, as an index
// of 0 or one past the last item does for removal and replacement.

template <class M>
void ItemInsertT(Call &k, const M &m) {
    Context *c = k.c;
    using Ch = ChOf<M>;
    View<Ch> item = k.Text<Ch>(1), list = k.Text<Ch>(3);
    int32_t index = k.Int(2);
    Delim<Ch> d;
    if (!ReadDelim(c, m, k.Text<Ch>(4), d)) return;
    if (list.empty()) { k.SetText<Ch>(item); return; }
    if (index < -1) { k.SetText<Ch>(list); return; }
    Splitter<M> sp(m, list, d);
    // Offset after the index-th delimiter: the new item goes there, followed
    // by a delimiter; without such a delimiter it is appended.
    size_t at = index == 0 ? 0 : index == -1 ? kNone : sp.Skip(0, (size_t)index);
    Str<Ch> out;
    out.reserve(list.size() + item.size() + 2 * d.n);
    if (at == kNone) {
        out.append(list);
        out.append(d.view());
        out.append(item);
    } else {
        out.append(list.substr(0, at));
        out.append(item);
        out.append(d.view());
        out.append(list.substr(at));
    }
    k.SetText<Ch>(out);
}

template <class M>
void ItemRemoveT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    ListItem<M> it;
    if (!FindItem(k, m, 1, 2, it)) return;
    View<Ch> list = it.list;
    if (!it.found) { k.SetText<Ch>(list); return; }
    size_t start = it.start, end = it.end;
    // The item goes with the delimiter after it, or the last item with the
    // delimiter before it.
    if (end < list.size()) end += it.d.n;
    else if (start > 0) start -= it.d.n;
    Str<Ch> out;
    out.reserve(list.size() - (end - start));
    out.append(list.substr(0, start));
    out.append(list.substr(end));
    k.SetText<Ch>(out);
}

template <class M>
void ItemReplaceT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    View<Ch> item = k.Text<Ch>(1);
    ListItem<M> it;
    if (!FindItem(k, m, 2, 3, it)) return;
    if (!it.found) { k.SetText<Ch>(it.list); return; }
    Str<Ch> out;
    out.reserve(it.list.size() - (it.end - it.start) + item.size());
    out.append(it.list.substr(0, it.start));
    out.append(item);
    out.append(it.list.substr(it.end));
    k.SetText<Ch>(out);
}

// ---------------------------------------------------------------------------
// Sorting: a stable merge sort with the system's locale comparison, so
// equal items keep their order. Empty items come first. ANSI items are
// compared as the engine's code page reads them.

template <class M>
void ItemSortT(Call &k, const M &m, bool noCase) {
    Context *c = k.c;
    using Ch = ChOf<M>;
    View<Ch> list = k.Text<Ch>(1);
    Delim<Ch> d;
    if (!ReadDelim(c, m, k.Text<Ch>(2), d)) return;
    if (list.empty()) { k.SetText<Ch>({}); return; }
    Splitter<M> sp(m, list, d);
    struct Piece {
        uint32_t start, len;  // in the list
        uint32_t key;         // offset of its UTF-16 text in `keys`
    };
    std::vector<Piece> items;
    std::wstring keys;
    size_t empties = 0, pos = 0;
    for (;;) {
        size_t end = sp.Next(pos);
        if (end == pos) ++empties;
        else items.push_back({(uint32_t)pos, (uint32_t)(end - pos), 0});
        if (end == list.size()) break;
        pos = end + d.n;
    }
    if constexpr (sizeof(Ch) == 2) keys.reserve(list.size() + 1);
    for (auto &it : items) {
        it.key = (uint32_t)keys.size();
        if constexpr (sizeof(Ch) == 2) {
            keys.append(list.data() + it.start, it.len);
        } else {
            keys.append(ToWideText(c->codePage, list.substr(it.start, it.len)));
        }
        keys.push_back(L'\0');
    }
    const wchar_t *kb = keys.c_str();
    std::vector<uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const wchar_t *p = kb + items[x].key, *q = kb + items[y].key;
        int k = noCase ? lstrcmpiW(p, q) : 0;
        if (k == 0) k = lstrcmpW(p, q);
        return k < 0;
    });
    size_t lead = items.empty() ? empties - 1 : empties;
    size_t total = lead * d.n;
    for (auto &it : items) total += it.len + d.n;
    if (!items.empty()) total -= d.n;
    Ch *out = k.NewText<Ch>(total);
    if (!out) return;
    for (size_t i = 0; i < lead; ++i, out += d.n) memcpy(out, d.u, d.n * sizeof(Ch));
    for (size_t i = 0; i < order.size(); ++i) {
        if (i) { memcpy(out, d.u, d.n * sizeof(Ch)); out += d.n; }
        const Piece &it = items[order[i]];
        memcpy(out, list.data() + it.start, it.len * sizeof(Ch));
        out += it.len;
    }
}

void ItemSort(Call &k) {
    bool noCase = k.id == kw::itemsortnc;
    bool wide = k.wide;
    // A UTF-16 argument runs the UTF-16 form even where the table declares
    // ANSI arguments, so that no character is lost.
    if (noCase && !wide && ((k.args[1].v.kind | k.args[2].v.kind) & VK_WSTRING)) {
        if (!k.AsWide(1) || !k.AsWide(2)) return;
        wide = true;
    }
    InForm(k.c, wide, [&](auto m) { ItemSortT(k, m, noCase); });
}

// ---------------------------------------------------------------------------
// CSV lines: fields separated by a one-byte delimiter (default ","); a field
// may be quoted with double quotes, inside which the delimiter is text and
// a doubled quote is one quote. Blanks are space and tab, or only space
// when the delimiter is the tab.

template <class M>
bool ReadCsvDelim(Call &k, const M &m, int at, unsigned err, ChOf<M> *d) {
    using Ch = ChOf<M>;
    if (!k.Has(at)) { *d = Lit<Ch>(','); return true; }
    View<Ch> s = k.Text<Ch>(at);
    bool ok = s.size() == 1 && s[0] != Lit<Ch>(' ') && s[0] != Lit<Ch>('"') && s[0] != Lit<Ch>('\r') &&
              s[0] != Lit<Ch>('\n');
    if constexpr (sizeof(Ch) == 1) ok = ok && !(m.multi() && m.IsLead(s[0]));
    if (!ok) { k.Fail(err); return false; }
    *d = s[0];
    return true;
}

// Scans a line up to the end of field `want` (1-based; 0: the whole line).
// Returns false for an invalid line: a quote after text or after a closed
// quote, text after a closed quote, or a line ending inside quotes.
// *count gets the number of fields scanned; [*fs, *fe) the raw text of the
// last field scanned.
template <class M>
bool ScanCsv(const M &m, View<ChOf<M>> line, ChOf<M> d, size_t want, size_t *count, size_t *fs, size_t *fe) {
    using Ch = ChOf<M>;
    const Ch quote = Lit<Ch>('"');
    auto blank = [&](Ch ch) { return ch == Lit<Ch>(' ') || (ch == Lit<Ch>('\t') && d != Lit<Ch>('\t')); };
    bool inQuotes = false, closed = false, text = false;
    size_t field = 1;
    const Ch *b = line.data(), *e = b + line.size(), *p = b;
    *fs = 0;
    while (p < e) {
        size_t l = m.Len(p, e);
        Ch ch = *p;
        if (l == 1 && inQuotes) {
            if (ch == quote) {
                if (p + 1 < e && p[1] == quote) { p += 2; continue; }
                inQuotes = false;
                closed = true;
            }
        } else if (l == 1 && ch == quote) {
            if (text || closed) return false;
            inQuotes = true;
        } else if (l == 1 && ch == d) {
            if (field == want) break;
            ++field;
            *fs = (size_t)(p + 1 - b);
            text = closed = false;
        } else if (l == 2 || !blank(ch)) {
            if (inQuotes) {
            } else if (closed) {
                return false;
            } else {
                text = true;
            }
        }
        p += l;
    }
    if (inQuotes) return false;
    *count = field;
    *fe = (size_t)(p - b);
    return true;
}

template <class M>
void ItemCountCsvT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    Ch d;
    if (!ReadCsvDelim(k, m, 3, msg::CountCsvDelim, &d)) return;
    View<Ch> line = k.Text<Ch>(1);
    if (line.empty()) return;
    size_t count, fs, fe;
    if (!ScanCsv(m, line, d, 0, &count, &fs, &fe)) { k.Fail(msg::CountCsvLine); return; }
    k.SetInt((int32_t)count);
}

// The text of a raw field: a quoted field gives what stands between its
// quotes (a doubled quote as one, blanks inside kept); an unquoted one its
// text, without leading and trailing blanks unless flags bit 0 is set.
template <class M>
Str<ChOf<M>> CsvFieldText(const M &m, View<ChOf<M>> raw, ChOf<M> d, int32_t flags) {
    using Ch = ChOf<M>;
    const Ch quote = Lit<Ch>('"');
    auto blank = [&](Ch ch) { return ch == Lit<Ch>(' ') || (ch == Lit<Ch>('\t') && d != Lit<Ch>('\t')); };
    const Ch *b = raw.data(), *e = b + raw.size(), *p = b;
    while (p < e && blank(*p)) ++p;
    if (p < e && *p == quote) {
        Str<Ch> out;
        for (++p; p < e;) {
            size_t l = m.Len(p, e);
            if (l == 1 && *p == quote) {
                if (p + 1 < e && p[1] == quote) { out += quote; p += 2; continue; }
                break;
            }
            out.append(p, l);
            p += l;
        }
        return out;
    }
    if (flags & 1) return Str<Ch>(raw);
    const Ch *q = e;
    while (q > p && blank(q[-1])) --q;
    return Str<Ch>(p, (size_t)(q - p));
}

template <class M>
void ItemExtractCsvT(Call &k, const M &m) {
    using Ch = ChOf<M>;
    Ch d;
    if (!ReadCsvDelim(k, m, 4, msg::ExtractCsvDelim, &d)) return;
    View<Ch> line = k.Text<Ch>(2);
    int32_t index = k.Int(1), flags = k.Int(3);
    size_t count, fs, fe;
    if (index == -1) {
        if (line.empty()) { k.SetText<Ch>({}); return; }
        if (!ScanCsv(m, line, d, 0, &count, &fs, &fe)) { k.Fail(msg::ExtractCsvLine); return; }
        index = (int32_t)count;
    }
    if (index < 1 || line.empty()) { k.SetText<Ch>({}); return; }
    if (!ScanCsv(m, line, d, (size_t)index, &count, &fs, &fe)) { k.Fail(msg::ExtractCsvLine); return; }
    if (count < (size_t)index) { k.SetText<Ch>({}); return; }
    k.SetText<Ch>(CsvFieldText(m, line.substr(fs, fe - fs), d, flags));
}

}  // namespace

const FamilyRow kItemFunctions[] = {
    {kw::itemcount, VOREL_BY_FORM(ItemCountT), kLendsArguments},
    {kw::itemcountcsv, VOREL_BY_FORM(ItemCountCsvT), kLendsArguments},
    {kw::itemextract, VOREL_BY_FORM(ItemExtractT), kLendsArguments},
    {kw::itemextractcsv, VOREL_BY_FORM(ItemExtractCsvT), kLendsArguments},
    {kw::iteminsert, VOREL_BY_FORM(ItemInsertT), kLendsArguments, msg::AllocLockFailed},
    {kw::itemlocate, VOREL_BY_FORM(ItemLocateT), kLendsArguments},
    {kw::itemlocatewild, VOREL_BY_FORM(ItemLocateWildT), kLendsArguments},
    {kw::itemremove, VOREL_BY_FORM(ItemRemoveT), kLendsArguments, msg::AllocLockFailed},
    {kw::itemreplace, VOREL_BY_FORM(ItemReplaceT), kLendsArguments, msg::AllocLockFailed},
    {kw::itemsort, ItemSort, kLendsArguments},
    {kw::itemsortnc, ItemSort, kLendsArguments},
};

VOREL_FAMILY(items, FamilyDef("items").Rows(kItemFunctions));

}  // namespace vorel
