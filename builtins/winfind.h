// Window helpers shared by the window, key and mouse functions and by the
// families that name windows by title (native calls, the debugger, engine
// services): the title matcher, the window-id codec, finding a window (once
// or with retries), activation and virtual screen coordinates.
#pragma once
#include "context.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorel::win {

// Titles are read up to this many characters.
constexpr size_t kTitleMax = 2050;
// "#WIN$ID#" and eight upper-case hexadecimal digits.
constexpr size_t kWindowIdLen = 16;
// Placement values with a meaning of their own.
constexpr int32_t kNoResize = 1000000000;
constexpr int32_t kAboveIcons = 1000000001;

// The title rules: "~text" anywhere, "~text~" at the end, "text~" the whole
// title, else the beginning; case-sensitive. A top-level window titled
// exactly "WinOldAp" never matches (`child` lifts that rule); an empty title
// never matches.
template <class Ch>
bool TitleMatches(std::basic_string_view<Ch> title, std::basic_string_view<Ch> pattern, bool child = false) {
    if (title.empty()) return false;
    if (!child) {
        static constexpr Ch kOld[] = {'W', 'i', 'n', 'O', 'l', 'd', 'A', 'p'};
        if (title == std::basic_string_view<Ch>(kOld, 8)) return false;
    }
    const size_t n = pattern.size();
    if (n >= 2 && pattern[0] == Ch('~')) {
        if (pattern[n - 1] == Ch('~')) {
            auto mid = pattern.substr(1, n - 2);
            return title.size() >= mid.size() && title.substr(title.size() - mid.size()) == mid;
        }
        return title.find(pattern.substr(1)) != std::basic_string_view<Ch>::npos;
    }
    if (n >= 2 && pattern[n - 1] == Ch('~')) return title == pattern.substr(0, n - 1);
    return title.size() >= n && title.substr(0, n) == pattern;
}

// The window id of a handle ("#WIN$ID#" + eight hexadecimal digits).
template <class Ch>
std::basic_string<Ch> MakeWindowId(HWND h) {
    static constexpr char kPrefix[] = "#WIN$ID#";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::basic_string<Ch> s(kPrefix, kPrefix + 8);
    uint32_t v = (uint32_t)(uintptr_t)h;
    for (int shift = 28; shift >= 0; shift -= 4) s.push_back(Ch(kHex[(v >> shift) & 15]));
    return s;
}

// True when `text` has the form of a window id (16 characters beginning
// with "#WIN$ID#"); `out` is then the window it names, or null when the
// digits are not hexadecimal or the window no longer exists.
template <class Ch>
bool DecodeWindowId(std::basic_string_view<Ch> text, HWND &out) {
    out = nullptr;
    if (text.size() != kWindowIdLen) return false;
    static constexpr char kPrefix[] = "#WIN$ID#";
    for (size_t i = 0; i < 8; ++i)
        if (text[i] != Ch(kPrefix[i])) return false;
    uint32_t v = 0;
    for (size_t i = 8; i < 16; ++i) {
        Ch d = text[i];
        int x = d >= '0' && d <= '9' ? d - '0' : d >= 'A' && d <= 'F' ? d - 'A' + 10 : d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
        if (x < 0) return true;
        v = v << 4 | (uint32_t)x;
    }
    HWND h = (HWND)(uintptr_t)v;
    if (v && IsWindow(h)) out = h;
    return true;
}

// A window's title, up to kTitleMax characters, read without a message.
std::wstring ReadTitle(HWND h);
std::string ReadTitleA(HWND h);

// The script's own window: the parent of the host window, or the host
// window itself.
HWND ScriptWindow(Context *c);

// Finds a top-level window by a title argument (empty: the script's own
// window; a window id: that window; else the title rules). With `retries`
// the search is repeated once a second for the retry count of IntControl
// 46, ending early when the run is stopped. Null when none.
HWND FindWindowByTitle(Context *c, std::wstring_view title, bool retries);
// The first child (at any depth) of `parent` whose title matches (a window
// id names a child directly).
HWND FindChildByTitle(Context *c, HWND parent, std::wstring_view title);

// Brings a window to the front as the window functions do (a disabled
// window hands over to the dialog it owns). False when it is not a window.
bool ActivateWindow(Context *c, HWND h);

// Virtual coordinates: 0..1000 across the screen, computed in 64 bits.
inline int32_t ToPixels(int64_t value, int64_t screen) {
    int64_t p = value * screen / 1000;
    return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : (int32_t)p;
}
inline int32_t ToVirtual(int64_t pixel, int64_t screen) { return screen ? (int32_t)(pixel * 1000 / screen) : 0; }

// What window placement needs to know about the screens.
struct ScreenMetrics {
    int monitors;        // number of display monitors
    int width, height;   // the primary screen in pixels
    int minWidth, minHeight;  // the system's minimum window size
    int workBottom;      // bottom of the usable desktop area
};
ScreenMetrics CurrentScreenMetrics();

// The pixel rectangle WinPlace gives for virtual left, top, right, bottom
// (right and bottom may be kNoResize, bottom kAboveIcons); `current` is
// the window's present rectangle.
RECT PlaceRect(const ScreenMetrics &m, int32_t left, int32_t top, int32_t right, int32_t bottom,
               const RECT &current);

}  // namespace vorel::win
