// Copying, moving, appending, renaming and deleting files named by lists:
//   FileCopy(from, to, warning)   FileCopyAttr(from, to, warning, attributes)
//   FileMove(from, to, warning)   FileMoveAttr(from, to, warning, attributes)
//   FileAppend(from, to)   FileDelete(list)   FileRename(from, to)
//   FileMapName(name, mask)
// and the overwrite confirmation dialog (OverwriteProc, OverwriteProcW).
//
// A move replaces its target in one step (the target survives a move that
// fails) and does nothing to a file moved onto itself; an append refuses to
// append a file to itself.
#include "files.h"
#include "console.h"
#include "messages.h"
#include <algorithm>
#include <cstring>
#include <cwctype>

namespace vorel {

using namespace files;

namespace {

// Overwrite answers.
enum Answer : int {
    // Means no answer for all is in force yet, so the next existing target prompts the user.
    kAsk = 0,
    kOverwrite = 1,
    kNewer = 2,
    kOlder = 3,
    kSkip = 4,
    // The answers from 101 up apply to every later file of the same call. Step keeps them in
    // Transfer::forAll.
    kOverwriteAll = 101,
    kNewerAll = 102,
    kOlderAll = 103,
    // Cancel is above the range that Step treats as answers, so it falls to the default case and
    // fails the call with UserCancel.
    kCancel = 104,
};

// The dialog's buttons: control id kButtonBase + answer.
constexpr int kButtonBase = 1000;
// The answer an unattended run takes: nothing is replaced without a person.
constexpr int kDefaultAnswer = kSkip;

struct FileFacts {
    // This stays false both for a missing path and for a directory.
    bool exists = false;
    FILETIME written{};
    uint64_t size = 0;
};

FileFacts FactsOf(const std::wstring &p) {
    FileFacts f;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d) && !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        f.exists = true;
        f.written = d.ftLastWriteTime;
        // Joins the two halves of the size into one 64-bit value.
        f.size = (uint64_t)d.nFileSizeHigh << 32 | d.nFileSizeLow;
    }
    return f;
}

// "name  date time  N bytes" as the dialog shows a file.
std::wstring Describe(const std::wstring &path, const FileFacts &f) {
    FILETIME local;
    SYSTEMTIME st;
    FileTimeToLocalFileTime(&f.written, &local);
    FileTimeToSystemTime(&local, &st);
    wchar_t date[80] = L"", time[80] = L"";
    // When the short date format fails, the date is written again with the fixed picture "M/d/yy".
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 80))
        GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, L"M/d/yy", date, 80);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 80);
    // The dialog gets two lines, for example the path, then "<date> <time>  1234 bytes".
    return path + L"\n" + date + L" " + time + L"  " + std::to_wstring(f.size) + L" bytes";
}

std::wstring MessageW(Context *c, unsigned id) { return ToWide(c, Message(c, id)); }

// --- the dialog, an in-memory template

struct DialogArgs {
    Context *c;
    std::wstring target, source;
};

void Put(std::vector<WORD> &t, WORD w) { t.push_back(w); }
void PutD(std::vector<WORD> &t, DWORD d) {
    // Dialog templates are little-endian, so the low word of a DWORD is stored first.
    t.push_back(LOWORD(d));
    t.push_back(HIWORD(d));
}
void PutS(std::vector<WORD> &t, const std::wstring &s) {
    // Each wide character goes in as one WORD, and a zero WORD ends the string.
    for (wchar_t ch : s) t.push_back((WORD)ch);
    t.push_back(0);
}
void Control(std::vector<WORD> &t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
             const std::wstring &text) {
    // Each control item must start on a DWORD boundary. Because the vector counts WORDs, an odd
    // count is padded with one zero word.
    if (t.size() % 2) t.push_back(0);
    PutD(t, style | WS_CHILD | WS_VISIBLE);
    PutD(t, 0);
    Put(t, (WORD)x);
    Put(t, (WORD)y);
    Put(t, (WORD)cx);
    Put(t, (WORD)cy);
    Put(t, id);
    // A 0xFFFF word means the class is given as a predefined atom instead of a name. 0x0080 is a
    // button and 0x0082 a static.
    Put(t, 0xFFFF);
    Put(t, cls);
    PutS(t, text);
    // The final zero word says the control has no creation data.
    Put(t, 0);
}

const struct {
    int answer;
    unsigned label;
} kButtons[] = {
    {kOverwrite, msg::DlgOverwrite}, {kOverwriteAll, msg::DlgOverwriteAll}, {kSkip, msg::DlgSkip},
    {kNewer, msg::DlgUseNewer},      {kNewerAll, msg::DlgUseNewerAll},     {kOlder, msg::DlgUseOlder},
    {kOlderAll, msg::DlgUseOlderAll}, {kCancel, msg::ButtonCancel},
};

