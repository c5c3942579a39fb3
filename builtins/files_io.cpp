// Text files by handle and whole files as strings:
//   FileOpen(name, mode [, unicode [, timeout]])   "READ", "WRITE", "APPEND"
//   FileRead(handle)  the next line, "*EOF*" once at the end, then 3088
//   FileWrite(handle, text)  the text and the line ending of IntControl 53
//   FileClose(handle)
//   FileGet/FileGetW(file [, null_char]), FilePut/FilePutW(file, text)
// and the settings they read: IntControl 5, 29, 39, 40, 53 and 65.
//
// Open files sit in a table of 128 slots; engine termination closes every
// one. A file's encoding is ANSI, UTF-16LE or UTF-16BE by its byte-order
// mark; lines are split on line feeds of the file's own units (carriage
// returns and NULs dropped, Ctrl+Z ends the data), and text written to a
// file is converted to the file's encoding.
#include "files.h"
#include "pump.h"
#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace vorel {

namespace files {
// Maps IntControl 53's setting to the text FileWrite appends: 1 CR LF, 2 LF, 3 CR, 4 tab. Any
// other value appends nothing.
const char *LineEnding(int32_t setting) {
    switch (setting) {
    case 1: return "\r\n";
    case 2: return "\n";
    case 3: return "\r";
    case 4: return "\t";
    default: return "";
    }
}
}  // namespace files

using namespace files;

