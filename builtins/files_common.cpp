// Helpers the files family shares: names in both forms, the wildcard
// matcher and the expansion of file lists.
#include "files.h"
#include <shlwapi.h>
#include <cstdio>
#include <cwctype>

namespace vorel::files {

// The length is measured first and then filled, using the code page resolved from the context. A
// failed conversion gives "" rather than an error. The explicit size keeps embedded nulls.
std::wstring ToWide(Context *c, std::string_view s) {
    if (s.empty()) return {};
    UINT cp = text::ResolveCodePage(c->codePage);
    int n = MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), w.data(), n);
    return w;
}

std::string ToAnsi(Context *c, std::wstring_view w) {
    if (w.empty()) return {};
    UINT cp = text::ResolveCodePage(c->codePage);
    // No default character is passed, so units the code page lacks become the system's default
    // character.
    int n = WideCharToMultiByte(cp, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(cp, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
    return s;
}

// A wide argument is copied as is and a narrow one goes through ToWide. A missing argument or any
// other kind, such as a number, gives "".
std::wstring WArg(const Call &k, int n) {
    if (!k.Has(n)) return {};
    const VorelValue &v = k.Arg(n);
    if (v.v.kind & VK_WSTRING) return std::wstring(k.Text<wchar_t>(n));
    if (v.v.kind & VK_STRING) return ToWide(k.c, k.Text<char>(n));
    return {};
}

bool SetWResult(Call &k, std::wstring_view w) {
    if (k.wide) return k.SetText<wchar_t>(w);
    // Narrow calls get the ToAnsi form, which can lose characters the code page lacks.
    std::string s = ToAnsi(k.c, w);
    return k.SetText<char>(s);
}

bool SetWResultWide(Call &k, std::wstring_view w) { return k.SetText<wchar_t>(w); }

// For example, call "CreateFileW" with code 5 adds "CreateFileW error:\n\n    5".
void RecordSystemError(Context *c, const char *call, DWORD code) {
    char line[128];
    snprintf(line, sizeof line, "%s error:\n\n    %ld", call, (long)code);
    AddExtraInfo(c, line);
}

std::wstring FullPath(const std::wstring &p) {
    if (p.empty()) return {};
    // The first call returns the size with the terminator and the second returns the length
    // without it. For a 20-unit result, n is 21 and then 20, so the resize drops the terminator.
    DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (!n) return {};
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(p.c_str(), n, out.data(), nullptr);
    out.resize(n);
    return out;
}

std::wstring FolderOf(const std::wstring &p) {
    // The split falls after the last backslash, slash or colon, so "C:x.txt" gives "C:" and
    // "dir/a" gives "dir/".
    size_t i = p.find_last_of(L"\\/:");
    return i == std::wstring::npos ? std::wstring() : p.substr(0, i + 1);
}

std::wstring NameOf(const std::wstring &p) {
    size_t i = p.find_last_of(L"\\/:");
    return i == std::wstring::npos ? p : p.substr(i + 1);
}

bool HasWildcards(std::wstring_view s) { return s.find_first_of(L"*?") != std::wstring_view::npos; }

bool IsDirectory(const std::wstring &p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring &p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

wchar_t Fold(wchar_t ch) {
    // The table pointer is fetched once and indexed by the 16-bit value of the unit.
    static const wchar_t *up = text::WideUpperTable();
    return up[(uint16_t)ch];
}

// Whole-text wildcard match: "*" any run, "?" any one unit.
bool MatchPart(std::wstring_view p, std::wstring_view s) {
    // Matching keeps a single backtrack point at the last star. On "a*c" against "abc", "a"
    // matches, the star marks si=1, "c" fails on "b", and si moves to 2 where "c" matches. "?"
    // matches without folding.
    size_t pi = 0, si = 0, star = std::wstring_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == L'?' || (p[pi] != L'*' && Fold(p[pi]) == Fold(s[si])))) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == L'*') {
            star = pi++;
            mark = si;
        } else if (star != std::wstring_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == L'*') ++pi;
    return pi == p.size();
}

