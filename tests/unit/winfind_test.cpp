// The window helpers on their own: the title rules in both widths, the
// window-id codec and window placement with screen metrics of our choosing
// (one screen and several).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "winfind.h"

namespace vorel::test {

namespace {

// top is expected with the default call and child with the child flag set.
struct TitleCase {
    const char *title;
    const char *pattern;
    bool top, child;  // expected for a top-level window and for a child
};

// By these cases, a plain pattern matches the start of the title, case-sensitively. A trailing "~"
// demands the whole title, and a leading "~" looks anywhere in it. With "~" at both ends the text
// must end the title. An empty pattern matches any non-empty title. A top-level window titled
// exactly WinOldAp never matches.
const TitleCase kTitleCases[] = {
    {"Notepad - a.txt", "Note", true, true},
    {"Notepad - a.txt", "Notepad - a.txt", true, true},
    {"Notepad - a.txt", "Notepad - a.txt~", true, true},
    {"Notepad - a.txt", "Notepad - a.tx~", false, false},
    {"Notepad - a.txt", "~a.txt", true, true},
    {"Notepad - a.txt", "~pad - a", true, true},
    {"Notepad - a.txt", "~a.txt~", true, true},
    {"Notepad - a.txt", "~Notepad~", false, false},
    {"Notepad - a.txt", "~", false, false},
    {"~lead", "~", true, true},
    {"x~", "x~", false, false},
    {"x", "x~", true, true},
    {"Notepad - a.txt", "note", false, false},
    {"Notepad - a.txt", "Notepad - a.txt!", false, false},
    {"Notepad - a.txt", "", true, true},
    {"", "", false, false},
    {"", "~", false, false},
    {"WinOldAp", "Win", false, true},
    {"WinOldAp", "WinOldAp~", false, true},
    {"WinOldApX", "WinOld", true, true},
    {"a~b", "~~b~", true, true},
    {"a~b~", "~b~", false, false},
    {"ab~", "~b~~", true, true},
};

// Widens byte by byte, which only suits the ASCII text used here.
template <class Ch>
std::basic_string<Ch> Of(const char *s) {
    return std::basic_string<Ch>(s, s + strlen(s));
}

template <class Ch>
void CheckTitles() {
    for (const auto &k : kTitleCases) {
        SCOPED_TRACE(std::string(k.title) + " / " + k.pattern);
        auto t = Of<Ch>(k.title), p = Of<Ch>(k.pattern);
        EXPECT_EQ(win::TitleMatches<Ch>(t, p), k.top);
        EXPECT_EQ(win::TitleMatches<Ch>(t, p, true), k.child);
    }
}

}  // namespace

TEST(WindowTitleTest, RulesAnsi) { CheckTitles<char>(); }
TEST(WindowTitleTest, RulesUtf16) { CheckTitles<wchar_t>(); }

// É and é are different characters here, so no case folding happens beyond ASCII.
TEST(WindowTitleTest, Utf16TitlesCompareByCharacter) {
    std::wstring title = L"\u00c9t\u00e9 - \u65e5\u672c";
    EXPECT_TRUE(win::TitleMatches<wchar_t>(title, L"~\u65e5\u672c~"));
    EXPECT_FALSE(win::TitleMatches<wchar_t>(title, L"\u00e9t\u00e9"));
}

TEST(WindowIdTest, FormsAndReadsIds) {
    // An id is "#WIN$ID#" followed by 8 uppercase hex digits, 16 characters in all.
    EXPECT_EQ(win::MakeWindowId<char>((HWND)0x1A2B), "#WIN$ID#00001A2B");
    EXPECT_EQ(win::MakeWindowId<wchar_t>((HWND)0xFEDCBA98), L"#WIN$ID#FEDCBA98");
    HWND h = (HWND)1;
    // Not the id form: 15 and 17 characters, another prefix.
    EXPECT_FALSE(win::DecodeWindowId<char>("#WIN$ID#0000123", h));
    EXPECT_FALSE(win::DecodeWindowId<char>("#WIN$ID#000012345", h));
    EXPECT_FALSE(win::DecodeWindowId<char>("#WIN$ID$00001234", h));
    EXPECT_FALSE(win::DecodeWindowId<wchar_t>(L"#win$id#00001234", h));
    // The id form naming no window.
    EXPECT_TRUE(win::DecodeWindowId<char>("#WIN$ID#0000ZZZZ", h));
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(win::DecodeWindowId<char>("#WIN$ID#00000000", h));
    EXPECT_EQ(h, nullptr);
    HWND w = CreateWindowExW(0, L"Static", L"id test", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!w) GTEST_SKIP() << "no display";
    auto id = win::MakeWindowId<wchar_t>(w);
    EXPECT_TRUE(win::DecodeWindowId<wchar_t>(id, h));
    EXPECT_EQ(h, w);
    std::string lower = win::MakeWindowId<char>(w);
    for (size_t i = 8; i < lower.size(); ++i) lower[i] = (char)tolower(lower[i]);
    // Lowercase hex digits after the prefix decode to the same window.
    EXPECT_TRUE(win::DecodeWindowId<char>(lower, h));
    EXPECT_EQ(h, w);
    DestroyWindow(w);
    // Once the window is destroyed, the same id decodes to null. Decoding therefore depends on the
    // window still existing, not just on the digits.
    EXPECT_TRUE(win::DecodeWindowId<wchar_t>(id, h));
    EXPECT_EQ(h, nullptr);
}

namespace {

struct PlaceCase {
    int monitors;
    int32_t l, t, r, b;
    RECT want;
};

void CheckPlace(const PlaceCase &k) {
    // Chosen metrics: a 1280 x 1024 screen and a minimum size of 112 x 27. The 1000 reappears as
    // the bottom whenever kAboveIcons is given.
    win::ScreenMetrics m{k.monitors, 1280, 1024, 112, 27, 1000};
    RECT cur{50, 60, 250, 210};  // 200 x 150
    RECT got = win::PlaceRect(m, k.l, k.t, k.r, k.b, cur);
    SCOPED_TRACE(std::to_string(k.monitors) + ": " + std::to_string(k.l) + "," + std::to_string(k.t) + "," +
                 std::to_string(k.r) + "," + std::to_string(k.b));
    EXPECT_EQ(got.left, k.want.left);
    EXPECT_EQ(got.top, k.want.top);
    EXPECT_EQ(got.right, k.want.right);
    EXPECT_EQ(got.bottom, k.want.bottom);
}

}  // namespace

TEST(WindowPlaceTest, OneScreen) {
    const int32_t N = win::kNoResize, A = win::kAboveIcons;
    // Coordinates are in thousandths of the screen. For example, left 100 gives 100 × 1280 / 1000
    // = 128 and top 100 gives 102. kNoResize keeps the current 200 x 150, giving 328 and 252.
    const PlaceCase cases[] = {
        {1, 0, 0, 1000, 1000, {0, 0, 1280, 1024}},
        // The special values are applied before the clamp to -1000..2000.
        {1, 100, 100, N, N, {128, 102, 328, 252}},
        {1, 0, 0, 500, A, {0, 0, 640, 1000}},
        {1, 0, 0, N, A, {0, 0, 200, 1000}},
        // Clamped, then kept at least the minimum size on the screen.
        {1, -5000, 0, -4000, 500, {0, 0, 112, 512}},
        {1, 1900, 0, 2500, 500, {1168, 0, 1296, 512}},
        {1, 2000, 2000, 2000, 2000, {1168, 997, 1280, 1024}},
        {1, 2001, 2001, 2001, 2001, {1168, 997, 1280, 1024}},
        {1, -1000, -1000, -999, -999, {0, 0, 112, 27}},
        {1, 0, 0, 3000, 3000, {0, 0, 1280, 1024}},
    };
    for (const auto &k : cases) CheckPlace(k);
}

TEST(WindowPlaceTest, SeveralScreens) {
    const int32_t N = win::kNoResize, A = win::kAboveIcons;
    // With several screens the range extends past 0 to 1000 in both directions, so 2000 maps to
    // 2560 and -1000 to -1280.
    const PlaceCase cases[] = {
        {2, 0, 0, 1000, 1000, {0, 0, 1280, 1024}},
        {2, 1000, 0, 2000, 1000, {1280, 0, 2560, 1024}},
        {2, -1000, -500, 0, 0, {-1280, -512, 0, 0}},
        {2, 100, 100, N, N, {128, 102, 328, 252}},
        {2, 0, 0, 500, A, {0, 0, 640, 1000}},
        // Value times size beyond 32 bits.
        {2, 0, 0, 2000000, 3000000, {0, 0, 2560000, 3072000}},
        {3, 0, 0, 3000, 3000, {0, 0, 3840, 3072}},
    };
    for (const auto &k : cases) CheckPlace(k);
}

}  // namespace vorel::test