std::vector<WORD> OverwriteTemplate(Context *c, const DialogArgs &a) {
    std::vector<WORD> t;
    PutD(t, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_SETFOREGROUND);
    PutD(t, 0);
    // This is the item count: 4 static texts plus 8 buttons, which must match the Control calls
    // below.
    Put(t, 4 + 8);
    Put(t, 0);
    Put(t, 0);
    // The width and height are in dialog units. The zero words that follow mean no menu and the
    // default dialog class, and the title comes next.
    Put(t, 316);
    Put(t, 118);
    Put(t, 0);
    Put(t, 0);
    PutS(t, MessageW(c, msg::DlgConfirmReplace));
    // DS_SETFONT requires a point size and typeface right after the title.
    Put(t, 8);
    PutS(t, L"MS Shell Dlg");
    Control(t, SS_LEFT, 6, 6, 300, 9, 0xFFFF, 0x0082, MessageW(c, msg::DlgReplaceFile));
    // The ids 200 and 201 are the texts describing the target and the source. SS_NOPREFIX keeps an
    // '&' in a path from being drawn as a mnemonic.
    Control(t, SS_LEFT | SS_NOPREFIX, 16, 16, 294, 20, 200, 0x0082, Describe(a.target, FactsOf(a.target)));
    Control(t, SS_LEFT, 6, 40, 300, 9, 0xFFFE, 0x0082, MessageW(c, msg::DlgWithFile));
    Control(t, SS_LEFT | SS_NOPREFIX, 16, 50, 294, 20, 201, 0x0082, Describe(a.source, FactsOf(a.source)));
    for (int i = 0; i < 8; ++i) {
        // This lays out four buttons per row. x is 6, 83, 160 or 237 and y is 78 or 96, so the
        // last column ends at 309, inside the 316-wide dialog.
        short x = (short)(6 + (i % 4) * 77), y = (short)(78 + (i / 4) * 18);
        // Only the button for kDefaultAnswer (Skip) is the default push button, so pressing Enter
        // skips.
        DWORD style = (kButtons[i].answer == kDefaultAnswer ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
        Control(t, style, x, y, 72, 14, (WORD)(kButtonBase + kButtons[i].answer), 0x0080,
                MessageW(c, kButtons[i].label));
    }
    return t;
}

}  // namespace

// The dialog procedure of the overwrite confirmation; ends with the answer.
extern "C" INT_PTR CALLBACK OverwriteProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: SetForegroundWindow(dialog); return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // Escape arrives as IDCANCEL (2), which lies outside the button id range, and is mapped to
        // cancel here.
        if (id == IDCANCEL) {
            EndDialog(dialog, kCancel);
            return TRUE;
        }
        // Ids 1001 to 1104 cover every button. The id minus the base is the answer the dialog
        // returns.
        if (id > kButtonBase && id <= kButtonBase + kCancel) {
            EndDialog(dialog, id - kButtonBase);
            return TRUE;
        }
        return FALSE;
    }
    // Closing the window through the system menu counts as cancel.
    case WM_CLOSE: EndDialog(dialog, kCancel); return TRUE;
    default: return FALSE;
    }
}

extern "C" INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Forwards unchanged to the wide procedure, so both names behave alike.
    return OverwriteProcW(dialog, message, wParam, lParam);
}

