#include "expression.h"
#include "operators.h"
#include "fastmem.h"
#include "arrays.h"
#include "chars.h"
#include "com.h"
#include "dispatch.h"
#include "driver.h"
#include "errors.h"
#include "extender.h"
#include "heap.h"
#include "keyword_table.h"
#include "messages.h"
#include "msgids.h"
#include "pointers.h"
#include "tokenizer.h"
#include "values.h"
#include "variables.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace vorel {

namespace {

// Copies a name into a buffer of `size` bytes, cut to fit, with its end.
inline void CopyName(char *out, size_t size, const char *name) {
    size_t n = strnlen(name, size - 1);
    memcpy(out, name, n);
    out[n] = 0;
}

const double kFloatConstants[20] = {
    3.141592653589793, 2.718281828459045, 0.017453292519943, 57.29577951308232, 6.6256e-34,
    6.6252e-27,        32.174,            9.80665,           1.66043e-27,       6.02252e+23,
    1.38054e-23,       8.8541853e-12,     0.5772156649015339, 96487.0,          1.618033988749895,
    6.67e-11,          299792500.0,       1.256637,          206.265,           186272.0};


// ---------------------------------------------------------------------------
// Parsing

void Level1(Context *c, VorelValue &out);
void Level9(Context *c, VorelValue &out);
void Primary(Context *c, VorelValue &out);

using LevelFn = void (*)(Context *, VorelValue &);

bool IsLogicalOp(int id) { return id == kw::op_andand || id == kw::op_oror; }
bool IsBitwiseOp(int id) { return id == kw::op_amp || id == kw::op_bar || id == kw::op_caret; }
bool IsConcatOp(int id) { return id == kw::op_colon; }
bool IsShiftOp(int id) { return id == kw::op_shl || id == kw::op_shr; }
bool IsAdditiveOp(int id) { return id == kw::op_plus || id == kw::op_minus; }
bool IsMultiplicativeOp(int id) { return id == kw::op_star || id == kw::op_slash || id == kw::mod; }
bool IsPowerOp(int id) { return id == kw::op_power; }

// The operator at the current token and its right operand, parsed at the
// next level and applied into `out`.
template <LevelFn Next>
void ApplyOperator(Context *c, VorelValue &out) {
    int op = c->tokId;
    GetToken(c);
    if (Failed(c)) return;
    VorelValue r;
    ValueClear(r);
    Next(c, r);
    if (!Failed(c)) ApplyBinary(c, out, op, r);
    ValueRelease(c, r);
}

// (operator operand)* after a left operand already in `out`.
template <LevelFn Next, bool (*IsOp)(int)>
void OperatorsAfter(Context *c, VorelValue &out) {
    while (!Failed(c) && c->tokClass == TC_KEYWORD && IsOp(c->tokId)) ApplyOperator<Next>(c, out);
}

// One left-associative level: operand, then (operator operand)*.
template <LevelFn Next, bool (*IsOp)(int)>
void BinaryLevel(Context *c, VorelValue &out) {
    Next(c, out);
    OperatorsAfter<Next, IsOp>(c, out);
}

void Level8(Context *c, VorelValue &out) { BinaryLevel<Level9, IsPowerOp>(c, out); }
void Level7(Context *c, VorelValue &out) { BinaryLevel<Level8, IsMultiplicativeOp>(c, out); }
void Level6(Context *c, VorelValue &out) { BinaryLevel<Level7, IsAdditiveOp>(c, out); }
void Level5(Context *c, VorelValue &out) { BinaryLevel<Level6, IsShiftOp>(c, out); }
// Lends the string value of the variable at the current token to `out`
// (its strings stay the variable's) and reads the next token. False, with
// nothing read, when the variable holds no string.
// Whether the variable at the current token holds a string that can be lent.
bool HoldsLendableString(const Context *c) {
    uint16_t s = c->tokSlot;
    if (s == kNoSlot) return false;
    uint32_t kind = c->frames[c->curFrame].vars[s].v.kind;
    return (kind & (VK_STRING | VK_WSTRING)) && !(kind & (VK_ARRAY | VK_OBJECT));
}

bool LendString(Context *c, VorelValue &out) {
    if (!HoldsLendableString(c)) return false;
    uint16_t s = c->tokSlot;
    const VorelStoredValue &v = Vars(c)[s].v;
    ValueRelease(c, out);
    out.v = v;
    out.v.kind = (v.kind & ~VK_UNDEF) | ((v.kind & VK_STRING) ? VK_LENT_A : 0) | ((v.kind & VK_WSTRING) ? VK_LENT_W : 0);
    out.srcVar = s;
    out.srcFrame = c->curFrame;
    GetToken(c);
    return true;
}

// Whether the token after the current one is ":" and the operand after it
// runs no function (no "(" before the next ":" or the end): a string variable
// as the left operand can then be lent instead of copied, since nothing can
// change it before the join is made.
bool PlainJoinAhead(const Context *c) {
    const char *p = c->cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (p[0] != ':' || p[1] == ':') return false;
    char quote = 0;
    for (++p; *p; ++p) {
        if (quote) {
            if (*p == quote) quote = 0;
            continue;
        }
        if (*p == '"' || *p == '\'' || *p == '`') quote = *p;
        else if (*p == '(' || *p == '[') return false;
        else if (*p == ':' || *p == ';') break;
    }
    return true;
}

// Concatenation level: a string variable on the left of a plain join is lent.
void Level4(Context *c, VorelValue &out) {
    if (c->tokClass == TC_VARIABLE && PlainJoinAhead(c) && LendString(c, out)) {
        OperatorsAfter<Level5, IsConcatOp>(c, out);
        return;
    }
    BinaryLevel<Level5, IsConcatOp>(c, out);
}

void AssignmentNotLegal(Context *c) { Fail(c, msg::AssignmentNotLegal, msg::InfoUseDoubleEquals); }

// Comparison level: a "=" here is an attempted assignment.
void Level3(Context *c, VorelValue &out) {
    Level4(c, out);
    for (;;) {
        if (Failed(c) || c->tokClass != TC_KEYWORD) return;
        if (c->tokId == kw::op_assign) { AssignmentNotLegal(c); return; }
        if (!IsRelational(c->tokId)) return;
        ApplyOperator<Level4>(c, out);
    }
}

void Level2(Context *c, VorelValue &out) { BinaryLevel<Level3, IsBitwiseOp>(c, out); }
void Level1(Context *c, VorelValue &out) { BinaryLevel<Level2, IsLogicalOp>(c, out); }

// An element of an array, chosen by a subscript.
struct ElementRef {
    uint32_t handle;
    uint32_t index;
};

// Parses "[i, j, ...]" with "[" current against the array `handle`; leaves
// "]" current. Returns false with the error set.
bool ParseSubscript(Context *c, uint32_t handle, ElementRef &ref) {
    ArrayHeader *a = ArrayLock(handle);
    if (!a) { SetError(c, msg::ArrayDataAccess); return false; }
    ArrayHeader h = *a;
    ArrayUnlock(handle);
    if (h.ndims == 0) { SetError(c, msg::ArrayEmpty); return false; }
    // An array with a dimension of size 0 (its only row removed) has no
    // element: every subscript is out of bounds.
    uint32_t idx[kMaxDims] = {0, 0, 0, 0, 0};
    int n = 0;
    for (;;) {
        GetToken(c);
        if (Failed(c)) return false;
        VorelValue v;
        ValueClear(v);
        ProcessSubExpression(c, v, 0, 0, nullptr);
        if (Failed(c)) { ValueRelease(c, v); return false; }
        if (!TokenIs(c, kw::op_comma) && !TokenIs(c, kw::op_rbracket)) {
            ValueRelease(c, v);
            SetError(c, msg::ArraySyntax);
            return false;
        }
        bool ok = ToInt(c, v, true) || (ToFloat(c, v) && ToInt(c, v, true));
        int32_t i = v.v.i;
        ValueRelease(c, v);
        if (!ok) {
            if (!Failed(c)) SetError(c, msg::ArrayDimensionNotNumeric);
            return false;
        }
        if (n >= h.ndims) { SetError(c, msg::ArrayWrongDimensionCount); return false; }
        if (i < 0 || (uint32_t)i >= h.dims[n]) { SetError(c, msg::ArraySubscriptOutOfBounds); return false; }
        idx[n++] = (uint32_t)i;
        if (TokenIs(c, kw::op_rbracket)) break;
    }
    if (n != h.ndims) { SetError(c, msg::ArrayWrongDimensionCount); return false; }
    uint64_t flat = 0;
    for (int k = 0; k < n; ++k) flat = flat * h.dims[k] + idx[k];
    if (flat >= h.count) { SetError(c, msg::ArraySubscriptOutOfBounds); return false; }
    ref.handle = handle;
    ref.index = (uint32_t)flat;
    return true;
}

// Reads an element into `out` (released first).
bool ReadElement(Context *c, const ElementRef &ref, VorelValue &out) {
    ArrayHeader *a = ArrayLock(ref.handle);
    if (!a) { SetError(c, msg::ArrayDataAccess); return false; }
    if (ref.index >= a->count) {
        ArrayUnlock(ref.handle);
        SetError(c, msg::ArraySubscriptOutOfBounds);
        return false;
    }
    VorelStoredValue e = ArrayElements(a)[ref.index];
    ArrayUnlock(ref.handle);
    if (!IsDefined(e.kind)) { SetError(c, msg::ArrayElementUninitialized); return false; }
    VorelValue tmp;
    if (!CopyValue(c, tmp, e)) return false;
    ValueRelease(c, out);
    out = tmp;
    return true;
}


void NumberLiteral(Context *c, VorelValue &out) {
    if (c->tokClass == TC_INTEGER) {
        uint32_t acc = 0;
        for (const char *p = c->tokText; *p; ++p) acc = acc * 10u + (uint32_t)(*p - '0');
        ValueSetInt(c, out, (int32_t)acc);
        return;
    }
    double d;
    bool overflow;
    if (!ParseFloatText(c->tokText, &d, &overflow)) {
        SetError(c, overflow ? msg::FpResultTooLarge : msg::UnrecognizableItem);
        return;
    }
    ValueSetFloat(c, out, d);
}

// When `out` holds an array and "[" follows, replaces it by the element the
// subscript selects and reads the token after "]".
void SelectElement(Context *c, VorelValue &out) {
    // An object that holds a safe array is indexed as the array it becomes.
    if ((out.v.kind & VK_OBJECT) && (out.v.var.vt & VT_ARRAY) && TokenIs(c, kw::op_lbracket) &&
        !ObjectToPlain(c, out, true))
        return;
    if (!(out.v.kind & VK_ARRAY) || !TokenIs(c, kw::op_lbracket)) return;
    ElementRef ref;
    if (!ParseSubscript(c, out.v.str, ref)) return;
    VorelValue e;
    ValueClear(e);
    if (!ReadElement(c, ref, e)) return;
    ValueRelease(c, out);
    out = e;
    GetToken(c);
}

// Reads the variable of the current token (and a subscript after it).
void VariableOperand(Context *c, VorelValue &out) {
    uint16_t s = c->tokSlot;
    if (s == kNoSlot || !IsDefined(Vars(c)[s].v.kind)) {
        s = FindVar(c, c->tokText, true);
        if (s == kNoSlot) return;
    }
    ValueRelease(c, out);
    if (!ReadVar(c, s, out)) return;
    GetToken(c);
    if (!Failed(c)) SelectElement(c, out);
}

void Primary(Context *c, VorelValue &out) {
    switch (c->tokClass) {
    case TC_VARIABLE:
        VariableOperand(c, out);
        return;
    case TC_INTEGER:
    case TC_FLOAT:
        NumberLiteral(c, out);
        if (!Failed(c)) GetToken(c);
        return;
    case TC_STRING:
        if (ValueSetString(c, out, c->tokText, FastStrLen(c->tokText))) GetToken(c);
        return;
    case TC_KEYWORD:
        break;
    default:
        SetError(c, msg::IllegalSyntax);
        return;
    }
    int id = c->tokId;
    if (id == kw::op_lparen) {
        GetToken(c);
        if (Failed(c)) return;
        ProcessSubExpression(c, out, 0, 0, nullptr);
        if (Failed(c)) return;
        if (!TokenIs(c, kw::op_rparen)) { SetError(c, msg::UnbalancedParenthesis); return; }
        GetToken(c);
        return;
    }
    if (KeywordKind(id) == KK_CONST) {
        ConstantValue(c, id, out);
        if (!Failed(c)) GetToken(c);
        return;
    }
    SetError(c, msg::IllegalSyntax);
}

// Converts the operand of a numeric unary operator: 0 integer, 1 float.
int UnaryOperand(Context *c, VorelValue &v) {
    int cls = NumericClass(c, v);
    if (cls < 0 && !Failed(c)) SetError(c, msg::NotConvertibleToNumber);
    return cls;
}

void Unary(Context *c, VorelValue &out, int op) {
    switch (op) {
    case kw::op_amp: {
        uint16_t slot = out.srcVar, frame = out.srcFrame;
        if (slot >= 65534 || frame >= kVarFrames) { SetError(c, msg::InvalidAddressOf); return; }
        char name[kNameMax + 2];
        memcpy(name, c->frames[frame].vars[slot].name, kNameMax);
        name[kNameMax] = 0;
        std::string p = MakePointer(c, frame, name);
        ValueSetString(c, out, p.data(), p.size());
        return;
    }
    case kw::op_star: {
        if (!(out.v.kind & (VK_STRING | VK_WSTRING)) || !ToAnsi(c, out)) {
            if (!Failed(c)) SetError(c, msg::NotVariablePointer);
            return;
        }
        std::string text = HeapStr(c, out.v.str);
        VorelValue v;
        ValueClear(v);
        if (!ReadViaPointer(c, text.c_str(), v)) { ValueRelease(c, v); return; }
        ValueRelease(c, out);
        out = v;
        SelectElement(c, out);
        out.srcVar = out.srcFrame = 0xFFFF;
        return;
    }
    default:
        break;
    }
    int cls = UnaryOperand(c, out);
    if (cls < 0) return;
    if (cls == 0) {
        int32_t i = out.v.i;
        switch (op) {
        case kw::op_not: ValueSetInt(c, out, i == 0); break;
        case kw::op_minus: ValueSetInt(c, out, (int32_t)(0u - (uint32_t)i)); break;
        case kw::op_plus: ValueSetInt(c, out, i); break;
        case kw::op_tilde: ValueSetInt(c, out, ~i); break;
        default: SetError(c, msg::UnaryOpBadType); break;
        }
    } else {
        double d = out.v.d;
        switch (op) {
        case kw::op_not: ValueSetInt(c, out, d == 0.0); break;
        case kw::op_minus: ValueSetFloat(c, out, -d); break;
        case kw::op_plus: ValueSetFloat(c, out, d); break;
        default: SetError(c, msg::UnaryOpBadType); break;
        }
    }
}

// Whether the arguments from `p` (just after a ",") up to the call's
// closing ")" can run no script code: every function called there must be
// one that lends, and there may be no object path (whose members belong to
// the object facility). Only then can an earlier argument be lent: any other
// call could drop or change the lent variable, freeing its string.
bool LaterArgumentsRunNoCode(Context *c, const char *p) {
    int depth = 0;
    char quote = 0;
    const char *word = nullptr;  // the name just passed, when a "(" may follow it
    for (; *p && *p != ';'; ++p) {
        char ch = *p;
        if (quote) {
            if (ch == quote) quote = 0;
            continue;
        }
        if (ch == '"' || ch == '\'' || ch == '`') {
            quote = ch;
            word = nullptr;
        } else if (IsAlphaB((uint8_t)ch) || ch == '@' || ch == '_') {
            const char *w = p;
            while (IsWordB((uint8_t)p[1])) ++p;
            if (p[1] == '.') return false;  // an object path
            word = w;
        } else if (IsDigitB((uint8_t)ch)) {
            while (IsWordB((uint8_t)p[1]) || p[1] == '.') ++p;  // a number, exponent included
            word = nullptr;
        } else if (ch == '(') {
            if (word) {
                int id, len;
                if (!LookupKeyword(c, word, true, &id, &len) || !BuiltinLendsArguments(id)) return false;
            }
            ++depth;
            word = nullptr;
        } else if (ch == ')') {
            if (depth-- == 0) return true;
            word = nullptr;
        } else if (ch != ' ' && ch != '\t') {
            word = nullptr;
        }
    }
    return true;
}

// Lends the string variable of the current token as argument `a` when it
// stands alone (the next token is "," or ")") and nothing after it in the
// call can change it; false when it is not lent.
bool LendVariable(Context *c, VorelValue &a) {
    const char *p = c->cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',') {
        if (!HoldsLendableString(c) || !LaterArgumentsRunNoCode(c, p + 1)) return false;
    } else if (*p != ')') {
        return false;
    }
    return LendString(c, a);
}

