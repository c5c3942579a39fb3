// The array functions: creating, inspecting, filling and reshaping arrays,
// and turning strings and lists into arrays and back. Sorting and searching
// are in arrays_order.cpp, the file functions in arrays_files.cpp.
//
// An array is one block shared by every value that holds it. Functions
// that reshape an array build the new contents aside and then move them
// into the same block, so the variable that holds the array, every copy of
// it and a variable reached through a pointer all see the new shape, and a
// function that fails leaves the array as it was.
#include "kit.h"
#include "arrays.h"
#include "arrays_common.h"
#include "heap.h"
#include "values.h"
#include "variables.h"
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace vorel {

namespace arr {

// Rejects any value with the array or object bit, even one that also carries a number or string
// bit; otherwise it needs at least one integer, float, ANSI or UTF-16 bit.
bool KindAllowed(const VorelValue &v) {
    uint32_t k = v.v.kind;
    if (k & (VK_ARRAY | VK_OBJECT)) return false;
    return (k & (VK_INT | VK_FLOAT | VK_STRING | VK_WSTRING)) != 0;
}

// The bits are tested in the order integer, float, ANSI, UTF-16, so a value with an integer beside
// a string becomes an integer element; the record starts zeroed, so its unused fields are 0.
bool MakeElement(Context *c, const VorelValue &v, VorelStoredValue &out) {
    memset(&out, 0, sizeof out);
    uint32_t k = v.v.kind;
    if (k & VK_INT) {
        out.i = v.v.i;
        out.kind = VK_INT;
    } else if (k & VK_FLOAT) {
        out.d = v.v.d;
        out.kind = VK_FLOAT;
    } else if (k & VK_STRING) {
        // A string value with no heap offset is copied as an empty string.
        const char *s = v.v.str ? HeapStr(c, v.v.str) : "";
        uint32_t off = HeapDup(c, s, strlen(s));
        if (!off) { Fail(c, msg::OutOfStringMemory); return false; }
        out.str = off;
        out.kind = VK_STRING;
    } else {
        const wchar_t *s = v.v.wstr ? HeapWStr(c, v.v.wstr) : L"";
        uint32_t off = HeapDupW(c, s, wcslen(s));
        if (!off) { Fail(c, msg::OutOfStringMemory); return false; }
        out.wstr = off;
        out.kind = VK_WSTRING;
    }
    return true;
}

bool ElementText(Context *c, const VorelStoredValue &e, std::string &out) {
    out.clear();
    // An uninitialized element (kind 0) gives "" and succeeds.
    if (!e.kind) return true;
    if (e.kind & (VK_ARRAY | VK_OBJECT)) return false;
    // ANSI is tested before UTF-16, so an element with both bits gives its ANSI text.
    if ((e.kind & VK_STRING) && e.str) {
        out = HeapStr(c, e.str);
        return true;
    }
    if ((e.kind & VK_WSTRING) && e.wstr) {
        const wchar_t *w = HeapWStr(c, e.wstr);
        int wl = (int)wcslen(w);
        if (!wl) return true;
        // The first call measures the length in the engine's code page and the second fills a
        // string of that size; a conversion that yields nothing fails.
        int n = WideCharToMultiByte(c->codePage, 0, w, wl, nullptr, 0, nullptr, nullptr);
        if (n <= 0) return false;
        out.resize((size_t)n);
        WideCharToMultiByte(c->codePage, 0, w, wl, out.data(), n, nullptr, nullptr);
        return true;
    }
    char buf[400];
    if (e.kind & VK_INT) {
        out.assign(buf, (size_t)FormatInt(e.i, buf));
        return true;
    }
    if (e.kind & VK_FLOAT) {
        if (!FormatFloat(c, e.d, buf, sizeof buf)) return false;
        out = buf;
        return true;
    }
    // Reached by a string element whose offset is 0 (empty text, true) or by a kind with none of
    // the handled bits (false).
    return (e.kind & (VK_STRING | VK_WSTRING)) != 0;  // a string without text: ""
}

bool ShapeCount(Context *c, const uint32_t dims[kMaxDims], int ndims, uint32_t *count) {
    // The product is taken in double so large sizes cannot wrap a 32-bit count; with no dimensions
    // the count is 0, and a used size of 0 also makes it 0.
    double n = ndims ? 1.0 : 0.0;
    for (int i = 0; i < ndims; ++i) n *= (double)dims[i];
    // The limit is on the block's bytes at 44 per element: sizes 1000, 1000 and 100 give 100000000
    // elements and 4400000040, which fails, while 10 by 20 gives 200 elements.
    if (40.0 + 44.0 * n >= 4000000000.0) { Fail(c, msg::ArrayTooLarge); return false; }
    *count = (uint32_t)n;
    return true;
}

bool Reshape(Context *c, uint32_t handle, const uint32_t dims[kMaxDims], int ndims,
             const std::vector<uint32_t> &src, const VorelStoredValue *fill) {
    uint32_t count;
    if (!ShapeCount(c, dims, ndims, &count)) return false;
    // Both vectors are filled while the block is locked but applied only after the reallocation,
    // so a failure before then leaves the block unchanged.
    std::vector<VorelStoredValue> fresh(count);
    std::vector<VorelStoredValue> dropped;
    memset(fresh.data(), 0, sizeof(VorelStoredValue) * count);
    HGLOBAL h = reinterpret_cast<HGLOBAL>((uintptr_t)handle);
    {
        Block a(handle);
        if (!a.ok()) { Fail(c, msg::ArrayDataAccess); return false; }
        uint32_t old = a->count;
        // Marks the old elements moved into the new shape; only the others are released, so a
        // moved string is never freed while the new block holds it.
        std::vector<uint8_t> taken(old, 0);
        VorelStoredValue *e = a.el();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t s = src[i];
            if (s < old) {
                // A move copies the record, string offset included, with no new heap copy, so
                // ownership passes to the new position.
                fresh[i] = e[s];
                taken[s] = 1;
            } else if (s == kFill && fill && fill->kind) {
                VorelValue f;
                ValueClear(f);
                f.v = *fill;
                if (!MakeElement(c, f, fresh[i])) {
                    // Undo the copies made so far; the moved records still
                    // belong to the old block.
                    for (uint32_t j = 0; j < i; ++j)
                        if (src[j] == kFill) ReleaseStored(c, fresh[j]);
                    return false;
                }
            }
        }
        for (uint32_t i = 0; i < old; ++i)
            if (!taken[i] && e[i].kind) dropped.push_back(e[i]);
    }
    // GMEM_MOVEABLE keeps the same handle, so every holder of the array still reaches the block;
    // on failure the fill copies are released and the old block is untouched.
    if (!GlobalReAlloc(h, sizeof(ArrayHeader) + (SIZE_T)count * sizeof(VorelStoredValue), GMEM_MOVEABLE)) {
        for (uint32_t i = 0; i < count; ++i)
            if (src[i] == kFill) ReleaseStored(c, fresh[i]);
        Fail(c, msg::ArrayAllocFailed);
        return false;
    }
    {
        // Locked again because the reallocation may have moved the block.
        Block a(handle);
        if (!a.ok()) { Fail(c, msg::ArrayDataAccess); return false; }
        // Sizes of unused dimensions are written as 0.
        for (int i = 0; i < kMaxDims; ++i) a->dims[i] = i < ndims ? dims[i] : 0;
        a->ndims = (uint8_t)ndims;
        a->first = sizeof(ArrayHeader);
        a->count = count;
        a->areaBytes = 44u * count;
        if (count) memcpy(a.el(), fresh.data(), sizeof(VorelStoredValue) * count);
    }
    // Dropped elements are released only once the block holds the new contents.
    for (auto &d : dropped) ReleaseStored(c, d);
    return true;
}

}  // namespace arr

