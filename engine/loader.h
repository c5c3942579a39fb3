// Loading a script buffer: UTF-16 conversion, line-end normalisation,
// #include expansion with line markers, and the in-memory scrambling.
#pragma once
#include "context.h"
#include <string>

namespace vorel {

// Scrambling of the script text in memory: byte b at position i is stored
// as kScramble[b] ^ (i & 0xFF).
extern const uint8_t kScramble[256];
extern uint8_t g_unscramble[256];
void InitScramble();
inline uint8_t Unscramble(uint8_t stored, uint32_t pos) { return g_unscramble[(uint8_t)(stored ^ (pos & 0xFF))]; }
inline uint8_t Scramble(uint8_t b, uint32_t pos) { return (uint8_t)(kScramble[b] ^ (pos & 0xFF)); }
void ScrambleBytes(uint8_t *p, uint32_t len, uint32_t base);

// Converts a UTF-16 text (after its byte-order mark) to ANSI in place.
// Returns the new length, or -1 when it cannot be converted.
int ConvertUtf16(uint8_t *buf, uint32_t bytes);
// CR LF becomes " \n", any other CR "\n". Works in place.
void NormalizeLineEnds(char *text, size_t len);

// Largest script text after #include expansion (and largest file `Call`
// reads), and most include files one expansion opens: a few small files
// that include each other several times would otherwise expand without end.
constexpr uint32_t kScriptMax = 32u << 20;
constexpr uint32_t kIncludeOpenMax = 1024;

struct ExpandResult {
    long result;          // new length; -1 no memory; -2 nested too deep; -3 too large or too many files;
                          // 0 file failure
    std::string file;     // the file that failed
};
// Expands #include directives of `text`, writing markers named `path`.
// `baseDir` (may be empty) is tried first for relative names. The result,
// and the bytes read on the way, stay within kScriptMax, and at most
// kIncludeOpenMax files are opened.
ExpandResult ExpandIncludes(std::string &text, const std::string &path, const std::string &baseDir, int depth);

// Appends a line marker for `line` of `path` with flag `flag`.
void AppendMarker(std::string &out, int flag, uint32_t line, const std::string &path);

}  // namespace vorel
