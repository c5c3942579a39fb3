/*
 * Tests include expansion and the script byte scrambler. ExpandIncludes rewrites the text it is
 * given in place, adding line markers and the text of each included file. Its result is the
 * expanded length, or 0, -2 or -3 on failure, and `file` names the include that failed. LoaderTest
 * gives each process its own temporary folder, Write puts files there for the includes to find,
 * and Show turns marker lines into "<n>" so expected texts stay readable.
 */
#include "engine_fixture.h"
#include <fstream>

namespace vorel::test {

class LoaderTest : public EngineTest {
protected:
    // Ends with a backslash so file names can be appended directly; the process id keeps runs in
    // separate processes apart.
    std::string dir;
    void SetUp() override {
        EngineTest::SetUp();
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "vorel_loader_" + std::to_string(GetCurrentProcessId()) + "\\";
        // The result is not checked, so a folder that already exists is simply reused.
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    void Write(const std::string &name, const std::string &text) {
        // Binary mode writes "\n" unchanged; the temporary stream closes at the end of the
        // statement, so the file is complete before the expansion reads it.
        std::ofstream(dir + name, std::ios::binary) << text;
    }
    // The text with markers shown as <line> and line feeds as "|".
    static std::string Show(const std::string &t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            // A marker begins with ';' and byte 0x0B; n takes the low six bits of the four bytes
            // at i+4 to i+7, first byte highest, giving up to 24 bits of line number.
            if (t[i] == ';' && i + 1 < t.size() && t[i + 1] == '\x0B') {
                uint32_t n = 0;
                for (int k = 0; k < 4; ++k) n = (n << 6) | (t[i + 4 + k] & 0x3F);
                size_t eol = t.find('\n', i);
                out += "<" + std::to_string(n) + ">";
                // Drops the rest of the marker line; the loop's ++i then steps past its line feed.
                i = eol;
                continue;
            }
            out += t[i] == '\n' ? '|' : t[i];
        }
        return out;
    }
};

TEST_F(LoaderTest, MarkersAndLineEnds) {
    std::string text = "a = 1\r\nb = 2\rc = 3\n#DefineFunction f()\nx\n";
    ExpandResult r = ExpandIncludes(text, "main.vrl", "", 0);
    // The result is the size of the rewritten text, not of the original.
    ASSERT_EQ(r.result, (long)text.size());
    EXPECT_EQ(Show(text), "<1>a = 1 |b = 2|c = 3|#DefineFunction f()|<5>x|");
    std::string marker;
    AppendMarker(marker, 1, 1, "p");
    EXPECT_EQ(marker, std::string(";\x0B\x41@\x40\x40\x40\x41p\n"));
}

TEST_F(LoaderTest, NestedQuotedIncludesGetMarkersAndFinalLineFeeds) {
    Write("inner.vrl", "i = 2");  // no final line feed
    Write("mid file.vrl", "m = 1\n#include 'inner.vrl'\nm2 = 3\n");
    std::string text = "  #include \"mid file.vrl\"\nz = 9\n";
    // Each included file opens with its own <1>, a final line feed is added where missing, and
    // after each include a marker gives the includer's next line number; leading spaces, both
    // quote kinds and spaces in names are accepted.
    ExpandResult r = ExpandIncludes(text, "main", dir, 0);
    ASSERT_GT(r.result, 0) << r.file;
    EXPECT_EQ(Show(text), "<1><1>m = 1|<1>i = 2|<3>m2 = 3|<2>z = 9|");
}

TEST_F(LoaderTest, IncludeFailures) {
    // An unclosed quote, a missing file and a 300-character name each give 0.
    std::string t1 = "#include \"open.vrl\n";
    EXPECT_EQ(ExpandIncludes(t1, "m", dir, 0).result, 0);
    std::string t2 = "#include nothing_here.vrl\n";
    ExpandResult r = ExpandIncludes(t2, "m", dir, 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.file, "nothing_here.vrl");
    std::string t3 = "#include " + std::string(300, 'n') + "\n";
    EXPECT_EQ(ExpandIncludes(t3, "m", dir, 0).result, 0);
    // Fifteen nested files are fine; a file that includes 16 further levels is too deep.
    for (int i = 0; i < 17; ++i) Write("lvl" + std::to_string(i) + ".vrl", "#include lvl" + std::to_string(i + 1) + ".vrl\n");
    Write("lvl17.vrl", "x = 1\n");
    Write("lvl16.vrl", "x = 1\n");
    // lvl2 to lvl16 form 15 nested files, since lvl16 was just rewritten without an include.
    std::string ok = "#include lvl2.vrl\n";
    EXPECT_GT(ExpandIncludes(ok, "m", dir, 0).result, 0);
    // Now lvl1 to lvl17 make 17 levels, which gives -2.
    Write("lvl16.vrl", "#include lvl17.vrl\n");
    std::string deep = "#include lvl1.vrl\n";
    EXPECT_EQ(ExpandIncludes(deep, "m", dir, 0).result, -2);
}

TEST_F(LoaderTest, IncludeOpensAreBounded) {
    Write("one.vrl", "x = 1\n");
    std::string line = "#include one.vrl\n";
    std::string most;
    // Exactly kIncludeOpenMax include lines succeed; one more gives -3 and names the file.
    for (uint32_t i = 0; i < kIncludeOpenMax; ++i) most += line;
    std::string text = most;
    EXPECT_GT(ExpandIncludes(text, "m", dir, 0).result, 0);
    text = most + line;
    ExpandResult r = ExpandIncludes(text, "m", dir, 0);
    EXPECT_EQ(r.result, -3);
    EXPECT_EQ(r.file, "one.vrl");
    // Fifteen small files, each including the next twice, would open 32766.
    for (int i = 0; i < 14; ++i) {
        std::string next = "#include fan" + std::to_string(i + 1) + ".vrl\n";
        Write("fan" + std::to_string(i) + ".vrl", next + next);
    }
    Write("fan14.vrl", "x = 1\n");
    std::string fan = "#include fan0.vrl\n";
    EXPECT_EQ(ExpandIncludes(fan, "m", dir, 0).result, -3);
}

TEST_F(LoaderTest, ExpandedSizeIsBounded) {
    // What the expansion adds around an included text of n bytes (markers,
    // a final line feed) does not depend on n.
    Write("big.vrl", "abc");
    std::string text = "#include big.vrl\n";
    long small = ExpandIncludes(text, "m", dir, 0).result;
    ASSERT_GT(small, 3);
    // small minus the 3 text bytes is the fixed overhead, so a file of `fits` bytes expands to
    // exactly kScriptMax and one byte more fails.
    size_t fits = kScriptMax - (size_t)(small - 3);
    Write("big.vrl", std::string(fits, 'a'));
    text = "#include big.vrl\n";
    EXPECT_EQ(ExpandIncludes(text, "m", dir, 0).result, (long)kScriptMax);
    Write("big.vrl", std::string(fits + 1, 'a'));
    text = "#include big.vrl\n";
    EXPECT_EQ(ExpandIncludes(text, "m", dir, 0).result, -3);
    std::string huge(kScriptMax + 1, 'a');
    // A source already longer than kScriptMax fails with no include at all.
    EXPECT_EQ(ExpandIncludes(huge, "m", dir, 0).result, -3);
}

TEST_F(LoaderTest, ScramblingRoundTrips) {
    uint8_t seen[256] = {};
    // All 256 values seen means kScramble is a permutation; the round trip is then checked at
    // positions on both sides of 256 and at a larger one.
    for (int b = 0; b < 256; ++b) seen[kScramble[b]] = 1;
    for (int b = 0; b < 256; ++b) EXPECT_TRUE(seen[b]);
    for (uint32_t pos : {0u, 1u, 255u, 256u, 70000u})
        for (int b = 0; b < 256; ++b) EXPECT_EQ(Unscramble(Scramble((uint8_t)b, pos), pos), b);
}

}  // namespace vorel::test
