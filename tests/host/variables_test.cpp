// DropWild: the variables whose names match a pattern go, the others and the
// engine's hidden ones stay; inside a function only its own are seen.
#include "host_fixture.h"

namespace {

class VariablesTest : public HostFixture {};

TEST_F(VariablesTest, DropWildDropsWhatMatches) {
    run("tmpA = 1\ntmpB = 'x'\nTmpLong = 3\nkeep = 4\natmp = 5\nt = 6\n"
        "res1 = DropWild('tmp*')\nres2 = DropWild('?')\nres3 = DropWild('nothing*')\nres4 = DropWild('')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("res1"), 3);
    EXPECT_EQ(intVar("res2"), 1);  // t
    EXPECT_EQ(intVar("res3"), 0);
    EXPECT_EQ(intVar("res4"), 0);
    for (const char *gone : {"tmpa", "tmpb", "tmplong", "t"}) EXPECT_FALSE(defined(gone)) << gone;
    for (const char *kept : {"keep", "atmp"}) EXPECT_TRUE(defined(kept)) << kept;

    // A function sees its own variables by the names it gave them.
    run("#DefineFunction f()\nabc = 1\nabd = 2\nxyz = 3\nd = DropWild('ab*')\nReturn d * 10 + IsDefined(xyz)\n"
        "#EndFunction\nabe = 9\nr = f()\n");
    EXPECT_EQ(intVar("r"), 21);
    EXPECT_TRUE(defined("abe"));
}

TEST_F(VariablesTest, TerminateEndsTheRunWhenItsConditionHolds) {
    host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1, 0);
    run("a = Terminate(0, 'Stop', 'not shown')\nb = 2\nTerminate(b == 2, 'Stop', 'b is two')\nc = 3\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(last().finalError, 9000);
    EXPECT_EQ(intVar("a"), 0);
    EXPECT_FALSE(defined("c"));
    std::vector<std::string> boxes;
    for (const auto &n : last().notifications)
        if (n.func == VOREL_NOTE_BOX_TEXT) boxes.push_back(n.text);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("b is two"), std::string::npos) << boxes[0];
}

}  // namespace
