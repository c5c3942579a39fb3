#include "text_common.h"
#include <memory>
#include <mutex>

namespace vorel::text {

UINT ResolveCodePage(UINT cp) { return cp == CP_ACP ? GetACP() : cp; }

bool UsableCodePage(UINT cp) {
    if (cp == CP_ACP) return true;
    CPINFO info;
    // UTF-16 and UTF-32 numbers are valid code pages for the system but
    // cannot convert byte text.
    if (cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001) return false;
    return IsValidCodePage(cp) && GetCPInfo(cp, &info);
}

namespace {

// Case partner of a single-byte character of code page `cp`, or the byte
// itself when it has none that is a single byte of the same code page.
uint8_t CasePartner(UINT cp, const uint8_t *lead, uint8_t b, bool upper) {
    char in = (char)b;
    wchar_t w;
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, &w, 1) != 1) return b;
    wchar_t mapped = w;
    if (upper) CharUpperBuffW(&mapped, 1);
    else CharLowerBuffW(&mapped, 1);
    if (mapped == w) return b;
    char out[4];
    int n = WideCharToMultiByte(cp, 0, &mapped, 1, out, sizeof out, nullptr, nullptr);
    if (n != 1 || lead[(uint8_t)out[0]]) return b;
    wchar_t back;
    if (MultiByteToWideChar(cp, 0, out, 1, &back, 1) != 1 || back != mapped) return b;
    return (uint8_t)out[0];
}

std::unique_ptr<CodePageTables> BuildTables(UINT cp) {
    auto t = std::make_unique<CodePageTables>();
    t->cp = cp;
    t->dbcs = false;
    memset(t->lead, 0, sizeof t->lead);
    CPINFO info;
    if (GetCPInfo(cp, &info) && info.MaxCharSize == 2) {
        for (int r = 0; r + 1 < MAX_LEADBYTES && (info.LeadByte[r] || info.LeadByte[r + 1]); r += 2)
            for (int b = info.LeadByte[r]; b <= info.LeadByte[r + 1]; ++b) {
                t->lead[b] = 1;
                t->dbcs = true;
            }
    }
    for (int b = 0; b < 256; ++b) {
        if (b < 128) {
            t->upper[b] = (uint8_t)(b >= 'a' && b <= 'z' ? b - 32 : b);
            t->lower[b] = (uint8_t)(b >= 'A' && b <= 'Z' ? b + 32 : b);
        } else if (t->lead[b]) {
            t->upper[b] = t->lower[b] = (uint8_t)b;
        } else {
            t->upper[b] = CasePartner(cp, t->lead, (uint8_t)b, true);
            t->lower[b] = CasePartner(cp, t->lead, (uint8_t)b, false);
        }
    }
    return t;
}

std::mutex g_tablesLock;
std::vector<std::unique_ptr<CodePageTables>> g_tables;

}  // namespace

const CodePageTables &TablesFor(UINT cp) {
    cp = ResolveCodePage(cp);
    std::lock_guard<std::mutex> hold(g_tablesLock);
    for (auto &t : g_tables)
        if (t->cp == cp) return *t;
    g_tables.push_back(BuildTables(cp));
    return *g_tables.back();
}

const wchar_t *WideUpperTable() {
    static const wchar_t *table = [] {
        wchar_t *t = new wchar_t[65536];
        for (int i = 0; i < 65536; ++i) t[i] = (wchar_t)i;
        CharUpperBuffW(t + 1, 65535);
        return t;
    }();
    return table;
}

std::wstring ToWideText(UINT cp, std::string_view s) {
    std::wstring w;
    if (s.empty()) return w;
    int n = MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), nullptr, 0);
    if (n <= 0) return w;
    w.resize((size_t)n);
    MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), w.data(), n);
    return w;
}

std::string ToNarrowText(UINT cp, std::wstring_view s) {
    std::string a;
    if (s.empty()) return a;
    int n = WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return a;
    a.resize((size_t)n);
    WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), a.data(), n, nullptr, nullptr);
    return a;
}

}  // namespace vorel::text
