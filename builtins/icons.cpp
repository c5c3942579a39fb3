// Icons of program files and icon files.
//   IconInfo(file, request)           0: how many icons; n: the images of icon n
//   IconExtract(file, iconfile, index) writes icon `index` as an icon file
//   IconReplace(file, iconfile [, index]) replaces icon `index` of a program
//   IconArrange()                     arranges the desktop's icons
// A file is read as an icon file (one icon of one or more images) or as a
// program or library (its icon groups, in the order the file lists them).
// Icons are counted from 0 in IconExtract and IconReplace, as the system's
// icon extraction counts them (a negative index names the group whose
// resource number is its absolute value), and from 1 in IconInfo, whose
// request 0 is the count.
#include "kit.h"
#include "files.h"
#include <commctrl.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

const LPCWSTR kRtIcon = MAKEINTRESOURCEW(3), kRtGroupIcon = MAKEINTRESOURCEW(14);

#pragma pack(push, 2)
struct IconDirHeader {  // the head of an icon file and of an icon group
    WORD reserved;
    WORD type;  // 1 for icons
    WORD count;
};
struct IconFileEntry {  // an image in an icon file
    BYTE width, height, colors, reserved;
    WORD planes, bits;
    DWORD size, offset;
};
struct IconGroupEntry {  // an image in an icon group resource
    BYTE width, height, colors, reserved;
    WORD planes, bits;
    DWORD size;
    WORD id;  // the image's RT_ICON resource number
};
#pragma pack(pop)
static_assert(sizeof(IconDirHeader) == 6 && sizeof(IconFileEntry) == 16 && sizeof(IconGroupEntry) == 14);

struct IconImage {
    IconFileEntry entry{};  // offset unused
    std::string data;
};

struct IconGroup {
    WORD id = 0;             // resource number, 0 for a named group or an icon file
    std::wstring name;       // resource name of a named group
    WORD lang = 0;
    std::vector<WORD> imageIds;  // RT_ICON numbers of a program's group
    std::vector<IconImage> images;
};

struct IconSource {
    bool program = false;
    std::vector<IconGroup> groups;
    WORD maxImageId = 0;  // the highest RT_ICON number in a program
};

// The largest icon file read (icon files are a few hundred kilobytes).
constexpr LONGLONG kMaxIconFile = 64ll << 20;

// What a file holds: its first bytes tell a program ("MZ") from an icon
// file, which is then read whole.
enum class FileKind { Unreadable, Program, Other };

FileKind ReadFileStart(const std::wstring &name, std::string &whole) {
    HANDLE f = name.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return FileKind::Unreadable;
    FileKind kind = FileKind::Unreadable;
    char start[2] = {};
    DWORD got = 0;
    LARGE_INTEGER size{};
    if (ReadFile(f, start, 2, &got, nullptr) && got == 2 && start[0] == 'M' && start[1] == 'Z') {
        kind = FileKind::Program;
    } else if (GetFileSizeEx(f, &size) && size.QuadPart <= kMaxIconFile &&
               SetFilePointer(f, 0, nullptr, FILE_BEGIN) == 0) {
        whole.resize((size_t)size.QuadPart);
        if (whole.empty() || (ReadFile(f, whole.data(), (DWORD)whole.size(), &got, nullptr) && got == whole.size()))
            kind = FileKind::Other;
    }
    CloseHandle(f);
    return kind;
}

