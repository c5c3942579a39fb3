// Reading a script dialog's definition from its variables. Everything is
// checked here, before a window exists, so a bad definition changes
// nothing and shows nothing.
#include "dialog_def.h"
#include "errors.h"
#include "heap.h"
#include "msgids.h"
#include "text_common.h"
#include "values.h"
#include "variables.h"
#include <cstdio>
#include <cwctype>

namespace vorel::dlg {

namespace {

const char *const kKeywords[kTypeCount + 1] = {
    "", "STATICTEXT", "EDITBOX", "RADIOBUTTON", "CHECKBOX", "VARYTEXT", "FILELISTBOX", "PUSHBUTTON",
    "ITEMBOX", "PICTUREBUTTON", "PICTURE", "DROPLISTBOX", "MULTILINEBOX", "GROUPBOX", "CALENDAR",
    "SPINNER", "COMCONTROL", "MENUBAR", "MENUITEM", "REPORTVIEW",
};

// What each type takes. Attributes a type does not take must be DEFAULT.
enum : uint16_t {
    kVar = 1, kVarRequired = 2, kText = 4, kValue = 8, kValueRequired = 16, kFont = 32, kColor = 64, kBack = 128,
    kImageVar = 256,  // the variable item is an image file
    kParentVar = 512, // the variable item names the parent menu
    kNoPosition = 1024,  // x, y, width, height are ignored (menus)
};
const uint16_t kTakes[kTypeCount + 1] = {
    0,
    kText | kFont | kColor | kBack,                                            // STATICTEXT
    kVar | kVarRequired | kFont | kColor | kBack,                              // EDITBOX
    kVar | kVarRequired | kText | kValue | kValueRequired | kFont | kColor | kBack,  // RADIOBUTTON
    kVar | kVarRequired | kText | kValue | kValueRequired | kFont | kColor | kBack,  // CHECKBOX
    kVar | kVarRequired | kText | kFont | kColor | kBack,                      // VARYTEXT
    kVar | kVarRequired | kFont | kColor | kBack,                              // FILELISTBOX
    kText | kValue | kValueRequired | kFont | kColor | kBack,                  // PUSHBUTTON
    kVar | kVarRequired | kFont | kColor | kBack,                              // ITEMBOX
    kVar | kVarRequired | kImageVar | kText | kValue | kValueRequired,        // PICTUREBUTTON
    kVar | kVarRequired | kImageVar | kText,                                   // PICTURE
    kVar | kVarRequired | kFont | kColor | kBack,                              // DROPLISTBOX
    kVar | kVarRequired | kFont | kColor | kBack,                              // MULTILINEBOX
    kText | kFont | kColor | kBack,                                            // GROUPBOX
    kVar | kVarRequired | kColor,                                              // CALENDAR
    kVar | kVarRequired | kFont | kColor | kBack,                              // SPINNER
    kText | kBack,                                                             // COMCONTROL
    kNoPosition,                                                               // MENUBAR
    kVar | kParentVar | kText | kNoPosition,                                   // MENUITEM
    kVar | kVarRequired | kText | kFont | kColor | kBack,                      // REPORTVIEW
};

// Lowercases each wide character with towlower, so names can be compared without regard to case,
// as done for menu parents and variable names.
std::wstring Lower(std::wstring s) {
    for (auto &ch : s) ch = (wchar_t)towlower(ch);
    return s;
}

// Compares case-insensitively against the ASCII word DEFAULT, so "default" and "Default" also
// match.
bool IsDefaultWord(std::wstring_view s) { return text::EqualsAsciiNoCase<wchar_t>(s, "DEFAULT"); }

// One item of a definition: its text and whether it was quoted.
struct Item {
    std::wstring text;
    bool quoted = false;
    // A quoted "DEFAULT" is ordinary text, not the DEFAULT marker, so a control can still show
    // that word as its caption.
    bool isDefault() const { return !quoted && IsDefaultWord(text); }
};

// Splits a definition on commas that are outside quotes. Example: `10, "a,""b"" " ,DEFAULT` gives
// three items: "10" unquoted, `a,"b" ` quoted, and "DEFAULT" unquoted. An empty string gives one
// empty item, and a trailing comma adds one more empty item.
std::vector<Item> SplitItems(const std::wstring &s) {
    std::vector<Item> items;
    size_t i = 0, n = s.size();
    for (;;) {
        Item it;
        while (i < n && (s[i] == L' ' || s[i] == L'\t')) ++i;
        // A quote of either kind opens an item, and only the same kind closes it. If no closing
        // quote is found, the rest of the string becomes the item's text.
        if (i < n && (s[i] == L'"' || s[i] == L'\'')) {
            // A quoted item keeps its commas; a doubled quote is one quote.
            wchar_t q = s[i++];
            it.quoted = true;
            while (i < n) {
                if (s[i] == q) {
                    if (i + 1 < n && s[i + 1] == q) {
                        it.text += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                it.text += s[i++];
            }
            while (i < n && s[i] != L',') ++i;  // blanks after the closing quote
        } else {
            size_t start = i;
            while (i < n && s[i] != L',') ++i;
            // Unquoted items are trimmed of spaces and tabs only. Inner blanks are kept.
            it.text = Trim(std::wstring_view(s).substr(start, i - start));
        }
        items.push_back(std::move(it));
        // The loop ends only at the end of the string, so k commas outside quotes always give k+1
        // items.
        if (i >= n) break;
        ++i;  // the comma
    }
    return items;
}

// Accepts 1 to kNameMax characters, starting with a letter or underscore and using only ASCII
// letters, digits and underscores. The checks against 127 reject non-ASCII letters that iswalpha
// and iswalnum would accept.
bool ValidVarName(std::wstring_view s) {
    if (s.empty() || s.size() > (size_t)kNameMax) return false;
    if (!(iswalpha(s[0]) || s[0] == L'_') || s[0] > 127) return false;
    for (wchar_t ch : s)
        if (ch > 127 || !(iswalnum(ch) || ch == L'_')) return false;
    return true;
}

// Fails with `code`, naming the variable and its text.
bool DefFail(Context *c, unsigned code, const std::string &var, const std::wstring &value) {
    // Always returns false, so callers can write `return DefFail(...)`. The extra info is the
    // variable name, a newline, then the text narrowed to the ANSI code page.
    SetError(c, code);
    AddExtraInfo(c, (var + "\n" + Narrow(value)).c_str());
    return false;
}

// Lowercases ASCII letters and then asks ScopedVarName for the name as stored in the current
// context. The buffer leaves 16 bytes beyond kNameMax, and callers compare the result's length
// against kNameMax to reject names that do not fit.
std::string ScopedName(Context *c, const std::string &name) {
    std::string lower = name;
    for (auto &ch : lower) ch = (char)tolower((unsigned char)ch);
    char out[kNameMax + 16];
    ScopedVarName(c, lower.c_str(), out, sizeof out);
    return out;
}

// Clears `v` first, so it is in a known state on every path that returns false. Fails for a scoped
// name that is too long, an unknown name, or a slot whose value kind is not defined. On success
// the caller owns `v` and must release it.
bool LoadVar(Context *c, const std::string &name, VorelValue &v) {
    ValueClear(v);
    std::string scoped = ScopedName(c, name);
    if (scoped.size() > (size_t)kNameMax) return false;
    uint16_t slot = LookupVar(c, scoped.c_str());
    if (slot == kNoSlot) return false;
    // The kind is checked directly in the current frame's slot before ReadVar is asked for the
    // value.
    if (!IsDefined(c->frames[c->curFrame].vars[slot].v.kind)) return false;
    return ReadVar(c, slot, v);
}

}  // namespace

// Out-of-range numbers, including 0, give an empty keyword rather than indexing past the table.
const char *TypeKeyword(int type) { return type >= 1 && type <= kTypeCount ? kKeywords[type] : ""; }

// Calls WideCharToMultiByte twice: first with no buffer to learn the byte count, then again to
// fill a string of exactly that size. Empty input returns at once.
std::string Narrow(const std::wstring &w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring Widen(std::string_view s) { return text::ToWideText(CP_ACP, s); }

// Only spaces and tabs count as blanks here, not other whitespace.
std::wstring Trim(std::wstring_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == L' ' || s[a] == L'\t')) ++a;
    while (b > a && (s[b - 1] == L' ' || s[b - 1] == L'\t')) --b;
    return std::wstring(s.substr(a, b - a));
}

// Accepts an optional sign followed by decimal digits, with blanks only at the ends. `out` is
// written only on success. Example: "-2147483648" builds v = 2147483648, which the in-loop cap
// allows, and negating it gives INT32_MIN. "+2147483648" passes the loop but fails the INT32_MAX
// check. The cap also keeps long digit strings from overflowing the 64-bit total.
bool ParseInt(std::wstring_view s, int32_t &out) {
    std::wstring t = Trim(s);
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[0] == L'-' || t[0] == L'+') {
        neg = t[0] == L'-';
        i = 1;
    }
    // A lone sign has no digits and is rejected.
    if (i >= t.size()) return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < L'0' || t[i] > L'9') return false;
        v = v * 10 + (t[i] - L'0');
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = (int32_t)v;
    return true;
}

