// Directories and disks, and the remaining file functions:
//   DirMake, DirRemove, DirChange, DirGet, DirHome, DirWindows, DirRename, DirSize
//   LogDisk, DiskExist, DiskFree, DiskSize, DiskInfo, DiskVolInfo, DiskScan
//   FileCreateTemp, FileVerInfo, InstallFile, FileNameEval1, FileNameEval2
#include "files.h"
#include <cstdio>
#include <cwctype>

namespace vorel {

using namespace files;

namespace {

std::wstring WithSlash(std::wstring p) {
    if (!p.empty() && p.back() != L'\\') p += L'\\';
    return p;
}

// --- directories

void DirMakeFn(Call &k) {
    std::wstring p = FullPath(WArg(k, 1));
    if (p.empty()) return k.Fail(msg::DirMakeFailed);
    // Every missing folder of the path is made.
    for (size_t i = 3; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != L'\\') continue;
        std::wstring part = p.substr(0, i);
        if (IsDirectory(part)) continue;
        if (!CreateDirectoryW(part.c_str(), nullptr) && !IsDirectory(part)) return k.Fail(msg::DirMakeFailed);
    }
    k.SetInt(1);
}

void DirRemoveFn(Call &k) {
    std::vector<std::wstring> dirs;
    if (!SplitList(k, WArg(k, 1), dirs)) return;
    for (const std::wstring &d : dirs)
        if (!RemoveDirectoryW(d.c_str())) return k.Fail(msg::DirRemoveFailed);
    k.SetInt(1);
}

void DirChangeFn(Call &k) {
    std::wstring p = WArg(k, 1);
    if (p.empty() || !SetCurrentDirectoryW(p.c_str())) return k.Fail(msg::DirChangeFailed);
    // The drive's own current directory follows, as the command shell keeps it.
    wchar_t now[MAX_PATH + 1];
    if (GetCurrentDirectoryW(MAX_PATH + 1, now) && now[1] == L':') {
        wchar_t var[4] = {L'=', (wchar_t)towupper(now[0]), L':', 0};
        SetEnvironmentVariableW(var, now);
    }
    k.SetInt(1);
}

void DirGetFn(Call &k) {
    std::wstring now(32768, L'\0');
    DWORD n = GetCurrentDirectoryW(32768, now.data());
    now.resize(n < 32768 ? n : 0);
    SetWResult(k, WithSlash(now));
}

// DirHome: the folder of the program that hosts the engine.
void DirHomeFn(Call &k) {
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    SetWResult(k, FolderOf(std::wstring(path, n)));
}

// DirWindows(0) the Windows folder, (1) the system folder.
void DirWindowsFn(Call &k) {
    wchar_t path[MAX_PATH + 1];
    UINT n = k.Int(1) == 1 ? GetSystemDirectoryW(path, MAX_PATH + 1) : GetWindowsDirectoryW(path, MAX_PATH + 1);
    SetWResult(k, WithSlash(std::wstring(path, n <= MAX_PATH ? n : 0)));
}

void DirRenameFn(Call &k) {
    std::wstring from = WArg(k, 1), to = WArg(k, 2);
    if (from.empty() || HasWildcards(from)) return k.Fail(msg::DirRenameBadFrom);
    if (to.empty() || HasWildcards(to)) return k.Fail(msg::DirRenameBadTo);
    if (!IsDirectory(from) || !MoveFileExW(from.c_str(), to.c_str(), 0)) return k.Fail(msg::DirRenameFailed);
    k.SetInt(1);
}

uint64_t TreeSize(const std::wstring &dir, bool deep, bool hidden) {
    uint64_t total = 0;
    WIN32_FIND_DATAW fd;
    HANDLE f = FindFirstFileExW((WithSlash(dir) + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (f == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!hidden && (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!deep || !wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            total += TreeSize(WithSlash(dir) + fd.cFileName, deep, hidden);
        } else {
            total += (uint64_t)fd.nFileSizeHigh << 32 | fd.nFileSizeLow;
        }
    } while (FindNextFileW(f, &fd));
    FindClose(f);
    return total;
}

// DirSize(dir, deep [, float]): the bytes of the folder's files, of its
// subfolders too when `deep` is non-zero; a float when asked or when the
// sum does not fit an integer.
void DirSizeFn(Call &k) {
    std::wstring d = WArg(k, 1);
    if (!IsDirectory(d)) return k.Fail(msg::DirSizeNotFound);
    uint64_t total = TreeSize(d, k.Int(2) != 0, Files(k.c).listHidden != 0);
    if (k.OptInt(3, 0) || total > 0x7FFFFFFF) k.SetFloat((double)total);
    else k.SetInt((int32_t)total);
}

// --- disks

// A drive argument: "C", "C:" or "C:\" -> the letter, or 0.
wchar_t DriveLetter(const std::wstring &s) {
    if (s.empty() || s.size() > 3 || !iswalpha(s[0])) return 0;
    if (s.size() >= 2 && s[1] != L':') return 0;
    if (s.size() == 3 && s[2] != L'\\') return 0;
    return (wchar_t)towupper(s[0]);
}

std::wstring RootOf(wchar_t letter) { return std::wstring{letter, L':', L'\\'}; }

bool DriveOnline(wchar_t letter) {
    UINT t = GetDriveTypeW(RootOf(letter).c_str());
    return t != DRIVE_UNKNOWN && t != DRIVE_NO_ROOT_DIR;
}

void LogDiskFn(Call &k) {
    wchar_t d = DriveLetter(WArg(k, 1));
    if (!d) return k.Fail(msg::LogDiskIllegal);
    if (!DriveOnline(d)) return k.Fail(msg::LogDiskOffline);
    // The drive's own current directory, as the shell remembers it.
    wchar_t var[4] = {L'=', d, L':', 0}, dir[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(var, dir, MAX_PATH + 1);
    std::wstring target = n && n <= MAX_PATH ? std::wstring(dir, n) : RootOf(d);
    if (!SetCurrentDirectoryW(target.c_str()) && !SetCurrentDirectoryW(RootOf(d).c_str()))
        return k.Fail(msg::LogDiskOffline);
    k.SetInt(1);
}

void DiskExistFn(Call &k) {
    wchar_t d = DriveLetter(WArg(k, 1));
    if (!d) return k.Fail(msg::DiskExistBadArg);
    k.SetInt(DriveOnline(d) ? 1 : 0);
}

// DiskFree/DiskSize(list [, float]): summed over the drives of a list.
void DiskSpace(Call &k, bool freeSpace) {
    std::vector<std::wstring> drives;
    if (!SplitList(k, WArg(k, 1), drives)) return;
    uint64_t total = 0;
    for (const std::wstring &s : drives) {
        std::wstring root = DriveLetter(s) ? RootOf(DriveLetter(s)) : WithSlash(s);
        ULARGE_INTEGER avail{}, size{};
        if (!GetDiskFreeSpaceExW(root.c_str(), &avail, &size, nullptr)) continue;
        total += freeSpace ? avail.QuadPart : size.QuadPart;
    }
    if (k.OptInt(2, 0) || total > 0x7FFFFFFF) k.SetFloat((double)total);
    else k.SetInt((int32_t)total);
}
void DiskFreeFn(Call &k) { DiskSpace(k, true); }
void DiskSizeFn(Call &k) { DiskSpace(k, false); }

// DiskInfo(drive, request): 1 sectors per cluster, 2 bytes per sector,
// 3 free clusters, 4 total clusters.
void DiskInfoFn(Call &k) {
    wchar_t d = DriveLetter(WArg(k, 1));
    if (!d) return k.Fail(msg::DiskInfoBadDrive);
    int32_t r = k.Int(2);
    if (r < 1 || r > 4) return k.Fail(msg::DiskInfoBadRequest);
    DWORD v[4];
    if (!GetDiskFreeSpaceW(RootOf(d).c_str(), &v[0], &v[1], &v[2], &v[3])) return k.Fail(msg::DiskInfoFailed);
    k.SetInt((int32_t)v[r - 1]);
}

// DiskVolInfo(root, request): 1 volume label, 2 file-system name, 3 serial
// number "XXXX-XXXX", 4 longest name part, 5 file-system flags.
void DiskVolInfoFn(Call &k) {
    std::wstring root = WArg(k, 1);
    if (DriveLetter(root)) root = RootOf(DriveLetter(root));
    if (root.size() < 3 || root.back() != L'\\') return k.Fail(msg::DiskVolInfoBadRoot);
    int32_t r = k.Int(2);
    if (r < 1 || r > 5) return k.Fail(msg::DiskVolInfoBadRequest);
    wchar_t label[MAX_PATH + 1] = L"", fs[MAX_PATH + 1] = L"";
    DWORD serial = 0, maxLen = 0, flags = 0;
    if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, &maxLen, &flags, fs, MAX_PATH + 1))
        return k.Fail(msg::DiskVolInfoFailed);
    switch (r) {
    case 1: SetWResult(k, label); break;
    case 2: SetWResult(k, fs); break;
    case 3: {
        wchar_t buf[16];
        swprintf(buf, 16, L"%04lX-%04lX", (unsigned long)(serial >> 16), (unsigned long)(serial & 0xFFFF));
        SetWResult(k, buf);
        break;
    }
    case 4: k.SetInt((int32_t)maxLen); break;
    default: k.SetInt((int32_t)flags); break;
    }
}

// DiskScan(types): the drives ("C:") whose type is in the mask: 1 removable,
// 2 fixed, 4 network, 8 CD-ROM, 16 RAM disk; joined by the list delimiter.
void DiskScanFn(Call &k) {
    int32_t mask = k.Int(1);
    DWORD present = GetLogicalDrives();
    std::wstring out;
    for (int i = 0; i < 26; ++i) {
        if (!(present & (1u << i))) continue;
        wchar_t letter = (wchar_t)(L'A' + i);
        int bit;
        switch (GetDriveTypeW(RootOf(letter).c_str())) {
        case DRIVE_REMOVABLE: bit = 1; break;
        case DRIVE_FIXED: bit = 2; break;
        case DRIVE_REMOTE: bit = 4; break;
        case DRIVE_CDROM: bit = 8; break;
        case DRIVE_RAMDISK: bit = 16; break;
        default: bit = 0; break;
        }
        if (!(mask & bit)) continue;
        if (!out.empty()) out += Files(k.c).wdelim;
        out += letter;
        out += L':';
    }
    SetWResult(k, out);
}

// --- the rest

void FileCreateTempFn(Call &k) {
    wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (!n || n > MAX_PATH) return k.Fail(msg::FileCreateTempNoPath);
    std::wstring prefix = WArg(k, 1);
    if (!GetTempFileNameW(dir, prefix.c_str(), 0, name)) return k.Fail(msg::FileCreateTempFailed);
    SetWResult(k, name);
}

// FileVerInfo(file, language, name): a string of the file's version
// resource; `language` is the hex language and code page ("040904B0"),
// empty for the file's first; "" when the file has no such string.
void FileVerInfoFn(Call &k) {
    std::wstring file = WArg(k, 1), lang = WArg(k, 2), name = WArg(k, 3);
    DWORD ignore = 0, size = GetFileVersionInfoSizeW(file.c_str(), &ignore);
    if (!size) return (void)SetWResult(k, L"");
    std::vector<uint8_t> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return (void)SetWResult(k, L"");
    if (lang.empty()) {
        struct Pair {
            WORD lang, cp;
        } *pairs = nullptr;
        UINT len = 0;
        if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", (void **)&pairs, &len) && len >= sizeof(Pair)) {
            wchar_t buf[16];
            swprintf(buf, 16, L"%04X%04X", pairs[0].lang, pairs[0].cp);
            lang = buf;
        } else {
            lang = L"040904B0";
        }
    }
    std::wstring query = L"\\StringFileInfo\\" + lang + L"\\" + name;
    wchar_t *value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), query.c_str(), (void **)&value, &len) || !value) return (void)SetWResult(k, L"");
    SetWResult(k, std::wstring(value, len && !value[len - 1] ? len - 1 : len));
}