// A function call; the function's keyword is the current token.
void FunctionCall(Context *c, VorelValue &out, int id) {
    uint32_t required, optional;
    uint32_t maskLow = 0, maskHigh = 0;
    bool selfParsing = false;
    if (id >= kUdfBase && id < kUdfBase + 999) {
        if (!c->udfs || id - kUdfBase >= c->udfCount) { SetError(c, msg::FunctionNotDefined); return; }
        required = c->udfs[id - kUdfBase].paramCount;
        optional = 0;
    } else {
        const VorelKeyword *e = KeywordEntry(c, id);
        if (!e) { SetError(c, msg::FunctionNotDefined); return; }
        required = keywordRequiredArgs(e->count);
        optional = keywordOptionalArgs(e->count);
        maskLow = e->maskLow;
        maskHigh = e->maskHigh;
        selfParsing = required == kSelfParsing;
        if (selfParsing && id >= kExtenderBase) {
            // An extender function that checks its own arguments takes up to
            // 16 of any type.
            selfParsing = false;
            required = 0;
            optional = kMaxParams;
            maskLow = maskHigh = 0xFFFFFFFFu;
        }
        if (!selfParsing && required + optional > kMaxParams) { SetError(c, msg::TooManyArgumentsDefined); return; }
    }
    char name[kNameMax + 8];
    CopyName(name, sizeof name, c->tokText);
    GetToken(c);
    if (Failed(c)) return;
    if (!TokenIs(c, kw::op_lparen)) {
        if (id == kw::q_oleobject) {
            // A property access without "(" belongs to the object facility.
            SetError(c, msg::FunctionNotDefined);
            return;
        }
        SetError(c, msg::OpenParenMissing);
        std::string extra = std::string(name) + " " + Message(c, msg::InfoNoOpenParen);
        AddExtraInfo(c, extra.c_str());
        return;
    }
    if (selfParsing) {
        Dispatch(c, name, id, out, nullptr, 0, true, maskLow, maskHigh);
        if (Failed(c)) return;
        if (!TokenIs(c, kw::op_rparen)) { Fail(c, msg::WrongArgumentCount, msg::InfoMissingParen); return; }
        GetToken(c);
        return;
    }
    VorelValue args[kArgSlots];
    for (auto &a : args) ValueClear(a);
    uint32_t n = 0;
    bool lend = BuiltinLendsArguments(id);
    GetToken(c);
    auto releaseArgs = [&] {
        for (uint32_t i = 1; i <= n; ++i) ValueRelease(c, args[i]);
    };
    while (!Failed(c)) {
        if (TokenIs(c, kw::op_rparen)) {
            if (n >= required) break;
            Fail(c, msg::IllegalDelimiter, msg::InfoMoreParameters);
            break;
        }
        if (n == required + optional) break;  // nothing more may follow
        if (n > 0) {
            GetToken(c);  // past the ","
            if (Failed(c)) break;
        }
        if (!(lend && c->tokClass == TC_VARIABLE && LendVariable(c, args[n + 1])))
            ProcessSubExpression(c, args[n + 1], 0, 0, nullptr);
        ++n;
        if (Failed(c)) break;
        if (n < required && !TokenIs(c, kw::op_comma)) {
            Fail(c, msg::IllegalDelimiter, msg::InfoMoreParameters);
            break;
        }
        if (n == required + optional) break;
        // Another optional argument only after a comma.
        if (n >= required && !TokenIs(c, kw::op_comma)) break;
    }
    if (!Failed(c) && !TokenIs(c, kw::op_rparen)) Fail(c, msg::WrongArgumentCount, msg::InfoMissingParen);
    if (Failed(c)) {
        releaseArgs();
        return;
    }
    Dispatch(c, name, id, out, args, (int)n, false, maskLow, maskHigh);
    releaseArgs();
    if (!Failed(c)) GetToken(c);
}

