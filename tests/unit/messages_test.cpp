/*
 * Checks the engine's message texts: each number loads its built-in text, every entry of the
 * message list loads by its number, and a language file next to the test program replaces texts
 * only when its placeholders match the built-in ones. The language tests write the file, call
 * ResetLanguage so the next Message reads it, then delete the file and reset again so later tests
 * see the built-in texts.
 */
#include "engine_fixture.h"
#include "messages.h"
#include "msgids.h"
#include "errors.h"
#include <fstream>

namespace vorel::test {

using MessagesTest = EngineTest;

TEST_F(MessagesTest, BuiltInTextsByNumber) {
    EXPECT_EQ(Message(c, msg::LineTooLong), "Line too long (>2048 characters)");
    EXPECT_EQ(Message(c, msg::SubstMissingPercent), "Substitution %Variable% not followed by a % (Use %% for %)");
    EXPECT_EQ(Message(c, msg::EndOfJob), "END OF JOB");
    // A number with no text gives an empty string rather than an error.
    EXPECT_EQ(Message(c, 1), "");  // no such text
}

// Every number of the message list that has a text loads exactly that
// text; the numbers named without one load nothing.
TEST_F(MessagesTest, EveryListedTextLoadsByItsNumber) {
    struct Entry {
        unsigned id;
        const char *text;  // nullptr: named without a text
    };
    // messages.def expands through the three macros into (number, text) pairs; VCODE names a
    // number with no text, so its entry holds nullptr and must load as "".
    static const Entry kList[] = {
#define VMSG(name, number, text) {msg::name, text},
#define VCODE(name, number) {msg::name, nullptr},
#define VTEXT(number, text) {number, text},
#include "../resources/messages.def"
#undef VMSG
#undef VCODE
#undef VTEXT
    };
    unsigned previous = 0, named = 0;
    for (const Entry &e : kList) {
        SCOPED_TRACE(e.id);
        // Strictly greater, so a repeated or out-of-order number fails, and so does number 0,
        // since previous starts at 0.
        EXPECT_GT(e.id, previous);  // each number once, in order
        previous = e.id;
        std::string want = e.text ? e.text : "";
        // The list writes '~' for a line break and '|' for a tab; the loader turns them into '\n'
        // and '\t', as the language-file test also shows.
        for (char &ch : want) ch = ch == '~' ? '\n' : ch == '|' ? '\t' : ch;
        EXPECT_EQ(Message(c, e.id), want);
        if (e.text) ++named;
    }
    // Guards against the include expanding to a nearly empty table, which would make the loop pass
    // vacuously.
    EXPECT_GT(named, 500u);
}

TEST_F(MessagesTest, LanguageFileReplacesTextsFrom100) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, strrchr(exe, '\\') + 1);
    char lang[64];
    // The language file's suffix comes from the user's sLanguage setting, "enu" when it is not
    // set.
    GetProfileStringA("INTL", "sLanguage", "enu", lang, sizeof lang);
    std::string file = dir + "ZOBDLANG." + lang;
    // Keys are 'X' plus the message number under [MAIN]; the text uses '~' and '|' for a line
    // break and a tab.
    std::ofstream(file) << "[MAIN]\nX3722=Zeile zu lang~zweite|Spalte\n";
    ResetLanguage();
    EXPECT_EQ(Message(c, msg::LineTooLong), "Zeile zu lang\nzweite\tSpalte");
    // A number whose key is missing from the file keeps its built-in text.
    EXPECT_EQ(Message(c, msg::VarNameTooLong), "Variable name over 30 chars. Too Long");  // key missing
    DeleteFileA(file.c_str());
    ResetLanguage();
    EXPECT_EQ(Message(c, msg::LineTooLong), "Line too long (>2048 characters)");
}

TEST_F(MessagesTest, LanguageTextMustKeepTheBuiltInPlaceholders) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, strrchr(exe, '\\') + 1);
    char lang[64];
    GetProfileStringA("INTL", "sLanguage", "enu", lang, sizeof lang);
    std::string file = dir + "ZOBDLANG." + lang;
    std::ofstream(file) << "[MAIN]\n"
                           "X9503=Argument %s %s %n\n"           // other placeholders than the built-in "%d"
                           "X9513=Fehler in Zeile %d\n"          // the same placeholder
                           "X3722=Zeile %s zu lang\n"            // a placeholder where the built-in has none
                           "X3074=Ausdruck zu 100%% lang\n"      // "%%" is no placeholder
                           "X3048=Ersetzung %Variable% ohne % (%% fuer %)\n"
                           "X3065=Klammern %d\n";
    ResetLanguage();
    // "%s %s %n" differs from the built-in "%d", so the translation is refused and the built-in
    // text stays.
    EXPECT_EQ(Message(c, msg::InfoArgumentNotConverted), "Argument number %d could not be converted");
    EXPECT_EQ(Message(c, msg::InfoInvalidDataAtLine), "Fehler in Zeile %d");
    // The built-in has no placeholder, so a translation adding "%s" is refused.
    EXPECT_EQ(Message(c, msg::LineTooLong), "Line too long (>2048 characters)");
    // "%%" counts as no placeholder, so this translation is accepted and its "%%" is kept as
    // written.
    EXPECT_EQ(Message(c, msg::ExpressionContinues), "Ausdruck zu 100%% lang");
    EXPECT_EQ(Message(c, msg::SubstMissingPercent), "Substitution %Variable% not followed by a % (Use %% for %)");
    // A "%d" where the built-in text has none is refused.
    EXPECT_EQ(Message(c, msg::UnbalancedParenthesis), "Unbalanced Parenthesis");
    // Texts used as formats stay safe.
    ClearExtraInfo(c);
    // Formats the message with the argument 2; the refused translation would have had two "%s" and
    // a "%n" to fill.
    AddExtraInfoId(c, msg::InfoArgumentNotConverted, 2);
    EXPECT_STREQ(c->extraInfo, "Argument number 2 could not be converted");
    // The UTF-16 loader applies the same rule.
    WCHAR w[256];
    // A count of zero or below is treated as an empty result.
    int n = LoadMyStringW(c, nullptr, msg::InfoArgumentNotConverted, w, 256);
    EXPECT_EQ(std::wstring(w, n > 0 ? n : 0), L"Argument number %d could not be converted");
    n = LoadMyStringW(c, nullptr, msg::InfoInvalidDataAtLine, w, 256);
    EXPECT_EQ(std::wstring(w, n > 0 ? n : 0), L"Fehler in Zeile %d");
    DeleteFileA(file.c_str());
    ResetLanguage();
}

}  // namespace vorel::test
