// Arithmetic and comparison of values, as the binary operators of
// expressions compute them.
#pragma once
#include "context.h"

namespace vorel {

// Whether `op` (a keyword id) is a comparison operator.
bool IsRelational(int op);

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
