// Arrays and text files: ArrayFileGet and ArrayFilePut (one element per
// line) and their CSV forms (one row per line, one column per field).
//
// Files are read and written as bytes in the engine's ANSI code page. A file
// is read whole with one read of the size it had when it was opened, so
// counting the lines and storing them look at the same bytes even when the
// file grows meanwhile.
#include "kit.h"
#include "files.h"
#include "arrays.h"
#include "arrays_common.h"
#include "heap.h"
#include "values.h"
#include <cstring>
#include <string>
#include <vector>

namespace vorel {

namespace {

using arr::Block;
using arr::HandleOf;
using arr::Opened;

// The share modes and the line ending are the files family's settings
// (IntControl 39, 40 and 53); the line buffer is the file's size within
// 4096..32768 bytes.
constexpr size_t kMinLineBuffer = 4096, kMaxLineBuffer = 32768;

HANDLE OpenFile(Call &k, bool write) {
    DWORD access = write ? GENERIC_WRITE : GENERIC_READ;
    DWORD share = write ? files::WriteShareMode(k.c) : files::ReadShareMode(k.c);
    DWORD how = write ? CREATE_ALWAYS : OPEN_EXISTING;
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HANDLE h;
    if (k.Arg(1).v.kind & VK_WSTRING)
        h = CreateFileW(k.WChars(1), access, share, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        h = CreateFileA(k.Chars(1), access, share, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetErrorMode(oldMode);
    return h;
}

// The whole file; false with 1800 or 1801 set.
bool ReadWhole(Call &k, std::string &out) {
    HANDLE h = OpenFile(k, false);
    if (h == INVALID_HANDLE_VALUE) { k.Fail(msg::ErrorOpeningFile); return false; }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < 0x7FFFFFFF;
    if (ok) {
        out.resize((size_t)size.QuadPart);
        size_t got = 0;
        while (ok && got < out.size()) {
            DWORD n = 0, want = (DWORD)std::min<size_t>(out.size() - got, 1u << 24);
            ok = ReadFile(h, out.data() + got, want, &n, nullptr) != 0;
            if (ok && n == 0) break;  // the file shrank
            got += n;
        }
        out.resize(got);
    }
    CloseHandle(h);
    if (!ok) k.Fail(msg::ErrorReadingFile);
    return ok;
}

// The lines of a file: [start, end) byte ranges, a line ending at a line
// feed (the last one also at the end of the file); carriage returns are
// dropped later, when a line is stored.
struct Lines {
    std::vector<uint32_t> bounds;  // start, end, start, end...
    size_t size() const { return bounds.size() / 2; }
};

// Splits `data` into lines; a line of `limit` bytes or more (without its
// carriage returns) is 1591 with the line number.
bool SplitLines(Call &k, const std::string &data, Lines &lines) {
    size_t limit = std::min(std::max(data.size(), kMinLineBuffer), kMaxLineBuffer);
    size_t pos = 0, n = data.size();
    while (pos < n) {
        const char *p = data.data() + pos;
        const char *lf = static_cast<const char *>(memchr(p, '\n', n - pos));
        size_t end = lf ? (size_t)(lf - data.data()) : n;
        size_t len = end - pos;
        if (len >= limit) {
            size_t cr = 0;
            for (size_t i = pos; i < end; ++i) cr += data[i] == '\r';
            if (len - cr >= limit) {
                k.Fail(msg::FileLineTooLong);
                AddExtraInfoId(k.c, msg::InfoInvalidDataAtLine, (int)lines.size() + 1);
                return false;
            }
        }
        lines.bounds.push_back((uint32_t)pos);
        lines.bounds.push_back((uint32_t)end);
        pos = end + 1;
    }
    return true;
}

// A line's text without carriage returns, each NUL replaced by `nul`
// (dropped when empty).
std::string LineText(const std::string &data, uint32_t s, uint32_t e, const std::string &nul) {
    std::string t;
    t.reserve(e - s);
    for (uint32_t i = s; i < e; ++i) {
        char ch = data[i];
        if (ch == '\r') continue;
        if (ch == 0) t += nul;
        else t += ch;
    }
    return t;
}

bool StoreAnsi(Context *c, VorelStoredValue &e, const std::string &s) {
    uint32_t off = HeapDup(c, s.data(), s.size());
    if (!off) { Fail(c, msg::OutOfStringMemory); return false; }
    e.str = off;
    e.kind = VK_STRING;
    return true;
}

// Creates a new array of the given sizes into the result and fills it by
// `put(element index, element)`; false with the error set.
template <class F>
bool NewArray(Call &k, int32_t d1, int32_t d2, int n, F &&put) {
    VorelValue made;
    ValueClear(made);
    int32_t sizes[2] = {d1, d2};
    if (CreateArray(k.c, made, sizes, n, 0) < 0) return false;
    bool ok = true;
    {
        Block a(HandleOf(made));
        if (!a.ok()) {
            k.Fail(msg::ArrayDataAccess);
            ok = false;
        } else {
            ok = put(a.el(), a->count);
        }
    }
    if (!ok) {
        ValueRelease(k.c, made);
        return false;
    }
    ValueRelease(k.c, k.result);
    k.result = made;
    return true;
}

// Reads a one-character text argument in the ANSI form.
bool AnsiArg(Call &k, int n, std::string &out) {
    out.clear();
    if (!k.Has(n)) return true;
    if (!k.AsAnsi(n)) return false;
    out = k.Chars(n);
    return true;
}

size_t AnsiChars(Context *c, const std::string &s) {
    text::Narrow m = text::NarrowModel(c);
    size_t n = 0;
    for (const char *p = s.data(), *e = p + s.size(); p < e; ++n) p += m.Len(p, e);
    return n;
}

void ArrayFileGet(Call &k) {
    std::string nul;
    if (!AnsiArg(k, 2, nul)) return;
    if (AnsiChars(k.c, nul) > 1) { k.Fail(msg::BadNullChar); return; }
    int32_t extra = k.OptInt(3, 0);
    if (extra < 0) extra = 0;
    std::string data;
    if (!ReadWhole(k, data)) return;
    Lines lines;
    if (!SplitLines(k, data, lines)) return;
    int64_t total = (int64_t)lines.size() + extra;
    if (total > 0x7FFFFFFF) { k.Fail(msg::ArrayTooLarge); return; }
    NewArray(k, (int32_t)total, 0, 1, [&](VorelStoredValue *e, uint32_t count) {
        // Bounded by both the lines counted and the array made for them.
        for (size_t i = 0; i < lines.size() && i < count; ++i)
            if (!StoreAnsi(k.c, e[i], LineText(data, lines.bounds[2 * i], lines.bounds[2 * i + 1], nul))) return false;
        return true;
    });
}

// CSV lines: fields separated by a one-byte delimiter; a field may be
// quoted with double quotes, inside which the delimiter is text and a
// doubled quote is one quote. Blanks are space and tab, or only space when
// the delimiter is the tab. Returns false for a line that breaks the rules;
// `fields` gets each field's text (quotes removed, blanks around an unquoted
// field dropped unless flags bit 1 is set).
bool ParseCsv(const text::Narrow &m, const std::string &line, char d, int32_t flags, std::vector<std::string> *fields,
              size_t *count) {
    auto blank = [&](char ch) { return ch == ' ' || (ch == '\t' && d != '\t'); };
    *count = 0;
    if (line.empty()) return true;
    const char *b = line.data(), *e = b + line.size(), *p = b;
    size_t n = 0;
    for (;;) {
        // One field from p.
        const char *fs = p;
        bool quoted = false, closed = false, text = false, inQuotes = false;
        std::string val;
        const char *q = p;
        while (q < e) {
            size_t l = m.Len(q, e);
            char ch = *q;
            if (l == 1 && inQuotes) {
                if (ch == '"') {
                    if (q + 1 < e && q[1] == '"') {
                        val += '"';
                        q += 2;
                        continue;
                    }
                    inQuotes = false;
                    closed = true;
                    q += 1;
                    continue;
                }
                val += ch;
            } else if (l == 1 && ch == '"') {
                if (text || closed) return false;
                inQuotes = quoted = true;
            } else if (l == 1 && ch == d) {
                break;
            } else if (inQuotes) {
                val.append(q, l);
            } else if (l == 2 || !blank(ch)) {
                if (closed) return false;
                text = true;
            }
            q += l;
        }
        if (inQuotes) return false;
        ++n;
        if (fields) {
            if (quoted) {
                fields->push_back(val);
            } else if (flags & 1) {
                fields->emplace_back(fs, (size_t)(q - fs));
            } else {
                const char *s = fs, *t = q;
                while (s < t && blank(*s)) ++s;
                while (t > s && blank(t[-1])) --t;
                fields->emplace_back(s, (size_t)(t - s));
            }
        }
        if (q >= e) break;
        p = q + 1;  // past the delimiter
        if (p >= e) {
            // A delimiter at the end: one more, empty field.
            ++n;
            if (fields) fields->emplace_back();
            break;
        }
    }
    *count = n;
    return true;
}

// The CSV delimiter argument: exactly one byte, not a space, a double
// quote, a carriage return, a line feed or a lead byte; else 1807.
bool CsvDelimiter(Call &k, int n, char *d) {
    *d = ',';
    if (!k.Has(n)) return true;
    std::string s;
    if (!AnsiArg(k, n, s)) return false;
    text::Narrow m = text::NarrowModel(k.c);
    if (s.size() != 1 || s[0] == ' ' || s[0] == '"' || s[0] == '\r' || s[0] == '\n' || (m.multi() && m.IsLead(s[0]))) {
        k.Fail(msg::ArrayBadDelimiter);
        return false;
    }
    *d = s[0];
    return true;
}

void ArrayFileGetCsv(Call &k) {
    int32_t flags = k.Int(2);
    char d;
    if (!CsvDelimiter(k, 3, &d)) return;
    int32_t extraRows = k.OptInt(4, 0), extraCols = k.OptInt(5, 0);
    if (extraRows < 0) extraRows = 0;
    if (extraCols < 0) extraCols = 0;
    std::string data;
    if (!ReadWhole(k, data)) return;
    if (memchr(data.data(), 0, data.size())) { k.Fail(msg::ArrayFileHasNul); return; }
    Lines lines;
    if (!SplitLines(k, data, lines)) return;
    text::Narrow m = text::NarrowModel(k.c);
    size_t widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t n;
        if (!ParseCsv(m, LineText(data, lines.bounds[2 * i], lines.bounds[2 * i + 1], ""), d, flags, nullptr, &n)) {
            k.Fail(msg::ArrayBadCsvLine);
            AddExtraInfoId(k.c, msg::InfoInvalidDataAtLine, (int)i + 1);
            return;
        }
        widest = std::max(widest, n);
    }
    // Every line has at least one column, so a file of empty lines still
    // gives two dimensions.
    if (widest == 0) widest = 1;
    int64_t rows = (int64_t)lines.size() + extraRows, cols = (int64_t)widest + extraCols;
    if (rows > 0x7FFFFFFF || cols > 0x7FFFFFFF) { k.Fail(msg::ArrayTooLarge); return; }
    NewArray(k, (int32_t)rows, (int32_t)cols, 2, [&](VorelStoredValue *e, uint32_t count) {
        std::vector<std::string> fields;
        for (size_t i = 0; i < lines.size(); ++i) {
            fields.clear();
            size_t n;
            ParseCsv(m, LineText(data, lines.bounds[2 * i], lines.bounds[2 * i + 1], ""), d, flags, &fields, &n);
            for (size_t j = 0; j < widest; ++j) {
                size_t at = i * (size_t)cols + j;
                if (at >= count) return true;
                if (!StoreAnsi(k.c, e[at], j < fields.size() ? fields[j] : std::string())) return false;
            }
        }
        return true;
    });
}

// Writes `out` as the whole new content of the file; the result is the
// number of bytes written.
void WriteWhole(Call &k, const std::string &out) {
    HANDLE h = OpenFile(k, true);
    if (h == INVALID_HANDLE_VALUE) { k.Fail(msg::ErrorOpeningFile); return; }
    size_t done = 0;
    bool ok = true;
    while (ok && done < out.size()) {
        DWORD n = 0, want = (DWORD)std::min<size_t>(out.size() - done, 1u << 24);
        ok = WriteFile(h, out.data() + done, want, &n, nullptr) != 0 && n == want;
        done += n;
    }
    if (!CloseHandle(h)) ok = false;
    if (!ok) { k.Fail(msg::ErrorWritingFile); return; }
    k.SetInt((int32_t)done);
}

void ArrayFilePut(Call &k) {
    std::string out;
    {
        Block a(HandleOf(k.Arg(2)));
        if (!Opened(k, a, 2)) return;
        if (a->ndims > 1) { k.Fail(msg::ArrayBadDimensionCount); return; }
        bool writeEmpty = k.OptInt(3, 0) != 0;
        const VorelStoredValue *e = a.el();
        std::string t;
        // The text is made before the file is touched: an element without
        // text leaves the file as it was.
        for (uint32_t i = 0; i < a->count; ++i) {
            if (!(e[i].kind & VK_DEFINED) && !writeEmpty) continue;
            if (!arr::ElementText(k.c, e[i], t)) { k.FailOnce(msg::NotConvertibleToString); return; }
            out += t;
            out += files::LineEnding(k.c);
        }
    }
    WriteWhole(k, out);
}

void ArrayFilePutCsv(Call &k) {
    char d;
    if (!CsvDelimiter(k, 3, &d)) return;
    bool writeEmpty = k.OptInt(4, 0) != 0;
    int32_t flags = k.OptInt(5, 0);
    std::string out;
    {
        Block a(HandleOf(k.Arg(2)));
        if (!Opened(k, a, 2)) return;
        if (a->ndims > 2) { k.Fail(msg::ArrayBadDimensionCount); return; }
        // A one-dimension array is one element per line.
        uint32_t cols = a->ndims == 2 ? a->dims[1] : 1;
        uint32_t rows = cols ? a->count / cols : 0;
        const VorelStoredValue *e = a.el();
        std::string t;
        for (uint32_t r = 0; r < rows; ++r) {
            const VorelStoredValue *row = e + (size_t)r * cols;
            bool any = false;
            for (uint32_t j = 0; j < cols; ++j) any = any || (row[j].kind & VK_DEFINED);
            if (!any && !writeEmpty) continue;
            for (uint32_t j = 0; j < cols; ++j) {
                if (j) out += d;
                if (!(row[j].kind & VK_DEFINED)) continue;
                if (!arr::ElementText(k.c, row[j], t)) { k.FailOnce(msg::NotConvertibleToString); return; }
                if (flags & 2) {
                    out += t;
                    continue;
                }
                out += '"';
                for (char ch : t) {
                    if (ch == '"') out += '"';
                    out += ch;
                }
                out += '"';
            }
            out += files::LineEnding(k.c);
        }
    }
    WriteWhole(k, out);
}

}  // namespace

const FamilyRow kArrayFileFunctions[] = {
    {kw::arrayfileget, ArrayFileGet, 0, msg::ArrayAllocFailed},
    {kw::arrayfilegetcsv, ArrayFileGetCsv, 0, msg::ArrayAllocFailed},
    {kw::arrayfileput, ArrayFilePut, 0, msg::ArrayAllocFailed},
    {kw::arrayfileputcsv, ArrayFilePutCsv, 0, msg::ArrayAllocFailed},
};

VOREL_FAMILY(array_files, FamilyDef("array files").Rows(kArrayFileFunctions));

}  // namespace vorel