void Level9(Context *c, VorelValue &out) {
    if (c->tokClass != TC_KEYWORD) {
        Primary(c, out);
        return;
    }
    int id = c->tokId;
    uint32_t kind;
    if (id >= 0 && id < kKeywordCount) {
        kind = kKeywords[id].kind;
    } else if (id >= kUdfBase && id < kUdfBase + 999) {
        kind = KK_FUNC;
    } else {
        const VorelKeyword *e = KeywordEntry(c, id);
        kind = e ? e->kind : ~0u;
    }
    if (kind != ~0u && (kind & KK_UNAVAILABLE)) { SetError(c, msg::FunctionNotAvailable); return; }
    if (kind == KK_FUNC && KeywordDisabled(c, id)) { SetError(c, msg::FunctionNotAvailable); return; }
    switch (kind) {
    case KK_UNOP: {
        const char *star = c->tokStart;
        GetToken(c);
        if (Failed(c)) return;
        if (id == kw::op_star && TokenIs(c, kw::q_oleobject)) {
            // "*p.Member": the members of the object that p points to.
            EvaluateObjectPath(c, out, true, star);
            if (!Failed(c)) out.srcVar = out.srcFrame = 0xFFFF;
            return;
        }
        if (!EnterNesting(c)) return;
        Level9(c, out);
        --c->evalDepth;
        if (Failed(c)) return;
        Unary(c, out, id);
        if (!Failed(c)) out.srcVar = out.srcFrame = 0xFFFF;
        return;
    }
    case KK_FUNC:
        if (id == kw::q_oleobject) {
            // Members of an object (or of an element of an array).
            EvaluateObjectPath(c, out, false, c->tokStart);
            return;
        }
        FunctionCall(c, out, id);
        return;
    case KK_NAMEFUNC:
        CallNameFunction(c, id, out);
        if (!Failed(c)) GetToken(c);
        return;
    default:
        Primary(c, out);
        return;
    }
}