namespace {

int AskOverwrite(Context *c, const std::wstring &target, const std::wstring &source) {
    DialogArgs a{c, target, source};
    // With no user present, the question and both files are written to the console. The Skip label
    // is shown as the answer, and the file is skipped.
    if (Unattended(c)) {
        std::wstring text = MessageW(c, msg::DlgReplaceFile) + L"\n" + Describe(target, FactsOf(target)) + L"\n" +
                            MessageW(c, msg::DlgWithFile) + L"\n" + Describe(source, FactsOf(source));
        std::wstring answer = MessageW(c, msg::DlgSkip);
        // Removes the '&' mnemonic markers from the button label before it is printed.
        answer.erase(std::remove(answer.begin(), answer.end(), L'&'), answer.end());
        ConsoleBox(c, Message(c, msg::DlgConfirmReplace), Utf8(text.c_str()), Utf8(answer.c_str()));
        return kDefaultAnswer;
    }
    if (c->sounds) MessageBeep(MB_ICONEXCLAMATION);
    std::vector<WORD> tpl = OverwriteTemplate(c, a);
    INT_PTR r = DialogBoxIndirectParamW(g_module, reinterpret_cast<const DLGTEMPLATE *>(tpl.data()), c->ownerWindow,
                                        OverwriteProcW, 0);
    // A dialog that fails returns -1 and is treated as cancel. So is a return of 0, which no
    // button produces.
    if (r <= 0) return kCancel;
    return (int)r;
}

// Whether the files are one and the same (names, case or short names aside).
bool SameFile(const std::wstring &a, const std::wstring &b) {
    // Opening with no access rights, full sharing and backup semantics lets files in use, and
    // directories, still be compared.
    HANDLE ha = OpenFile(a, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS);
    if (ha == INVALID_HANDLE_VALUE) return false;
    HANDLE hb = OpenFile(b, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS);
    bool same = false;
    if (hb != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION ia, ib;
        if (GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib))
            same = ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
                   ia.nFileIndexLow == ib.nFileIndexLow;
        CloseHandle(hb);
    }
    CloseHandle(ha);
    // When either path cannot be opened, the check falls back to a case-insensitive comparison of
    // the full paths.
    if (!same) same = _wcsicmp(FullPath(a).c_str(), FullPath(b).c_str()) == 0;
    return same;
}

// The free space of the drive or share that holds `path`.
bool FreeSpace(const std::wstring &path, uint64_t &free) {
    std::wstring folder = FolderOf(FullPath(path));
    ULARGE_INTEGER avail;
    // The first output is the free space available to the calling user, which can be less than the
    // volume's total free space.
    if (!GetDiskFreeSpaceExW(folder.c_str(), &avail, nullptr, nullptr)) return false;
    free = avail.QuadPart;
    return true;
}

enum class Op { Copy, Move, Append };

struct Transfer {
    Op op;
    bool warning;
    std::wstring attributes;
    // The Transfer is passed by reference to every Step of a call, so an answer for all chosen on
    // one file carries over to the rest.
    int forAll = kAsk;  // an answer "for all" in force
};

unsigned FromFailed(Op op) {
    return op == Op::Copy ? msg::FileCopyFromFailed : op == Op::Move ? msg::FileMoveFromFailed : msg::FileAppendFromFailed;
}
unsigned NoSpace(Op op) {
    return op == Op::Copy ? msg::FileCopyNoSpace : op == Op::Move ? msg::FileMoveNoSpace : msg::FileAppendNoSpace;
}

// The target of one source: `to` completed and mapped through its mask.
std::wstring TargetFor(Context *c, const std::wstring &source, std::wstring to) {
    (void)c;
    // A target that names only a drive or folder, ending in ':', '\' or '/', or that is an
    // existing directory, is given the mask "*.*". Every source then keeps its mapped name there.
    if (!HasWildcards(to) && !to.empty() && (to.back() == L':' || to.back() == L'\\' || to.back() == L'/'))
        to += L"*.*";
    else if (IsDirectory(to))
        to += L"\\*.*";
    std::wstring mapped = MapName(NameOf(source), NameOf(to));
    // An empty mapping means the mask produced no name, and the caller reports FileMapNameFailed.
    if (mapped.empty()) return {};
    std::wstring full = FullPath(FolderOf(to) + mapped);
    // If FullPath fails, the folder and mapped name are used joined as they stand.
    return full.empty() ? FolderOf(to) + mapped : full;
}

// Whether a name is a device ("NUL", "CON", "PRN", "AUX", "COM1".."COM9",
// "LPT1".."LPT9", an extension or a trailing ":" aside).
bool IsDeviceName(std::wstring name) {
    // Anything from the first '.' or ':' on is ignored, so "com1.txt" and "LPT2:" both count as
    // devices.
    size_t dot = name.find_first_of(L".:");
    if (dot != std::wstring::npos) name.resize(dot);
    for (wchar_t &ch : name) ch = (wchar_t)towupper(ch);
    if (name == L"NUL" || name == L"CON" || name == L"PRN" || name == L"AUX") return true;
    // Only one digit from 1 to 9 counts, so "COM10" is not a device.
    return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
           name[3] >= L'1' && name[3] <= L'9';
}

// The port copy: the source's bytes written to an open device.
// Copies what is left of `in` to `out`, `chunk` bytes at a time; false on
// a failed read or a short write.
bool CopyStream(HANDLE in, HANDLE out, size_t chunk) {
    std::vector<uint8_t> buf(chunk);
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, buf.data(), (DWORD)buf.size(), &got, nullptr)) return false;
        // A read of zero bytes is the end of the input and counts as success.
        if (!got) return true;
        if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) return false;
    }
}

