// The engine services that extenders (and hosts) call back into: variables
// (DllVarHandler, DllVarHandlerW), array elements (DllArrHandler), arrays
// (DllArrayServices, the string conversions, the swap), binary buffers
// (DllBinaryServices), error text (DllStoreErrorInfo), decompression
// (UncompressBuffer) and the extender requests of DLLServices. All are
// __stdcall exports under their plain names.
#include "ext_common.h"
#include "arrays.h"
#include "binary.h"
#include "files.h"
#include "pointers.h"
#include "variables.h"
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace vorel::ext {

namespace {

// The common frame: the engine block and the variable table locked, the
// current error saved and cleared for the work and put back afterwards.
struct Frame {
    // Kept so the destructor can unlock the same engine block that the constructor locked.
    HGLOBAL handle = nullptr;
    // Stays null when the block is missing, is smaller than VOREL_CONTEXT_SIZE, or fails to lock.
    // Each service tests it first, and the destructor then does nothing.
    Context *c = nullptr;
    // True only when the current frame's variable table is mapped and the string heap base is set.
    // It stays false when the frame was built without the table.
    bool tableOk = false;
    // Set only when this frame did the locking itself. A table the engine already had mapped is
    // left mapped on exit.
    bool lockedTable = false;
    // The caller's error code. It is written back on exit, so errors raised by the service's own
    // work never reach the script.
    uint16_t savedError = 0;

    Frame(HGLOBAL engine, bool withTable) : handle(engine) {
        if (!engine || GlobalSize(engine) < VOREL_CONTEXT_SIZE) return;
        c = static_cast<Context *>(GlobalLock(engine));
        if (!c) return;
        if (withTable) {
            VarFrame &f = CurFrame(c);
            // The table is locked only if it is not already mapped, which keeps the lock and the
            // unlock balanced with the engine's own use.
            if (!f.vars && f.handle) {
                f.vars = static_cast<VorelVarRecord *>(GlobalLock(f.handle));
                lockedTable = f.vars != nullptr;
            }
            tableOk = f.vars != nullptr && c->heapBase != nullptr;
        }
        savedError = c->error;
        c->error = 0;
    }
    // The error and the table are put back while `c` is still valid, because CurFrame reads
    // through it. The engine block is unlocked last.
    ~Frame() {
        if (!c) return;
        c->error = savedError;
        if (lockedTable) {
            VarFrame &f = CurFrame(c);
            GlobalUnlock(f.handle);
            f.vars = nullptr;
        }
        GlobalUnlock(handle);
    }
};

// Copies exactly `n` bytes and then writes a terminator, so `out` needs room for n + 1. Only ASCII
// A–Z are folded: for example, "MyVar" becomes "myvar", and bytes above 127 are copied as they
// are.
void CopyLowerName(const char *name, size_t n, char *out) {
    for (size_t i = 0; i < n; ++i) {
        char ch = name[i];
        out[i] = ch >= 'A' && ch <= 'Z' ? (char)(ch + 32) : ch;
    }
    out[n] = 0;
}

// A case-insensitive match on the first 9 characters. Names with this prefix are resolved through
// ParsePointer instead of the normal name scoping.
bool IsPointerName(const char *name) { return _strnicmp(name, "#VAR$PTR#", 9) == 0; }

// Runs `op` on the slot of `name` (created when `create`), in the frame a
// variable pointer names; returns a DllVarHandler status.
template <class Op>
int WithVariable(Context *c, const char *name, bool create, Op op) {
    // The frame active on entry, kept so that a frame entered through a pointer can be left again.
    uint16_t back = c->curFrame;
    char stored[kNameMax + 8];
    bool entered = false;
    if (IsPointerName(name)) {
        PointerTarget t;
        // Status 13 means the pointer text did not parse, and 14 means its frame could not be
        // entered. Neither case leaves a frame entered.
        if (!ParsePointer(c, name, t)) return 13;
        if (!EnterFrame(c, t.frame, msg::PointerAccessFailed)) return 14;
        entered = true;
        snprintf(stored, sizeof stored, "%s", t.name);
    } else {
        char lower[kNameMax + 2];
        // Ordinary names are lowercased and then scoped by ScopedVarName, so lookups do not depend
        // on letter case.
        CopyLowerName(name, strlen(name), lower);
        ScopedVarName(c, lower, stored, sizeof stored);
    }
    uint16_t s = create ? CreateVar(c, stored, false) : LookupVar(c, stored);
    int status;
    // A missing slot reports 9 when creating (creation failed) and 7 when only looking up (no such
    // variable). `op` is not run in either case.
    if (s == kNoSlot) status = create ? 9 : 7;
    else status = op(s);
    // The original frame is re-entered even after `op` failed. If that fails, status 15 replaces
    // whatever `op` returned.
    if (entered && !EnterFrame(c, back, msg::VariableTableAccess)) status = 15;
    return status;
}

// Requests 1, 4 and 5 read and request 2 writes. Only these four need a value record; request 3
// may pass a null `value`.
bool ValidValueRequest(unsigned request) { return request == 1 || request == 2 || request == 4 || request == 5; }

// Statuses: 2 for an empty name, 3 for one that is too long, 4 for a missing or short value
// record, 5 for an unusable engine block, 6 for an unusable table, 12 for an unknown request.
// Other statuses come from WithVariable and the per-request lambdas.
long VarHandler(HGLOBAL engine, const char *name, VorelExtValue *value, unsigned size, unsigned request) {
    if (!name || !*name) return 2;
    // The scan is capped at 68, so any longer name reads as 68 and is refused. A 70-character
    // name, for example, gives n = 68, which is status 3.
    size_t n = strnlen(name, 68);
    if (n > 67) return 3;
    // Only variable pointers may be longer than a variable name.
    if (!IsPointerName(name) && n > (size_t)kNameMax) return 3;
    if (ValidValueRequest(request) && (!value || size < sizeof(VorelExtValue))) return 4;
    Frame f(engine, true);
    if (!f.c) return 5;
    if (!f.tableOk) return 6;
    Context *c = f.c;
    switch (request) {
    // The request number is passed on as the string form. 4 asks for wide text, 5 for wide only
    // when the value is stored wide, and 1 for ANSI.
    case 1:
    case 4:
    case 5:
        return WithVariable(c, name, false, [&](uint16_t s) {
            VorelStoredValue &sv = Vars(c)[s].v;
            // A slot that exists but holds no defined value reports 7, the same as a missing
            // variable.
            if (!IsDefined(sv.kind)) return 7;
            return StoredToExt(c, sv, *value, request);
        });
    case 2: {
        // The record is vetted before WithVariable runs with `create`, so a rejected record does
        // not leave a newly made variable behind.
        int bad = CheckSetValue(c, *value);
        if (bad) return (long)bad;
        return WithVariable(c, name, true, [&](uint16_t s) {
            VorelValue v;
            ValueClear(v);
            int st = ExtToValue(c, *value, v);
            if (st) return st;
            // `v` is handed to AssignVarMove and is not released here.
            AssignVarMove(c, s, v);
            return 0;
        });
    }
    case 3:
        return WithVariable(c, name, false, [&](uint16_t s) {
            // Request 3 only deletes. It never creates, so a missing name gives 7.
            DropSlot(c, s);
            return 0;
        });
    default:
        return 12;
    }
}

// The array of a record: status 0 with the locked header, or the failure
// statuses `notArray`, `noDims`, `noData` (DllArrHandler numbering by default).
uint32_t ArrayHandleOf(const VorelExtValue *a) { return a ? a->addr : 0; }

// Row-major order, with the last used dimension varying fastest. For dims {3,4} and sub
// {2,1,0,0,0}: idx = (0*3+2)*4+1 = 9. Subscripts past ndims must be 0. The 64-bit sum cannot wrap
// before the check against count.
bool SubscriptIndex(const ArrayHeader *h, const unsigned *sub, uint32_t *index) {
    uint64_t idx = 0;
    for (int i = 0; i < kMaxDims; ++i) {
        if (i < h->ndims) {
            if (sub[i] >= h->dims[i]) return false;
            idx = idx * h->dims[i] + sub[i];
        } else if (sub[i] != 0) {
            return false;
        }
    }
    if (idx >= h->count) return false;
    *index = (uint32_t)idx;
    return true;
}

// Statuses: 2 for a null record, 3 for a record that is not an array or a handle that does not
// lock, 4 for no dimensions, 5 for no elements, 6 for a bad value record, 7 for an unusable engine
// or an undefined element, 8 for bad subscripts, 16 for an unknown request.
long ArrHandler(HGLOBAL engine, VorelExtValue *array, const unsigned sub[5], VorelExtValue *value, unsigned size,
                unsigned request) {
    if (!array) return 2;
    if (!(array->type & VK_ARRAY)) return 3;
    if (ValidValueRequest(request) && (!value || size < sizeof(VorelExtValue))) return 6;
    Frame f(engine, true);
    if (!f.c) return 7;
    if (!f.tableOk) return 11;
    Context *c = f.c;
    uint32_t h = ArrayHandleOf(array);
    ArrayHeader *hd = ArrayLock(h);
    if (!hd) return 3;
    // The guard unlocks the header on every return path below.
    struct Unlock {
        uint32_t h;
        ~Unlock() { ArrayUnlock(h); }
    } unlock{h};
    if (hd->ndims == 0) return 4;
    if (hd->count == 0) return 5;
    uint32_t index;
    if (!SubscriptIndex(hd, sub, &index)) return 8;
    VorelStoredValue *el = ArrayElements(hd);
    if (!el) return 9;
    switch (request) {
    case 1:
    case 4:
    case 5: {
        if (!IsDefined(el[index].kind)) return 7;
        int st = StoredToExt(c, el[index], *value, request);
        return st == 8 ? 12 : st;
    }
    case 2: {
        int bad = CheckSetValue(c, *value);
        if (bad) return bad;
        VorelValue v;
        ValueClear(v);
        int st = ExtToValue(c, *value, v);
        // ExtToValue's 10 is reported as 12 here. Its 11 passes through unchanged.
        if (st) return st == 10 ? 12 : st;
        // An array record went through TakeArray inside ExtToValue, so releasing `v` drops the
        // reference that was just taken.
        if (v.v.kind & VK_ARRAY) {
            ValueRelease(c, v);
            return 10;  // no embedded arrays
        }
        // The header is unlocked around ArraySetElement and locked again afterwards so that the
        // guard's final unlock stays balanced. `hd` and `el` are not used after this point.
        ArrayUnlock(h);
        bool ok = ArraySetElement(c, h, index, v);
        ValueRelease(c, v);
        ArrayLock(h);  // balanced by the guard
        return ok ? 0 : 11;
    }
    case 3:
        // Whatever the element held is released, and the element is reset to an empty record,
        // which reads as undefined afterwards.
        ReleaseStored(c, el[index]);
        el[index] = VorelStoredValue{};
        return 0;
    default:
        return 16;
    }
}

// Maps the error a failed array creation left to its status.
int CreateStatus(unsigned code) {
    // Any error code not listed here maps to the generic status 1.
    switch (code) {
    case msg::ArrayNegativeSize: return 8;
    case msg::ArrayZeroDimension: return 9;
    case msg::ArrayTooLarge: return 10;
    case msg::ArrayAllocFailed: return 11;
    default: return 1;
    }
}

// Requests: 1 copies the header info, 2 creates an array into `array`, 3 fills every element, 4
// releases the record. Statuses 2 and 3 concern the record, 5 and 6 the engine, 7 the `info`
// buffer, 16 an unknown request.
long ArrayServices(HGLOBAL engine, VorelExtValue *array, unsigned size, void *info, unsigned infoSize, long request) {
    if (!array || size < sizeof(VorelExtValue)) return 2;
    if (request < 1 || request > 4) return 16;
    // Request 2 writes the record, so its incoming type is not checked.
    if (request != 2 && !(array->type & VK_ARRAY)) return 3;
    Frame f(engine, true);
    if (!f.c) return 5;
    if (!f.tableOk) return 6;
    Context *c = f.c;
    if (request == 2) {
        // `info` holds one uint32 size per dimension. At least 20 bytes are required.
        if (!info || infoSize < 20) return 7;
        const uint32_t *dims = static_cast<const uint32_t *>(info);
        int32_t sizes[kMaxDims];
        int n = 0;
        for (int i = 0; i < kMaxDims; ++i) {
            // Sizes above 0x7FFFFFFF would turn negative as int32, so they are refused with status
            // 8.
            if (dims[i] > 0x7FFFFFFF) return 8;
            sizes[i] = (int32_t)dims[i];
            // `n` ends as one past the last nonzero size. For {4,0,2,0,0}, n = 3 and the zero at
            // index 1 gives 9. For {4,6,0,0,0}, n = 2. All zeros leave n = 0, and CreateArray is
            // called with one zero dimension.
            if (dims[i]) n = i + 1;
        }
        for (int i = 0; i + 1 < n; ++i)
            if (!dims[i]) return 9;
        VorelValue v;
        ValueClear(v);
        int made = CreateArray(c, v, sizes, n ? n : 1, 0);
        // A failed creation is reported through the error it left. The Frame puts the caller's
        // error back afterwards.
        if (made < 0) return CreateStatus(c->error);
        // The new array is recorded as loose so that request 4 can release it later, or TakeArray
        // can take over this reference when the array is stored. If the loose list is full, the
        // array is released and status 11 is returned.
        if (!AddLoose(c, v.v.str)) {
            ValueRelease(c, v);
            return 11;
        }
        memset(array, 0, sizeof *array);
        array->type = VK_ARRAY;
        array->addr = v.v.str;
        return 0;
    }
    uint32_t h = array->addr;
    // The lock and unlock only confirm the handle is live. The record is cleared whether or not a
    // loose reference was found.
    if (request == 4) {
        if (!ArrayLock(h)) return 3;
        ArrayUnlock(h);
        // Only a reference the caller holds is released: an array it made
        // and gave to nobody. A variable's array stays with its variable.
        if (TakeLoose(c, h)) ArrayRelease(c, h);
        array->type = 0;
        array->addr = 0;
        return 0;
    }
    ArrayHeader *hd = ArrayLock(h);
    if (!hd) return 3;
    if (request == 1) {
        if (!info || infoSize < sizeof(VorelArrayInfo)) {
            ArrayUnlock(h);
            return 7;
        }
        // Copies the first sizeof(VorelArrayInfo) bytes of the locked header straight into the
        // caller's buffer.
        memcpy(info, hd, sizeof(VorelArrayInfo));
        ArrayUnlock(h);
        return 0;
    }
    // Request 3: every element gets the value of the record in `info`.
    uint32_t count = hd->count;
    // The count and dimension count are read before unlocking, because ArraySetElement is called
    // below with the header unlocked.
    uint8_t ndims = hd->ndims;
    ArrayUnlock(h);
    if (!info || infoSize < sizeof(VorelExtValue)) return 7;
    if (!ndims || !count) return 13;
    const VorelExtValue &iv = *static_cast<const VorelExtValue *>(info);
    // The fill value must carry at least one of the int, string, float or wide-string bits, and
    // neither the array bit nor the object bit.
    if (!(iv.type & (VK_INT | VK_STRING | VK_FLOAT | VK_WSTRING)) || (iv.type & (VK_ARRAY | VK_OBJECT)))
        return 12;
    if (CheckSetValue(c, iv)) return 12;
    VorelValue v;
    ValueClear(v);
    int st = ExtToValue(c, iv, v);
    // An ExtToValue status of 11 becomes 15, and any other failure becomes 12.
    if (st) return st == 11 ? 15 : 12;
    // The same `v` is passed for every index and released once at the end. On a failure at index
    // i, elements 0 to i−1 keep the new value.
    for (uint32_t i = 0; i < count; ++i)
        if (!ArraySetElement(c, h, i, v)) {
            ValueRelease(c, v);
            return 15;
        }
    ValueRelease(c, v);
    return 0;
}

// Returns 0 on success and 1 on any failure. The loop stops at the first failed conversion, and
// elements converted before it keep their new form.
long ConvertStrings(HGLOBAL engine, VorelExtValue *array, unsigned size, bool toWide) {
    if (!array || size < sizeof(VorelExtValue) || !(array->type & VK_ARRAY)) return 1;
    Frame f(engine, true);
    if (!f.c || !f.tableOk) return 1;
    Context *c = f.c;
    uint32_t h = array->addr;
    ArrayHeader *hd = ArrayLock(h);
    if (!hd) return 1;
    VorelStoredValue *el = ArrayElements(hd);
    long r = 0;
    for (uint32_t i = 0; i < hd->count && !r; ++i) {
        VorelStoredValue &e = el[i];
        uint32_t from = toWide ? VK_STRING : VK_WSTRING;
        // Elements lacking the source form, or already holding the target form, are skipped. For a
        // conversion to wide, an element with both forms stays as it is.
        if (!(e.kind & from) || (e.kind & (toWide ? VK_WSTRING : VK_STRING))) continue;
        VorelValue t;
        ValueClear(t);
        t.v = e;
        // The conversion runs on a copy of the element in `t`, and the result is written back to
        // the element only once the old form has been freed.
        if (!(toWide ? ToWide(c, t) : ToAnsi(c, t))) {
            r = 1;
            break;
        }
        // The element keeps the converted form only.
        if (toWide) {
            HeapFree(c, t.v.str);
            t.v.str = 0;
            t.v.kind &= ~VK_STRING;
        } else {
            HeapFree(c, t.v.wstr);
            t.v.wstr = 0;
            t.v.kind &= ~VK_WSTRING;
        }
        e = t.v;
    }
    ArrayUnlock(h);
    return r;
}

// Swaps the raw stored records, so no reference counts change, and swapping an element with itself
// does nothing. Only the engine block is locked. Statuses: 2 for the record, 3 for the array, 4
// for no dimensions, 5 for no elements, 6 for the engine, 7 for subscripts, 8 for no element
// storage.
long SwapElements(HGLOBAL engine, VorelExtValue *array, unsigned size, const unsigned a[5], const unsigned b[5]) {
    if (!array || size < sizeof(VorelExtValue)) return 2;
    if (!(array->type & VK_ARRAY)) return 3;
    Frame f(engine, false);
    if (!f.c) return 6;
    uint32_t h = array->addr;
    ArrayHeader *hd = ArrayLock(h);
    if (!hd) return 3;
    long r = 0;
    uint32_t ia, ib;
    if (!hd->ndims) r = 4;
    else if (!hd->count) r = 5;
    else if (!SubscriptIndex(hd, a, &ia) || !SubscriptIndex(hd, b, &ib)) r = 7;
    else if (!ArrayElements(hd)) r = 8;
    else {
        VorelStoredValue *el = ArrayElements(hd);
        VorelStoredValue t = el[ia];
        el[ia] = el[ib];
        el[ib] = t;
    }
    ArrayUnlock(h);
    return r;
}

// --- binary buffers

BinarySlot *SlotOfHandle(Context *c, int64_t handle) {
    // Handles are kBinaryHandleBase plus a slot index. A handle out of range, or one naming a slot
    // with no data, gives null.
    int64_t slot = handle - kBinaryHandleBase;
    if (slot < 0 || slot >= kMaxBuffers) return nullptr;
    BinarySlot &b = Buffers(c).slots[slot];
    return b.data ? &b : nullptr;
}

// Requests: 1 allocates (returns the handle), 2 frees, 3 returns the data pointer, 4 the end of
// data, 5 the size, 6 sets the end of data and returns the old one. Failures are negative: −2 bad
// handle, −5 table full, −6 allocation, −7 bad end, −8 unknown request.
long BinaryServices(HGLOBAL engine, unsigned handle, long size, long request) {
    if (request < 1 || request > 6) return -8;
    // Every request but allocation is range-checked before the engine block is touched.
    if (request != 1 && (handle < (unsigned)kBinaryHandleBase || handle > (unsigned)kBinaryHandleBase + kMaxBuffers - 1))
        return -2;
    Frame f(engine, false);
    if (!f.c) return request == 1 ? -3 : -4;
    Context *c = f.c;
    if (request == 1) {
        BinaryTable &t = Buffers(c);
        int slot = 0;
        while (slot < kMaxBuffers && t.slots[slot].data) ++slot;
        if (slot == kMaxBuffers) return -5;
        if (size < 0) return -6;
        // A zero size still allocates 1 byte so the lock yields a pointer, but the recorded size
        // stays 0. The block stays locked while the slot is in use, which is what keeps the
        // pointer from request 3 valid.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? (SIZE_T)size : 1);
        uint8_t *data = block ? static_cast<uint8_t *>(GlobalLock(block)) : nullptr;
        if (!data) {
            if (block) GlobalFree(block);
            return -6;
        }
        BinarySlot &b = t.slots[slot];
        b = BinarySlot{};
        b.block = block;
        b.data = data;
        b.size = (uint32_t)size;
        // For example, the third slot (index 2) is returned as kBinaryHandleBase + 2.
        return kBinaryHandleBase + slot;
    }
    // A handle of a free slot is refused like one out of range.
    BinarySlot *b = SlotOfHandle(c, handle);
    if (!b) return -2;
    switch (request) {
    case 2: FreeSlot(*b); return 0;
    case 3: return (long)(uintptr_t)b->data;
    case 4: return (long)b->eod;
    case 5: return (long)b->size;
    default: {
        // The new end of data must lie within 0 to the buffer size. For a 100-byte buffer, 100 is
        // accepted and 101 gives −7.
        if (size < 0 || (uint32_t)size > b->size) return -7;
        long old = (long)b->eod;
        b->eod = (uint32_t)size;
        return old;
    }
    }
}

// Decompresses in place: zlib writes into a temporary vector of `bufSize` bytes, and the result is
// copied over the compressed input. Returns the decompressed length, or −1 for bad arguments, a
// zero first byte, an allocation failure or any zlib error.
long Uncompress(void *buffer, long clen, unsigned bufSize) {
    uint8_t *buf = static_cast<uint8_t *>(buffer);
    if (!buf || clen <= 0 || !bufSize || !buf[0]) return -1;
    std::vector<uint8_t> out;
    try {
        out.resize(bufSize);
    } catch (...) {
        return -1;
    }
    uLongf n = bufSize;
    if (uncompress(out.data(), &n, buf, (uLong)clen) != Z_OK) return -1;
    // The input has been read in full by this point, so overwriting it with the result is what
    // allows a single buffer to be used.
    memcpy(buf, out.data(), n);
    buf[n] = 0;
    return (long)n;
}

// --- DLLServices requests

// Copies `count` bytes into a buffer: 1 all of them, 0 cut, -1 refused.
long CopyIntoBuffer(Context *c, int64_t handle, const void *from, long count) {
    BinarySlot *b = SlotOfHandle(c, handle);
    if (!b || count < 0 || (!from && count)) return -1;
    uint32_t n = (uint32_t)count > b->size ? b->size : (uint32_t)count;
    if (n) memcpy(b->data, from, n);
    b->eod = n;
    return n == (uint32_t)count ? 1 : 0;
}

// The integer value of the variable named `name`, as a buffer handle.
int64_t HandleOfVariable(Context *c, const char *name) {
    if (!name || !*name || strlen(name) > (size_t)kNameMax) return -1;
    char lower[kNameMax + 2], stored[kNameMax + 8];
    CopyLowerName(name, strlen(name), lower);
    ScopedVarName(c, lower, stored, sizeof stored);
    uint16_t s = LookupVar(c, stored);
    if (s == kNoSlot) return -1;
    VorelValue v;
    ValueClear(v);
    if (!ReadVar(c, s, v)) return -1;
    int64_t h = -1;
    if (ToInt(c, v, false)) h = v.v.i;
    ValueRelease(c, v);
    // Cleared so that a failed conversion does not make ExtenderServiceRequest zero the request's
    // result.
    c->error = 0;
    return h;
}

// Title matching of the window functions.
bool TitleMatches(const char *title, const char *p) {
    // `p` forms: "~abc~" matches titles ending in "abc", "~abc" titles containing "abc", "abc~"
    // only the exact title "abc", and "abc" titles starting with "abc". Empty titles and the
    // listed literal never match.
    if (!*title || strcmp(title, "WinOldAp") == 0) return false;
    size_t pl = strlen(p), tl = strlen(title);
    if (pl >= 2 && p[0] == '~') {
        if (p[pl - 1] == '~' && pl >= 2) {
            std::string mid(p + 1, pl - 2);
            return tl >= mid.size() && strcmp(title + tl - mid.size(), mid.c_str()) == 0;
        }
        return strstr(title, p + 1) != nullptr;
    }
    if (pl >= 2 && p[pl - 1] == '~') return tl == pl - 1 && strncmp(title, p, pl - 1) == 0;
    return pl <= tl && strncmp(title, p, pl) == 0;
}

struct FindData {
    const char *pattern;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first matching top-level window.
BOOL CALLBACK FindProc(HWND w, LPARAM lp) {
    FindData *d = reinterpret_cast<FindData *>(lp);
    char title[2051] = {};
    GetWindowTextA(w, title, sizeof title);
    if (TitleMatches(title, d->pattern)) {
        d->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND FindWindowByTitle(Context *c, const char *p) {
    // An empty pattern means the owner window. A 16-character text with the ID prefix is read as a
    // hexadecimal window handle and accepted only if it names a live window.
    if (!p || !*p) return c->ownerWindow;
    if (strlen(p) == 16 && strncmp(p, "#WIN$ID#", 8) == 0) {
        HWND w = (HWND)(uintptr_t)strtoul(p + 8, nullptr, 16);
        return IsWindow(w) ? w : nullptr;
    }
    FindData d{p, nullptr};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&d));
    return d.found;
}

// The letters and digits of a text, up to a "\", lower case (menu-path
// comparison).
std::string Reduced(const char *s, bool stopAtTab) {
    // Keeps only the characters IsCharAlphaNumericA accepts, with ASCII capitals lowered. With
    // `stopAtTab`, "&Save As...\tCtrl+S" gives "saveas".
    std::string r;
    for (; *s && *s != '\\'; ++s) {
        if (stopAtTab && *s == '\t') break;
        unsigned char ch = (unsigned char)*s;
        if (IsCharAlphaNumericA((CHAR)ch)) r += (char)(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    }
    return r;
}

// Depth-first search. An item's path is the reduced texts of its ancestors and itself joined with
// no separator, so "File" then "Save &As" gives "filesaveas". Returns the ID of the first leaf
// whose path equals `want`, and 0 if none matches.
UINT FindMenuItem(HMENU menu, const std::string &prefix, const std::string &want) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char text[512] = {};
        GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        std::string path = prefix + Reduced(text, true);
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            UINT id = FindMenuItem(sub, path, want);
            if (id) return id;
        } else if (path == want) {
            UINT id = GetMenuItemID(menu, i);
            if (id != (UINT)-1) return id;
        }
    }
    return 0;
}

std::string SettingsKey(Context *c) {
    // Both fields are read with strnlen bounded by their array size, so neither needs a
    // terminator.
    std::string second(c->settingsFile, strnlen(c->settingsFile, sizeof c->settingsFile));
    size_t dot = second.find('.');
    // Only the part before the first dot is kept: "app.ini" with section "Main" gives a key ending
    // in "\app\Main".
    if (dot != std::string::npos) second.resize(dot);
    return "Software\\Corvane\\Settings\\" + second + "\\" +
           std::string(c->settingsSection, strnlen(c->settingsSection, sizeof c->settingsSection));
}

// Scales a pixel position to thousandths of the screen extent, truncated to 16 bits. 960 on a
// 1920-pixel screen gives 500, and a zero extent gives 0. Pixel reverses this: 500 on 1280 gives
// 640.
int Virtual(int pixel, int screen) { return (int)(int16_t)(screen ? pixel * 1000 / screen : 0); }
int Pixel(int value, int screen) { return value * screen / 1000; }

// Undefined values give "---" and arrays give the error text. A failed object or wide conversion
// leaves `out` as it was, or "<complex data type>" for objects.
void ValueText(Context *c, const VorelStoredValue &sv, std::string &out) {
    if (!IsDefined(sv.kind)) {
        out = "---";
    } else if (sv.kind & VK_ARRAY) {
        out = "Error - unknown type";
    } else if (sv.kind & VK_OBJECT) {
        VorelValue v;
        ValueClear(v);
        if (VariantToValue(c, sv.var, v) && ToAnsi(c, v)) out = HeapStr(c, v.v.str);
        else out = "<complex data type>";
        ValueRelease(c, v);
    } else if (sv.kind & VK_STRING) {
        out = HeapStr(c, sv.str);
    } else if (sv.kind & VK_WSTRING) {
        VorelValue v;
        ValueClear(v);
        if (CopyValue(c, v, sv) && ToAnsi(c, v)) out = HeapStr(c, v.v.str);
        ValueRelease(c, v);
    } else if (sv.kind & VK_FLOAT) {
        char buf[64];
        out = FormatFloat(c, sv.d, buf, sizeof buf) ? buf : "";
    } else if (sv.kind & VK_INT) {
        char buf[16];
        FormatInt(sv.i, buf);
        out = buf;
    } else {
        out = "Error - unknown type";
    }
    // Cleared so that conversion errors here do not zero the request's result.
    c->error = 0;
}

// Splits `list` at `sep`, skipping empty items, and truncates each name to kNameMax and lowercases
// it. Only function keywords are matched. Each keyword has one bit, byte id>>3 and bit id&7, so id
// 13 is byte 1, bit 5. Returns false if any name was unknown, though the names that were found are
// still applied.
bool DisableKeywords(Context *c, const char *list, char sep, bool enable) {
    State &s = Ext(c);
    bool all = true;
    const char *p = list ? list : "";
    while (*p) {
        while (*p == sep) ++p;
        if (!*p) break;
        const char *start = p;
        while (*p && *p != sep) ++p;
        size_t n = (size_t)(p - start);
        if (n > (size_t)kNameMax) n = kNameMax;
        char name[kNameMax + 2];
        CopyLowerName(start, n, name);
        int id = -1;
        for (int i = 0; i < kKeywordCount; ++i)
            if ((kKeywords[i].kind & 0xFF) == KK_FUNC && strcmp(kKeywords[i].name, name) == 0) {
                id = i;
                break;
            }
        if (id < 0) {
            all = false;
            continue;
        }
        if (enable) s.disabled[id >> 3] &= (uint8_t)~(1u << (id & 7));
        else s.disabled[id >> 3] |= (uint8_t)(1u << (id & 7));
    }
    // Recomputed over the whole set, so enabling the last disabled keyword clears the flag.
    s.anyDisabled = 0;
    for (uint8_t b : s.disabled)
        if (b) s.anyDisabled = 1;
    return all;
}

// p1 to p4 mean something different for each request. `pendingError` lets request 13 choose the
// error code that ExtenderServiceRequest leaves behind, and unknown numbers return 0.
long Request(Context *c, int request, const char *p1, const char *p2, long p3, long p4, long *pendingError) {
    State &s = Ext(c);
    switch (request) {
    case 1:
        // p1 names a variable holding the buffer handle, p2 is the source and p4 the byte count.
        return CopyIntoBuffer(c, HandleOfVariable(c, p1), p2, p4);
    case 13:
        *pendingError = p3;
        return 1;
    case 15: {
        HMENU menu = (HMENU)(uintptr_t)p4;
        if (!p1 || !IsMenu(menu)) return 0;
        return (long)FindMenuItem(menu, "", Reduced(p1, false));
    }
    // Stores the rectangle of window p3 under registry value p1, in screen thousandths. For
    // example, left 960 on a 1920-wide screen is written as 500.
    case 17: {
        HWND w = (HWND)(uintptr_t)p3;
        RECT r;
        if (!p1 || !IsWindow(w) || !GetWindowRect(w, &r)) return 0;
        int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
        char text[64];
        snprintf(text, sizeof text, "%d,%d,%d,%d", Virtual(r.left, sx), Virtual(r.top, sy), Virtual(r.right, sx),
                 Virtual(r.bottom, sy));
        HKEY k;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SettingsKey(c).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                            nullptr) != ERROR_SUCCESS)
            return 0;
        LONG e = RegSetValueExA(k, p1, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), (DWORD)strlen(text) + 1);
        RegCloseKey(k);
        return e == ERROR_SUCCESS ? 1 : 0;
    }
    case 18: {
        HWND w = (HWND)(uintptr_t)p3;
        int v[4];
        if (!p1 || !IsWindow(w) || sscanf(p1, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4) return 0;
        // A minimized or maximized window is restored first so that MoveWindow sets its normal
        // placement. The values stored by request 17 are the edges, so width is r − l.
        if (IsIconic(w) || IsZoomed(w)) ShowWindow(w, SW_RESTORE);
        int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
        int l = Pixel(v[0], sx), t = Pixel(v[1], sy), r = Pixel(v[2], sx), b = Pixel(v[3], sy);
        return MoveWindow(w, l, t, r - l, b - t, TRUE) ? 1 : 0;
    }
    case 19: {
        HWND w = FindWindowByTitle(c, p1);
        if (!w) return 0;
        if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
        SetForegroundWindow(w);
        return 1;
    }
    case 24:
        // The separator defaults to '|'. A nonzero p3 enables the listed functions, and zero
        // disables them.
        return DisableKeywords(c, p1, p2 && *p2 ? *p2 : '|', p3 != 0) ? 1 : 0;
    case 28:
        // The destination handle is in p4, the source in p1, and the byte count is carried in the
        // pointer value of p2.
        return CopyIntoBuffer(c, p4, p1, (long)(intptr_t)p2);
    case 32: {
        // A nonzero p4 records a window station, p3, and the station current at that moment. Zero
        // switches back to the saved station and closes the recorded one. Either way, the
        // previously recorded handle is returned.
        long previous = (long)(uintptr_t)s.windowStation;
        if (p4) {
            s.windowStation = (HANDLE)(uintptr_t)p4;
            s.windowStationAux = p3;
            s.savedStation = GetProcessWindowStation();
        } else {
            if (s.savedStation) SetProcessWindowStation(s.savedStation);
            if (s.windowStation) CloseWindowStation((HWINSTA)s.windowStation);
            s.windowStation = nullptr;
            s.savedStation = nullptr;
        }
        return previous;
    }
    case 33:
        return Uncompress(const_cast<char *>(p1), p3, (unsigned)p4);
    case 41: {
        uint32_t off = (uint32_t)p4;
        // p4 is a heap offset. 0, or anything at or beyond the committed size, gives 0.
        if (!off || off >= c->heapCommitted) return 0;
        return (long)(uintptr_t)HeapStr(c, off);
    }
    case 42: {
        const char *t = p1 ? p1 : "";
        return (long)HeapDup(c, t, strlen(t));
    }
    case 43:
    case 44: {
        // The buffer is chosen by the variable named in p1 when that is non-empty, otherwise by
        // the handle carried in p2. Request 43 reads the value p3 selects (1 block, 2 size, 3 end
        // of data), and request 44 sets the end of data to p4.
        int64_t h = p1 && *p1 ? HandleOfVariable(c, p1) : (int64_t)(intptr_t)p2;
        BinarySlot *b = SlotOfHandle(c, h);
        if (!b) return -1;
        if (request == 43) {
            if (p3 == 1) return (long)(uintptr_t)b->block;
            if (p3 == 2) return (long)b->size;
            if (p3 == 3) return (long)b->eod;
            return 0;
        }
        // Either way the end of data stays inside the buffer.
        if (p4 < 0 || (uint32_t)p4 > b->size) return -1;
        b->eod = (uint32_t)p4;
        return (long)b->eod;
    }
    case 45: {
        // Writes the variable's text into the p4 buffer of p3 bytes, cut and terminated, and
        // returns the full length + 1 so the caller can size the buffer. "12345" with p3 = 4
        // writes "123" and returns 6. A missing variable yields "---".
        if (!p1) return 0;
        char *out = reinterpret_cast<char *>((uintptr_t)p4);
        std::string text;
        int st = WithVariable(c, p1, false, [&](uint16_t slot) {
            ValueText(c, Vars(c)[slot].v, text);
            return 0;
        });
        if (st == 7) text = "---";
        else if (st) return 0;
        if (out && p3 > 0) {
            size_t n = text.size() < (size_t)p3 - 1 ? text.size() : (size_t)p3 - 1;
            memcpy(out, text.data(), n);
            out[n] = 0;
        }
        return (long)text.size() + 1;
    }
    case 46: {
        // Creates or overwrites variable p1 with the text at p4 and returns its length + 1. Arrays
        // and objects are refused through Fail, and the error that sets makes the outer result 0
        // as well.
        const char *text = reinterpret_cast<const char *>((uintptr_t)p4);
        if (!p1 || !*p1) return 0;
        if (!text) text = "";
        size_t len = strlen(text);
        int st = WithVariable(c, p1, true, [&](uint16_t slot) {
            uint32_t kind = Vars(c)[slot].v.kind;
            if (kind & VK_ARRAY) {
                Fail(c, msg::ReassignArray);
                return 10;
            }
            if (kind & VK_OBJECT) {
                Fail(c, msg::ReassignVariant);
                return 10;
            }
            VorelValue v;
            ValueClear(v);
            if (!ValueSetString(c, v, text, len)) return 11;
            AssignVarMove(c, slot, v);
            return 0;
        });
        return st ? 0 : (long)len + 1;
    }
    case 47:
        StoreErrorText(c, p1);
        return 1;
    case 48:
        return (long)(uintptr_t)c->hostWindow;
    case 51:
        // A nonzero p3 claims the token for owner p4 only if it is free. Otherwise the token is
        // released, but only by the owner that holds it.
        if (p3) {
            if (s.tokenClaimed) return 0;
            s.tokenClaimed = 1;
            s.tokenOwner = p4;
            return 1;
        }
        if (s.tokenClaimed && s.tokenOwner == p4) {
            s.tokenClaimed = 0;
            s.tokenOwner = 0;
            return 1;
        }
        return 0;
    case 53: {
        // Returns p3 only when it equals the handle of an open file slot, and 0 otherwise.
        if (!p3) return 0;
        for (const files::Slot &f : files::Files(c).slots)
            if (f.h && (long)(uintptr_t)f.h == p3) return p3;
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers.

bool InHeap(const Context *c, const void *p) {
    // Only the committed part of the heap counts.
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return c->heapBase && b >= c->heapBase && b < c->heapBase + c->heapCommitted;
}

// The list has a fixed capacity of kLooseMax entries, and when it is full the handle is not
// recorded.
bool AddLoose(Context *c, uint32_t handle) {
    State &s = Ext(c);
    if (s.looseCount >= (uint32_t)kLooseMax) return false;
    s.loose[s.looseCount++] = handle;
    return true;
}

bool TakeLoose(Context *c, uint32_t handle) {
    State &s = Ext(c);
    for (uint32_t i = 0; i < s.looseCount; ++i)
        if (s.loose[i] == handle) {
            // The last entry fills the gap, so the list order is not kept. Only one matching entry
            // is removed.
            s.loose[i] = s.loose[--s.looseCount];
            return true;
        }
    return false;
}

// A loose reference held by the caller is handed over; any other live array gets an added
// reference. A handle that does not lock gives false.
bool TakeArray(Context *c, uint32_t handle) {
    if (!ArrayLock(handle)) return false;
    ArrayUnlock(handle);
    if (!TakeLoose(c, handle)) ArrayAddRef(handle);
    return true;
}

// VariantCopyInd follows by-reference variants. Unsigned 32-bit values are cast to int32, so
// 0xFFFFFFFF becomes −1, and a true VT_BOOL becomes −1. Unlisted types go through
// VariantChangeType to BSTR. The copy is always cleared.
bool VariantToValue(Context *c, const VARIANT &src, VorelValue &out) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(VariantCopyInd(&v, const_cast<VARIANT *>(&src)))) return false;
    bool ok = true;
    switch (v.vt) {
    case VT_EMPTY: ValueSetInt(c, out, 0); break;
    case VT_I1: ValueSetInt(c, out, v.cVal); break;
    case VT_UI1: ValueSetInt(c, out, v.bVal); break;
    case VT_I2: ValueSetInt(c, out, v.iVal); break;
    case VT_UI2: ValueSetInt(c, out, v.uiVal); break;
    case VT_I4: ValueSetInt(c, out, v.lVal); break;
    case VT_UI4: ValueSetInt(c, out, (int32_t)v.ulVal); break;
    case VT_INT: ValueSetInt(c, out, v.intVal); break;
    case VT_UINT: ValueSetInt(c, out, (int32_t)v.uintVal); break;
    case VT_BOOL: ValueSetInt(c, out, v.boolVal ? -1 : 0); break;
    case VT_R4: ValueSetFloat(c, out, v.fltVal); break;
    case VT_R8: ValueSetFloat(c, out, v.dblVal); break;
    case VT_BSTR: ok = ValueSetWString(c, out, v.bstrVal ? v.bstrVal : L"", v.bstrVal ? SysStringLen(v.bstrVal) : 0); break;
    default:
        ok = SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BSTR)) &&
             ValueSetWString(c, out, v.bstrVal ? v.bstrVal : L"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
        break;
    }
    VariantClear(&v);
    return ok;
}

