// Switches of the engine's own program: Exclusive (the engine's process
// runs ahead of ordinary programs) and IgnoreInput (the user's keyboard and
// mouse input is blocked while the script types and clicks). Each takes
// @ON (1), @OFF (0) or -1 (only reads) and returns the state it had.
// Both are undone when the engine ends, so no switch outlives it.
#include "kit.h"

namespace vorel {

namespace {

struct ProgramSwitches {
    int32_t exclusive;    // 1 while Exclusive is on
    DWORD savedPriority;  // the process's priority class before it
    int32_t inputBlocked; // 1 while IgnoreInput holds the input
};

ProgramSwitches &Switches(Context *c) { return FamilyState<ProgramSwitches>(c); }

bool ReadMode(Call &k, int32_t &mode) {
    mode = k.Int(1);
    if (mode < -1 || mode > 1) {
        k.ArgFail(1, msg::SwitchBadMode);
        return false;
    }
    return true;
}

// Exclusive(mode): on, the engine's process runs in the above-normal
// priority class; off, in the class it had before.
void ExclusiveFn(Call &k) {
    int32_t mode;
    if (!ReadMode(k, mode)) return;
    ProgramSwitches &s = Switches(k.c);
    int32_t was = s.exclusive;
    if (mode == 1 && !was) {
        s.savedPriority = GetPriorityClass(GetCurrentProcess());
        SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
        s.exclusive = 1;
    } else if (mode == 0 && was) {
        SetPriorityClass(GetCurrentProcess(), s.savedPriority ? s.savedPriority : NORMAL_PRIORITY_CLASS);
        s.exclusive = 0;
    }
    k.SetInt(was);
}

// IgnoreInput(mode): on, keyboard and mouse input of the user is blocked
// (input the engine sends still arrives); off, it flows again. A system
// that refuses to block input is error 1857.
void IgnoreInputFn(Call &k) {
    int32_t mode;
    if (!ReadMode(k, mode)) return;
    ProgramSwitches &s = Switches(k.c);
    int32_t was = s.inputBlocked;
    if (mode == 1 && !was) {
        if (!BlockInput(TRUE)) return k.Fail(msg::IgnoreInputRefused);
        s.inputBlocked = 1;
    } else if (mode == 0 && was) {
        BlockInput(FALSE);
        s.inputBlocked = 0;
    }
    k.SetInt(was);
}

void Release(Context *c) {
    ProgramSwitches &s = Switches(c);
    if (s.inputBlocked) BlockInput(FALSE);
    if (s.exclusive) SetPriorityClass(GetCurrentProcess(), s.savedPriority ? s.savedPriority : NORMAL_PRIORITY_CLASS);
    s = ProgramSwitches{};
}

const FamilyRow kRows[] = {
    {kw::exclusive, ExclusiveFn},
    {kw::ignoreinput, IgnoreInputFn},
};

}  // namespace

VOREL_FAMILY(programs, FamilyDef("programs").Rows(kRows).OnTerminate(Release));

}  // namespace vorel
