// Menu files and menu hot keys (see menus.h).
//
// A menu file is read whole and prepared like a script buffer (UTF-16
// converted, line ends normalised, #include expanded), then walked line by
// line. One walker serves both the build and the extraction of an item's
// code, so both count items the same way.
#include "menus.h"
#include "console.h"
#include "context.h"
#include "errors.h"
#include "kit.h"
#include "loader.h"
#include "messages.h"
#include "msgids.h"
#include "pump.h"
#include "variables.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vorel::menus {

namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Strips spaces and tabs from both ends; an empty or all-blank string gives "".
std::string Trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Upper-cases ASCII letters only; every other byte, including bytes above 127, passes through
// unchanged.
char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? (char)(ch - 32) : ch; }

// One named key for braced hot keys. Codes with 0x1000 set hold a virtual-key code in their low
// byte and match the key-down codes HotKeyCheck builds; codes without it match the characters of
// character messages.
struct KeyName {
    const char *name;
    uint16_t code;
};
const KeyName kKeyNames[] = {
    {"BACKSPACE", 0x0008}, {"BS", 0x0008},       {"CLEAR", 0x100C},    {"DELETE", 0x102E},   {"DEL", 0x102E},
    {"DOWN", 0x1028},      {"END", 0x1023},      {"ENTER", 0x000D},    {"ESCAPE", 0x001B},   {"ESC", 0x001B},
    {"HELP", 0x102F},      {"HOME", 0x1024},     {"INSERT", 0x102D},   {"INS", 0x102D},      {"LEFT", 0x1025},
    {"PGDN", 0x1022},      {"PGUP", 0x1021},     {"PRTSC", 0x102C},    {"RIGHT", 0x1027},    {"TAB", 0x1009},
    {"UP", 0x1026},        {"SPACE", 0x0020},    {"SP", 0x0020},       {"NUMPAD*", 0x106A},  {"NUMPAD+", 0x106B},
    {"NUMPAD-", 0x106D},   {"NUMPAD.", 0x106E},  {"NUMPAD/", 0x106F},
};

// Looks the upper-cased name up in kKeyNames first (exact, case-sensitive), then tries the F and
// NUMPAD number forms; 0 for any unknown name, which leaves only the modifier bits in HotKeyCode.
uint16_t KeyNameCode(const std::string &name) {
    for (const KeyName &k : kKeyNames)
        if (name == k.name) return k.code;
    // F1..F16 and NUMPAD0..NUMPAD9.
    auto number = [](const std::string &digits, int &out) {
        // Accepts one or two decimal digits only, so "F123" and "F" are rejected; a leading zero
        // is allowed ("F05" is F5).
        if (digits.empty() || digits.size() > 2) return false;
        out = 0;
        for (char d : digits) {
            if (d < '0' || d > '9') return false;
            out = out * 10 + (d - '0');
        }
        return true;
    };
    int n;
    // F1..F16 map onto consecutive virtual-key codes with the key-down bit: "F5" gives 0x1070 + 4
    // = 0x1074.
    if (name.size() >= 2 && name[0] == 'F' && number(name.substr(1), n) && n >= 1 && n <= 16)
        return (uint16_t)(0x1070 + n - 1);
    // Exactly seven characters, so only one digit: "NUMPAD7" gives 0x1067, while "NUMPAD10" is
    // rejected; "NUMPAD*" and the like were matched in the table above.
    if (name.size() == 7 && name.compare(0, 6, "NUMPAD") == 0 && number(name.substr(6), n)) return (uint16_t)(0x1060 + n);
    return 0;
}

}  // namespace

// Sorts a menu line as skipped, code or title. Blank lines and lines whose first non-blank is ' or
// ; are skipped, which also covers the ";\x0B" line markers ExpandIncludes inserts. Leading spaces
// are then counted from column 0: a tab after fewer than four spaces, or four or more spaces,
// makes code. Anything else is a title of level spaces + 1 (1..4), e.g. "  Open" is level 3 with
// indent 2. `level` and `indent` are 0 unless the result is Title.
LineClass Classify(const char *line, size_t len, int &level, size_t &indent) {
    level = 0;
    indent = 0;
    size_t i = 0;
    while (i < len && IsBlank(line[i])) ++i;
    if (i == len || line[i] == '\'' || line[i] == ';') return LineClass::Skipped;
    size_t blanks = 0;
    while (blanks < len && line[blanks] == ' ') ++blanks;
    if (blanks < 4 && line[blanks] == '\t') return LineClass::Code;
    if (blanks >= 4) return LineClass::Code;
    level = (int)blanks + 1;
    indent = blanks;
    return LineClass::Title;
}

// Turns a hot key spec into the code HotKeyCheck compares. '!' sets 0x3000 (Alt plus the key-down
// bit), '+' 0x8000, '^' 0x4000; the first braced name or other character ends the scan, and
// anything after it is ignored. "^S" gives 0x4053, matching Ctrl+S as the character 19, which
// HotKeyCheck maps back to 'S'. Only modifiers gives a code without a key; an empty spec gives 0.
uint16_t HotKeyCode(const std::string &keys) {
    uint16_t code = 0;
    bool ctrl = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        char ch = keys[i];
        if (ch == ' ' || ch == '\t') continue;
        if (ch == '!') code |= 0x3000;
        else if (ch == '+') code |= 0x8000;
        else if (ch == '^') code |= 0x4000, ctrl = true;
        else if (ch == '{') {
            std::string name;
            for (++i; i < keys.size() && keys[i] != '}'; ++i)
                if (keys[i] != ' ') name += Upper(keys[i]);
            // Only the first braced name counts; an unclosed brace takes the rest of the spec as
            // the name.
            return (uint16_t)(code | KeyNameCode(name));
        } else {
            char up = Upper(ch);
            code |= (uint8_t)up;
            // Ctrl with a non-letter produces no usable character, so the key-down bit is added:
            // "^1" gives 0x5031, matching a key-down of '1' with Ctrl.
            if (ctrl && !(up >= 'A' && up <= 'Z')) code |= 0x1000;
            return code;
        }
    }
    return code;
}

