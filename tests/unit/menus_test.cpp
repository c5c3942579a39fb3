// The menu-file line classifier and the hot-key encoder, case by case.
#include "menus.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using vorel::menus::Classify;
using vorel::menus::HotKeyCode;
using vorel::menus::HotKeyText;
using vorel::menus::LineClass;

// Each case gives a menu-file line, the class Classify must return for it and, for titles only,
// the expected nesting level.
TEST(MenuLines, Classes) {
    struct Case {
        const char *line;
        LineClass cls;
        int level;
    };
    const Case cases[] = {
        {"", LineClass::Skipped, 0},           {"   ", LineClass::Skipped, 0},
        {"; note", LineClass::Skipped, 0},     {"  \t' note", LineClass::Skipped, 0},
        {"File", LineClass::Title, 1},         {" Open", LineClass::Title, 2},
        {"  Deep", LineClass::Title, 3},       {"   Deeper", LineClass::Title, 4},
        {"    four", LineClass::Code, 0},      {"     five", LineClass::Code, 0},
        {"\tx = 1", LineClass::Code, 0},       {"   \tx = 1", LineClass::Code, 0},
        {" \t x", LineClass::Code, 0},         {"_Sep", LineClass::Title, 1},
    };
    // The cases show up to three leading spaces make a title, while four spaces or any tab make a
    // code line, and ';' or '\'' after blanks make the line skipped.
    for (const Case &k : cases) {
        int level;
        size_t indent;
        std::string s = k.line;
        EXPECT_EQ(Classify(s.data(), s.size(), level, indent), k.cls) << '"' << k.line << '"';
        if (k.cls == LineClass::Title) {
            EXPECT_EQ(level, k.level) << k.line;
            // The indent reported for a title is its level minus one: "  Deep" has two blanks, so
            // level 3 and indent 2.
            EXPECT_EQ(indent, (size_t)k.level - 1) << k.line;
        }
    }
}

// Each case pairs key text with its packed code and its readable form; "^E" and "^e" give the same
// code while the text keeps the case.
TEST(MenuHotKeys, Codes) {
    struct Case {
        const char *keys;
        uint16_t code;
        const char *text;
    };
    const Case cases[] = {
        {"^E", 0x4045, "Ctrl+E"},
        {"^e", 0x4045, "Ctrl+e"},
        {"!{F4}", 0x3073, "Alt+{F4}"},
        {"^1", 0x5031, "Ctrl+1"},            // Ctrl with a key that is not a letter
        {"+ ^ x", 0xC058, "Shift+Ctrl+x"},   // blanks dropped
        {"{ f 16 }", 0x107F, "{f16}"},
        {"{F17}", 0, "{F17}"},               // not a key name: nothing
        {"!{nosuch}", 0x3000, "Alt+{nosuch}"},
        {"{NUMPAD+}", 0x106B, "{NUMPAD+}"},  // "+" inside braces is part of the name
        {"{numpad7}", 0x1067, "{numpad7}"},
        {"{DEL}", 0x102E, "{DEL}"},
        {"{SP}", 0x0020, "{SP}"},
        {"{ESC}", 0x001B, "{ESC}"},
        {"A", 0x0041, "A"},
        {"", 0, ""},
        {"^ab", 0x4041, "Ctrl+ab"},          // the first key ends the code
    };
    for (const Case &k : cases) {
        EXPECT_EQ(HotKeyCode(k.keys), k.code) << k.keys;
        EXPECT_EQ(HotKeyText(k.keys), k.text) << k.keys;
    }
}

}  // namespace