namespace {

using arr::Block;
using arr::HandleOf;
using arr::Opened;

void ArrDimension(Call &k) {
    // Sizes come from arguments 1 onward, at most kMaxDims of them; the argument count is passed
    // as the dimension count and CreateArray applies its own rules to the sizes.
    int32_t sizes[kMaxDims] = {0, 0, 0, 0, 0};
    for (int i = 1; i <= k.argc && i <= kMaxDims; ++i) sizes[i - 1] = k.Int(i);
    CreateArray(k.c, k.result, sizes, k.argc, 0);
}

void ArrInfo(Call &k) {
    // Request -1 asks whether argument 1 is an array: 0 for any other value with no error, 1 for
    // an array whose block opens; 0 gives the dimension count, 1 to 5 one dimension's size, 6 the
    // element count.
    int32_t request = k.Int(2);
    const VorelValue &v = k.Arg(1);
    if (!(v.v.kind & VK_ARRAY)) {
        if (request == -1) k.SetInt(0);
        else k.Fail(msg::ArrayNotArray);
        return;
    }
    Block a(HandleOf(v));
    if (!Opened(k, a, 1)) return;
    if (request == -1) k.SetInt(1);
    else if (request == 0) k.SetInt(a->ndims);
    else if (request >= 1 && request <= 5) k.SetInt((int32_t)a->dims[request - 1]);
    else if (request == 6) k.SetInt((int32_t)a->count);
    else k.Fail(msg::ArrInfoBadRequest);
}

void ArrInitialize(Call &k) {
    const VorelValue &value = k.Arg(2);
    if (!arr::KindAllowed(value)) { k.Fail(msg::ArrInitBadType); return; }
    uint32_t count;
    {
        // The count is read under a short lock; the block is opened again later to swap in the
        // contents once every copy exists.
        Block a(HandleOf(k.Arg(1)));
        if (!Opened(k, a, 1)) return;
        count = a->count;
    }
    // An array with no elements fails rather than succeeding with nothing filled.
    if (!count) { k.Fail(msg::ArrayEmpty); return; }
    // Every copy is made before any element changes.
    std::vector<VorelStoredValue> fresh(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!arr::MakeElement(k.c, value, fresh[i])) {
            // A failed copy releases the copies already made; the array has not been touched yet.
            for (uint32_t j = 0; j < i; ++j) ReleaseStored(k.c, fresh[j]);
            return;
        }
    }
    std::vector<VorelStoredValue> old(count);
    {
        Block a(HandleOf(k.Arg(1)));
        if (!Opened(k, a, 1)) return;
        // The old records are saved and overwritten under one lock, and their strings are released
        // only after the lock is dropped.
        memcpy(old.data(), a.el(), sizeof(VorelStoredValue) * count);
        memcpy(a.el(), fresh.data(), sizeof(VorelStoredValue) * count);
    }
    for (auto &e : old)
        if (e.kind) ReleaseStored(k.c, e);
    k.SetInt(1);
}

