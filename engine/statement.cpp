#include "statement.h"
#include "errors.h"
#include "expression.h"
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

bool AtEnd(Context *c) {
    GetToken(c);
    if (Failed(c)) return false;
    if (c->tokClass != TC_NONE) { SetError(c, msg::ExpressionContinues); return false; }
    return true;
}

}  // namespace

int ExecuteStatement(Context *c, char *line, char *stmt, bool) {
    (void)line;
    BeginStatement(c, stmt);
    GetToken(c);
    if (Failed(c)) return 1;
    if (c->tokClass == TC_NONE) return 1;
    if (c->tokClass == TC_KEYWORD && c->tokId == kw::exit) {
        if (AtEnd(c)) SetError(c, msg::CodeExit);
        return 0;
    }
    VorelValue v;
    ValueClear(v);
    if (c->tokClass == TC_VARIABLE) {
        char name[kNameMax + 2];
        strncpy(name, c->tokText, sizeof name - 1);
        name[sizeof name - 1] = 0;
        GetToken(c);
        if (Failed(c)) return 1;
        if (c->tokClass == TC_KEYWORD && c->tokId == kw::op_assign) {
            EvaluateExpression(c, v);
            if (!Failed(c) && AtEnd(c)) {
                uint16_t s = CreateVar(c, name, false);
                if (s != kNoSlot) AssignVar(c, s, v);
            }
            ValueRelease(c, v);
            return 1;
        }
        Putback(c);
        BeginStatement(c, stmt);
    } else if (c->tokClass == TC_KEYWORD && c->tokId == kw::op_star) {
        // Assignment through a pointer: *p = value.
        VorelValue ptr;
        ValueClear(ptr);
        GetToken(c);
        if (!Failed(c) && c->tokClass == TC_VARIABLE) {
            uint16_t s = FindVar(c, c->tokText, true);
            if (s != kNoSlot) {
                ReadVar(c, s, ptr);
                GetToken(c);
                if (!Failed(c) && c->tokClass == TC_KEYWORD && c->tokId == kw::op_assign) {
                    EvaluateExpression(c, v);
                    if (!Failed(c) && AtEnd(c)) {
                        if (ToAnsi(c, ptr)) WriteViaPointer(c, HeapStr(c, ptr.v.str), v);
                        else if (!Failed(c)) SetError(c, msg::NotVariablePointer);
                    }
                    ValueRelease(c, v);
                    ValueRelease(c, ptr);
                    return 1;
                }
            }
        }
        ValueRelease(c, ptr);
        if (Failed(c)) return 1;
        BeginStatement(c, stmt);
    } else {
        Putback(c);
    }
    EvaluateExpression(c, v);
    if (!Failed(c)) AtEnd(c);
    ValueRelease(c, v);
    return 1;
}

int StatementDriver(Context *c, const char *line, int outcome) {
    unsigned code = c->error;
    c->savedError = (uint16_t)code;
    if (!code) return outcome;
    if (code >= 9000) {
        c->finalError = (int32_t)code;
        c->error = 0;
        return 0;
    }
    strncpy(c->lineText, line, sizeof c->lineText - 1);
    c->lineText[sizeof c->lineText - 1] = 0;
    int goOn = ReportError(c, code);
    if (!goOn) {
        c->finalError = (int32_t)code;
        c->error = 0;
        return 0;
    }
    c->error = 0;
    return 1;
}

}  // namespace vorel
