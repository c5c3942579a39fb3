// The road of a built-in function call: argument conversion by the type
// codes of the keyword table, then the implementation chosen by identifier.
#pragma once
#include "context.h"

namespace vorel {

constexpr int kArgSlots = 17;  // slot 0 reserved, arguments in 1..16

// A family implementation: `args[1..argc]` converted by their type codes
// (untouched for functions that read their own list), `result` preset to
// the integer 0. Failures set the context's error.
using Builtin = void (*)(Context *c, int id, int argc, VorelValue *args, VorelValue &result, bool unicodeCall);

// Runs function `id` on the parsed arguments. For a function that reads its
// own list the current token is "(" and the function leaves it at ")".
void Dispatch(Context *c, const char *name, int id, VorelValue &result, VorelValue *args, int argc,
              bool selfParsing, uint32_t maskLow, uint32_t maskHigh);

// The implementation of a built-in identifier; nullptr when it has none.
Builtin FindBuiltin(int id);

}  // namespace vorel
