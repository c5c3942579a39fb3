// The statement driver: what happens after each statement when it left an
// error or a control code (handlers, reports, the end of the run).
#pragma once
#include "context.h"

namespace vorel {

// Applies the error model after a statement; returns 1 to go on, 0 to end.
int StatementDriver(Context *c, const char *line, int outcome);

// Fills skerrorarray (and, when `named`, the skerror... variables) for an
// error or a cancel about to be handled.
void FillErrorVariables(Context *c, unsigned code, const char *line, bool cancel, bool named);

// The right side of an assignment failed (the error is set): when a handler
// function is armed for it, runs it. Returns true when the script goes on
// with `out` holding the value the handler left in element 11 of
// skerrorarray; the caller stores it and sets 9998. Returns false when the
// error stands (for the driver, or to end the run as the handler decided).
bool HandlerReplacement(Context *c, VorelValue &out);

}  // namespace vorel
