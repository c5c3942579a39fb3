// Array blocks: a 40-byte header followed by the element records, in one
// movable block. Values hold the block's handle; every value that holds it
// (variables, elements of the evaluation, arguments) owns one reference, and
// the last reference frees the block with the strings of its elements.
#pragma once
#include "context.h"

namespace vorel {

constexpr int kMaxDims = 5;

#pragma pack(push, 4)
struct ArrayHeader {
    uint32_t dims[kMaxDims];  // sizes as dimensioned, 0 past the dimension count
    uint8_t ndims;            // 0 = empty array
    uint8_t creator;          // creator flags (0 for script functions)
    uint16_t zero;
    uint32_t first;           // offset of the first element record from the block start
    uint32_t count;           // element count
    uint32_t areaBytes;       // 44 x count
    uint32_t refs;            // holders of the block
};
#pragma pack(pop)
static_assert(sizeof(ArrayHeader) == 40, "array header is 40 bytes");

// Creates an array of the given sizes (n of them given, the rest 0) into
// `out` (released first). 1 = array with dimensions, 0 = empty array,
// -1 = failure with the error set (1628, 1630, 1644, 1631).
int CreateArray(Context *c, VorelValue &out, const int32_t *sizes, int n, uint8_t creator);

void ArrayAddRef(uint32_t handle);
void ArrayRelease(Context *c, uint32_t handle);

// Locks the block; nullptr when the handle is no array block.
ArrayHeader *ArrayLock(uint32_t handle);
void ArrayUnlock(uint32_t handle);
inline VorelStoredValue *ArrayElements(ArrayHeader *h) {
    return reinterpret_cast<VorelStoredValue *>(reinterpret_cast<uint8_t *>(h) + h->first);
}

// Stores a copy of `v` as element `index` (3647 for an array value).
bool ArraySetElement(Context *c, uint32_t handle, uint32_t index, const VorelValue &v);

// Releases the strings (and arrays) a stored value holds and clears it.
void ReleaseStored(Context *c, VorelStoredValue &v);

}  // namespace vorel