// `d` and `i` are copied whatever the kind. Strings are converted to the requested form, and that
// form is written back into `sv` so it stays with the stored value. Returns 0, or 11 (with the
// error cleared) when the conversion fails.
int StoredToExt(Context *c, VorelStoredValue &sv, VorelExtValue &e, unsigned form) {
    memset(&e, 0, sizeof e);
    e.d = sv.d;
    e.i = sv.i;
    if (sv.kind & VK_OBJECT) {
        // The caller gets a plain variant it does not own: the engine's copy
        // stays where it is.
        e.var = sv.var;
        e.type = VK_OBJECT;
        return 0;
    }
    if (sv.kind & VK_ARRAY) {
        e.type = VK_ARRAY;
        e.addr = sv.str;
        return 0;
    }
    e.type = sv.kind & (VK_INT | VK_FLOAT);
    if (!(sv.kind & (VK_STRING | VK_WSTRING))) return 0;
    bool wide = form == 4 || (form == 5 && (sv.kind & VK_WSTRING));
    VorelValue t;
    ValueClear(t);
    t.v = sv;
    if (!(wide ? ToWide(c, t) : ToAnsi(c, t))) {
        c->error = 0;
        return 11;
    }
    sv = t.v;  // the new form stays with the value
    if (wide) {
        e.type |= VK_WSTRING;
        e.addr = (uint32_t)(uintptr_t)HeapWStr(c, sv.wstr);
    } else {
        e.type |= VK_STRING;
        e.addr = (uint32_t)(uintptr_t)HeapStr(c, sv.str);
        // When the value holds both forms, an ANSI result also passes the wide text in
        // `engineUse`.
        if (sv.kind & VK_WSTRING) e.engineUse = (uint32_t)(uintptr_t)HeapWStr(c, sv.wstr);
    }
    return 0;
}

