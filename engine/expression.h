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

// Applies binary operator `op` (a keyword id) to l and r, leaving the result
// in l. Comparison operators give the integer 1 or 0.
void ApplyBinary(Context *c, VorelValue &l, int op, VorelValue &r);

// Compares two values by the expression rules; `op` is a relational
// operator. Returns 1 or 0, -1 with the error set.
int CompareValues(Context *c, int op, VorelValue &l, VorelValue &r, bool caseInsensitive);

// Classifies a value for arithmetic, converting strings: 0 integer,
// 1 floating point, -1 neither (nothing reported).
int NumericClass(Context *c, VorelValue &v);

}  // namespace vorel
