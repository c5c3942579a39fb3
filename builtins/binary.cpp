// Binary buffers: the handle table, allocation, end of data, peek, poke
// and increment, strings and hex, and/or/xor, copy and compare, searching,
// counting and replacing, and the COM description of a buffer. Files, the
// clipboard and buffers made from arrays are in binary_io.cpp.
#include "kit.h"
#include "binary.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace vorel {

// Returns the buffer table kept as this family's state for context c; every handle lookup,
// allocation and release below indexes its slots.
BinaryTable &Buffers(Context *c) { return FamilyState<BinaryTable>(c); }

// Maps a script handle to its slot: handle minus kBinaryHandleBase is the slot index, worked out
// in 64 bits so that a handle far below the base cannot wrap into range. Example:
// kBinaryHandleBase + 3 gives slot 3.
BinarySlot *BufferOf(Call &k, int32_t handle) {
    int64_t slot = (int64_t)handle - kBinaryHandleBase;
    if (slot < 0 || slot >= kMaxBuffers) {
        k.FailOnce(msg::BinaryBadHandle);
        return nullptr;
    }
    BinarySlot &b = Buffers(k.c).slots[slot];
    // A slot with a null data pointer is free, so a handle whose buffer was freed fails here too.
    if (!b.data) {
        k.FailOnce(msg::BinaryBadHandle);
        return nullptr;
    }
    return &b;
}

// Recovers a slot's index by pointer subtraction; b must point into this context's slots array.
int SlotIndex(Context *c, const BinarySlot *b) { return (int)(b - Buffers(c).slots); }

// Takes the lowest free slot, so freed handles are reused. The slot count is checked before the
// size, so a full table reports too many handles even when the size is also bad.
BinarySlot *AllocBuffer(Call &k, int64_t size, int32_t *handle) {
    BinaryTable &t = Buffers(k.c);
    int slot = 0;
    while (slot < kMaxBuffers && t.slots[slot].data) ++slot;
    if (slot == kMaxBuffers) {
        k.Fail(msg::BinaryTooManyHandles);
        return nullptr;
    }
    // The size must fit the uint32_t size field and the int32 values that scripts read back.
    if (size < 0 || size > INT32_MAX) {
        k.Fail(msg::BinaryAllocFailed);
        return nullptr;
    }
    // A buffer of 0 bytes still has a block, so that its slot reads as used.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? (SIZE_T)size : 1);
    // Moveable memory gives no address until it is locked; the block stays locked for the buffer's
    // life and FreeSlot unlocks it. On a failed lock the block is freed so it does not leak.
    uint8_t *data = block ? static_cast<uint8_t *>(GlobalLock(block)) : nullptr;
    if (!data) {
        if (block) GlobalFree(block);
        k.Fail(msg::BinaryAllocFailed);
        return nullptr;
    }
    BinarySlot &b = t.slots[slot];
    // Resetting the slot clears whatever an earlier buffer left in it before the new block is
    // recorded.
    b = BinarySlot{};
    b.block = block;
    b.data = data;
    b.size = (uint32_t)size;
    *handle = kBinaryHandleBase + slot;
    return &b;
}

// Tags the integer result with kBinaryHandleFlag, which marks it as a buffer handle rather than a
// plain number.
void SetHandleResult(Call &k, int32_t handle) {
    k.SetInt(handle);
    k.result.v.kind |= kBinaryHandleFlag;
}

