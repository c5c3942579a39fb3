// Listing files and directories, and what a file tells about itself:
//   FileItemize(list), FileItemPath(list), DirItemize(list)
//   FileExist, FileSize, FileSizeEx, FileAttrGet/Set(Ex), DirAttrGet/Set(Ex)
//   FileTimeGet(Ex), FileTimeSet(Ex), FileTimeTouch, FileYmdHms, FileTimeCode
//   FileFullName, FileNameLong, FileNameShort, FileLocate, FileCompare
//   FilePath, FileRoot, FileBaseName, FileExtension
#include "files.h"
#include "arrays.h"
#include "datetime.h"
#include <cstdio>
#include <cstring>

namespace vorel {

using namespace files;

namespace {

// --- itemizing

enum class Kind { Files, FilePaths, Dirs };

// Splits argument 1 into list entries and searches each one, directories only for Kind::Dirs, with
// hidden entries shown only when the state's listHidden is set. Each match adds its name, prefixed
// by its folder for Kind::FilePaths, followed by the state's delimiter. If one entry fails to
// split, the call returns without setting a result.
void Itemize(Call &k, Kind kind) {
    State &s = Files(k.c);
    std::vector<std::wstring> entries;
    if (!SplitList(k, WArg(k, 1), entries)) return;
    std::wstring out;
    // This only reserves capacity: 32768 bytes, which is 16384 wide characters where wchar_t is
    // two bytes. The string still grows past that when the names need more room.
    out.reserve(32768 / sizeof(wchar_t));
    for (const std::wstring &entry : entries)
        SearchEntry(k.c, entry, kind == Kind::Dirs, s.listHidden, [&](const std::wstring &folder, const WIN32_FIND_DATAW &fd) {
            if (kind == Kind::FilePaths) out += folder;
            out += fd.cFileName;
            out += s.wdelim;
        });
    // Removes the final character so that no delimiter follows the last name. When nothing
    // matched, the string stays empty and the result is "".
    if (!out.empty()) out.pop_back();
    // If the wide result cannot be stored, the call reports ItemizeAllocFailed through FailOnce.
    if (!SetWResultWide(k, out)) k.FailOnce(msg::ItemizeAllocFailed);
}

void FileItemizeFn(Call &k) { Itemize(k, Kind::Files); }
void FileItemPathFn(Call &k) { Itemize(k, Kind::FilePaths); }
void DirItemizeFn(Call &k) { Itemize(k, Kind::Dirs); }

// --- existence and size

// FileExist: 1 a file that can be opened, 2 a file in use by another
// program, 0 when there is no such file.
void FileExistFn(Call &k) {
    std::wstring p = WArg(k, 1);
    // Paths that are not files, directories included, report 0 without any attempt to open them.
    if (!IsFile(p)) return k.SetInt(0);
    // Opening for read while letting others read and write means a file that another program holds
    // open is not refused merely for being open.
    HANDLE h = OpenFile(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    // Only a sharing violation is reported as 2. Every other open failure, for example a denied
    // access, still reports 1 because the file exists.
    if (h == INVALID_HANDLE_VALUE) return k.SetInt(GetLastError() == ERROR_SHARING_VIOLATION ? 2 : 1);
    CloseHandle(h);
    k.SetInt(1);
}

void DirExistFn(Call &k) { k.SetInt(IsDirectory(WArg(k, 1)) ? 1 : 0); }

// The summed size of the files of a list; `huge` gives a float.
void SizeOf(Call &k, bool huge) {
    std::vector<std::wstring> files;
    // Every name the list expands to must be a readable file. A single directory or failed lookup
    // fails the whole call, and no partial total is returned.
    if (!ExpandList(k, WArg(k, 1), true, true, files)) return;
    uint64_t total = 0;
    for (const std::wstring &f : files) {
        WIN32_FILE_ATTRIBUTE_DATA d;
        if (!GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return k.Fail(msg::ErrorOpeningFile);
        // Joins the two 32-bit halves into one size. For example, high 1 and low 5 give
        // 4294967301.
        total += (uint64_t)d.nFileSizeHigh << 32 | d.nFileSizeLow;
    }
    // Totals above 0x7FFFFFFF (2147483647) come back as a float even from FileSize. Smaller totals
    // come back as a 32-bit integer unless the Ex form asked for a float.
    if (huge || total > 0x7FFFFFFF) k.SetFloat((double)total);
    else k.SetInt((int32_t)total);
}
void FileSizeFn(Call &k) { SizeOf(k, false); }
void FileSizeExFn(Call &k) { SizeOf(k, true); }

// --- attributes

std::wstring RashText(DWORD a) {
    // Each letter keeps its fixed position, R A S H, and is replaced by '-' when its bit is clear.
    // A file with only the archive bit gives "-A--".
    std::wstring r = L"RASH";
    if (!(a & FILE_ATTRIBUTE_READONLY)) r[0] = L'-';
    if (!(a & FILE_ATTRIBUTE_ARCHIVE)) r[1] = L'-';
    if (!(a & FILE_ATTRIBUTE_SYSTEM)) r[2] = L'-';
    if (!(a & FILE_ATTRIBUTE_HIDDEN)) r[3] = L'-';
    return r;
}

// Attributes of a file (dir false) or directory (dir true); INVALID when
// the path is not one.
DWORD AttributesOf(const std::wstring &p, bool dir) {
    DWORD a = GetFileAttributesW(p.c_str());
    // The path also counts as not found when its kind is wrong, so a directory asked for as a
    // file, or a file asked for as a directory, gets INVALID_FILE_ATTRIBUTES.
    if (a == INVALID_FILE_ATTRIBUTES || ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) != dir) return INVALID_FILE_ATTRIBUTES;
    return a;
}

void FileAttrGetFn(Call &k) {
    DWORD a = AttributesOf(WArg(k, 1), false);
    if (a == INVALID_FILE_ATTRIBUTES) return k.Fail(msg::FileAttrGetNotFound);
    SetWResult(k, RashText(a));
}
void DirAttrGetFn(Call &k) {
    DWORD a = AttributesOf(WArg(k, 1), true);
    if (a == INVALID_FILE_ATTRIBUTES) return k.Fail(msg::DirAttrGetNotFound);
    SetWResult(k, RashText(a));
}
void FileAttrGetExFn(Call &k) {
    DWORD a = AttributesOf(WArg(k, 1), false);
    if (a == INVALID_FILE_ATTRIBUTES) return k.Fail(msg::FileAttrGetNotFound);
    // Returns the raw attribute word as an integer, including bits that the RASH text does not
    // show.
    k.SetInt((int32_t)a);
}
void DirAttrGetExFn(Call &k) {
    DWORD a = AttributesOf(WArg(k, 1), true);
    if (a == INVALID_FILE_ATTRIBUTES) return k.Fail(msg::DirAttrGetNotFound);
    // For a directory the returned bits always include FILE_ATTRIBUTE_DIRECTORY (0x10), because
    // AttributesOf only accepts directories here.
    k.SetInt((int32_t)a);
}

// The directories of a list (wildcards search for directories).
bool ExpandDirs(Call &k, std::vector<std::wstring> &out) {
    std::vector<std::wstring> entries;
    if (!SplitList(k, WArg(k, 1), entries)) return false;
    for (const std::wstring &entry : entries) {
        // A name without wildcards is taken as given, as a full path when FullPath succeeds, and
        // is not checked here. A missing directory is caught later by AttributesOf in the setters.
        if (!HasWildcards(entry)) {
            std::wstring full = FullPath(entry);
            out.push_back(full.empty() ? entry : full);
            continue;
        }
        // Wildcard entries are searched for directories, hidden ones included, and each match is
        // stored with its folder.
        SearchEntry(k.c, entry, true, true,
                    [&](const std::wstring &folder, const WIN32_FIND_DATAW &fd) { out.push_back(folder + fd.cFileName); });
    }
    return true;
}

void SetAttrs(Call &k, bool dir) {
    std::vector<std::wstring> paths;
    // Files come from ExpandList and directories from ExpandDirs. A failure during expansion
    // returns before any attribute is changed.
    if (dir ? !ExpandDirs(k, paths) : !ExpandList(k, WArg(k, 1), true, false, paths)) return;
    std::wstring text = WArg(k, 2);
    unsigned err = dir ? msg::DirAttrSetFailed : msg::FileAttrSetFailed;
    for (const std::wstring &p : paths) {
        // Stops at the first path that is of the wrong kind or whose text-based change fails.
        // Paths earlier in the list keep their new attributes.
        if (AttributesOf(p, dir) == INVALID_FILE_ATTRIBUTES || !SetAttributesByText(p, text)) return k.Fail(err);
    }
    k.SetInt(1);
}
void FileAttrSetFn(Call &k) { SetAttrs(k, false); }
void DirAttrSetFn(Call &k) { SetAttrs(k, true); }

// The Ex forms: attribute bits, mode 0 replace, 1 add, 2 remove.
void SetAttrsEx(Call &k, bool dir) {
    std::vector<std::wstring> paths;
    if (dir ? !ExpandDirs(k, paths) : !ExpandList(k, WArg(k, 1), true, false, paths)) return;
    // The directory bit is stripped from the requested bits, so a caller cannot add or remove it
    // through the mode arithmetic below.
    DWORD bits = (DWORD)k.Int(2) & ~(DWORD)FILE_ATTRIBUTE_DIRECTORY;
    int32_t mode = k.Int(3);
    unsigned err = dir ? msg::DirAttrSetFailed : msg::FileAttrSetFailed;
    // The mode is checked after the list is expanded but before any file is touched, so a bad mode
    // changes nothing.
    if (mode < 0 || mode > 2) return k.ArgFail(3, err);
    for (const std::wstring &p : paths) {
        DWORD a = AttributesOf(p, dir);
        if (a == INVALID_FILE_ATTRIBUTES) return k.Fail(err);
        a &= ~(DWORD)FILE_ATTRIBUTE_DIRECTORY;
        // In mode 0 the bits replace the attributes, in mode 1 they are ORed in, and in mode 2
        // they are cleared. For example, current 0x21 (read-only and archive) with bits 0x01 in
        // mode 2 gives 0x20.
        DWORD n = mode == 0 ? bits : mode == 1 ? (a | bits) : (a & ~bits);
        // A result of zero, for instance from replacing with 0 or removing every bit, is written
        // as FILE_ATTRIBUTE_NORMAL, the value for a path with no other attributes.
        if (!SetFileAttributesW(p.c_str(), n ? n : FILE_ATTRIBUTE_NORMAL)) return k.Fail(err);
    }
    k.SetInt(1);
}
void FileAttrSetExFn(Call &k) { SetAttrsEx(k, false); }
void DirAttrSetExFn(Call &k) { SetAttrsEx(k, true); }

// --- times

// Time fields of the Ex forms: 1 created, 2 last written, 3 last accessed.
bool TimesOf(const std::wstring &p, FILETIME t[3]) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return false;
    // The array order matches the field numbers minus one, so callers index it with field - 1.
    t[0] = d.ftCreationTime;
    t[1] = d.ftLastWriteTime;
    t[2] = d.ftLastAccessTime;
    return true;
}

std::string FormatTime(Context *c, const FILETIME &ft) {
    FILETIME local;
    SYSTEMTIME st;
    // The stored times are UTC and are shown in local time. The results of both conversions are
    // not checked.
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, &st);
    YmdHms y{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    char buf[32];
    // Whether the year is written with four digits depends on the context's setting.
    FormatYmd(y, FourDigitYears(c), buf);
    return buf;
}

void TimeGet(Call &k, int field, unsigned notFound) {
    FILETIME t[3];
    if (!TimesOf(WArg(k, 1), t)) return k.Fail(notFound);
    // The caller must pass a field from 1 to 3. FileTimeGetEx checks this, and the other callers
    // pass 2, the last-write time.
    SetWResult(k, ToWide(k.c, FormatTime(k.c, t[field - 1])));
}
void FileTimeGetFn(Call &k) { TimeGet(k, 2, msg::FileTimeGetNotFound); }
void FileYmdHmsFn(Call &k) { TimeGet(k, 2, msg::FileTimeGetNotFound); }
void FileTimeGetExFn(Call &k) {
    int32_t field = k.Int(2);
    if (field < 1 || field > 3) return k.Fail(msg::FileTimeBadField);
    TimeGet(k, field, msg::FileTimeGetNotFound);
}

// FileTimeCode: the last-write time as one integer that orders like the
// time: the packed date in the high word, the packed time of day in the low.
void FileTimeCodeFn(Call &k) {
    FILETIME t[3], local;
    if (!TimesOf(WArg(k, 1), t)) return k.Fail(msg::FileTimeGetNotFound);
    // Converts to local time first, so the code follows the local clock.
    FileTimeToLocalFileTime(&t[1], &local);
    WORD date = 0, time = 0;
    // The DOS format keeps the year from 1980 upward and seconds in steps of two, so two writes
    // within the same two-second step give the same code. If the conversion fails, both words stay
    // 0.
    FileTimeToDosDateTime(&local, &date, &time);
    // The date in the high half makes a later day compare greater regardless of the time of day
    // held in the low half.
    k.SetInt((int32_t)((uint32_t)date << 16 | time));
}

// Sets one time field (1..3) of every file of a list to `when` (local time).
bool SetTimes(Call &k, const FILETIME &when, int field, unsigned failure) {
    std::vector<std::wstring> files;
    // ExpandList's failure is returned as false, and the result is left to whatever ExpandList
    // reported.
    if (!ExpandList(k, WArg(k, 1), true, false, files)) return false;
    for (const std::wstring &f : files) {
        // Only FILE_WRITE_ATTRIBUTES access is requested. FILE_FLAG_BACKUP_SEMANTICS lets the
        // handle be opened on a directory as well as on a file.
        HANDLE h = OpenFile(f, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS);
        if (h == INVALID_HANDLE_VALUE) {
            k.Fail(failure);
            return false;
        }
        // SetFileTime takes creation, last access and last write in that order. That is why field
        // 3 (accessed) goes in the second slot and field 2 (written) in the third. A null pointer
        // leaves that time as it is.
        BOOL ok = SetFileTime(h, field == 1 ? &when : nullptr, field == 3 ? &when : nullptr, field == 2 ? &when : nullptr);
        CloseHandle(h);
        // A failure stops the loop. Files before it keep their new time.
        if (!ok) {
            k.Fail(failure);
            return false;
        }
    }
    k.SetInt(1);
    return true;
}

bool ParseTime(Call &k, int n, FILETIME &out) {
    std::string text = ToAnsi(k.c, WArg(k, n));
    YmdHms y;
    // If the text does not parse as a moment, the caller reports FileTimeSetBadTime.
    if (!ParseYmd(text.c_str(), y, kYmdMoment, true)) return false;
    // The zero after the month is the day of the week, which SystemTimeToFileTime does not use.
    // The final zero is milliseconds.
    SYSTEMTIME st{(WORD)y.year, (WORD)y.month, 0, (WORD)y.day, (WORD)y.hour, (WORD)y.minute, (WORD)y.second, 0};
    FILETIME local;
    // The parsed time is local. A date that SystemTimeToFileTime rejects, or a failed conversion
    // to UTC, makes the parse fail.
    return SystemTimeToFileTime(&st, &local) && LocalFileTimeToFileTime(&local, &out);
}

void FileTimeSetFn(Call &k) {
    FILETIME when;
    if (!ParseTime(k, 2, when)) return k.Fail(msg::FileTimeSetBadTime);
    SetTimes(k, when, 2, msg::FileTimeTouchFailed);
}
void FileTimeSetExFn(Call &k) {
    int32_t field = k.Int(3);
    // The field is checked before the time is parsed, so a bad field is reported even when the
    // time text is also wrong.
    if (field < 1 || field > 3) return k.Fail(msg::FileTimeBadField);
    FILETIME when;
    if (!ParseTime(k, 2, when)) return k.Fail(msg::FileTimeSetBadTime);
    SetTimes(k, when, field, msg::FileTimeTouchFailed);
}
void FileTimeTouchFn(Call &k) {
    FILETIME now;
    // The system time is already UTC, so no conversion from local time is needed before it is set.
    GetSystemTimeAsFileTime(&now);
    SetTimes(k, now, 2, msg::FileTimeTouchFailed);
}

// --- names

void FileFullNameFn(Call &k) {
    std::wstring full = FullPath(WArg(k, 1));
    if (full.empty()) return k.Fail(msg::FileFullNameFailed);
    SetWResult(k, full);
}

void NameForm(Call &k, bool shortForm) {
    std::wstring p = WArg(k, 1);
    // The first call has no buffer and returns the size needed including the terminator. A zero
    // means the form could not be produced, and the call fails.
    DWORD n = shortForm ? GetShortPathNameW(p.c_str(), nullptr, 0) : GetLongPathNameW(p.c_str(), nullptr, 0);
    if (!n) return k.Fail(shortForm ? msg::FileNameShortNotFound : msg::FileNameLongNotFound);
    std::wstring out(n, L'\0');
    // With a large enough buffer the API returns the length without the terminator, so the resize
    // drops the trailing null. If this second call fails it returns 0 and the result is empty.
    n = shortForm ? GetShortPathNameW(p.c_str(), out.data(), n) : GetLongPathNameW(p.c_str(), out.data(), n);
    out.resize(n);
    SetWResult(k, out);
}
void FileNameLongFn(Call &k) { NameForm(k, false); }
void FileNameShortFn(Call &k) { NameForm(k, true); }

// FileLocate(name): the full path of the file found in the current
// directory or along the search path; "" when none.
void FileLocateFn(Call &k) {
    std::wstring name = WArg(k, 1);
    std::wstring buf(32768, L'\0');
    // A null search path makes SearchPathW use the system's own search order.
    DWORD n = SearchPathW(nullptr, name.c_str(), nullptr, 32768, buf.data(), nullptr);
    // A return of 32768 or more is the size that would have been needed, meaning the path did not
    // fit. Like a return of 0, it yields "".
    buf.resize(n && n < 32768 ? n : 0);
    SetWResult(k, buf);
}

// FileCompare(a, b): 0 when the contents are equal; otherwise -1 or 1 by
// the last-write times (the older file is less), by size when equal.
void FileCompareFn(Call &k) {
    std::wstring a = WArg(k, 1), b = WArg(k, 2);
    HANDLE ha = OpenFile(a, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (ha == INVALID_HANDLE_VALUE) return k.Fail(msg::FileCompareFirstFailed);
    HANDLE hb = OpenFile(b, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (hb == INVALID_HANDLE_VALUE) {
        CloseHandle(ha);
        return k.Fail(msg::FileCompareSecondFailed);
    }
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    GetFileInformationByHandle(ha, &ia);
    GetFileInformationByHandle(hb, &ib);
    // Files of different sizes are never read. They go straight to the time and size ordering
    // below.
    bool equal = ia.nFileSizeHigh == ib.nFileSizeHigh && ia.nFileSizeLow == ib.nFileSizeLow;
    if (equal) {
        std::vector<uint8_t> x(1 << 16), y(1 << 16);
        for (;;) {
            DWORD gx = 0, gy = 0;
            // Both files are read in 64 KiB blocks. A failed read, or a block length that differs
            // between the two, counts as unequal contents.
            if (!ReadFile(ha, x.data(), (DWORD)x.size(), &gx, nullptr) ||
                !ReadFile(hb, y.data(), (DWORD)y.size(), &gy, nullptr) || gx != gy) {
                equal = false;
                break;
            }
            // Both reads returning zero bytes with every block matching means the end was reached
            // with equal contents.
            if (!gx) break;
            if (memcmp(x.data(), y.data(), gx)) {
                equal = false;
                break;
            }
        }
    }
    CloseHandle(ha);
    CloseHandle(hb);
    if (equal) return k.SetInt(0);
    long t = CompareFileTime(&ia.ftLastWriteTime, &ib.ftLastWriteTime);
    // With equal write times the order falls to size: the smaller file is -1. Equal sizes with
    // different bytes give 1.
    if (!t) {
        uint64_t sa = (uint64_t)ia.nFileSizeHigh << 32 | ia.nFileSizeLow, sb = (uint64_t)ib.nFileSizeHigh << 32 | ib.nFileSizeLow;
        t = sa < sb ? -1 : 1;
    }
    k.SetInt(t < 0 ? -1 : 1);
}

// Parts of a name, without touching the disk.
void FilePathFn(Call &k) { SetWResult(k, FolderOf(WArg(k, 1))); }
void FileRootFn(Call &k) {
    std::wstring n = NameOf(WArg(k, 1));
    // Only the last dot counts. "a.tar.gz" gives the root "a.tar", and FileExtension gives "gz".
    size_t dot = n.rfind(L'.');
    SetWResult(k, dot == std::wstring::npos ? n : n.substr(0, dot));
}
void FileExtensionFn(Call &k) {
    std::wstring n = NameOf(WArg(k, 1));
    size_t dot = n.rfind(L'.');
    // A name with no dot has an empty extension. ".profile" gives the extension "profile" and an
    // empty root.
    SetWResult(k, dot == std::wstring::npos ? std::wstring() : n.substr(dot + 1));
}
void FileBaseNameFn(Call &k) { SetWResult(k, NameOf(WArg(k, 1))); }

// FileInfoToArray(list [, flags]) and DirInfoToArray(list [, flags]): a
// two-dimensional array of one row per entry plus a first row that holds
// the count and the total size; the columns of an entry are its name (with
// its folder unless flags has bit 1), its size, its last-write time
// (YmdHms) and its attribute text ("RASH").
void InfoToArray(Call &k, bool dirs) {
    Context *c = k.c;
    std::vector<std::wstring> listed;
    if (!SplitList(k, WArg(k, 1), listed)) return;
    // Bit value 1 of the optional flags selects bare names. Without flags the value is 0 and names
    // keep their folder.
    bool bare = (k.OptInt(2, 0) & 1) != 0;
    struct Entry {
        std::wstring name;
        uint64_t size;
        FILETIME written;
        DWORD attrs;
    };
    std::vector<Entry> entries;
    uint64_t total = 0;
    for (const std::wstring &item : listed)
        SearchEntry(c, item, dirs, Files(c).listHidden, [&](const std::wstring &folder, const WIN32_FIND_DATAW &fd) {
            uint64_t size = (uint64_t)fd.nFileSizeHigh << 32 | fd.nFileSizeLow;
            total += size;
            entries.push_back({bare ? std::wstring(fd.cFileName) : folder + fd.cFileName, size, fd.ftLastWriteTime,
                               fd.dwFileAttributes});
        });
    // One header row plus one row per entry, with 4 columns. The elements are stored row by row,
    // at index row * 4 + col.
    int32_t sizes[2] = {(int32_t)entries.size() + 1, 4};
    if (CreateArray(c, k.result, sizes, 2, 0) <= 0) return;
    // After CreateArray, the result value holds the handle of the new array, which is what the
    // elements are written through.
    uint32_t handle = k.result.v.str;
    VorelValue v;
    ValueClear(v);
    // Each store hands v to the array, then releases and clears it so the same value can be reused
    // for the next cell.
    auto put = [&](uint32_t row, uint32_t col) {
        ArraySetElement(c, handle, row * 4 + col, v);
        ValueRelease(c, v);
        ValueClear(v);
    };
    ValueSetInt(c, v, (int32_t)entries.size());
    put(0, 0);
    // The header's total is always a float, whatever its size. Columns 2 and 3 of the header row
    // are left unset.
    ValueSetFloat(c, v, (double)total);
    put(0, 1);
    // Filling stops early once the call has failed, for example when an element could not be
    // stored.
    for (size_t i = 0; i < entries.size() && !k.Failed(); ++i) {
        const Entry &e = entries[i];
        uint32_t row = (uint32_t)i + 1;
        // The name follows the call's wide or narrow mode. The time and attribute columns are
        // always narrow strings.
        if (k.wide) ValueSetWString(c, v, e.name.data(), e.name.size());
        else {
            std::string a = ToAnsi(c, e.name);
            ValueSetString(c, v, a.data(), a.size());
        }
        put(row, 0);
        // Like the totals, sizes above 0x7FFFFFFF are stored as floats.
        if (e.size > 0x7FFFFFFF) ValueSetFloat(c, v, (double)e.size);
        else ValueSetInt(c, v, (int32_t)e.size);
        put(row, 1);
        std::string t = FormatTime(c, e.written);
        ValueSetString(c, v, t.data(), t.size());
        put(row, 2);
        std::string a = ToAnsi(c, RashText(e.attrs));
        ValueSetString(c, v, a.data(), a.size());
        put(row, 3);
    }
}
void FileInfoToArrayFn(Call &k) { InfoToArray(k, false); }
void DirInfoToArrayFn(Call &k) { InfoToArray(k, true); }

// Each row ties a keyword to its function. The itemizing rows also name ItemizeAllocFailed, and
// the two array builders carry no flags.
const FamilyRow kRows[] = {
    {kw::fileinfotoarray, FileInfoToArrayFn},
    {kw::dirinfotoarray, DirInfoToArrayFn},
    {kw::fileitemize, FileItemizeFn, kLendsArguments, msg::ItemizeAllocFailed},
    {kw::fileitempath, FileItemPathFn, kLendsArguments, msg::ItemizeAllocFailed},
    {kw::diritemize, DirItemizeFn, kLendsArguments, msg::ItemizeAllocFailed},
    {kw::fileexist, FileExistFn, kLendsArguments},
    {kw::direxist, DirExistFn, kLendsArguments},
    {kw::filesize, FileSizeFn, kLendsArguments},
    {kw::filesizeex, FileSizeExFn, kLendsArguments},
    {kw::fileattrget, FileAttrGetFn, kLendsArguments},
    {kw::fileattrgetex, FileAttrGetExFn, kLendsArguments},
    {kw::fileattrset, FileAttrSetFn, kLendsArguments},
    {kw::fileattrsetex, FileAttrSetExFn, kLendsArguments},
    {kw::dirattrget, DirAttrGetFn, kLendsArguments},
    {kw::dirattrgetex, DirAttrGetExFn, kLendsArguments},
    {kw::dirattrset, DirAttrSetFn, kLendsArguments},
    {kw::dirattrsetex, DirAttrSetExFn, kLendsArguments},
    {kw::filetimeget, FileTimeGetFn, kLendsArguments},
    {kw::filetimegetex, FileTimeGetExFn, kLendsArguments},
    {kw::fileymdhms, FileYmdHmsFn, kLendsArguments},
    {kw::filetimecode, FileTimeCodeFn, kLendsArguments},
    {kw::filetimeset, FileTimeSetFn, kLendsArguments},
    {kw::filetimesetex, FileTimeSetExFn, kLendsArguments},
    {kw::filetimetouch, FileTimeTouchFn, kLendsArguments},
    {kw::filefullname, FileFullNameFn, kLendsArguments},
    {kw::filenamelong, FileNameLongFn, kLendsArguments},
    {kw::filenameshort, FileNameShortFn, kLendsArguments},
    {kw::filelocate, FileLocateFn, kLendsArguments},
    {kw::filecompare, FileCompareFn, kLendsArguments},
    {kw::filepath, FilePathFn, kLendsArguments},
    {kw::fileroot, FileRootFn, kLendsArguments},
    {kw::fileextension, FileExtensionFn, kLendsArguments},
    {kw::filebasename, FileBaseNameFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(files_list, FamilyDef("files_list").Rows(kRows));

}  // namespace vorel