// Builds the text shown after a menu entry: modifiers become "Alt+", "Shift+", "Ctrl+", and a
// braced name is copied with its braces. "^+{F5}" gives "Ctrl+Shift+{F5}". Unlike HotKeyCode it
// copies every remaining character, not just the first key.
std::string HotKeyText(const std::string &keys) {
    std::string out;
    bool braced = false;
    for (char ch : keys) {
        if (ch == ' ') continue;
        if (braced) {
            out += ch;
            if (ch == '}') braced = false;
        } else if (ch == '!') out += "Alt+";
        else if (ch == '+') out += "Shift+";
        else if (ch == '^') out += "Ctrl+";
        else {
            if (ch == '{') braced = true;
            out += ch;
        }
    }
    return out;
}

namespace {

// ---------------------------------------------------------------------------
// Reading and preparing a menu file.

// Full file time and size at load, per menu index: a file edited twice
// within the two seconds of a DOS time still counts as changed.
constexpr int kTrackedMenus = 32;
// Kept per context through FamilyState and indexed by VorelMenuState::menuIndex; only indexes
// below kTrackedMenus have a stamp. LoadStandardMenu writes it and ParseStandardMenu compares it.
// `known` stays 0 until a load sets it.
struct MenuFileStamps {
    struct Stamp {
        FILETIME written;
        uint64_t size;
        uint8_t known;
    } menus[kTrackedMenus];
};

// One menu file as read: its full path, the prepared text, and the stamps Stat fills, in full and
// in DOS form.
struct FileText {
    std::string path;
    std::string text;  // prepared, NUL-free up to its end
    FILETIME written{};
    uint64_t size = 0;
    uint16_t dosDate = 0, dosTime = 0;
};

// Console box when nobody can answer a dialog (unattended or background run); otherwise a
// task-modal stop box owned by `owner`.
void Show(Context *c, HWND owner, const char *caption, const std::string &text) {
    std::string title = caption ? caption : "";
    if (Unattended(c) || c->background) {
        ConsoleBox(c, title, text, "OK");
        return;
    }
    MessageBoxA(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

// Shows message `id` (its string-table text, or 503 and the number).
void ShowMessage(Context *c, HWND owner, const char *caption, unsigned id, const std::string &more = {}) {
    // A missing string falls back to the undefined-code message plus the id as three digits, e.g.
    // id 42 appends "042".
    std::string text = Message(c, id);
    if (text.empty()) {
        char num[16];
        snprintf(num, sizeof num, "%03u", id);
        text = Message(c, msg::MenuUndefinedErrorCode) + num;
    }
    if (!more.empty()) text += "\n\n" + more;
    Show(c, owner, caption, text);
}

// The menu file's full path: along the search path, else beside the host
// program.
bool FindMenuFile(const char *name, std::string &out) {
    // SearchPathA with a null path uses the system's default search order; a result as large as
    // the buffer means the path did not fit.
    char found[MAX_PATH + 1];
    char *part = nullptr;
    DWORD n = SearchPathA(nullptr, name, nullptr, sizeof found, found, &part);
    if (n > 0 && n < sizeof found) {
        out = found;
        return true;
    }
    // The fallback path is returned even when no file exists there; the open that follows then
    // reports the failure.
    char self[MAX_PATH + 1];
    n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (!n || n >= sizeof self) return false;
    std::string dir(self, n);
    // Without any separator find_last_of gives npos, and npos + 1 wraps to 0, so `dir` becomes
    // empty and `out` is the bare name.
    dir.resize(dir.find_last_of("\\/") + 1);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    out = dir + name;
    return true;
}

// FileTimeToDosDateTime keeps only even seconds, so the DOS stamp alone can miss a second edit;
// the full FILETIME and size are kept for that case.
bool Stat(HANDLE f, FileText &ft) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(f, &info)) return false;
    ft.written = info.ftLastWriteTime;
    ft.size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    FILETIME local;
    FileTimeToLocalFileTime(&info.ftLastWriteTime, &local);
    WORD d = 0, t = 0;
    FileTimeToDosDateTime(&local, &d, &t);
    ft.dosDate = d;
    ft.dosTime = t;
    return true;
}

// Reads and prepares the open file `f`; 0 on success, else the message to
// show (`allocId`, `readId` as the caller's step names them).
unsigned ReadPrepared(HANDLE f, FileText &ft, unsigned allocId, unsigned readId) {
    // Reads the file and runs the same preparation as a script buffer. A file larger than
    // kScriptMax counts as an allocation failure. The extra byte reserves room for the NUL pushed
    // after the read.
    if (ft.size > kScriptMax) return allocId;
    std::string raw;
    try {
        raw.resize((size_t)ft.size + 1);
    } catch (...) {
        return allocId;
    }
    size_t have = 0;
    while (have < ft.size) {
        // Reads in chunks of at most 32767 bytes; a read of zero bytes ends early, so `have` may
        // be less than the size Stat reported.
        DWORD want = (DWORD)std::min<uint64_t>(ft.size - have, 32767), got = 0;
        if (!ReadFile(f, &raw[have], want, &got, nullptr)) return readId;
        if (!got) break;
        have += got;
    }
    raw.resize(have);
    raw.push_back(0);
    uint8_t *buf = reinterpret_cast<uint8_t *>(&raw[0]);
    // The text ends at its first NUL, as in ReadWhole for include files.
    size_t len = strnlen(raw.data(), have);
    // Either byte-order mark sends the buffer through ConvertUtf16, which rewrites it in place as
    // ANSI and returns the new length.
    if (have >= 2 && ((buf[0] == 0xFF && buf[1] == 0xFE) || (buf[0] == 0xFE && buf[1] == 0xFF))) {
        int n = ConvertUtf16(buf, (uint32_t)have);
        if (n <= 0) return msg::UnicodeConvertFailed;
        len = (size_t)n;
    }
    NormalizeLineEnds(&raw[0], len);
    try {
        ft.text.assign(raw.data(), len);
        // The menu file's own directory, with its trailing separator, is tried first for relative
        // include names.
        std::string dir = ft.path.substr(0, ft.path.find_last_of("\\/") + 1);
        ExpandResult r = ExpandIncludes(ft.text, ft.path, dir, 0);
        // ExpandResult codes: 0 an include could not be opened or read, -2 too deep; -1 and -3
        // both show as a work buffer failure.
        if (r.result == 0) return msg::IncludeFileError;
        if (r.result == -2) return msg::IncludeNesting;
        if (r.result < 0) return msg::WorkBufferAllocFailed;
    } catch (...) {
        return msg::WorkBufferAllocFailed;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Walking the lines.

struct Line {
    // Cut to kMenuLineMax; `start` and `next` still span the whole line.
    std::string text;   // at most kMenuLineMax bytes
    size_t start = 0;   // where the line begins in the prepared text
    size_t next = 0;    // where the line after it begins
};

// Hands out the prepared text line by line. A line ends at LF, NUL or Ctrl+Z (26); the last two,
// or the end of the text, end the reading. Keeps a reference, so the text must outlive the reader.
class LineReader {
public:
    explicit LineReader(const std::string &t) : t_(t) {}
    bool Next(Line &out) {
        if (done_ || pos_ >= t_.size()) return false;
        size_t end = pos_;
        while (end < t_.size() && t_[end] != '\n' && t_[end] != 0 && t_[end] != 26) ++end;
        out.start = pos_;
        out.text.assign(t_, pos_, std::min(end - pos_, kMenuLineMax));  // longer lines are cut
        if (end >= t_.size() || t_[end] != '\n') done_ = true;  // NUL and Ctrl+Z end the text
        pos_ = end + 1;
        out.next = done_ ? end : pos_;
        return true;
    }

private:
    const std::string &t_;
    size_t pos_ = 0;
    bool done_ = false;
};

// One title as the walker hands it on.
struct Title {
    // 1..4 as Classify gave it.
    int level;
    std::string text;         // after the level's blanks, the description cut off
    std::string description;  // trimmed; "" when none
    // "_" before the title adds a separator before its entry; "|" adds a menu break (see
    // Builder::Break).
    bool separator = false;   // "_"
    bool column = false;      // "|"
};

// What the walker reports while it goes.
class WalkHandler {
public:
    virtual ~WalkHandler() = default;
    // Every default returns true so a handler overrides only what it needs; any false stops Walk
    // at once. This one gets code lines before the first title.
    virtual bool StartupCode(const Line &) { return true; }
    // A title followed by deeper titles; `level` is its level.
    virtual bool OpenPopup(const Title &) { return true; }
    // All titles under the pop-up of `level` are in.
    virtual bool ClosePopup(int /*level*/) { return true; }
    // A title with code (or the last title of the file); `item` its number.
    virtual bool Leaf(const Title &, int /*item*/) { return true; }
    // Each code line after the title that opened it, including the line that made the title a
    // leaf.
    virtual bool Code(const Line &) { return true; }
    // Any title line (before it is handled).
    virtual bool TitleLine(const Line &) { return true; }
    // The line that fits no transition, and the message of the state.
    virtual void Unexpected(const Line &, unsigned /*stateMessage*/) {}
};

// Messages of the states (after a level-n title, in level-n code).
const unsigned kAfterTitle[5] = {msg::MenuNeedTitle1, msg::MenuStateAfterTitle1, msg::MenuStateAfterTitle2,
                                 msg::MenuStateAfterTitle3, msg::MenuStateAfterTitle4};
// Both tables are indexed by title level 0..4, and index 0 is the need-a-level-1-title message
// used before any title.
const unsigned kInCode[5] = {msg::MenuNeedTitle1, msg::MenuStateInCode1, msg::MenuStateInCode2,
                             msg::MenuStateInCode3, msg::MenuStateInCode4};

// Splits a title line: the level's spaces go, then a '_' and then a '|' marker (only in that
// order), then the text after the first ';' becomes the trimmed description. The title text is cut
// to kTitleMax and stripped of trailing blanks.
Title MakeTitle(const Line &line, int level, size_t indent, LineReader &reader) {
    Title t;
    t.level = level;
    std::string s = line.text.substr(indent);
    if (!s.empty() && s[0] == '_') t.separator = true, s.erase(0, 1);
    if (!s.empty() && s[0] == '|') t.column = true, s.erase(0, 1);
    size_t semi = s.find(';');
    std::string desc;
    bool hasDesc = semi != std::string::npos;
    if (hasDesc) desc = Trim(s.substr(semi + 1)), s.resize(semi);
    if (s.size() > kTitleMax) s.resize(kTitleMax);
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    t.text = s;
    if (desc == "^") {
        // The description is the next line (none after the last line).
        Line more;
        // A description of "^" takes the whole next line, whatever it is, from the shared reader,
        // so Walk never classifies that line.
        desc = reader.Next(more) ? Trim(more.text) : std::string();
    }
    t.description = desc;
    return t;
}

// Walks the file; false when a handler stopped it or a line did not fit.
// `unexpected` tells which of the two.
bool Walk(const std::string &text, int firstItem, WalkHandler &h, bool &unexpected) {
    unexpected = false;
    LineReader reader(text);
    enum { Start, AfterTitle, InCode } state = Start;
    int level = 0;  // of the last title
    Title pending{};
    int item = firstItem;
    Line line;
    // Post-increment: each leaf takes the next item number, whether or not its handler accepts it.
    auto leaf = [&]() { return h.Leaf(pending, item++); };
    while (reader.Next(line)) {
        int lv;
        size_t indent;
        LineClass cls = Classify(line.text.data(), line.text.size(), lv, indent);
        if (cls == LineClass::Skipped) continue;
        if (cls == LineClass::Code) {
            if (state == Start) {
                if (!h.StartupCode(line)) return false;
            } else if (state == AfterTitle) {
                if (!leaf()) return false;
                state = InCode;
                if (!h.Code(line)) return false;
            } else if (!h.Code(line)) {
                return false;
            }
            continue;
        }
        if (!h.TitleLine(line)) return false;
        // A title right after a same-level title does not fit: a title without code must have
        // deeper titles below it.
        bool fits = state == Start ? lv == 1 : state == AfterTitle ? lv == level + 1 : lv <= level;
        if (!fits) {
            h.Unexpected(line, state == Start ? kAfterTitle[0] : state == AfterTitle ? kAfterTitle[level] : kInCode[level]);
            // Everything built so far stays whole: the open pop-ups close.
            for (int l = level - 1; l >= 1; --l) h.ClosePopup(l);
            unexpected = true;
            return false;
        }
        if (state == AfterTitle) {
            if (!h.OpenPopup(pending)) return false;
        } else if (state == InCode) {
            // In code at level 3, a level-1 title closes levels 2 and 1, innermost first, so each
            // pop-up is complete before it goes into its parent.
            for (int l = level - 1; l >= lv; --l)
                if (!h.ClosePopup(l)) return false;
        }
        // May consume the next line as a description.
        pending = MakeTitle(line, lv, indent, reader);
        level = lv;
        state = AfterTitle;
    }
    // A last title with no code still becomes an item.
    if (state == AfterTitle && !leaf()) return false;
    for (int l = level - 1; l >= 1; --l)
        if (!h.ClosePopup(l)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Description variables: "%" 'm' (item) or 'p' (pop-up), the menu letter,
// the number; stored lower case like every variable name.

std::string DescriptionName(char kind, char letter, uint32_t number) {
    // E.g. kind 'm', letter 'B', number 12 gives "%mb12". Pop-up numbers are the menu handle cut
    // to 32 bits.
    char name[40];
    snprintf(name, sizeof name, "%%%c%c%lu", kind, (char)(letter | 0x20), (unsigned long)number);
    return name;
}

// 'a' + index mod 26, and 'a' without a state; index 27 shares 'b' with index 1.
char MenuLetter(const VorelMenuState *state) {
    unsigned index = state ? state->menuIndex : 0;
    return (char)('a' + index % 26);
}

// Frame 0 locked for the length of an entry point (already locked inside a
// run, when a host calls in from its call-back).
class VariablesHeld {
public:
    // Locks frame 0 only when it is not already locked and has a handle, and makes frame 0 current
    // so the variable calls below work on it.
    explicit VariablesHeld(Context *c) : c_(c), frame_(c->curFrame) {
        VarFrame &f = c->frames[0];
        if (!f.vars && f.handle) {
            f.vars = static_cast<VorelVarRecord *>(GlobalLock(f.handle));
            locked_ = f.vars != nullptr;
        }
        c->curFrame = 0;
    }
    // Unlocks only what this object locked and restores the frame that was current before.
    ~VariablesHeld() {
        if (locked_) {
            GlobalUnlock(c_->frames[0].handle);
            c_->frames[0].vars = nullptr;
        }
        c_->curFrame = frame_;
    }
    // Variable lookups need both frame 0's records and the heap.
    bool ok() const { return c_->frames[0].vars != nullptr && c_->heapBase; }

private:
    Context *c_;
    uint16_t frame_;
    bool locked_ = false;
};

// Drops this menu's descriptions (other menu files keep theirs).
void DropDescriptions(Context *c, char letter) {
    // Scans every slot from 1 up and drops names starting with "%m" or "%p" plus this letter;
    // descriptions of other letters stay.
    VarFrame &f = c->frames[0];
    if (!f.vars) return;
    char lower = (char)(letter | 0x20);
    for (uint16_t s = 1; s < f.capacity; ++s) {
        const char *n = f.vars[s].name;
        if (n[0] == '%' && (n[1] == 'm' || n[1] == 'p') && n[2] == lower) DropSlot(c, s);
    }
}

// Keeps the context's error code as it was, so a failed store leaves nothing behind for the script
// to see. An empty description is stored too.
void SetDescription(Context *c, char kind, char letter, uint32_t number, const std::string &text) {
    uint16_t saved = c->error;
    SetVarString(c, DescriptionName(kind, letter, number).c_str(), text.c_str());
    c->error = saved;
}

// False when there is no such variable or it holds no string.
bool GetDescription(Context *c, char kind, char letter, uint32_t number, std::string &out) {
    uint16_t slot = LookupVar(c, DescriptionName(kind, letter, number).c_str());
    if (slot == kNoSlot) return false;
    const VorelStoredValue &v = c->frames[0].vars[slot].v;
    if (!(v.kind & VK_STRING) || !v.str) return false;
    out = HeapStr(c, v.str);
    return true;
}

// ---------------------------------------------------------------------------
// Building.

class Builder : public WalkHandler {
public:
    // menus_[0] is the top menu; menus_[n] holds the open pop-up of level n until ClosePopup
    // attaches it.
    Builder(Context *c, HWND owner, const char *caption, HMENU top, bool menuBar, int lastItem, char letter,
            VorelHotKeyTable *keys)
        : c_(c), owner_(owner), caption_(caption), menuBar_(menuBar), last_(lastItem), letter_(letter), keys_(keys) {
        menus_[0] = top;
    }

    // The new pop-up is only held, not yet attached, so DestroyOpen can destroy it if building
    // fails. Levels above 2 share the third failure message.
    bool OpenPopup(const Title &t) override {
        HMENU sub = CreatePopupMenu();
        if (!sub) {
            ShowMessage(c_, owner_, caption_, t.level == 1 ? msg::MenuPopup1CreateFailed
                                              : t.level == 2 ? msg::MenuPopup2CreateFailed
                                                             : msg::MenuPopup3CreateFailed);
            failed_ = true;
            return false;
        }
        menus_[t.level] = sub;
        titles_[t.level] = t;
        // The description is keyed by the pop-up's handle, which MenuSelectProcessing looks up
        // again.
        SetDescription(c_, 'p', letter_, (uint32_t)(uintptr_t)sub, t.description);
        return true;
    }

    bool ClosePopup(int level) override {
        HMENU sub = menus_[level];
        // Levels that never opened a pop-up (from Walk's unexpected-line path) return at once.
        if (!sub) return true;
        menus_[level] = nullptr;
        const Title &t = titles_[level];
        HMENU parent = menus_[level - 1];
        Decorate(parent, t);
        AppendMenuA(parent, MF_POPUP | MF_STRING | Break(t), (UINT_PTR)sub, t.text.c_str());
        return true;
    }

    // Adds one item. Text after the first backslash is a hot key spec: its readable form is
    // appended after a tab, or a space on a menu bar's top level, and its code is stored with the
    // item number. "Save\^S" shows "Save\tCtrl+S" and stores 0x4053. A title starting with '@'
    // gets no entry but keeps its number, hot key and description.
    bool Leaf(const Title &t, int item) override {
        // Items beyond `lastItem` fail the whole load.
        if (item > last_) {
            ShowMessage(c_, owner_, caption_, msg::MenuTooManyItems);
            failed_ = true;
            return false;
        }
        HMENU parent = menus_[t.level - 1];
        std::string shown = t.text, keys;
        size_t slash = shown.find('\\');
        if (slash != std::string::npos) keys = shown.substr(slash + 1), shown.resize(slash);
        std::replace(shown.begin(), shown.end(), '\t', ' ');
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        if (!keys.empty()) {
            std::string text = HotKeyText(keys);
            if (!text.empty()) shown += (t.level == 1 && menuBar_ ? " " : "\t") + text;
            uint16_t code = HotKeyCode(keys);
            // A full table drops further hot keys without a message.
            if (code && keys_ && keys_->count < VOREL_MENU_HOTKEYS_MAX) {
                keys_->keys[keys_->count].code = code;
                keys_->keys[keys_->count].item = (uint16_t)item;
                ++keys_->count;
            }
        }
        if (shown.empty() || shown[0] != '@') {
            Decorate(parent, t);
            AppendMenuA(parent, MF_STRING | Break(t), (UINT_PTR)item, shown.c_str());
        }
        SetDescription(c_, 'm', letter_, (uint32_t)item, t.description);
        lastItem_ = item;
        return true;
    }

    // The state's message first, then one naming the line. failed_ stays false, so the menu built
    // so far is kept.
    void Unexpected(const Line &line, unsigned stateMessage) override {
        ShowMessage(c_, owner_, caption_, stateMessage);
        ShowMessage(c_, owner_, caption_, msg::MenuUnexpectedLine, line.text);
    }

    // Pop-ups still open when building failed (not yet in a parent).
    void DestroyOpen() {
        // Only pop-ups not yet attached are destroyed; attached ones go with their parent.
        for (int l = 1; l <= kLevels; ++l)
            if (menus_[l]) DestroyMenu(menus_[l]), menus_[l] = nullptr;
    }

    bool failed() const { return failed_; }
    int lastItem() const { return lastItem_; }

private:
    void Decorate(HMENU parent, const Title &t) {
        if (t.separator) AppendMenuA(parent, MF_SEPARATOR, 0, nullptr);
    }
    // The column marker counts on level 1, or on any level of a menu bar.
    UINT Break(const Title &t) const { return t.column && (t.level == 1 || menuBar_) ? MF_MENUBARBREAK : 0; }

    Context *c_;
    HWND owner_;
    const char *caption_;
    bool menuBar_;
    int last_;
    char letter_;
    VorelHotKeyTable *keys_;
    HMENU menus_[kLevels + 1] = {};
    Title titles_[kLevels + 1];
    bool failed_ = false;
    // -1 until the first leaf is added.
    int lastItem_ = -1;
};

// ---------------------------------------------------------------------------
// Extracting code.

class Extractor : public WalkHandler {
public:
    // Collects one contiguous range of the prepared text: the start-up code when `startup`, else
    // the code of item `wanted`. Skipped lines and markers between the code lines fall inside the
    // range.
    Extractor(int wanted, bool startup) : wanted_(wanted), startup_(startup) {}
    bool StartupCode(const Line &l) override {
        if (startup_) Extend(l);
        return true;
    }
    // Stops the walk at the first title when collecting start-up code, and at the title after the
    // wanted item's code; returning true otherwise lets the walk continue.
    bool TitleLine(const Line &) override {
        // Start-up code ends at the first title; an item's code at the next.
        return !(startup_ || active_);
    }
    bool Leaf(const Title &, int item) override {
        active_ = item == wanted_;
        return true;
    }
    bool Code(const Line &l) override {
        if (active_) Extend(l);
        return true;
    }
    // Kept for the invalid-file message.
    void Unexpected(const Line &l, unsigned) override { reached_ = l.text; }
    bool found() const { return found_; }
    const std::string &reached() const { return reached_; }
    size_t from() const { return from_; }
    size_t to() const { return to_; }

private:
    // The range runs from the first collected line's start to the last one's `next`.
    void Extend(const Line &l) {
        if (!found_) from_ = l.start, found_ = true;
        to_ = l.next;
    }
    int wanted_;
    bool startup_;
    bool active_ = false, found_ = false;
    size_t from_ = 0, to_ = 0;
    std::string reached_;
};

// ---------------------------------------------------------------------------

struct EngineLock {
    // Holds the context locked for an entry point's length. It is only taken when the block is
    // large enough for a Context and marked initialized; otherwise `c` stays null and nothing
    // remains locked.
    HGLOBAL h;
    Context *c = nullptr;
    explicit EngineLock(HGLOBAL handle) : h(handle) {
        if (h && GlobalSize(h) >= sizeof(Context)) c = static_cast<Context *>(GlobalLock(h));
        if (c && !c->initialized) {
            GlobalUnlock(h);
            c = nullptr;
        }
    }
    ~EngineLock() {
        if (c) GlobalUnlock(h);
    }
};

// Requires a non-null pointer to `size` writable bytes.
bool ReadableRecord(const void *p, size_t size) { return p && !IsBadWritePtr(const_cast<void *>(p), size); }

}  // namespace

}  // namespace vorel::menus

using namespace vorel;
using namespace vorel::menus;

// Finds, reads and prepares the menu file named in `state`, then builds the menu into a new pop-up
// (mode 0), a new menu bar (mode 1) or the given menu handle (any other value). It records the
// file's path and stamps in `state` for ParseStandardMenu and returns the menu, or null after
// showing why.
extern "C" HMENU __stdcall LoadStandardMenu(HGLOBAL engine, HWND owner, int firstItem, int lastItem,
                                            VorelMenuState *state, const char *caption,
                                            VorelHotKeyTable *hotKeys, UINT_PTR menuMode) try {
    EngineLock lock(engine);
    Context *c = lock.c;
    if (!c || !ReadableRecord(state, sizeof *state)) return nullptr;
    // An unusable hot key table is ignored rather than failing the load.
    if (hotKeys && !ReadableRecord(hotKeys, sizeof *hotKeys)) hotKeys = nullptr;
    VariablesHeld held(c);
    char letter = MenuLetter(state);
    // Descriptions of an earlier load with this letter go first; the build sets them again.
    DropDescriptions(c, letter);

    FileText ft;
    // The fixed field need not end in a NUL, so a terminated copy is used.
    char name[sizeof state->fileName + 1];
    memcpy(name, state->fileName, sizeof state->fileName);
    name[sizeof state->fileName] = 0;
    HANDLE f = INVALID_HANDLE_VALUE;
    // The full path must fit in the field with room for a NUL, since it is written back below.
    if (name[0] && FindMenuFile(name, ft.path) && ft.path.size() < sizeof state->fileName)
        f = CreateFileA(ft.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        ShowMessage(c, owner, caption, msg::MenuFileOpenError, name);
        return nullptr;
    }
    // The full path replaces the name, so ParseStandardMenu reopens the same file.
    memset(state->fileName, 0, sizeof state->fileName);
    memcpy(state->fileName, ft.path.c_str(), ft.path.size());
    unsigned failure = Stat(f, ft) ? ReadPrepared(f, ft, msg::MenuWorkAreaAllocFailed, msg::MenuFileReadError)
                                   : msg::MenuFileReadError;
    CloseHandle(f);
    if (failure) {
        // An include failure names the menu file, not the include.
        ShowMessage(c, owner, caption, failure, failure == msg::IncludeFileError ? ft.path : std::string());
        return nullptr;
    }
    state->fileDate = ft.dosDate;
    state->fileTime = ft.dosTime;
    if (state->menuIndex < kTrackedMenus) {
        auto &stamp = FamilyState<MenuFileStamps>(c).menus[state->menuIndex];
        stamp.written = ft.written;
        stamp.size = ft.size;
        stamp.known = 1;
    }

    // Mode 0 and 1 create a menu; larger values are taken as an existing menu, checked with IsMenu
    // below.
    HMENU top = menuMode == 0 ? CreatePopupMenu() : menuMode == 1 ? CreateMenu() : (HMENU)menuMode;
    if (!top || (menuMode > 1 && !IsMenu(top))) {
        ShowMessage(c, owner, caption, msg::MenuBarCreateFailed);
        return nullptr;
    }
    // The items already present, so a failed build removes only what it appended.
    int topItems = menuMode > 1 ? GetMenuItemCount(top) : 0;
    if (hotKeys) {
        // Menu index 0 starts the table afresh; later menus append to it.
        if (state->menuIndex == 0) hotKeys->count = 0;
        if (hotKeys->count > VOREL_MENU_HOTKEYS_MAX) hotKeys->count = VOREL_MENU_HOTKEYS_MAX;
    }
    uint32_t keysBefore = hotKeys ? hotKeys->count : 0;

    Builder b(c, owner, caption, top, menuMode == 1, lastItem, letter, hotKeys);
    bool unexpected = false;
    // Walk's result is not checked: only Builder's own failures (pop-up creation, too many items)
    // undo the load.
    Walk(ft.text, firstItem, b, unexpected);
    if (b.failed()) {
        // Nothing of this load stays behind: its menus, hot keys and
        // descriptions go.
        b.DestroyOpen();
        // A given menu is not destroyed; its appended items are removed from the end back to the
        // old count.
        if (menuMode <= 1) DestroyMenu(top);
        else
            for (int n = GetMenuItemCount(top); n > topItems; --n) DeleteMenu(top, (UINT)(n - 1), MF_BYPOSITION);
        if (hotKeys) hotKeys->count = keysBefore;
        DropDescriptions(c, letter);
        return nullptr;
    }
    // With no items lastItem becomes firstItem - 1, e.g. 99 for firstItem 100.
    state->lastItem = (uint16_t)(b.lastItem() >= firstItem ? b.lastItem() : firstItem - 1);
    return top;
} catch (...) {
    return nullptr;
}

// Rereads the menu file and returns a movable global block with the start-up code or the code of
// `item`, ending in two NULs. Returns null on failure and -1 cast to a handle when the file
// changed since LoadStandardMenu, after asking for a reload.
extern "C" HGLOBAL __stdcall ParseStandardMenu(HGLOBAL engine, HWND owner, int item, int startup, int firstItem,
                                               int /*reserved*/, VorelMenuState *state, const char *caption) try {
    EngineLock lock(engine);
    Context *c = lock.c;
    if (!c || !ReadableRecord(state, sizeof *state)) return nullptr;
    FileText ft;
    ft.path.assign(state->fileName, strnlen(state->fileName, sizeof state->fileName));
    HANDLE f = ft.path.empty() ? INVALID_HANDLE_VALUE
                               : CreateFileA(ft.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        // At start-up a missing file is silent.
        if (!startup) ShowMessage(c, owner, caption, msg::MenuFileReopenError, ft.path);
        return nullptr;
    }
    // Changed when it cannot be stat'ed or its DOS stamp differs; a tracked index also compares
    // the full time and size.
    bool changed = !Stat(f, ft) || ft.dosDate != state->fileDate || ft.dosTime != state->fileTime;
    if (!changed && state->menuIndex < kTrackedMenus) {
        const auto &stamp = FamilyState<MenuFileStamps>(c).menus[state->menuIndex];
        if (stamp.known)
            changed = stamp.size != ft.size || CompareFileTime(&stamp.written, &ft.written) != 0;
    }
    if (changed) {
        CloseHandle(f);
        ShowMessage(c, owner, caption, msg::MenuReloadNotice);
        return (HGLOBAL)(intptr_t)-1;
    }
    unsigned failure = ReadPrepared(f, ft, msg::MenuParseAllocFailed, msg::MenuParseReadError);
    CloseHandle(f);
    if (failure) {
        ShowMessage(c, owner, caption, failure, failure == msg::IncludeFileError ? ft.path : std::string());
        return nullptr;
    }
    Extractor x(item, startup != 0);
    bool unexpected = false;
    Walk(ft.text, firstItem, x, unexpected);
    if (!x.found()) {
        // A file without start-up code is normal, so only an unexpected line reports it then.
        if (!startup || unexpected) {
            // With the line that did not fit, or the file that ended.
            ShowMessage(c, owner, caption, msg::MenuFileInvalid, unexpected ? x.reached() : ft.path);
        }
        return nullptr;
    }
    size_t len = x.to() - x.from();
    // Two extra bytes for the double NUL.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, len + 2);
    char *p = block ? static_cast<char *>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        ShowMessage(c, owner, caption, msg::MenuParseAllocFailed);
        return nullptr;
    }
    // The range is copied as prepared, line markers included.
    memcpy(p, ft.text.data() + x.from(), len);
    p[len] = 0;
    p[len + 1] = 0;
    GlobalUnlock(block);
    return block;
} catch (...) {
    return nullptr;
}

namespace {

// The entry of `menu` (or of a menu below it) whose pop-up is `sub`, as its
// parent and position; depth first.
bool FindPopupEntry(HMENU menu, HMENU sub, HMENU &parent, int &pos, int depth = 0) {
    // Depth-first search; deeper than 8 levels it stops.
    if (!menu || depth > 8) return false;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU s = GetSubMenu(menu, i);
        if (!s) continue;
        if (s == sub) {
            parent = menu;
            pos = i;
            return true;
        }
        if (FindPopupEntry(s, sub, parent, pos, depth + 1)) return true;
    }
    return false;
}

// A pop-up below `menu` whose handle has `low` as its low 16 bits.
HMENU FindPopupByLowBits(HMENU menu, uint16_t low, int depth = 0) {
    // WM_MENUSELECT gives a pop-up only as 16 bits, so the first pop-up in depth-first order with
    // matching low bits is taken; depth is capped at 8.
    if (!menu || depth > 8) return nullptr;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU s = GetSubMenu(menu, i);
        if (!s) continue;
        if ((uint16_t)(uintptr_t)s == low) return s;
        if (HMENU deeper = FindPopupByLowBits(s, low, depth + 1)) return deeper;
    }
    return nullptr;
}

// "\"Entry\" popup menu": the entry's text up to its tab, without "&".
std::string DefaultText(Context *c, HMENU menu, UINT id, UINT flag, unsigned suffixId) {
    // GetMenuStringA fills nothing when the entry is missing, giving "\"\"" plus the suffix. E.g.
    // "&Open\tCtrl+O" with the suffix "menu item" gives "\"Open\" menu item".
    char text[256] = "";
    if (menu) GetMenuStringA(menu, id, text, sizeof text, flag);
    std::string s;
    for (const char *p = text; *p && *p != '\t'; ++p)
        if (*p != '&') s += *p;
    std::string suffix = Message(c, suffixId);
    if (!suffix.empty() && suffix[0] != ' ') suffix = " " + suffix;
    return "\"" + s + "\"" + suffix;
}

// Truncates to `size - 1` bytes and always terminates when `size` is positive.
void CopyOut(char *buffer, int size, const std::string &s) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(s.size(), (size_t)size - 1);
    memcpy(buffer, s.data(), n);
    buffer[n] = 0;
}

}  // namespace

