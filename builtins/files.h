// The files, directories and disks family: what its source files share.
// The family keeps its open-file table and its settings in its own part of
// the context; paths are handled as UTF-16 inside the family (an ANSI name
// is converted with the context's code page), and results are given back in
// the call's form.
#pragma once
#include "kit.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorel::files {

constexpr int kSlots = kMaxFiles;

// Mode flags of an open file.
enum : uint8_t {
    kRead = 0x1,
    kEndOfData = 0x2,
    kWrite = 0x4,
    kEofReturned = 0x8,
    kWritten = 0x10,
};

// Text encodings of an open file.
enum : uint8_t { kAnsi = 0, kUtf16Le = 1, kUtf16Be = 2 };

struct Slot {
    HANDLE h;           // nullptr: the slot is free
    uint8_t flags;
    uint8_t encoding;
    uint8_t wideLines;  // lines are returned as UTF-16 strings
    uint8_t *buf;       // read buffer
    uint32_t pos, end, size;
    uint32_t chunk;     // bytes asked of the system per read
    uint32_t limit;     // longest line, in bytes of the file
};

struct State {
    Slot slots[kSlots];
    int32_t readShare;    // IntControl 39
    int32_t writeShare;   // IntControl 40
    int32_t lineEnd;      // IntControl 53
    int32_t readBuffer;   // IntControl 65
    uint8_t listHidden;   // IntControl 5
    uint8_t matchMode;    // 0 own matcher, 1 the system's search, 2 the shell's
    char delim;           // IntControl 29
    wchar_t wdelim;
};

inline State &Files(Context *c) { return FamilyState<State>(c); }

// The settings other families read: the share modes of files opened for
// reading and writing (IntControl 39, 40) and the line ending written
// after each line (53).
inline DWORD ReadShareMode(Context *c) { return (DWORD)Files(c).readShare; }
inline DWORD WriteShareMode(Context *c) { return (DWORD)Files(c).writeShare; }
const char *LineEnding(int32_t setting);
inline const char *LineEnding(Context *c) { return LineEnding(Files(c).lineEnd); }

// --- text and paths

std::wstring ToWide(Context *c, std::string_view s);
std::string ToAnsi(Context *c, std::wstring_view w);
// Argument n as UTF-16, whatever form it arrived in ("" when missing).
std::wstring WArg(const Call &k, int n);
// A string result in the call's form.
bool SetWResult(Call &k, std::wstring_view w);
bool SetWResultWide(Call &k, std::wstring_view w);  // always UTF-16

// Records a failed system call: "<call> error:\n\n    <code>" under the message.
void RecordSystemError(Context *c, const char *call, DWORD code);

// Absolute form of a path ("" on failure).
std::wstring FullPath(const std::wstring &p);
// The folder part of a path, ending in "\" ("" when it has none).
std::wstring FolderOf(const std::wstring &p);
std::wstring NameOf(const std::wstring &p);
bool HasWildcards(std::wstring_view s);
bool IsDirectory(const std::wstring &p);
bool IsFile(const std::wstring &p);

// Case-insensitive wildcard match of a name against a pattern: the part
// before the last dot and the extension are matched separately, each whole.
bool MatchName(std::wstring_view pattern, std::wstring_view name);
// Whether a name the system's search found is taken for the pattern under
// the match mode.
bool Accept(Context *c, const std::wstring &pattern, const std::wstring &name);

// Splits a list at the delimiter, tabs and "|" (runs count as one).
// false with 3054 when an entry is longer than 279 units.
bool SplitList(Call &k, std::wstring_view list, std::vector<std::wstring> &out);

// Searches the folder of one list entry: calls take(folder, data) for every
// file (with `dirs`, every directory but "." and "..") whose name the
// entry's pattern matches under the match mode, hidden and system ones only
// `withHidden`. The folder ends in a backslash. A folder that cannot be
// searched gives nothing.
void SearchEntry(Context *c, const std::wstring &entry, bool dirs, bool withHidden,
                 const std::function<void(const std::wstring &, const WIN32_FIND_DATAW &)> &take);

// Expands a list into the files it names (full paths). Wildcard
// entries search their folder (directories skipped); with
// `wildcards` false a wildcard fails with 3322. A wildcard that matches
// nothing fails with 1002 unless `emptyOk`. Plain names are made absolute.
bool ExpandList(Call &k, std::wstring_view list, bool wildcards, bool emptyOk, std::vector<std::wstring> &out);

// Applies an attribute text ("R", "A", "S", "H" set; "r", "a", "s", "h"
// clear; other characters ignored) to a file's attributes.
DWORD ApplyAttributes(DWORD attrs, std::wstring_view text);
// Sets the attributes of one path by an attribute text.
bool SetAttributesByText(const std::wstring &path, std::wstring_view text);

// The name `name` mapped through `mask` ("*" takes the rest of the name or
// extension, "?" the character at its place); "" when it cannot be mapped.
std::wstring MapName(const std::wstring &name, const std::wstring &mask);

// Opening with the system's critical-error boxes suppressed.
HANDLE OpenFile(const std::wstring &name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0);

}  // namespace vorel::files
