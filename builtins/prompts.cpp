// The ready-made prompts: a line, a password, a block of text, a choice
// from a list (of items or of a file's lines) and Yes/No. Cancel in any of
// them is code 9999, which the script's cancel handler may take.
//
//   AskLine(title, prompt, default[, format])  format 0 text, 1 UTF-16 text,
//       2 the UTF-16 code units in hexadecimal (low byte first), 3 as 0
//   AskPassword(title, prompt)
//   AskTextBox(title, prompt, default, flags[, limit])  flags 1: no word
//       wrap, 2: the answer in UTF-16; limit: most characters (0 none)
//   AskItemList(title, list, delimiter, sort, select[, chosen])  sort
//       @sorted/@unsorted, select @single/@multiple/@extended, chosen the
//       position of an item chosen to begin with (0 none)
//   ItemSelect(title, list, delimiter)   one item, unsorted
//   TextSelect(title, list, delimiter)   several items, sorted
//   TextBox(title, file), TextBoxSort(title, file)  one line of a file
//   AskFileText(title, file, sort, select[, chosen])  lines of a file
//   ButtonNames(first, second)  the texts of OK and Cancel of the next
//       prompt or error dialog
//   AskYesNo(title, question)
// In an unattended run nothing is shown: each writes its title and text
// and takes the answer of its default button.
#include "kit.h"
#include "console.h"
#include "dialog_def.h"
#include "dialog_runner.h"
#include "messages.h"
#include "pump.h"
#include "../resources/resource.h"
#include <mmsystem.h>
#include <algorithm>