// An icon file: a header, its entries, and each image where its entry says,
// every part inside the file.
bool ParseIconFile(const std::string &bytes, IconGroup &group) {
    if (bytes.size() < sizeof(IconDirHeader)) return false;
    IconDirHeader head;
    memcpy(&head, bytes.data(), sizeof head);
    if (head.reserved != 0 || head.type != 1 || head.count == 0) return false;
    size_t entriesEnd = sizeof head + (size_t)head.count * sizeof(IconFileEntry);
    if (entriesEnd > bytes.size()) return false;
    for (WORD i = 0; i < head.count; ++i) {
        IconImage img;
        memcpy(&img.entry, bytes.data() + sizeof head + i * sizeof(IconFileEntry), sizeof img.entry);
        if (img.entry.size == 0 || img.entry.offset < entriesEnd || img.entry.offset > bytes.size() ||
            img.entry.size > bytes.size() - img.entry.offset)
            return false;
        img.data = bytes.substr(img.entry.offset, img.entry.size);
        group.images.push_back(std::move(img));
    }
    return true;
}

BOOL CALLBACK CollectGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    auto *groups = reinterpret_cast<std::vector<IconGroup> *>(param);
    IconGroup g;
    if (IS_INTRESOURCE(name)) g.id = (WORD)(UINT_PTR)name;
    else g.name = name;
    groups->push_back(std::move(g));
    return TRUE;
}

BOOL CALLBACK CollectLang(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR param) {
    *reinterpret_cast<WORD *>(param) = lang;
    return FALSE;  // the first language is the group's
}

BOOL CALLBACK MaxImageId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    WORD &max = *reinterpret_cast<WORD *>(param);
    if (IS_INTRESOURCE(name)) max = std::max(max, (WORD)(UINT_PTR)name);
    return TRUE;
}

LPCWSTR GroupName(const IconGroup &g) { return g.name.empty() ? MAKEINTRESOURCEW(g.id) : g.name.c_str(); }

bool ResourceBytes(HMODULE m, LPCWSTR type, LPCWSTR name, WORD lang, std::string &out) {
    HRSRC r = FindResourceExW(m, type, name, lang);
    if (!r) r = FindResourceW(m, name, type);
    HGLOBAL h = r ? LoadResource(m, r) : nullptr;
    const void *p = h ? LockResource(h) : nullptr;
    if (!p) return false;
    out.assign(static_cast<const char *>(p), SizeofResource(m, r));
    return true;
}

// A program's icon groups with their images, read as data (nothing of it runs).
bool ParseProgram(const std::wstring &name, IconSource &src) {
    HMODULE m = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!m) m = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return false;
    src.program = true;
    EnumResourceNamesW(m, kRtGroupIcon, CollectGroup, reinterpret_cast<LONG_PTR>(&src.groups));
    EnumResourceNamesW(m, kRtIcon, MaxImageId, reinterpret_cast<LONG_PTR>(&src.maxImageId));
    for (auto &g : src.groups) {
        EnumResourceLanguagesW(m, kRtGroupIcon, GroupName(g), CollectLang,
                               reinterpret_cast<LONG_PTR>(&g.lang));
        std::string dir;
        if (!ResourceBytes(m, kRtGroupIcon, GroupName(g), g.lang, dir) ||
            dir.size() < sizeof(IconDirHeader))
            continue;
        IconDirHeader head;
        memcpy(&head, dir.data(), sizeof head);
        size_t n = std::min<size_t>(head.count, (dir.size() - sizeof head) / sizeof(IconGroupEntry));
        for (size_t i = 0; i < n; ++i) {
            IconGroupEntry e;
            memcpy(&e, dir.data() + sizeof head + i * sizeof e, sizeof e);
            IconImage img;
            if (!ResourceBytes(m, kRtIcon, MAKEINTRESOURCEW(e.id), g.lang, img.data)) continue;
            img.entry = {e.width, e.height, e.colors, 0, e.planes, e.bits, (DWORD)img.data.size(), 0};
            g.imageIds.push_back(e.id);
            g.images.push_back(std::move(img));
        }
    }
    FreeLibrary(m);
    return true;
}

// Reads the icons of an icon file or a program; false when the file cannot
// be read or is neither.
bool ReadIcons(const std::wstring &name, IconSource &src) {
    std::string bytes;
    switch (ReadFileStart(name, bytes)) {
    case FileKind::Program: return ParseProgram(name, src);
    case FileKind::Other: break;
    default: return false;
    }
    IconGroup g;
    if (!ParseIconFile(bytes, g)) return false;
    src.groups.push_back(std::move(g));
    return true;
}

