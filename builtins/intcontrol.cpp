// IntControl(request, p1, p2, p3, p4): the script's one entry point for
// engine settings. Each request belongs to the family whose setting it
// reads or changes and is registered there; this file only hands a request
// to its owner (or to the host, for requests no family owns).
#include "kit.h"
#include "dispatch.h"

namespace vorel {

namespace {

void IntControlFn(Call &k) { RunControlRequest(k, k.Int(1)); }

const FamilyRow kRows[] = {
    {kw::intcontrol, IntControlFn},
};

}  // namespace

VOREL_FAMILY(intcontrol, FamilyDef("intcontrol").Rows(kRows));

}  // namespace vorel