// Checks offsets and a count on one buffer or two (b2 may be null) and fails with the first
// problem, in this order: negative offset, negative count, offset past size, offset past EOD, end
// past size, end past EOD. The EOD checks apply only when inData. Example: size 10, eod 6, o1 4,
// count 3, inData: 4+3=7>6 gives BinaryCountBeyondEod.
bool CheckRanges(Call &k, const BinarySlot &b1, int64_t o1, const BinarySlot *b2, int64_t o2, int64_t count,
                 bool inData) {
    auto any = [&](auto bad) { return bad(b1, o1) || (b2 && bad(*b2, o2)); };
    unsigned code = 0;
    if (any([](const BinarySlot &, int64_t o) { return o < 0; })) code = msg::BinaryBadOffset;
    else if (count < 0) code = msg::BinaryBadCount;
    else if (any([](const BinarySlot &b, int64_t o) { return o >= b.size; })) code = msg::BinaryOffsetBeyondSize;
    else if (inData && any([](const BinarySlot &b, int64_t o) { return o >= b.eod; }))
        code = msg::BinaryOffsetBeyondEod;
    else if (any([count](const BinarySlot &b, int64_t o) { return o + count > b.size; }))
        code = msg::BinaryCountBeyondSize;
    else if (inData && any([count](const BinarySlot &b, int64_t o) { return o + count > b.eod; }))
        code = msg::BinaryCountBeyondEod;
    if (code) k.Fail(code);
    return code == 0;
}

// Byte-indexed upper-case table for the ANSI code page; Search uses it to ignore case.
const uint8_t *ByteUpper() { return text::TablesFor(CP_ACP).upper; }

// Unlocks before freeing to match the lock taken in AllocBuffer, then frees each of the ownedCount
// strings and their array. The reset nulls data, which frees the slot for AllocBuffer and makes
// its handle fail in BufferOf.
void FreeSlot(BinarySlot &b) {
    if (b.block) {
        GlobalUnlock(b.block);
        GlobalFree(b.block);
    }
    for (uint32_t i = 0; i < b.ownedCount; ++i) SysFreeString(b.owned[i]);
    delete[] b.owned;
    b = BinarySlot{};
}

namespace {

// Run at termination (see the family registration) to free every buffer still in use.
void ReleaseAll(Context *c) {
    for (BinarySlot &b : Buffers(c).slots)
        if (b.data) FreeSlot(b);
}

// ---------------------------------------------------------------------------
// The table.

void BinaryAllocFn(Call &k) {
    int32_t handle;
    if (AllocBuffer(k, k.Int(1), &handle)) SetHandleResult(k, handle);
}

void BinaryFreeFn(Call &k) {
    if (BinarySlot *b = BufferArg(k, 1)) FreeSlot(*b);
}

// Request -1 only asks whether the handle names a live buffer (1 or 0) and never fails; 0 gives
// the size, 1 the data address as an int32, 2 the EOD. A non-handle with request -1 returns
// without setting a result.
void BinaryBufInfoFn(Call &k) {
    VorelValue &v = k.Arg(1);
    int32_t request = k.Int(2);
    if (!IsHandleValue(v)) {
        if (request != -1) k.Fail(msg::BinaryBadHandle);
        return;
    }
    int64_t slot = (int64_t)v.v.i - kBinaryHandleBase;
    bool used = slot >= 0 && slot < kMaxBuffers && Buffers(k.c).slots[slot].data;
    if (request == -1) return k.SetInt(used ? 1 : 0);
    if (!used) return k.Fail(msg::BinaryBadHandle);
    const BinarySlot &b = Buffers(k.c).slots[slot];
    switch (request) {
    case 0: k.SetInt((int32_t)b.size); break;
    case 1: k.SetInt((int32_t)(uintptr_t)b.data); break;
    case 2: k.SetInt((int32_t)b.eod); break;
    default: k.Fail(msg::InvalidRequest);
    }
}

void BinaryEodGetFn(Call &k) {
    if (BinarySlot *b = BufferArg(k, 1)) k.SetInt((int32_t)b->eod);
}

// The old EOD is returned, and only after both checks pass; n may equal the size.
void BinaryEodSetFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int32_t n = k.Int(2);
    if (n < 0) return k.Fail(msg::BinaryBadOffset);
    if ((uint32_t)n > b->size) return k.Fail(msg::BinaryEodSetBeyond);
    k.SetInt((int32_t)b->eod);
    b->eod = (uint32_t)n;
}

// ---------------------------------------------------------------------------
// Peek, poke and increment of 1, 2, 4 and 8-byte (floating-point) values.

int Width(int id) {
    // Maps each keyword to its access width in bytes; any other id gives 8.
    switch (id) {
    case kw::binarypeek: case kw::binarypoke: case kw::binaryincr: return 1;
    case kw::binarypeek2: case kw::binarypoke2: case kw::binaryincr2: return 2;
    case kw::binarypeek4: case kw::binarypoke4: case kw::binaryincr4: return 4;
    default: return 8;
    }
}

