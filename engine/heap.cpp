// Next-fit allocator with a rover and immediate merging of free neighbours.
//
// Layout (32-bit little-endian words):
//   0:  head sentinel  "5678", 0, next-free, prev-free, "5678"
//   20: second sentinel "5678", 0, rover, unused, "5678"
//   40: blocks up to the end marker (a lone "5678" at heapEnd).
// Used block:  "5678", size, payload..., "5678"
// Free block:  "QRST", size, next, prev, ..., size, "QRST"
#include "heap.h"
#include "msgids.h"
#include "messages.h"
#include <cstring>

namespace vorel {

namespace {

constexpr uint32_t kHead = 0;
constexpr uint32_t kRoverField = 28;
constexpr uint32_t kGrowSlack = 32768;

inline uint32_t &W(Context *c, uint32_t off) { return *reinterpret_cast<uint32_t *>(c->heapBase + off); }
inline uint32_t &Size(Context *c, uint32_t b) { return W(c, b + 4); }
inline uint32_t &Next(Context *c, uint32_t b) { return W(c, b + 8); }
inline uint32_t &Prev(Context *c, uint32_t b) { return W(c, b + 12); }
inline uint32_t &Rover(Context *c) { return W(c, kRoverField); }

void MarkFree(Context *c, uint32_t b, uint32_t size) {
    W(c, b) = kTagFree;
    Size(c, b) = size;
    W(c, b + size - 8) = size;
    W(c, b + size - 4) = kTagFree;
}

void MarkUsed(Context *c, uint32_t b, uint32_t size) {
    W(c, b) = kTagUsed;
    Size(c, b) = size;
    W(c, b + size - 4) = kTagUsed;
}

void Unlink(Context *c, uint32_t b) {
    uint32_t n = Next(c, b), p = Prev(c, b);
    Next(c, p) = n;
    Prev(c, n) = p;
    if (Rover(c) == b) Rover(c) = kHead;
}

void InsertFront(Context *c, uint32_t b) {
    uint32_t n = Next(c, kHead);
    Next(c, b) = n;
    Prev(c, b) = kHead;
    Prev(c, n) = b;
    Next(c, kHead) = b;
}

void DamageBox(Context *c, unsigned textId) {
    char title[128], text[128];
    LoadMessage(c, msg::HeapErrorTitle, title, sizeof title);
    LoadMessage(c, textId, text, sizeof text);
    MessageBoxA(c->ownerWindow, text, title, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

// Frees block b (already known to be a sound used block) into the list.
// Tags that end up inside a merged block are cleared, so that a stale
// pointer to a merged block never passes as a sound one again.
void FreeBlock(Context *c, uint32_t b) {
    uint32_t size = Size(c, b);
    uint32_t before = W(c, b - 4);
    if (before == kTagFree) {
        uint32_t psize = W(c, b - 8);
        uint32_t p = b - psize;
        Unlink(c, p);
        W(c, b) = 0;
        W(c, b - 4) = 0;
        b = p;
        size += psize;
    } else if (before != kTagUsed) {
        DamageBox(c, msg::HeapTagOverwrite1);
        return;
    }
    uint32_t after = W(c, b + size);
    if (after == kTagFree) {
        uint32_t n = b + size;
        size += Size(c, n);
        Unlink(c, n);
        W(c, n) = 0;
        W(c, n - 4) = 0;
    } else if (after != kTagUsed) {
        DamageBox(c, msg::HeapTagOverwrite2);
        return;
    }
    MarkFree(c, b, size);
    InsertFront(c, b);
}

// Commits more of the reserved region so that a block of `need` bytes fits.
bool Grow(Context *c, uint32_t need) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    uint64_t page = si.dwPageSize ? si.dwPageSize : 4096;
    uint64_t want = (uint64_t)c->heapCommitted + need + kGrowSlack;
    want = (want + page - 1) / page * page;
    if (want > 0x7FFFFFF0ull) return false;
    // A commit beyond the host's reservation fails; that is simply "no memory".
    if (!VirtualAlloc(c->heapBase, (SIZE_T)want, MEM_COMMIT, PAGE_READWRITE)) return false;
    uint32_t oldEnd = c->heapEnd;
    uint32_t newEnd = (uint32_t)want - 16;
    c->heapCommitted = (uint32_t)want;
    c->heapEnd = newEnd;
    W(c, newEnd) = kTagUsed;
    if (c->heapDesc) {
        *reinterpret_cast<uint32_t *>(c->heapDesc + VOREL_HEAP_DESC_BASE) = (uint32_t)(uintptr_t)c->heapBase;
        *reinterpret_cast<uint32_t *>(c->heapDesc + VOREL_HEAP_DESC_COMMITTED) = c->heapCommitted;
    }
    MarkUsed(c, oldEnd, newEnd - oldEnd);
    FreeBlock(c, oldEnd);
    return true;
}

bool SoundUsedBlock(Context *c, uint32_t b) {
    if (b < kHeapFirstBlock || b >= c->heapEnd || (b & 3)) return false;
    if (W(c, b) != kTagUsed) return false;
    uint32_t size = Size(c, b);
    if (size < kMinBlock || (size & 3) || size > c->heapEnd - b) return false;
    return W(c, b + size - 4) == kTagUsed;
}

}  // namespace

void HeapFormat(Context *c, uint8_t *base, uint32_t committed, uint8_t *desc) {
    c->heapBase = base;
    c->heapCommitted = committed;
    for (uint32_t &w : c->watchedBlocks) w = 0;
    c->appendBlock = 0;
    c->heapDesc = (desc && desc[0]) ? desc : nullptr;
    W(c, 0) = kTagUsed; W(c, 4) = 0; W(c, 8) = kHeapFirstBlock; W(c, 12) = kHeapFirstBlock; W(c, 16) = kTagUsed;
    W(c, 20) = kTagUsed; W(c, 24) = 0; W(c, 28) = kHeapFirstBlock; W(c, 32) = 0; W(c, 36) = kTagUsed;
    uint32_t size = (committed - 56) & ~3u;
    MarkFree(c, kHeapFirstBlock, size);
    Next(c, kHeapFirstBlock) = kHead;
    Prev(c, kHeapFirstBlock) = kHead;
    c->heapEnd = kHeapFirstBlock + size;
    W(c, c->heapEnd) = kTagUsed;
}

uint32_t HeapAlloc(Context *c, uint32_t size) {
    if (!c->heapBase || size > 0x7FFF0000u) return 0;
    uint32_t need = (size + 15) & ~3u;
    if (need < kMinBlock) need = kMinBlock;
    uint32_t from = Rover(c);
    int headSeen = 0;
    for (;;) {
        uint32_t b = Next(c, from);
        if (b == kHead) {
            if (++headSeen == 2) {
                if (!Grow(c, need)) return 0;
                headSeen = 0;
                from = kHead;  // the grown block sits at the front of the list
                continue;
            }
            from = b;
            continue;
        }
        uint32_t bsize = Size(c, b);
        if (bsize >= need) {
            uint32_t blk;
            if (bsize - need >= kMinBlock) {
                uint32_t rest = bsize - need;
                Size(c, b) = rest;
                W(c, b + rest - 8) = rest;
                W(c, b + rest - 4) = kTagFree;
                blk = b + rest;
                Rover(c) = from;
            } else {
                Unlink(c, b);
                Rover(c) = from;
                blk = b;
                need = bsize;
            }
            MarkUsed(c, blk, need);
            return blk + 8;
        }
        from = b;
    }
}

void HeapFree(Context *c, uint32_t offset) {
    if (!c->heapBase || offset < kHeapFirstBlock + 8) return;
    uint32_t b = offset - 8;
    // Blocks come back from extenders too: refuse anything that is not a
    // sound allocated block rather than corrupting the free list.
    if (!SoundUsedBlock(c, b)) return;
    HeapForgetBlock(c, offset);
    FreeBlock(c, b);
}

bool HeapGrowInPlace(Context *c, uint32_t offset, uint32_t size) {
    if (!c->heapBase || offset < kHeapFirstBlock + 8 || size > 0x7FFF0000u) return false;
    uint32_t b = offset - 8;
    if (!SoundUsedBlock(c, b)) return false;
    uint32_t have = Size(c, b), need = (size + 15) & ~3u;
    if (need <= have) return true;
    uint32_t extra = need - have, n = b + have;
    if (n == c->heapEnd && !Grow(c, extra)) return false;
    if (W(c, n) != kTagFree) return false;
    uint32_t nsize = Size(c, n);
    if (nsize < extra) {
        // The free block after it is the heap's last: the heap grows into it.
        if (n + nsize != c->heapEnd || !Grow(c, extra - nsize)) return false;
        if (W(c, n) != kTagFree || Size(c, n) < extra) return false;
        nsize = Size(c, n);
    }
    Unlink(c, n);
    // The tags between the two blocks end up inside the grown one.
    W(c, n) = 0;
    W(c, n - 4) = 0;
    uint32_t rest = nsize - extra;
    if (rest >= kMinBlock) {
        MarkUsed(c, b, need);
        MarkFree(c, b + need, rest);
        InsertFront(c, b + need);
    } else {
        MarkUsed(c, b, have + nsize);
    }
    return true;
}

void HeapForgetBlock(Context *c, uint32_t offset) {
    for (uint32_t &w : c->watchedBlocks)
        if (w == offset) w = 0;
    if (c->appendBlock == offset) c->appendBlock = 0;
}

uint32_t HeapCapacity(Context *c, uint32_t offset) {
    if (!c->heapBase || offset < kHeapFirstBlock + 8) return 0;
    uint32_t b = offset - 8;
    if (!SoundUsedBlock(c, b)) return 0;
    return Size(c, b) - 12;
}

const char *HeapCheck(Context *c) {
    uint32_t b = kHeapFirstBlock, freeBlocks = 0;
    bool prevFree = false;
    while (b < c->heapEnd) {
        uint32_t tag = W(c, b), size = Size(c, b);
        if (size < kMinBlock || (size & 3) || size > c->heapEnd - b) return "bad block size";
        if (W(c, b + size - 4) != tag) return "tags differ";
        if (tag == kTagFree) {
            if (prevFree) return "two free neighbours";
            if (W(c, b + size - 8) != size) return "trailing size";
            ++freeBlocks;
            prevFree = true;
        } else if (tag == kTagUsed) {
            prevFree = false;
        } else {
            return "bad tag";
        }
        b += size;
    }
    if (b != c->heapEnd || W(c, b) != kTagUsed) return "end marker";
    uint32_t n = 0, p = kHead;
    for (uint32_t f = Next(c, kHead); f != kHead; p = f, f = Next(c, f)) {
        if (W(c, f) != kTagFree) return "used block in free list";
        if (Prev(c, f) != p) return "broken back link";
        if (++n > freeBlocks) return "free list longer than free blocks";
    }
    if (n != freeBlocks) return "free block missing from list";
    uint32_t r = Rover(c);
    if (r != kHead && W(c, r) != kTagFree) return "rover not on a free block";
    return "";
}

uint32_t HeapDup(Context *c, const char *s, size_t len) {
    uint32_t off = HeapAlloc(c, (uint32_t)len + 1);
    if (!off) return 0;
    char *d = HeapStr(c, off);
    memcpy(d, s, len);
    d[len] = 0;
    return off;
}

uint32_t HeapDupW(Context *c, const wchar_t *s, size_t len) {
    uint32_t off = HeapAlloc(c, (uint32_t)(len + 1) * 2);
    if (!off) return 0;
    wchar_t *d = HeapWStr(c, off);
    memcpy(d, s, len * 2);
    d[len] = 0;
    return off;
}

}  // namespace vorel

// No C++ exception may leave an exported entry point (the caller cannot
// unwind it): one that reaches here is a failed allocation.
extern "C" uint32_t __stdcall VMalloc(void *context, uint32_t size) try {
    return context ? vorel::HeapAlloc(static_cast<vorel::Context *>(context), size) : 0;
} catch (...) {
    return 0;
}

extern "C" void __stdcall VFree(void *context, uint32_t offset) try {
    if (context) vorel::HeapFree(static_cast<vorel::Context *>(context), offset);
} catch (...) {
}
