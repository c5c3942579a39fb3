// Extender libraries: the table of functions they add, the calls into them
// and the host's own keywords, which go through the same interface. The
// tokenizer, the dispatcher and DLLServices reach the extender family only
// through this header.
#pragma once
#include "context.h"

namespace vorel {

constexpr int kExtFunctionMax = 501;  // entries of the extender function table

// The extender function table of a context and its fill count.
const VorelKeyword *ExtenderTable(Context *c, int *count);
// Entry `index` (keyword id - kExtenderBase), or nullptr.
const VorelKeyword *ExtenderEntry(Context *c, int index);

// Calls extender function `id` (kExtenderBase + table index) with the
// arguments 1..argc, already converted by its type mask.
void CallExtender(Context *c, int id, VorelValue *args, int argc, VorelValue &result);
// Calls host keyword `index` (its position in the host's table) through the
// extender interface; `args` may be null when argc is 0.
void CallHostKeyword(Context *c, int index, VorelValue *args, int argc, VorelValue &result);

// Whether built-in `id` was disabled for this context (DLLServices 24).
bool KeywordDisabled(Context *c, int id);

// DLLServices requests of the extender interface; false when `request`
// is none of them.
bool ExtenderServiceRequest(Context *c, int request, const char *p1, const char *p2, long p3, long p4, long *result);

}  // namespace vorel
