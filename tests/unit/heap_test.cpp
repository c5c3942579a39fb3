#include "engine_fixture.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace vorel::test {

using HeapTest = EngineTest;

TEST_F(HeapTest, SmallestBlockAndMerging) {
    uint32_t a = HeapAlloc(c, 0), b = HeapAlloc(c, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(heap + a - 4), kMinBlock);  // size field of the block
    EXPECT_EQ(a > b ? a - b : b - a, kMinBlock);
    HeapFree(c, a);
    HeapFree(c, b);
    EXPECT_STREQ(HeapCheck(c), "");
    // Everything merged back: one free block spanning the whole heap.
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(heap + kHeapFirstBlock), kTagFree);
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(heap + kHeapFirstBlock + 4), c->heapEnd - kHeapFirstBlock);
}

TEST_F(HeapTest, RandomAllocateFreeKeepsInvariants) {
    std::mt19937 rng(12345);
    std::vector<std::pair<uint32_t, uint32_t>> live;  // offset, size
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || rng() % 100 < 55) {
            uint32_t size = rng() % 4 == 0 ? rng() % 5000 : rng() % 64;
            uint32_t off = HeapAlloc(c, size);
            ASSERT_NE(off, 0u);
            memset(heap + off, (int)(step & 0xFF), size);
            live.push_back({off, size});
        } else {
            size_t i = rng() % live.size();
            HeapFree(c, live[i].first);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 500 == 0) {
            ASSERT_STREQ(HeapCheck(c), "") << "step " << step;
        }
    }
    for (auto &b : live) HeapFree(c, b.first);
    EXPECT_STREQ(HeapCheck(c), "");
}

TEST_F(HeapTest, GrowsOnDemandAndRecordsInDescriptor) {
    uint32_t before = c->heapCommitted;
    uint32_t big = HeapAlloc(c, 1u << 20);
    ASSERT_NE(big, 0u);
    EXPECT_GT(c->heapCommitted, before);
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(desc + VOREL_HEAP_DESC_COMMITTED), c->heapCommitted);
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(desc + VOREL_HEAP_DESC_BASE), (uint32_t)(uintptr_t)heap);
    memset(heap + big, 0xAB, 1u << 20);
    EXPECT_STREQ(HeapCheck(c), "");
}

// A block grows where it lies: into the free block after it, into the
// heap's end (committing more), and not over a used block; the text it
// holds stays, and the heap stays sound.
TEST_F(HeapTest, GrowsInPlace) {
    uint32_t a = HeapAlloc(c, 100), b = HeapAlloc(c, 100), d = HeapAlloc(c, 100);
    ASSERT_TRUE(a && b && d);
    memset(heap + a, 'a', 100);
    // The allocator hands out blocks from the top of a free block down: find
    // the order, so that one block has a used neighbour after it.
    uint32_t low = std::min({a, b, d}), high = std::max({a, b, d});
    uint32_t mid = a + b + d - low - high;
    EXPECT_FALSE(HeapGrowInPlace(c, low, 1000));  // `mid` follows it
    EXPECT_EQ(HeapCapacity(c, low), 100u + ((100 + 15) & ~3u) - 100u - 12u);
    HeapFree(c, mid);
    uint32_t keep = HeapCapacity(c, low);
    memset(heap + low, 'x', keep);
    EXPECT_TRUE(HeapGrowInPlace(c, low, 150));  // into the freed neighbour
    EXPECT_GE(HeapCapacity(c, low), 150u);
    for (uint32_t i = 0; i < keep; ++i) ASSERT_EQ(heap[low + i], 'x');
    EXPECT_STREQ(HeapCheck(c), "");
    EXPECT_FALSE(HeapGrowInPlace(c, low, 100000));  // `high` is in the way
    EXPECT_STREQ(HeapCheck(c), "");

    // The last block grows with the heap.
    uint32_t big = HeapAlloc(c, 200000);
    ASSERT_NE(big, 0u);
    uint32_t committed = c->heapCommitted;
    if (big + HeapCapacity(c, big) + 4 + 16 >= c->heapEnd) {
        memset(heap + big, 'b', 200000);
        ASSERT_TRUE(HeapGrowInPlace(c, big, 2000000));
        EXPECT_GE(HeapCapacity(c, big), 2000000u);
        EXPECT_GT(c->heapCommitted, committed);
        EXPECT_EQ(heap[big + 199999], 'b');
    }
    EXPECT_STREQ(HeapCheck(c), "");
    EXPECT_FALSE(HeapGrowInPlace(c, 12345, 10));  // not a block
    HeapFree(c, low);
    HeapFree(c, high);
    HeapFree(c, big);
    EXPECT_STREQ(HeapCheck(c), "");
}

TEST_F(HeapTest, ExhaustionReturnsZeroWithoutFault) {
    std::vector<uint32_t> blocks;
    for (;;) {
        uint32_t off = HeapAlloc(c, 1u << 20);
        if (!off) break;
        blocks.push_back(off);
        ASSERT_LT(blocks.size(), 20u);
    }
    EXPECT_GE(blocks.size(), 6u);
    EXPECT_STREQ(HeapCheck(c), "");
    EXPECT_EQ(HeapAlloc(c, 0xFFFFFFFFu), 0u);  // size + 15 must not wrap
    for (uint32_t b : blocks) HeapFree(c, b);
    EXPECT_STREQ(HeapCheck(c), "");
}

TEST_F(HeapTest, FreeRejectsWhatIsNotABlock) {
    uint32_t a = HeapAlloc(c, 10);
    for (uint32_t bad : {0u, 4u, 40u, a + 4, a - 1, c->heapEnd, 0x7FFFFFFFu}) HeapFree(c, bad);
    EXPECT_STREQ(HeapCheck(c), "");
    HeapFree(c, a);
    HeapFree(c, a);  // a second free of the same block is refused
    EXPECT_STREQ(HeapCheck(c), "");

    // Forged blocks written into the payload of a real block that ends at
    // the heap's end: head tag, size and both neighbours' tags look sound,
    // and each forgery passes every check before the one it fails.
    uint32_t host = HeapAlloc(c, 256);
    ASSERT_NE(host, 0u);
    ASSERT_EQ(host - 8 + 268, c->heapEnd);  // taken from the end of the one free block
    auto put = [&](uint32_t off, uint32_t word) { memcpy(heap + off, &word, 4); };
    const uint32_t f = host + 16;
    struct Forged {
        const char *what;
        uint32_t size;
        bool trailingTag;
    } forged[] = {
        {"trailing tag missing", 28, false},
        {"smaller than the smallest block", 24, true},
        {"size not a multiple of four", 30, true},
        {"reaching past the end of the heap", c->heapEnd - f + 8, true},
    };
    for (const Forged &k : forged) {
        SCOPED_TRACE(k.what);
        memset(heap + host, 0, 256);
        put(f - 4, kTagUsed);  // the block before ends with a used tag
        put(f, kTagUsed);
        put(f + 4, k.size);
        if (k.trailingTag) put(f + k.size - 4, kTagUsed);
        put(f + k.size, kTagUsed);  // the block after starts with a used tag
        HeapFree(c, f + 8);
        ASSERT_EQ(*reinterpret_cast<uint32_t *>(heap + f), kTagUsed) << "the forged block was freed";
        EXPECT_STREQ(HeapCheck(c), "");
        if (f + k.size > c->heapEnd) {  // words beyond the end marker go back to 0
            put(f + k.size - 4, 0);
            put(f + k.size, 0);
        }
    }
    HeapFree(c, host);
    EXPECT_STREQ(HeapCheck(c), "");
}

}  // namespace vorel::test