// Flat index of a five-subscript position in `dims` (unused dimensions
// have size 1, so their subscript must be 0).
uint32_t FlatIndex(const uint32_t dims[kMaxDims], const uint32_t s[kMaxDims]) {
    // Subscripts combine row-major, last dimension fastest: for sizes 3, 4, 1, 1, 1 and subscripts
    // 2, 1, 0, 0, 0 the index is 2*4+1 = 9.
    uint32_t k = 0;
    for (int i = 0; i < kMaxDims; ++i) k = k * dims[i] + s[i];
    return k;
}

// Sizes with the unused dimensions counted as 1.
void PaddedDims(const ArrayHeader *a, uint32_t out[kMaxDims]) {
    for (int i = 0; i < kMaxDims; ++i) out[i] = i < a->ndims ? a->dims[i] : 1;
}

void ArrayRedim(Call &k) {
    uint32_t oldDims[kMaxDims], oldPad[kMaxDims];
    {
        Block a(HandleOf(k.Arg(1)));
        if (!Opened(k, a, 1)) return;
        for (int i = 0; i < kMaxDims; ++i) oldDims[i] = a->dims[i];
        PaddedDims(a.get(), oldPad);
        // With no elements every old padded size is 0, so no subscript fits and every new element
        // is uninitialized.
        if (!a->count)
            for (int i = 0; i < kMaxDims; ++i) oldPad[i] = 0;
    }
    // -1 keeps a dimension's size; the rest follow the rules of ArrDimension.
    int32_t sizes[kMaxDims] = {0, 0, 0, 0, 0};
    // Sizes not given stay 0, which past the last nonzero size means the dimension is unused.
    int given = k.argc - 1;
    for (int i = 0; i < given && i < kMaxDims; ++i) {
        int32_t d = k.Int(i + 2);
        sizes[i] = d == -1 ? (int32_t)oldDims[i] : d;
    }
    for (int i = 0; i < kMaxDims; ++i)
        if (sizes[i] < 0) { k.Fail(msg::ArrayNegativeSize); return; }
    // A first size of 0 leaves ndims at 0, an empty array; otherwise the last nonzero size sets
    // ndims and a 0 before it fails, so sizes 4, 0, 2 are refused.
    int ndims = 0;
    if (sizes[0]) {
        for (int i = 0; i < kMaxDims; ++i)
            if (sizes[i]) ndims = i + 1;
        for (int i = 0; i < ndims; ++i)
            if (!sizes[i]) { k.Fail(msg::ArrayZeroDimension); return; }
    }
    uint32_t dims[kMaxDims], pad[kMaxDims], count;
    for (int i = 0; i < kMaxDims; ++i) {
        dims[i] = (uint32_t)sizes[i];
        pad[i] = i < ndims ? dims[i] : 1;
    }
    if (!arr::ShapeCount(k.c, dims, ndims, &count)) return;
    // An element keeps its subscripts (missing trailing ones read as 0)
    // when they exist in both shapes.
    std::vector<uint32_t> src(count);
    uint32_t s[kMaxDims] = {0, 0, 0, 0, 0};
    // s walks the new shape's subscripts like an odometer, last dimension fastest; redimming 2 by
    // 3 to 3 by 2, new element (1,1) takes old element 1*3+1 = 4, while (2,0) is new because row 2
    // does not exist in the old shape.
    for (uint32_t i = 0; i < count; ++i) {
        bool fits = true;
        for (int d = 0; d < kMaxDims; ++d)
            if (s[d] >= oldPad[d]) fits = false;
        src[i] = fits ? FlatIndex(oldPad, s) : arr::kNew;
        for (int d = kMaxDims - 1; d >= 0; --d) {
            if (++s[d] < pad[d]) break;
            s[d] = 0;
        }
    }
    // No fill is given, so elements with no old counterpart stay uninitialized.
    if (arr::Reshape(k.c, HandleOf(k.Arg(1)), dims, ndims, src, nullptr)) k.SetInt(1);
}

