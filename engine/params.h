// Parameters of a script: the text after the script name (or the second
// argument of Call) becomes param1..paramN, with their number in param0.
#pragma once
#include "context.h"

namespace vorel {

// Drops param1..paramN of the current variables (N read from param0) and
// sets them anew from `text`. Returns false with the error set when a
// variable cannot be created.
bool SplitParameters(Context *c, const char *text);

}  // namespace vorel
