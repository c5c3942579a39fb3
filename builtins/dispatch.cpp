/*
 * Builds the tables of built-in functions while the module loads and routes every script call to a
 * user routine, an extender, a host keyword or a built-in row. Each family registers its rows,
 * control requests and context hooks once, and reserves a slice of each context's fixed family
 * state block. Dispatch first converts the arguments by the 4-bit type codes packed in two masks,
 * then hands them on. CallBuiltin runs the row inside a catch-all, tidies number results and turns
 * a pending floating-point error into the call's error. The Call readers and OwnArguments serve
 * the built-ins themselves.
 */
#include "dispatch.h"
#include "com.h"
#include "extender.h"
#include "kit.h"
#include "expression.h"
#include "calls.h"
#include "tokenizer.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "values.h"
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vorel {

namespace {

// Each mask holds eight 4-bit codes: arguments 1–8 come from maskLow, 9–16 from maskHigh; argument
// 10 gives ((10-1)&7)*4 = 4, so bits 4–7 of maskHigh.
uint32_t TypeCode(uint32_t maskLow, uint32_t maskHigh, int arg) {
    uint32_t word = arg <= 8 ? maskLow : maskHigh;
    return (word >> (((arg - 1) & 7) * 4)) & 0xF;
}

bool HoldsWide(const VorelValue &v) {
    if (v.v.kind & VK_WSTRING) return true;
    return (v.v.kind & VK_OBJECT) && v.v.var.vt == VT_BSTR;
}

// Converts argument `n` by its type code; false with the error set.
bool ConvertArgument(Context *c, VorelValue &v, uint32_t code, int n, bool unicodeCall) {
    bool unicodeEngine = true;  // NT-family systems always run in Unicode mode
    switch (code) {
    case KA_INT:
        // Tries a plain integer conversion, then a float conversion followed by ToInt with its
        // third argument set, then that ToInt alone; the float flag is cleared on success.
        if (ToInt(c, v, false) || (ToFloat(c, v) && ToInt(c, v, true)) || ToInt(c, v, true)) {
            v.v.kind &= ~VK_FLOAT;
            return true;
        }
        // An error already set by a conversion is kept; only a silent failure gets the generic
        // one.
        if (!Failed(c)) {
            SetError(c, msg::NotConvertibleToNumber);
            AddExtraInfoId(c, msg::InfoArgumentNotConverted, n);
        }
        return false;
    case KA_FLOAT:
        if (ToFloat(c, v)) return true;
        if (!Failed(c)) SetError(c, msg::NotConvertibleToFloat);
        return false;
    case KA_ARRAY:
        // A variant that holds a safe array becomes the script array.
        if ((v.v.kind & VK_OBJECT) && (v.v.var.vt & VT_ARRAY) && !ObjectToPlain(c, v, true)) return false;
        if (v.v.kind & VK_ARRAY) return true;
        SetError(c, msg::NotAnArray);
        return false;
    case KA_VARIANT:
        if (PlainToVariant(c, v)) return true;
        if (!Failed(c)) SetError(c, msg::NotConvertibleToVariant);
        return false;
    case KA_ANY:
        return true;
    default:
        break;
    }
    // KA_WIDE is always wide, KA_CALLSTR and KA_PATH only when the call is a Unicode call,
    // KA_ENGINESTR always since unicodeEngine is fixed true; every other code ends as an ANSI
    // string.
    bool wide = code == KA_WIDE || (code == KA_CALLSTR && unicodeCall) || (code == KA_ENGINESTR && unicodeEngine) ||
                (code == KA_PATH && unicodeCall && unicodeEngine);
    if (wide) {
        if (ToWide(c, v)) return true;
        if (!Failed(c)) SetError(c, msg::NotConvertibleToUnicode);
        return false;
    }
    if (ToAnsi(c, v)) return true;
    if (!Failed(c)) SetError(c, msg::NotConvertibleToString);
    return false;
}

// Rows by built-in identifier, requests by number, hooks in registration
// order; filled while the module loads.
// (Plain pointers and counts: zero before any family registers, whatever
// the order in which the families' files initialise.)
const FamilyRow *g_rows[kKeywordCount];
constexpr int kMaxRequests = 256;
BuiltinFn g_controls[kMaxRequests];
constexpr int kMaxFamilies = 64;
ContextHook g_initHooks[kMaxFamilies];
ContextHook g_startHooks[kMaxFamilies];
ContextHook g_endHooks[kMaxFamilies];
int g_initCount = 0, g_startCount = 0, g_endCount = 0;
size_t g_stateUsed = 0;
bool g_stateOverflow = false;
// The first clashing identifier seen, or -1 while none has clashed.
int g_duplicate = -1;
int g_duplicateControl = -1;

// Position of the host keyword named `name` in the host's table, or -1.
int HostKeywordIndex(const Context *c, const char *name) {
    if (!c->hostKeywords) return -1;
    // The host table ends at the first entry with a zero name length; at most 999 entries are
    // searched.
    for (int i = 0; i < 999 && c->hostKeywords[i].nameLen; ++i)
        if (_stricmp(c->hostKeywords[i].name, name) == 0) return i;
    return -1;
}

}  // namespace

size_t RegisterFamily(const FamilyDef &family) {
    for (size_t i = 0; i < family.rowCount; ++i) {
        const FamilyRow &row = family.rows[i];
        // Out-of-range identifiers are skipped, and on a clash the first family registered keeps
        // the slot.
        if (row.id < 0 || row.id >= kKeywordCount) continue;
        if (g_rows[row.id]) {
            if (g_duplicate < 0) g_duplicate = row.id;
        } else {
            g_rows[row.id] = &row;
        }
    }
    for (size_t i = 0; i < family.controlCount; ++i) {
        int r = family.controls[i].request;
        if (r < 0 || r >= kMaxRequests) continue;
        if (g_controls[r]) {
            if (g_duplicateControl < 0) g_duplicateControl = r;
        } else {
            g_controls[r] = family.controls[i].fn;
        }
    }
    // Hooks past kMaxFamilies of one kind are not kept; the rest run in registration order.
    if (family.init && g_initCount < kMaxFamilies) g_initHooks[g_initCount++] = family.init;
    if (family.runStart && g_startCount < kMaxFamilies) g_startHooks[g_startCount++] = family.runStart;
    if (family.terminate && g_endCount < kMaxFamilies) g_endHooks[g_endCount++] = family.terminate;
    return family.rowCount;
}

int DuplicateBuiltin() { return g_duplicate; }
int DuplicateControl() { return g_duplicateControl; }

bool BuiltinExists(int id) { return id >= 0 && id < kKeywordCount && g_rows[id]; }
bool BuiltinLendsArguments(int id) {
    return id >= 0 && id < kKeywordCount && g_rows[id] && (g_rows[id]->flags & kLendsArguments);
}

size_t ReserveFamilyState(size_t size, size_t align) {
    // Rounds the used size up to align, which must be a power of two: 5 used with align 4 gives
    // offset 8. Failure also returns 0, the first offset handed out, so callers tell it apart
    // through FamilyStateOverflow.
    size_t at = (g_stateUsed + align - 1) & ~(align - 1);
    if (at + size > kFamilyStateBytes) {
        g_stateOverflow = true;
        return 0;
    }
    g_stateUsed = at + size;
    return at;
}

bool FamilyStateOverflow() { return g_stateOverflow; }

void RunFamilyInitHooks(Context *c) {
    // Every context starts with its family state zeroed before any init hook runs.
    memset(c->familyState, 0, sizeof c->familyState);
    for (int i = 0; i < g_initCount; ++i) g_initHooks[i](c);
}

void RunFamilyStartHooks(Context *c) {
    for (int i = 0; i < g_startCount; ++i) g_startHooks[i](c);
}

void RunFamilyTerminateHooks(Context *c) {
    for (int i = 0; i < g_endCount; ++i) g_endHooks[i](c);
}

// A registered handler takes the request first; otherwise a host keyword named intcontrol gets it;
// otherwise the request is an error.
void RunControlRequest(Call &k, int request) {
    if (request >= 0 && request < kMaxRequests && g_controls[request]) {
        g_controls[request](k);
        return;
    }
    // Offered to the host when it has a keyword of that name.
    int host = HostKeywordIndex(k.c, "intcontrol");
    if (host >= 0) {
        CallHostKeyword(k.c, host, k.args, k.argc, k.result);
        return;
    }
    k.Fail(msg::IntControlBadOpcode);
}

void Dispatch(Context *c, const char *name, int id, VorelValue &result, VorelValue *args, int argc,
              bool selfParsing, uint32_t maskLow, uint32_t maskHigh) {
    (void)name;
    // The result starts as integer 0, so a callee that sets nothing returns 0.
    ValueSetInt(c, result, 0);
    bool unicodeCall = false;
    // Self-parsing built-ins and user routines get their arguments unconverted. The first pass
    // only decides the call's mode: one wide call-string or path argument makes all of them wide.
    if (!selfParsing && !(id >= kUdfBase && id < kUdfBase + 999)) {
        for (int i = 1; i <= argc; ++i) {
            uint32_t code = TypeCode(maskLow, maskHigh, i);
            if ((code == KA_CALLSTR || code == KA_PATH) && HoldsWide(args[i])) unicodeCall = true;
        }
        for (int i = 1; i <= argc; ++i)
            if (!ConvertArgument(c, args[i], TypeCode(maskLow, maskHigh, i), i, unicodeCall)) return;
    }
    // Ranges are tried in this order: user routines, extenders (any id from kExtenderBase up),
    // host keywords, then built-in rows.
    if (id >= kUdfBase && id < kUdfBase + 999) {
        CallRoutine(c, id - kUdfBase, result, args, argc, kCallPlain);
        return;
    }
    if (id >= kExtenderBase) {
        CallExtender(c, id, args, argc, result);
        return;
    }
    if (id >= kHostKeywordBase && id < kHostKeywordBase + 999) {
        // A host function: the host's call-back runs it by its position.
        CallHostKeyword(c, id - kHostKeywordBase, args, argc, result);
        return;
    }
    if (!BuiltinExists(id)) {
        SetError(c, msg::FunctionNotDefined);
        return;
    }
    CallBuiltin(c, id, args, argc, result, unicodeCall);
}

void CallBuiltin(Context *c, int id, VorelValue *args, int argc, VorelValue &result, bool wide) {
    if (!BuiltinExists(id)) {
        SetError(c, msg::FunctionNotDefined);
        return;
    }
    const FamilyRow &row = *g_rows[id];
    // Cleared so only a floating-point error raised by this call is reported afterwards.
    c->pendingFpError = 0;
    Call k(c, id, argc, args, result, wide);
    // No exception leaves a built-in: working memory that cannot be had is
    // the row's out-of-memory error.
    try {
        row.fn(k);
    } catch (const std::bad_alloc &) {
        FailOnce(c, row.outOfMemory);
    } catch (const std::length_error &) {
        FailOnce(c, row.outOfMemory);
    } catch (...) {
        FailOnce(c, row.outOfMemory);
    }
    // A number keeps no stale string beside it: an owned one (its flag set)
    // is freed, an offset without the flag is only forgotten.
    if ((result.v.kind & (VK_INT | VK_FLOAT)) && !(result.v.kind & VK_ARRAY)) {
        if ((result.v.kind & VK_STRING) && !(result.v.kind & VK_LENT_A) && result.v.str) HeapFree(c, result.v.str);
        result.v.str = 0;
        result.v.kind &= ~VK_STRING;
    }
    if (c->pendingFpError) {
        if (!Failed(c)) SetError(c, c->pendingFpError);
        c->pendingFpError = 0;
    }
}

// ---------------------------------------------------------------------------
// The kit's call record and readers.

bool Call::AsInt(int n, int32_t &out) {
    VorelValue &v = args[n];
    // Unlike argument conversion, this does not make a last forced attempt with ToInt alone.
    if (ToInt(c, v, false) || (ToFloat(c, v) && ToInt(c, v, true))) {
        out = v.v.i;
        return true;
    }
    ArgFail(n, msg::NotConvertibleToNumber);
    return false;
}

bool Call::AsAnsi(int n) {
    if (ToAnsi(c, args[n])) return true;
    FailOnce(msg::NotConvertibleToString);
    return false;
}

bool Call::AsWide(int n) {
    if (ToWide(c, args[n])) return true;
    FailOnce(msg::NotConvertibleToUnicode);
    return false;
}

bool Call::SetAnsi(const char *s, size_t len) const { return ValueSetString(c, result, s, len); }

int32_t RequestInt(const Call &k, int p) {
    int32_t i;
    // Parameter p reads argument p+1; an absent argument or text that is not a whole number reads
    // as 0.
    return k.Has(p + 1) && ParseIntText(k.Chars(p + 1), &i) ? i : 0;
}

const char *RequestText(const Call &k, int p) { return k.Chars(p + 1); }

bool SetRequestAnswer(Call &k, const char *text) { return k.SetAnsi(text, strlen(text)); }

bool SetRequestAnswer(Call &k, int32_t number) {
    char buf[16];
    // Sixteen bytes cover the longest 32-bit value, a sign and ten digits.
    int n = FormatInt(number, buf);
    return k.SetAnsi(buf, (size_t)n);
}

OwnArguments::~OwnArguments() {
    // The collected values are released on every path, including a failed Read.
    for (auto &v : items_) ValueRelease(k_.c, v);
}

// Reads comma-separated expressions up to the closing parenthesis; emptyOk accepts "()", and
// emptyItemOk lets a comma at an item's start go to ProcessSubExpression instead of failing.
bool OwnArguments::Read(unsigned syntaxError, bool emptyOk, bool emptyItemOk) {
    Context *c = k_.c;
    GetToken(c);
    if (Failed(c)) return false;
    if (TokenIs(c, kw::op_rparen)) {
        if (emptyOk) return true;
        Fail(c, syntaxError);
        return false;
    }
    for (;;) {
        if (TokenIs(c, kw::op_rparen) || (!emptyItemOk && TokenIs(c, kw::op_comma))) {
            Fail(c, syntaxError);
            return false;
        }
        items_.emplace_back();
        ValueClear(items_.back());
        ProcessSubExpression(c, items_.back(), 0, 0, nullptr);
        if (Failed(c)) return false;
        // Returns with ")" as the current token, left for the caller to consume.
        if (TokenIs(c, kw::op_rparen)) return true;
        if (!TokenIs(c, kw::op_comma)) {
            Fail(c, syntaxError);
            return false;
        }
        GetToken(c);
        if (Failed(c)) return false;
    }
}

}  // namespace vorel
