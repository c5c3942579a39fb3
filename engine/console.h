// Unattended runs: nothing is shown and nothing waits for a person. Error
// reports and what boxes and prompts would have shown go to the host as
// texts (notifications VOREL_NOTE_ERROR_TEXT and VOREL_NOTE_BOX_TEXT, in
// UTF-8), which a console host writes to standard error and output.
#pragma once
#include "context.h"
#include <string>

namespace vorel {

inline bool Unattended(const Context *c) { return c->unattended != 0; }

// UTF-8 form of a UTF-16 or ANSI (engine code page) text.
std::string Utf8(const wchar_t *text);
std::string Utf8FromAnsi(Context *c, const char *text);

// What a box or prompt showed, as one block: "title: text" (further lines
// of the text indented by four blanks), then "    answer: NAME" when the
// box asked for an answer (`answer` non-empty).
std::string BoxBlock(const std::string &title, const std::string &text, const std::string &answer);
void ConsoleBox(Context *c, const std::string &title, const std::string &text, const std::string &answer);

// An error report as compilers write them: "FILE(LINE): error NNNN: message"
// (without "(LINE)" when the line is unknown), then the statement and each
// line of the extra information indented by four blanks.
std::string ErrorBlock(const std::string &file, int line, unsigned code, const std::string &message,
                       const std::string &statement, const std::string &extra);

}  // namespace vorel