// The buffer and offset of a value access; EOD is raised over the value
// (reading one makes it data too).
uint8_t *ValueAt(Call &k, int width, bool raise) {
    // Offset arithmetic is 64-bit, so a large offset cannot wrap past the check. Example: size 8,
    // offset 5, width 4: 5+4=9>8 fails with BinaryPeekBeyond. With raise set, RaiseEod gets the
    // end of the value.
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return nullptr;
    int64_t off = k.Int(2);
    if (off < 0) {
        k.Fail(msg::BinaryBadOffset);
        return nullptr;
    }
    if (off + width > b->size) {
        k.Fail(msg::BinaryPeekBeyond);
        return nullptr;
    }
    if (raise) RaiseEod(*b, (uint64_t)(off + width));
    return b->data + off;
}

// Copies width bytes into a zeroed 32-bit value, so narrow reads come back zero-extended; memcpy
// also avoids an unaligned load.
uint32_t Load(const uint8_t *p, int width) {
    uint32_t v = 0;
    memcpy(&v, p, (size_t)width);
    return v;
}
void Store(uint8_t *p, int width, uint32_t v) { memcpy(p, &v, (size_t)width); }

void BinaryPeekFn(Call &k) {
    int w = Width(k.id);
    if (uint8_t *p = ValueAt(k, w, true)) k.SetInt((int32_t)Load(p, w));
}

void BinaryPokeFn(Call &k) {
    int w = Width(k.id);
    int32_t value = k.Int(3);
    // The value is checked before anything changes: a refused poke leaves
    // the buffer and its EOD as they were.
    if (w < 4) {
        // For 1 and 2-byte pokes the bits above the width must be all zero or all one, so the
        // value fits either signed or unsigned. Example w=1: 255>>8=0 and -1>>8=-1 pass, 256>>8=1
        // fails. The handle and offset checks still come first.
        int32_t high = value >> (8 * w);
        if (high != 0 && high != -1) {
            BinarySlot *b = BufferArg(k, 1);
            if (!b) return;
            int64_t off = k.Int(2);
            if (off < 0) return k.Fail(msg::BinaryBadOffset);
            if (off + w > b->size) return k.Fail(msg::BinaryPeekBeyond);
            return k.Fail(msg::BinaryPokeRange);
        }
    }
    uint8_t *p = ValueAt(k, w, true);
    if (!p) return;
    // The previous value is returned, zero-extended for narrow widths.
    uint32_t old = Load(p, w);
    Store(p, w, (uint32_t)value);
    k.SetInt((int32_t)old);
}

void BinaryIncrFn(Call &k) {
    int w = Width(k.id);
    uint8_t *p = ValueAt(k, w, true);
    if (!p) return;
    // The increment wraps within the width: for w=1, 255+1=256 is masked to 0; 4-byte values wrap
    // by uint32 arithmetic. The new value is returned, unlike poke.
    uint32_t v = Load(p, w) + 1;
    if (w < 4) v &= (1u << (8 * w)) - 1;
    Store(p, w, v);
    k.SetInt((int32_t)v);
}

void BinaryPeekFltFn(Call &k) {
    if (uint8_t *p = ValueAt(k, 8, true)) {
        double d;
        memcpy(&d, p, 8);
        k.SetFloat(d);
    }
}

void BinaryPokeFltFn(Call &k) {
    double value = k.Float(3);
    if (uint8_t *p = ValueAt(k, 8, true)) {
        double old;
        memcpy(&old, p, 8);
        memcpy(p, &value, 8);
        k.SetFloat(old);
    }
}

void BinaryIncrFltFn(Call &k) {
    if (uint8_t *p = ValueAt(k, 8, true)) {
        double d;
        memcpy(&d, p, 8);
        d += 1.0;
        memcpy(p, &d, 8);
        k.SetFloat(d);
    }
}

// ---------------------------------------------------------------------------
// Strings and hex.