// The group an IconExtract or IconReplace index names, or null.
IconGroup *GroupAt(IconSource &src, int32_t index) {
    if (index >= 0) return (size_t)index < src.groups.size() ? &src.groups[(size_t)index] : nullptr;
    for (auto &g : src.groups)
        if (g.name.empty() && (int32_t)g.id == -index) return &g;
    return nullptr;
}

std::string IconFileBytes(const IconGroup &g) {
    IconDirHeader head{0, 1, (WORD)g.images.size()};
    std::string out(reinterpret_cast<const char *>(&head), sizeof head);
    DWORD offset = (DWORD)(sizeof head + g.images.size() * sizeof(IconFileEntry));
    for (const auto &img : g.images) {
        IconFileEntry e = img.entry;
        e.size = (DWORD)img.data.size();
        e.offset = offset;
        offset += e.size;
        out.append(reinterpret_cast<const char *>(&e), sizeof e);
    }
    for (const auto &img : g.images) out += img.data;
    return out;
}

// The colour depth of an image: its entry's, else the bitmap header's.
int ImageBits(const IconImage &img) {
    if (img.entry.bits) return img.entry.bits;
    if (img.data.size() >= sizeof(BITMAPINFOHEADER) && img.data.compare(0, 4, "\x89PNG") != 0) {
        BITMAPINFOHEADER bih;
        memcpy(&bih, img.data.data(), sizeof bih);
        return bih.biBitCount;
    }
    return 0;
}

// IconInfo(file, request): 0 the number of icons; n (from 1) the images of
// icon n as "width height bits", tab-delimited (256 for a width or height
// stored as 0).
void IconInfoFn(Call &k) {
    int32_t request = k.Int(2);
    if (request < 0) return k.ArgFail(2, msg::InvalidValue);
    IconSource src;
    if (!ReadIcons(WArg(k, 1), src)) return k.Fail(msg::IconReadFailed);
    if (request == 0) return k.SetInt((int32_t)src.groups.size());
    if ((size_t)request > src.groups.size()) return k.ArgFail(2, msg::IconNotFound);
    std::wstring out;
    for (const auto &img : src.groups[(size_t)request - 1].images) {
        if (!out.empty()) out += L'\t';
        out += std::to_wstring(img.entry.width ? img.entry.width : 256) + L' ' +
               std::to_wstring(img.entry.height ? img.entry.height : 256) + L' ' + std::to_wstring(ImageBits(img));
    }
    SetWResult(k, out);
}

// IconExtract(file, iconfile, index): writes the icon as an icon file with
// all its images; returns the number of images written.
void IconExtractFn(Call &k) {
    std::wstring target = WArg(k, 2);
    IconSource src;
    if (!ReadIcons(WArg(k, 1), src)) return k.Fail(msg::IconReadFailed);
    IconGroup *g = GroupAt(src, k.Int(3));
    if (!g || g->images.empty()) return k.ArgFail(3, msg::IconNotFound);
    std::string bytes = IconFileBytes(*g);
    HANDLE f = target.empty() ? INVALID_HANDLE_VALUE
                              : CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return k.Fail(msg::IconWriteFailed);
    DWORD done = 0;
    bool ok = WriteFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr) && done == bytes.size();
    CloseHandle(f);
    if (!ok) {
        DeleteFileW(target.c_str());
        return k.Fail(msg::IconWriteFailed);
    }
    k.SetInt((int32_t)g->images.size());
}

