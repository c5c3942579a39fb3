// Call(file, parameters): runs another script file in the caller's variables.
#include "dispatch.h"
#include "heap.h"
#include "keyword_table.h"
#include "registry.h"
#include "routines.h"

namespace vorel {

namespace {

void CallFn(Context *c, int, int, VorelValue *args, VorelValue &result, bool) {
    CallScript(c, HeapStr(c, args[1].v.str), HeapStr(c, args[2].v.str), result);
}

}  // namespace

const BuiltinEntry kCallFunctions[] = {
    {kw::call, CallFn},
};

VOREL_BUILTIN_FAMILY(call, kCallFunctions);

}  // namespace vorel