bool CopyToPort(const std::wstring &source, const std::wstring &device) {
    HANDLE in = OpenFile(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (in == INVALID_HANDLE_VALUE) return false;
    std::wstring name = device;
    size_t cut = name.find_first_of(L".:");
    if (cut != std::wstring::npos) name.resize(cut);
    // The device is opened through the "\\.\" prefix without sharing, which reaches the port
    // itself rather than a file of that name.
    HANDLE out = OpenFile(L"\\\\.\\" + name, GENERIC_WRITE, 0, OPEN_EXISTING);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return false;
    }
    bool ok = CopyStream(in, out, 64 * 1024);
    CloseHandle(in);
    CloseHandle(out);
    return ok;
}

bool AppendBytes(Call &k, const std::wstring &source, const std::wstring &target) {
    HANDLE in = OpenFile(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (in == INVALID_HANDLE_VALUE) {
        k.Fail(msg::FileAppendFromFailed);
        return false;
    }
    // OPEN_ALWAYS creates the target when it is missing, so appending to a new name copies the
    // source.
    HANDLE out = OpenFile(target, GENERIC_WRITE, 0, OPEN_ALWAYS);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        k.Fail(msg::FileAppendToFailed);
        return false;
    }
    // Writes start at the current end, so the existing bytes are kept. After a failed write, the
    // bytes already appended stay.
    SetFilePointer(out, 0, nullptr, FILE_END);
    bool ok = CopyStream(in, out, 256 * 1024);
    CloseHandle(in);
    CloseHandle(out);
    if (!ok) k.Fail(msg::FileAppendIoError);
    return ok;
}

// One file of a copy, move or append.
bool Step(Call &k, Transfer &t, const std::wstring &source, const std::wstring &to) {
    Context *c = k.c;
    // Only copies can go to a device. A move or append to a device name is handled as an ordinary
    // file target.
    if (t.op == Op::Copy && IsDeviceName(NameOf(to))) {
        if (!IsFile(source)) {
            k.Fail(msg::FileCopyFromFailed);
            return false;
        }
        if (!CopyToPort(source, NameOf(to))) {
            RecordSystemError(c, "CopyFile", GetLastError());
            k.Fail(msg::FileCopyFailed);
            return false;
        }
        return true;
    }
    std::wstring target = TargetFor(c, source, to);
    if (target.empty()) {
        k.Fail(msg::FileMapNameFailed);
        return false;
    }
    FileFacts src = FactsOf(source);
    if (!src.exists) {
        k.Fail(FromFailed(t.op));
        return false;
    }
    FileFacts dst = FactsOf(target);
    // Only an existing target can be the same file as the source.
    bool same = dst.exists && SameFile(source, target);
    if (t.op == Op::Append) {
        if (same) {
            k.Fail(msg::FileAppendToFailed);
            return false;
        }
    } else if (same) {
        // A file copied or moved onto itself stays as it is (a move may
        // change the case of its name).
        if (t.op == Op::Move && FullPath(source) != target) MoveFileExW(source.c_str(), target.c_str(), 0);
        return true;
    } else if (dst.exists && t.warning) {
        // An answer for all that is in force skips the dialog. Only the three for-all answers are
        // remembered, while single answers apply to this file alone.
        int answer = t.forAll;
        if (answer == kAsk) {
            answer = AskOverwrite(c, target, source);
            if (answer == kOverwriteAll || answer == kNewerAll || answer == kOlderAll) t.forAll = answer;
        }
        // Equal times count as the source being newer.
        long cmp = CompareFileTime(&src.written, &dst.written);
        bool sourceNewer = cmp >= 0;
        switch (answer) {
        case kOverwrite:
        case kOverwriteAll: break;
        case kSkip: return true;
        case kNewer:
        case kNewerAll:
            if (!sourceNewer) return true;
            break;
        case kOlder:
        case kOlderAll:
            if (sourceNewer) return true;
            break;
        // Cancel, or any value that is not a known answer, stops the whole transfer with
        // UserCancel.
        default: k.Fail(msg::UserCancel); return false;
        }
    }
    // Room for the bytes that are added: a move within one volume adds none.
    uint64_t need = t.op == Op::Append ? src.size : dst.exists ? (src.size > dst.size ? src.size - dst.size : 0) : src.size;
    // A move whose source has a drive letter matching the target's first character is treated as a
    // rename within the volume, so it needs no room.
    if (t.op == Op::Move && toupper(source[0]) == toupper(target[0]) && source[1] == L':') need = 0;
    uint64_t free = 0;
    // When the free space cannot be read, the check is skipped and the operation is attempted.
    if (need && FreeSpace(target, free) && free < need) {
        k.Fail(NoSpace(t.op));
        return false;
    }
    switch (t.op) {
    case Op::Copy:
        if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
            RecordSystemError(c, "CopyFile", GetLastError());
            k.Fail(msg::FileCopyFailed);
            return false;
        }
        break;
    case Op::Move:
        // One step: the target is replaced only when the move succeeds.
        if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            RecordSystemError(c, "MoveFile", GetLastError());
            k.Fail(msg::FileMoveFailed);
            return false;
        }
        break;
    case Op::Append:
        if (!AppendBytes(k, source, target)) return false;
        break;
    }
    // The attribute text is applied only after a successful transfer, and a failure to apply it
    // does not fail the call.
    if (!t.attributes.empty()) SetAttributesByText(target, t.attributes);
    return true;
}

