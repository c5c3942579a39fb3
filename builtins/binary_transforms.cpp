// Transforms over the data of whole binary buffers: checksums, a buffer
// used as a hash table of fixed-size records, sorting such records,
// translation through a table, text-encoding conversion, and compression.
#include "kit.h"
#include "binary.h"
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace vorel {

namespace {

// ---------------------------------------------------------------------------
// Checksums.

struct Md5 {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

    static uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void Block(const uint8_t *p) {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int S[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
        uint32_t m[16];
        memcpy(m, p, 64);
        uint32_t A = a, B = b, C = c, D = d;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            switch (i / 16) {
            case 0: f = (B & C) | (~B & D); g = i; break;
            case 1: f = (D & B) | (~D & C); g = (5 * i + 1) & 15; break;
            case 2: f = B ^ C ^ D; g = (3 * i + 5) & 15; break;
            default: f = C ^ (B | ~D); g = (7 * i) & 15; break;
            }
            uint32_t t = D;
            D = C;
            C = B;
            B = B + Rol(A + f + K[i] + m[g], S[(i / 16) * 4 + (i & 3)]);
            A = t;
        }
        a += A, b += B, c += C, d += D;
    }

    void Digest(const uint8_t *p, size_t n, uint8_t out[16]) {
        size_t whole = n / 64 * 64;
        for (size_t i = 0; i < whole; i += 64) Block(p + i);
        uint8_t tail[128] = {};
        size_t rest = n - whole;
        memcpy(tail, p + whole, rest);
        tail[rest] = 0x80;
        size_t tailLen = rest + 9 <= 64 ? 64 : 128;
        uint64_t bits = (uint64_t)n * 8;
        memcpy(tail + tailLen - 8, &bits, 8);
        for (size_t i = 0; i < tailLen; i += 64) Block(tail + i);
        uint32_t words[4] = {a, b, c, d};
        memcpy(out, words, 16);
    }
};

uint16_t Crc16(const uint8_t *p, size_t n) {
    static uint16_t table[256];
    static bool made = false;
    if (!made) {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t r = (uint16_t)i;
            for (int j = 0; j < 8; ++j) r = (uint16_t)((r & 1) ? (r >> 1) ^ 0xA001 : r >> 1);
            table[i] = r;
        }
        made = true;
    }
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (uint16_t)((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
    return crc;
}

uint32_t Crc32(const uint8_t *p, size_t n) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (n) {
        uInt part = n > (1u << 30) ? (1u << 30) : (uInt)n;
        crc = crc32(crc, p, part);
        p += part;
        n -= part;
    }
    return (uint32_t)crc;
}

void BinaryChecksumFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    char out[40];
    switch (k.Int(2)) {
    case 0: {
        uint8_t d[16];
        Md5().Digest(b->data, b->eod, d);
        char *o = out;
        for (int i = 0; i < 16; ++i) {
            if (i && i % 4 == 0) *o++ = '-';
            o += snprintf(o, 3, "%02x", d[i]);
        }
        break;
    }
    case 1: snprintf(out, sizeof out, "%04x", Crc16(b->data, b->eod)); break;
    case 2: snprintf(out, sizeof out, "%08lx", (unsigned long)Crc32(b->data, b->eod)); break;
    default: return k.Fail(msg::BinaryChecksumBadRequest);
    }
    k.SetText<char>(out);
}

// ---------------------------------------------------------------------------
// Records: the checks BinaryHashRec and BinarySort share, in 64 bits.

bool CheckRecords(Call &k, const BinarySlot &b, int64_t recsize, int64_t keyoff, int64_t keysize) {
    unsigned code = 0;
    if (recsize < 1) code = msg::BinaryBadRecordSize;
    else if (keyoff < 0) code = msg::BinaryBadKeyOffset;
    else if (keysize < 1) code = msg::BinaryBadKeySize;
    else if (keyoff + keysize > recsize) code = msg::BinaryKeyBeyondRecord;
    else if (recsize > b.size) code = msg::BinaryRecordBeyondBuffer;
    if (code) k.Fail(code);
    return code == 0;
}

// The hash table of records: the key's bytes, case folded, hash to the
// first record to probe, and the probe walks on round the table. Keys
// compare ignoring case; every case variant of a key hashes alike, so a
// variant already stored is found before a new record is taken.
void BinaryHashRecFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t recsize = k.Int(2), keyoff = k.Int(3), keysize = k.Int(4);
    if (!CheckRecords(k, *b, recsize, keyoff, keysize)) return;
    auto key = k.Text<char>(5);
    if (key.empty()) return k.Fail(msg::BinaryHashNoKey);
    if ((int64_t)key.size() > keysize) return k.Fail(msg::BinaryHashKeyTooLong);
    const uint8_t *upper = ByteUpper();
    int64_t n = b->size / recsize;
    // Signed bytes, as the stored tables expect; the remainder is taken
    // non-negative so the probe starts inside the table.
    uint32_t h = 0;
    for (char ch : key) h = h * 2 + (uint32_t)(int32_t)(signed char)upper[(uint8_t)ch];
    int64_t start = 0;
    if (n > 1) {
        int64_t r = (int64_t)(int32_t)h % (n - 1);
        start = r < 0 ? r + (n - 1) : r;
    }
    size_t klen = key.size();
    for (int64_t probe = 0; probe < n; ++probe) {
        int64_t rec = (start + probe) % n;
        uint8_t *field = b->data + rec * recsize + keyoff;
        if (field[0] == 0) {
            memcpy(field, key.data(), klen);
            if ((int64_t)klen < keysize) field[klen] = 0;
            b->eod = b->size;
            return k.SetInt((int32_t)(rec * recsize));
        }
        // The stored key: a string of at most keysize bytes.
        size_t slen = 0;
        while ((int64_t)slen < keysize && field[slen]) ++slen;
        if (slen == klen) {
            size_t i = 0;
            while (i < klen && upper[field[i]] == upper[(uint8_t)key[i]]) ++i;
            if (i == klen) {
                b->eod = b->size;
                return k.SetInt((int32_t)(rec * recsize));
            }
        }
    }
    k.Fail(msg::BinaryHashFull);
}