// Returns 10 for an owned object, a null array handle, a null string pointer, or no known type
// bit. Returns 16 for string text that lies inside the engine heap.
int CheckSetValue(const Context *c, const VorelExtValue &e) {
    uint32_t t = e.type;
    if ((t & (VK_OBJECT | VK_OBJOWN)) == (VK_OBJECT | VK_OBJOWN)) return 10;
    if (t & VK_OBJECT) return 0;
    if (t & VK_ARRAY) return e.addr ? 0 : 10;
    if (t & (VK_STRING | VK_WSTRING)) {
        const void *p = reinterpret_cast<const void *>((uintptr_t)e.addr);
        if (!p) return 10;
        return InHeap(c, p) ? 16 : 0;
    }
    return (t & (VK_INT | VK_FLOAT)) ? 0 : 10;
}

// Type bits are taken in order: object, array, wide string, ANSI string, and then numbers. Returns
// 10 when the variant or array cannot be taken, and 11 when the string cannot be stored.
int ExtToValue(Context *c, const VorelExtValue &e, VorelValue &out) {
    ValueClear(out);
    uint32_t t = e.type;
    if (t & VK_OBJECT) return VariantToValue(c, e.var, out) ? 0 : 10;
    if (t & VK_ARRAY) {
        // TakeArray gives the new value its own reference to the array.
        if (!TakeArray(c, e.addr)) return 10;
        out.v.kind = VK_ARRAY;
        out.v.str = e.addr;
        return 0;
    }
    if (t & VK_WSTRING) {
        const wchar_t *s = reinterpret_cast<const wchar_t *>((uintptr_t)e.addr);
        return ValueSetWString(c, out, s, wcslen(s)) ? 0 : 11;
    }
    if (t & VK_STRING) {
        const char *s = reinterpret_cast<const char *>((uintptr_t)e.addr);
        return ValueSetString(c, out, s, strlen(s)) ? 0 : 11;
    }
    out.v.d = e.d;
    out.v.i = e.i;
    out.v.kind = t & (VK_INT | VK_FLOAT);
    return 0;
}

}  // namespace vorel::ext

