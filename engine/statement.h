// Executing one statement, the structure stack of open blocks, and deciding
// after a statement whether the run goes on.
#pragma once
#include "context.h"

namespace vorel {

// Executes the statement `stmt` of `line` (the line read at c->lineStart of
// the current script buffer). Returns 1 to go on at c->readPos (which loops
// and jumps may have changed), 0 when the error field is set (or a stop
// code), -1 when the statement ends the current routine or script.
// `substituted`: the line's text came from a %substitution%.
int ExecuteStatement(Context *c, VorelValue &result, char *line, char *stmt, bool substituted);


// Whether the line about to be read lies in a block that does not run.
inline bool Skipping(const Context *c) {
    return c->structDepth && c->structs[c->structDepth - 1].state != 0;
}

// Clears the structure stack and the statement state for a new run.
void ResetStatements(Context *c);
// Forgets every remembered jump (a script buffer was released).
void ClearJumpCache(Context *c);

// Opens a structure frame (3353 when 100 are open); cuts the stack back to
// `depth` frames without restoring anything.
bool PushFrame(Context *c, uint16_t kind, uint8_t state, uint32_t resume);
void CutFrames(Context *c, uint16_t depth);

// Pushes a GoSub frame returning to `resume` (3353 when the stack is full),
// and pops the top frame again.
bool PushGosubFrame(Context *c, uint32_t resume);
void PopFrame(Context *c);

// Searches the current script buffer for `:label` and sets c->readPos to
// its line; 3033 when it is missing.
bool LabelJump(Context *c, const char *label);

}  // namespace vorel
