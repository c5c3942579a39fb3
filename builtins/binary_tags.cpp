// Scanning a binary buffer for text between a start tag and an end tag.
// The scan's state travels in a string the script holds: a 36-digit hex
// header (its own length, the buffer's slot, the offset of the current
// match, the state, the two tag lengths, the length of the data between
// the tags) followed by "start end ". Since a script may keep such a string
// after the buffer changed, or edit it, every field is checked against the
// buffer before it is used.
#include "kit.h"
#include "binary.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vorel {

namespace {

constexpr int kHeader = 36;
constexpr uint32_t kStateInit = 73;     // 'I': nothing found yet
constexpr uint32_t kStateFound = 70;    // 'F': a match is current
constexpr uint32_t kStateReplaced = 82; // 'R': the match was replaced

struct Tag {
    BinarySlot *b;
    int slot;
    uint32_t state;
    int64_t off;  // start tag of the match; after a replace, the scan position
    int64_t dataLen;
    std::string start, end;
    int64_t sl() const { return (int64_t)start.size(); }
    int64_t el() const { return (int64_t)end.size(); }
};

bool Hex(std::string_view s, size_t at, size_t n, uint32_t *out) {
    uint32_t v = 0;
    for (size_t i = at; i < at + n; ++i) {
        unsigned ch = (uint8_t)s[i];
        int d = ch >= '0' && ch <= '9' ? (int)(ch - '0') : (ch | 0x20) >= 'a' && (ch | 0x20) <= 'f' ? (int)((ch | 0x20) - 'a' + 10) : -1;
        if (d < 0) return false;
        v = v * 16 + (uint32_t)d;
    }
    *out = v;
    return true;
}

// Reads and checks the structure of argument n.
bool ParseTag(Call &k, int n, Tag &t) {
    std::string_view s = k.Text<char>(n);
    uint32_t total, slot, off, state, sl, el, dl;
    bool ok = s.size() >= kHeader && Hex(s, 0, 4, &total) && Hex(s, 4, 4, &slot) && Hex(s, 8, 8, &off) &&
              Hex(s, 16, 4, &state) && Hex(s, 20, 4, &sl) && Hex(s, 24, 4, &el) && Hex(s, 28, 8, &dl);
    ok = ok && total == s.size() && (state == kStateInit || state == kStateFound || state == kStateReplaced) &&
         sl >= 1 && el >= 1 && (int32_t)off >= 0 && (int32_t)dl >= 0 &&
         (uint64_t)kHeader + sl + 1 + el + 1 == total && s[kHeader + sl] == ' ' && s[total - 1] == ' ';
    if (!ok) {
        k.Fail(msg::BinaryTagInvalid);
        return false;
    }
    if (slot >= (uint32_t)kMaxBuffers || !(t.b = BufferOf(k, kBinaryHandleBase + (int32_t)slot))) {
        k.FailOnce(msg::BinaryBadHandle);
        return false;
    }
    t.slot = (int)slot;
    t.state = state;
    t.off = off;
    t.dataLen = dl;
    t.start.assign(s.substr(kHeader, sl));
    t.end.assign(s.substr(kHeader + sl + 1, el));
    // The match (or the scan position) must lie within the buffer's data.
    int64_t reach = state == kStateFound ? t.off + t.sl() + t.dataLen + t.el() : t.off;
    if (reach > t.b->eod || (state != kStateFound && t.dataLen != 0)) {
        k.Fail(msg::BinaryTagInvalid);
        return false;
    }
    return true;
}

bool SetTag(Call &k, const Tag &t) {
    size_t total = kHeader + t.start.size() + 1 + t.end.size() + 1;
    if (total > 0xFFFF) {
        k.Fail(msg::BinaryTagInvalid);
        return false;
    }
    std::string s(total, '\0');
    snprintf(s.data(), kHeader + 1, "%04lX%04lX%08lX%04lX%04lX%04lX%08lX", (unsigned long)total,
             (unsigned long)t.slot, (unsigned long)t.off, (unsigned long)t.state, (unsigned long)t.start.size(),
             (unsigned long)t.end.size(), (unsigned long)t.dataLen);
    s.replace(kHeader, std::string::npos, t.start + " " + t.end + " ");
    return k.SetText<char>(s);
}

// First offset >= from of `pat` in the data, ignoring case; -1 if none.
int64_t FindNoCase(const BinarySlot &b, int64_t from, const std::string &pat) {
    const uint8_t *u = ByteUpper();
    int64_t n = (int64_t)pat.size();
    uint8_t first = u[(uint8_t)pat[0]];
    for (int64_t i = from; i + n <= b.eod; ++i) {
        if (u[b.data[i]] != first) continue;
        int64_t j = 1;
        while (j < n && u[b.data[i + j]] == u[(uint8_t)pat[j]]) ++j;
        if (j == n) return i;
    }
    return -1;
}

bool TagAt(const BinarySlot &b, int64_t at, const std::string &tag) {
    const uint8_t *u = ByteUpper();
    if (at < 0 || at + (int64_t)tag.size() > b.eod) return false;
    for (size_t i = 0; i < tag.size(); ++i)
        if (u[b.data[at + (int64_t)i]] != u[(uint8_t)tag[i]]) return false;
    return true;
}

void BinaryTagInitFn(Call &k) {
    BinarySlot *b = BufferArg(k, 1);
    if (!b) return;
    Tag t{};
    t.b = b;
    t.slot = SlotIndex(k.c, b);
    t.state = kStateInit;
    t.start.assign(k.Text<char>(2));
    t.end.assign(k.Text<char>(3));
    if (t.start.empty() || t.end.empty()) return k.Fail(msg::BinaryTagBlank);
    SetTag(k, t);
}

void BinaryTagFindFn(Call &k) {
    Tag t;
    if (!ParseTag(k, 1, t)) return;
    int64_t from = t.state == kStateFound ? t.off + t.sl() + t.dataLen + t.el() : t.off;
    int64_t a = FindNoCase(*t.b, from, t.start);
    int64_t e = a < 0 ? -1 : FindNoCase(*t.b, a + t.sl(), t.end);
    if (e < 0) return (void)k.SetText<char>({});
    t.state = kStateFound;
    t.off = a;
    t.dataLen = e - (a + t.sl());
    SetTag(k, t);
}

void BinaryTagExtrFn(Call &k) {
    Tag t;
    if (!ParseTag(k, 1, t)) return;
    if (t.state != kStateFound) return (void)k.SetText<char>({});
    char *out = k.NewText<char>((size_t)t.dataLen);
    if (!out) return;
    memcpy(out, t.b->data + t.off + t.sl(), (size_t)t.dataLen);
    if (k.Int(2) & 1)
        for (int64_t i = 0; i < t.dataLen; ++i)
            if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n') out[i] = ' ';
}

void BinaryTagIndexFn(Call &k) {
    Tag t;
    if (!ParseTag(k, 1, t)) return;
    int32_t mode = k.Int(2);
    if (mode != 0 && mode != 1) return k.Fail(msg::BinaryTagBadMode);
    k.SetInt((int32_t)(mode == 0 ? t.off + t.sl() : t.off));
}

void BinaryTagLenFn(Call &k) {
    Tag t;
    if (!ParseTag(k, 1, t)) return;
    int32_t mode = k.Int(2);
    if (mode != 0 && mode != 1) return k.Fail(msg::BinaryTagBadMode);
    k.SetInt((int32_t)(mode == 0 ? t.dataLen : t.sl() + t.dataLen + t.el()));
}

// Replaces the current match, tags included; the scan goes on after the
// new text. Only a match found by BinaryTagFind, whose tags still stand
// where it found them, can be replaced.
void BinaryTagReplFn(Call &k) {
    Tag t;
    if (!ParseTag(k, 1, t)) return;
    BinarySlot &b = *t.b;
    int64_t whole = t.sl() + t.dataLen + t.el();
    if (t.state != kStateFound || !TagAt(b, t.off, t.start) || !TagAt(b, t.off + t.sl() + t.dataLen, t.end))
        return k.Fail(msg::BinaryTagInvalid);
    auto text = k.Text<char>(2);
    int64_t newEod = (int64_t)b.eod - whole + (int64_t)text.size();
    if (newEod > b.size) return k.Fail(msg::BinaryCountBeyondSize);
    int64_t tail = t.off + whole;
    memmove(b.data + t.off + (int64_t)text.size(), b.data + tail, (size_t)(b.eod - tail));
    if (!text.empty()) memcpy(b.data + t.off, text.data(), text.size());
    b.eod = (uint32_t)newEod;
    t.state = kStateReplaced;
    t.off += (int64_t)text.size();
    t.dataLen = 0;
    SetTag(k, t);
}

const FamilyRow kRows[] = {
    {kw::binarytaginit, BinaryTagInitFn, kLendsArguments},
    {kw::binarytagfind, BinaryTagFindFn, kLendsArguments},
    {kw::binarytagextr, BinaryTagExtrFn, kLendsArguments},
    {kw::binarytagindex, BinaryTagIndexFn, kLendsArguments},
    {kw::binarytaglen, BinaryTagLenFn, kLendsArguments},
    {kw::binarytagrepl, BinaryTagReplFn, kLendsArguments, msg::BinaryTagNoMemory},
};

}  // namespace

VOREL_FAMILY(binary_tags, FamilyDef("binary_tags").Rows(kRows));

}  // namespace vorel