namespace vorel {

// Returns false for numbers not in the list so the caller can handle them. Otherwise it returns
// true with `*result` set. The variable table is mapped here just as Frame does, but the engine
// block is not locked.
bool ExtenderServiceRequest(Context *c, int request, const char *p1, const char *p2, long p3, long p4, long *result) {
    static const int kRequests[] = {1, 13, 15, 17, 18, 19, 24, 28, 32, 33, 41, 42, 43, 44, 45, 46, 47, 48, 51, 53};
    bool known = false;
    for (int r : kRequests) known = known || r == request;
    if (!known) return false;
    // The common frame: the variable table locked, the error saved and
    // cleared; an error set by the request makes the result 0.
    VarFrame &f = CurFrame(c);
    bool lockedTable = false;
    if (!f.vars && f.handle) {
        f.vars = static_cast<VorelVarRecord *>(GlobalLock(f.handle));
        lockedTable = f.vars != nullptr;
    }
    // An unusable table still counts as handled, with result 0.
    if (!f.vars || !c->heapBase) {
        *result = 0;
        return true;
    }
    uint16_t saved = c->error;
    c->error = 0;
    long pending = -1;
    long r;
    try {
        r = ext::Request(c, request, p1, p2, p3, p4, &pending);
    } catch (...) {
        r = 0;
        c->error = msg::OutOfStringMemory;
    }
    // Any error raised during the request makes the result 0. The error request 13 stored then
    // wins over the caller's saved error.
    if (c->error) r = 0;
    c->error = pending >= 0 ? (uint16_t)pending : saved;
    if (lockedTable) {
        GlobalUnlock(f.handle);
        f.vars = nullptr;
    }
    *result = r;
    return true;
}

}  // namespace vorel

