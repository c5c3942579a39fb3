/*
 * Checks how statement text becomes tokens through GetToken, Putback and GetStringToken, and how
 * Substitute rewrites a line before that. Substitute expands %name% variables and turns a run-time
 * #include into a Call. Each check starts with Begin on the fixture's engine, then reads tokens
 * until class TC_NONE or an error. By the expected tables, class 1 covers operators, keywords,
 * dotted members and @ names; 2 plain names; 3 integers; 4 string literals; 5 floats.
 */
#include "engine_fixture.h"
#include "keyword_table.h"
#include "msgids.h"
#include "substitute.h"

namespace vorel::test {

class TokenizerTest : public EngineTest {
protected:
    // Tokens of a statement as "class:text" pairs, or "error N".
    std::vector<std::string> Tokens(const std::string &text) {
        Begin(text);
        std::vector<std::string> out;
        // The 100-token bound makes a tokenizer that never reaches TC_NONE fail instead of
        // hanging.
        for (int guard = 0; guard < 100; ++guard) {
            GetToken(c);
            if (c->error) {
                out.push_back("error " + std::to_string(c->error));
                // Cleared so that the next text starts without an error. Tokens after an error are
                // not read.
                c->error = 0;
                break;
            }
            if (c->tokClass == TC_NONE) break;
            out.push_back(std::to_string(c->tokClass) + ":" + c->tokText);
        }
        return out;
    }
    using V = std::vector<std::string>;
};

// By these cases, names are lowercased but the keyword IF keeps its case. A doubled quote of the
// same kind stands for one quote. An unclosed literal is still returned. A leading minus is its
// own token. A semicolon ends the statement. 30 characters is the longest name: 31 gives 3055.
TEST_F(TokenizerTest, Statements) {
    struct Case { const char *text; std::vector<std::string> tokens; } cases[] = {
        {"a=5", {"2:a", "1:=", "3:5"}},
        {"a==5", {"2:a", "1:==", "3:5"}},
        {"x<=y", {"2:x", "1:<=", "2:y"}},
        {"2**3", {"3:2", "1:**", "3:3"}},
        {".5 + 5.", {"5:.5", "1:+", "5:5."}},
        {"1e5 1E-3 2e+4", {"5:1e5", "5:1E-3", "5:2e+4"}},
        {"-5", {"1:-", "3:5"}},
        {"'it''s' \"a\"\"b\" `c``d`", {"4:it's", "4:a\"b", "4:c`d"}},
        {"\"open literal", {"4:open literal"}},
        {"ifx = 1", {"2:ifx", "1:=", "3:1"}},
        {"IF x", {"1:IF", "2:x"}},
        {"MixedCase", {"2:mixedcase"}},
        {"a ; comment", {"2:a"}},
        {"obj.Member.Sub = 1", {"1:obj.Member.Sub", "1:=", "3:1"}},
        {"@TRUE", {"1:@TRUE"}},
        {".", {"error 3054"}},
        {"1.2.3", {"error 3338"}},
        {"1e5e5", {"error 3339"}},
        {"1ex", {"error 3054"}},
        {"a $ b", {"2:a", "error 3054"}},
        {"abcdefghijabcdefghijabcdefghij = 1", {"2:abcdefghijabcdefghijabcdefghij", "1:=", "3:1"}},
        {"abcdefghijabcdefghijabcdefghijk = 1", {"error 3055"}},
    };
    for (const auto &k : cases) EXPECT_EQ(Tokens(k.text), k.tokens) << k.text;
}

TEST_F(TokenizerTest, AddressOfOnlyAfterAnOperatorOrParenthesis) {
    Begin("f(&a, &b) & c");
    std::vector<int> addr;
    // addrPending is 1 for the "&" after "(" and after ",", and 0 for the "&" after ")", which is
    // the binary operator.
    for (GetToken(c); c->tokClass != TC_NONE && !c->error; GetToken(c))
        if (c->tokClass == TC_KEYWORD && c->tokId == kw::op_amp) addr.push_back(c->addrPending);
    EXPECT_EQ(addr, (std::vector<int>{1, 1, 0}));
}

// Each of a doubled-quote literal, a name and a two-character operator must come back with the
// same text after Putback, and the token after it must still be "x".
TEST_F(TokenizerTest, PutbackReturnsTheSameTokenAfterLiteralsAndLocals) {
    for (const char *text : {"'a''b' x", "name x", "<= x"}) {
        Begin(text);
        GetToken(c);
        std::string first = c->tokText;
        Putback(c);
        GetToken(c);
        EXPECT_EQ(first, c->tokText) << text;
        GetToken(c);
        EXPECT_STREQ(c->tokText, "x") << text;
    }
    c->curFrame = 1;  // inside a function, names carry the local prefix
    // Frame 1 copies frame 0, so the lookup works on the same variables. Only curFrame decides
    // whether the local prefix is added.
    c->frames[1] = c->frames[0];
    Begin("abc x");
    GetToken(c);
    EXPECT_STREQ(c->tokText, "?01__abc");
    Putback(c);
    GetToken(c);
    EXPECT_STREQ(c->tokText, "?01__abc");
    // 26 characters fail here. With the 5-character prefix "?01__" that makes 31, one more than
    // the 30 accepted outside a function.
    Begin("abcdefghijabcdefghijabcdef");
    GetToken(c);
    EXPECT_EQ(c->error, msg::VarNameTooLong);
}

TEST_F(TokenizerTest, ScratchLookupNeverCreatesAndSlotZeroIsNeverFound) {
    uint16_t used = CurFrame(c).used;
    Begin("newname");
    // With scratch lookup set, reading an unknown name must neither add a variable nor make it
    // findable afterwards.
    c->scratchLookup = 1;
    GetToken(c);
    EXPECT_EQ(CurFrame(c).used, used);
    EXPECT_EQ(LookupVarAnyCase(c, "newname"), kNoSlot);
    // The name stored in slot 0 looks up as kNoSlot, so slot 0 never answers a lookup.
    EXPECT_EQ(LookupVar(c, Vars(c)[0].name), kNoSlot);
}

TEST_F(TokenizerTest, MalformedBytesGiveErrorsNotFaults) {
    std::string bad[] = {std::string("\x80\x81\xFF = 1"), std::string(2048, '('), std::string(2048, '9'),
                         std::string("'") + std::string(2047, 'x'), std::string(2048, '%'),
                         std::string("a = \x01\x02"), std::string(300, '.'), std::string("1e"), std::string("@"),
                         std::string(40, '_')};
    for (auto &text : bad) {
        Begin(text);
        // Up to 3000 tokens per text, stopping at the first error or at TC_NONE. Passing only
        // requires that none of these texts crashes or loops.
        for (int i = 0; i < 3000 && !c->error; ++i) {
            GetToken(c);
            if (c->tokClass == TC_NONE) break;
        }
        c->error = 0;
    }
    SUCCEED();
}

TEST_F(TokenizerTest, StringToken) {
    Begin("  word_1@x rest");
    // Leading spaces are skipped. Letters, digits, "_" and "@" are taken together up to the space,
    // all as one bare word.
    GetStringToken(c);
    EXPECT_EQ(c->tokClass, TC_STRING);
    EXPECT_EQ(c->tokId, kBareWordId);
    EXPECT_STREQ(c->tokText, "word_1@x");
    Begin("$x");
    GetStringToken(c);
    EXPECT_EQ(c->error, msg::UnrecognizableItem);
}

TEST_F(TokenizerTest, Substitution) {
    SetVarInt(c, "n", 5);
    SetVarString(c, "s", "text");
    SetVarInt(c, "abcdefghijabcdefghijabcdefghij", 30);  // the longest name
    // result is 2 when something was replaced, 1 when the line had no %, and 0 on an error. Names
    // are matched in any case, a missing variable becomes empty text, and "%%" becomes one "%".
    struct Case { const char *in; int result; const char *out; unsigned error; } cases[] = {
        {"x = %n%", 2, "x = 5", 0},
        {"a%%b", 2, "a%b", 0},
        {"[%missing%]", 2, "[]", 0},
        {"%S%-%N%", 2, "text-5", 0},
        {"%@tab%", 2, "\t", 0},
        {"%@TAB%", 2, "\t", 0},  // the constants' names in any case
        {"%@CrLf%|%@CR%|%@Lf%", 2, "\r\n|\r|\n", 0},
        {"<%abcdefghijabcdefghijabcdefghij%>", 2, "<30>", 0},
        {"<%ABCDEFGHIJABCDEFGHIJABCDEFGHIJ%>", 2, "<30>", 0},
        {"plain", 1, "plain", 0},
        {"x = %n", 0, nullptr, msg::SubstMissingPercent},
        {"%abcdefghijabcdefghijabcdefghijk%", 0, nullptr, msg::SubstNameTooLong},
    };
    for (const auto &k : cases) {
        char line[kLineBuf];
        snprintf(line, sizeof line, "%s", k.in);
        EXPECT_EQ(Substitute(c, line), k.result) << k.in;
        EXPECT_EQ(c->error, k.error) << k.in;
        if (k.out) {
            EXPECT_STREQ(line, k.out);
        }
        c->error = 0;
    }
    char line[kLineBuf];
    // Replacing the 3-character "%s%" with the 4-character "text" makes the line one character
    // longer than the input. That is enough for SubstTooLong.
    std::string big = "%s%" + std::string(2046, 'x');
    snprintf(line, sizeof line, "%s", big.c_str());
    EXPECT_EQ(Substitute(c, line), 0);
    EXPECT_EQ(c->error, msg::SubstTooLong);
}

}  // namespace vorel::test

namespace vorel::test {

TEST_F(TokenizerTest, RunTimeIncludeBecomesACall) {
    c->includeMode = VOREL_INCLUDE_RUNTIME;
    // The directive is matched in any case and may be followed by a tab. Surrounding quotes and
    // trailing spaces are dropped from the name, which ends up in double quotes inside Call.
    struct Case { const char *in; const char *out; } cases[] = {
        {"#include other.vrl  ", "Call(\"other.vrl\",``)"},
        {"#INCLUDE\t'C:\\x\\y.vrl'", "Call(\"C:\\x\\y.vrl\",``)"},
        {"#include", "#include"},            // shorter than 10 bytes: left alone
        {"#includex a.vrl", "#includex a.vrl"},
    };
    for (const auto &k : cases) {
        char line[kLineBuf];
        snprintf(line, sizeof line, "%s", k.in);
        Substitute(c, line);
        EXPECT_STREQ(line, k.out) << k.in;
    }
    // A name too long for a path is never written into the line.
    std::string longName = "#include " + std::string(1500, 'n');
    char line[kLineBuf];
    snprintf(line, sizeof line, "%s", longName.c_str());
    Substitute(c, line);
    EXPECT_EQ(std::string(line), longName);
}

}  // namespace vorel::test
