// The wildcard search behind StrIndexWild against the plain rule it
// replaces: try the matcher at every place in turn and take the first match.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "chars.h"
#include "text_common.h"

namespace vorel::test {

using namespace vorel::text;

namespace {

// The first place from `from` on where WildMatch matches, by trying each.
template <class M>
size_t EveryPlace(const M &m, View<typename M::Ch> s, const CharMap<M> &map, View<typename M::Ch> pat, size_t from) {
    for (size_t i = from; i < map.count(); ++i) {
        size_t end;
        if (WildMatch(m, s.substr(map.at(i)), pat, false, &end) == Wild::Match) return i;
    }
    return kNone;
}

// Texts made of random pieces.
template <class Str>
Str Pick(std::mt19937 &rng, const std::vector<Str> &pieces, int maxCount) {
    Str out;
    int n = (int)(rng() % (unsigned)(maxCount + 1));
    for (int i = 0; i < n; ++i) out += pieces[rng() % pieces.size()];
    return out;
}

}  // namespace

TEST(WildIndexTest, AgreesWithTryingEveryPlaceUtf16) {
    Wide m = WideModel();
    std::mt19937 rng(2812);
    const std::vector<std::wstring> text = {L"a", L"b", L"A", L"c"};
    const std::vector<std::wstring> pat = {L"a", L"b", L"B", L"?", L"*", L"ab"};
    for (int round = 0; round < 20000; ++round) {
        std::wstring s = Pick(rng, text, 12), p = Pick(rng, pat, 6);
        if (s.empty() || p.empty()) continue;
        CharMap<Wide> map(m, s);
        size_t from = rng() % s.size();
        ASSERT_EQ(WildIndex(m, View<wchar_t>(s), map, View<wchar_t>(p), from),
                  EveryPlace(m, View<wchar_t>(s), map, View<wchar_t>(p), from))
            << "text '" << std::string(s.begin(), s.end()) << "' pattern '" << std::string(p.begin(), p.end())
            << "' from " << from;
    }
}

TEST(WildIndexTest, AgreesWithTryingEveryPlaceDoubleByte) {
    InitCharTables();
    if (!IsValidCodePage(932)) GTEST_SKIP() << "code page 932 is not installed";
    Narrow m{&TablesFor(932)};
    std::mt19937 rng(932);
    // "\x82\x61" is one character whose trail byte looks like "a".
    const std::vector<std::string> text = {"a", "b", "\x82\xa0", "\x82\x61"};
    const std::vector<std::string> pat = {"a", "?", "*", "\x82\xa0", "\x82\x61", "b"};
    for (int round = 0; round < 20000; ++round) {
        std::string s = Pick(rng, text, 10), p = Pick(rng, pat, 5);
        if (s.empty() || p.empty()) continue;
        CharMap<Narrow> map(m, s);
        size_t from = rng() % map.count();
        ASSERT_EQ(WildIndex(m, View<char>(s), map, View<char>(p), from),
                  EveryPlace(m, View<char>(s), map, View<char>(p), from))
            << "round " << round << " from " << from;
    }
}

TEST(WildIndexTest, LongTextsAndPatterns) {
    Wide m = WideModel();
    // The shapes that cost a retry of the whole pattern at every place.
    std::wstring s(160000, L'a');
    std::wstring p = std::wstring(80000, L'a') + L"b";
    CharMap<Wide> map(m, s);
    EXPECT_EQ(WildIndex(m, View<wchar_t>(s), map, View<wchar_t>(p), 0), kNone);
    std::wstring star = std::wstring(40000, L'a') + L"*" + std::wstring(40000, L'a') + L"b";
    EXPECT_EQ(WildIndex(m, View<wchar_t>(s), map, View<wchar_t>(star), 0), kNone);
    s.back() = L'b';
    EXPECT_EQ(WildIndex(m, View<wchar_t>(s), map, View<wchar_t>(p), 0), 160000u - 80001u);
    EXPECT_EQ(WildIndex(m, View<wchar_t>(s), map, View<wchar_t>(star), 0), 0u);
}

}  // namespace vorel::test