// The target of an assignment: a variable of some frame, or an element of
// the array it holds.
struct Target {
    uint16_t frame;
    uint16_t slot;   // where the name was found when the statement began
    char name[kNameMax + 2];
    bool element;
    uint32_t index;
};

// Finds the target slot again (the right side may have dropped, resized or
// replaced it) and stores the value. `value` is moved when `move` is set.
void StoreTarget(Context *c, const Target &t, VorelValue &value, bool move) {
    uint16_t back = c->curFrame;
    if (t.frame != back && !EnterFrame(c, t.frame, msg::PointerAccessFailed)) return;
    // The slot found at the start still holds the variable unless the right
    // side dropped or replaced it; else it is looked for (or made) again.
    uint16_t s = t.slot;
    const VarFrame &f = CurFrame(c);
    if (s == kNoSlot || s >= f.used || !f.vars[s].v.kind || strcmp(f.vars[s].name, t.name) != 0)
        s = CreateVar(c, t.name, false);
    if (s != kNoSlot) {
        if (t.element) {
            VorelVarRecord &r = Vars(c)[s];
            if (!(r.v.kind & VK_ARRAY)) SetError(c, msg::ArrayDataAccess);
            else ArraySetElement(c, r.v.str, t.index, value);
        } else if (move) {
            AssignVarMove(c, s, value);
        } else {
            AssignVar(c, s, value);
        }
    }
    if (t.frame != back) {
        uint16_t err = c->error;
        c->error = 0;
        if (!EnterFrame(c, back, msg::VariableTableAccess)) return;
        c->error = err;
    }
}

