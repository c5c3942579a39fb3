/*
 * Splits statement text into tokens for the parser: numbers, quoted strings, keywords, object
 * paths and variable names, each left in the context as class, id, text and, for variables, a
 * slot. Keyword lookup tries the built-in table first, indexed by first byte in operator mode and
 * by a hash of the whole lower-cased word in word mode, then user-defined functions, extender
 * functions and, in word mode only, host keywords. GetToken replays tokens already recorded for
 * the current line in the cache slot chosen by BeginCachedLine, and scans and records them
 * otherwise. Putback rewinds the cursor to the last token's start.
 */
#include "tokenizer.h"
#include "chars.h"
#include "errors.h"
#include "extender.h"
#include "keyword_table.h"
#include "msgids.h"
#include "variables.h"
#include <cstdio>
#include <cstring>

namespace vorel {

namespace {

// index[c] is the position of the first entry whose first byte is c or
// greater; entries of group c run up to index[c + 1]. One slot per byte
// value plus one, so index[c + 1] is defined for every c.
uint16_t g_index[257];
// Set once the index and the word hash are built; BuildKeywordIndex returns early after that.
volatile LONG g_indexBuilt = 0;

// Word-mode lookup of the built-in table: in word mode a keyword matches only
// a whole word, so the lower-cased word is looked up by its exact name in an
// open-addressing hash (entry number + 1, 0 = empty).
constexpr uint32_t kWordHashSize = 2048;
// Linear probing: a collision moves to the next slot, wrapping through the power-of-two mask.
uint16_t g_wordHash[kWordHashSize];
// Entries that start like a word but hold other bytes (checked one by one).
uint16_t g_oddWords[16];
// g_wordShape[len] bit (first byte & 31): some keyword of that length starts
// with such a byte. Most variable names fail this test at once.
uint32_t g_wordShape[36];
// Number of used slots in g_oddWords, at most 16.
int g_oddWordCount = 0;

// Lower-case letters, digits, "_" and "@": the only bytes a keyword name may hold to go into the
// word hash.
inline bool IsAsciiWord(uint8_t b) {
    return (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '@';
}

// The same hash is applied to table names at build time and to the lower-cased word at lookup, so
// both reach the same probe chain.
inline uint32_t HashWord(const char *s, int n) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < n; ++i) h = (h ^ (uint8_t)s[i]) * 16777619u;
    return h;
}

void BuildWordHash() {
    for (int i = 0; i < kKeywordCount; ++i) {
        const VorelKeyword &e = kKeywords[i];
        uint8_t first = (uint8_t)e.name[0];
        // The placeholder and entries that start with a digit or a non-word byte are left out, so
        // word mode never finds them in the built-in table.
        if (i == kw::placeholder || !(IsAsciiWord(first) && !(first >= '0' && first <= '9'))) continue;
        bool plain = true;
        for (int k = 0; k < e.nameLen; ++k) plain = plain && IsAsciiWord((uint8_t)e.name[k]);
        // A name that starts like a word but holds other bytes cannot be found by hashing a
        // scanned word, so it is checked one by one instead.
        if (!plain) {
            if (g_oddWordCount < 16) g_oddWords[g_oddWordCount++] = (uint16_t)i;
            continue;
        }
        // Records length and first byte so LookupWord can reject most words before hashing; e.g. a
        // 5-byte keyword starting with 'w' sets bit 119 & 31 = 23 in g_wordShape[5].
        g_wordShape[e.nameLen] |= 1u << (first & 31);
        uint32_t h = HashWord(e.name, e.nameLen) & (kWordHashSize - 1);
        while (g_wordHash[h]) h = (h + 1) & (kWordHashSize - 1);
        g_wordHash[h] = (uint16_t)(i + 1);
    }
}

// The built-in keyword that is exactly the word at p, or -1.
int LookupWord(const char *p, int *len) {
    char low[36];
    int n = 0;
    // Words up to 34 bytes are lower-cased into low; a 35th word byte returns -1 before anything
    // is written out of range.
    while (IsWordB((uint8_t)p[n])) {
        if (n == 34) return -1;  // longer than any keyword
        low[n] = (char)LowerB((uint8_t)p[n]);
        ++n;
    }
    // A word passes only if some keyword has the same length and a first byte with the same low
    // five bits.
    if (!(g_wordShape[n] & (1u << ((uint8_t)low[0] & 31)))) return -1;
    uint32_t h = HashWord(low, n) & (kWordHashSize - 1);
    while (uint16_t slot = g_wordHash[h]) {
        const VorelKeyword &e = kKeywords[slot - 1];
        // Length and bytes must both match, because different names can share a probe chain; the
        // chain ends at an empty slot.
        if (e.nameLen == n && memcmp(e.name, low, (size_t)n) == 0) {
            *len = n;
            return slot - 1;
        }
        h = (h + 1) & (kWordHashSize - 1);
    }
    return -1;
}

inline bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Compares a table name with the text at p (lower-casing the text).
inline bool NameMatches(const char *name, int len, const char *p) {
    for (int i = 0; i < len; ++i) {
        // Only the text is lower-cased; table names are compared exactly as stored.
        if ((char)LowerB((uint8_t)p[i]) != name[i]) return false;
    }
    return true;
}

// Longest match among entries [lo, hi) of a table; ties go to the first
// in order. The reserved placeholder of the built-in table never matches.
bool MatchEntries(const VorelKeyword *t, int lo, int hi, const char *p, bool wordMode, int *best, int *bestLen) {
    bool found = false;
    for (int i = lo; i < hi; ++i) {
        const VorelKeyword &e = t[i];
        int len = e.nameLen;
        // Only names strictly longer than the best so far are tried, which gives the longest match
        // and keeps the earlier entry on a tie; names over 34 bytes are ignored.
        if (len <= *bestLen || len > 34) continue;
        if (t == kKeywords && i == kw::placeholder) continue;
        if (!NameMatches(e.name, len, p)) continue;
        // In word mode the match must end at a word boundary, so a name "ab" does not match inside
        // "abc".
        if (wordMode && IsWordB((uint8_t)p[len])) continue;
        *best = i;
        *bestLen = len;
        found = true;
    }
    return found;
}

// Object-path pre-check: a word directly followed by ".", or by a
// subscript and then ".", when the word names an indexable value.
bool IsObjectPath(Context *c, const char *p) {
    int n = 0;
    if (p[0] == '@') n = 1;
    while (IsAlphaB((uint8_t)p[n]) || IsDigitB((uint8_t)p[n]) || p[n] == '_') ++n;
    if (n == 0) return false;
    // A word followed directly by "." counts without any variable lookup, e.g. "obj.Method".
    if (p[n] == '.' && n <= kNameMax) return true;
    if (p[n] != '[' || n > kNameMax) return false;
    int depth = 0, i = n;
    char quote = 0;
    // Finds the "]" closing the first "[", ignoring brackets inside quotes; e.g. in a["]"].x the
    // quoted "]" is skipped and the break comes at the second "]".
    for (; p[i]; ++i) {
        char ch = p[i];
        if (quote) { if (ch == quote) quote = 0; continue; }
        if (ch == '"' || ch == '\'' || ch == '`') quote = ch;
        else if (ch == '[') ++depth;
        else if (ch == ']' && --depth == 0) break;
    }
    // The subscript must be followed directly by "."; otherwise this is an ordinary indexed value.
    if (p[i] != ']' || p[i + 1] != '.') return false;
    char name[kNameMax + 2];
    for (int k = 0; k < n; ++k) name[k] = (char)LowerB((uint8_t)p[k]);
    name[n] = 0;
    // The name is looked up lower-cased and without a local prefix; it counts as an object path
    // only for an array, or for an object whose variant type has bit 0x2000 set.
    uint16_t s = LookupVar(c, name);
    if (s == kNoSlot) return false;
    uint32_t kind = Vars(c)[s].v.kind;
    if (kind & VK_ARRAY) return true;
    if ((kind & VK_OBJECT) && (Vars(c)[s].v.var.vt & 0x2000)) return true;
    return false;
}

}  // namespace

