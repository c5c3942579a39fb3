// Expression evaluation. This is the small evaluator the engine starts
// with: literals, variables, constants, parentheses, unary minus, the
// address-of and pointer operators and the variable-name functions.
#pragma once
#include "context.h"

namespace vorel {

// Evaluates the expression at the cursor into `out` (released first). The
// token after the expression is put back.
void EvaluateExpression(Context *c, VorelValue &out);
// Value of the @constant with keyword `id`.
void ConstantValue(Context *c, int id, VorelValue &out);

}  // namespace vorel
