// The variable table of the current frame: lookup, creation, assignment,
// reading and dropping of variables.
#pragma once
#include "context.h"

namespace vorel {

// Slot of a variable (defined or not) in the current table; kNoSlot when
// missing. `name` must already be lower case. Slot 0 is never found.
uint16_t LookupVar(Context *c, const char *name);
// Lower-cases `name` and looks it up.
uint16_t LookupVarAnyCase(Context *c, const char *name);
// Looks the name up and creates an undefined slot when it is missing (as
// an integer when `asInt`); kNoSlot with 3097 when the table is full.
uint16_t CreateVar(Context *c, const char *name, bool asInt);
// Slot of a defined variable, or kNoSlot with 3051/3052 set.
uint16_t FindVar(Context *c, const char *name, bool report);

// Copies a value into a slot, releasing what the slot held.
bool AssignVar(Context *c, uint16_t slot, const VorelValue &src);
// Moves a temporary into a slot (no string copies); `src` is left empty.
void AssignVarMove(Context *c, uint16_t slot, VorelValue &src);
// Reads a slot into a temporary that owns copies of its strings.
bool ReadVar(Context *c, uint16_t slot, VorelValue &out);
// Releases a slot's value and frees the slot for reuse.
void DropSlot(Context *c, uint16_t slot);

// The name a script variable `name` has in the current table: inside a
// function's own table locals carry the frame prefix, as the tokenizer
// writes them. `out` holds at least kNameMax + 8 bytes.
void ScopedVarName(const Context *c, const char *name, char *out, size_t size);

// Sets a variable by name in the current table (used by the engine for
// its own variables such as param0).
bool SetVarInt(Context *c, const char *name, int32_t i);
bool SetVarString(Context *c, const char *name, const char *s);

// Binds frame 0 to the host's table (mode 2 of the init entry).
void BindVariableTable(Context *c, HGLOBAL table, uint16_t capacity);

}  // namespace vorel
