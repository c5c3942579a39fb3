/*
 * Routes a call to a script routine, a host function or a built-in. For ordinary built-ins, each
 * argument is first converted in place by a 4-bit type code; the codes are packed eight to a mask
 * word. String arguments become wide or ANSI depending on whether any call-string or path argument
 * already holds a wide string. The identifier's range then picks CallRoutine, the host call-back,
 * or the implementation that RegisterBuiltins stored in a table indexed by identifier.
 */
#include "dispatch.h"
#include "registry.h"
#include "routines.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "values.h"
#include <cstdio>

namespace vorel {

namespace {

// Arguments 1 to 8 are read from maskLow and 9 to 16 from maskHigh, at four bits each; for
// example, argument 10 reads bits 4 to 7 of maskHigh.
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
        // Three tries in turn: a plain integer read, a float read followed by a forced integer
        // read, then a forced integer read alone; a success clears the float flag.
        if (ToInt(c, v, false) || (ToFloat(c, v) && ToInt(c, v, true)) || ToInt(c, v, true)) {
            v.v.kind &= ~VK_FLOAT;
            return true;
        }
        // An error already set by a failed conversion is kept, and only a silent failure gets the
        // generic one.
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
        if (v.v.kind & VK_ARRAY) return true;
        SetError(c, msg::NotAnArray);
        return false;
    case KA_VARIANT:
        if (v.v.kind & VK_OBJECT) return true;
        SetError(c, msg::NotConvertibleToVariant);
        return false;
    case KA_ANY:
        return true;
    default:
        break;
    }
    // KA_WIDE always goes wide, KA_CALLSTR and KA_PATH go wide only when unicodeCall is set, and
    // KA_ENGINESTR goes wide here in every case; any other code is converted to ANSI.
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

// Implementations by built-in identifier, filled while the module loads.
Builtin g_builtins[kKeywordCount];
int g_duplicate = -1;

}  // namespace

size_t RegisterBuiltins(const BuiltinEntry *entries, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int id = entries[i].id;
        if (id < 0 || id >= kKeywordCount) continue;
        // The first entry for an identifier stays in place; a later one is not stored, and
        // g_duplicate holds the last identifier that was registered twice.
        if (g_builtins[id]) g_duplicate = id;
        else g_builtins[id] = entries[i].fn;
    }
    // Returns the number of entries given, whether or not each one was stored.
    return count;
}

int DuplicateBuiltin() { return g_duplicate; }

Builtin FindBuiltin(int id) { return id >= 0 && id < kKeywordCount ? g_builtins[id] : nullptr; }

void Dispatch(Context *c, const char *name, int id, VorelValue &result, VorelValue *args, int argc,
              bool selfParsing, uint32_t maskLow, uint32_t maskHigh) {
    (void)name;
    ValueSetInt(c, result, 0);
    bool unicodeCall = false;
    // Script routines and functions that read their own list get no conversion.
    if (!selfParsing && !(id >= kUdfBase && id < kUdfBase + 999)) {
        // A first pass over all arguments sets unicodeCall, so that every string argument is then
        // converted the same way.
        for (int i = 1; i <= argc; ++i) {
            uint32_t code = TypeCode(maskLow, maskHigh, i);
            if ((code == KA_CALLSTR || code == KA_PATH) && HoldsWide(args[i])) unicodeCall = true;
        }
        // Conversion stops at the first failing argument, leaving its error set and result at 0.
        for (int i = 1; i <= argc; ++i)
            if (!ConvertArgument(c, args[i], TypeCode(maskLow, maskHigh, i), i, unicodeCall)) return;
    }
    if (id >= kUdfBase && id < kUdfBase + 999) {
        CallRoutine(c, id - kUdfBase, result, args, argc, kCallPlain);
        return;
    }
    if (id >= kHostKeywordBase && id < kHostKeywordBase + 999) {
        // A host function: the host's call-back runs it by its position.
        if (!c->callback) { SetError(c, msg::FunctionNotDefined); return; }
        DWORD instance = 0;
        VorelValue hostResult;
        ValueClear(hostResult);
        long r = c->callback(c->hostWindow, g_module, VOREL_PROTOCOL, id - kHostKeywordBase, nullptr, nullptr,
                             &instance, nullptr, 0, &hostResult);
        // A negative value from the call-back stops the run silently; any other value becomes the
        // integer result.
        if (r < 0) SetError(c, msg::CodeStopSilent);
        else ValueSetInt(c, result, (int32_t)r);
        return;
    }
    Builtin fn = FindBuiltin(id);
    if (!fn) {
        SetError(c, msg::FunctionNotDefined);
        return;
    }
    // Cleared first so that only a floating-point error raised by this call is applied afterwards,
    // and only when no other error is already set.
    c->pendingFpError = 0;
    fn(c, id, argc, args, result, unicodeCall);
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

}  // namespace vorel