void BuildKeywordIndex() {
    if (g_indexBuilt) return;
    int pos = 0;
    uint8_t prevFirst = 0;
    // Each entry's first byte must not be below the one before it, and each id must equal its
    // position; both are needed by the index below and by lookups that index kKeywords by id. A
    // message box is shown when either fails.
    for (int i = 0; i < kKeywordCount; ++i) {
        uint8_t first = (uint8_t)kKeywords[i].name[0];
        if (first < prevFirst) MessageBoxA(nullptr, "FSOP782", "vorelrt", MB_OK | MB_TASKMODAL);
        if ((int)kKeywords[i].id != i) MessageBoxA(nullptr, "FNP983", "vorelrt", MB_OK | MB_TASKMODAL);
        prevFirst = first;
    }
    // For each byte value, the position of the first entry whose first byte is not below it; e.g.
    // if entries 0–4 start below 'a' and entry 5 starts with 'a', g_index['a'] is 5. Values 128 to
    // 256 get kKeywordCount, an empty range.
    for (int ch = 0; ch < 257; ++ch) {
        while (pos < kKeywordCount && (uint8_t)kKeywords[pos].name[0] < ch) ++pos;
        g_index[ch] = (uint16_t)(ch >= 128 ? kKeywordCount : pos);
    }
    BuildWordHash();
    // Set last, after every table is filled.
    g_indexBuilt = 1;
}