// Expects exactly "r|g|b" with each part from 0 to 255, for example "255|128|0". An empty value or
// DEFAULT succeeds and leaves an unset Rgb.
bool ParseColor(std::wstring_view s, Rgb &out) {
    std::wstring t = Trim(s);
    if (t.empty() || IsDefaultWord(t)) {
        out = Rgb{};
        return true;
    }
    int32_t part[3];
    size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        size_t bar = t.find(L'|', start);
        // Requires a bar after the first and second parts and none after the third. "1|2" fails at
        // the third part, and "1|2|3|4" fails because a bar follows the third part.
        if ((k < 2) != (bar != std::wstring::npos)) return false;
        std::wstring_view piece = std::wstring_view(t).substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
        if (!ParseInt(piece, part[k]) || part[k] < 0 || part[k] > 255) return false;
        start = bar + 1;
    }
    out.set = true;
    // RGB packs the three parts into one COLORREF value, and `set` marks the colour as given.
    out.value = RGB(part[0], part[1], part[2]);
    return true;
}

// Parses "face|points|weight|italic", where only the face is required. Example: "Arial|10|700"
// gives Arial, 10 points, weight 700, and the italic flag keeps FontSpec's default. An empty
// middle part, as in "Arial||700", fails because ParseInt rejects empty text.
bool ParseFont(std::wstring_view s, FontSpec &out) {
    std::wstring t = Trim(s);
    if (t.empty() || IsDefaultWord(t)) {
        out = FontSpec{};
        return true;
    }
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = t.find(L'|', start);
        parts.push_back(Trim(std::wstring_view(t).substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start)));
        if (bar == std::wstring::npos) break;
        start = bar + 1;
    }
    // LF_FACESIZE counts the terminating null, so the face may have at most LF_FACESIZE-1
    // characters. There is always at least one part, so parts[0] exists.
    if (parts.size() > 4 || parts[0].empty() || parts[0].size() >= LF_FACESIZE) return false;
    FontSpec f;
    f.set = true;
    f.face = parts[0];
    // Points and weight have defaults that apply when their parts are left out.
    f.points = 8;
    f.weight = FW_NORMAL;
    int32_t v;
    if (parts.size() > 1) {
        if (!ParseInt(parts[1], v) || v < 1 || v > 200) return false;
        f.points = v;
    }
    if (parts.size() > 2) {
        if (!ParseInt(parts[2], v) || v < 0 || v > 1000) return false;
        f.weight = v;
    }
    if (parts.size() > 3) {
        if (!ParseInt(parts[3], v) || (v != 0 && v != 1)) return false;
        f.italic = v == 1;
    }
    // `out` is replaced only after every part has parsed, so a bad font leaves the caller's value
    // unchanged.
    out = f;
    return true;
}