// Checks shared by ArrayInsert and ArrayRemove; gives the dimension (0 rows,
// 1 columns) and the shape.
bool RowColumn(Call &k, int dimArg, int *which, uint32_t dims[kMaxDims], int *ndims) {
    // Only one- and two-dimension arrays pass; a two-dimension array needs argument dimArg set to
    // 1 (rows) or 2 (columns), while a one-dimension array allows it absent or 1.
    Block a(HandleOf(k.Arg(1)));
    if (!Opened(k, a, 1)) return false;
    *ndims = a->ndims;
    for (int i = 0; i < kMaxDims; ++i) dims[i] = a->dims[i];
    if (*ndims == 0) { k.Fail(msg::ArrayEmpty); return false; }
    if (*ndims > 2) { k.Fail(msg::ArrayBadDimensionCount); return false; }
    if (*ndims == 2) {
        if (!k.Has(dimArg) || (k.Int(dimArg) != 1 && k.Int(dimArg) != 2)) { k.Fail(msg::ArrayRowColumn); return false; }
        *which = k.Int(dimArg) - 1;
    } else {
        if (k.Has(dimArg) && k.Int(dimArg) != 1) { k.Fail(msg::ArrayRowColumn); return false; }
        *which = 0;
    }
    return true;
}

void ArrayInsert(Call &k) {
    int which, ndims;
    uint32_t dims[kMaxDims];
    if (!RowColumn(k, 3, &which, dims, &ndims)) return;
    int32_t at = k.Int(2);
    // at may equal the current size, which appends after the last row or column.
    if (at < 0 || (uint32_t)at > dims[which]) { k.Fail(msg::ArraySubscriptOutOfBounds); return; }
    const VorelStoredValue *fill = nullptr;
    if (k.Has(4)) {
        if (!arr::KindAllowed(k.Arg(4))) { k.Fail(msg::ArrInitBadType); return; }
        // fill points into argument 4, still alive when Reshape copies it; without argument 4 the
        // inserted elements stay uninitialized.
        fill = &k.Arg(4).v;
    }
    uint32_t cols = ndims == 2 ? dims[1] : 1;
    uint32_t nd[kMaxDims] = {dims[0], dims[1], 0, 0, 0};
    nd[which] += 1;
    // Adding one to a size of 0xFFFFFFFF wraps to 0, which is caught here.
    if (nd[which] == 0) { k.Fail(msg::ArrayTooLarge); return; }
    uint32_t count;
    if (!arr::ShapeCount(k.c, nd, ndims, &count)) return;
    uint32_t newCols = ndims == 2 ? nd[1] : 1;
    std::vector<uint32_t> src(count);
    for (uint32_t i = 0; i < count; ++i) {
        // pos is a reference to r or col, so adjusting it changes the source index: the inserted
        // row or column takes kFill and later positions shift back by one; inserting column 1 into
        // 2 by 3, new element 6 (row 1, column 2) comes from old index 1*3+1 = 4.
        uint32_t r = i / newCols, col = i % newCols;
        uint32_t &pos = which == 0 ? r : col;
        if (pos == (uint32_t)at) {
            src[i] = arr::kFill;
            continue;
        }
        if (pos > (uint32_t)at) --pos;
        src[i] = r * cols + col;
    }
    if (arr::Reshape(k.c, HandleOf(k.Arg(1)), nd, ndims, src, fill)) k.SetInt(1);
}

