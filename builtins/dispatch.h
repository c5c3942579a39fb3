// The road of a built-in function call: argument conversion by the type
// codes of the keyword table, then the family row chosen by identifier.
// Families register their rows, IntControl requests and hooks through the
// family kit (kit.h); the engine reaches them only through this header.
#pragma once
#include "context.h"

namespace vorel {

constexpr int kArgSlots = 17;  // slot 0 reserved, arguments in 1..16

// Runs function `id` on the parsed arguments. For a function that reads its
// own list the current token is "(" and the function leaves it at ")".
void Dispatch(Context *c, const char *name, int id, VorelValue &result, VorelValue *args, int argc,
              bool selfParsing, uint32_t maskLow, uint32_t maskHigh);

// Runs built-in `id` on arguments already converted (no conversion by type
// code), as Dispatch does after converting them.
void CallBuiltin(Context *c, int id, VorelValue *args, int argc, VorelValue &result, bool wide);

// Whether a built-in identifier has an implementation.
bool BuiltinExists(int id);
// Whether a string variable passed on its own to `id` may be lent.
bool BuiltinLendsArguments(int id);

// Runs IntControl request `request` with the call's arguments (the request
// number first): the owning family's handler, else the host's "intcontrol"
// keyword, else 3171.
class Call;
void RunControlRequest(Call &k, int request);

// The families' hooks, in registration order. Init also clears the
// families' state.
void RunFamilyInitHooks(Context *c);
void RunFamilyStartHooks(Context *c);
void RunFamilyTerminateHooks(Context *c);

// Programming errors found while the families registered (checked by the
// unit tests): the first identifier, or request, claimed twice; -1 if none.
int DuplicateBuiltin();
int DuplicateControl();
// Whether the families reserved more state than the context holds.
bool FamilyStateOverflow();

}  // namespace vorel