void Transfers(Call &k, Op op, bool warning, const std::wstring &attributes) {
    Context *c = k.c;
    // A call that asks for confirmation is refused in the background before any file is expanded
    // or touched.
    if (warning && c->background) return k.Fail(msg::WarningInBackground);
    std::vector<std::wstring> sources;
    if (!ExpandList(k, WArg(k, 1), true, false, sources)) return;
    Transfer t{op, warning, attributes};
    std::wstring to = WArg(k, 2);
    for (const std::wstring &s : sources)
        if (!Step(k, t, s, to)) return;
    k.SetInt(1);
}

void FileCopyFn(Call &k) { Transfers(k, Op::Copy, k.Int(3) != 0, L""); }
void FileCopyAttrFn(Call &k) { Transfers(k, Op::Copy, k.Int(3) != 0, WArg(k, 4)); }
void FileMoveFn(Call &k) { Transfers(k, Op::Move, k.Int(3) != 0, L""); }
void FileMoveAttrFn(Call &k) { Transfers(k, Op::Move, k.Int(3) != 0, WArg(k, 4)); }
void FileAppendFn(Call &k) { Transfers(k, Op::Append, false, L""); }

void FileDeleteFn(Call &k) {
    std::vector<std::wstring> files;
    // This expansion uses the same flags as FileSize.
    if (!ExpandList(k, WArg(k, 1), true, true, files)) return;
    for (const std::wstring &f : files) {
        if (DeleteFileW(f.c_str())) continue;
        // A failure is reported as NotFound when the path is no longer a file, and as DeleteFailed
        // otherwise.
        return k.Fail(IsFile(f) ? msg::FileDeleteFailed : msg::FileDeleteNotFound);
    }
    k.SetInt(1);
}

// FileRename(from, to): renames files in place (a mask maps each name);
// an existing target is not replaced.
void FileRenameFn(Call &k) {
    std::vector<std::wstring> files;
    if (!ExpandList(k, WArg(k, 1), true, false, files)) return;
    std::wstring to = WArg(k, 2);
    for (const std::wstring &f : files) {
        std::wstring target = TargetFor(k.c, f, to);
        if (target.empty()) return k.Fail(msg::FileMapNameFailed);
        // With no flags, MoveFileExW refuses an existing target and does not copy across volumes.
        if (!MoveFileExW(f.c_str(), target.c_str(), 0)) return k.Fail(msg::FileRenameFailed);
    }
    k.SetInt(1);
}

void FileMapNameFn(Call &k) {
    std::wstring name = WArg(k, 1), mask = WArg(k, 2);
    std::wstring mapped = MapName(NameOf(name), NameOf(mask));
    // This also fails when the name has no file part.
    if (mapped.empty() || NameOf(name).empty()) return k.Fail(msg::FileMapNameFailed);
    // The result takes the mask's folder, not the name's, in front of the mapped name.
    SetWResult(k, FolderOf(mask) + mapped);
}

const FamilyRow kRows[] = {
    {kw::filecopy, FileCopyFn, kLendsArguments},
    {kw::filecopyattr, FileCopyAttrFn, kLendsArguments},
    {kw::filemove, FileMoveFn, kLendsArguments},
    {kw::filemoveattr, FileMoveAttrFn, kLendsArguments},
    {kw::fileappend, FileAppendFn, kLendsArguments},
    {kw::filedelete, FileDeleteFn, kLendsArguments},
    {kw::filerename, FileRenameFn, kLendsArguments},
    {kw::filemapname, FileMapNameFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(files_ops, FamilyDef("files_ops").Rows(kRows));

}  // namespace vorel
