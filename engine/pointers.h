// Variable pointers ("#VAR$PTR#..." strings) and the functions that take a
// variable name rather than a value.
#pragma once
#include "context.h"
#include <string>

namespace vorel {

struct PointerTarget {
    uint16_t frame;
    char name[kNameMax + 2];
};

// Makes the pointer string for variable `name` of frame `frame`.
std::string MakePointer(Context *c, uint16_t frame, const char *name);
// Parses and validates a pointer string; false with 3813 or 3814 set.
bool ParsePointer(Context *c, const char *text, PointerTarget &t);
// Makes `frame` the current variable table; false with `failCode` set.
bool EnterFrame(Context *c, uint16_t frame, unsigned failCode);
bool ReadViaPointer(Context *c, const char *text, VorelValue &out);
bool WriteViaPointer(Context *c, const char *text, const VorelValue &v);

// Runs a variable-name function (`id` is its keyword); the cursor stands
// after the function name. Leaves its result in `out`.
void CallNameFunction(Context *c, int id, VorelValue &out);

}  // namespace vorel