uint32_t KeywordKind(int id) {
    // ~0u for any id outside the built-in table, such as a user function or extender id.
    return id >= 0 && id < kKeywordCount ? kKeywords[id].kind : ~0u;
}

const VorelKeyword *KeywordEntry(Context *c, int id) {
    if (id >= 0 && id < kKeywordCount) return &kKeywords[id];
    // Host ids walk the host list entry by entry and give null when an entry with nameLen 0 ends
    // the list before the wanted position.
    if (id >= kHostKeywordBase && id < kHostKeywordBase + 999 && c->hostKeywords) {
        const VorelKeyword *e = c->hostKeywords;
        for (int i = 0; i < id - kHostKeywordBase; ++i, ++e)
            if (!e->nameLen) return nullptr;
        return e->nameLen ? e : nullptr;
    }
    if (id >= kExtenderBase && id < kExtenderBase + kExtFunctionMax) return ExtenderEntry(c, id - kExtenderBase);
    return nullptr;
}

bool LookupKeyword(Context *c, const char *p, bool wordMode, int *id, int *len) {
    BuildKeywordIndex();
    // An object path takes priority over every keyword; len 0 tells ScanToken to copy the path
    // text itself.
    if (wordMode && IsObjectPath(c, p)) {
        *id = kw::q_oleobject;
        *len = 0;
        return true;
    }
    uint8_t first = LowerB((uint8_t)p[0]);
    int best = -1, bestLen = 0;
    if (wordMode) {
        // The hashed exact match comes first; an odd entry replaces it only if longer, since
        // MatchEntries tries only names longer than bestLen.
        best = LookupWord(p, &bestLen);
        for (int i = 0; i < g_oddWordCount; ++i) {
            int k = g_oddWords[i];
            MatchEntries(kKeywords, k, k + 1, p, true, &best, &bestLen);
        }
        if (best >= 0) {
            *id = best;
            *len = bestLen;
            return true;
        }
        // Reset so the later tables start from no match.
        bestLen = 0;
    } else if (first < 128 && MatchEntries(kKeywords, g_index[first], g_index[first + 1], p, wordMode, &best, &bestLen)) {
        *id = best;
        *len = bestLen;
        return true;
    }
    // User-defined functions.
    if (c->udfs && c->udfCount) {
        // User function names are matched longest first, as table entries are; the id is kUdfBase
        // plus the function's index.
        bestLen = 0;
        best = -1;
        for (int i = 0; i < c->udfCount; ++i) {
            const char *name = c->udfs[i].name;
            int n = (int)strlen(name);
            if (n <= bestLen || !NameMatches(name, n, p)) continue;
            if (wordMode && IsWordB((uint8_t)p[n])) continue;
            best = i;
            bestLen = n;
        }
        if (best >= 0) {
            *id = kUdfBase + best;
            *len = bestLen;
            return true;
        }
    }
    // Functions of extenders.
    int extCount = 0;
    // Extender functions are matched in both modes, with ids offset by kExtenderBase.
    const VorelKeyword *ext = ExtenderTable(c, &extCount);
    if (extCount) {
        best = -1;
        bestLen = 0;
        MatchEntries(ext, 0, extCount, p, wordMode, &best, &bestLen);
        if (best >= 0) {
            *id = kExtenderBase + best;
            *len = bestLen;
            return true;
        }
    }
    // Host keywords (word mode only), until the terminating entry.
    if (wordMode && c->hostKeywords) {
        best = -1;
        bestLen = 0;
        // The host list ends at its first entry with nameLen 0; at most 999 entries are counted.
        const VorelKeyword *h = c->hostKeywords;
        int count = 0;
        while (count < 999 && h[count].nameLen) ++count;
        MatchEntries(h, 0, count, p, true, &best, &bestLen);
        if (best >= 0) {
            *id = kHostKeywordBase + best;
            *len = bestLen;
            return true;
        }
    }
    // No table matched; ScanToken then reads a quoted literal or a variable name, or reports an
    // unrecognizable item.
    return false;
}

