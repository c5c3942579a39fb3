/*
 * Turns box contents and error reports into UTF-8 text blocks with indented continuation lines.
 * AppendLines splits text at CR, LF or CRLF, trims trailing blanks and tabs, and indents each line
 * after the first. BoxBlock and ErrorBlock build on it, and ConsoleBox hands a box block to the
 * host. Utf8FromAnsi converts through the engine's code page to UTF-16, then to UTF-8.
 */
#include "console.h"
#include "pump.h"
#include <cstdio>

namespace vorel {

namespace {

// Appends `text` with its line ends made "\n"; every line after the first
// gets `indent` in front.
void AppendLines(std::string &out, const std::string &text, const char *indent, bool dropEmpty) {
    bool first = true;
    size_t i = 0;
    // The bound includes size so that a trailing break yields a final empty line: "a\n" gives "a",
    // then "" at i=2.
    while (i <= text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(i, end - i);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (!(dropEmpty && line.empty())) {
            if (!first) {
                out += '\n';
                // Empty lines get no indent, so no trailing blanks appear.
                if (!line.empty()) out += indent;
            }
            out += line;
            first = false;
        }
        if (end >= text.size()) break;
        // CRLF counts as one break; a lone CR or LF counts as one too.
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

}  // namespace

std::string Utf8(const wchar_t *text) {
    if (!text || !*text) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, so 1 means an empty result.
    if (n <= 1) return {};
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    // Drops the terminator that the conversion wrote into the string.
    s.resize((size_t)n - 1);
    return s;
}

std::string Utf8FromAnsi(Context *c, const char *text) {
    if (!text || !*text) return {};
    UINT cp = c->codePage ? c->codePage : CP_ACP;
    int n = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
    // When conversion fails (n is 0), the ANSI bytes are returned as they are.
    if (n <= 1) return text;
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(cp, 0, text, -1, w.data(), n);
    return Utf8(w.c_str());
}

std::string BoxBlock(const std::string &title, const std::string &text, const std::string &answer) {
    std::string out = title + ": ";
    AppendLines(out, text, "    ", false);
    if (!answer.empty()) out += "\n    answer: " + answer;
    return out;
}

void ConsoleBox(Context *c, const std::string &title, const std::string &text, const std::string &answer) {
    NotifyHost(c, VOREL_NOTE_BOX_TEXT, BoxBlock(title, text, answer).c_str());
}

std::string ErrorBlock(const std::string &file, int line, unsigned code, const std::string &message,
                       const std::string &statement, const std::string &extra) {
    std::string out = file.empty() ? std::string("<script>") : file;
    // A line of 0 or below means unknown and is left out.
    if (line > 0) out += "(" + std::to_string(line) + ")";
    char head[32];
    snprintf(head, sizeof head, ": error %u: ", code);
    out += head;
    AppendLines(out, message, "    ", true);
    if (!statement.empty()) {
        // Statement and extra each start on their own indented line.
        out += "\n    ";
        AppendLines(out, statement, "    ", true);
    }
    if (!extra.empty()) {
        out += "\n    ";
        AppendLines(out, extra, "    ", true);
    }
    return out;
}

}  // namespace vorel
