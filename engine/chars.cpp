/*
 * Builds the byte tables once per process: ASCII letters and upper case follow fixed rules, while
 * bytes from 128 up follow the system alphabet and single-byte lower-casing.
 */
#include "chars.h"
#include <windows.h>

namespace vorel {

CharTables g_chars;

void InitCharTables() {
    static volatile LONG done = 0;
    if (done) return;
    for (int b = 0; b < 256; ++b) {
        char ch = (char)b;
        g_chars.alpha[b] = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 128 && IsCharAlphaA(ch));
        g_chars.lead[b] = IsDBCSLeadByte((BYTE)b) ? 1 : 0;
        if (b >= 'A' && b <= 'Z') g_chars.lower[b] = (uint8_t)(b + 32);
        else if (b < 128 || g_chars.lead[b]) g_chars.lower[b] = (uint8_t)b;
        else {
            // Lowers one byte in place through a terminated buffer.
            char s[2] = {ch, 0};
            CharLowerBuffA(s, 1);
            g_chars.lower[b] = (uint8_t)s[0];
        }
    }
    done = 1;
}

}  // namespace vorel