void ArrayRemove(Call &k) {
    int which, ndims;
    uint32_t dims[kMaxDims];
    if (!RowColumn(k, 3, &which, dims, &ndims)) return;
    int32_t at = k.Int(2);
    // Unlike insertion, at must name an existing row or column.
    if (at < 0 || (uint32_t)at >= dims[which]) { k.Fail(msg::ArraySubscriptOutOfBounds); return; }
    uint32_t cols = ndims == 2 ? dims[1] : 1;
    uint32_t nd[kMaxDims] = {dims[0], dims[1], 0, 0, 0};
    nd[which] -= 1;
    // The only row of a one-dimension array leaves an empty array; a
    // two-dimension array keeps its two dimensions with a size of 0, so
    // rows or columns can be inserted again.
    int newN = ndims == 1 && nd[0] == 0 ? 0 : ndims;
    uint32_t count;
    if (!arr::ShapeCount(k.c, nd, newN, &count)) return;
    uint32_t newCols = ndims == 2 ? nd[1] : 1;
    std::vector<uint32_t> src(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Positions at or past the removed one come from one further along; removing element 2 of
        // five maps new index 2 to old 3 and new 3 to old 4.
        uint32_t r = i / newCols, col = i % newCols;
        uint32_t &pos = which == 0 ? r : col;
        if (pos >= (uint32_t)at) ++pos;
        src[i] = r * cols + col;
    }
    // The removed elements are not taken, so Reshape releases them.
    if (!arr::Reshape(k.c, HandleOf(k.Arg(1)), nd, newN, src, nullptr)) return;
    k.SetInt(1);
}

void ArraySwapElements(Call &k) {
    Block a(HandleOf(k.Arg(1)));
    if (!Opened(k, a, 1)) return;
    if (!a->count) { k.Fail(msg::ArrayEmpty); return; }
    uint32_t pad[kMaxDims], idx[2];
    PaddedDims(a.get(), pad);
    // Arguments 2 to 6 give the first element's subscripts and 7 to 11 the second's; an omitted
    // subscript is 0, and an unused dimension has padded size 1, so it accepts only 0.
    for (int e = 0; e < 2; ++e) {
        uint32_t s[kMaxDims];
        for (int d = 0; d < kMaxDims; ++d) {
            int n = 2 + e * kMaxDims + d;
            int32_t v = k.OptInt(n, 0);
            if (v < 0 || (uint32_t)v >= pad[d]) { k.Fail(msg::ArraySubscriptOutOfBounds); return; }
            s[d] = (uint32_t)v;
        }
        idx[e] = FlatIndex(pad, s);
    }
    // Records are swapped whole, string offsets included, so no string is copied or released;
    // swapping an element with itself changes nothing.
    VorelStoredValue t = a.el()[idx[0]];
    a.el()[idx[0]] = a.el()[idx[1]];
    a.el()[idx[1]] = t;
    k.SetInt(1);
}

