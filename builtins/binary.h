// Binary buffers: the table of 128 buffers a script allocates, and the
// helpers every binary function shares (the handle lookup and the range
// check). The buffer functions live in binary.cpp and binary_io.cpp, the
// transforms over whole buffers in binary_transforms.cpp and binary_tags.cpp.
#pragma once
#include "kit.h"
#include <cstdint>

namespace vorel {

// Handles are kBinaryHandleBase + slot; the value BinaryAlloc returns also
// carries kBinaryHandleFlag beside VK_INT, by which a handle is recognised
// where an argument may be anything (BinaryBufInfo, BinaryIndexBin).
constexpr int32_t kBinaryHandleBase = 987659;
constexpr uint32_t kBinaryHandleFlag = 0x40;

struct BinarySlot {
    HGLOBAL block;      // movable block, locked for the buffer's life
    uint8_t *data;      // its locked address (nullptr: the slot is free)
    uint32_t size;      // allocated size, fixed
    uint32_t eod;       // end of data, never above size
    uint16_t oleType;   // COM data type (1..11), 0 when none
    uint16_t oleDir;    // COM direction (1..3)
    BSTR *owned;        // strings made by BinaryAllocArray, freed with the buffer
    uint32_t ownedCount;
};

struct BinaryTable {
    BinarySlot slots[kMaxBuffers];
};

BinaryTable &Buffers(Context *c);

// The buffer of a handle value; nullptr with 3023 when the number is no
// handle or its slot is free.
BinarySlot *BufferOf(Call &k, int32_t handle);
// The buffer of integer argument n.
inline BinarySlot *BufferArg(Call &k, int n) { return BufferOf(k, k.Int(n)); }
// The slot number of a buffer.
int SlotIndex(Context *c, const BinarySlot *b);
// Takes the lowest free slot for a zero-filled buffer of `size` bytes
// (3024 when none is free, 1126 when the memory cannot be had).
BinarySlot *AllocBuffer(Call &k, int64_t size, int32_t *handle);
// Releases a buffer and frees its slot.
void FreeSlot(BinarySlot &b);
// Makes the result the handle value (integer and handle flag).
void SetHandleResult(Call &k, int32_t handle);
// Whether a value is a handle value (the flag BinaryAlloc sets).
inline bool IsHandleValue(const VorelValue &v) {
    return (v.v.kind & (VK_INT | kBinaryHandleFlag)) == (VK_INT | kBinaryHandleFlag);
}

// The common range rule of offsets and counts, over one buffer or two,
// computed in 64 bits: 1548 a negative offset, 1549 a negative count, 1543
// an offset at or beyond its buffer's size, (with `inData`) 1550 one at or
// beyond its EOD, 1544 offset + count beyond the size, (with `inData`) 1551
// beyond EOD.
bool CheckRanges(Call &k, const BinarySlot &b1, int64_t o1, const BinarySlot *b2, int64_t o2, int64_t count,
                 bool inData);
inline bool CheckRange(Call &k, const BinarySlot &b, int64_t offset, int64_t count, bool inData) {
    return CheckRanges(k, b, offset, nullptr, 0, count, inData);
}

// Raises EOD to `end` when it lies beyond it (never lowers it).
inline void RaiseEod(BinarySlot &b, uint64_t end) {
    if (end > b.eod) b.eod = (uint32_t)(end > b.size ? b.size : end);
}

// Byte upper-casing of the ANSI code page (case-insensitive searches).
const uint8_t *ByteUpper();

}  // namespace vorel
