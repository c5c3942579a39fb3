// Exclusive and IgnoreInput: the engine's process priority and the
// blocking of user input, each undone when the engine ends.
#include "host_fixture.h"

namespace {

class ProgramsTest : public HostFixture {};

TEST_F(ProgramsTest, ExclusiveRaisesThePriorityUntilOffOrTheEnd) {
    DWORD before = GetPriorityClass(GetCurrentProcess());
    ASSERT_NE(before, (DWORD)ABOVE_NORMAL_PRIORITY_CLASS);
    ints({{"Exclusive(-1)", 0}, {"Exclusive(@ON)", 0}, {"Exclusive(-1)", 1}, {"Exclusive(1)", 1}});
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), (DWORD)ABOVE_NORMAL_PRIORITY_CLASS);
    ints({{"Exclusive(@OFF)", 1}, {"Exclusive(0)", 0}, {"Exclusive(-1)", 0}});
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
    // Left on, it ends with the engine.
    run("x = Exclusive(@ON)\n");
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), (DWORD)ABOVE_NORMAL_PRIORITY_CLASS);
    freshEngine();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
    fails({{"Exclusive(2)", 1856}, {"Exclusive(-2)", 1856}});
}

TEST_F(ProgramsTest, IgnoreInputBlocksWhatTheSystemLetsItBlock) {
    ints({{"IgnoreInput(-1)", 0}, {"IgnoreInput(@OFF)", 0}, {"IgnoreInput(-1)", 0}});
    // Whether this system blocks input at all (Wine refuses).
    bool blocks = BlockInput(TRUE) != FALSE;
    if (blocks) BlockInput(FALSE);
    if (blocks) {
        ints({{"IgnoreInput(@ON)", 0}, {"IgnoreInput(-1)", 1}, {"IgnoreInput(@OFF)", 1}});
    } else {
        fails({{"IgnoreInput(@ON)", 1857}});
        ints({{"IgnoreInput(-1)", 0}});  // a refusal leaves the state as it was
    }
    fails({{"IgnoreInput(2)", 1856}, {"IgnoreInput(-2)", 1856}});
}

}  // namespace