namespace {

// Completes a token whose text is already in place.
void FinishToken(Context *c, uint8_t cls, int id, const char *end, bool addrOf) {
    c->cursor = const_cast<char *>(end);
    c->tokClass = cls;
    c->tokId = (int16_t)id;
    c->addrPending = addrOf;
}

}  // namespace

// Scans the token at the cursor. For a variable name, `rawName` receives
// the lower-cased name without the local-variable prefix.
static void ScanToken(Context *c, char *rawName) {
    // Read before any field is overwritten, because CreateVar receives it when this token is a
    // variable name.
    bool pendingPrev = c->addrPending;  // set by a "&" just before
    c->prevClass = c->tokClass;
    c->prevId = c->tokId;
    c->tokClass = TC_NONE;
    c->tokText[0] = 0;
    // scratchLookup applies to this token only and is cleared at once.
    bool scratch = c->scratchLookup;
    c->scratchLookup = 0;
    bool addrOf = false;
    char *p = c->cursor;
    while (IsBlank(*p)) ++p;
    c->tokStart = p;
    c->cursor = p;

    // "&" is address-of only after a keyword token that is neither ")" nor a constant, and never
    // as part of "&&".
    if (*p == '&' && p[1] != '&' && c->prevClass == TC_KEYWORD && c->prevId != kw::op_rparen &&
        (KeywordKind(c->prevId) & 0xFF) != KK_CONST)
        addrOf = true;

    char ch = *p;
    // End of text or ";" gives TC_NONE and clears any pending address-of.
    if (ch == 0 || ch == ';') {
        c->addrPending = 0;
        return;
    }

    if (IsDigitB((uint8_t)ch) || ch == '.') {
        uint8_t cls = TC_INTEGER;
        bool dot = false, expo = false;
        int n = 0;
        for (;;) {
            ch = p[n];
            if (IsDigitB((uint8_t)ch)) {
                c->tokText[n++] = ch;
            } else if (ch == '.') {
                if (dot) { SetError(c, msg::FpTooManyDots); return; }
                bool before = n > 0 && IsDigitB((uint8_t)p[n - 1]);
                // A dot needs a digit on at least one side, so "1." and ".5" are floats while a
                // lone "." is an error.
                if (!IsDigitB((uint8_t)p[n + 1]) && !before) { SetError(c, msg::UnrecognizableItem); return; }
                dot = true;
                cls = TC_FLOAT;
                c->tokText[n++] = ch;
            } else if ((ch == 'e' || ch == 'E') && n > 0) {
                if (expo) { SetError(c, msg::FpTooManyExponents); return; }
                char nx = p[n + 1];
                bool ok = IsDigitB((uint8_t)nx) || ((nx == '+' || nx == '-') && IsDigitB((uint8_t)p[n + 2]));
                if (!ok) { SetError(c, msg::UnrecognizableItem); return; }
                expo = true;
                cls = TC_FLOAT;
                c->tokText[n++] = ch;
                if (nx == '+' || nx == '-') c->tokText[n++] = nx;
            } else {
                break;
            }
        }
        c->tokText[n] = 0;
        FinishToken(c, cls, 0, p + n, addrOf);
        return;
    }

    int id, len;
    if (!IsAlphaB((uint8_t)ch) && ch != '@' && ch != '_') {
        // Bytes that cannot start a name are matched against the table by first byte, so a longer
        // operator wins over its one-byte prefix.
        if (LookupKeyword(c, p, false, &id, &len)) {
            memcpy(c->tokText, p, (size_t)len);
            c->tokText[len] = 0;
            FinishToken(c, TC_KEYWORD, id, p + len, addrOf);
            return;
        }
        // In a quoted literal a doubled quote stands for one, e.g. 'it''s' gives it's. Bytes
        // beyond kLiteralMax are dropped while the cursor still moves to the closing quote, and an
        // unclosed quote runs to the end of the text.
        if (ch == '"' || ch == '\'' || ch == '`') {
            const char *s = p + 1;
            int n = 0;
            for (;;) {
                if (!*s) break;
                if (*s == ch) {
                    if (s[1] == ch) { s += 2; if (n < kLiteralMax) c->tokText[n++] = ch; continue; }
                    ++s;
                    break;
                }
                if (IsLeadB((uint8_t)*s) && s[1]) {
                    // A double-byte character is stored whole or not at all.
                    if (n + 1 < kLiteralMax) { c->tokText[n++] = s[0]; c->tokText[n++] = s[1]; }
                    s += 2;
                    continue;
                }
                if (n < kLiteralMax) c->tokText[n++] = *s;
                ++s;
            }
            c->tokText[n] = 0;
            FinishToken(c, TC_STRING, 0, s, addrOf);
            return;
        }
        SetError(c, msg::UnrecognizableItem);
        return;
    }

    if (LookupKeyword(c, p, true, &id, &len)) {
        // The token text is the whole dotted path, e.g. "obj.item.name", and the cursor ends after
        // it; copying stops at a "[".
        if (id == kw::q_oleobject && len == 0) {
            int n = 0;
            if (p[0] == '@') c->tokText[n++] = '@';
            while (n < kLineMax && (IsAlphaB((uint8_t)p[n]) || IsDigitB((uint8_t)p[n]) || p[n] == '_' || p[n] == '.'))
                c->tokText[n] = p[n], ++n;
            len = n;
        } else {
            memcpy(c->tokText, p, (size_t)len);
        }
        c->tokText[len] = 0;
        FinishToken(c, TC_KEYWORD, id, p + len, addrOf);
        return;
    }

    // A variable name.
    bool local = c->curFrame > 0;
    // Inside a routine (curFrame above 0) the name is checked against kLocalNameMax and later gets
    // the "?nn__" prefix.
    int limit = local ? kLocalNameMax : kNameMax;
    char name[kNameMax + 2];
    int n = 0;
    // Dots belong to a variable name here.
    while (IsWordB((uint8_t)p[n]) || p[n] == '.') {
        if (n == limit) { SetError(c, msg::VarNameTooLong); return; }
        name[n] = (char)LowerB((uint8_t)p[n]);
        ++n;
    }
    name[n] = 0;
    // rawName keeps the unprefixed lower-cased name, which RecordToken stores so the prefix can be
    // rebuilt on replay.
    memcpy(rawName, name, (size_t)n + 1);
    c->cursor = p + n;
    // e.g. "x" in frame 10 becomes "?0a__x".
    if (local) snprintf(c->tokText, kNameMax + 1, "?%02x__%s", c->curFrame & 0xFF, name);
    else memcpy(c->tokText, name, (size_t)n + 1);
    c->tokClass = TC_VARIABLE;
    c->tokId = 0;
    c->addrPending = addrOf;
    c->tokSlot = kNoSlot;
    // A scratch lookup writes the prefixed name into record 0 with the top bit of its first byte
    // set and creates no variable, so tokSlot stays kNoSlot.
    if (scratch) {
        VorelVarRecord *vars = Vars(c);
        if (vars) {
            memset(vars[0].name, 0, sizeof vars[0].name);
            memcpy(vars[0].name, c->tokText, strnlen(c->tokText, kNameMax));
            vars[0].name[0] = (char)(vars[0].name[0] | 0x80);
        }
        return;
    }
    // kNoSlot from CreateVar turns the token into TC_NONE.
    c->tokSlot = CreateVar(c, c->tokText, pendingPrev);
    if (c->tokSlot == kNoSlot) c->tokClass = TC_NONE;
}