// BinaryPokeStr (ANSI argument) and BinaryPokeStrW (UTF-16 argument).
void BinaryPokeStrFn(Call &k) {
    // Writes the string's bytes with no terminator, two bytes per unit for the wide form, and
    // returns the byte count. Example: L"ab" at offset 4 writes 4 bytes and raises EOD over offset
    // 8.
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t off = k.Int(2);
    const void *src;
    int64_t bytes;
    if (k.id == kw::binarypokestrw) {
        auto s = k.Text<wchar_t>(3);
        src = s.data();
        bytes = (int64_t)s.size() * 2;
    } else {
        auto s = k.Text<char>(3);
        src = s.data();
        bytes = (int64_t)s.size();
    }
    if (off < 0 || off + bytes > b->size) return k.Fail(msg::BinaryPokeStrOverrun);
    if (bytes) memcpy(b->data + off, src, (size_t)bytes);
    RaiseEod(*b, (uint64_t)(off + bytes));
    k.SetInt((int32_t)bytes);
}

// BinaryPeekStr and BinaryPeekStrW: up to maxsize bytes from offset,
// stopping at EOD and at the first zero (unit).
void BinaryPeekStrFn(Call &k) {
    bool wide = k.id == kw::binarypeekstrw;
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t off = k.Int(2), max = k.Int(3);
    if (off < 0 || max < 0) return k.Fail(msg::BinaryPeekStrBeyond);
    if (wide && (max & 1)) return k.Fail(msg::BinaryPeekStrWOddMax);
    // An offset equal to EOD with max 0 passes even when it equals the size, so a full buffer
    // reads "" at its end; any other offset must lie inside the buffer.
    if (!(off == b->eod && max == 0) && off >= b->size) return k.Fail(msg::BinaryPeekStrBeyond);
    // An offset at or past EOD (but inside the buffer) has no data: "".
    int64_t avail = off < b->eod ? b->eod - off : 0;
    // Example: eod 10, off 6, max 8: avail 4, so n is 4. For the wide form an odd n fails rather
    // than splitting a unit.
    int64_t n = std::min(max, avail);
    if (wide) {
        if (n & 1) return k.Fail(msg::BinaryPeekStrWOddData);
        // The bytes need not be aligned for wchar_t: copy them out.
        std::vector<wchar_t> w((size_t)(n / 2));
        if (n) memcpy(w.data(), b->data + off, (size_t)n);
        size_t len = 0;
        while (len < w.size() && w[len]) ++len;
        k.SetText<wchar_t>({w.data(), len});
    } else {
        const char *p = reinterpret_cast<const char *>(b->data + off);
        const void *z = n ? memchr(p, 0, (size_t)n) : nullptr;
        size_t len = z ? (size_t)(static_cast<const char *>(z) - p) : (size_t)n;
        k.SetText<char>({p, len});
    }
}

// OR-ing 0x20 folds 'A' to 'F' onto 'a' to 'f'; any other character gives -1.
int HexDigit(unsigned ch) {
    if (ch >= '0' && ch <= '9') return (int)(ch - '0');
    ch |= 0x20;
    if (ch >= 'a' && ch <= 'f') return (int)(ch - 'a' + 10);
    return -1;
}

// The whole string is parsed before the buffer changes, so a bad digit or an overrun leaves it
// untouched. Example: "0A ff" gives bytes 0x0A and 0xFF; "0 A" fails because the blank splits a
// pair. Returns the bytes written.
void BinaryPokeHexFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t off = k.Int(2);
    if (off < 0) return k.Fail(msg::BinaryBadOffset);
    if (off >= b->size) return k.Fail(msg::BinaryOffsetBeyondSize);
    auto hex = k.Text<char>(3);
    // Pairs of digits, with blanks, CR and LF allowed between pairs only.
    std::vector<uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size();) {
        unsigned ch = (uint8_t)hex[i];
        if (ch == ' ' || ch == '\r' || ch == '\n') {
            ++i;
            continue;
        }
        int hi = HexDigit(ch);
        // A lone trailing digit has no partner and gives -1, failing the pair.
        int lo = i + 1 < hex.size() ? HexDigit((uint8_t)hex[i + 1]) : -1;
        if (hi < 0 || lo < 0) return k.Fail(msg::BinaryPokeHexInvalid);
        bytes.push_back((uint8_t)(hi * 16 + lo));
        i += 2;
    }
    if (off + (int64_t)bytes.size() > b->size) return k.Fail(msg::BinaryPokeHexOverrun);
    if (!bytes.empty()) memcpy(b->data + off, bytes.data(), bytes.size());
    RaiseEod(*b, (uint64_t)off + bytes.size());
    k.SetInt((int32_t)bytes.size());
}