void SplitExt(std::wstring_view s, std::wstring_view &base, std::wstring_view &ext, bool &dot) {
    // The split is at the last dot: "a.b.c" gives base "a.b" and extension "c". A trailing dot
    // gives an empty extension with dot true.
    size_t i = s.rfind(L'.');
    dot = i != std::wstring_view::npos;
    base = dot ? s.substr(0, i) : s;
    ext = dot ? s.substr(i + 1) : std::wstring_view();
}

}  // namespace

// For example, "*.txt" matches "Notes.TXT" part by part, case-folded. It does not match "README",
// which has no dot, since the pattern's extension is "txt".
bool MatchName(std::wstring_view pattern, std::wstring_view name) {
    std::wstring_view pb, pe, nb, ne;
    bool pdot, ndot;
    SplitExt(pattern, pb, pe, pdot);
    SplitExt(name, nb, ne, ndot);
    if (!pdot) return MatchPart(pattern, name);  // "*" or "abc*": the whole name
    if (!MatchPart(pb, nb)) return false;
    // "name.*" takes names without an extension too.
    if (!ndot) return pe.empty() || pe == L"*";
    return MatchPart(pe, ne);
}

bool Accept(Context *c, const std::wstring &pattern, const std::wstring &name) {
    // The two all-names patterns pass in every mode. Mode 1 takes whatever the system's search
    // found, and any value other than 1 or 2 uses MatchName.
    if (pattern == L"*.*" || pattern == L"*") return true;
    switch (Files(c).matchMode) {
    case 1: return true;
    case 2: return PathMatchSpecW(name.c_str(), pattern.c_str()) != FALSE;
    default: return MatchName(pattern, name);
    }
}

// Runs of separators are skipped. An empty or separator-only list succeeds with no entries.
// Entries are appended, and out is not cleared.
bool SplitList(Call &k, std::wstring_view list, std::vector<std::wstring> &out) {
    wchar_t d = Files(k.c).wdelim;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == d || list[i] == L'\t' || list[i] == L'|')) ++i;
        size_t j = i;
        while (j < list.size() && list[j] != d && list[j] != L'\t' && list[j] != L'|') ++j;
        if (j > i) {
            // An entry of 280 or more units fails. Entries already appended stay in out.
            if (j - i > 279) {
                k.Fail(msg::UnrecognizableItem);
                return false;
            }
            out.emplace_back(list.substr(i, j - i));
        }
        i = j;
    }
    return true;
}

HANDLE OpenFile(const std::wstring &name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    // The previous error mode is restored after the single open. Flags of 0 open with
    // FILE_ATTRIBUTE_NORMAL, and a failed open returns INVALID_HANDLE_VALUE as is.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HANDLE h = CreateFileW(name.c_str(), access, share, nullptr, disposition, flags ? flags : FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    SetErrorMode(old);
    return h;
}

void SearchEntry(Context *c, const std::wstring &entry, bool dirs, bool withHidden,
                 const std::function<void(const std::wstring &, const WIN32_FIND_DATAW &)> &take) {
    std::wstring full = FullPath(entry);
    // When FullPath fails, the entry is searched as written.
    if (full.empty()) full = entry;
    // The pattern as written: the full form loses a trailing dot.
    std::wstring folder = FolderOf(full), pattern = NameOf(entry);
    bool wild = HasWildcards(pattern);
    const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    WIN32_FIND_DATAW fd;
    // Error boxes are suppressed only around the first search call.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    HANDLE f = FindFirstFileExW(full.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    SetErrorMode(old);
    if (f == INVALID_HANDLE_VALUE) return;
    do {
        bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A plain name is not rechecked by Accept; the system's own match stands.
        if (dir != dirs) continue;
        if (dir && (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))) continue;
        if ((fd.dwFileAttributes & hiddenSystem) && !withHidden) continue;
        if (wild && !Accept(c, pattern, fd.cFileName)) continue;
        take(folder, fd);
    } while (FindNextFileW(f, &fd));
    FindClose(f);
}

