// The expression evaluator: a recursive-descent parser that computes as it
// parses, one function per precedence level, with the current token always
// read one ahead.
#pragma once
#include "context.h"

namespace vorel {

// `allowAssign` value of a statement whose result is not wanted (the value
// of an assignment is then kept only when it is a number).
constexpr int kAssignStatement = 2;

// Evaluates one expression, or an assignment when `allowAssign` is non-zero,
// starting at the current token; on return the current token is the first
// one after it. `throughPointer`: the statement began with "*" and the
// variable token was scanned into the scratch slot.
void ProcessSubExpression(Context *c, VorelValue &result, int allowAssign, int throughPointer, void *statementState);

// Opens one more level of nested evaluation: false with 3075 when
// kEvalNestMax levels are open already. The caller closes the level
// (lowers evalDepth) when its nested evaluation is done.
bool EnterNesting(Context *c);

// Reads the next token and evaluates the expression there, putting the
// token after it back (for callers that read tokens themselves).
void EvaluateExpression(Context *c, VorelValue &out);

// Parses "[i, j, ...]" (with "[" the current token) against the array
// block `handle` and gives the flat index of the element; leaves "]"
// current. Returns false with the error set.
bool SubscriptIndex(Context *c, uint32_t handle, uint32_t *index);

// Value of the @constant with keyword `id`.
void ConstantValue(Context *c, int id, VorelValue &out);

}  // namespace vorel