// The range must lie in the data, so the offset must be below EOD even for a count of 0. Each byte
// becomes two upper-case digits in the result text.
void BinaryPeekHexFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t off = k.Int(2), count = k.Int(3);
    unsigned code = 0;
    if (off < 0) code = msg::BinaryBadOffset;
    else if (off >= b->eod) code = msg::BinaryOffsetBeyondEod;
    else if (count < 0) code = msg::BinaryBadCount;
    else if (off + count > b->eod) code = msg::BinaryCountBeyondEod;
    if (code) return k.Fail(code);
    char *out = k.NewText<char>((size_t)count * 2);
    if (!out) return;
    static const char kDigits[] = "0123456789ABCDEF";
    const uint8_t *p = b->data + off;
    for (int64_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 15];
    }
}

// ---------------------------------------------------------------------------
// Two buffers: and/or/xor, copy, compare.

void BinaryLogicFn(Call &k) {
    BinarySlot *t = BufferArg(k, 1);
    if (!t) return;
    BinarySlot *s = BufferArg(k, 3);
    if (!s) return;
    int64_t toff = k.Int(2), soff = k.Int(4), count = k.Int(5);
    if (!CheckRanges(k, *t, toff, s, soff, count, true)) return;
    uint8_t *d = t->data + toff;
    // The source is read through a copy when the two ranges overlap.
    std::vector<uint8_t> tmp;
    const uint8_t *src = s->data + soff;
    // When both arguments name one buffer and the ranges overlap, the source is copied first;
    // otherwise the loop would read bytes it has already changed. Example: toff 2, soff 0, count
    // 4: |2-0|=2<4, so a copy is made.
    if (s == t && count && std::abs(toff - soff) < count) {
        tmp.assign(src, src + count);
        src = tmp.data();
    }
    if (k.id == kw::binaryand)
        for (int64_t i = 0; i < count; ++i) d[i] &= src[i];
    else if (k.id == kw::binaryor)
        for (int64_t i = 0; i < count; ++i) d[i] |= src[i];
    else
        for (int64_t i = 0; i < count; ++i) d[i] ^= src[i];
    k.SetInt(1);
}

// Unlike CheckRanges, both ranges are checked only against sizes: the source may be read past its
// EOD, and the target's EOD is raised to cover the copy.
void BinaryCopyFn(Call &k) {
    BinarySlot *t = BufferArg(k, 1);
    if (!t) return;
    BinarySlot *s = BufferArg(k, 3);
    if (!s) return;
    int64_t toff = k.Int(2), soff = k.Int(4), count = k.Int(5);
    // Every check comes before anything changes (the target's EOD included).
    unsigned code = 0;
    if (toff < 0 || soff < 0) code = msg::BinaryBadOffset;
    else if (count < 0) code = msg::BinaryBadCount;
    else if (toff >= t->size || soff >= s->size) code = msg::BinaryCopyOffsetBeyond;
    else if (toff + count > t->size) code = msg::BinaryCopyNoRoom;
    else if (soff + count > s->size) code = msg::BinaryCopySourceBeyond;
    if (code) return k.Fail(code);
    RaiseEod(*t, (uint64_t)(toff + count));
    // One buffer may be both source and target, the ranges overlapping.
    if (count) memmove(t->data + toff, s->data + soff, (size_t)count);
    k.SetInt((int32_t)count);
}

