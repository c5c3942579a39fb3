// What the files of the window, key and mouse family share among
// themselves: the search record the enumeration call-backs work from,
// window lists and the argument helpers.
#pragma once
#include "kit.h"
#include "winfind.h"

#include <string>
#include <vector>

namespace vorel::win {

struct WindowItem {
    HWND h;
    std::wstring title;
};
using WindowList = std::vector<WindowItem>;

// Three class names and the state found for each ('0' none, '1' hidden,
// '2' visible), for WinEnumChildClasses.
struct ChildClasses {
    const wchar_t *names[3];
    char state[3];
};

// The search record of the enumeration call-backs (in the family's part of
// the context; the pointers refer to the caller's locals for one search).
struct SearchState {
    const void *pattern;  // characters of the call-back's width
    size_t patternLen;
    HWND found;
    void *list;           // WindowList being filled (ChildClasses for the class call-back)
    const void *keep;     // std::vector of kept titles (WinCloseNot)
    HWND skip;
    DWORD processId;
    uint32_t flags;
    bool filtered, multiple, hidden, child;
};
SearchState &Search(Context *c);

// Argument `n` as UTF-16 (titles and key strings may hold any character);
// "" when it is absent or cannot be converted (the conversion then has set
// the error).
inline std::wstring ArgW(Call &k, int n) {
    if (!k.Has(n)) return {};
    if (!(k.Arg(n).v.kind & VK_WSTRING) && !k.AsWide(n)) return {};
    return std::wstring(k.Text<wchar_t>(n));
}

// One search by the title rules (no retries).
HWND FindOnce(Context *c, std::wstring_view title);
// Titled windows (children of `parent` when given) by the rules in `how`,
// or of one process (`procFilter`).
WindowList ListWindows(Context *c, HWND parent, const SearchState &how, bool procFilter = false);
// The windows WinCloseNot closes.
WindowList WindowsToClose(Context *c, const std::vector<std::wstring> &keep);

}  // namespace vorel::win

extern "C" {
BOOL CALLBACK WinEnumFuncx(HWND, LPARAM);
BOOL CALLBACK WinEnumFuncxW(HWND, LPARAM);
BOOL CALLBACK WinEnumDaChild(HWND, LPARAM);
BOOL CALLBACK WinEnumDaChildW(HWND, LPARAM);
BOOL CALLBACK WinEnumItem(HWND, LPARAM);
BOOL CALLBACK WinEnumItemW(HWND, LPARAM);
BOOL CALLBACK WinEnumItemAndId(HWND, LPARAM);
BOOL CALLBACK WinEnumItemAndIdW(HWND, LPARAM);
BOOL CALLBACK WinEnumFromProcId(HWND, LPARAM);
BOOL CALLBACK WinEnumFromProcIdW(HWND, LPARAM);
BOOL CALLBACK WinEnumClose(HWND, LPARAM);
BOOL CALLBACK WinEnumCloseW(HWND, LPARAM);
BOOL CALLBACK WinEnumChildClasses(HWND, LPARAM);
BOOL CALLBACK WinEnumXXXIcon(HWND, LPARAM);
}