// A new one-dimension array of `n` elements into `out`, whose elements
// `put(i, element)` makes; false with the error set (the array is freed).
template <class F>
bool NewVector(Call &k, size_t n, F &&put) {
    // The size must fit the int32_t that CreateArray takes.
    if (n > 0x7FFFFFFF) { k.Fail(msg::ArrayTooLarge); return false; }
    VorelValue made;
    ValueClear(made);
    int32_t size = (int32_t)n;
    if (CreateArray(k.c, made, &size, 1, 0) < 0) return false;
    bool ok = true;
    {
        Block a(HandleOf(made));
        if (!a.ok()) {
            k.Fail(msg::ArrayDataAccess);
            ok = false;
        } else {
            VorelStoredValue *e = a.el();
            // Filling stops at the first failed put; the new array is then released and k.result
            // is left as it was.
            for (size_t i = 0; i < n && ok; ++i) ok = put(i, e[i]);
        }
    }
    if (!ok) {
        ValueRelease(k.c, made);
        return false;
    }
    // The previous result is released only once the new array is complete.
    ValueRelease(k.c, k.result);
    k.result = made;
    return true;
}

template <class Ch>
bool StoreText(Context *c, VorelStoredValue &e, const Ch *s, size_t n) {
    uint32_t off;
    // The character width picks the ANSI or UTF-16 heap at compile time, and the kind set below
    // matches it.
    if constexpr (sizeof(Ch) == 1) off = HeapDup(c, s, n);
    else off = HeapDupW(c, s, n);
    if (!off) { Fail(c, msg::OutOfStringMemory); return false; }
    if constexpr (sizeof(Ch) == 1) {
        e.str = off;
        e.kind = VK_STRING;
    } else {
        e.wstr = off;
        e.kind = VK_WSTRING;
    }
    return true;
}

template <class M>
void ArrayFromStrT(Call &k, const M &m) {
    using Ch = typename M::Ch;
    auto s = k.Text<Ch>(1);
    // Character starts: a double-byte character and a surrogate pair stay whole.
    std::vector<uint32_t> starts;
    starts.reserve(s.size() + 1);
    const Ch *b = s.data(), *e = b + s.size();
    for (const Ch *p = b; p < e;) {
        starts.push_back((uint32_t)(p - b));
        // m.Len gives the length of the character at p under the text model, so a double-byte
        // character becomes one element.
        size_t l = m.Len(p, e);
        if constexpr (sizeof(Ch) == 2)
            if (p + 1 < e && p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) l = 2;
        p += l;
    }
    size_t n = starts.size();
    // The closing offset lets element i span starts[i] to starts[i+1]; "ab" gives starts 0, 1, 2
    // and two elements.
    starts.push_back((uint32_t)s.size());
    // An empty string gives a one-dimension array of size 0, not an error.
    if (!n) {
        int32_t zero = 0;
        CreateArray(k.c, k.result, &zero, 1, 0);
        return;
    }
    NewVector(k, n, [&](size_t i, VorelStoredValue &el) {
        return StoreText<Ch>(k.c, el, b + starts[i], starts[i + 1] - starts[i]);
    });
}

template <class M>
void ArrayizeT(Call &k, const M &m) {
    using Ch = typename M::Ch;
    auto list = k.Text<Ch>(1);
    auto ds = k.Text<Ch>(2);
    // Without a delimiter argument the tab is used.
    Ch d[2] = {(Ch)'\t', 0};
    size_t dn = 1;
    if (!ds.empty()) {
        size_t l = m.Len(ds.data(), ds.data() + ds.size());
        bool loneLead = false;
        if constexpr (sizeof(Ch) == 1) loneLead = l == 1 && m.multi() && m.IsLead(ds[0]);
        // The delimiter must be exactly one character of one or two units; in a multi-byte code
        // page a lone lead byte is refused too.
        if (l != ds.size() || loneLead) { k.Fail(msg::Delimiter); return; }
        d[0] = ds[0];
        if (l == 2) d[1] = ds[1];
        dn = l;
    }
    // An empty list gives an empty array rather than one empty item.
    if (list.empty()) {
        int32_t zero = 0;
        CreateArray(k.c, k.result, &zero, 1, 0);
        return;
    }
    // Item bounds, found character by character so that a trail byte never
    // passes for the delimiter.
    std::vector<uint32_t> bounds{0};
    const Ch *b = list.data(), *e = b + list.size();
    for (const Ch *p = b; p < e;) {
        size_t l = m.Len(p, e);
        // Each delimiter ends one item and starts the next, so bounds holds start and end pairs:
        // "a,,b" with a comma gives 0, 1, 2, 2, 3, 4, which is "a", "" and "b"; a delimiter at the
        // end gives a final empty item.
        if (l == dn && p[0] == d[0] && (dn == 1 || p[1] == d[1])) {
            bounds.push_back((uint32_t)(p - b));
            bounds.push_back((uint32_t)(p - b + l));
        }
        p += l;
    }
    bounds.push_back((uint32_t)list.size());
    size_t n = bounds.size() / 2;
    NewVector(k, n, [&](size_t i, VorelStoredValue &el) {
        return StoreText<Ch>(k.c, el, b + bounds[2 * i], bounds[2 * i + 1] - bounds[2 * i]);
    });
}