// Whether the variable token just read may be followed by "=" (directly, or
// after a subscript): only then is the slower assignment path taken where
// no assignment is allowed, to report it.
bool AssignmentAhead(const Context *c) {
    const char *p = c->cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '[') {
        // Past the subscript, minding nesting and quotes.
        int depth = 0;
        char quote = 0;
        for (; *p; ++p) {
            if (quote) { if (*p == quote) quote = 0; continue; }
            if (*p == '"' || *p == '\'' || *p == '`') quote = *p;
            else if (*p == '[') ++depth;
            else if (*p == ']' && --depth == 0) break;
        }
        if (!*p) return false;
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
    }
    return *p == '=' && p[1] != '=';
}

// Whether the text after the current token is ":" and then only plain
// operands joined by ":" (names, numbers, quoted strings, @constants, "mod"
// between them) up to the end or a comment: no call, no element, no member,
// nothing that binds looser than ":".
bool PlainJoinTail(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (p[0] != ':' || p[1] == ':') return false;
    bool operand = false;
    for (++p; *p && *p != ';'; ++p) {
        char ch = *p;
        if (ch == '"' || ch == '\'' || ch == '`') {
            const char *q = strchr(p + 1, ch);
            if (!q) return false;
            p = q;
            operand = true;
        } else if (ch == ':') {
            if (!operand || p[1] == ':') return false;
            operand = false;
        } else if (ch == ' ' || ch == '\t') {
        } else if (IsWordB((uint8_t)ch) || ch == '#' || ch == '$') {
            operand = true;
        } else {
            return false;
        }
    }
    return operand;
}

