// String scans for the hot paths. The C library's versions here go one byte
// at a time; these read aligned words, which never cross a page boundary.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vorel {

inline bool WordHasZero(uint32_t v) { return ((v - 0x01010101u) & ~v & 0x80808080u) != 0; }

inline size_t FastStrLen(const char *s) {
    const char *p = s;
    while ((uintptr_t)p & 3) {
        if (!*p) return (size_t)(p - s);
        ++p;
    }
    const uint32_t *w = reinterpret_cast<const uint32_t *>(p);
    while (!WordHasZero(*w)) ++w;
    p = reinterpret_cast<const char *>(w);
    while (*p) ++p;
    return (size_t)(p - s);
}

// Whether `ch` (not 0) occurs in the string.
inline bool FastHasChar(const char *s, char ch) {
    const uint32_t pattern = 0x01010101u * (uint8_t)ch;
    const char *p = s;
    while ((uintptr_t)p & 3) {
        if (!*p) return false;
        if (*p == ch) return true;
        ++p;
    }
    const uint32_t *w = reinterpret_cast<const uint32_t *>(p);
    for (;; ++w) {
        uint32_t v = *w;
        if (WordHasZero(v) || WordHasZero(v ^ pattern)) break;
    }
    for (p = reinterpret_cast<const char *>(w); *p; ++p)
        if (*p == ch) return true;
    return false;
}

}  // namespace vorel