// ---------------------------------------------------------------------------
// Sorting records.

// A double as an unsigned number in the same order (NaNs beyond the
// infinities), so that every key has its place.
uint64_t OrderedBits(double d) {
    uint64_t u;
    memcpy(&u, &d, 8);
    return (u & 0x8000000000000000ull) ? ~u : u | 0x8000000000000000ull;
}

// Least-significant-digit radix sort by bytes `from`..`to`-1 of each
// item's key (digits where every key agrees are skipped): O(n) passes with
// no recursion, whatever the keys.
template <class Item, class KeyOf>
void RadixSort(std::vector<Item> &items, int from, int to, KeyOf keyOf) {
    std::vector<Item> spare(items.size());
    for (int d = from; d < to; ++d) {
        size_t count[256] = {};
        int shift = 8 * d;
        for (const Item &it : items) ++count[(keyOf(it) >> shift) & 0xFF];
        if (count[(keyOf(items[0]) >> shift) & 0xFF] == items.size()) continue;
        size_t pos = 0;
        for (size_t &c : count) {
            size_t n = c;
            c = pos;
            pos += n;
        }
        for (const Item &it : items) spare[count[(keyOf(it) >> shift) & 0xFF]++] = it;
        items.swap(spare);
    }
}

// The locale's order of the ASCII letters and digits, read once from the
// system's comparison of single characters: a rank ignoring case and a
// rank with case. For keys made only of these characters the locale order
// is that of the rank sequences (ignoring case first, then with case), so
// their sort keys can be made without asking the system for each key.
struct AsciiCollation {
    bool usable = false;
    uint8_t primary[256] = {};  // 0: not a letter or digit
    uint8_t full[256] = {};
};

const AsciiCollation &Collation() {
    static const AsciiCollation table = [] {
        AsciiCollation t;
        std::vector<char> chars;
        for (char ch = '0'; ch <= '9'; ++ch) chars.push_back(ch);
        for (char ch = 'A'; ch <= 'Z'; ++ch) chars.push_back(ch), chars.push_back((char)(ch + 32));
        auto cmp = [](DWORD flags, char a, char b) {
            return CompareStringA(LOCALE_USER_DEFAULT, flags, &a, 1, &b, 1);
        };
        for (int pass = 0; pass < 2; ++pass) {
            DWORD flags = pass == 0 ? NORM_IGNORECASE : 0;
            uint8_t *rank = pass == 0 ? t.primary : t.full;
            std::vector<char> order = chars;
            std::sort(order.begin(), order.end(), [&](char a, char b) { return cmp(flags, a, b) == CSTR_LESS_THAN; });
            uint8_t r = 1;
            for (size_t i = 0; i < order.size(); ++i) {
                if (i && cmp(flags, order[i - 1], order[i]) != CSTR_EQUAL) ++r;
                rank[(uint8_t)order[i]] = r;
            }
        }
        // Usable when the two ranks agree with each other: case variants
        // equal ignoring case and every character distinct with case.
        t.usable = true;
        for (char ch = 'A'; ch <= 'Z'; ++ch)
            if (t.primary[(uint8_t)ch] != t.primary[(uint8_t)(ch + 32)] || t.full[(uint8_t)ch] == t.full[(uint8_t)(ch + 32)])
                t.usable = false;
        return t;
    }();
    return table;
}

void BinarySortFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int64_t recsize = k.Int(2), keyoff = k.Int(3), keysize = k.Int(4);
    int32_t flags = k.Int(5);
    int type = (flags & 1) ? 1 : (flags & 2) ? 2 : (flags & 4) ? 4 : (flags & 8) ? 8 : 0;
    // A numeric key's size is its type's, before the checks use it.
    if (type) keysize = type;
    if (!CheckRecords(k, *b, recsize, keyoff, keysize)) return;
    bool descending = (flags & 16) != 0;
    // The records of the data; the zero fill behind EOD stays where it is.
    uint32_t n = (uint32_t)(b->eod / recsize);
    if (n < 2) return k.SetInt(1);
    std::vector<uint32_t> order;
    try {
        order.resize(n);
        const uint8_t *base = b->data + keyoff;
        auto at = [&](uint32_t i) { return base + (size_t)i * (size_t)recsize; };
        if (type && type < 8) {
            // Key and record number in one word: the key above, the number below.
            uint64_t flip = descending ? ((1ull << (8 * type)) - 1) : 0;
            std::vector<uint64_t> items(n);
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t v = 0;
                memcpy(&v, at(i), (size_t)type);
                items[i] = ((v ^ flip) << 32) | i;
            }
            RadixSort(items, 4, 4 + type, [](uint64_t x) { return x; });
            for (uint32_t i = 0; i < n; ++i) order[i] = (uint32_t)items[i];
        } else if (type == 8) {
            struct Item {
                uint64_t key;
                uint32_t index;
            };
            std::vector<Item> items(n);
            for (uint32_t i = 0; i < n; ++i) {
                double d;
                memcpy(&d, at(i), 8);
                items[i] = {descending ? ~OrderedBits(d) : OrderedBits(d), i};
            }
            RadixSort(items, 0, 8, [](const Item &x) { return x.key; });
            for (uint32_t i = 0; i < n; ++i) order[i] = items[i].index;
        } else {
            // String keys by the system's locale order: ignoring case first,
            // then with case. Each key's sort key is made once, so the sort
            // itself compares bytes: the first eight in one word, then the rest.
            std::vector<uint32_t> start(n + 1);
            std::vector<uint8_t> sortKeys;
            sortKeys.reserve((size_t)n * (size_t)(keysize * 3 + 8));
            std::vector<char> room((size_t)keysize * 16 + 64);
            const AsciiCollation &ascii = Collation();
            bool simple = ascii.usable;
            for (uint32_t i = 0; i < n && simple; ++i) {
                const uint8_t *s = at(i);
                for (int64_t j = 0; j < keysize && s[j]; ++j)
                    if (!ascii.primary[s[j]]) {
                        simple = false;
                        break;
                    }
            }
            for (uint32_t i = 0; i < n; ++i) {
                const char *s = reinterpret_cast<const char *>(at(i));
                size_t len = 0;
                while ((int64_t)len < keysize && s[len]) ++len;
                start[i] = (uint32_t)sortKeys.size();
                if (simple) {
                    // Ranks ignoring case, a 0 that ends them, ranks with case.
                    for (size_t j = 0; j < len; ++j) sortKeys.push_back(ascii.primary[(uint8_t)s[j]]);
                    sortKeys.push_back(0);
                    for (size_t j = 0; j < len; ++j) sortKeys.push_back(ascii.full[(uint8_t)s[j]]);
                    continue;
                }
                if (!len) continue;
                int got = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, s, (int)len, room.data(), (int)room.size());
                if (got <= 0) {
                    int need = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, s, (int)len, nullptr, 0);
                    room.resize((size_t)(need > 0 ? need : 1));
                    got = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, s, (int)len, room.data(), (int)room.size());
                }
                if (got > 0) sortKeys.insert(sortKeys.end(), room.data(), room.data() + got);
            }
            start[n] = (uint32_t)sortKeys.size();
            struct Item {
                uint64_t prefix;  // the first eight bytes of the sort key, big-endian
                uint32_t index;
            };
            std::vector<Item> items(n);
            const uint8_t *sk = sortKeys.data();
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t p = 0;
                size_t len = start[i + 1] - start[i];
                for (size_t j = 0; j < 8; ++j) p = (p << 8) | (j < len ? sk[start[i] + j] : 0);
                items[i] = {p, i};
            }
            auto less = [&](const Item &x, const Item &y) {
                if (x.prefix != y.prefix) return x.prefix < y.prefix;
                size_t lx = start[x.index + 1] - start[x.index], ly = start[y.index + 1] - start[y.index];
                if (lx <= 8 || ly <= 8) return lx < ly;
                int r = memcmp(sk + start[x.index] + 8, sk + start[y.index] + 8, std::min(lx, ly) - 8);
                return r < 0 || (r == 0 && lx < ly);
            };
            if (descending)
                std::sort(items.begin(), items.end(), [&](const Item &x, const Item &y) { return less(y, x); });
            else
                std::sort(items.begin(), items.end(), less);
            for (uint32_t i = 0; i < n; ++i) order[i] = items[i].index;
        }
        std::vector<uint8_t> out((size_t)n * (size_t)recsize);
        for (uint32_t i = 0; i < n; ++i)
            memcpy(out.data() + (size_t)i * recsize, b->data + (size_t)order[i] * recsize, (size_t)recsize);
        memcpy(b->data, out.data(), out.size());
    } catch (const std::bad_alloc &) {
        return k.Fail(msg::BinarySortNoMemory);
    }
    k.SetInt(1);
}

