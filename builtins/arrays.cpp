// The array functions.
#include "kit.h"
#include "arrays.h"
#include "chars.h"
#include "errors.h"
#include "expression.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "tokenizer.h"
#include "values.h"
#include <cstring>
#include <cwchar>
#include <string>

namespace vorel {

namespace {

void ArrDimension(Call &k) {
    Context *c = k.c;
    int32_t sizes[kMaxDims] = {0, 0, 0, 0, 0};
    for (int i = 1; i <= k.argc && i <= kMaxDims; ++i) sizes[i - 1] = k.Int(i);
    CreateArray(c, k.result, sizes, k.argc, 0);
}

}  // namespace

const FamilyRow kArrayFunctions[] = {
    {kw::arrdimension, ArrDimension},
};

VOREL_FAMILY(arrays, FamilyDef("arrays").Rows(kArrayFunctions));

}  // namespace vorel