namespace vorel {

using dlg::Narrow;

// Declared ahead because Show passes PromptProc to the dialog runner before its definition near
// the end of the file.
extern "C" INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// ButtonNames rejects longer names; each array holds one more wchar_t so a name of exactly 24
// characters still ends in a zero.
constexpr size_t kButtonNameMax = 24;

// The names waiting for the next prompt, kept per context through the family state; set is nonzero
// only when at least one of the two names is not empty.
struct ButtonState {
    wchar_t first[kButtonNameMax + 1];
    wchar_t second[kButtonNameMax + 1];
    uint8_t set;
};
// Every call with the same context reaches the same ButtonState, so ButtonNames and the following
// prompt share it.
ButtonState &Buttons(Context *c) { return FamilyState<ButtonState>(c); }

// What a prompt shows and what it gives back.
struct Prompt {
    // Kept so the dialog procedure can fetch the default OK and Cancel texts for this context.
    Context *c = nullptr;
    std::wstring title, prompt, text;
    std::vector<std::wstring> items;
    // Positions are 0-based here, unlike the 1-based `first` of ChooseFrom; on OK they are
    // replaced by the list's selection.
    std::vector<int> chosen;  // list positions chosen (in and out)
    // Passed to EM_LIMITTEXT; per Win32, zero does not forbid input but sets the control's largest
    // limit.
    int limit = 0;
    // An empty name makes the dialog show the default text from the messages.
    std::wstring ok, cancel;
};

// The names ButtonNames set serve the next prompt once.
void TakeButtonNames(Context *c, Prompt &p) {
    // Nothing pending: the prompt keeps the default names and buttonName is left alone.
    ButtonState &b = Buttons(c);
    if (!b.set) return;
    // The error dialog took the first name already: it was the next dialog.
    bool taken = b.first[0] && !c->buttonName[0];
    if (!taken) {
        p.ok = b.first;
        p.cancel = b.second;
    }
    // Clearing both the state and buttonName makes the names serve only one dialog, whether or not
    // this prompt used them.
    b = ButtonState{};
    c->buttonName[0] = 0;
}

// The narrow result uses the context's code page, so characters missing from it may not survive
// the round trip.
void SetResultText(Call &k, const std::wstring &s, bool wide) {
    if (wide) k.SetText<wchar_t>(s);
    else k.SetText<char>(text::ToNarrowText(k.c->codePage, s));
}

// Gives an empty string when the argument is absent or cannot be read as text; callers must check
// k.Failed() afterwards to tell the two apart.
std::wstring Arg(Call &k, int n) { return k.Has(n) && k.AsWide(n) ? std::wstring(k.WChars(n)) : std::wstring(); }

// Declared so PromptImpl can wrap it before its definition.
INT_PTR PromptBody(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// No exception may cross the system's call of a dialog procedure: a prompt
// that cannot get working memory is cancelled.
INT_PTR CALLBACK PromptImpl(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // std::bad_alloc from the string and vector copies is the expected throw; the catch turns it
    // into a cancel so Show reports it like the user's Cancel.
    try {
        return PromptBody(dialog, message, wParam, lParam);
    } catch (...) {
        dlg::End(dialog, IDCANCEL);
        return FALSE;
    }
}

INT_PTR PromptBody(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer, so messages that arrive earlier fall through to
    // the default case.
    Prompt *p = reinterpret_cast<Prompt *>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    // lParam is the Prompt address that Show passed to RunResource; the Prompt lives on Show's
    // caller's stack for the whole modal run.
    case WM_INITDIALOG: {
        p = reinterpret_cast<Prompt *>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, p->title.c_str());
        SetDlgItemTextW(dialog, IDC_PROMPT_TEXT, p->prompt.c_str());
        // The Widen temporary lives until the end of the full expression, so its c_str() is still
        // valid while SetDlgItemTextW runs.
        SetDlgItemTextW(dialog, IDOK, p->ok.empty() ? dlg::Widen(Message(p->c, msg::ButtonOk)).c_str() : p->ok.c_str());
        SetDlgItemTextW(dialog, IDCANCEL,
                        p->cancel.empty() ? dlg::Widen(Message(p->c, msg::ButtonCancel)).c_str() : p->cancel.c_str());
        // Only the line, password and text-box templates have this edit control; the list
        // templates skip this block.
        HWND edit = GetDlgItem(dialog, IDC_PROMPT_EDIT);
        if (edit) {
            SendMessageW(edit, EM_LIMITTEXT, (WPARAM)p->limit, 0);
            SetWindowTextW(edit, p->text.c_str());
            // Selecting all of the default text lets the user overwrite it by simply typing.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SetFocus(edit);
        }
        // Only the list templates have this control; the template alone decides between single and
        // multiple selection.
        HWND list = GetDlgItem(dialog, IDC_PROMPT_LIST);
        if (list) {
            bool multi = (GetWindowLongW(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
            HDC dc = GetDC(list);
            // Text is measured with the list's own font, so the widths match what the list draws.
            HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(list, WM_GETFONT, 0, 0));
            int widest = 0;
            for (const std::wstring &s : p->items) {
                SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)s.c_str());
                SIZE sz;
                if (GetTextExtentPoint32W(dc, s.c_str(), (int)s.size(), &sz)) widest = std::max<int>(widest, sz.cx);
            }
            SelectObject(dc, old);
            ReleaseDC(list, dc);
            // Sets the horizontal scroll range to the widest item plus a small margin; for
            // example, a widest item of 300 pixels gives an extent of 308.
            SendMessageW(list, LB_SETHORIZONTALEXTENT, (WPARAM)(widest + 8), 0);
            // Multiple-selection lists take the index in lParam of LB_SETSEL, while
            // single-selection lists take it in wParam of LB_SETCURSEL.
            for (int i : p->chosen) {
                if (multi) SendMessageW(list, LB_SETSEL, TRUE, i);
                else SendMessageW(list, LB_SETCURSEL, (WPARAM)i, 0);
            }
            SetFocus(list);
        }
        // FALSE because focus was already placed on the edit or list; TRUE would let the system
        // move it.
        return FALSE;
    }
    case WM_COMMAND:
        if (!p) return FALSE;
        // A double-click is posted as an OK command, so it goes through the same collection of
        // text and selection as the button.
        if (LOWORD(wParam) == IDC_PROMPT_LIST && HIWORD(wParam) == LBN_DBLCLK) {
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        // The results are copied out before the dialog ends, while the controls still exist.
        if (LOWORD(wParam) == IDOK) {
            if (HWND edit = GetDlgItem(dialog, IDC_PROMPT_EDIT)) p->text = dlg::GetText(edit);
            if (HWND list = GetDlgItem(dialog, IDC_PROMPT_LIST)) {
                p->chosen.clear();
                int n = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
                bool multi = (GetWindowLongW(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
                if (multi) {
                    for (int i = 0; i < n; ++i)
                        if (SendMessageW(list, LB_GETSEL, (WPARAM)i, 0) > 0) p->chosen.push_back(i);
                } else {
                    int i = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
                    // LB_GETCURSEL gives LB_ERR (-1) when nothing is selected, so OK with no
                    // selection returns an empty result.
                    if (i >= 0) p->chosen.push_back(i);
                }
            }
            dlg::End(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            dlg::End(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    // Closing from the title bar is treated like the Cancel button.
    case WM_CLOSE: dlg::End(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

// Shows prompt `resource`; false (with 9999 or the stop) when cancelled.
bool Show(Call &k, const wchar_t *resource, Prompt &p, const std::string &defaultAnswer) {
    Context *c = k.c;
    p.c = c;
    // In an unattended run the names are still used up, so they never carry over to a later
    // prompt.
    TakeButtonNames(c, p);
    if (Unattended(c)) {
        // The prompt is left unchanged, so each caller returns its default as though OK had been
        // pressed.
        ConsoleBox(c, Utf8(p.title.c_str()), Utf8(p.prompt.c_str()), defaultAnswer);
        return true;
    }
    INT_PTR r = dlg::RunResource(c, resource, PromptProc, reinterpret_cast<LPARAM>(&p));
    dlg::AfterPrompt(c);
    // The dialog runner returns -1 when the dialog could not be created, which is reported as a
    // failure of its own, not as a cancel.
    if (r == -1) {
        k.Fail(msg::DlgCreateFailed);
        return false;
    }
    if (r == IDOK) return true;
    // When a stop was requested the cancel only ends the prompt and raises no 9999.
    if (!c->stopRequested) k.Fail(msg::UserCancel);
    return false;
}

// Each UTF-16 unit becomes four digits, low byte first and each byte high digit first; for
// example, U+00E9 gives "E900" and 'A' (0x41) gives "4100".
std::wstring Hex(const std::wstring &s) {
    static const wchar_t d[] = L"0123456789ABCDEF";
    std::wstring out;
    for (wchar_t ch : s) {
        unsigned u = (unsigned)ch;
        out += d[(u >> 4) & 15];
        out += d[u & 15];
        out += d[(u >> 12) & 15];
        out += d[(u >> 8) & 15];
    }
    return out;
}

void AskLine(Call &k) {
    // Format is checked before the text arguments are read, so a bad format fails without
    // converting them.
    int32_t format = k.OptInt(4, 0);
    if (format < 0 || format > 3) return k.Fail(msg::AskLineFormatBad);
    Prompt p;
    p.title = Arg(k, 1);
    p.prompt = Arg(k, 2);
    p.text = Arg(k, 3);
    if (k.Failed()) return;
    // The default is quoted so that the console line shows where it begins and ends, including an
    // empty default.
    if (!Show(k, L"LINEASK", p, "\"" + Utf8(p.text.c_str()) + "\"")) return;
    // Format 1 always returns wide text, whatever width the call asks for.
    if (format == 1) SetResultText(k, p.text, true);
    else if (format == 2) SetResultText(k, Hex(p.text), k.wide);
    else SetResultText(k, p.text, k.wide);
}

void AskPassword(Call &k) {
    Prompt p;
    p.title = Arg(k, 1);
    p.prompt = Arg(k, 2);
    if (k.Failed()) return;
    if (!Show(k, L"PSWDASK", p, "\"\"")) return;
    SetResultText(k, p.text, k.wide);
}

void AskTextBox(Call &k) {
    // Bit 1 picks the template without word wrap and bit 2 forces a UTF-16 result; 3 sets both.
    int32_t flags = k.Int(4);
    int32_t limit = k.OptInt(5, 0);
    if (flags < 0 || flags > 3) return k.ArgFail(4, msg::InvalidValue);
    if (limit < 0) return k.ArgFail(5, msg::InvalidValue);
    Prompt p;
    p.title = Arg(k, 1);
    p.prompt = Arg(k, 2);
    p.text = Arg(k, 3);
    if (k.Failed()) return;
    // The edit control shows line breaks as CR LF only.
    std::wstring t;
    // Turns a lone LF into CR LF and leaves an existing CR LF as it is; for example, "a\nb\r\nc"
    // becomes "a\r\nb\r\nc".
    for (size_t i = 0; i < p.text.size(); ++i) {
        if (p.text[i] == L'\n' && (i == 0 || p.text[i - 1] != L'\r')) t += L'\r';
        t += p.text[i];
    }
    p.text = t;
    // The limit is applied after the conversion, so each added CR counts toward it; for example,
    // with limit 3, "a\nb" becomes "a\r\n".
    if (limit && (int32_t)p.text.size() > limit) p.text.resize((size_t)limit);
    p.limit = limit;
    if (!Show(k, (flags & 1) ? L"ASKTEXTBOX_NOWRAP" : L"ASKTEXTBOX_WRAP", p, "\"" + Utf8(p.text.c_str()) + "\"")) return;
    SetResultText(k, p.text, k.wide || (flags & 2));
}

// --- lists

bool LessNoCase(const std::wstring &a, const std::wstring &b) {
    // A case-insensitive comparison in the user's locale; std::stable_sort keeps items that
    // compare equal in their original order.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), (int)a.size(), b.c_str(), (int)b.size()) ==
           CSTR_LESS_THAN;
}

std::vector<std::wstring> SplitList(const std::wstring &s, wchar_t d) {
    std::vector<std::wstring> out;
    size_t start = 0;
    // Empty items are dropped, so "a,,b," with ',' gives {"a","b"}, and an empty string gives no
    // items at all.
    while (start <= s.size() && !s.empty()) {
        size_t p = s.find(d, start);
        std::wstring item = s.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start);
        if (!item.empty()) out.push_back(item);
        if (p == std::wstring::npos) break;
        start = p + 1;
    }
    return out;
}

// Shows a list; `select` is @single (2), @multiple (3) or @extended (4).
// `first` is the 1-based position in `items` chosen to begin with (0 none).
void ChooseFrom(Call &k, std::wstring title, std::vector<std::wstring> items, bool sorted, int select, int first,
                const std::wstring &joiner) {
    Prompt p;
    p.title = std::move(title);
    // The preset item is taken by value before sorting and found again afterwards; for example,
    // items {"b","a"} with first 1 sorted become {"a","b"}, and position 1 is chosen.
    std::wstring firstItem = first >= 1 && first <= (int)items.size() ? items[(size_t)first - 1] : L"";
    if (sorted) std::stable_sort(items.begin(), items.end(), LessNoCase);
    // With duplicate items, the first equal item in the sorted order is the one chosen.
    if (first >= 1)
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == firstItem) {
                p.chosen.push_back((int)i);
                break;
            }
    p.items = items;
    std::wstring preset = p.chosen.empty() ? L"" : items[(size_t)p.chosen[0]];
    // @single uses BOXITEM, @multiple BOXITEMM, and any other value, which ListOptions limits to
    // @extended, BOXITEMME.
    const wchar_t *resource = select == 2 ? L"BOXITEM" : select == 3 ? L"BOXITEMM" : L"BOXITEMME";
    std::string shown;
    for (const std::wstring &s : items) shown += (shown.empty() ? "" : "\n") + Utf8(s.c_str());
    p.prompt = dlg::Widen("");
    Context *c = k.c;
    p.c = c;
    // This path bypasses Show, so it takes the button names itself and answers with the preset
    // item, or with nothing when no item is preset.
    if (Unattended(c)) {
        TakeButtonNames(c, p);
        ConsoleBox(c, Utf8(p.title.c_str()), shown, "\"" + Utf8(preset.c_str()) + "\"");
    } else if (!Show(k, resource, p, "")) {
        return;
    }
    std::wstring out;
    // The chosen items are joined with the delimiter in list order; for example, choosing "a" and
    // "c" with "," gives "a,c".
    for (size_t i = 0; i < p.chosen.size(); ++i) {
        if (i) out += joiner;
        out += p.items[(size_t)p.chosen[i]];
    }
    SetResultText(k, out, k.wide);
}

bool ListOptions(Call &k, int sortArg, int selectArg, bool &sorted, int &select) {
    int32_t sort = k.Int(sortArg), sel = k.Int(selectArg);
    // The select value is checked before the sort value, so when both are bad the selection error
    // is the one reported.
    if (sel < 2 || sel > 4) {
        k.Fail(msg::AskSingleMultipleBad);
        return false;
    }
    if (sort != 0 && sort != 1) {
        k.Fail(msg::AskSortedBad);
        return false;
    }
    sorted = sort == 1;
    select = sel;
    return true;
}

bool Delimiter(Call &k, int n, std::wstring &d) {
    d = Arg(k, n);
    if (k.Failed()) return false;
    // The delimiter must be exactly one character, because SplitList splits on d[0].
    if (d.size() != 1) {
        k.Fail(msg::Delimiter);
        return false;
    }
    return true;
}

void AskItemList(Call &k) {
    std::wstring d;
    bool sorted;
    int select;
    if (!Delimiter(k, 3, d) || !ListOptions(k, 4, 5, sorted, select)) return;
    std::wstring title = Arg(k, 1), list = Arg(k, 2);
    if (k.Failed()) return;
    std::vector<std::wstring> items = SplitList(list, d[0]);
    int32_t first = k.OptInt(6, 0);
    // Checked against the number of items after empty ones were dropped, so a position counts only
    // non-empty items.
    if (first < 0 || first > (int32_t)items.size()) return k.ArgFail(6, msg::InvalidValue);
    ChooseFrom(k, title, items, sorted, select, first, d);
}

void ItemSelect(Call &k) {
    std::wstring d;
    if (!Delimiter(k, 3, d)) return;
    std::wstring title = Arg(k, 1), list = Arg(k, 2);
    if (k.Failed()) return;
    ChooseFrom(k, title, SplitList(list, d[0]), false, 2, 0, d);
}

void TextSelect(Call &k) {
    std::wstring d;
    if (!Delimiter(k, 3, d)) return;
    std::wstring title = Arg(k, 1), list = Arg(k, 2);
    if (k.Failed()) return;
    ChooseFrom(k, title, SplitList(list, d[0]), true, 4, 0, d);
}

// The lines of a text file (ANSI, UTF-8 or UTF-16 with its mark).
bool FileLines(Call &k, int n, std::vector<std::wstring> &lines) {
    std::wstring path = Arg(k, n);
    if (k.Failed()) return false;
    // Shared read and write access lets the file be read while another program still has it open.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    // Files over 64 MiB, or whose size cannot be read, fail with the same message as missing ones;
    // the path is added as extra information.
    if (f == INVALID_HANDLE_VALUE || !GetFileSizeEx(f, &size) || size.QuadPart > (64 << 20)) {
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        k.Fail(msg::ListFileUnreadable);
        AddExtraInfo(k.c, Narrow(path).c_str());
        return false;
    }
    std::string bytes((size_t)size.QuadPart, '\0');
    DWORD got = 0;
    // An empty file skips ReadFile and simply yields no lines.
    BOOL ok = bytes.empty() || ReadFile(f, bytes.data(), (DWORD)bytes.size(), &got, nullptr);
    CloseHandle(f);
    if (!ok) {
        k.Fail(msg::ListFileUnreadable);
        AddExtraInfo(k.c, Narrow(path).c_str());
        return false;
    }
    // Keeps only the bytes actually read, in case ReadFile returned fewer than the reported size.
    bytes.resize(got);
    std::wstring text;
    // UTF-16 little-endian after the FF FE mark; an odd trailing byte is dropped by the division.
    if (bytes.size() >= 2 && (uint8_t)bytes[0] == 0xFF && (uint8_t)bytes[1] == 0xFE)
        text.assign(reinterpret_cast<const wchar_t *>(bytes.data() + 2), (bytes.size() - 2) / 2);
    else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = text::ToWideText(CP_UTF8, std::string_view(bytes).substr(3));
    else text = text::ToWideText(k.c->codePage, bytes);
    size_t start = 0;
    // A final newline adds no empty line, but empty lines inside the file are kept as items; for
    // example, "a\r\n\nb\n" gives {"a","","b"}.
    while (start < text.size()) {
        size_t e = text.find(L'\n', start);
        std::wstring line = text.substr(start, e == std::wstring::npos ? std::wstring::npos : e - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        if (e == std::wstring::npos) break;
        start = e + 1;
    }
    return true;
}

void TextBoxT(Call &k, bool sorted) {
    std::vector<std::wstring> lines;
    std::wstring title = Arg(k, 1);
    if (k.Failed() || !FileLines(k, 2, lines)) return;
    // A single selection, so the tab joiner never appears in the result.
    ChooseFrom(k, title, lines, sorted, 2, 0, L"\t");
}
void TextBox(Call &k) { TextBoxT(k, false); }
void TextBoxSort(Call &k) { TextBoxT(k, true); }

void AskFileText(Call &k) {
    bool sorted;
    int select;
    if (!ListOptions(k, 3, 4, sorted, select)) return;
    std::vector<std::wstring> lines;
    std::wstring title = Arg(k, 1);
    if (k.Failed() || !FileLines(k, 2, lines)) return;
    int32_t first = k.OptInt(5, 0);
    // An empty file has no lines, so only 0 passes this check then.
    if (first < 0 || first > (int32_t)lines.size()) return k.ArgFail(5, msg::InvalidValue);
    ChooseFrom(k, title, lines, sorted, select, first, L"\t");
}

void ButtonNames(Call &k) {
    std::wstring a = Arg(k, 1), b = Arg(k, 2);
    if (k.Failed()) return;
    if (a.size() > kButtonNameMax) return k.ArgFail(1, msg::ButtonNameTooLong);
    if (b.size() > kButtonNameMax) return k.ArgFail(2, msg::ButtonNameTooLong);
    ButtonState &s = Buttons(k.c);
    // Zeroing first leaves a terminator after each copied name, since copy() writes none.
    s = ButtonState{};
    a.copy(s.first, kButtonNameMax);
    b.copy(s.second, kButtonNameMax);
    // Two empty names clear any pending names instead of setting them.
    s.set = !a.empty() || !b.empty();
    std::string first = text::ToNarrowText(k.c->codePage, a);
    // snprintf truncates the narrow first name to the buffer, so a long multibyte name may be cut
    // short there.
    snprintf(k.c->buttonName, sizeof k.c->buttonName, "%s", first.c_str());
    // Always returns 1 once both names pass the length checks.
    k.SetInt(1);
}

void AskYesNo(Call &k) {
    Context *c = k.c;
    // Unreadable arguments return without a result.
    if (!k.AsWide(1) || !k.AsWide(2)) return;
    if (Unattended(c)) {
        // Yes is the default button.
        ConsoleBox(c, Utf8(k.WChars(1)), Utf8(k.WChars(2)), "Yes");
        k.SetInt(1);
        return;
    }
    // SND_ASYNC keeps the sound from delaying the box, and SND_NODEFAULT plays nothing when the
    // alias has no sound.
    if (c->sounds) PlaySoundA("SystemQuestion", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
    // The Cancel button or Escape gives IDCANCEL, which takes the same 9999 path as the prompts.
    int answer = MessageBoxW(c->ownerWindow, k.WChars(2), k.WChars(1),
                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TASKMODAL);
    dlg::AfterPrompt(c);
    if (answer == IDYES) k.SetInt(1);
    else if (answer == IDNO) k.SetInt(0);
    else k.Fail(msg::UserCancel);
}

// Pending button names do not outlive the engine.
void Release(Context *c) { Buttons(c) = ButtonState{}; }

}  // namespace

// The dialog procedures of the prompt templates: one implementation for
// the one-line prompts, the lists and the text box, in both widths.
extern "C" INT_PTR CALLBACK PromptProc(HWND d, UINT m, WPARAM w, LPARAM l) { return PromptImpl(d, m, w, l); }
// Each of these procedures forwards to the same PromptImpl, so every template shares its message
// handling.
extern "C" INT_PTR CALLBACK GetVarBoxProc(HWND d, UINT m, WPARAM w, LPARAM l) { return PromptImpl(d, m, w, l); }
extern "C" INT_PTR CALLBACK GetVarBoxProcW(HWND d, UINT m, WPARAM w, LPARAM l) { return PromptImpl(d, m, w, l); }
extern "C" INT_PTR CALLBACK AskTextDlg(HWND d, UINT m, WPARAM w, LPARAM l) { return PromptImpl(d, m, w, l); }
extern "C" INT_PTR CALLBACK AskTextDlgW(HWND d, UINT m, WPARAM w, LPARAM l) { return PromptImpl(d, m, w, l); }
extern "C" INT_PTR CALLBACK AskTextBoxDlg(HWND d, UINT m, WPARAM w, LPARAM l) { return PromptImpl(d, m, w, l); }
extern "C" INT_PTR CALLBACK AskTextBoxDlgW(HWND d, UINT m, WPARAM w, LPARAM l) { return PromptImpl(d, m, w, l); }

// Maps each script keyword to its handler; ItemSelect, TextSelect, TextBox and TextBoxSort are
// fixed forms of the list chooser.
const FamilyRow kPromptFunctions[] = {
    {kw::askyesno, AskYesNo},
    {kw::askline, AskLine},
    {kw::askpassword, AskPassword},
    {kw::asktextbox, AskTextBox},
    {kw::askitemlist, AskItemList},
    {kw::itemselect, ItemSelect},
    {kw::textselect, TextSelect},
    {kw::textbox, TextBox},
    {kw::textboxsort, TextBoxSort},
    {kw::askfiletext, AskFileText},
    {kw::buttonnames, ButtonNames},
};

// Registers the family, and Release runs when the engine ends.
VOREL_FAMILY(prompts, FamilyDef("prompts").Rows(kPromptFunctions).OnTerminate(Release));

}  // namespace vorel
