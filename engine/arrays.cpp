/*
 * Creates, reference-counts, fills and frees array blocks kept in movable global memory.
 * CreateArray checks the sizes and allocates a zeroed block whose header counts one holder.
 * ArrayAddRef and ArrayRelease adjust that count, and the last release frees each element's
 * strings, arrays and objects through ReleaseStored. Elements are reached by locking the block,
 * taking ArrayElements, then unlocking. CreateMyArray gives extenders the same creation without
 * releasing the record's old contents.
 */
#include "arrays.h"
#include "errors.h"
#include "heap.h"
#include "msgids.h"
#include "values.h"
#include "variables.h"

namespace vorel {

int CreateArray(Context *c, VorelValue &out, const int32_t *sizes, int n, uint8_t creator) {
    ValueRelease(c, out);
    int32_t d[kMaxDims] = {0, 0, 0, 0, 0};
    for (int i = 0; i < n && i < kMaxDims; ++i) d[i] = sizes[i];
    for (int i = 0; i < kMaxDims; ++i)
        if (d[i] < 0) { SetError(c, msg::ArrayNegativeSize); return -1; }
    int ndims = 0;
    // A zero first size means an empty array whatever follows. Otherwise the dimension count is
    // one past the last nonzero size, and any zero below it fails: 3,0,2 is rejected, while 3,2,0
    // gives two dimensions.
    if (d[0] != 0) {
        for (int i = 0; i < kMaxDims; ++i)
            if (d[i]) ndims = i + 1;
        for (int i = 0; i < ndims; ++i)
            if (!d[i]) { SetError(c, msg::ArrayZeroDimension); return -1; }
    }
    // The size is worked out in doubles so large products cannot wrap: sizes 10 and 20 give 200
    // elements and 40 + 44*200 = 8840 bytes. Four billion bytes or more fails.
    double bytes = 40.0, count = ndims ? 1.0 : 0.0;
    for (int i = 0; i < ndims; ++i) count *= (double)d[i];
    bytes += 44.0 * count;
    if (bytes >= 4000000000.0) { SetError(c, msg::ArrayTooLarge); return -1; }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)bytes);
    ArrayHeader *a = h ? static_cast<ArrayHeader *>(GlobalLock(h)) : nullptr;
    if (!a) {
        if (h) GlobalFree(h);
        SetError(c, msg::ArrayAllocFailed);
        return -1;
    }
    for (int i = 0; i < ndims; ++i) a->dims[i] = (uint32_t)d[i];
    a->ndims = (uint8_t)ndims;
    a->creator = creator;
    a->first = sizeof(ArrayHeader);
    a->count = (uint32_t)count;
    a->areaBytes = 44u * a->count;
    a->refs = 1;
    GlobalUnlock(h);
    out.v.kind = VK_ARRAY;
    // The block handle is kept in the value's 32-bit str field, which ArrayLock turns back into a
    // handle.
    out.v.str = (uint32_t)(uintptr_t)h;
    return ndims ? 1 : 0;
}

ArrayHeader *ArrayLock(uint32_t handle) {
    if (!handle) return nullptr;
    return static_cast<ArrayHeader *>(GlobalLock(reinterpret_cast<HGLOBAL>((uintptr_t)handle)));
}

void ArrayUnlock(uint32_t handle) {
    if (handle) GlobalUnlock(reinterpret_cast<HGLOBAL>((uintptr_t)handle));
}

void ArrayAddRef(uint32_t handle) {
    if (ArrayHeader *a = ArrayLock(handle)) {
        ++a->refs;
        ArrayUnlock(handle);
    }
}

void ArrayRelease(Context *c, uint32_t handle) {
    ArrayHeader *a = ArrayLock(handle);
    if (!a) return;
    // Another holder remains, so only this reference is dropped.
    if (a->refs > 1) {
        --a->refs;
        ArrayUnlock(handle);
        return;
    }
    // This was the last holder: each element with a nonzero kind is released before the block is
    // freed.
    VorelStoredValue *e = ArrayElements(a);
    for (uint32_t i = 0; i < a->count; ++i)
        if (e[i].kind) ReleaseStored(c, e[i]);
    ArrayUnlock(handle);
    GlobalFree(reinterpret_cast<HGLOBAL>((uintptr_t)handle));
}

bool ArraySetElement(Context *c, uint32_t handle, uint32_t index, const VorelValue &v) {
    if (v.v.kind & VK_ARRAY) { SetError(c, msg::EmbeddedArray); return false; }
    VorelValue copy;
    // The copy is made before the array is locked, and it is released again if the handle or index
    // then fails.
    if (!CopyValue(c, copy, v.v)) return false;
    ArrayHeader *a = ArrayLock(handle);
    if (!a || index >= a->count) {
        if (a) ArrayUnlock(handle);
        ValueRelease(c, copy);
        SetError(c, a ? msg::ArraySubscriptOutOfBounds : msg::ArrayDataAccess);
        return false;
    }
    // The old record is swapped out and released only after the unlock, once the new copy is
    // stored.
    VorelStoredValue old = ArrayElements(a)[index];
    ArrayElements(a)[index] = copy.v;
    ArrayUnlock(handle);
    ReleaseStored(c, old);
    return true;
}

void ReleaseStored(Context *c, VorelStoredValue &v) {
    if ((v.kind & VK_STRING) && v.str) HeapFree(c, v.str);
    if ((v.kind & VK_WSTRING) && v.wstr) HeapFree(c, v.wstr);
    if ((v.kind & VK_ARRAY) && v.str) ArrayRelease(c, v.str);
    // An object value releases its variant and loses its object flags; both pointers are zeroed
    // below.
    if (v.kind & VK_OBJECT) {
        ObjectVariantRelease(c, v.var);
        v.kind &= ~(VK_OBJECT | 0x400u);
    }
    v.str = v.wstr = 0;
}

}  // namespace vorel

// The export through which extenders create arrays: the value record gets
// the array bit alone and the new block; what it held before is not
// released (the caller owns the record).
extern "C" int __stdcall CreateMyArray(void *context, VorelValue *value, int d1, int d2, int d3, int d4, int d5,
                                       int creator, int count) {
    if (!context || !value) return -1;
    vorel::Context *c = static_cast<vorel::Context *>(context);
    int32_t sizes[vorel::kMaxDims] = {d1, d2, d3, d4, d5};
    // The count is clamped to 0..5, and CreateArray treats the sizes past it as 0.
    if (count < 0) count = 0;
    if (count > vorel::kMaxDims) count = vorel::kMaxDims;
    VorelValue made;
    // Starting from a cleared value makes CreateArray's first release do nothing, so a failure
    // leaves the caller's record unchanged.
    vorel::ValueClear(made);
    int r = vorel::CreateArray(c, made, sizes, count, (uint8_t)creator);
    if (r < 0) return -1;
    value->v.kind = VK_ARRAY;
    value->v.str = made.v.str;
    return r;
}
