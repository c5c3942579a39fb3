// Calls of routines (user-defined functions and subroutines) and of other
// script files: the caller's reading state is kept aside while the callee
// runs, in a variable table of its own for functions.
#pragma once
#include "context.h"

namespace vorel {

// Call kinds of a routine frame.
enum CallKind { kCallPlain = 0, kCallDialog = 1, kCallHandler = 2, kCallComEvent = 3 };

// Runs routine `index` with args[1..argc] as its parameters. Returns 1 with
// the routine's value in `result`, 0 with the error field set (9015 when the
// body ended with an error it has already reported, 9000 after `exit`).
int CallRoutine(Context *c, int index, VorelValue &result, VorelValue *args, int argc, int callKind);

// Runs the script file `file` (found along the search path) in the caller's
// variables with `params` split into param0..paramN. Returns 1 with the
// value of its `return` (else 0) in `result`, 0 with the error set.
int CallScript(Context *c, const char *file, const char *params, VorelValue &result);

// Frees the variable tables kept for later function calls.
void ReleaseSpareTables(Context *c);

}  // namespace vorel
