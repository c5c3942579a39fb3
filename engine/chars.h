// Byte classification tables, built once per process from the system's
// alphabet so that scanning never calls the slow locale functions per byte.
#pragma once
#include <cstdint>

namespace vorel {

struct CharTables {
    uint8_t alpha[256];   // system alphabet test
    uint8_t lower[256];   // system lower-casing of single bytes
    uint8_t lead[256];    // double-byte lead bytes of the ANSI code page
};
extern CharTables g_chars;
void InitCharTables();

inline bool IsAlphaB(uint8_t b) { return g_chars.alpha[b] != 0; }
inline bool IsDigitB(uint8_t b) { return b >= '0' && b <= '9'; }
inline bool IsWordB(uint8_t b) { return IsAlphaB(b) || IsDigitB(b) || b == '@' || b == '_'; }
inline bool IsLeadB(uint8_t b) { return g_chars.lead[b] != 0; }
inline uint8_t LowerB(uint8_t b) { return g_chars.lower[b]; }

}  // namespace vorel
