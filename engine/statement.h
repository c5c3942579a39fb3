// Executing one statement and deciding, after it, whether the run goes on.
#pragma once
#include "context.h"

namespace vorel {

// Executes the statement `stmt` of `line`. Returns 1 to continue, 0 to stop.
int ExecuteStatement(Context *c, char *line, char *stmt, bool substituted);
// Applies the error model after a statement; returns 1 to go on, 0 to end.
int StatementDriver(Context *c, const char *line, int outcome);

}  // namespace vorel
