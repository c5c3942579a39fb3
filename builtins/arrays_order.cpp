// Sorting and searching arrays: ArraySort, ArraySearch and ArrayLocate.
//
// Keys compare as the script's relational operators compare values:
// numbers (and strings that read as numbers) as numbers, other strings by
// the user's locale, a number against such a string as text.
#include "kit.h"
#include "arrays.h"
#include "arrays_common.h"
#include "expression.h"
#include "operators.h"
#include "heap.h"
#include "values.h"
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace vorel {

namespace {

using arr::Block;
using arr::HandleOf;
using arr::Opened;

// A sort key read once before sorting.
struct Key {
    bool number;        // compares as a number
    bool isInt;
    int32_t i;
    double d;
    uint32_t text;      // offset of its UTF-16 text in the pool (strings; numbers when needed)
};

// Reads a string as the comparison does: an integer, a floating-point
// number or neither.
int ReadNumber(const char *s, int32_t *i, double *d) {
    size_t n = strlen(s);
    if (n <= 9 && ParseIntText(s, i)) {
        *d = *i;
        return 2;
    }
    // Longer integer texts are compared by magnitude; as doubles they keep
    // their order (and ParseIntText would wrap them).
    bool overflow;
    if (*s && !strpbrk(s, "dD") && ParseFloatText(s, d, &overflow) && !overflow) return 1;
    return 0;
}

class KeyTable {
public:
    KeyTable(Context *c) : c_(c) {}

    // False with the error set for an uninitialized key (1640) or one that
    // cannot be compared (an object: 3057).
    bool Add(const VorelStoredValue &e) {
        uint32_t kd = e.kind;
        if (!(kd & VK_DEFINED)) { Fail(c_, msg::ArrayElementUninitialized); return false; }
        Key k{};
        k.text = kNoText;
        if (kd & (VK_STRING | VK_WSTRING)) {
            std::string a;
            const char *s;
            if ((kd & VK_STRING) && e.str) {
                s = HeapStr(c_, e.str);
            } else {
                a = WideToAnsi(e.wstr ? HeapWStr(c_, e.wstr) : L"");
                s = a.c_str();
            }
            int n = ReadNumber(s, &k.i, &k.d);
            if (n) {
                k.number = true;
                k.isInt = n == 2;
            } else {
                k.text = (uint32_t)pool_.size();
                if ((kd & VK_WSTRING) && e.wstr) pool_ += HeapWStr(c_, e.wstr);
                else pool_ += text::ToWideText(c_->codePage, s);
                pool_.push_back(0);
                ++texts_;
            }
        } else if (kd & VK_INT) {
            k.number = k.isInt = true;
            k.i = e.i;
            k.d = e.i;
        } else if (kd & VK_FLOAT) {
            k.number = true;
            k.d = e.d;
        } else {
            Fail(c_, msg::NotConvertibleToNumber);
            return false;
        }
        keys_.push_back(k);
        return true;
    }

    // Numbers compared with texts need their own text.
    bool AddNumberTexts() {
        if (!texts_) return true;
        char buf[400];
        for (auto &k : keys_) {
            if (!k.number || k.text != kNoText) continue;
            if (k.isInt) {
                FormatInt(k.i, buf);
            } else if (!FormatFloat(c_, k.d, buf, sizeof buf)) {
                return false;
            }
            k.text = (uint32_t)pool_.size();
            pool_ += text::ToWideText(c_->codePage, buf);
            pool_.push_back(0);
        }
        return true;
    }

    bool AllNumbers() const { return texts_ == 0; }
    std::vector<Key> &keys() { return keys_; }

    // Sign of the comparison of keys a and b.
    int Compare(const Key &a, const Key &b) const {
        if (a.number && b.number) {
            if (a.isInt && b.isInt) return a.i < b.i ? -1 : a.i > b.i;
            return a.d < b.d ? -1 : a.d > b.d;
        }
        int r = CompareStringW(LOCALE_USER_DEFAULT, 0, pool_.c_str() + a.text, -1, pool_.c_str() + b.text, -1);
        return r - 2;
    }

private:
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;

    std::string WideToAnsi(const wchar_t *w) const {
        int wl = (int)wcslen(w);
        if (!wl) return {};
        int n = WideCharToMultiByte(c_->codePage, 0, w, wl, nullptr, 0, nullptr, nullptr);
        std::string s(n > 0 ? (size_t)n : 0, '\0');
        if (n > 0) WideCharToMultiByte(c_->codePage, 0, w, wl, s.data(), n, nullptr, nullptr);
        return s;
    }

    Context *c_;
    std::vector<Key> keys_;
    std::wstring pool_;
    size_t texts_ = 0;
};

// A merge sort of positions that stays inside its arrays whatever the
// comparison answers (a number and a text need not compare
// transitively): bounded depth, n log n comparisons, stable.
template <class Less>
void MergeSort(std::vector<uint32_t> &v, Less less) {
    size_t n = v.size();
    const size_t run = 16;
    for (size_t lo = 0; lo < n; lo += run) {
        size_t hi = std::min(n, lo + run);
        for (size_t i = lo + 1; i < hi; ++i) {
            uint32_t x = v[i];
            size_t j = i;
            while (j > lo && less(x, v[j - 1])) {
                v[j] = v[j - 1];
                --j;
            }
            v[j] = x;
        }
    }
    std::vector<uint32_t> tmp(n);
    for (size_t w = run; w < n; w *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * w) {
            size_t mid = std::min(n, lo + w), hi = std::min(n, lo + 2 * w);
            size_t p = lo, q = mid, o = lo;
            while (p < mid && q < hi) tmp[o++] = less(v[q], v[p]) ? v[q++] : v[p++];
            while (p < mid) tmp[o++] = v[p++];
            while (q < hi) tmp[o++] = v[q++];
        }
        v.swap(tmp);
    }
}

// Checks of ArraySort and ArraySearch: the array's shape, the column and
// the row range. Errors: column `colErr`, range `rangeErr`.
struct Range {
    uint32_t rows, cols, column, start, end;
};

bool ReadRange(Call &k, const Block &a, int colArg, unsigned colErr, unsigned rangeErr, Range &r) {
    if (a->ndims == 0 || !a->count) { k.Fail(msg::ArrayEmpty); return false; }
    if (a->ndims > 2) { k.Fail(msg::ArrayBadDimensionCount); return false; }
    r.rows = a->dims[0];
    r.cols = a->ndims == 2 ? a->dims[1] : 1;
    int32_t col = k.OptInt(colArg, 0);
    if (col < 0) col = 0;
    if ((uint32_t)col >= r.cols) { k.Fail(colErr); return false; }
    r.column = (uint32_t)col;
    int32_t s = k.OptInt(colArg + 1, 0), e = k.OptInt(colArg + 2, -1);
    if (s < 0) s = 0;
    if ((uint32_t)s >= r.rows) { k.Fail(rangeErr); return false; }
    if (e < 0) e = (int32_t)r.rows - 1;
    if ((uint32_t)e >= r.rows || e < s) { k.Fail(rangeErr); return false; }
    r.start = (uint32_t)s;
    r.end = (uint32_t)e;
    return true;
}

// Whether every key of the range is a plain integer.
bool IntegerKeys(const VorelStoredValue *e, const Range &r, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (e[(size_t)(r.start + i) * r.cols + r.column].kind != VK_INT) return false;
    return true;
}

// Puts the rows of the range in the order given (row i gets old row
// order[i]); rows move whole.
void MoveRows(VorelStoredValue *e, const Range &r, const std::vector<uint32_t> &order) {
    size_t n = order.size(), rowBytes = sizeof(VorelStoredValue) * r.cols;
    std::unique_ptr<VorelStoredValue[]> rows(new VorelStoredValue[n * r.cols]);  // filled below, not zeroed
    VorelStoredValue *base = e + (size_t)r.start * r.cols;
    for (size_t i = 0; i < n; ++i) memcpy(&rows[i * r.cols], base + (size_t)order[i] * r.cols, rowBytes);
    memcpy(base, rows.get(), rowBytes * n);
}

void ArraySort(Call &k) {
    Block a(HandleOf(k.Arg(1)));
    if (!Opened(k, a, 1)) return;
    if (a->ndims == 0 || !a->count) { k.Fail(msg::ArrayEmpty); return; }
    if (a->ndims > 2) { k.Fail(msg::ArrayBadDimensionCount); return; }
    int32_t order = k.OptInt(2, 0);
    if (order != 0 && order != 16) { k.Fail(msg::SortOption); return; }
    Range r;
    if (!ReadRange(k, a, 3, msg::SortColumnRange, msg::SortRange, r)) return;
    bool down = order == 16;
    uint32_t n = r.end - r.start + 1;
    VorelStoredValue *e = a.el();
    std::vector<uint32_t> order2(n);
    if (IntegerKeys(e, r, n)) {
        // Integer keys (the common case): one 64-bit word per row, the key
        // above the position, sorted by the library sort.
        std::vector<uint64_t> w(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t key = (uint32_t)e[(size_t)(r.start + i) * r.cols + r.column].i ^ 0x80000000u;
            if (down) key = ~key;
            w[i] = (uint64_t)key << 32 | i;
        }
        std::sort(w.begin(), w.end());
        for (uint32_t i = 0; i < n; ++i) order2[i] = (uint32_t)w[i];
        MoveRows(e, r, order2);
        k.SetInt(1);
        return;
    }
    // Every key is read and checked before any row moves.
    KeyTable t(k.c);
    for (uint32_t i = 0; i < n; ++i)
        if (!t.Add(e[(size_t)(r.start + i) * r.cols + r.column])) return;
    if (!t.AddNumberTexts()) { k.FailOnce(msg::NotConvertibleToString); return; }
    for (uint32_t i = 0; i < n; ++i) order2[i] = i;
    std::vector<Key> &keys = t.keys();
    if (t.AllNumbers()) {
        // Numbers are totally ordered: the library sort, ties by position.
        bool ints = std::all_of(keys.begin(), keys.end(), [](const Key &x) { return x.isInt; });
        bool nan = !ints && std::any_of(keys.begin(), keys.end(), [](const Key &x) { return x.d != x.d; });
        if (!nan) {
            if (ints) {
                std::vector<std::pair<int64_t, uint32_t>> p(n);
                for (uint32_t i = 0; i < n; ++i) p[i] = {down ? -(int64_t)keys[i].i : keys[i].i, i};
                std::sort(p.begin(), p.end());
                for (uint32_t i = 0; i < n; ++i) order2[i] = p[i].second;
            } else {
                std::vector<std::pair<double, uint32_t>> p(n);
                for (uint32_t i = 0; i < n; ++i) p[i] = {down ? -keys[i].d : keys[i].d, i};
                std::sort(p.begin(), p.end());
                for (uint32_t i = 0; i < n; ++i) order2[i] = p[i].second;
            }
        } else {
            MergeSort(order2, [&](uint32_t x, uint32_t y) {
                int s = t.Compare(keys[x], keys[y]);
                return down ? s > 0 : s < 0;
            });
        }
    } else {
        MergeSort(order2, [&](uint32_t x, uint32_t y) {
            int s = t.Compare(keys[x], keys[y]);
            return down ? s > 0 : s < 0;
        });
    }
    MoveRows(e, r, order2);
    k.SetInt(1);
}

// Compares a value with an element by the relational operator `op`:
// 1 true, 0 false, -1 with the error set.
int CompareWith(Context *c, int op, const VorelStoredValue &e, VorelValue &value, bool noCase) {
    VorelValue t = arr::Lend(e);
    int r = CompareValues(c, op, value, t, noCase);
    ValueRelease(c, t);
    return r;
}

void ArraySearch(Call &k) {
    k.SetInt(-1);
    const VorelValue &arg = k.Arg(1);
    if (!(arg.v.kind & VK_ARRAY)) {
        k.SetInt(0);
        k.Fail(msg::ArrayNotArray);
        return;
    }
    Block a(HandleOf(arg));
    if (!Opened(k, a, 1)) return;
    if (a->ndims == 0 || !a->count) { k.Fail(msg::ArrayEmpty); return; }
    if (a->ndims > 2) { k.Fail(msg::ArrayBadDimensionCount); return; }
    VorelValue &value = k.Arg(2);
    if (value.v.kind & VK_ARRAY) { k.Fail(msg::ArrayNeedsDimensions); return; }
    int32_t options = k.OptInt(3, 0);
    if (options & ~3) { k.Fail(msg::SearchOption); return; }
    Range r;
    if (!ReadRange(k, a, 4, msg::SearchColumnRange, msg::SearchRange, r)) return;
    bool noCase = (options & 2) != 0;
    Context *c = k.c;
    const VorelStoredValue *e = a.el();
    auto key = [&](uint32_t row) -> const VorelStoredValue & { return e[(size_t)row * r.cols + r.column]; };
    if (options & 1) {
        int64_t lo = r.start, hi = r.end;
        while (lo <= hi) {
            uint32_t mid = (uint32_t)((lo + hi) / 2);
            const VorelStoredValue &x = key(mid);
            if (!(x.kind & VK_DEFINED)) { k.Fail(msg::ArrayElementUninitialized); return; }
            int gt = CompareWith(c, kw::op_gt, x, value, noCase);
            if (gt < 0) return;
            if (gt) {
                lo = (int64_t)mid + 1;
                continue;
            }
            int lt = CompareWith(c, kw::op_lt, x, value, noCase);
            if (lt < 0) return;
            if (lt) {
                hi = (int64_t)mid - 1;
                continue;
            }
            k.SetInt((int32_t)mid);
            return;
        }
        return;
    }
    for (uint32_t row = r.start; row <= r.end; ++row) {
        const VorelStoredValue &x = key(row);
        if (!(x.kind & VK_DEFINED)) continue;
        int eq = CompareWith(c, kw::op_eq, x, value, noCase);
        if (eq < 0) return;
        if (eq) {
            k.SetInt((int32_t)row);
            return;
        }
    }
}

void ArrayLocate(Call &k) {
    Context *c = k.c;
    uint32_t pad[kMaxDims], start[kMaxDims] = {0, 0, 0, 0, 0}, found = 0xFFFFFFFFu;
    int ndims;
    {
        Block a(HandleOf(k.Arg(1)));
        if (!Opened(k, a, 1)) return;
        VorelValue &value = k.Arg(2);
        if (value.v.kind & VK_ARRAY) { k.Fail(msg::ArrayNeedsDimensions); return; }
        ndims = a->ndims;
        if (ndims == 0 || !a->count) { k.Fail(msg::ArrayEmpty); return; }
        int given = k.argc - 2;
        if (given > ndims) { k.Fail(msg::ArrayBadDimensionCount); return; }
        for (int d = 0; d < kMaxDims; ++d) pad[d] = d < ndims ? a->dims[d] : 1;
        for (int d = 0; d < given; ++d) {
            int32_t s = k.Int(3 + d);
            if (s < 0 || (uint32_t)s >= pad[d]) { k.Fail(msg::ArraySubscriptOutOfBounds); return; }
            start[d] = (uint32_t)s;
        }
        uint32_t from = 0;
        for (int d = 0; d < kMaxDims; ++d) from = from * pad[d] + start[d];
        const VorelStoredValue *e = a.el();
        for (uint32_t i = from; i < a->count; ++i) {
            if (!(e[i].kind & VK_DEFINED)) continue;
            int eq = CompareWith(c, kw::op_eq, e[i], value, false);
            if (eq < 0) return;
            if (eq) {
                found = i;
                break;
            }
        }
    }
    int32_t subs[kMaxDims];
    for (int d = kMaxDims - 1; d >= 0; --d) {
        if (found == 0xFFFFFFFFu) {
            subs[d] = -1;
        } else {
            subs[d] = (int32_t)(found % pad[d]);
            found /= pad[d];
        }
    }
    VorelValue made;
    ValueClear(made);
    int32_t size = ndims;
    if (CreateArray(c, made, &size, 1, 0) < 0) return;
    {
        Block a(HandleOf(made));
        if (!a.ok()) {
            ValueRelease(c, made);
            k.Fail(msg::ArrayDataAccess);
            return;
        }
        for (int d = 0; d < ndims; ++d) {
            a.el()[d].i = subs[d];
            a.el()[d].kind = VK_INT;
        }
    }
    ValueRelease(c, k.result);
    k.result = made;
}

}  // namespace

const FamilyRow kArrayOrderFunctions[] = {
    {kw::arraysort, ArraySort, 0, msg::ArrayAllocFailed},
    {kw::arraysearch, ArraySearch},
    {kw::arraylocate, ArrayLocate},
};

VOREL_FAMILY(array_order, FamilyDef("array order").Rows(kArrayOrderFunctions));

}  // namespace vorel