using namespace vorel;
using namespace vorel::ext;

// No C++ exception may leave an export: a failed allocation fails the call.
extern "C" long __stdcall DllVarHandler(HGLOBAL engine, const char *name, VorelExtValue *value, unsigned size,
                                        unsigned request) try {
    // Statuses here follow VarHandler, and 11 reports an exception.
    return VarHandler(engine, name, value, size, request);
} catch (...) {
    return 11;
}

extern "C" long __stdcall DllVarHandlerW(HGLOBAL engine, const WCHAR *name, VorelExtValue *value, unsigned size,
                                         unsigned request) try {
    // Length is checked on the wide text first. The name is then converted with the ANSI code page
    // into a buffer twice as long, so double-byte characters fit. The zero fill and the size − 1
    // limit keep the result terminated.
    if (!name || !*name) return 2;
    if (wcsnlen(name, 68) > 67) return 3;
    char a[68 * 2 + 2] = {};
    WideCharToMultiByte(CP_ACP, 0, name, -1, a, sizeof a - 1, nullptr, nullptr);
    return VarHandler(engine, a, value, size, request);
} catch (...) {
    return 11;
}

extern "C" long __stdcall DllArrHandler(HGLOBAL engine, VorelExtValue *array, unsigned s1, unsigned s2, unsigned s3,
                                        unsigned s4, unsigned s5, VorelExtValue *value, unsigned size,
                                        unsigned request) try {
    // The five subscripts are packed into the array form SubscriptIndex reads.
    const unsigned sub[5] = {s1, s2, s3, s4, s5};
    return ArrHandler(engine, array, sub, value, size, request);
} catch (...) {
    return 11;
}