namespace {

// Tokens are cached as offsets from c->line, so only cursors inside that buffer can use the cache.
inline bool InLine(const Context *c, const char *p) { return p >= c->line && p < c->line + kLineBuf; }

// The local-variable form of a name in the current frame.
inline void LocalName(Context *c, const char *raw, int len) {
    // Same "?nn__name" form as ScanToken's snprintf, from the low eight bits of curFrame; the raw
    // text is copied at a fixed size and the terminator set after.
    static const char kHex[] = "0123456789abcdef";
    char *t = c->tokText;
    t[0] = '?';
    t[1] = kHex[(c->curFrame >> 4) & 15];
    t[2] = kHex[c->curFrame & 15];
    t[3] = '_';
    t[4] = '_';
    memcpy(t + 5, raw, kCachedTokenText + 1);
    t[5 + len] = 0;
}

// Replays the cached token that starts at `p`; false when there is none.
bool ReplayToken(Context *c, CachedLine *L, char *p) {
    // The expected next token is tried first; otherwise every recorded token is searched for one
    // starting at this offset.
    uint16_t off = (uint16_t)(p - c->line);
    int i = c->tcNext;
    if (i >= L->count || L->toks[i].start != off) {
        for (i = 0; i < L->count && L->toks[i].start != off; ++i) {
        }
        if (i == L->count) return false;
    }
    CachedToken &t = L->toks[i];
    // A cached global name may be too long for a local one; rescanning lets ScanToken report that
    // error.
    if (t.cls == TC_VARIABLE && c->curFrame > 0 && t.textLen > kLocalNameMax) return false;  // scan reports it
    bool pendingPrev = c->addrPending;
    c->prevClass = c->tokClass;
    c->prevId = c->tokId;
    c->tokStart = p;
    c->cursor = c->line + t.end;
    c->tcNext = (uint16_t)(i + 1);
    // Address-of is worked out again because it depends on the previous token, which can differ
    // from the recorded run.
    bool addrOf = *p == '&' && p[1] != '&' && c->prevClass == TC_KEYWORD && c->prevId != kw::op_rparen &&
                  (KeywordKind(c->prevId) & 0xFF) != KK_CONST;
    c->tokClass = t.cls;
    c->tokId = t.id;
    c->addrPending = addrOf;
    // Fixed-size copies: a variable-length one becomes a slow string
    // instruction for these few bytes.
    if (t.cls != TC_VARIABLE) {
        memcpy(c->tokText, t.text, sizeof t.text);
        c->tokText[t.textLen] = 0;
        return true;
    }
    if (c->curFrame > 0) {
        LocalName(c, t.text, t.textLen);
    } else {
        memcpy(c->tokText, t.text, sizeof t.text);
        c->tokText[t.textLen] = 0;
    }
    VarFrame &f = CurFrame(c);
    uint16_t slot = t.slot;
    // The cached slot is reused only when it is in the current frame, within range, holds a value
    // and still carries this name; otherwise CreateVar supplies a slot and the cache entry is
    // updated.
    if (!(t.frame == c->curFrame && f.vars && slot > 0 && slot < f.used && f.vars[slot].v.kind &&
          strcmp(f.vars[slot].name, c->tokText) == 0)) {
        slot = CreateVar(c, c->tokText, pendingPrev);
        t.slot = slot;
        t.frame = c->curFrame;
    }
    c->tokSlot = slot;
    if (slot == kNoSlot) c->tokClass = TC_NONE;
    return true;
}

// Records the token just scanned from `p`.
void RecordToken(Context *c, CachedLine *L, char *p, const char *rawName) {
    uint16_t off = (uint16_t)(p - c->line);
    // Tokens are recorded in rising offset order, up to kCachedTokens per line; rescanning an
    // earlier position adds nothing.
    if (L->count >= kCachedTokens || (L->count && L->toks[L->count - 1].start >= off)) return;
    if (!InLine(c, c->cursor)) return;
    const char *text = c->tokClass == TC_VARIABLE ? rawName : c->tokText;
    size_t len = strlen(text);
    if (len > kCachedTokenText) return;
    // Object paths, and variables followed by a subscript and then ".", depend on current variable
    // values, so they are always rescanned.
    if (TokenIs(c, kw::q_oleobject)) return;  // depends on values
    if (c->tokClass == TC_VARIABLE && *c->cursor == '[' && strstr(c->cursor, "].")) return;
    CachedToken &t = L->toks[L->count++];
    t.start = off;
    t.end = (uint16_t)(c->cursor - c->line);
    t.cls = c->tokClass;
    t.id = c->tokId;
    t.textLen = (uint8_t)len;
    memcpy(t.text, text, len + 1);
    t.slot = c->tokSlot;
    t.frame = c->curFrame;
}

}  // namespace