// InstallFile(source, target, folder, deleteSource, flags): copies a file to
// its place (a target without a folder goes to `folder`), replacing an
// older copy; `deleteSource` removes the source afterwards.
void InstallFileFn(Call &k) {
    std::wstring source = WArg(k, 1), target = WArg(k, 2), folder = WArg(k, 3);
    if (!IsFile(source)) return k.Fail(msg::FileCopyFromFailed);
    if (FolderOf(target).empty() && !folder.empty()) target = WithSlash(folder) + target;
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        RecordSystemError(k.c, "CopyFile", GetLastError());
        return k.Fail(msg::FileCopyFailed);
    }
    if (k.Int(4)) DeleteFileW(source.c_str());
    k.SetInt(1);
}

// FileNameEval1(name, mask): the name the mask gives (as FileMapName does
// it, the name part only); FileNameEval2 keeps the folder of `name`.
void NameEval(Call &k, bool withFolder) {
    std::wstring name = WArg(k, 1), mask = WArg(k, 2);
    std::wstring mapped = MapName(NameOf(name), NameOf(mask));
    if (mapped.empty()) return k.Fail(msg::FileMapNameFailed);
    SetWResult(k, withFolder ? FolderOf(name) + mapped : mapped);
}
void FileNameEval1Fn(Call &k) { NameEval(k, false); }
void FileNameEval2Fn(Call &k) { NameEval(k, true); }

