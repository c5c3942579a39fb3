// Binary buffers and the world outside: whole files and parts of files
// (with offsets beyond 2 GB), the clipboard, and buffers made from arrays.
#include "kit.h"
#include "clipboard.h"
#include "files.h"
#include "arrays.h"
#include "binary.h"
#include "pump.h"
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace vorel {

namespace {

// Files are opened with the share modes of the files family's settings
// (IntControl 39 for reading, 40 for writing).

// Opens the file named by argument n (a UTF-16 name when the call gave one).
HANDLE OpenArgFile(Call &k, int n, DWORD access, DWORD share, DWORD disposition) {
    // The critical-error and file-open message boxes are turned off only for the open, so a
    // missing disk fails quietly; the old mode is restored before returning.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HANDLE h;
    // The wide name is used only when argument n carries VK_WSTRING and has its wide string set;
    // otherwise the narrow name goes to CreateFileA.
    if (k.Arg(n).v.kind & VK_WSTRING && k.Arg(n).v.wstr)
        h = CreateFileW(k.WChars(n), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        h = CreateFileA(k.Chars(n), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetErrorMode(oldMode);
    return h;
}

// Closes the handle on every return path of the functions below, early failures included, and
// skips a failed open.
struct FileCloser {
    HANDLE h;
    ~FileCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Reads or writes `count` bytes in pieces that the system takes at once.
bool ReadAll(HANDLE h, uint8_t *p, uint32_t count, uint32_t *done) {
    *done = 0;
    while (*done < count) {
        DWORD got = 0;
        // Each piece is at most 1 GB (1 << 30); for example, 3,000,000,000 bytes are read as
        // 1073741824, 1073741824 and 852516352.
        DWORD want = count - *done > (1u << 30) ? (1u << 30) : count - *done;
        if (!ReadFile(h, p + *done, want, &got, nullptr)) return false;
        // A read of zero bytes means end of file: the loop ends with *done below count and still
        // returns true, so callers take *done as the amount read.
        if (!got) break;
        *done += got;
    }
    return true;
}
bool WriteAll(HANDLE h, const uint8_t *p, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        DWORD put = 0;
        DWORD want = count - done > (1u << 30) ? (1u << 30) : count - done;
        // Zero bytes written counts as failure, so the loop cannot spin forever.
        if (!WriteFile(h, p + done, want, &put, nullptr) || !put) return false;
        done += put;
    }
    return true;
}

// A file offset given as decimal text: optional blanks and "+", digits;
// false for anything else, a negative number or one beyond 63 bits.
bool ParseFileOffset(const char *s, int64_t *out) {
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '+') ++s;
    if (*s < '0' || *s > '9') return false;
    uint64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (uint64_t)(*s - '0');
        if (v > (uint64_t)INT64_MAX) return false;
    }
    while (*s == ' ' || *s == '\t') ++s;
    // Only blanks may follow the digits: "12 " gives 12, while "12k" and "-5" give false.
    if (*s) return false;
    *out = (int64_t)v;
    return true;
}

bool FileSize(HANDLE h, int64_t *size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h, &li)) return false;
    *size = li.QuadPart;
    return true;
}

bool Seek(HANDLE h, int64_t offset) {
    LARGE_INTEGER li;
    li.QuadPart = offset;
    return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}

void BinaryReadFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    FileCloser f{OpenArgFile(k, 2, GENERIC_READ, files::ReadShareMode(k.c), OPEN_EXISTING)};
    if (f.h == INVALID_HANDLE_VALUE) return k.Fail(msg::FileOpenFailed);
    int64_t size;
    if (!FileSize(f.h, &size)) return k.Fail(msg::BinaryReadFailed);
    // The size is compared in 64 bits, so a file beyond 4 GB fails here rather than being cut
    // short by the uint32_t cast below.
    if (size > b->size) return k.Fail(msg::BinaryReadTooLarge);
    uint32_t got;
    if (!ReadAll(f.h, b->data, (uint32_t)size, &got)) return k.Fail(msg::BinaryReadFailed);
    // EOD becomes the number of bytes read, even if that is below the old EOD; bytes past it keep
    // their old contents.
    b->eod = got;
    k.SetInt((int32_t)got);
}

void BinaryWriteFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    FileCloser f{OpenArgFile(k, 2, GENERIC_WRITE, files::WriteShareMode(k.c), CREATE_ALWAYS)};
    // Writes bytes 0 to EOD; CREATE_ALWAYS empties an existing file first, so a buffer with EOD 0
    // leaves an empty file and returns 0.
    if (f.h == INVALID_HANDLE_VALUE || !WriteAll(f.h, b->data, b->eod)) return k.Fail(msg::BinaryWriteFailed);
    k.SetInt((int32_t)b->eod);
}

void BinaryReadExFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t boff = k.Int(2), count = k.Int(5), foff;
    // The arguments are buffer, buffer offset, file name, file offset as decimal text (so it can
    // pass 2 GB) and count, where -1 means the rest of the file.
    if (!ParseFileOffset(k.Chars(4), &foff) || boff < 0) return k.Fail(msg::BinaryBadOffset);
    if (boff >= b->size) return k.Fail(msg::BinaryOffsetBeyondSize);
    if (count < -1) return k.Fail(msg::BinaryBadCount);
    FileCloser f{OpenArgFile(k, 3, GENERIC_READ, files::ReadShareMode(k.c), OPEN_EXISTING)};
    if (f.h == INVALID_HANDLE_VALUE) return k.Fail(msg::FileOpenFailed);
    int64_t fsize;
    if (!FileSize(f.h, &fsize)) return k.Fail(msg::BinaryReadFailed);
    // An offset equal to the file size is allowed; the count then clips to 0 and returns at 205
    // without a seek.
    if (foff > fsize) return k.Fail(msg::BinaryOffsetBeyondFile);
    // A count reaching past end of file is clipped; with file 1000, offset 900 and count 500, the
    // count becomes 100. Only a clipped count can exceed INT32_MAX.
    if (count == -1 || foff + count > fsize) {
        count = fsize - foff;
        if (count > INT32_MAX) return k.Fail(msg::BinaryReadExTooLarge);
    }
    // This check comes after clipping, so a count larger than the file can supply is judged by
    // what the file actually holds.
    if (boff + count > b->size) return k.Fail(msg::BinaryCountBeyondSize);
    if (count == 0) return k.SetInt(0);
    if (!Seek(f.h, foff)) return k.Fail(msg::BinarySeekFailed);
    uint32_t got;
    if (!ReadAll(f.h, b->data + boff, (uint32_t)count, &got)) return k.Fail(msg::BinaryReadFailed);
    // EOD is only raised, so data already past the bytes read stays part of the buffer's data.
    RaiseEod(*b, (uint64_t)boff + got);
    k.SetInt((int32_t)got);
}

// Writes buffer data into a file at a file offset; a missing file is
// created, an existing one keeps the bytes the write does not cover. A
// count of -1 writes the data from the buffer offset to EOD.
void BinaryWriteExFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t boff = k.Int(2), count = k.Int(5), foff;
    if (!ParseFileOffset(k.Chars(4), &foff) || boff < 0) return k.Fail(msg::BinaryBadOffset);
    if (count < -1) return k.Fail(msg::BinaryBadCount);
    // With EOD 100 and offset 30 the count is 70; an offset at or past EOD gives 0, which
    // CheckRange then rejects as beyond EOD.
    if (count == -1) count = boff < b->eod ? b->eod - boff : 0;
    if (!CheckRange(k, *b, boff, count, true)) return;
    // OPEN_ALWAYS keeps an existing file's contents, so only the written range changes.
    FileCloser f{OpenArgFile(k, 3, GENERIC_WRITE, files::WriteShareMode(k.c), OPEN_ALWAYS)};
    if (f.h == INVALID_HANDLE_VALUE) return k.Fail(msg::FileOpenFailed);
    // Even a zero count has already opened, and possibly created, the file.
    if (count == 0) return k.SetInt(0);
    if (!Seek(f.h, foff)) return k.Fail(msg::BinarySeekFailed);
    if (!WriteAll(f.h, b->data + boff, (uint32_t)count)) return k.Fail(msg::BinaryWriteFailed);
    k.SetInt((int32_t)count);
}