namespace {

// In unbuffered mode, a line may hold at most this many bytes.
constexpr uint32_t kUnbufferedLimit = 1280;  // longest line read byte by byte
constexpr uint32_t kWholeChunk = 1u << 20;   // FileGet reads a megabyte at a time

// The slot of a script's file handle, or nullptr.
Slot *FindSlot(Context *c, int32_t handle) {
    // Handle 0 never names a file. Otherwise the table is searched for a used slot whose HANDLE,
    // cast to an int, equals the script's number.
    if (!handle) return nullptr;
    State &s = Files(c);
    for (Slot &slot : s.slots)
        if (slot.h && (int32_t)(intptr_t)slot.h == handle) return &slot;
    return nullptr;
}

// Resetting the slot clears `h`, which is how a slot is marked free for FileOpen.
void CloseSlot(Slot &slot) {
    if (slot.h) CloseHandle(slot.h);
    free(slot.buf);
    slot = Slot{};
}

// A case-insensitive comparison of the whole string, so "read", "Read" and "READ" all match.
bool SameText(std::wstring_view a, const wchar_t *b) {
    size_t n = wcslen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (towupper(a[i]) != towupper(b[i])) return false;
    return true;
}

// The encoding a file's first two bytes announce.
uint8_t EncodingOf(const uint8_t *b, DWORD got) {
    // Fewer than two bytes, or no byte-order mark, means ANSI.
    if (got >= 2 && b[0] == 0xFF && b[1] == 0xFE) return kUtf16Le;
    if (got >= 2 && b[0] == 0xFE && b[1] == 0xFF) return kUtf16Be;
    return kAnsi;
}

// Opens with the retry schedule for files in use: `timeout` -1 retries
// every second until a stop; 1..19 retries 20 times every timeout x 50 ms;
// 20 and more retries `timeout` times every second.
HANDLE OpenWithRetry(Context *c, const std::wstring &name, DWORD access, DWORD share, DWORD disposition,
                     int32_t timeout) {
    // Values below -1 act as 0, which means one attempt and no retry.
    if (timeout < -1) timeout = 0;
    int tries = 0;
    for (;;) {
        HANDLE h = OpenFile(name, access, share, disposition);
        if (h != INVALID_HANDLE_VALUE) return h;
        DWORD err = GetLastError();
        // Only sharing and lock violations are retried; any other error returns at once.
        if ((err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION) || timeout == 0) return h;
        DWORD wait;
        if (timeout == -1) wait = 1000;
        else if (timeout < 20) {
            if (tries >= 20) return h;
            wait = (DWORD)timeout * 50;
        } else {
            if (tries >= timeout) return h;
            wait = 1000;
        }
        ++tries;
        // The wait keeps the message pump running, so a stop request can arrive meanwhile.
        WaitWithPump(c, wait);
        if (c->stopRequested) {
            // The original error is restored; FileOpen then sees the stop and returns without
            // reporting it.
            SetLastError(err);
            return INVALID_HANDLE_VALUE;
        }
    }
}

void FileOpenFn(Call &k) {
    Context *c = k.c;
    State &s = Files(c);
    Slot *slot = nullptr;
    // A free slot is taken first, so a full table fails before any argument is examined.
    for (Slot &x : s.slots)
        if (!x.h) {
            slot = &x;
            break;
        }
    if (!slot) return k.Fail(msg::FileOpenTooMany);
    std::wstring name = WArg(k, 1), mode = WArg(k, 2);
    int32_t unicode = k.OptInt(3, 0), timeout = k.OptInt(4, 0);
    enum { kModeRead, kModeWrite, kModeAppend } m;
    if (SameText(mode, L"READ")) m = kModeRead;
    else if (SameText(mode, L"WRITE")) m = kModeWrite;
    else if (SameText(mode, L"APPEND")) m = kModeAppend;
    else return k.Fail(msg::FileOpenBadMode);

    uint8_t encoding = kAnsi;
    // Appending keeps the existing file's encoding, read from its first two bytes. A missing or
    // empty file gets UTF-16LE only when `unicode` is set.
    if (m == kModeAppend) {
        HANDLE probe = OpenFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        if (probe != INVALID_HANDLE_VALUE) {
            uint8_t b[2];
            DWORD got = 0;
            if (ReadFile(probe, b, 2, &got, nullptr)) encoding = EncodingOf(b, got);
            LARGE_INTEGER size{};
            // An empty file takes the encoding the call asks for.
            if (GetFileSizeEx(probe, &size) && size.QuadPart == 0 && unicode) encoding = kUtf16Le;
            CloseHandle(probe);
        } else if (unicode) {
            encoding = kUtf16Le;
        }
    }
    DWORD access = m == kModeRead ? GENERIC_READ : GENERIC_WRITE;
    DWORD share = (DWORD)(m == kModeRead ? s.readShare : s.writeShare);
    // READ needs an existing file, WRITE creates or truncates, and APPEND opens or creates.
    // Sharing comes from IntControl 39 for reads and 40 for writes.
    DWORD disp = m == kModeRead ? OPEN_EXISTING : m == kModeWrite ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE h = OpenWithRetry(c, name, access, share, disp, timeout);
    if (h == INVALID_HANDLE_VALUE) {
        if (c->stopRequested) return;
        RecordSystemError(c, "CreateFile", GetLastError());
        return k.Fail(msg::FileOpenFailed);
    }
    Slot fresh{};
    fresh.h = h;
    if (m == kModeRead) {
        fresh.flags = kRead;
        uint8_t b[2];
        DWORD got = 0;
        // A failed read counts as zero bytes, so the file is treated as ANSI.
        if (!ReadFile(h, b, 2, &got, nullptr)) got = 0;
        fresh.encoding = EncodingOf(b, got);
        // An ANSI file has no mark, so it is rewound and its first two bytes are read again as
        // text. A UTF-16 file stays past its mark.
        if (fresh.encoding == kAnsi) SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        // `unicode` chooses the type of the lines FileRead returns, not how the file is decoded.
        fresh.wideLines = unicode ? 1 : 0;
        int32_t want = s.readBuffer;
        uint32_t size;
        // IntControl 65 set to 0 means unbuffered: a 2-byte buffer refilled one unit at a time,
        // with lines limited to 1280 bytes.
        if (want == 0) {
            size = 2;
            fresh.chunk = fresh.encoding == kAnsi ? 1 : 2;
            fresh.limit = kUnbufferedLimit;
        } else {
            // A negative setting (the default -2) buffers the whole file, capped at 256 MiB and at
            // least 2 bytes. A file whose size cannot be read counts as 0, giving 2 bytes.
            if (want < 0) {
                LARGE_INTEGER fs{};
                GetFileSizeEx(h, &fs);
                want = fs.QuadPart > 0x10000000 ? 0x10000000 : (int32_t)fs.QuadPart;
                if (want < 2) want = 2;
            }
            fresh.limit = (uint32_t)want;
            size = (uint32_t)want;
            if (size < 2) size = 2;
            // For UTF-16, each read asks for an even byte count so that units stay whole; a 7-byte
            // buffer reads 6 bytes at a time.
            fresh.chunk = fresh.encoding == kAnsi ? size : size & ~1u;
        }
        fresh.size = size;
        // The buffer is `size` plus 2 bytes.
        fresh.buf = (uint8_t *)malloc(size + 2);
        if (!fresh.buf) {
            CloseHandle(h);
            return k.Fail(msg::AllocLockFailed);
        }
    } else {
        fresh.flags = kWrite;
        if (m == kModeAppend) {
            fresh.encoding = encoding;
            SetFilePointer(h, 0, nullptr, FILE_END);
        } else {
            fresh.encoding = unicode ? kUtf16Le : kAnsi;
        }
    }
    *slot = fresh;
    k.SetInt((int32_t)(intptr_t)h);
    // The result is the handle as an integer, tagged as a file value.
    k.result.v.kind |= VK_FILE;
}

void FileCloseFn(Call &k) {
    Slot *slot = FindSlot(k.c, k.Int(1));
    if (!slot) return k.Fail(msg::FileCloseNotOpen);
    CloseSlot(*slot);
    k.SetInt(0);
}

// --- reading

// Refills the buffer, keeping a unit split between two reads; false at
// the end of the file.
bool Refill(Slot &s) {
    // Moves any unread tail, such as a half unit, to the front, then reads enough to reach `chunk`
    // without passing `size`. It returns false when nothing new arrives; the tail stays in place.
    uint32_t left = s.end - s.pos;
    if (left) memmove(s.buf, s.buf + s.pos, left);
    s.pos = 0;
    s.end = left;
    DWORD want = s.chunk > left ? s.chunk - left : 0;
    if (want + left > s.size) want = s.size - left;
    DWORD got = 0;
    if (!want || !ReadFile(s.h, s.buf + left, want, &got, nullptr) || !got) return false;
    s.end = left + got;
    return true;
}

// Collects one line of units (uint8_t for ANSI files, uint16_t for UTF-16
// ones) into `line`. Returns false with `ended` when the data ended before
// anything ended the line; `tooLong` when the line outgrows its limit.
template <class U>
bool CollectLine(Slot &s, std::basic_string<U> &line, bool &ended, bool &tooLong) {
    // UTF-16BE units are byte-swapped after being assembled little-endian.
    const bool swap = sizeof(U) == 2 && s.encoding == kUtf16Be;
    const uint32_t limit = s.limit;
    ended = tooLong = false;
    for (;;) {
        // Less than one whole unit is left, so the buffer is refilled. If it still lacks one, the
        // data has ended.
        if (s.end - s.pos < sizeof(U)) {
            if (!Refill(s) || s.end - s.pos < sizeof(U)) {
                ended = true;
                return false;
            }
        }
        // `e` stops before a trailing half unit, which Refill carries into the next read.
        const uint8_t *p = s.buf + s.pos, *e = s.buf + s.end - (s.end - s.pos) % sizeof(U);
        while (p < e) {
            U u;
            if constexpr (sizeof(U) == 1) u = *p;
            else {
                u = (U)(p[0] | p[1] << 8);
                if (swap) u = (U)(u >> 8 | u << 8);
            }
            p += sizeof(U);
            // The line feed is consumed and not stored, so the next call starts after it.
            if (u == '\n') {
                s.pos = (uint32_t)(p - s.buf);
                return true;
            }
            // Ctrl+Z (26) ends the data even if more bytes follow; any text already gathered is
            // still returned.
            if (u == 26) {
                s.pos = (uint32_t)(p - s.buf);
                ended = true;
                return false;
            }
            // Carriage returns and NULs are dropped wherever they appear in a line.
            if (u == '\r' || u == 0) continue;
            // The limit counts bytes, so 1280 allows 1280 ANSI characters but only 640 UTF-16
            // units. An overlong line's text is discarded.
            if ((line.size() + 1) * sizeof(U) > limit) {
                s.pos = (uint32_t)(p - s.buf);
                tooLong = true;
                return false;
            }
            line.push_back(u);
        }
        // The whole buffer was used without finding an end, so the position is saved and the loop
        // refills.
        s.pos = (uint32_t)(p - s.buf);
    }
}

template <class U>
void ReadLine(Call &k, Slot &s) {
    // A per-thread buffer, reused across calls so that memory is not allocated for each line.
    static thread_local std::basic_string<U> line;
    line.clear();
    bool ended, tooLong;
    bool complete = CollectLine<U>(s, line, ended, tooLong);
    if (tooLong) return k.Fail(msg::FileLineTooLong);
    // If the data ended after some text, that text is returned as the last line; kEndOfData makes
    // the next FileRead return "*EOF*". With no text, "*EOF*" is returned now.
    if (!complete) {
        s.flags |= kEndOfData;
        if (line.empty()) {
            s.flags |= kEofReturned;
            if (s.wideLines) k.SetText<wchar_t>(L"*EOF*");
            else k.SetText<char>("*EOF*");
            return;
        }
    }
    // The line is converted only when its type differs from the one asked for at open: ANSI bytes
    // go to UTF-16 through ToWide, and UTF-16 units go to ANSI through ToAnsi.
    if constexpr (sizeof(U) == 1) {
        std::string_view v(reinterpret_cast<const char *>(line.data()), line.size());
        if (s.wideLines) k.SetText<wchar_t>(ToWide(k.c, v));
        else k.SetText<char>(v);
    } else {
        std::wstring_view v(reinterpret_cast<const wchar_t *>(line.data()), line.size());
        if (s.wideLines) k.SetText<wchar_t>(v);
        else k.SetText<char>(ToAnsi(k.c, v));
    }
}

void FileReadFn(Call &k) {
    Slot *s = FindSlot(k.c, k.Int(1));
    if (!s || !(s->flags & kRead)) return k.Fail(msg::FileReadNotOpen);
    // After "*EOF*" has been handed out once, any further read is an error.
    if (s->flags & kEofReturned) return k.Fail(msg::FileReadPastEnd);
    if (s->flags & kEndOfData) {
        s->flags |= kEofReturned;
        if (s->wideLines) k.SetText<wchar_t>(L"*EOF*");
        else k.SetText<char>("*EOF*");
        return;
    }
    if (s->encoding == kAnsi) ReadLine<uint8_t>(k, *s);
    else ReadLine<uint16_t>(k, *s);
}

// --- writing

bool WriteBytes(HANDLE h, const void *p, size_t n) {
    const uint8_t *b = (const uint8_t *)p;
    while (n) {
        // Each write is capped at 1 GiB to fit a DWORD. A write that puts zero bytes counts as
        // failure, so the loop cannot spin.
        DWORD put = 0, want = n > (1u << 30) ? (1u << 30) : (DWORD)n;
        if (!WriteFile(h, b, want, &put, nullptr) || !put) return false;
        b += put;
        n -= put;
    }
    return true;
}

void FileWriteFn(Call &k) {
    Context *c = k.c;
    Slot *s = FindSlot(c, k.Int(1));
    if (!s || !(s->flags & kWrite)) return k.Fail(msg::FileWriteNotOpen);
    // The line ending is read at each write, so IntControl 53 changes take effect on files that
    // are already open.
    const char *ending = LineEnding(Files(c).lineEnd);
    static thread_local std::string out;
    out.clear();
    if (s->encoding == kAnsi) {
        // A UTF-16 argument is converted to ANSI for an ANSI file; otherwise the bytes are used as
        // given.
        if (k.Arg(2).v.kind & VK_WSTRING) out = ToAnsi(c, k.Text<wchar_t>(2));
        else out.assign(k.Text<char>(2));
        out += ending;
    } else {
        std::wstring w = WArg(k, 2);
        // Every line ending is ASCII, so each byte widens directly into one unit.
        for (const char *e = ending; *e; ++e) w.push_back((wchar_t)*e);
        bool be = s->encoding == kUtf16Be;
        // The byte-order mark only at the start of the file.
        if (!(s->flags & kWritten)) {
            LARGE_INTEGER zero{}, at{};
            // The current position is 0 only for a new or empty file, so appending to a file that
            // holds text adds no mark.
            if (SetFilePointerEx(s->h, zero, &at, FILE_CURRENT) && at.QuadPart == 0)
                out.append(be ? "\xFE\xFF" : "\xFF\xFE", 2);
        }
        size_t base = out.size();
        // Each unit becomes two bytes in the file's byte order.
        out.resize(base + w.size() * 2);
        for (size_t i = 0; i < w.size(); ++i) {
            uint16_t u = (uint16_t)w[i];
            out[base + 2 * i] = (char)(be ? u >> 8 : u & 0xFF);
            out[base + 2 * i + 1] = (char)(be ? u & 0xFF : u >> 8);
        }
    }
    if (!WriteBytes(s->h, out.data(), out.size())) {
        RecordSystemError(c, "WriteFile", GetLastError());
        return k.Fail(msg::FileWriteFailed);
    }
    // kWritten is set only after a successful write, so a failed first write checks for the mark
    // again next time.
    s->flags |= kWritten;
    k.SetInt(0);
}

// --- whole files

// FileGet (ANSI result) and FileGetW (UTF-16 result).
void GetWhole(Call &k, bool wideResult) {
    Context *c = k.c;
    std::wstring name = WArg(k, 1), nullArg = WArg(k, 2);
    // The null-character argument may be empty, meaning NULs are dropped, or exactly one
    // character.
    if (nullArg.size() > 1) return k.Fail(msg::BadNullChar);
    HANDLE h = OpenFile(name, GENERIC_READ, (DWORD)Files(c).readShare, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) {
        RecordSystemError(c, "CreateFile", GetLastError());
        return k.Fail(msg::ErrorOpeningFile);
    }
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    LARGE_INTEGER fs{};
    // Files above 0x7FFFFF00 bytes are refused up front.
    if (!GetFileSizeEx(h, &fs) || fs.QuadPart > 0x7FFFFF00) return k.Fail(msg::AllocLockFailed);
    std::vector<uint8_t> data;
    try {
        data.resize((size_t)fs.QuadPart);
    } catch (...) {
        return k.Fail(msg::AllocLockFailed);
    }
    size_t have = 0;
    for (;;) {
        if (have == data.size()) data.resize(have + 4096);  // the file grew
        // Reads at most 1 MiB per call until a zero-byte read. The buffer grows by 4 KiB whenever
        // it fills, so the whole file is read even if it grew.
        DWORD want = (DWORD)std::min<size_t>(data.size() - have, kWholeChunk), got = 0;
        if (!ReadFile(h, data.data() + have, want, &got, nullptr)) {
            RecordSystemError(c, "ReadFile", GetLastError());
            return k.Fail(msg::ErrorReadingFile);
        }
        if (!got) break;
        have += got;
    }
    data.resize(have);
    uint8_t enc = EncodingOf(data.data(), (DWORD)data.size());
    if (enc != kAnsi) {
        // Skips the 2-byte mark. An odd trailing byte is dropped.
        size_t n = (data.size() - 2) / 2;
        std::wstring w;
        w.reserve(n);
        wchar_t nul = nullArg.empty() ? 0 : nullArg[0];
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *p = data.data() + 2 + 2 * i;
            wchar_t u = enc == kUtf16Le ? (wchar_t)(p[0] | p[1] << 8) : (wchar_t)(p[0] << 8 | p[1]);
            // NUL units are replaced by the null character, or dropped when there is none.
            if (u == 0) {
                if (nul) w.push_back(nul);
                continue;
            }
            w.push_back(u);
        }
        if (wideResult) {
            k.SetText<wchar_t>(w);
            return;
        }
        if (!w.empty()) {
            UINT cp = text::ResolveCodePage(c->codePage);
            // Two passes: the first measures the ANSI length in the engine's code page, and the
            // second writes into the result buffer from NewText.
            int len = WideCharToMultiByte(cp, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
            if (len <= 0) return k.Fail(msg::UnicodeDataConvertFailed);
            char *out = k.NewText<char>((size_t)len);
            // Returns with no further action when NewText yields nullptr.
            if (!out) return;
            WideCharToMultiByte(cp, 0, w.data(), (int)w.size(), out, len, nullptr, nullptr);
        } else {
            k.SetText<char>("");
        }
        return;
    }
    // Bytes as they are; NULs replaced or dropped.
    std::string nulText = nullArg.empty() ? std::string() : ToAnsi(c, nullArg);
    char nul = nulText.empty() ? 0 : nulText[0];
    size_t kept = 0;
    // Compacts in place: `kept` never passes the read position, so no unread byte is overwritten.
    for (uint8_t &b : data) {
        if (b == 0) {
            if (!nul) continue;
            b = (uint8_t)nul;
        }
        data[kept++] = b;
    }
    std::string_view bytes(reinterpret_cast<const char *>(data.data()), kept);
    if (!wideResult) {
        k.SetText<char>(bytes);
        return;
    }
    k.SetText<wchar_t>(ToWide(c, bytes));
}

// FileGet's result type follows the call's own `wide` setting, while FileGetW always returns
// UTF-16.
void FileGetFn(Call &k) { GetWhole(k, k.wide); }
void FileGetWFn(Call &k) { GetWhole(k, true); }

// FilePut writes ANSI bytes; FilePutW a UTF-16LE file with its byte-order
// mark. Both create the file or replace its contents; the result is the
// number of bytes written.
void PutWhole(Call &k, bool wide) {
    Context *c = k.c;
    std::wstring name = WArg(k, 1);
    // CREATE_ALWAYS truncates an existing file, so its old contents are gone even if the write
    // then fails.
    HANDLE h = OpenFile(name, GENERIC_WRITE, (DWORD)Files(c).writeShare, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        RecordSystemError(c, "CreateFile", GetLastError());
        return k.Fail(msg::ErrorOpeningFile);
    }
    std::string bytes;
    if (wide) {
        std::wstring w = WArg(k, 2);
        // The mark FF FE, then the string's units as stored in memory, which on Windows is
        // UTF-16LE.
        bytes.assign("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char *>(w.data()), w.size() * 2);
    } else if (k.Arg(2).v.kind & VK_WSTRING) {
        bytes = ToAnsi(c, k.Text<wchar_t>(2));
    } else {
        bytes.assign(k.Text<char>(2));
    }
    bool ok = WriteBytes(h, bytes.data(), bytes.size());
    // The error is captured before CloseHandle, which could replace it.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) {
        RecordSystemError(c, "WriteFile", err);
        return k.Fail(msg::ErrorWritingFile);
    }
    // The count includes the 2-byte mark for FilePutW.
    k.SetInt((int32_t)bytes.size());
}

void FilePutFn(Call &k) { PutWhole(k, false); }
void FilePutWFn(Call &k) { PutWhole(k, true); }

// --- settings

void HiddenRequest(Call &k) {
    State &s = Files(k.c);
    int old = s.listHidden;
    // IntControl 5 stores 0 or 1 and answers with the previous setting.
    s.listHidden = RequestInt(k, 1) != 0;
    SetRequestAnswer(k, old);
}

void DelimiterRequest(Call &k) {
    State &s = Files(k.c);
    char old[2] = {s.delim, 0};
    const char *p = RequestText(k, 1);
    size_t n = strlen(p);
    // The old delimiter is always the answer. A longer string fails and leaves the setting alone,
    // and an empty one only queries.
    if (n > 1) {
        SetRequestAnswer(k, old);
        return k.Fail(msg::BadListDelimiter);
    }
    SetRequestAnswer(k, old);
    if (n == 1) {
        s.delim = p[0];
        std::wstring w = ToWide(k.c, std::string_view(p, 1));
        // The wide delimiter is the byte converted by ToWide. If that does not yield one unit, the
        // byte value itself is used.
        s.wdelim = w.size() == 1 ? w[0] : (wchar_t)(uint8_t)p[0];
    }
}

void ShareRequest(Call &k, int32_t &mode) {
    int old = mode;
    int32_t v = RequestInt(k, 1);
    SetRequestAnswer(k, old);
    // The old mode is answered even when the call fails. Values of 4 or more fail, and negative
    // values only query.
    if (v >= 4) return k.Fail(msg::BadShareMode);
    if (v >= 0) mode = v;
}
void ReadShareRequest(Call &k) { ShareRequest(k, Files(k.c).readShare); }
void WriteShareRequest(Call &k) { ShareRequest(k, Files(k.c).writeShare); }

void LineEndRequest(Call &k) {
    State &s = Files(k.c);
    int old = s.lineEnd;
    int32_t v = RequestInt(k, 1);
    // Only values 0 to 4 change the ending; any other value just queries.
    if (v >= 0 && v <= 4) s.lineEnd = v;
    SetRequestAnswer(k, old);
}

void ReadBufferRequest(Call &k) {
    State &s = Files(k.c);
    int old = s.readBuffer;
    int32_t v = RequestInt(k, 1);
    // Accepts 0 or more, or exactly -2 for whole-file buffering; other negative values only query.
    if (v >= 0 || v == -2) s.readBuffer = v;
    SetRequestAnswer(k, old);
}

void Init(Context *c) {
    State &s = Files(c);
    // Defaults: readers let others read, writers allow no sharing, CR LF endings, whole-file read
    // buffers, hidden entries not listed, and a tab as the list delimiter.
    s.readShare = FILE_SHARE_READ;
    s.writeShare = 0;
    s.lineEnd = 1;
    s.readBuffer = -2;
    s.listHidden = 0;
    s.matchMode = 0;
    s.delim = '\t';
    s.wdelim = L'\t';
}

// Runs at engine termination and closes every slot still in use, freeing its buffer.
void Release(Context *c) {
    for (Slot &slot : Files(c).slots)
        if (slot.h) CloseSlot(slot);
}

const FamilyRow kRows[] = {
    {kw::fileopen, FileOpenFn, kLendsArguments},
    {kw::fileclose, FileCloseFn},
    {kw::fileread, FileReadFn},
    {kw::filewrite, FileWriteFn, kLendsArguments},
    {kw::fileget, FileGetFn, kLendsArguments, msg::AllocLockFailed},
    {kw::filegetw, FileGetWFn, kLendsArguments, msg::AllocLockFailed},
    {kw::fileput, FilePutFn, kLendsArguments},
    {kw::fileputw, FilePutWFn, kLendsArguments},
};

// Each IntControl number is routed to the handler that reads or changes its setting.
const ControlRow kControls[] = {
    {5, HiddenRequest},
    {29, DelimiterRequest},
    {39, ReadShareRequest},
    {40, WriteShareRequest},
    {53, LineEndRequest},
    {65, ReadBufferRequest},
};

}  // namespace

// Registers the functions and controls, with Init run at start and Release at termination.
VOREL_FAMILY(files_io, FamilyDef("files_io").Rows(kRows).Controls(kControls).OnInit(Init).OnTerminate(Release));

}  // namespace vorel