void ArrayToStr(Call &k) {
    Block a(HandleOf(k.Arg(1)));
    if (!Opened(k, a, 1)) return;
    if (a->ndims == 0) { k.Fail(msg::ArrayEmpty); return; }
    if (a->ndims != 1) { k.Fail(msg::ArrayBadDimensionCount); return; }
    const VorelStoredValue *e = a.el();
    uint32_t n = a->count;
    // One UTF-16-only element makes the whole result UTF-16; otherwise the result is ANSI, and an
    // element with both string bits is read as ANSI.
    bool wide = false;
    for (uint32_t i = 0; i < n; ++i)
        if ((e[i].kind & VK_WSTRING) && !(e[i].kind & VK_STRING)) wide = true;
    if (!wide) {
        // Strings are joined straight from the heap; numbers are written.
        size_t total = 0;
        char buf[400];
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t kd = e[i].kind;
            if (kd & (VK_ARRAY | VK_OBJECT)) { k.Fail(msg::NotConvertibleToString); return; }
            if ((kd & VK_STRING) && e[i].str) total += strlen(HeapStr(k.c, e[i].str));
            else if (kd & VK_INT) total += 11;
            else if (kd & VK_FLOAT) total += sizeof buf;
        }
        std::string out;
        out.reserve(total);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t kd = e[i].kind;
            if (kd & VK_STRING) {
                if (e[i].str) out += HeapStr(k.c, e[i].str);
            } else if (kd & VK_INT) {
                out.append(buf, (size_t)FormatInt(e[i].i, buf));
            } else if (kd & VK_FLOAT) {
                if (!FormatFloat(k.c, e[i].d, buf, sizeof buf)) { k.FailOnce(msg::NotConvertibleToString); return; }
                out += buf;
            }
        }
        // The block is unlocked once the text is built, before the result is set.
        a.Unlock();
        k.SetAnsi(out.data(), out.size());
        return;
    }
    std::wstring out;
    std::string t;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t kd = e[i].kind;
        if (kd & (VK_ARRAY | VK_OBJECT)) { k.Fail(msg::NotConvertibleToString); return; }
        // UTF-16 strings are appended as they are; every other element goes through its ANSI text
        // and is widened in the engine's code page.
        if ((kd & VK_WSTRING) && e[i].wstr) {
            out += HeapWStr(k.c, e[i].wstr);
            continue;
        }
        if (!arr::ElementText(k.c, e[i], t)) { k.FailOnce(msg::NotConvertibleToString); return; }
        out += text::ToWideText(k.c->codePage, t);
    }
    a.Unlock();
    k.SetText<wchar_t>(out);
}

}  // namespace

// Each row binds a script keyword to its handler.
const FamilyRow kArrayFunctions[] = {
    {kw::arrdimension, ArrDimension},
    {kw::arrinfo, ArrInfo},
    {kw::arrinitialize, ArrInitialize, 0, msg::ArrayAllocFailed},
    {kw::arrayredim, ArrayRedim, 0, msg::ArrayAllocFailed},
    {kw::arrayinsert, ArrayInsert, 0, msg::ArrayAllocFailed},
    {kw::arrayremove, ArrayRemove, 0, msg::ArrayAllocFailed},
    {kw::arrayswapelements, ArraySwapElements},
    {kw::arrayfromstr, VOREL_BY_FORM(ArrayFromStrT), 0, msg::ArrayAllocFailed},
    {kw::arrayize, VOREL_BY_FORM(ArrayizeT), 0, msg::ArrayAllocFailed},
    {kw::arraytostr, ArrayToStr},
};

VOREL_FAMILY(arrays, FamilyDef("arrays").Rows(kArrayFunctions));

}  // namespace vorel