void GetToken(Context *c) {
    CachedLine *L = c->tcLine;
    // Without a cache line, during a scratch lookup, or with the cursor outside the line buffer,
    // the token is scanned and not recorded.
    if (!L || c->scratchLookup || !InLine(c, c->cursor)) {
        char raw[kNameMax + 2];
        ScanToken(c, raw);
        return;
    }
    char *p = c->cursor;
    while (IsBlank(*p)) ++p;
    if (ReplayToken(c, L, p)) return;
    c->cursor = p;
    char raw[kNameMax + 2];
    ScanToken(c, raw);
    // Only error-free scans are recorded, including the end-of-statement case, so replay also
    // reports the end.
    if (!Failed(c) && (c->tokClass != TC_NONE || *c->tokStart == 0 || *c->tokStart == ';'))
        RecordToken(c, L, p, raw);
}

CachedLine *BeginCachedLine(Context *c) {
    // The top eight bits of a multiplicative hash of the line start pick the slot. The slot is
    // reset when its key, script, position or generation differs, so changing tcGeneration
    // invalidates every cached line.
    unsigned index = (c->lineStart * 2654435761u) >> 24;  // kTokenCacheLines = 256 entries
    index &= kTokenCacheLines - 1;
    CachedLine *L = &c->tokenCache[index];
    if (c->tokenCacheKeys[index] != c->lineStart || L->script != c->script || L->pos != c->lineStart ||
        L->generation != c->tcGeneration) {
        c->tokenCacheKeys[index] = c->lineStart;
        L->script = c->script;
        L->pos = c->lineStart;
        L->generation = c->tcGeneration;
        L->count = 0;
        L->plainWhenSkipped = 0;
    }
    // Replay starts by expecting the line's first token.
    c->tcNext = 0;
    return L;
}