// Fills `buffer` with help text for a menu selection. Returns 1 for a description or an item in
// range, 2 for the system menu, 3 for a pop-up without description, 4 for an item outside range, 5
// for item 0, 0 when the menu closes, -1 without an engine.
extern "C" int __stdcall MenuSelectProcessing(HGLOBAL engine, HWND owner, DWORD itemAndFlags, HMENU menu,
                                              int firstItem, int lastItem, char *buffer, int size,
                                              VorelMenuState *state, int useGivenMenu) try {
    EngineLock lock(engine);
    Context *c = lock.c;
    if (!c) return -1;
    if (buffer && size > 0) buffer[0] = 0;
    VariablesHeld held(c);
    UINT item = LOWORD(itemAndFlags), flags = HIWORD(itemAndFlags);
    // Flags 0xFFFF with item 0 is the menu-closed form of the selection message.
    if (flags == 0xFFFF && item == 0) return 0;
    char letter = MenuLetter(state && !IsBadReadPtr(state, sizeof *state) ? state : nullptr);
    bool system = (flags & MF_SYSMENU) != 0;
    HMENU tree = useGivenMenu ? menu : system ? GetSystemMenu(owner, FALSE) : GetMenu(owner);
    std::string text;
    if (flags & MF_POPUP) {
        // The pop-up's full handle: the entry at position `item` of the given
        // menu, or a pop-up of the tree whose handle ends in those 16 bits.
        HMENU sub = menu && IsMenu(menu) ? GetSubMenu(menu, (int)item) : nullptr;
        if (!sub) sub = FindPopupByLowBits(tree, (uint16_t)item);
        if (!sub && menu && menu != tree) sub = FindPopupByLowBits(menu, (uint16_t)item);
        // System menu pop-ups never use stored descriptions.
        if (sub && !system && held.ok() && GetDescription(c, 'p', letter, (uint32_t)(uintptr_t)sub, text) &&
            !text.empty()) {
            CopyOut(buffer, size, text);
            return 1;
        }
        HMENU parent = nullptr;
        int pos = 0;
        // The pop-up's parent entry gives the default text; it is searched in the tree first, then
        // in `menu`.
        if (sub && !FindPopupEntry(tree, sub, parent, pos) && menu) FindPopupEntry(menu, sub, parent, pos);
        CopyOut(buffer, size, DefaultText(c, parent, (UINT)pos, MF_BYPOSITION, msg::PopupMenuSuffix));
        return system ? 2 : 3;
    }
    if (system) {
        // The message id is 700 plus bits 4..8 of the command id: item 0x0025 gives 700 + 0x20 /
        // 16 = 702. Only 700–708 and 717–719 are used as given.
        unsigned id = 700 + ((item & 0x1F0) / 16);
        text = Message(c, id);
        if (!text.empty() && ((id >= 700 && id <= 708) || (id >= 717 && id <= 719))) {
            CopyOut(buffer, size, text);
            return 1;
        }
        CopyOut(buffer, size, DefaultText(c, GetSystemMenu(owner, FALSE), item, MF_BYCOMMAND, msg::MenuItemSuffix));
        return 2;
    }
    if (item == 0) return 5;
    // Item text comes from the given menu when asked, or when the window has no menu.
    HMENU itemMenu = useGivenMenu || !tree ? menu : tree;
    if ((int)item >= firstItem && (int)item <= lastItem) {
        if (held.ok() && GetDescription(c, 'm', letter, item, text) && !text.empty()) {
            CopyOut(buffer, size, text);
            return 1;
        }
        CopyOut(buffer, size, DefaultText(c, itemMenu, item, MF_BYCOMMAND, msg::MenuItemSuffix));
        return 1;
    }
    CopyOut(buffer, size, DefaultText(c, itemMenu, item, MF_BYCOMMAND, msg::MenuItemSuffix));
    return 4;
} catch (...) {
    return -1;
}