void BinaryCompareFn(Call &k) {
    BinarySlot *a = BufferArg(k, 1);
    if (!a) return;
    BinarySlot *b = BufferArg(k, 3);
    if (!b) return;
    int64_t o1 = k.Int(2), o2 = k.Int(4), count = k.Int(5);
    if (!CheckRanges(k, *a, o1, b, o2, count, false)) return;
    // Ranges running past either EOD do not fail but compare unequal (0); a zero count compares
    // equal.
    if (o1 + count > a->eod || o2 + count > b->eod) return k.SetInt(0);
    k.SetInt(count == 0 || memcmp(a->data + o1, b->data + o2, (size_t)count) == 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Searching.

bool SameBytes(const uint8_t *p, const uint8_t *q, size_t n, const uint8_t *upper) {
    // With a table, two bytes match when their upper-case forms are equal.
    if (!upper) return memcmp(p, q, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (upper[p[i]] != upper[q[i]]) return false;
    return true;
}

// Offset of `pat` in the data of b searching from `off` (forward: the first
// match at or after off that ends within the data; backward: the nearest
// match that ends at or before off), or -1. An empty pattern finds the next
// or previous non-zero byte. `upper` non-null: ignoring case.
int64_t Search(const BinarySlot &b, int64_t off, const uint8_t *pat, size_t n, bool backward,
               const uint8_t *upper) {
    // Forward, a match may start no later than eod minus its length. Backward, the scan starts at
    // min(off,eod) minus the length. Example: eod 10, length 3, backward from 7: the first try
    // covers bytes 4 to 6.
    const uint8_t *d = b.data;
    int64_t eod = b.eod;
    if (n == 0) {
        if (!backward) {
            for (int64_t i = off; i < eod; ++i)
                if (d[i]) return i;
        } else {
            for (int64_t i = std::min(off, eod) - 1; i >= 0; --i)
                if (d[i]) return i;
        }
        return -1;
    }
    int64_t len = (int64_t)n;
    if (!backward) {
        int64_t last = eod - len;  // last possible start
        if (!upper) {
            for (int64_t i = off; i <= last;) {
                // memchr skips to each candidate first byte within starts up to last, and memcmp
                // confirms; a pattern longer than the data makes last negative and the loop never
                // runs.
                const void *f = memchr(d + i, pat[0], (size_t)(last - i + 1));
                if (!f) return -1;
                i = static_cast<const uint8_t *>(f) - d;
                if (memcmp(d + i, pat, n) == 0) return i;
                ++i;
            }
            return -1;
        }
        uint8_t first = upper[pat[0]];
        for (int64_t i = off; i <= last; ++i)
            if (upper[d[i]] == first && SameBytes(d + i, pat, n, upper)) return i;
        return -1;
    }
    // Too few bytes before off to hold the pattern.
    if (off < len) return -1;
    for (int64_t i = std::min(off, eod) - len; i >= 0; --i)
        if (SameBytes(d + i, pat, n, upper)) return i;
    return -1;
}

// BinaryIndex, BinaryIndexNc (not found: 0) and BinaryIndexEx (-1).
void BinaryIndexFn(Call &k) {
    // BinaryIndex matches case and BinaryIndexNc ignores it; BinaryIndexEx takes the choice from
    // argument 5. Only Ex reports no match as -1; the others give 0, the same as a match at offset
    // 0.
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t off = k.Int(2);
    if (off < 0) return k.Fail(msg::BinaryBadOffset);
    if (off >= b->size) return k.Fail(msg::BinaryIndexBeyond);
    auto s = k.Text<char>(3);
    bool backward = k.Int(4) != 0;
    bool matchCase = k.id == kw::binaryindex || (k.id == kw::binaryindexex && k.Int(5) != 0);
    int64_t at = Search(*b, off, reinterpret_cast<const uint8_t *>(s.data()), s.size(), backward,
                        matchCase ? nullptr : ByteUpper());
    if (at < 0 && k.id != kw::binaryindexex) at = 0;
    k.SetInt((int32_t)at);
}

// The pattern is another buffer's data up to its EOD, or a string of hex pairs (a wide string is
// made ANSI first). Example: "0aFF" gives 0x0A 0xFF; odd length fails. An empty pattern returns
// off unsearched. Here argument 5 nonzero means match case.
void BinaryIndexBinFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t off = k.Int(2);
    if (off < 0) return k.Fail(msg::BinaryBadOffset);
    if (off >= b->size) return k.Fail(msg::BinaryIndexBeyond);
    VorelValue &item = k.Arg(3);
    std::vector<uint8_t> pat;
    if (IsHandleValue(item)) {
        BinarySlot *src = BufferOf(k, item.v.i);
        if (!src) return;
        pat.assign(src->data, src->data + src->eod);
    } else if (item.v.kind & (VK_STRING | VK_WSTRING)) {
        if (!(item.v.kind & VK_STRING) && !k.AsAnsi(3)) return;
        auto hex = k.Text<char>(3);
        if (hex.size() & 1) return k.Fail(msg::BinaryIndexBinBadHex);
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigit((uint8_t)hex[i]), lo = HexDigit((uint8_t)hex[i + 1]);
            if (hi < 0 || lo < 0) return k.Fail(msg::BinaryIndexBinBadHex);
            pat.push_back((uint8_t)(hi * 16 + lo));
        }
    } else {
        return k.Fail(msg::BinaryIndexBinBadItem);
    }
    if (pat.empty()) return k.SetInt((int32_t)off);
    bool backward = k.Int(4) != 0;
    bool matchCase = k.Int(5) != 0;
    k.SetInt((int32_t)Search(*b, off, pat.data(), pat.size(), backward, matchCase ? nullptr : ByteUpper()));
}

// Counts non-overlapping, case-sensitive matches that start from start to end inclusive (given in
// either order); end must be below EOD and a match may run past end but not past EOD. Example:
// "aaaa", pattern "aa", 0 to 3: hits at 0 and 2, count 2.
void BinaryStrCntFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t start = k.Int(2), end = k.Int(3);
    if (start < 0 || end < 0) return k.Fail(msg::BinaryIndexBeyond);
    if (end < start) std::swap(start, end);
    if (end >= b->size) return k.Fail(msg::BinaryIndexBeyond);
    if (end >= b->eod) return k.Fail(msg::BinaryOffsetBeyondEod);
    auto s = k.Text<char>(4);
    if (s.empty()) return k.SetInt(0);
    const uint8_t *pat = reinterpret_cast<const uint8_t *>(s.data());
    int64_t n = (int64_t)s.size(), count = 0;
    for (int64_t i = start; i <= end && i + n <= b->eod;) {
        int64_t at = Search(*b, i, pat, (size_t)n, false, nullptr);
        if (at < 0 || at > end) break;
        ++count;
        i = at + n;
    }
    k.SetInt((int32_t)count);
}

