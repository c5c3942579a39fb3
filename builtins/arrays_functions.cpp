// The array functions.
#include "arrays.h"
#include "chars.h"
#include "dispatch.h"
#include "errors.h"
#include "expression.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "registry.h"
#include "tokenizer.h"
#include "values.h"
#include <cstring>
#include <cwchar>
#include <string>

namespace vorel {

namespace {

// Reads each size as an integer from args[1] onward, at most kMaxDims of them; sizes past the
// given count stay zero, and the new array is built into result with those sizes.
void ArrDimension(Context *c, int, int argc, VorelValue *args, VorelValue &result, bool) {
    int32_t sizes[kMaxDims] = {0, 0, 0, 0, 0};
    for (int i = 1; i <= argc && i <= kMaxDims; ++i) sizes[i - 1] = args[i].v.i;
    CreateArray(c, result, sizes, argc, 0);
}

}  // namespace

const BuiltinEntry kArrayFunctions[] = {
    {kw::arrdimension, ArrDimension},
};

VOREL_BUILTIN_FAMILY(arrays, kArrayFunctions);

}  // namespace vorel
