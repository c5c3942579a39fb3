// Stand-ins for StrLen, StrCharCount, StrCmp and StrCat until the string
// family is written; that family's file replaces this one.
#include "arrays.h"
#include "chars.h"
#include "dispatch.h"
#include "errors.h"
#include "expression.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "registry.h"
#include "tokenizer.h"
#include "values.h"
#include <cstring>
#include <cwchar>
#include <string>

namespace vorel {

namespace {

// Counts characters. For a UTF-16 call, or when the argument is not flagged VK_STRING, the result
// is wcslen of the UTF-16 form. Otherwise the ANSI bytes are walked and a lead byte followed by a
// non-zero byte counts as one character; a lead byte just before the terminator counts alone.
void StrLen(Context *c, int, int, VorelValue *args, VorelValue &result, bool unicodeCall) {
    if (unicodeCall || !(args[1].v.kind & VK_STRING)) {
        ValueSetInt(c, result, (int32_t)wcslen(HeapWStr(c, args[1].v.wstr)));
        return;
    }
    const uint8_t *s = reinterpret_cast<const uint8_t *>(HeapStr(c, args[1].v.str));
    int32_t n = 0;
    // Each step moves over one character, so "aXY", where X is a lead byte, gives 2.
    for (; *s; ++n) s += IsLeadB(*s) && s[1] ? 2 : 1;
    ValueSetInt(c, result, n);
}

// lstrcmp results can be any sign and size, so they are reduced to -1, 0 or 1.
void StrCmp(Context *c, int, int, VorelValue *args, VorelValue &result, bool unicodeCall) {
    int r;
    if (unicodeCall) r = lstrcmpW(HeapWStr(c, args[1].v.wstr), HeapWStr(c, args[2].v.wstr));
    else r = lstrcmpA(HeapStr(c, args[1].v.str), HeapStr(c, args[2].v.str));
    ValueSetInt(c, result, r < 0 ? -1 : r > 0 ? 1 : 0);
}

// Reads its own list: "(" is the current token; leaves ")" current.
void StrCat(Context *c, int, int, VorelValue *, VorelValue &result, bool) {
    // The count check sits at the top of the loop, so the 1025th argument raises StrCatSyntax
    // before it is evaluated.
    constexpr int kMaxArgs = 1024;
    std::string ansi;
    std::wstring wide;
    bool isWide = false;
    GetToken(c);
    if (Failed(c)) return;
    for (int n = 0; !(c->tokClass == TC_KEYWORD && c->tokId == kw::op_rparen); ++n) {
        if (n == kMaxArgs) { SetError(c, msg::StrCatSyntax); return; }
        VorelValue v;
        ValueClear(v);
        ProcessSubExpression(c, v, 0, 0, nullptr);
        if (Failed(c)) { ValueRelease(c, v); return; }
        // The first UTF-16 or object argument switches the join to UTF-16. The ANSI text gathered
        // so far is converted with the engine's code page: the first call sizes the buffer and the
        // second fills it. Every later argument is then converted to UTF-16.
        if (!isWide && ((v.v.kind & VK_WSTRING) || (v.v.kind & VK_OBJECT))) {
            isWide = true;
            int len = MultiByteToWideChar(c->codePage, 0, ansi.data(), (int)ansi.size(), nullptr, 0);
            wide.assign((size_t)len, L'\0');
            MultiByteToWideChar(c->codePage, 0, ansi.data(), (int)ansi.size(), wide.data(), len);
        }
        bool ok = isWide ? ToWide(c, v) : ToAnsi(c, v);
        if (!ok) {
            ValueRelease(c, v);
            // An error already set by the conversion is kept; the generic message is used only
            // when none was set.
            if (!Failed(c)) SetError(c, msg::NotConvertibleToString);
            return;
        }
        if (isWide) wide += HeapWStr(c, v.v.wstr);
        else ansi += HeapStr(c, v.v.str);
        ValueRelease(c, v);
        // A comma moves on to the next argument. Anything other than ")" is a syntax error, so the
        // loop leaves ")" as the current token.
        if (c->tokClass == TC_KEYWORD && c->tokId == kw::op_comma) {
            GetToken(c);
            if (Failed(c)) return;
            continue;
        }
        if (!(c->tokClass == TC_KEYWORD && c->tokId == kw::op_rparen)) { SetError(c, msg::StrCatSyntax); return; }
    }
    if (isWide) ValueSetWString(c, result, wide.data(), wide.size());
    else ValueSetString(c, result, ansi.data(), ansi.size());
}

}  // namespace

// strcharcount shares StrLen, so both keywords count characters the same way.
const BuiltinEntry kStandinStrings[] = {
    {kw::strlen, StrLen},
    {kw::strcharcount, StrLen},
    {kw::strcmp, StrCmp},
    {kw::strcat, StrCat},
};

VOREL_BUILTIN_FAMILY(standin_strings, kStandinStrings);

}  // namespace vorel