// `s = s : more`, where s holds an ANSI string of its own and the rest is
// plain operands joined by ":": the rest is joined and appended to the
// variable's own block, which grows with room to spare when it is full, so
// that building a string piece by piece copies each piece once and leaves
// no trail of freed copies. Joining is associative, so the value is the one
// the general path gives. Anything else, and any failure, leaves the
// statement to the general path with the tokens as they were (the rest can
// run nothing, so reading it again changes nothing).
bool AppendInPlace(Context *c, const Target &t) {
    if (t.element || t.slot == kNoSlot || t.frame != c->curFrame || c->tokClass != TC_VARIABLE ||
        c->tokSlot != t.slot)
        return false;
    if ((Vars(c)[t.slot].v.kind & (VK_STRING | VK_WSTRING | VK_ARRAY | VK_OBJECT)) != VK_STRING ||
        !Vars(c)[t.slot].v.str || !PlainJoinTail(c->cursor))
        return false;
    char *first = c->tokStart;
    auto rewind = [&] {
        c->error = 0;
        ClearExtraInfo(c);
        c->cursor = first;
        GetToken(c);
        return false;
    };
    GetToken(c);  // ":"
    if (Failed(c) || !TokenIs(c, kw::op_colon)) return rewind();
    GetToken(c);
    VorelValue tail;
    ValueClear(tail);
    if (!Failed(c)) Level4(c, tail);
    if (Failed(c) || c->tokClass != TC_NONE || (tail.v.kind & (VK_WSTRING | VK_OBJECT | VK_ARRAY)) ||
        !ToAnsi(c, tail)) {
        ValueRelease(c, tail);
        return rewind();
    }
    uint32_t off = Vars(c)[t.slot].v.str;
    const char *add = HeapStr(c, tail.v.str);
    std::string own;
    if (tail.v.str == off) {  // `s = s : s`: the piece is the string itself
        own = add;
        add = own.c_str();
    }
    // The length is known when this string was the last one appended to
    // (checked against its end), else measured.
    const char *cur = HeapStr(c, off);
    size_t na = c->appendBlock == off ? c->appendLen : 0;
    if (c->appendBlock != off || cur[na] != 0 || (na && cur[na - 1] == 0)) na = FastStrLen(cur);
    size_t nb = FastStrLen(add), need = na + nb + 1;
    uint32_t result = off;
    // The block grows where it lies when the space after it is free (with
    // room to spare), else the text moves to a larger block.
    if (need <= HeapCapacity(c, off) ||
        (need <= 0x40000000u && (HeapGrowInPlace(c, off, (uint32_t)(need + need / 2)) ||
                                 HeapGrowInPlace(c, off, (uint32_t)need)))) {
        // What a family remembers about the old text is no longer true.
        HeapForgetBlock(c, off);
        memcpy(HeapStr(c, off) + na, add, nb + 1);
    } else {
        uint32_t grown = need <= 0x40000000u ? HeapAlloc(c, (uint32_t)(need + need / 2)) : 0;
        if (!grown) grown = HeapAlloc(c, (uint32_t)need);
        if (!grown) {
            ValueRelease(c, tail);
            SetError(c, msg::OutOfStringMemory);
            return true;
        }
        char *d = HeapStr(c, grown);
        memcpy(d, HeapStr(c, off), na);
        memcpy(d + na, add, nb + 1);
        Vars(c)[t.slot].v.str = grown;
        HeapFree(c, off);
        result = grown;
    }
    ValueRelease(c, tail);
    c->appendBlock = result;
    c->appendLen = (uint32_t)(na + nb);
    return true;
}