// Reads a bare word, including double-byte characters, as a string token with id kBareWordId, with
// no keyword or variable lookup.
void GetStringToken(Context *c) {
    c->prevClass = c->tokClass;
    c->prevId = c->tokId;
    c->tokClass = TC_NONE;
    c->tokText[0] = 0;
    char *p = c->cursor;
    while (IsBlank(*p)) ++p;
    c->tokStart = p;
    c->cursor = p;
    if (*p == 0 || *p == ';') return;
    if (!IsWordB((uint8_t)*p)) { SetError(c, msg::UnrecognizableItem); return; }
    int n = 0;
    while (IsWordB((uint8_t)*p) || (IsLeadB((uint8_t)*p) && p[1])) {
        int w = IsLeadB((uint8_t)*p) && !IsWordB((uint8_t)*p) ? 2 : 1;
        // The word may fill at most kLineMax + 2 bytes of tokText.
        if (n + w > kLineMax + 2) { SetError(c, msg::StringTooLong); return; }
        memcpy(c->tokText + n, p, (size_t)w);
        n += w;
        p += w;
    }
    c->tokText[n] = 0;
    c->cursor = p;
    c->tokClass = TC_STRING;
    c->tokId = kBareWordId;
}

void Putback(Context *c) {
    // With no token there is nothing to rewind.
    if (c->tokClass == TC_NONE) return;
    // Rewind to where the token began: the text length is wrong after a
    // quoted literal or a local-name prefix.
    c->cursor = c->tokStart;
}

}  // namespace vorel

// No C++ exception may leave an exported entry point (the caller cannot
// unwind it): one that reaches here is a failed allocation.
extern "C" void __stdcall get_token(void *context) try {
    // A null context is ignored.
    if (context) vorel::GetToken(static_cast<vorel::Context *>(context));
} catch (...) {
    vorel::SetError(static_cast<vorel::Context *>(context), vorel::msg::OutOfStringMemory);
}
extern "C" void __stdcall get_string_token(void *context) try {
    if (context) vorel::GetStringToken(static_cast<vorel::Context *>(context));
} catch (...) {
    vorel::SetError(static_cast<vorel::Context *>(context), vorel::msg::OutOfStringMemory);
}
extern "C" void __stdcall putback(void *context) try {
    // Any exception is swallowed here; no error is set.
    if (context) vorel::Putback(static_cast<vorel::Context *>(context));
} catch (...) {
}
