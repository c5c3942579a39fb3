// Stand-ins for Abs and Decimals until the arithmetic family is written;
// that family's file replaces this one.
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

void Abs(Context *c, int, int, VorelValue *args, VorelValue &result, bool) {
    int32_t i = args[1].v.i;
    ValueSetInt(c, result, i < 0 ? (int32_t)(0u - (uint32_t)i) : i);
}

void Decimals(Context *c, int, int, VorelValue *args, VorelValue &result, bool) {
    ValueSetInt(c, result, SetDecimals(c, args[1].v.i));
}

}  // namespace

const BuiltinEntry kStandinMath[] = {
    {kw::abs, Abs},
    {kw::decimals, Decimals},
};

VOREL_BUILTIN_FAMILY(standin_math, kStandinMath);

}  // namespace vorel
