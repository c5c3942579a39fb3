#include "loader.h"
#include <cstring>
#include <exception>

namespace vorel {

// A fixed byte permutation: multiplication by an odd number modulo 256 plus
// an offset is a bijection. The table is written out so that it never
// changes with the code that builds it.
#define R(b) (uint8_t)(((b) * 167 + 91) & 0xFF)
#define R4(b) R(b), R(b + 1), R(b + 2), R(b + 3)
#define R16(b) R4(b), R4(b + 4), R4(b + 8), R4(b + 12)
const uint8_t kScramble[256] = {R16(0),   R16(16),  R16(32),  R16(48),  R16(64),  R16(80),  R16(96),  R16(112),
                                R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240)};
#undef R16
#undef R4
#undef R
uint8_t g_unscramble[256];

void InitScramble() {
    for (int b = 0; b < 256; ++b) g_unscramble[kScramble[b]] = (uint8_t)b;
}

void ScrambleBytes(uint8_t *p, uint32_t len, uint32_t base) {
    for (uint32_t i = 0; i < len; ++i) p[i] = Scramble(p[i], base + i);
}

int ConvertUtf16(uint8_t *buf, uint32_t bytes) {
    const wchar_t *w = reinterpret_cast<const wchar_t *>(buf + 2);
    int units = (int)((bytes - 2) / 2);
    int wl = 0;
    while (wl < units && w[wl]) ++wl;
    if (wl == 0) return -1;
    int need = WideCharToMultiByte(CP_ACP, 0, w, wl, nullptr, 0, nullptr, nullptr);
    // The result and its terminator must fit where the UTF-16 text was.
    if (need <= 0 || (uint32_t)need + 1 > bytes) return -1;
    std::string out((size_t)need, '\0');
    WideCharToMultiByte(CP_ACP, 0, w, wl, out.data(), need, nullptr, nullptr);
    memcpy(buf, out.data(), (size_t)need);
    buf[need] = 0;
    return need;
}

void NormalizeLineEnds(char *text, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '\r') text[i] = (i + 1 < len && text[i + 1] == '\n') ? ' ' : '\n';
    }
}

void AppendMarker(std::string &out, int flag, uint32_t line, const std::string &path) {
    out += ';';
    out += '\x0B';
    out += (char)(0x40 | (flag & 0x3F));
    out += '@';
    for (int shift = 18; shift >= 0; shift -= 6) out += (char)(0x40 | ((line >> shift) & 0x3F));
    out += path;
    out += '\n';
}

namespace {

bool StartsWithNoCase(const char *p, const char *word) {
    for (; *word; ++p, ++word)
        if ((*p | 0x20) != (*word | 0x20)) return false;
    return true;
}

bool IsDirectiveLine(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    return StartsWithNoCase(p, "#include") || StartsWithNoCase(p, "#definefunction") ||
           StartsWithNoCase(p, "#definesubroutine");
}

bool IsAbsolute(const std::string &n) {
    return (n.size() >= 3 && n[1] == ':' && n[2] == '\\') || (n.size() >= 2 && n[0] == '\\' && n[1] == '\\');
}

HANDLE OpenShared(const std::string &path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Opens an include file by the search rules; fills `opened` with the path
// it was opened under.
HANDLE OpenInclude(const std::string &name, const std::string &baseDir, std::string &opened) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!IsAbsolute(name) && !baseDir.empty()) {
        opened = baseDir + name;
        h = OpenShared(opened);
        if (h != INVALID_HANDLE_VALUE) return h;
    }
    opened = name;
    h = OpenShared(opened);
    if (h != INVALID_HANDLE_VALUE) return h;
    char found[MAX_PATH];
    char *part = nullptr;
    if (name.find_first_of("\\/:") == std::string::npos) {
        char pathVar[32768];
        DWORD n = GetEnvironmentVariableA("PATH", pathVar, sizeof pathVar);
        if ((n > 0 && n < sizeof pathVar && SearchPathA(pathVar, name.c_str(), nullptr, MAX_PATH, found, &part)) ||
            SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, &part)) {
            opened = found;
            return OpenShared(opened);
        }
        return INVALID_HANDLE_VALUE;
    }
    if (GetFullPathNameA(name.c_str(), MAX_PATH, found, &part)) {
        opened = found;
        return OpenShared(opened);
    }
    return INVALID_HANDLE_VALUE;
}

// What one expansion may still take: bytes read from include files (each
// ends up in the result) and file opens.
struct IncludeBudget {
    uint64_t bytes;
    uint32_t opens;
};