// All matches are found first, left to right and non-overlapping; argument 4 nonzero means match
// case. The result is built in a separate vector, so inserted text is never searched again.
void BinaryReplaceFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    auto oldText = k.Text<char>(2);
    auto newText = k.Text<char>(3);
    const uint8_t *upper = k.Int(4) != 0 ? nullptr : ByteUpper();
    static const uint8_t kZero = 0;
    // An empty old string stands for one zero byte.
    const uint8_t *pat = oldText.empty() ? &kZero : reinterpret_cast<const uint8_t *>(oldText.data());
    size_t n = oldText.empty() ? 1 : oldText.size();
    std::vector<int64_t> hits;
    for (int64_t i = 0;;) {
        int64_t at = Search(*b, i, pat, n, false, upper);
        if (at < 0) break;
        hits.push_back(at);
        i = at + (int64_t)n;
    }
    // The new length is checked before anything changes. Example: eod 10, 2 hits, old 3 bytes, new
    // 5: 10 + 2*(5-3) = 14, which must not exceed the size.
    int64_t newLen = (int64_t)b->eod + (int64_t)hits.size() * ((int64_t)newText.size() - (int64_t)n);
    if (newLen > b->size) return k.Fail(msg::BinaryReplaceOverrun);
    if (!hits.empty()) {
        std::vector<uint8_t> out;
        try {
            // A failed reserve is reported as AllocLockFailed instead of letting the exception
            // escape.
            out.reserve((size_t)newLen);
        } catch (const std::bad_alloc &) {
            return k.Fail(msg::AllocLockFailed);
        }
        int64_t from = 0;
        for (int64_t at : hits) {
            out.insert(out.end(), b->data + from, b->data + at);
            out.insert(out.end(), newText.begin(), newText.end());
            from = at + (int64_t)n;
        }
        out.insert(out.end(), b->data + from, b->data + b->eod);
        if (!out.empty()) memcpy(b->data, out.data(), out.size());
        b->eod = (uint32_t)out.size();
    }
    k.SetInt((int32_t)hits.size());
}

