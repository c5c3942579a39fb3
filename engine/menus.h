// Menu files: indented titles that become Windows menus, with the script
// code of each item beneath its title. The exported entry points build the
// menus and the hot-key table (LoadStandardMenu), extract an item's code
// (ParseStandardMenu), describe the item under the cursor
// (MenuSelectProcessing) and turn key presses into item commands
// (HotKeyCheck); their declarations and the records they share with hosts
// are in include/vorel.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorel::menus {

constexpr size_t kMenuLineMax = 2051;  // a line's bytes (its buffer holds 2052 with the terminator)
constexpr size_t kTitleMax = 38;
constexpr int kLevels = 4;

// Line classes of a menu file.
enum class LineClass { Skipped, Title, Code };
// `level` is 1 to 4 for a title; `indent` is where its text starts.
LineClass Classify(const char *line, size_t len, int &level, size_t &indent);

// A leaf title's hot-key part ("^E", "!{F4}", "+ ^ x") as its 16-bit code
// (0 when it names no key) and as it is shown ("Ctrl+E", "Alt+{F4}").
uint16_t HotKeyCode(const std::string &keys);
std::string HotKeyText(const std::string &keys);

}  // namespace vorel::menus