// Returns 0 on success, or a message id. Pieces are split on commas. A piece containing '|' is
// read as a colour and any other piece as an image path, and each may appear at most once. Empty
// and DEFAULT pieces are skipped. Example: "0|0|255, back.bmp" sets both. `colorError` lets each
// caller pick the message used for a bad colour.
unsigned ParseBackground(std::wstring_view s, Rgb &color, std::wstring &image, unsigned colorError) {
    // Both outputs are reset first, so an empty or DEFAULT value leaves no colour and no image.
    color = Rgb{};
    image.clear();
    std::wstring t = Trim(s);
    if (t.empty() || IsDefaultWord(t)) return 0;
    bool haveColor = false, haveImage = false;
    size_t start = 0;
    for (;;) {
        size_t comma = t.find(L',', start);
        std::wstring piece = Trim(std::wstring_view(t).substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (!piece.empty() && !IsDefaultWord(piece)) {
            if (piece.find(L'|') != std::wstring::npos) {
                if (haveColor) return msg::DlgBackgroundTwice;
                haveColor = true;
                if (!ParseColor(piece, color)) return colorError;
            } else {
                if (haveImage) return msg::DlgBackgroundTwice;
                haveImage = true;
                image = piece;
            }
        }
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return 0;
}

// `defined` reports only whether the variable exists with a defined value. The return value is
// also false when that value cannot be turned into wide text. `out` is cleared in every case, so
// callers that ignore the return value see empty text for a missing variable.
bool ReadVarText(Context *c, const std::string &name, std::wstring &out, bool *defined) {
    VorelValue v;
    bool ok = LoadVar(c, name, v);
    if (defined) *defined = ok;
    out.clear();
    if (!ok) return false;
    // A wide string is copied from the heap as it is; any other kind is converted with ToWide
    // first. Both paths release the loaded value.
    if (v.v.kind & VK_WSTRING) {
        out = HeapWStr(c, v.v.wstr);
    } else if (ToWide(c, v)) {
        out = HeapWStr(c, v.v.wstr);
    } else {
        ValueRelease(c, v);
        return false;
    }
    ValueRelease(c, v);
    return true;
}

// Tries the value's text as a decimal integer first. If that fails, the variable is loaded again
// because the text copy no longer holds the value, and ToInt is used on it.
bool ReadVarInt(Context *c, const std::string &name, int32_t &out, bool *defined) {
    std::wstring t;
    bool def = false;
    bool ok = ReadVarText(c, name, t, &def);
    if (defined) *defined = def;
    if (!ok) return false;
    if (ParseInt(t, out)) return true;
    // A floating-point value counts by its integer part.
    VorelValue v;
    if (!LoadVar(c, name, v)) return false;
    bool good = ToInt(c, v, true);
    if (good) out = v.v.i;
    ValueRelease(c, v);
    return good;
}

// Creates or finds the slot under its scoped name. When `wide` is false the text is narrowed to
// the context's code page before it is stored. If storing the text fails, nothing is assigned to
// the slot.
bool WriteVarText(Context *c, const std::string &name, const std::wstring &s, bool wide) {
    std::string scoped = ScopedName(c, name);
    if (scoped.size() > (size_t)kNameMax) return false;
    uint16_t slot = CreateVar(c, scoped.c_str(), false);
    if (slot == kNoSlot) return false;
    VorelValue v;
    ValueClear(v);
    bool ok = wide ? ValueSetWString(c, v, s.data(), s.size())
                   : [&] {
                         std::string a = text::ToNarrowText(c->codePage, s);
                         return ValueSetString(c, v, a.data(), a.size());
                     }();
    if (!ok) return false;
    // AssignVarMove takes the value, so `v` is not released here.
    AssignVarMove(c, slot, v);
    return true;
}

// Like WriteVarText, but stores a 32-bit integer. CreateVar is called with true here, whereas
// WriteVarText passes false.
bool WriteVarInt(Context *c, const std::string &name, int32_t i) {
    std::string scoped = ScopedName(c, name);
    if (scoped.size() > (size_t)kNameMax) return false;
    uint16_t slot = CreateVar(c, scoped.c_str(), true);
    if (slot == kNoSlot) return false;
    VorelValue v;
    ValueClear(v);
    ValueSetInt(c, v, i);
    AssignVarMove(c, slot, v);
    return true;
}

namespace {

// Reads one control definition variable into `d`.
bool ReadControl(Context *c, const DialogDef &dlg, int number, ControlDef &d) {
    // Builds a three-digit suffix: dialog "Dlg" and control 7 give the variable "Dlg007". The
    // 8-byte buffer also holds numbers with more digits.
    char suffix[8];
    snprintf(suffix, sizeof suffix, "%03d", number);
    d.number = number;
    d.defName = dlg.name + suffix;
    std::wstring value;
    bool defined = false;
    ReadVarText(c, d.defName, value, &defined);
    // A missing control variable is reported with empty text.
    if (!defined) return DefFail(c, msg::DlgControlMissing, d.defName, L"");
    d.defValue = Narrow(value);
    // Each control failure reports the control variable's name and its full text.
    auto fail = [&](unsigned code) { return DefFail(c, code, d.defName, value); };

    std::vector<Item> items = SplitItems(value);
    // Format 62 adds a name at item 6, which moves every later item one place to the right.
    const bool hasName = dlg.format == 62;
    const size_t firstFixed = hasName ? 6 : 5;
    // Items 1 to 5 (position, size and type) are needed in every format.
    if (items.size() < 5) return fail(msg::DlgTooFewItems);
    // Items are numbered from 1, as in the definition text.
    auto at = [&](size_t n) -> Item & { return items[n - 1]; };

    // Item 5: the type.
    d.type = 0;
    // Keywords match without regard to case and must be unquoted. "CALENDER" is also accepted as
    // CALENDAR.
    for (int t = 1; t <= kTypeCount; ++t)
        if (!at(5).quoted && text::EqualsAsciiNoCase<wchar_t>(at(5).text, kKeywords[t])) d.type = t;
    if (!at(5).quoted && text::EqualsAsciiNoCase<wchar_t>(at(5).text, "CALENDER")) d.type = kCalendar;
    // Types numbered from kMenuBar upward are accepted only in format 62.
    if (!d.type || (d.type >= kMenuBar && dlg.format != 62)) return fail(msg::DlgControlTypeBad);
    const uint16_t takes = kTakes[d.type];

    // Items 1-4: position and size.
    int *box[4] = {&d.x, &d.y, &d.w, &d.h};
    bool *boxDefault[4] = {&d.xDefault, &d.yDefault, &d.wDefault, &d.hDefault};
    // DEFAULT is allowed for position and size only on menu types. Every other value must be an
    // integer from 0 to 32767, and menus that give numbers still have them checked and stored.
    for (int n = 0; n < 4; ++n) {
        if (at(n + 1).isDefault()) {
            *boxDefault[n] = true;
            if (!(takes & kNoPosition)) return fail(msg::DlgCtlSizeBad);
            continue;
        }
        int32_t v;
        if (!ParseInt(at(n + 1).text, v) || v < 0 || v > 32767) return fail(msg::DlgCtlSizeBad);
        *box[n] = v;
    }

    // Item 6 (format 6.2): the control's name.
    if (hasName) {
        if (items.size() < 6) return fail(msg::DlgTooFewItems);
        Item &nm = at(6);
        // Generates a name from the keyword and number, for example "PUSHBUTTON_003" for control
        // 3. Outside format 62, d.name keeps ControlDef's default.
        if (nm.isDefault()) {
            wchar_t made[40];
            std::wstring kw = Widen(kKeywords[d.type]);
            swprintf(made, 40, L"%ls_%03d", kw.c_str(), number);
            d.name = made;
        } else {
            // Even a quoted name is trimmed, so a name made only of blanks counts as missing.
            std::wstring n = Trim(nm.text);
            if (n.empty()) return fail(msg::DlgControlNameMissing);
            if (n.size() > (size_t)kNameMax) return fail(msg::DlgControlNameTooLong);
            d.name = n;
        }
    }

    // Item positions for format 62 are var 7, text 8, value 9, tab 10, style 11, font 12, colour
    // 13, background 14. In other formats each is one lower. Trailing items may be left out unless
    // the type requires them.
    const size_t iVar = firstFixed + 1, iText = iVar + 1, iValue = iText + 1, iTab = iValue + 1, iStyle = iTab + 1,
                 iFont = iStyle + 1, iColor = iFont + 1, iBack = iColor + 1;
    // Every type has the same item positions; the ones it does not take
    // must say DEFAULT.
    if (items.size() > iBack) return fail(msg::DlgTooManyItems);
    if ((takes & kVarRequired) && items.size() < iVar) return fail(msg::DlgTooFewItems);
    if ((takes & kValueRequired) && items.size() < iValue) return fail(msg::DlgTooFewItems);
    auto present = [&](size_t n) { return items.size() >= n; };

    // The variable (or image file, or parent menu).
    if (present(iVar)) {
        Item &it = at(iVar);
        if (!(takes & kVar)) {
            if (!it.isDefault()) return fail(msg::DlgVarUnsupported);
        } else if (takes & kParentVar) {
            if (!it.isDefault() && !Trim(it.text).empty()) {
                d.var = Trim(it.text);
                if (Lower(d.var) == Lower(d.name)) return fail(msg::DlgMenuParentBad);
            }
        } else if (takes & kImageVar) {
            if (it.isDefault() || Trim(it.text).empty()) return fail(msg::DlgVarBad);
            d.var = Trim(it.text);
        } else {
            // A plain variable must be a valid name and is stored lowercased.
            std::wstring n = Trim(it.text);
            if (it.isDefault() || !ValidVarName(n)) return fail(msg::DlgVarBad);
            // The name must also fit once a function's prefix is added.
            if (ScopedName(c, Narrow(n)).size() > (size_t)kNameMax) return fail(msg::DlgVarBad);
            d.var = Lower(n);
        }
    }
    if (present(iText)) {
        Item &it = at(iText);
        if (!(takes & kText)) {
            if (!it.isDefault()) return fail(msg::DlgTextUnsupported);
        } else if (!it.isDefault()) {
            // Text is kept exactly as split, whether quoted or not. A non-default unquoted item
            // keeps its case.
            d.text = it.text;
        }
    }
    if (present(iValue)) {
        Item &it = at(iValue);
        if (!(takes & kValue)) {
            if (!it.isDefault()) return fail(msg::DlgValueUnsupported);
        } else {
            // The value must be an integer. Radio buttons and check boxes reject 0.
            if (it.isDefault() || !ParseInt(it.text, d.value)) return fail(msg::DlgValueBad);
            d.hasValue = true;
            if (d.value == 0 && (d.type == kRadioButton || d.type == kCheckBox)) return fail(msg::DlgRadioValueBad);
        }
    }
    // Without a tab item, or with DEFAULT, the tab order is the control's number.
    d.tab = number;
    if (present(iTab) && !at(iTab).isDefault()) {
        if (!ParseInt(at(iTab).text, d.tab) || d.tab < 0) return fail(msg::DlgTabOrderBad);
    }
    // With DEFAULT the style keeps ControlDef's default.
    if (present(iStyle) && !at(iStyle).isDefault()) {
        if (!ParseInt(at(iStyle).text, d.style) || d.style < 0) return fail(msg::DlgStyleBad);
    }
    if (present(iFont)) {
        Item &it = at(iFont);
        if (!(takes & kFont)) {
            if (!it.isDefault()) return fail(msg::DlgFontUnsupported);
        } else if (!ParseFont(it.text, d.font)) {
            return fail(msg::DlgCtlFontBad);
        }
    }
    if (present(iColor)) {
        Item &it = at(iColor);
        if (!(takes & kColor)) {
            if (!it.isDefault()) return fail(msg::DlgTextColorUnsupported);
        } else if (!ParseColor(it.text, d.textColor)) {
            return fail(msg::DlgCtlTextColorBad);
        }
    }
    if (present(iBack)) {
        Item &it = at(iBack);
        if (!(takes & kBack)) {
            if (!it.isDefault()) return fail(msg::DlgBackUnsupported);
        } else if (ParseBackground(it.text, d.backColor, d.backImage, msg::DlgCtlBackBad)) {
            return fail(msg::DlgCtlBackBad);
        }
    }
    return true;
}

}  // namespace

// Fills a local DialogDef and moves it into `out` only at the end, so `out` is left unchanged when
// any check fails. Every failure sets an error with extra info.
bool ReadDefinition(Context *c, const std::string &name, DialogDef &out) {
    DialogDef d;
    d.name = name;
    auto fail = [&](unsigned code, const std::string &var, const std::wstring &value) {
        return DefFail(c, code, var, value);
    };
    // kNameLimit caps the dialog name itself. The scoped check below covers the longest derived
    // variable name.
    if (name.size() > (size_t)kNameLimit) return fail(msg::DlgNameTooLong, name, L"");
    // Inside a function the variables carry a prefix: the longest one must
    // still fit the name limit, or it would be read under a cut name.
    if (ScopedName(c, name + "NumControls").size() > (size_t)kNameMax)
        return fail(msg::VarNameTooLong, name + "NumControls", L"");

    std::wstring fmt;
    bool defined = false;
    ReadVarText(c, name + "Format", fmt, &defined);
    if (!defined) return fail(msg::DlgFormatMissing, name + "Format", L"");
    std::wstring f = Trim(fmt);
    // The format string is trimmed and compared without regard to case. Later checks use the
    // numeric order of these codes, for example `format >= 61`.
    if (text::EqualsAsciiNoCase<wchar_t>(f, "ZOBDLGED,6.2")) d.format = 62;
    else if (text::EqualsAsciiNoCase<wchar_t>(f, "ZOBDLGED,6.1")) d.format = 61;
    else if (text::EqualsAsciiNoCase<wchar_t>(f, "ZOBDLGED,5.0")) d.format = 50;
    else if (text::EqualsAsciiNoCase<wchar_t>(f, "ZOBDLGED,4.0")) d.format = 40;
    else return fail(msg::DlgFormatBad, name + "Format", fmt);

    // Position and size.
    const char *const boxNames[4] = {"X", "Y", "Width", "Height"};
    int *box[4] = {&d.x, &d.y, &d.w, &d.h};
    // X and Y may be missing and may be -1; width and height are required and must be from 0 to
    // 32767. Example: an X of -1 is accepted and a Y of -2 is rejected.
    for (int n = 0; n < 4; ++n) {
        std::string var = name + boxNames[n];
        std::wstring t;
        ReadVarText(c, var, t, &defined);
        if (!defined) {
            if (n < 2) continue;  // the place where the last dialog closed
            return fail(msg::DlgSizeBad, var, L"");
        }
        int32_t v;
        if (!ParseInt(t, v) || v > 32767 || (n < 2 ? v < -1 : v < 0)) return fail(msg::DlgSizeBad, var, t);
        *box[n] = v;
    }

    // A missing or non-integer count fails. A count above kMaxControls is cut to kMaxControls, and
    // a negative count becomes 0, so no controls are read.
    int32_t count = 0;
    {
        std::string var = name + "NumControls";
        std::wstring t;
        ReadVarText(c, var, t, &defined);
        if (!defined || !ParseInt(t, count)) return fail(msg::DlgCountMissing, var, t);
        if (count > kMaxControls) count = kMaxControls;
        if (count < 0) count = 0;
    }
    // The caption is optional. If it is missing, ReadVarText leaves it empty.
    ReadVarText(c, name + "Caption", d.caption, &defined);
    // backText stays "DEFAULT" unless Background holds non-blank text, in which case it takes that
    // trimmed text.
    d.backText = L"DEFAULT";
    // Procedure, font, colour, background and minimum size are read only for formats 6.1 and 6.2.
    if (d.format >= 61) {
        ReadVarText(c, name + "Procedure", d.procedure, &defined);
        d.procedure = Trim(d.procedure);
        std::wstring t;
        ReadVarText(c, name + "Font", t, &defined);
        if (defined && !ParseFont(t, d.font)) return fail(msg::DlgFontBad, name + "Font", t);
        ReadVarText(c, name + "TextColor", t, &defined);
        if (defined && !ParseColor(t, d.textColor)) return fail(msg::DlgTextColorBad, name + "TextColor", t);
        ReadVarText(c, name + "Background", t, &defined);
        if (defined) {
            // A nonzero e is the message id chosen by ParseBackground.
            if (unsigned e = ParseBackground(t, d.backColor, d.backImage, msg::DlgBackgroundColorBad))
                return fail(e, name + "Background", t);
            if (!d.backImage.empty()) {
                // The image is loaded only to check that the file loads as a bitmap, and the
                // handle is freed at once. Only the path is kept in d.backImage.
                HANDLE img = LoadImageW(nullptr, d.backImage.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
                if (!img) return fail(msg::DlgBackgroundImageBad, name + "Background", t);
                DeleteObject(img);
            }
            if (!Trim(t).empty()) d.backText = Trim(t);
        }
        const char *const minNames[2] = {"MinWidth", "MinHeight"};
        int *mins[2] = {&d.minW, &d.minH};
        // The limits are the width and height already read, so a minimum larger than the dialog's
        // size is rejected.
        int limits[2] = {d.w, d.h};
        for (int n = 0; n < 2; ++n) {
            std::string var = name + minNames[n];
            ReadVarText(c, var, t, &defined);
            if (!defined) continue;
            int32_t v;
            if (!ParseInt(t, v) || v < 0 || v > limits[n]) {
                // This error reports two extra lines, the dialog name and "MinWidth=text" or
                // "MinHeight=text", instead of DefFail's single variable and text.
                SetError(c, msg::DlgMinSizeBad);
                AddExtraInfo(c, name.c_str());
                AddExtraInfo(c, (std::string(minNames[n]) + "=" + Narrow(t)).c_str());
                return false;
            }
            *mins[n] = v;
        }
    }

    // These flags allow at most one push or picture button with value 1, one with value 0, one
    // file list and one menu bar. Buttons with other values are not limited.
    bool valueOne = false, valueZero = false, fileList = false, menuBar = false;
    for (int n = 1; n <= count; ++n) {
        ControlDef cd;
        // ReadControl has already set the error and its extra info.
        if (!ReadControl(c, d, n, cd)) return false;
        // The control's text is widened back from its ANSI copy for the error report.
        auto fail2 = [&](unsigned code) { return fail(code, cd.defName, Widen(cd.defValue)); };
        if (cd.type == kPushButton || cd.type == kPictureButton) {
            if (cd.value == 1) {
                if (valueOne) return fail2(msg::DlgTwoValueOne);
                valueOne = true;
            } else if (cd.value == 0) {
                if (valueZero) return fail2(msg::DlgTwoValueZero);
                valueZero = true;
            }
        } else if (cd.type == kFileListBox) {
            if (fileList) return fail2(msg::DlgTwoFileLists);
            fileList = true;
        } else if (cd.type == kMenuBar) {
            if (menuBar) return fail2(msg::DlgTwoMenuBars);
            menuBar = true;
        }
        d.controls.push_back(std::move(cd));
    }
    // A menu item's parent must be the menu bar or another menu item.
    for (const ControlDef &cd : d.controls) {
        if (cd.type != kMenuItem || cd.var.empty()) continue;
        bool found = false;
        for (const ControlDef &p : d.controls)
            if ((p.type == kMenuBar || p.type == kMenuItem) && &p != &cd && Lower(p.name) == Lower(cd.var)) found = true;
        if (!found) return fail(msg::DlgMenuParentBad, cd.defName, Widen(cd.defValue));
    }
    // `out` changes only here, after every check has passed.
    out = std::move(d);
    return true;
}

}  // namespace vorel::dlg