// ---------------------------------------------------------------------------
// The clipboard.

bool IsText(UINT format) { return format == CF_TEXT || format == CF_OEMTEXT; }

void BinaryClipGetFn(Call &k) {
    int32_t handle = k.Int(1);
    BinarySlot *b = nullptr;
    // Handle 0 asks only for the length of the clipboard data; no buffer is touched.
    if (handle != 0 && !(b = BufferOf(k, handle))) return;
    UINT format = (UINT)k.Int(2);
    if (!clip::Open(k, nullptr, msg::BinaryClipOpenFailed)) return;
    clip::Opened closer;
    if (!IsClipboardFormatAvailable(format)) {
        // The format being absent while other formats exist is an error; an empty clipboard
        // instead sets EOD to 0 and leaves the result unset.
        if (CountClipboardFormats() > 0) return k.Fail(msg::BinaryClipNoFormat);
        if (b) b->eod = 0;
        return;
    }
    HANDLE data = GetClipboardData(format);
    if (!data) return k.Fail(msg::BinaryClipGetFailed);
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(data));
    if (!p) return k.Fail(msg::BinaryClipLockFailed);
    size_t len = GlobalSize(data);
    if (IsText(format)) {
        // GlobalSize can exceed the text, so text is cut at its first zero byte and Unicode text
        // at its first zero 16-bit unit; "ab" followed by a zero unit gives len 4.
        const void *z = memchr(p, 0, len);
        if (z) len = (size_t)(static_cast<const uint8_t *>(z) - p);
    } else if (format == CF_UNICODETEXT) {
        size_t units = len / 2, n = 0;
        while (n < units && (p[2 * n] | p[2 * n + 1])) ++n;
        len = n * 2;
    }
    if (b) {
        // The clipboard's block is unlocked on both paths out, at 264 and 270.
        if (len > b->size) {
            GlobalUnlock(data);
            return k.Fail(msg::BinaryClipNoRoom);
        }
        memcpy(b->data, p, len);
        b->eod = (uint32_t)len;
    }
    GlobalUnlock(data);
    k.SetInt((int32_t)len);
}

void BinaryClipPutFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    UINT format = (UINT)k.Int(2);
    clip::Owner owner;
    if (!clip::Open(k, owner.Get(k.c), msg::BinaryClipOpenFailed)) return;
    clip::Opened closer;
    // The clipboard is emptied before the EOD test, so a buffer with EOD 0 clears it and returns
    // 1.
    EmptyClipboard();
    if (b->eod == 0) return k.SetInt(1);
    // GMEM_ZEROINIT supplies the terminator: one zero byte for text, two for Unicode. With EOD 10
    // and CF_UNICODETEXT the block is 12 bytes.
    size_t term = IsText(format) ? 1 : format == CF_UNICODETEXT ? 2 : 0;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, b->eod + term);
    uint8_t *p = mem ? static_cast<uint8_t *>(GlobalLock(mem)) : nullptr;
    if (!p) {
        if (mem) GlobalFree(mem);
        return k.Fail(msg::BinaryClipNoMemory);
    }
    memcpy(p, b->data, b->eod);
    GlobalUnlock(mem);
    // The block is freed here only on failure; after a successful SetClipboardData the system owns
    // it.
    if (!SetClipboardData(format, mem)) {
        GlobalFree(mem);
        return k.Fail(msg::BinaryClipPutFailed);
    }
    k.SetInt((int32_t)b->eod);
}

// ---------------------------------------------------------------------------
// A buffer of the elements of an array, for COM: one 16-byte VARIANT per
// element in row-major order (integers VT_I4, floating point VT_R8, strings
// VT_BSTR, anything else VT_EMPTY). The strings belong to the buffer and
// are freed with it.

