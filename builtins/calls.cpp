// Running other script code: Call(file, parameters) runs another script file
// in the caller's variables; IntControl 78 discards the routines.
#include "kit.h"
#include "calls.h"
#include "routines.h"
#include <string>

namespace vorel {

namespace {

void CallFn(Call &k) { CallScript(k.c, k.Chars(1), k.Chars(2), k.result); }

// IntControl 78: discards every routine and answers how many bodies were
// freed; refused while one runs.
void DiscardRoutines(Call &k) {
    Context *c = k.c;
    if (c->routineDepth > 0) {
        k.Fail(msg::IntControl78InUdf);
        return;
    }
    int freed = 0;
    for (int i = 0; c->udfs && i < c->udfCount; ++i)
        if (c->udfs[i].body) ++freed;
    FreeRoutines(c);
    c->runningUdf = kMainScript;
    SetRequestAnswer(k, freed);
}

const FamilyRow kRows[] = {
    {kw::call, CallFn},
};

const ControlRow kControls[] = {
    {78, DiscardRoutines},
};

}  // namespace

VOREL_FAMILY(calls, FamilyDef("calls").Rows(kRows).Controls(kControls));

}  // namespace vorel
