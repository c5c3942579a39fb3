// The clipboard as text: reading it, replacing or extending its text, and
// asking which formats it holds. Text is placed as Unicode text (the system
// offers the ANSI and OEM forms from it) and read as Unicode text; other
// formats are named by their standard numbers or registered numbers.
#include "clipboard.h"
#include "kit.h"
#include "files.h"
#include "pump.h"
#include <shellapi.h>
#include <string>

namespace vorel {

using files::SetWResult;
using files::ToWide;
using files::WArg;

namespace {

// Standard and registered format numbers.
bool ValidFormat(int32_t f) { return f > 0 && f <= 0xFFFF; }

// The Unicode text of the open clipboard ("" when it holds none).
std::wstring ReadUnicodeText() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return {};
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t *p = data ? static_cast<const wchar_t *>(GlobalLock(data)) : nullptr;
    if (!p) return {};
    size_t units = GlobalSize(data) / sizeof(wchar_t), n = 0;
    while (n < units && p[n]) ++n;
    std::wstring text(p, n);
    GlobalUnlock(data);
    return text;
}

// Replaces the clipboard's contents with `text` (the clipboard is open and
// owned); an empty text leaves it empty.
bool PutUnicodeText(Call &k, const std::wstring &text) {
    EmptyClipboard();
    if (text.empty()) return true;
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void *p = mem ? GlobalLock(mem) : nullptr;
    if (!p) {
        if (mem) GlobalFree(mem);
        k.Fail(msg::ClipPutFailed);
        return false;
    }
    memcpy(p, text.c_str(), bytes);
    GlobalUnlock(mem);
    if (!SetClipboardData(CF_UNICODETEXT, mem)) {
        GlobalFree(mem);
        k.Fail(msg::ClipPutFailed);
        return false;
    }
    return true;
}

// ClipGet(): the clipboard's text; "" when it holds no text.
void ClipGetFn(Call &k) {
    if (!clip::Open(k, nullptr, msg::ClipOpenFailed)) return;
    clip::Opened open;
    SetWResult(k, ReadUnicodeText());
}

// ClipGetEx(format): the clipboard's data of one format as a string.
// 1 (text) and 7 (OEM text) give the text in the call's form, 13 (Unicode
// text) a UTF-16 string, 15 (dropped files) the file names tab-delimited,
// a registered format (0xC000 and up) its bytes up to the first zero as
// ANSI text; "" when the clipboard does not hold the format. Other standard
// formats hold binary data or drawing handles: BinaryClipGet reads those.
void ClipGetExFn(Call &k) {
    int32_t format = k.Int(1);
    if (!ValidFormat(format)) return k.ArgFail(1, msg::ClipBadFormat);
    bool text = format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT;
    if (!text && format != CF_HDROP && format < 0xC000) return k.ArgFail(1, msg::ClipNotText);
    if (!clip::Open(k, nullptr, msg::ClipOpenFailed)) return;
    clip::Opened open;
    if (text) {
        std::wstring w = ReadUnicodeText();
        if (format == CF_UNICODETEXT) files::SetWResultWide(k, w);
        else SetWResult(k, w);
        return;
    }
    std::wstring out;
    if (IsClipboardFormatAvailable((UINT)format)) {
        HANDLE data = GetClipboardData((UINT)format);
        if (format == CF_HDROP) {
            UINT count = data ? DragQueryFileW(static_cast<HDROP>(data), 0xFFFFFFFF, nullptr, 0) : 0;
            for (UINT i = 0; i < count; ++i) {
                UINT len = DragQueryFileW(static_cast<HDROP>(data), i, nullptr, 0);
                std::wstring name(len + 1, L'\0');
                DragQueryFileW(static_cast<HDROP>(data), i, name.data(), len + 1);
                name.resize(len);
                if (!out.empty()) out += L'\t';
                out += name;
            }
        } else if (const char *p = data ? static_cast<const char *>(GlobalLock(data)) : nullptr) {
            size_t size = GlobalSize(data), n = 0;
            while (n < size && p[n]) ++n;
            out = ToWide(k.c, std::string_view(p, n));
            GlobalUnlock(data);
        }
    }
    SetWResult(k, out);
}

// ClipPut(text) replaces the clipboard's contents with the text ("" empties
// it); ClipAppend(text) adds the text to the end of the clipboard's text.
// Both give 1.
void ClipStore(Call &k, bool append) {
    std::wstring text = WArg(k, 1);
    clip::Owner owner;
    HWND w = owner.Get(k.c);
    if (!clip::Open(k, w, msg::ClipOpenFailed)) return;
    clip::Opened open;
    if (append) text = ReadUnicodeText() + text;
    if (PutUnicodeText(k, text)) k.SetInt(1);
}

void ClipPutFn(Call &k) { ClipStore(k, false); }
void ClipAppendFn(Call &k) { ClipStore(k, true); }

// ClipHasFormat(format): 1 when the clipboard holds data of the format.
void ClipHasFormatFn(Call &k) {
    int32_t format = k.Int(1);
    if (!ValidFormat(format)) return k.ArgFail(1, msg::ClipBadFormat);
    k.SetInt(IsClipboardFormatAvailable((UINT)format) ? 1 : 0);
}

const FamilyRow kRows[] = {
    {kw::clipget, ClipGetFn},
    {kw::clipgetex, ClipGetExFn},
    {kw::clipput, ClipPutFn, kLendsArguments},
    {kw::clipappend, ClipAppendFn, kLendsArguments},
    {kw::cliphasformat, ClipHasFormatFn},
};

}  // namespace

VOREL_FAMILY(clipboard, FamilyDef("clipboard").Rows(kRows));

namespace clip {

bool Open(Call &k, HWND owner, unsigned failure) {
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (OpenClipboard(owner)) return true;
        if (k.c->stopRequested) break;
        WaitWithPump(k.c, 1000);
        if (k.c->stopRequested) break;
    }
    k.Fail(failure);
    return false;
}

HWND Owner::Get(Context *c) {
    if (c->hostWindow && IsWindow(c->hostWindow)) return c->hostWindow;
    made = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
    return made;
}

}  // namespace clip

}  // namespace vorel