void BinaryAllocArrayFn(Call &k) {
    // The array handle is the str field of argument 1; the Unlock guard releases the lock on every
    // return.
    uint32_t handle = k.Arg(1).v.str;
    ArrayHeader *h = ArrayLock(handle);
    if (!h) return k.Fail(msg::NotAnArray);
    struct Unlock {
        uint32_t a;
        ~Unlock() { ArrayUnlock(a); }
    } unlock{handle};
    // An array with no dimensions yields 0 elements and asks for a 0-byte buffer.
    uint32_t count = h->ndims ? h->count : 0;
    int32_t result;
    // There are 16 bytes per element, so 10 elements need 160 bytes.
    BinarySlot *b = AllocBuffer(k, (int64_t)count * (int64_t)sizeof(VARIANT), &result);
    if (!b) return;
    const VorelStoredValue *e = ArrayElements(h);
    uint32_t strings = 0;
    // This pass uses the kind test of the conversion below, so owned has room for every BSTR that
    // loop can store.
    for (uint32_t i = 0; i < count; ++i)
        if (!(e[i].kind & (VK_INT | VK_FLOAT)) && (e[i].kind & (VK_STRING | VK_WSTRING))) ++strings;
    if (strings) {
        b->owned = new (std::nothrow) BSTR[strings];
        // The failure is recorded instead of returned, so the cleanup at 355 still frees the new
        // slot.
        if (!b->owned) k.Fail(msg::BinaryAllocFailed);
    }
    VARIANT *out = reinterpret_cast<VARIANT *>(b->data);
    for (uint32_t i = 0; i < count && !k.Failed(); ++i) {
        VARIANT v;
        VariantInit(&v);
        const VorelStoredValue &x = e[i];
        if (x.kind & VK_INT) {
            v.vt = VT_I4;
            v.lVal = x.i;
        } else if (x.kind & VK_FLOAT) {
            v.vt = VT_R8;
            v.dblVal = x.d;
        } else if ((x.kind & VK_WSTRING) && x.wstr) {
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocString(HeapWStr(k.c, x.wstr));
        } else if ((x.kind & VK_STRING) && x.str) {
            const char *s = HeapStr(k.c, x.str);
            int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
            v.vt = VT_BSTR;
            // n includes the terminator, so the BSTR gets n - 1 characters; SysAllocStringLen adds
            // room for one more, which takes the zero written by the second conversion.
            v.bstrVal = SysAllocStringLen(nullptr, n > 0 ? (UINT)(n - 1) : 0);
            if (v.bstrVal && n > 1) MultiByteToWideChar(CP_ACP, 0, s, -1, v.bstrVal, n);
        }
        if (v.vt == VT_BSTR) {
            if (!v.bstrVal) {
                k.Fail(msg::BinaryAllocFailed);
                break;
            }
            // Each BSTR is recorded as soon as it is made, so the cleanup below and the buffer's
            // release free exactly those.
            b->owned[b->ownedCount++] = v.bstrVal;
        }
        // Elements of other kinds, and strings with no text, keep the VT_EMPTY set by VariantInit.
        memcpy(&out[i], &v, sizeof v);
    }
    if (k.Failed()) {
        // The half-made buffer goes again.
        for (uint32_t i = 0; i < b->ownedCount; ++i) SysFreeString(b->owned[i]);
        delete[] b->owned;
        GlobalUnlock(b->block);
        GlobalFree(b->block);
        *b = BinarySlot{};
        return;
    }
    // The whole buffer counts as data, with EOD equal to size.
    b->eod = b->size;
    SetHandleResult(k, result);
}

const FamilyRow kRows[] = {
    {kw::binaryread, BinaryReadFn, kLendsArguments},
    {kw::binarywrite, BinaryWriteFn, kLendsArguments},
    {kw::binaryreadex, BinaryReadExFn, kLendsArguments},
    {kw::binarywriteex, BinaryWriteExFn, kLendsArguments},
    {kw::binaryclipget, BinaryClipGetFn},
    {kw::binaryclipput, BinaryClipPutFn},
    {kw::binaryallocarray, BinaryAllocArrayFn},
};

}  // namespace

VOREL_FAMILY(binary_io, FamilyDef("binary_io").Rows(kRows));

}  // namespace vorel