// Compares the key message with the hot key table and, on a match, posts WM_COMMAND with the item
// number to `target` when it is enabled. Returns 1 on a match even when nothing is posted, else 0.
extern "C" int __stdcall HotKeyCheck(HGLOBAL engine, HWND target, UINT message, WPARAM key,
                                     VorelHotKeyTable *table) try {
    EngineLock lock(engine);
    if (!table || IsBadReadPtr(table, sizeof *table)) return 0;
    // Either the message-time state or the async state counts as held.
    auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) || (GetAsyncKeyState(vk) & 0x8000); };
    uint16_t code;
    // Alt combinations arrive as system key-downs.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        // Modifier keys alone never match.
        if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return 0;
        code = (uint16_t)((key & 0xFF) | 0x1000);
    } else {
        unsigned ch = (unsigned)(key & 0xFF);
        // Ctrl+letter arrives as 1..26; adding 64 gives 'A'..'Z', as HotKeyCode stores it.
        if (down(VK_CONTROL) && ch >= 1 && ch <= 26) ch += 64;
        code = (uint8_t)Upper((char)ch);
    }
    if (down(VK_SHIFT)) code |= 0x8000;
    if (down(VK_CONTROL)) code |= 0x4000;
    // Alt here is 0x2000; HotKeyCode's '!' sets 0x3000, so Alt keys only match key-down codes.
    if (down(VK_MENU)) code |= 0x2000;
    // A count beyond the table's size is clamped.
    uint32_t n = std::min<uint32_t>(table->count, VOREL_MENU_HOTKEYS_MAX);
    for (uint32_t i = 0; i < n; ++i) {
        if (table->keys[i].code != code) continue;
        if (target && IsWindowEnabled(target)) PostMessageA(target, WM_COMMAND, table->keys[i].item, 0);
        return 1;
    }
    return 0;
} catch (...) {
    return 0;
}