// ---------------------------------------------------------------------------
// Translation through a table.

void BinaryXlateFn(Call &k) {
    BinarySlot *d = BufferArg(k, 1);
    if (!d) return;
    BinarySlot *t = BufferArg(k, 2);
    if (!t) return;
    int32_t mode = k.Int(3);
    static const struct {
        int in, out;
        uint32_t table;
        unsigned error;
    } kModes[4] = {{1, 1, 256, msg::BinaryXlateTable0},
                   {1, 2, 512, msg::BinaryXlateTable1},
                   {2, 1, 65536, msg::BinaryXlateTable2},
                   {2, 2, 131072, msg::BinaryXlateTable3}};
    if (mode < 0 || mode > 3) return k.Fail(msg::BinaryXlateBadMode);
    const auto &m = kModes[mode];
    if (t->eod != m.table) return k.Fail(m.error);
    if (d->eod == 0) return k.SetInt(0);
    if (m.in == 2 && (d->eod & 1)) return k.Fail(msg::BinaryXlateOddData);
    uint64_t units = d->eod / (uint32_t)m.in;
    uint64_t outSize = units * (uint32_t)m.out;
    if (outSize > d->size) return k.Fail(msg::BinaryXlateNoRoom);
    // The table may be the data buffer itself: translate into a copy.
    std::vector<uint8_t> out;
    try {
        out.resize((size_t)outSize);
    } catch (const std::bad_alloc &) {
        return k.Fail(msg::BinaryXlateNoMemory);
    }
    const uint8_t *src = d->data, *tab = t->data;
    for (uint64_t i = 0; i < units; ++i) {
        uint32_t index = m.in == 1 ? src[i] : (uint32_t)(src[2 * i] | (src[2 * i + 1] << 8));
        memcpy(out.data() + i * m.out, tab + (size_t)index * m.out, (size_t)m.out);
    }
    memcpy(d->data, out.data(), out.size());
    d->eod = (uint32_t)outSize;
    k.SetInt((int32_t)outSize);
}

// ---------------------------------------------------------------------------
// Text-encoding conversion: 0 ANSI, 1 OEM, 2 a given code page, 3 UTF-16.

void BinaryConvertFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    int32_t from = k.Int(2), to = k.Int(3), flags = k.Int(5);
    UINT cp = (UINT)k.Int(4);
    if (from < 0 || from > 3 || to < 0 || to > 3) return k.Fail(msg::BinaryConvertBadType);
    if (flags == 3) return k.Fail(msg::BinaryConvertBothCases);
    if (flags < 0 || flags > 2) return k.Fail(msg::BinaryConvertBadFlags);
    if (b->eod == 0) return k.SetInt(0);
    auto pageOf = [&](int type) -> UINT { return type == 0 ? CP_ACP : type == 1 ? CP_OEMCP : cp; };
    std::vector<uint8_t> out;
    try {
        if (from == 3 || to == 3 || (from != to && (from == 2 || to == 2))) {
            // Through UTF-16: case flags apply to the UTF-16 text.
            std::vector<wchar_t> wide;
            if (from == 3) {
                if (b->eod & 1) return k.Fail(msg::BinaryConvertFailed);
                wide.resize(b->eod / 2);
                memcpy(wide.data(), b->data, b->eod);
            } else {
                int n = MultiByteToWideChar(pageOf(from), 0, reinterpret_cast<const char *>(b->data),
                                            (int)b->eod, nullptr, 0);
                if (n <= 0) return k.Fail(msg::BinaryConvertFailed);
                wide.resize((size_t)n);
                MultiByteToWideChar(pageOf(from), 0, reinterpret_cast<const char *>(b->data), (int)b->eod,
                                    wide.data(), n);
            }
            if (flags == 1) CharUpperBuffW(wide.data(), (DWORD)wide.size());
            if (flags == 2) CharLowerBuffW(wide.data(), (DWORD)wide.size());
            if (to == 3) {
                out.resize(wide.size() * 2);
                memcpy(out.data(), wide.data(), out.size());
            } else {
                int n = WideCharToMultiByte(pageOf(to), 0, wide.data(), (int)wide.size(), nullptr, 0,
                                            nullptr, nullptr);
                if (n <= 0) return k.Fail(msg::BinaryConvertFailed);
                out.resize((size_t)n);
                WideCharToMultiByte(pageOf(to), 0, wide.data(), (int)wide.size(),
                                    reinterpret_cast<char *>(out.data()), n, nullptr, nullptr);
            }
        } else {
            // 8-bit to 8-bit of the same length: case first, then ANSI/OEM.
            out.assign(b->data, b->data + b->eod);
            char *s = reinterpret_cast<char *>(out.data());
            if (flags == 1) CharUpperBuffA(s, (DWORD)out.size());
            if (flags == 2) CharLowerBuffA(s, (DWORD)out.size());
            if (from == 0 && to == 1) CharToOemBuffA(s, s, (DWORD)out.size());
            if (from == 1 && to == 0) OemToCharBuffA(s, s, (DWORD)out.size());
        }
    } catch (const std::bad_alloc &) {
        return k.Fail(msg::BinaryConvertNoMemory);
    }
    if (out.size() > b->size) return k.Fail(msg::BinaryConvertNoRoom);
    memcpy(b->data, out.data(), out.size());
    b->eod = (uint32_t)out.size();
    k.SetInt((int32_t)out.size());
}

// ---------------------------------------------------------------------------
// Compression (zlib streams). zlib reads and writes separate memory: when
// source and target are one buffer the source data is copied first.

void Deflate(Call &k, bool compress) {
    BinarySlot *s = BufferArg(k, 1);
    if (!s) return;
    BinarySlot *t = BufferArg(k, 2);
    if (!t) return;
    unsigned failure = compress ? msg::BinaryCompFailed : msg::BinaryUncompFailed;
    std::vector<uint8_t> copy;
    const uint8_t *src = s->data;
    if (s == t) {
        try {
            copy.assign(s->data, s->data + s->eod);
        } catch (const std::bad_alloc &) {
            return k.Fail(failure);
        }
        src = copy.data();
    }
    uLongf room = t->size;
    int rc = compress ? compress2(t->data, &room, src, s->eod, k.Int(3))
                      : uncompress(t->data, &room, src, s->eod);
    if (rc != Z_OK) {
        // A failed call leaves a shared buffer's data as it was.
        if (s == t && !copy.empty()) memcpy(t->data, copy.data(), copy.size());
        return k.Fail(failure);
    }
    t->eod = (uint32_t)room;
    k.SetInt((int32_t)room);
}

void BinaryCompFn(Call &k) { Deflate(k, true); }
void BinaryUncompFn(Call &k) { Deflate(k, false); }

const FamilyRow kRows[] = {
    {kw::binarychecksum, BinaryChecksumFn},
    {kw::binaryhashrec, BinaryHashRecFn, kLendsArguments},
    {kw::binarysort, BinarySortFn, 0, msg::BinarySortNoMemory},
    {kw::binaryxlate, BinaryXlateFn, 0, msg::BinaryXlateNoMemory},
    {kw::binaryconvert, BinaryConvertFn, 0, msg::BinaryConvertNoMemory},
    {kw::binarycomp, BinaryCompFn},
    {kw::binaryuncomp, BinaryUncompFn},
};

}  // namespace

VOREL_FAMILY(binary_transforms, FamilyDef("binary_transforms").Rows(kRows));

}  // namespace vorel