// ---------------------------------------------------------------------------
// The COM description.

void BinaryOleTypeFn(Call &k) {
    // Type 0 clears the description. Any other type is direction*100 + data type: the hundreds
    // digit, 1 to 3, is the direction and the remainder, 1 to 11, is the data type. Example: 203
    // stores direction 2, type 3; 50 has no direction, 300 no data type, 312 fails.
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int32_t type = k.Int(2);
    if (type == 0) {
        b->oleType = b->oleDir = 0;
        return k.SetInt(1);
    }
    if (type < 0 || type > 399) return k.Fail(msg::BinaryOleBadType);
    if (type < 100) return k.Fail(msg::BinaryOleNoDirection);
    int data = type % 100;
    if (data == 0) return k.Fail(msg::BinaryOleNoDataType);
    if (data > 11) return k.Fail(msg::BinaryOleBadType);
    b->oleDir = (uint16_t)(type / 100);
    b->oleType = (uint16_t)data;
    k.SetInt(1);
}

// Several keywords share one function, which tells them apart through k.id.
const FamilyRow kRows[] = {
    {kw::binaryalloc, BinaryAllocFn},
    {kw::binaryfree, BinaryFreeFn},
    {kw::binarybufinfo, BinaryBufInfoFn},
    {kw::binaryeodget, BinaryEodGetFn},
    {kw::binaryeodset, BinaryEodSetFn},
    {kw::binarypeek, BinaryPeekFn},
    {kw::binarypeek2, BinaryPeekFn},
    {kw::binarypeek4, BinaryPeekFn},
    {kw::binarypoke, BinaryPokeFn},
    {kw::binarypoke2, BinaryPokeFn},
    {kw::binarypoke4, BinaryPokeFn},
    {kw::binaryincr, BinaryIncrFn},
    {kw::binaryincr2, BinaryIncrFn},
    {kw::binaryincr4, BinaryIncrFn},
    {kw::binarypeekflt, BinaryPeekFltFn},
    {kw::binarypokeflt, BinaryPokeFltFn},
    {kw::binaryincrflt, BinaryIncrFltFn},
    {kw::binarypokestr, BinaryPokeStrFn, kLendsArguments},
    {kw::binarypokestrw, BinaryPokeStrFn, kLendsArguments},
    {kw::binarypeekstr, BinaryPeekStrFn},
    {kw::binarypeekstrw, BinaryPeekStrFn},
    {kw::binarypokehex, BinaryPokeHexFn, kLendsArguments},
    {kw::binarypeekhex, BinaryPeekHexFn},
    {kw::binaryand, BinaryLogicFn},
    {kw::binaryor, BinaryLogicFn},
    {kw::binaryxor, BinaryLogicFn},
    {kw::binarycopy, BinaryCopyFn},
    {kw::binarycompare, BinaryCompareFn},
    {kw::binaryindex, BinaryIndexFn, kLendsArguments},
    {kw::binaryindexnc, BinaryIndexFn, kLendsArguments},
    {kw::binaryindexex, BinaryIndexFn, kLendsArguments},
    {kw::binaryindexbin, BinaryIndexBinFn},
    {kw::binarystrcnt, BinaryStrCntFn, kLendsArguments},
    {kw::binaryreplace, BinaryReplaceFn, kLendsArguments, msg::AllocLockFailed},
    {kw::binaryoletype, BinaryOleTypeFn},
};

}  // namespace

// Registers the rows and has ReleaseAll free any buffers the script left allocated when the
// context terminates.
VOREL_FAMILY(binary, FamilyDef("binary").Rows(kRows).OnTerminate(ReleaseAll));

}  // namespace vorel
