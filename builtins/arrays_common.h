// Helpers shared by the array family's files: a locked view of an array
// block, the element kinds a value may give, element texts, and the
// reshaping of a block under its own handle.
#pragma once
#include "kit.h"
#include "arrays.h"
#include <string>
#include <vector>

namespace vorel::arr {

// The block of an array value, locked while the view lives.
class Block {
public:
    explicit Block(uint32_t handle) : h_(handle), a_(ArrayLock(handle)) {}
    ~Block() { Unlock(); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    void Unlock() {
        if (a_) ArrayUnlock(h_);
        a_ = nullptr;
    }
    bool ok() const { return a_ != nullptr; }
    ArrayHeader *operator->() const { return a_; }
    ArrayHeader *get() const { return a_; }
    VorelStoredValue *el() const { return ArrayElements(a_); }
    uint32_t handle() const { return h_; }

private:
    uint32_t h_;
    ArrayHeader *a_;
};

inline uint32_t HandleOf(const VorelValue &v) { return (v.v.kind & VK_ARRAY) ? v.v.str : 0; }

// Whether `a`, opened on argument n, is a reachable array block; else
// 1641 (not an array) or 1637 (the block cannot be reached) is set.
inline bool Opened(Call &k, const Block &a, int n) {
    if (a.ok()) return true;
    k.Fail(HandleOf(k.Arg(n)) ? msg::ArrayDataAccess : msg::ArrayNotArray);
    return false;
}

// The element a value gives when an array is filled with it: an integer
// (also one that carries a string or a float beside it), a float, an ANSI
// string or a UTF-16 string. False for any other kind (nothing set).
bool KindAllowed(const VorelValue &v);
// Makes that element: a copy owning its own string; false with 3096.
bool MakeElement(Context *c, const VorelValue &v, VorelStoredValue &out);

// The text of an element in the ANSI form (numbers as the engine writes
// them, a UTF-16 string in the engine's code page); an uninitialized
// element is "". False when the element has no text (an object).
bool ElementText(Context *c, const VorelStoredValue &e, std::string &out);

// A temporary that reads an element without owning its strings; forms a
// comparison adds are its own and go with ValueRelease.
inline VorelValue Lend(const VorelStoredValue &e) {
    VorelValue t;
    ValueClear(t);
    t.v = e;
    t.v.kind &= ~VK_UNDEF;
    if (t.v.kind & VK_STRING) t.v.kind |= VK_LENT_A;
    if (t.v.kind & VK_WSTRING) t.v.kind |= VK_LENT_W;
    return t;
}

// Source of a new element when a block is reshaped.
constexpr uint32_t kNew = 0xFFFFFFFFu;   // uninitialized
constexpr uint32_t kFill = 0xFFFFFFFEu;  // a copy of the fill value

// Gives block `handle` a new shape under the same handle, so every holder
// of the array (variables, copies, variables reached through pointers)
// sees it: new element i is old element src[i] (moved), a copy of `fill`
// (kFill) or uninitialized (kNew); old elements not taken are released.
// The new contents are complete before the block changes; on failure
// (1644, 1631, 3096) the array is as it was.
bool Reshape(Context *c, uint32_t handle, const uint32_t dims[kMaxDims], int ndims,
             const std::vector<uint32_t> &src, const VorelStoredValue *fill);

// Element count of a shape (0 when any used size is 0); false when the
// block would be too large (1644 set).
bool ShapeCount(Context *c, const uint32_t dims[kMaxDims], int ndims, uint32_t *count);

}  // namespace vorel::arr
