// Registration of #DefineFunction / #DefineSubroutine blocks and their
// release; calling them is engine/calls.h.
#pragma once
#include "context.h"

namespace vorel {

// Parses the header after the directive and opens a new table entry whose
// body starts at script position `bodyStart`. Returns 0 or an error number.
unsigned RegisterRoutine(Context *c, const char *header, bool subroutine, uint32_t bodyStart);
// Closes the open entry: its body runs up to script position `end`.
unsigned FinishRoutine(Context *c, uint32_t end);
// Frees every routine body and the table.
void FreeRoutines(Context *c);

}  // namespace vorel