// Reads a whole include file; -3 when it does not fit the budget, 0 when it
// cannot be read, 1 when it is read.
int ReadWhole(HANDLE h, std::string &out, IncludeBudget &budget) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return 0;
    if ((uint64_t)size.QuadPart > kScriptMax || (budget.bytes += (uint64_t)size.QuadPart) > kScriptMax) return -3;
    out.assign((size_t)size.QuadPart, '\0');
    DWORD got = 0;
    if (size.QuadPart && (!ReadFile(h, out.data(), (DWORD)size.QuadPart, &got, nullptr) || got != size.QuadPart))
        return 0;
    out.resize(strlen(out.c_str()));  // the text ends at its first NUL
    return 1;
}

ExpandResult Expand(std::string &text, const std::string &path, const std::string &baseDir, int depth,
                    IncludeBudget &budget) {
    if (depth >= kIncludeDepth) return {-2, {}};
    size_t lead = (!text.empty() && text[0] == ' ') ? 1 : 0;
    int flag = 1;
    if (text.size() > lead + 1 && text[lead] == ';') {
        char second = text[lead + 1];
        if (second == '\x0B') return {(long)text.size(), {}};
        if (second == '\x0C') {
            if (text.size() > lead + 2 && text[lead + 2] == '@') flag = 0;
            else return {(long)text.size(), {}};
        }
    }
    NormalizeLineEnds(text.data(), text.size());

    // Markers: one for line 1, and one after each directive line naming the
    // number of the line that follows.
    std::string marked;
    marked.reserve(text.size() + text.size() / 8 + 64);
    AppendMarker(marked, flag, 1, path);
    uint32_t lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        size_t end = eol == std::string::npos ? text.size() : eol + 1;
        const char *ln = text.c_str() + pos;
        bool isMarker = ln[0] == ';' && ln[1] == '\x0B';
        if (!isMarker) ++lineNo;
        marked.append(text, pos, end - pos);
        if (!isMarker && IsDirectiveLine(ln)) {
            if (eol == std::string::npos) marked += '\n';
            AppendMarker(marked, flag, lineNo + 1, path);
        }
        if (marked.size() > kScriptMax) return {-3, path};
        pos = end;
    }
    text.swap(marked);

    // The result is built in one pass: each include line is replaced by the
    // expanded file, and the text after it is copied once.
    std::string out;
    out.reserve(text.size());
    size_t scan = 0;
    while (scan < text.size()) {
        // Find "#include" at the start of a line (only blanks before it).
        size_t lineBegin = scan;
        size_t p = lineBegin;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        size_t eol = text.find('\n', lineBegin);
        size_t next = eol == std::string::npos ? text.size() : eol + 1;
        if (!(p + 8 < text.size() + 1 && StartsWithNoCase(text.c_str() + p, "#include") &&
              (text[p + 8] == ' ' || text[p + 8] == '\t'))) {
            out.append(text, lineBegin, next - lineBegin);
            if (out.size() > kScriptMax) return {-3, path};
            scan = next;
            continue;
        }
        size_t q = p + 8;
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
        size_t lineEnd = eol == std::string::npos ? text.size() : eol;
        std::string name;
        char quote = text[q];
        if (quote == '"' || quote == '\'' || quote == '`') {
            size_t close = text.find(quote, q + 1);
            if (close == std::string::npos || close > lineEnd) return {0, text.substr(q + 1, lineEnd - q - 1)};
            name = text.substr(q + 1, close - q - 1);
            if (name.size() > kPathMax) return {0, name.substr(0, kPathMax)};
        } else {
            name = text.substr(q, lineEnd - q);
            if (name.size() > kPathMax) return {0, name.substr(0, kPathMax)};
        }
        if (++budget.opens > kIncludeOpenMax) return {-3, name};
        std::string opened;
        HANDLE h = OpenInclude(name, baseDir, opened);
        if (h == INVALID_HANDLE_VALUE) return {0, name};
        std::string inner;
        int read = ReadWhole(h, inner, budget);
        CloseHandle(h);
        if (read < 1) return {read, name};
        ExpandResult r = Expand(inner, opened, baseDir, depth + 1, budget);
        if (r.result < 1) return r;
        if (inner.empty() || inner.back() != '\n') inner += '\n';
        if (out.size() + inner.size() > kScriptMax) return {-3, name};
        out += inner;
        scan = next;
    }
    text.swap(out);
    return {(long)text.size(), {}};
}

}  // namespace

ExpandResult ExpandIncludes(std::string &text, const std::string &path, const std::string &baseDir, int depth) {
    if (text.size() > kScriptMax) return {-3, path};
    IncludeBudget budget{text.size(), 0};
    try {
        return Expand(text, path, baseDir, depth, budget);
    } catch (...) {
        return {-1, {}};  // no memory for the expanded text
    }
}

}  // namespace vorel
