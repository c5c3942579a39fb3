// The string heap: one region reserved by the host, formatted and grown by
// the engine. Strings are addressed by offsets from the heap base.
#pragma once
#include "context.h"

namespace vorel {

constexpr uint32_t kTagUsed = 0x38373635;  // "5678"
constexpr uint32_t kTagFree = 0x54535251;  // "QRST"
constexpr uint32_t kHeapFirstBlock = 40;
constexpr uint32_t kMinBlock = 28;
// The least committed size a heap can be formatted in: its header, one
// block and the end marker.
constexpr uint32_t kHeapMinCommit = 56 + kMinBlock;

// Formats `committed` bytes at `base` as an empty heap.
void HeapFormat(Context *c, uint8_t *base, uint32_t committed, uint8_t *desc);
uint32_t HeapAlloc(Context *c, uint32_t size);   // 0 when no memory can be had
void HeapFree(Context *c, uint32_t offset);
// Forgets what is kept about a block's text (the families' watches and
// the length of the last in-place append): its text changed or it goes.
void HeapForgetBlock(Context *c, uint32_t offset);
// Makes a block hold at least `size` bytes where it lies, taking the free
// block after it (or growing the heap when it is the last block); false,
// with nothing changed, when the space after it is taken.
bool HeapGrowInPlace(Context *c, uint32_t offset, uint32_t size);
// The bytes a block handed out by HeapAlloc can hold (at least what was
// asked for); 0 for anything that is not a sound used block.
uint32_t HeapCapacity(Context *c, uint32_t offset);
// Checks every block and the free list; returns an empty string when sound,
// else a description of the first fault found.
const char *HeapCheck(Context *c);

inline char *HeapStr(Context *c, uint32_t off) { return reinterpret_cast<char *>(c->heapBase + off); }
inline wchar_t *HeapWStr(Context *c, uint32_t off) { return reinterpret_cast<wchar_t *>(c->heapBase + off); }

// Copies a string into a new heap block; 0 on failure (the caller raises 3096).
uint32_t HeapDup(Context *c, const char *s, size_t len);
uint32_t HeapDupW(Context *c, const wchar_t *s, size_t len);

}  // namespace vorel
