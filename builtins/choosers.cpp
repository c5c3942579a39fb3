// The system's choosers: files, folders, colours and fonts. Each returns
// what was chosen; Cancel is code 9999. In an unattended run none is
// shown: each writes its title and takes Cancel.
//
//   AskFileName(title, folder, types, default, mode)  mode 0 save (asks
//       before replacing), 1 open one file, 2 open several (tab separated);
//       types "Text files|*.txt|All files|*.*"
//   AskDirectory(prompt, root, start[, title[, flags]])  flags 1: an edit
//       field, 2: a button for a new folder
//   AskColor(default[, flags])  "r|g|b"; flags 1: the full chooser
//   AskFont(default[, flags])   "face|points|weight|italic"; flags 1: only
//       fixed-pitch fonts
#include "kit.h"
#include "console.h"
#include "dialog_def.h"
#include "dialog_runner.h"
#include "pump.h"
#include <commdlg.h>
#include <shlobj.h>

namespace vorel {

namespace {

// An absent argument gives an empty string. A present one is converted to UTF-16 first. A failed
// conversion also gives an empty string but leaves the call failed, so each chooser checks
// Failed() after reading its texts.
std::wstring Arg(Call &k, int n) { return k.Has(n) && k.AsWide(n) ? std::wstring(k.WChars(n)) : std::wstring(); }

// The result takes the call's form: UTF-16 for a wide call, otherwise narrowed through the
// context's code page.
void SetResultText(Call &k, const std::wstring &s) {
    if (k.wide) k.SetText<wchar_t>(s);
    else k.SetText<char>(text::ToNarrowText(k.c->codePage, s));
}

// Unattended: the chooser is "cancelled" after its title is written.
bool Unanswered(Call &k, const std::wstring &title) {
    if (!Unattended(k.c)) return false;
    ConsoleBox(k.c, Utf8(title.c_str()), "", "Cancel");
    k.Fail(msg::UserCancel);
    return true;
}

// The choosers run their own modal loops; the host window is kept
// disabled meanwhile by them.
void Cancelled(Call &k) {
    dlg::AfterPrompt(k.c);
    // The cancel error is set only when no stop is pending; with a stop requested the call returns
    // without it.
    if (!k.c->stopRequested) k.Fail(msg::UserCancel);
}

void AskFileName(Call &k) {
    std::wstring title = Arg(k, 1), folder = Arg(k, 2), types = Arg(k, 3), def = Arg(k, 4);
    if (k.Failed()) return;
    int32_t mode = k.Int(5);
    // The mode is checked before the unattended test, so a bad mode fails even when no chooser
    // would be shown.
    if (mode < 0 || mode > 2) return k.ArgFail(5, msg::InvalidValue);
    if (Unanswered(k, title)) return;
    std::wstring filter;
    // Each "|" becomes a zero, turning "Text files|*.txt|All files|*.*" into the name/pattern
    // pairs the dialog reads.
    for (wchar_t ch : types) filter += ch == L'|' ? L'\0' : ch;
    // The length is given explicitly because the literal holds embedded zeros that would otherwise
    // end it at "All files".
    if (filter.empty()) filter = std::wstring(L"All files\0*.*\0", 14);
    // Two more zeros end the list with an empty entry, which the dialog needs to find its end.
    filter += L'\0';
    filter += L'\0';
    // The large buffer leaves room for a multiple selection, where every chosen name is written
    // into it.
    std::vector<wchar_t> buf(65536, L'\0');
    // The default name is cut to leave at least the last unit zero, so the buffer stays
    // terminated.
    def.copy(buf.data(), std::min<size_t>(def.size(), buf.size() - 1));
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = dlg::Owner(k.c);
    o.lpstrFilter = filter.c_str();
    o.lpstrFile = buf.data();
    o.nMaxFile = (DWORD)buf.size();
    o.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    o.lpstrTitle = title.c_str();
    o.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    BOOL ok;
    if (mode == 0) {
        o.Flags |= OFN_OVERWRITEPROMPT;
        ok = GetSaveFileNameW(&o);
    } else {
        o.Flags |= OFN_FILEMUSTEXIST | (mode == 2 ? OFN_ALLOWMULTISELECT : 0);
        ok = GetOpenFileNameW(&o);
    }
    if (!ok) return Cancelled(k);
    dlg::AfterPrompt(k.c);
    std::wstring first = buf.data();
    // After a single choice the unit following the first string is zero and the first string is
    // the full path. With several files, the first string is the folder instead.
    if (mode != 2 || buf[first.size() + 1] == 0) return SetResultText(k, first);
    // Several files: the folder, then the names.
    std::wstring out, dir = first;
    // A separator is added unless the folder already ends in one, as a drive root such as "C:\"
    // does.
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    // The names follow one after another, each ending in zero, and an empty name ends the list.
    // For example, "C:\docs", "a.txt", "b.txt" gives "C:\docs\a.txt<tab>C:\docs\b.txt".
    for (const wchar_t *p = buf.data() + first.size() + 1; *p; p += wcslen(p) + 1) {
        if (!out.empty()) out += L'\t';
        out += dir + p;
    }
    SetResultText(k, out);
}

// Passed to the callback through lParam; it lives on AskDirectory's stack while the modal browse
// runs.
struct BrowseData {
    std::wstring start, title;
};

// Once the dialog is initialized, the start folder is selected and the window title replaced, each
// only when given.
int CALLBACK BrowseCallback(HWND w, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        const BrowseData *b = reinterpret_cast<const BrowseData *>(data);
        if (!b->start.empty()) SendMessageW(w, BFFM_SETSELECTIONW, TRUE, (LPARAM)b->start.c_str());
        if (!b->title.empty()) SetWindowTextW(w, b->title.c_str());
    }
    return 0;
}

void AskDirectory(Call &k) {
    std::wstring prompt = Arg(k, 1), root = Arg(k, 2), start = Arg(k, 3), title = Arg(k, 4);
    if (k.Failed()) return;
    int32_t flags = k.OptInt(5, 0);
    // Flags 0 to 3 cover the two bits: 1 adds the edit field, 2 the new-folder button.
    if (flags < 0 || flags > 3) return k.ArgFail(5, msg::InvalidValue);
    if (Unanswered(k, title.empty() ? prompt : title)) return;
    // The folder browser is a shell dialog that needs COM on this thread.
    CoInitialize(nullptr);
    PIDLIST_ABSOLUTE rootId = nullptr;
    // A root that cannot be parsed leaves rootId null, and browsing then starts from the desktop.
    if (!root.empty()) SHParseDisplayName(root.c_str(), nullptr, &rootId, 0, nullptr);
    BrowseData data{start, title};
    BROWSEINFOW bi{};
    bi.hwndOwner = dlg::Owner(k.c);
    bi.pidlRoot = rootId;
    bi.lpszTitle = prompt.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | ((flags & 1) ? BIF_EDITBOX : 0) | ((flags & 2) ? BIF_NEWDIALOGSTYLE : 0);
    bi.lpfn = BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(&data);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
    wchar_t path[MAX_PATH + 1] = {};
    // The choice counts only when it has a file-system path. Both ID lists are freed before the
    // outcome is acted on.
    bool got = chosen && SHGetPathFromIDListW(chosen, path);
    if (chosen) CoTaskMemFree(chosen);
    if (rootId) CoTaskMemFree(rootId);
    CoUninitialize();
    if (!got) return Cancelled(k);
    dlg::AfterPrompt(k.c);
    SetResultText(k, path);
}

void AskColor(Call &k) {
    std::wstring def = Arg(k, 1);
    if (k.Failed()) return;
    dlg::Rgb start;
    if (!dlg::ParseColor(def, start)) return k.ArgFail(1, msg::DlgColorBad);
    int32_t flags = k.OptInt(2, 0);
    if (flags < 0 || flags > 1) return k.ArgFail(2, msg::InvalidValue);
    if (Unanswered(k, L"Color")) return;
    // Static, so the custom colours a user sets survive from one AskColor call to the next in the
    // process.
    static COLORREF custom[16];
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = dlg::Owner(k.c);
    cc.rgbResult = start.value;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | ((flags & 1) ? CC_FULLOPEN : 0);
    if (!ChooseColorW(&cc)) return Cancelled(k);
    dlg::AfterPrompt(k.c);
    wchar_t b[32];
    // For example, orange gives "255|128|0".
    swprintf(b, 32, L"%d|%d|%d", GetRValue(cc.rgbResult), GetGValue(cc.rgbResult), GetBValue(cc.rgbResult));
    SetResultText(k, b);
}

void AskFont(Call &k) {
    std::wstring def = Arg(k, 1);
    if (k.Failed()) return;
    dlg::FontSpec start;
    if (!dlg::ParseFont(def, start)) return k.ArgFail(1, msg::InvalidValue);
    int32_t flags = k.OptInt(2, 0);
    if (flags < 0 || flags > 1) return k.ArgFail(2, msg::InvalidValue);
    if (Unanswered(k, L"Font")) return;
    LOGFONTW lf{};
    HDC dc = GetDC(nullptr);
    // The screen's vertical DPI converts between points and the logical height the font structure
    // uses.
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    if (start.set) {
        // The face is cut to leave the zeroed last unit as its terminator.
        start.face.copy(lf.lfFaceName, LF_FACESIZE - 1);
        // A negative height asks for the character height. For example, 12 points at 96 DPI gives
        // -16.
        lf.lfHeight = -MulDiv(start.points, dpi, 72);
        lf.lfWeight = start.weight;
        lf.lfItalic = start.italic;
    }
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = dlg::Owner(k.c);
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | (start.set ? CF_INITTOLOGFONTSTRUCT : 0) | ((flags & 1) ? CF_FIXEDPITCHONLY : 0);
    if (!ChooseFontW(&cf)) return Cancelled(k);
    dlg::AfterPrompt(k.c);
    // iPointSize is in tenths of a point and is rounded, so 115 gives 12. Without it, the height
    // is converted back: 16 at 96 DPI gives 12.
    int points = cf.iPointSize ? (cf.iPointSize + 5) / 10 : MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, dpi);
    wchar_t b[LF_FACESIZE + 48];
    swprintf(b, LF_FACESIZE + 48, L"%ls|%d|%d|%d", lf.lfFaceName, points, (int)lf.lfWeight, lf.lfItalic ? 1 : 0);
    SetResultText(k, b);
}

const FamilyRow kRows[] = {
    {kw::askfilename, AskFileName},
    {kw::askdirectory, AskDirectory},
    {kw::askcolor, AskColor},
    {kw::askfont, AskFont},
};

}  // namespace

VOREL_FAMILY(choosers, FamilyDef("choosers").Rows(kRows));

}  // namespace vorel