bool ExpandList(Call &k, std::wstring_view list, bool wildcards, bool emptyOk, std::vector<std::wstring> &out) {
    std::vector<std::wstring> entries;
    if (!SplitList(k, list, entries)) return false;
    for (const std::wstring &entry : entries) {
        if (!HasWildcards(entry)) {
            // Plain entries are not checked for existence: "a.txt" in C:\w becomes C:\w\a.txt.
            std::wstring full = FullPath(entry);
            out.push_back(full.empty() ? entry : full);
            continue;
        }
        if (!wildcards) {
            k.Fail(msg::WildcardsNotAllowed);
            return false;
        }
        // Matches are counted per entry by the growth of out, so results from earlier entries
        // cannot hide an empty wildcard. Hidden and system files are included.
        size_t before = out.size();
        SearchEntry(k.c, entry, false, true,
                    [&](const std::wstring &folder, const WIN32_FIND_DATAW &fd) { out.push_back(folder + fd.cFileName); });
        if (out.size() == before && !emptyOk) {
            k.Fail(msg::FileListNoMatch);
            return false;
        }
    }
    return true;
}

DWORD ApplyAttributes(DWORD attrs, std::wstring_view text) {
    // Letters are applied left to right, so later ones win: "Rr" clears read-only.
    for (wchar_t ch : text) {
        switch (ch) {
        case L'R': attrs |= FILE_ATTRIBUTE_READONLY; break;
        case L'A': attrs |= FILE_ATTRIBUTE_ARCHIVE; break;
        case L'S': attrs |= FILE_ATTRIBUTE_SYSTEM; break;
        case L'H': attrs |= FILE_ATTRIBUTE_HIDDEN; break;
        case L'r': attrs &= ~(DWORD)FILE_ATTRIBUTE_READONLY; break;
        case L'a': attrs &= ~(DWORD)FILE_ATTRIBUTE_ARCHIVE; break;
        case L's': attrs &= ~(DWORD)FILE_ATTRIBUTE_SYSTEM; break;
        case L'h': attrs &= ~(DWORD)FILE_ATTRIBUTE_HIDDEN; break;
        default: break;
        }
    }
    return attrs;
}

bool SetAttributesByText(const std::wstring &path, std::wstring_view text) {
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    // Only these seven bits carry over; others, such as the directory bit, are dropped before the
    // text is applied.
    DWORD keep = a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY);
    DWORD n = ApplyAttributes(keep, text);
    // For example, a file with only read-only set and text "r" gets FILE_ATTRIBUTE_NORMAL.
    if (!n) n = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(path.c_str(), n) != FALSE;
}

namespace {

// One part (name or extension) through its mask part.
std::wstring MapPart(std::wstring_view src, std::wstring_view mask) {
    std::wstring out;
    size_t i = 0;
    for (wchar_t m : mask) {
        if (m == L'*') {
            if (i < src.size()) out.append(src.substr(i));
            i = src.size();
        } else if (m == L'?') {
            if (i < src.size()) out.push_back(src[i]);
            ++i;
        } else {
            out.push_back(m);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::wstring MapName(const std::wstring &name, const std::wstring &mask) {
    // A mask without wildcards is the new name as is.
    if (!HasWildcards(mask)) return mask;
    std::wstring_view nb, ne, mb, me;
    bool ndot, mdot;
    SplitExt(name, nb, ne, ndot);
    SplitExt(mask, mb, me, mdot);
    std::wstring out;
    // A mask with no dot maps the whole name: "a.txt" with "x*" gives "x.txt". With a dot, the
    // parts map separately: "data.txt" with "*.bak" gives "data.bak".
    if (!mdot) {
        out = MapPart(name, mask);
    } else {
        out = MapPart(nb, mb);
        std::wstring ext = MapPart(ne, me);
        // An empty mapped extension leaves the result without a dot.
        if (!ext.empty()) out += L"." + ext;
    }
    if (out.empty() || out.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) return {};
    return out;
}

}  // namespace vorel::files
