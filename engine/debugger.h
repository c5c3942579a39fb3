// The step debugger's stop before a statement.
#pragma once
#include "context.h"

namespace vorel {

// Shows the debugger dialog before `next` runs (nothing while the debugger
// is off). Cancel leaves the user-cancel error in the context; Run turns
// the debugger off.
void DebuggerStop(Context *c, const char *next);

}  // namespace vorel