extern "C" long __stdcall DllArrayServices(HGLOBAL engine, VorelExtValue *array, unsigned size, void *info,
                                           unsigned infoSize, long request) try {
    return ArrayServices(engine, array, size, info, infoSize, request);
} catch (...) {
    return 11;
}

// Status 1 covers every failure, including an exception.
extern "C" long __stdcall DllArrayStringsToAnsi(HGLOBAL engine, VorelExtValue *array, unsigned size) try {
    return ConvertStrings(engine, array, size, false);
} catch (...) {
    return 1;
}

extern "C" long __stdcall DllArrayStringsToUnicode(HGLOBAL engine, VorelExtValue *array, unsigned size) try {
    return ConvertStrings(engine, array, size, true);
} catch (...) {
    return 1;
}

extern "C" long __stdcall DllArraySwapElements(HGLOBAL engine, VorelExtValue *array, unsigned size, unsigned a1,
                                               unsigned a2, unsigned a3, unsigned a4, unsigned a5, unsigned b1,
                                               unsigned b2, unsigned b3, unsigned b4, unsigned b5) try {
    // Both five-part subscripts are packed the same way.
    const unsigned a[5] = {a1, a2, a3, a4, a5}, b[5] = {b1, b2, b3, b4, b5};
    return SwapElements(engine, array, size, a, b);
} catch (...) {
    return 8;
}

extern "C" long __stdcall DllBinaryServices(HGLOBAL engine, unsigned handle, long size, long request) try {
    return BinaryServices(engine, handle, size, request);
} catch (...) {
    // An exception is reported as an allocation failure, −6.
    return -6;
}

extern "C" long __stdcall DllStoreErrorInfo(HGLOBAL engine, const char *text) try {
    // There is no Frame here, so the error code is not saved or restored around StoreErrorText.
    // Status 2 means an unusable engine block.
    if (!engine || GlobalSize(engine) < VOREL_CONTEXT_SIZE) return 2;
    Context *c = static_cast<Context *>(GlobalLock(engine));
    if (!c) return 2;
    StoreErrorText(c, text);
    GlobalUnlock(engine);
    return 0;
} catch (...) {
    return 2;
}

extern "C" long __stdcall UncompressBuffer(void *buffer, long compressedLength, unsigned bufferSize) try {
    // The buffer holds the compressed input on entry and the decompressed text on a successful
    // return.
    return Uncompress(buffer, compressedLength, bufferSize);
} catch (...) {
    return -1;
}
