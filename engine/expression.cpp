#include "expression.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "pointers.h"
#include "tokenizer.h"
#include "values.h"
#include "variables.h"
#include <cstring>

namespace vorel {

namespace {

const double kFloatConstants[20] = {
    3.141592653589793, 2.718281828459045, 0.017453292519943, 57.29577951308232, 6.6256e-34,
    6.6252e-27,        32.174,            9.80665,           1.66043e-27,       6.02252e+23,
    1.38054e-23,       8.8541853e-12,     0.5772156649015339, 96487.0,          1.618033988749895,
    6.67e-11,          299792500.0,       1.256637,          206.265,           186272.0};

void Primary(Context *c, VorelValue &out);

void NumberLiteral(Context *c, VorelValue &out) {
    if (c->tokClass == TC_INTEGER) {
        int32_t i;
        if (strlen(c->tokText) <= 9 && ParseIntText(c->tokText, &i)) {
            ValueSetInt(c, out, i);
            return;
        }
    }
    double d;
    bool overflow;
    if (!ParseFloatText(c->tokText, &d, &overflow)) {
        SetError(c, overflow ? msg::FpResultTooLarge : msg::UnrecognizableItem);
        return;
    }
    ValueSetFloat(c, out, d);
}

void Primary(Context *c, VorelValue &out) {
    GetToken(c);
    if (Failed(c)) return;
    switch (c->tokClass) {
    case TC_NONE:
        SetError(c, msg::MissingStatement);
        return;
    case TC_INTEGER:
    case TC_FLOAT:
        NumberLiteral(c, out);
        return;
    case TC_STRING:
        ValueSetString(c, out, c->tokText, strlen(c->tokText));
        return;
    case TC_VARIABLE: {
        uint16_t s = FindVar(c, c->tokText, true);
        if (s == kNoSlot) return;
        ValueRelease(c, out);
        ReadVar(c, s, out);
        return;
    }
    default:
        break;
    }
    int id = c->tokId;
    uint32_t kind = KeywordKind(id);
    if (kind == KK_CONST) {
        ConstantValue(c, id, out);
        return;
    }
    if (kind == KK_NAMEFUNC) {
        CallNameFunction(c, id, out);
        return;
    }
    if (id == kw::op_lparen) {
        EvaluateExpression(c, out);
        if (Failed(c)) return;
        GetToken(c);
        if (!Failed(c) && !(c->tokClass == TC_KEYWORD && c->tokId == kw::op_rparen))
            SetError(c, msg::UnbalancedParenthesis);
        return;
    }
    if (id == kw::op_minus) {
        Primary(c, out);
        if (Failed(c)) return;
        if (ToInt(c, out, false) && !(out.v.kind & VK_FLOAT)) {
            int32_t i = out.v.i;
            ValueSetInt(c, out, (int32_t)(0u - (uint32_t)i));
        } else if (ToFloat(c, out)) {
            double d = out.v.d;
            ValueSetFloat(c, out, -d);
        } else if (!Failed(c)) {
            SetError(c, msg::NotConvertibleToNumber);
        }
        return;
    }
    if (id == kw::op_amp && c->addrPending) {
        GetToken(c);
        if (Failed(c)) return;
        if (c->tokClass != TC_VARIABLE) { SetError(c, msg::InvalidAddressOf); return; }
        std::string p = MakePointer(c, c->curFrame, c->tokText);
        ValueSetString(c, out, p.data(), p.size());
        return;
    }
    if (id == kw::op_star) {
        Primary(c, out);
        if (Failed(c)) return;
        if (!ToAnsi(c, out)) { if (!Failed(c)) SetError(c, msg::NotVariablePointer); return; }
        VorelValue v;
        ValueClear(v);
        if (ReadViaPointer(c, HeapStr(c, out.v.str), v)) {
            ValueRelease(c, out);
            out = v;
        }
        return;
    }
    if (id == kw::decimals) {
        GetToken(c);
        if (Failed(c)) return;
        if (!(c->tokClass == TC_KEYWORD && c->tokId == kw::op_lparen)) { SetError(c, msg::OpenParenMissing); return; }
        EvaluateExpression(c, out);
        if (Failed(c)) return;
        if (!ToInt(c, out, true)) { SetError(c, msg::NotConvertibleToNumber); return; }
        int old = SetDecimals(c, out.v.i);
        ValueSetInt(c, out, old);
        GetToken(c);
        if (!Failed(c) && !(c->tokClass == TC_KEYWORD && c->tokId == kw::op_rparen)) SetError(c, msg::WrongArgumentCount);
        return;
    }
    if (id >= kHostKeywordBase && id < kHostKeywordBase + 999 && c->callback) {
        // A host keyword: the host's call-back runs it by its position.
        // Arguments in parentheses are read by the function dispatcher once
        // it exists; a bare host command takes none.
        DWORD instance = 0;
        VorelValue result;
        ValueClear(result);
        long r = c->callback(c->hostWindow, g_module, VOREL_PROTOCOL, id - kHostKeywordBase, nullptr, nullptr,
                             &instance, nullptr, 0, &result);
        if (r < 0) SetError(c, msg::CodeStopSilent);
        ValueSetInt(c, out, (int32_t)r);
        return;
    }
    if (kind == KK_FUNC || id >= kHostKeywordBase) {
        // Built-in families arrive with the function dispatcher.
        SetError(c, msg::FunctionNotDefined);
        return;
    }
    SetError(c, msg::IllegalSyntax);
}

}  // namespace

void ConstantValue(Context *c, int id, VorelValue &out) {
    uint32_t w = kKeywords[id].count;
    ValueRelease(c, out);
    out.v.i = (int32_t)w;
    if ((w & 0xFFFFFF00u) == 0xFFF0F000u) {
        static const char *const kStrings[4] = {"\r\n", "\t", "\r", "\n"};
        unsigned n = w & 0x1F;
        const char *s = n < 4 ? kStrings[n] : "";
        uint32_t off = HeapAlloc(c, 3);
        if (!off) { SetError(c, msg::OutOfStringMemory); return; }
        strcpy(HeapStr(c, off), s);
        out.v.str = off;
        out.v.kind = VK_STRING;
    } else if ((w & 0xFFFFFF00u) == 0xF0F0F000u) {
        unsigned n = w & 0x1F;
        out.v.d = n < 20 ? kFloatConstants[n] : 0.0;
        out.v.kind = VK_FLOAT;
    } else {
        out.v.kind = VK_INT;
    }
    out.srcVar = out.srcFrame = 0xFFFF;
}

void EvaluateExpression(Context *c, VorelValue &out) {
    ValueRelease(c, out);
    Primary(c, out);
}

}  // namespace vorel