// IconReplace(program, iconfile, index): icon `index` of the program (the
// first when not given) gets the images of the first icon of `iconfile`;
// a program without icons gets it as its icon 1. The images the old icon
// alone used are removed. A read-only program is not changed. Returns 1.
void IconReplaceFn(Call &k) {
    std::wstring program = WArg(k, 1);
    int32_t index = k.OptInt(3, 0);
    IconSource icons, target;
    if (!ReadIcons(WArg(k, 2), icons) || icons.groups.empty() || icons.groups[0].images.empty())
        return k.Fail(msg::IconReadFailed);
    if (!ReadIcons(program, target) || !target.program) return k.Fail(msg::IconReadFailed);
    IconGroup added;
    IconGroup *g = GroupAt(target, index);
    if (!g && target.groups.empty() && index == 0) {
        added.id = 1;
        g = &added;
    }
    if (!g) return k.ArgFail(3, msg::IconNotFound);
    const std::vector<IconImage> &images = icons.groups[0].images;
    if (images.size() > 0xFFFF || target.maxImageId > 0xFFFF - images.size()) return k.Fail(msg::IconWriteFailed);
    // A read-only program stays as it is, whatever rights the process has.
    DWORD attrs = GetFileAttributesW(program.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_READONLY)) return k.Fail(msg::IconWriteFailed);
    HANDLE h = BeginUpdateResourceW(program.c_str(), FALSE);
    if (!h) return k.Fail(msg::IconWriteFailed);
    bool ok = true;
    for (WORD id : g->imageIds) {
        bool shared = false;
        for (const auto &other : target.groups)
            if (&other != g && std::find(other.imageIds.begin(), other.imageIds.end(), id) != other.imageIds.end())
                shared = true;
        if (!shared) UpdateResourceW(h, kRtIcon, MAKEINTRESOURCEW(id), g->lang, nullptr, 0);
    }
    IconDirHeader head{0, 1, (WORD)images.size()};
    std::string dir(reinterpret_cast<const char *>(&head), sizeof head);
    WORD next = target.maxImageId;
    for (const auto &img : images) {
        ++next;
        IconGroupEntry e{img.entry.width, img.entry.height, img.entry.colors, 0, img.entry.planes,
                         (WORD)ImageBits(img), (DWORD)img.data.size(), next};
        dir.append(reinterpret_cast<const char *>(&e), sizeof e);
        ok = ok && UpdateResourceW(h, kRtIcon, MAKEINTRESOURCEW(next), g->lang,
                                   const_cast<char *>(img.data.data()), (DWORD)img.data.size());
    }
    ok = ok && UpdateResourceW(h, kRtGroupIcon, GroupName(*g), g->lang, dir.data(), (DWORD)dir.size());
    if (!EndUpdateResourceW(h, !ok) || !ok) return k.Fail(msg::IconWriteFailed);
    k.SetInt(1);
}

// IconArrange(): arranges the minimized windows on the desktop and the
// icons of the desktop's icon view; 1 when the desktop has an icon view
// (the shell's), else 0. The view is asked with a time-out, so a shell
// that does not answer cannot hold the script.
void IconArrangeFn(Call &k) {
    ArrangeIconicWindows(GetDesktopWindow());
    HWND shell = FindWindowW(L"Progman", nullptr);
    HWND view = shell ? FindWindowExW(shell, nullptr, L"SHELLDLL_DefView", nullptr) : nullptr;
    HWND list = view ? FindWindowExW(view, nullptr, L"SysListView32", nullptr) : nullptr;
    if (!list) return k.SetInt(0);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(list, LVM_ARRANGE, LVA_DEFAULT, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    k.SetInt(1);
}

const FamilyRow kRows[] = {
    {kw::iconinfo, IconInfoFn, kLendsArguments},
    {kw::iconextract, IconExtractFn, kLendsArguments},
    {kw::iconreplace, IconReplaceFn, kLendsArguments},
    {kw::iconarrange, IconArrangeFn},
};

}  // namespace

VOREL_FAMILY(icons, FamilyDef("icons").Rows(kRows));

}  // namespace vorel