// Steps 3 to 5 of an assignment. Returns false when the statement is no
// assignment (the tokens are then rewound to its start).
bool Assignment(Context *c, VorelValue &result, int allowAssign, int throughPointer, char *start) {
    Target t{};
    t.frame = c->curFrame;
    t.slot = kNoSlot;
    uint32_t holdsArray = 0;
    if (throughPointer) {
        // The tokenizer left the name in the scratch slot and in the token text.
        uint16_t s = LookupVar(c, c->tokText);
        if (s == kNoSlot || !(Vars(c)[s].v.kind & (VK_STRING | VK_WSTRING))) {
            SetError(c, s == kNoSlot ? msg::UndefinedVariable : msg::NotVariablePointer);
            return true;
        }
        VorelValue p;
        if (!ReadVar(c, s, p)) return true;
        PointerTarget pt;
        bool ok = ToAnsi(c, p) && ParsePointer(c, HeapStr(c, p.v.str), pt);
        ValueRelease(c, p);
        if (!ok) {
            if (!Failed(c)) SetError(c, msg::NotVariablePointer);
            return true;
        }
        t.frame = pt.frame;
        memcpy(t.name, pt.name, sizeof t.name);
        uint16_t back = c->curFrame;
        if (!EnterFrame(c, t.frame, msg::PointerAccessFailed)) return true;
        uint16_t ts = LookupVar(c, t.name);
        t.slot = ts;
        if (ts != kNoSlot && (Vars(c)[ts].v.kind & VK_ARRAY)) holdsArray = Vars(c)[ts].v.str;
        if (!EnterFrame(c, back, msg::VariableTableAccess)) return true;
        if (holdsArray) ArrayAddRef(holdsArray);
    } else {
        uint16_t s = c->tokSlot;
        if (s == kNoSlot) s = LookupVar(c, c->tokText);
        if (s == kNoSlot) { SetError(c, msg::UndefinedVariable); return true; }
        memcpy(t.name, Vars(c)[s].name, kNameMax);
        t.name[kNameMax] = 0;
        t.slot = s;
        if (Vars(c)[s].v.kind & VK_ARRAY) {
            holdsArray = Vars(c)[s].v.str;
            ArrayAddRef(holdsArray);
        }
    }
    GetToken(c);
    if (!Failed(c) && holdsArray && TokenIs(c, kw::op_lbracket)) {
        ElementRef ref;
        if (ParseSubscript(c, holdsArray, ref)) {
            t.element = true;
            t.index = ref.index;
            GetToken(c);
        }
    }
    if (holdsArray) ArrayRelease(c, holdsArray);
    if (Failed(c)) return true;
    if (holdsArray && !t.element && allowAssign && !TokenIs(c, kw::op_assign)) {
        SetError(c, msg::ArrayNeedsDimensions);
        return true;
    }
    if (!TokenIs(c, kw::op_assign)) {
        // An expression statement: read it again from its first token.
        c->cursor = start;
        GetToken(c);
        return false;
    }
    if (!allowAssign) {
        AssignmentNotLegal(c);
        return true;
    }
    {
        // The name as written, without the local-variable prefix.
        const char *shown = t.name;
        if (shown[0] == '?' && strlen(shown) > 5 && shown[3] == '_' && shown[4] == '_') shown += 5;
        CopyName(c->assignName, sizeof c->assignName, shown);
    }
    GetToken(c);
    if (Failed(c)) return true;
    ValueRelease(c, result);
    if (!throughPointer && allowAssign == kAssignStatement && AppendInPlace(c, t)) return true;
    Level1(c, result);
    if (Failed(c)) {
        // A handler function may take the error and give the value to store.
        if (!HandlerReplacement(c, result)) return true;
        StoreTarget(c, t, result, false);
        if (!Failed(c)) SetError(c, msg::CodeProceed);
        return true;
    }
    bool keep = allowAssign != kAssignStatement;
    if (!keep && !(result.v.kind & (VK_STRING | VK_WSTRING | VK_ARRAY | VK_OBJECT))) {
        // Numbers cost nothing to keep as the statement's value.
        StoreTarget(c, t, result, false);
    } else {
        StoreTarget(c, t, result, !keep);
    }
    if (Failed(c)) return true;
    if (c->tokClass != TC_NONE) Fail(c, msg::ExpressionContinues, msg::InfoExtraCharacters);
    return true;
}

}  // namespace