const FamilyRow kRows[] = {
    {kw::dirmake, DirMakeFn, kLendsArguments},
    {kw::dirremove, DirRemoveFn, kLendsArguments},
    {kw::dirchange, DirChangeFn, kLendsArguments},
    {kw::dirget, DirGetFn},
    {kw::dirhome, DirHomeFn},
    {kw::dirwindows, DirWindowsFn},
    {kw::dirrename, DirRenameFn, kLendsArguments},
    {kw::dirsize, DirSizeFn, kLendsArguments},
    {kw::logdisk, LogDiskFn, kLendsArguments},
    {kw::diskexist, DiskExistFn, kLendsArguments},
    {kw::diskfree, DiskFreeFn, kLendsArguments},
    {kw::disksize, DiskSizeFn, kLendsArguments},
    {kw::diskinfo, DiskInfoFn, kLendsArguments},
    {kw::diskvolinfo, DiskVolInfoFn, kLendsArguments},
    {kw::diskscan, DiskScanFn},
    {kw::filecreatetemp, FileCreateTempFn, kLendsArguments},
    {kw::fileverinfo, FileVerInfoFn, kLendsArguments},
    {kw::installfile, InstallFileFn, kLendsArguments},
    {kw::filenameeval1, FileNameEval1Fn, kLendsArguments},
    {kw::filenameeval2, FileNameEval2Fn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(files_dirs, FamilyDef("files_dirs").Rows(kRows));

}  // namespace vorel