void ConstantValue(Context *c, int id, VorelValue &out) {
    uint32_t w = kKeywords[id].count;
    ValueRelease(c, out);
    out.v.i = (int32_t)w;
    if ((w & 0xFFFFFF00u) == kStringConstTag) {
        static const char *const kStrings[4] = {"\r\n", "\t", "\r", "\n"};
        unsigned n = w & 0x1F;
        const char *s = n < 4 ? kStrings[n] : "";
        uint32_t off = HeapAlloc(c, 3);
        if (!off) { SetError(c, msg::OutOfStringMemory); return; }
        strcpy(HeapStr(c, off), s);
        out.v.str = off;
        out.v.kind = VK_STRING;
    } else if ((w & 0xFFFFFF00u) == kFloatConstTag) {
        unsigned n = w & 0x1F;
        out.v.d = n < 20 ? kFloatConstants[n] : 0.0;
        out.v.kind = VK_FLOAT;
    } else {
        out.v.kind = VK_INT;
    }
    out.srcVar = out.srcFrame = 0xFFFF;
}

bool SubscriptIndex(Context *c, uint32_t handle, uint32_t *index) {
    ElementRef ref;
    if (!ParseSubscript(c, handle, ref)) return false;
    *index = ref.index;
    return true;
}

namespace {

void Evaluate(Context *c, VorelValue &result, int allowAssign, int throughPointer) {
    uint8_t saved = c->assignAllowed;
    c->assignAllowed = (uint8_t)(allowAssign != 0);
    // Only an object path that begins the statement may assign.
    if (allowAssign) ObjectPathStatementStart(c, c->tokStart);
    // Only a statement can assign; elsewhere a "=" is caught by the
    // comparison level with the same error.
    if (c->tokClass == TC_VARIABLE && (allowAssign || throughPointer || AssignmentAhead(c))) {
        char *start = c->tokStart;
        if (Assignment(c, result, allowAssign, throughPointer, start)) {
            c->assignAllowed = saved;
            return;
        }
        if (throughPointer) {
            // The statement executor hands over only "*name = value".
            SetError(c, msg::IllegalSyntax);
            c->assignAllowed = saved;
            return;
        }
    }
    if (!Failed(c)) {
        ValueRelease(c, result);
        Level1(c, result);
    }
    c->assignAllowed = saved;
}

}  // namespace

bool EnterNesting(Context *c) {
    if (c->evalDepth >= kEvalNestMax) {
        SetError(c, msg::NestingTooDeep);
        return false;
    }
    ++c->evalDepth;
    return true;
}

void ProcessSubExpression(Context *c, VorelValue &result, int allowAssign, int throughPointer, void *statementState) {
    (void)statementState;
    // Every nested evaluation (parentheses, subscripts, arguments, the
    // statements of called routines) passes here.
    if (!EnterNesting(c)) return;
    Evaluate(c, result, allowAssign, throughPointer);
    --c->evalDepth;
}

void EvaluateExpression(Context *c, VorelValue &out) {
    ValueRelease(c, out);
    GetToken(c);
    if (Failed(c)) return;
    ProcessSubExpression(c, out, 0, 0, nullptr);
    if (!Failed(c)) Putback(c);
}

}  // namespace vorel

// No C++ exception may leave an exported entry point (the caller cannot
// unwind it): one that reaches here is a failed allocation.
extern "C" void __stdcall ProcessSubExpressionExport(void *context, VorelValue *result, int allowAssign,
                                                     int throughPointer, void *statementState) {
    if (!context || !result) return;
    auto *c = static_cast<vorel::Context *>(context);
    uint16_t depth = c->evalDepth, frame = c->curFrame;
    try {
        vorel::ProcessSubExpression(c, *result, allowAssign ? 1 : 0, throughPointer, statementState);
    } catch (...) {
        c->evalDepth = depth;
        c->curFrame = frame;
        vorel::SetError(c, vorel::msg::OutOfStringMemory);
    }
}
