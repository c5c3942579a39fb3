// Statements and control structures: If/ElseIf/Else, While, For, Switch,
// GoTo/GoSub/Return, labels, Execute and the structure errors.
//
// Every case runs its script in a fresh engine and checks how the run ended
// and which variables it set (or never set).
#include "host_fixture.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
    std::string script;
    long error;  // the number that ended the run; 0: ran to its end (or Exit)
    std::vector<std::pair<std::string, int32_t>> ints = {};  // integer variables afterwards
    std::vector<std::string> unset = {};                       // variables that never got a value
    std::vector<std::pair<std::string, std::string>> strs = {};
};

std::string repeat(const std::string &text, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += text;
    return s;
}

class StatementTest : public HostFixture {
protected:
    void check(const std::vector<Case> &cases) {
        for (const auto &k : cases) {
            SCOPED_TRACE(k.script);
            freshEngine();
            auto &r = run(k.script);
            if (k.error == 0)
                EXPECT_TRUE(r.ok()) << "error " << r.finalError << " reported " << reportedError();
            else
                EXPECT_EQ(r.finalError, k.error) << "reported " << reportedError();
            for (const auto &[name, value] : k.ints) {
                SCOPED_TRACE(name);
                EXPECT_EQ(intVar(name), value);
            }
            for (const auto &[name, value] : k.strs) EXPECT_EQ(strVar(name), value) << name;
            for (const auto &name : k.unset) EXPECT_FALSE(defined(name)) << name;
        }
    }
};

// `s = s : more` appends to the variable's own string: the same values as a
// fresh join, with a piece that is the string itself, numbers, a list the
// item functions remember, and the forms that take the general path (UTF-16,
// a number variable, an element of the piece list with a call, an error).
TEST_F(StatementTest, JoiningOntoAVariable) {
    run("s = 'ab'\nx = 'X'\ns = s : 'cd' : 1 : x\nt = 'q'\nt = t : t\nt = t : t : t\n"
        "l = 'a,b'\nk1 = ItemExtract(-1, l, ',')\nl = l : ',c'\nk2 = ItemExtract(-1, l, ',')\nk3 = ItemCount(l, ',')\n"
        "b = ''\nFor i = 1 To 3000\nb = b : i mod 10\nNext\nblen = StrLen(b)\nbend = StrSub(b, 2991, 10)\n"
        "n = 5\nn = n : 'x'\nf = 'f'\nf = f : 1.5\nu = ChrStringToUnicode('u')\nu = u : 'v'\n"
        "c = 'c'\nc = c : StrUpper('d')\nw = 'w'\nw = w : ' ; kept' ; a comment\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("s"), "abcd1X");
    EXPECT_EQ(strVar("t"), "qqqqqq");
    EXPECT_EQ(strVar("k1"), "b");
    EXPECT_EQ(strVar("k2"), "c");
    EXPECT_EQ(intVar("k3"), 3);
    EXPECT_EQ(intVar("blen"), 3000);
    EXPECT_EQ(strVar("bend"), "1234567890");
    EXPECT_EQ(strVar("n"), "5x");
    EXPECT_EQ(strVar("f"), "f1.5");
    EXPECT_TRUE(var("u")->has(VK_WSTRING));
    EXPECT_EQ(strVar("u"), "uv");
    EXPECT_EQ(strVar("c"), "cD");
    EXPECT_EQ(strVar("w"), "w ; kept");

    // A piece that cannot be read fails as before and leaves the string.
    run("e = 'e'\ne = e : nosuch\n");
    EXPECT_EQ(last().finalError, 3052);
    EXPECT_EQ(strVar("e"), "e");
}

TEST_F(StatementTest, IfBlocks) {
    check({
        {"If 1 Then\nx = 1\nElse\nx = 2\nEndIf\n", 0, {{"x", 1}}},
        {"If 0 Then\nx = 1\nElse\nx = 2\nEndIf\n", 0, {{"x", 2}}},
        {"v = 2\nIf v == 1 Then\nr = 1\nElseIf v == 2 Then\nr = 2\nElseIf v == 2 Then\nr = 3\nElse\nr = 4\nEndIf\n",
         0, {{"r", 2}}},
        // An ElseIf after a branch that ran does not run, even when true.
        {"If 1 Then\nx = 1\nElseIf 1 Then\nx = 2\nEndIf\n", 0, {{"x", 1}}},
        {"If 0 Then\nElseIf 0 Then\nElse\nx = 3\nEndIf\n", 0, {{"x", 3}}},
        {"If 0 Then\nIf 1 Then\na = 1\nElse\nb = 1\nEndIf\nElse\nc = 1\nEndIf\n", 0, {{"c", 1}}, {"a", "b"}},
        // Lines of a block that does not run are not evaluated.
        {"If 0 Then\nIf 1 / 0 Then\nEndIf\nx = 1 / 0\n1.2.3\nSwitch 1.5\nEndSwitch\nFor i = 'a' to 'b'\nNext\n"
         "While 'x'\nEndWhile\nEndIf\nok = 1\n",
         0, {{"ok", 1}}, {"x", "i"}},
        {"IF 1 THEN\nx = 1\nELSE\nx = 2\nENDIF\n", 0, {{"x", 1}}},
        // Conditions: a numeric string converts; a float too large for an
        // integer counts as true; other text is an error.
        {"If '1' Then x = 1\nIf 1e20 Then y = 1\nIf 'abc' Then z = 1\n", 3057, {{"x", 1}, {"y", 1}}, {"z"}},
    });
}

TEST_F(StatementTest, SingleLineIfAndItsElse) {
    check({
        {"If 1 Then x = 1\nIf 0 Then y = 1\n", 0, {{"x", 1}}, {"y"}},
        {"If 0 Then x = 1\nElse x = 2\n", 0, {{"x", 2}}},
        {"If 1 Then x = 1\nElse x = 2\n", 0, {{"x", 1}}},
        // Plain statements, beep, yield and execute between keep the pairing.
        {"If 0 Then x = 1\ny = 5\nyield\nexecute z = 6\nElse x = 2\n", 0, {{"x", 2}, {"y", 5}, {"z", 6}}},
        // A structure statement or a jump between breaks it.
        {"If 0 Then x = 1\nWhile 0\nEndWhile\nElse x = 2\n", 3050, {}, {"x"}},
        {"If 0 Then x = 1\nGoTo here\n:here\nElse x = 2\n", 3050, {}, {"x"}},
        {"Else x = 2\n", 3050, {}, {"x"}},
        {"Then x = 1\n", 3050, {}, {"x"}},
        // Return from a GoSub restores the result held at the GoSub.
        {"If 0 Then x = 1\nGoSub sub\nElse x = 2\nGoTo fin\n:sub\ny = 1\nReturn\n:fin\n", 0, {{"x", 2}, {"y", 1}}},
    });
}

TEST_F(StatementTest, IfErrors) {
    check({
        {"If 0 Then\nElseIf 1 Then x = 1\nEndIf\n", 3074, {}, {"x"}},  // ElseIf has only the block form
        {"If 1 x = 2\n", 3072, {}, {"x"}},
        {"If 0 Then\nElseIf 1 x\nEndIf\n", 3072},
        {"If 1 Then\nElse\nElse\nEndIf\n", 3358},
        {"While 1\nElse\n", 3358},
        {"Else\n", 3354},
        {"While 1\nElseIf 1 Then\n", 3368},
        {"If 0 Then\nElse\nElseIf 1 Then\nEndIf\n", 3368},
        {"EndIf\n", 3354},
        {"End If\n", 3354},
        {"If 1 Then\nEndWhile\n", 3357},
        {"If 1 Then\nNext\n", 3357},
        {"If 1 Then\nEndSwitch\n", 3357},
    });
}

TEST_F(StatementTest, WhileLoops) {
    check({
        {"i = 0\nWhile i < 10\ni = i + 1\nEndWhile\n", 0, {{"i", 10}}},
        {"While 0\nx = 1\nEndWhile\ny = 1\n", 0, {{"y", 1}}, {"x"}},
        {"i = 0\nWhile 1\ni = i + 1\nIf i == 5 Then Break\nEndWhile\n", 0, {{"i", 5}}},
        // Break inside an If block ends the While after the EndIf.
        {"i = 0\nj = 0\nWhile 1\ni = i + 1\nIf i == 3 Then\nBreak\nafter = 1\nEndIf\nj = j + 1\nEndWhile\ndone = 1\n",
         0, {{"i", 3}, {"j", 2}, {"done", 1}}, {"after"}},
        {"While 1\nIf 1 Then\nIf 1 Then\nBreak\nEndIf\nEndIf\nafter = 1\nEndWhile\ndone = 1\n", 0, {{"done", 1}},
         {"after"}},
        {"i = 0\nn = 0\nWhile i < 10\ni = i + 1\nIf i mod 2 == 0 Then Continue\nn = n + 1\nEndWhile\n", 0,
         {{"i", 10}, {"n", 5}}},
        {"i = 0\nn = 0\nWhile i < 3\ni = i + 1\nWhile 1\nn = n + 1\nBreak\nEndWhile\nEndWhile\n", 0,
         {{"i", 3}, {"n", 3}}},
        {"n = 0\nWhile 1\nn = n + 1\nIf n == 3 Then x = 1 / 0\nEndWhile\n", 3062, {{"n", 3}}, {"x"}},
        {"While\n", 3071},
        {"While 1 2\n", 3074},
        {"While 'x'\n", 3057},
        {"EndWhile\n", 3354},
        {"For i = 1 to 2\nEndWhile\n", 3357},
    });
}

TEST_F(StatementTest, ForLoops) {
    check({
        {"n = 0\nFor i = 1 to 5\nn = n + i\nNext\n", 0, {{"n", 15}, {"i", 6}}},
        {"n = 0\nFor i = 10 to 1 by -1\nn = n + 1\nNext\n", 0, {{"n", 10}, {"i", 0}}},
        {"n = 0\nFor i = 1 to 0\nn = n + 1\nNext\n", 0, {{"n", 0}, {"i", 1}}},
        {"n = 0\nFor i = 1 to 10 by 3\nn = n + 1\nNext\n", 0, {{"n", 4}, {"i", 13}}},
        // The limit is evaluated again on every pass.
        {"lim = 10\nn = 0\nFor i = 1 to lim\nn = n + 1\nlim = 3\nNext\n", 0, {{"n", 3}}},
        // So is the loop variable.
        {"n = 0\nFor i = 1 to 10\nn = n + 1\ni = i + 1\nNext\n", 0, {{"n", 5}}},
        {"n = 0\nFor x = 0 to 1 by 0.25\nn = n + 1\nNext\n", 0, {{"n", 5}}},
        {"n = 0\nFor x = 0.5 to 2\nn = n + 1\nNext\n", 0, {{"n", 2}}},
        {"n = 0\nFor i = '3' to 5\nn = n + 1\nNext\n", 0, {{"n", 3}}},
        // Loops that reach the ends of the integer range stop there. The
        // guard only keeps a broken loop from running for ever.
        {"n = 0\nFor i = 2147483640 to 2147483647\nn = n + 1\nIf n > 100 Then Break\nNext\n", 0, {{"n", 8}}},
        {"n = 0\nFor i = 2147483640 to 2147483647 by 2\nn = n + 1\nIf n > 100 Then Break\nNext\n", 0, {{"n", 4}}},
        {"n = 0\nFor i = -2147483641 to -2147483648 by -1\nn = n + 1\nIf n > 100 Then Break\nNext\n", 0,
         {{"n", 8}}},
        // Substituted start and limit values, shorter and longer than the
        // text they replace.
        {"a = 5\nn = 0\nFor i = %a% to 10\nn = n + 1\nIf n > 100 Then Break\nNext\n", 0, {{"n", 6}, {"i", 11}}},
        {"a = 1000\nn = 0\nFor i = %a% to 1002\nn = n + 1\nIf n > 100 Then Break\nNext\n", 0,
         {{"n", 3}, {"i", 1003}}},
        {"b = 3\nn = 0\nFor i = 1 to %b%\nn = n + 1\nIf n > 100 Then Break\nNext\n", 0, {{"n", 3}}},
        {"a = 1000\nb = 1001\nn = 0\nFor i = %a% to %b%\nn = n + 1\nIf n > 100 Then Break\nNext\n", 0,
         {{"n", 2}}},
        {"n = 0\nFor i = 1 to 10\nIf i > 3 Then Break\nn = n + 1\nNext\n", 0, {{"n", 3}, {"i", 4}}},
        {"n = 0\nFor i = 1 to 5\nIf i == 2 Then\nContinue\nEndIf\nn = n + 1\nNext\n", 0, {{"n", 4}, {"i", 6}}},
        {"n = 0\nFor i = 1 to 3\nFor j = 1 to 4\nn = n + 1\nNext\nNext\n", 0, {{"n", 12}}},
        {"n = 0\nFor i = 1 to 3\nFor j = 1 to 4\nIf j == 2 Then Break\nn = n + 1\nNext\nNext\n", 0,
         {{"n", 3}, {"i", 4}}},
    });
}

TEST_F(StatementTest, ForErrors) {
    check({
        {"For 1 = 1 to 2\n", 3360},
        {"For i 1 to 2\n", 3360},
        {"For i = 1 2\n", 3360},
        {"For i = 1\n", 3360},
        {"For i = 'a' to 3\n", 3361, {}, {"i"}},
        {"For i = 1 to 'b'\n", 3361, {{"i", 1}}},
        {"For i = 1 to 3 by 'x'\n", 3361, {{"i", 1}}},
        {"to 5\n", 3362},
        {"While 1\nto 3\n", 3362},
        {"Next\n", 3354},
        {"While 1\nNext\n", 3357},
        // The loop variable dropped: the next variable takes its slot, and
        // Next must not step that one.
        {"For i = 1 to 3\nDrop(i)\nj = 5\nNext\n", 3051, {{"j", 5}}, {"i"}},
        {"For i = 1 to 3\nDrop(i)\nNext\n", 3051, {}, {"i"}},
    });
}

TEST_F(StatementTest, ForFindsItsVariableAgainByName) {
    check({
        // Dropped and made again in its own slot.
        {"n = 0\nFor i = 1 to 3\nn = n + 1\nDrop(i)\ni = 10\nNext\n", 0, {{"n", 1}, {"i", 11}}},
        // Made again in another slot while another variable took its own.
        {"n = 0\nFor i = 1 to 3\nn = n + 1\nIf n == 1 Then\nDrop(i)\nk = 7\ni = 1\nEndIf\nNext\n", 0,
         {{"n", 3}, {"k", 7}, {"i", 4}}},
        // Inside a function, with the local names.
        {"#DefineFunction f()\nFor i = 1 to 3\nDrop(i)\nj = 5\nNext\nReturn j\n#EndFunction\nx = f()\n", 9015,
         {}, {"x"}},
    });
}

TEST_F(StatementTest, SwitchBlocks) {
    check({
        {"Switch 2\nCase 1\nr = 1\nBreak\nCase 2\nr = 2\nBreak\nCase 3\nr = 3\nBreak\nEndSwitch\n", 0, {{"r", 2}}},
        // Without Break the following case bodies run too.
        {"Switch 2\nCase 1\na1 = 1\nCase 2\na2 = 1\nCase 3\na3 = 1\nEndSwitch\n", 0, {{"a2", 1}, {"a3", 1}},
         {"a1"}},
        {"Switch 9\nCase 1\nr = 1\nBreak\nEndSwitch\ndone = 1\n", 0, {{"done", 1}}, {"r"}},
        {"v = 4\nSwitch v * 2\nCase 1 + 1\nr = 2\nBreak\nCase v + 4\nr = 8\nBreak\nEndSwitch\n", 0, {{"r", 8}}},
        {"Switch '3'\nCase 3\nr = 3\nBreak\nEndSwitch\n", 0, {{"r", 3}}},
        // Continue makes the following Case lines match again.
        {"Switch 1\nCase 1\na = 1\nContinue\nCase 2\nb = 1\nBreak\nCase 1\nc = 1\nBreak\nEndSwitch\n", 0,
         {{"a", 1}, {"c", 1}}, {"b"}},
        // Break in a Switch ends only the Switch.
        {"i = 0\nm = 0\nWhile i < 3\ni = i + 1\nSwitch i\nCase 2\nBreak\nEndSwitch\nm = m + 1\nEndWhile\n", 0,
         {{"i", 3}, {"m", 3}}},
        {"Switch 1.5\n", 3364},
        {"Switch 'abc'\n", 3364},
        {"Switch 1\nCase 'x'\nEndSwitch\n", 3364},
        {"Switch 1\nCase 2.5\nEndSwitch\n", 3364},
        {"Switch 1 2\n", 3074},
        {"Case 1\n", 3365},
        {"While 1\nCase 1\n", 3365},
        {"EndSwitch\n", 3354},
        {"Switch 1\nEndIf\n", 3357},
    });
}

TEST_F(StatementTest, EndWordsAndSynonyms) {
    check({
        {"i = 0\nIf 1 Then\nx = 1\nEnd If\nWhile i < 2\ni = i + 1\nEnd While\n"
         "Switch 1\nCase 1\ns = 1\nBreak\nEnd Switch\nFor j = 1 to 2\nEnd For\n"
         "Select 2\nCase 2\nt = 1\nBreak\nEnd Select\nSelect 3\nCase 3\nu = 1\nEndSelect\n"
         "For k = 1 to 3\nEndFor\n",
         0, {{"x", 1}, {"i", 2}, {"s", 1}, {"j", 3}, {"t", 1}, {"u", 1}, {"k", 4}}},
        {"End\n", 3363},
        {"End Loop\n", 3363},
        {"While 1\nEnd Blah\n", 3363},
    });
}

TEST_F(StatementTest, BreakAndContinueOutsideStructures) {
    check({
        {"Break\n", 3355},
        {"Continue\n", 3356},
        {"If 1 Then\nBreak\nEndIf\n", 3355},
        {"If 1 Then\nContinue\nEndIf\n", 3356},
        // A GoSub starts a level of its own: the loop around it is not
        // breakable from inside.
        {"While 1\nGoSub sub\nEndWhile\n:sub\nBreak\nReturn\n", 3355},
    });
}

TEST_F(StatementTest, GoToAndGoSub) {
    check({
        // Repeated jumps from the same lines (the first jump rewrites them).
        {"i = 0\n:top\ni = i + 1\nIf i < 50 Then GoTo top\ndone = i\n", 0, {{"done", 50}}},
        {"i = 0\n:top\ni = i + 1\nIf i >= 50 Then GoTo out\nGoTo top\n:out\ndone = i\n", 0, {{"done", 50}}},
        {"n = 0\nFor k = 1 to 50\nGoSub add\nNext\nGoTo fin\n:add\nn = n + 1\nReturn\n:fin\n", 0, {{"n", 50}}},
        {"n = 0\nFor k = 1 to 50\nIf k mod 2 == 0 Then\nGoSub add\nEndIf\nNext\nGoTo fin\n:add\nn = n + 1\nReturn\n"
         ":fin\n",
         0, {{"n", 25}, {"k", 51}}},
        {"r = ''\nGoSub a\nr = r : 'x'\nGoTo fin\n:a\nr = r : 'a'\nGoSub b\nr = r : 'c'\nReturn\n:b\nr = r : 'b'\n"
         "Return\n:fin\n",
         0, {}, {}, {{"r", "abcx"}}},
        {"n = 0\nFor k = 1 to 20\nGoSub a\nNext\nGoTo fin\n:a\nGoSub b\nReturn\n:b\nn = n + 1\nReturn\n:fin\n", 0,
         {{"n", 20}}},
        // Return drops the loops and blocks opened inside the GoSub.
        {"n = 0\nFor k = 1 to 3\nGoSub s\nNext\nGoTo fin\n:s\nWhile 1\nIf 1 Then\nn = n + 1\nReturn\nEndIf\n"
         "EndWhile\n:fin\n",
         0, {{"n", 3}, {"k", 4}}},
        {"x = 1\nReturn\ny = 2\n", 0, {{"x", 1}}, {"y"}},
        {"While 1\nReturn\nEndWhile\ny = 2\n", 0, {}, {"y"}},
        {"GoSub s\nx = 1\nExit\n:s\nReturn 5\n", 1760, {}, {"x"}},
        {"GoTo nowhere\nx = 1\n", 3033, {}, {"x"}},
        {"GoSub nowhere\nx = 1\n", 3033, {}, {"x"}},
        {"#DefineFunction f()\n:inner\nx = 1\n#EndFunction\nGoTo inner\n", 3033, {}, {"x"}},
        {"#DefineSubroutine s()\n:inner\nx = 1\n#EndSubroutine\nGoSub inner\n", 3033, {}, {"x"}},
        {"GoTo\n", 3071},
        {"GoTo ;comment\n", 3071},
        {"GoSub\n", 3071},
        // Ruling: a label must start like a word; anything else is reported
        // as a missing label rather than as an unrecognised item.
        {"GoTo (lbl)\n", 3073},
        {"GoSub (lbl)\n", 3073},
        {"GoSub s extra\nExit\n:s\nReturn\n", 3074},
        {"Return 1 2\n", 3074},
    });
}

TEST_F(StatementTest, Labels) {
    check({
        // The statement on the label line runs after the jump.
        {"GoTo lbl\nskipped = 1\n:lbl x = 1\ny = x + 1\n", 0, {{"x", 1}, {"y", 2}}, {"skipped"}},
        {"GoTo MixedCase\nskipped = 1\n:mixedCASE\nhit = 1\n", 0, {{"hit", 1}}, {"skipped"}},
        {"GoTo here\nskipped = 1\n:here;note\nhit = 1\n", 0, {{"hit", 1}}, {"skipped"}},
        {"GoTo here\nskipped = 1\n:here ; note\nhit = 1\n", 0, {{"hit", 1}}, {"skipped"}},
        {"GoTo here\nskipped = 1\n:here\tx = 3\n", 0, {{"x", 3}}, {"skipped"}},
        // A label matches only as a whole word; the first match wins.
        {"GoTo top\n:toplevel\na = 1\n:top\nb = 1\n", 0, {{"b", 1}}, {"a"}},
        {"GoTo dup\n:dup\na = 1\nGoTo fin\n:dup\nb = 1\n:fin\n", 0, {{"a", 1}}, {"b"}},
    });
}

TEST_F(StatementTest, EvaluationNestingLimit) {
    // Evaluations open at once, counted through routine calls: the
    // statement's own expression is the first.
    const int kEvalNest = 256;
    struct Nest {
        const char *what;
        std::string (*script)(int depth);
    };
    const Nest nests[] = {
        {"parentheses", [](int n) { return "x = " + repeat("(", n - 1) + "1" + repeat(")", n - 1) + "\nreached = 1\n"; }},
        {"prefix operators", [](int n) { return "x = " + repeat("-", n - 1) + "1\nreached = 1\n"; }},
        {"arguments", [](int n) { return "x = " + repeat("Abs(", n - 1) + "1" + repeat(")", n - 1) + "\nreached = 1\n"; }},
        {"subscripts",
         [](int n) {
             return "a = ArrDimension(1)\na[0] = 0\nx = " + repeat("a[", n - 1) + "0" + repeat("]", n - 1) +
                    "\nreached = 1\n";
         }},
        // The caller's statement stays open while the function runs.
        {"inside a function",
         [](int n) {
             return "#DefineFunction f()\nReturn " + repeat("(", n - 2) + "1" + repeat(")", n - 2) +
                    "\n#EndFunction\nx = f()\nreached = 1\n";
         }},
        // Ten levels of recursion, each with its Return open.
        {"recursion",
         [](int n) {
             return "#DefineFunction f(k)\nIf k > 0 Then Return f(k - 1)\nReturn " + repeat("(", n - 12) + "1" +
                    repeat(")", n - 12) + "\n#EndFunction\nx = f(10)\nreached = 1\n";
         }},
        {"execute",
         [](int n) {
             return "#DefineFunction f()\n" + repeat("execute ", n - 2) + "y = 1\nReturn y\n#EndFunction\nx = f()\n"
                    "reached = 1\n";
         }},
    };
    for (const auto &nest : nests) {
        SCOPED_TRACE(nest.what);
        freshEngine();
        run(nest.script(kEvalNest));
        EXPECT_TRUE(last().ok()) << "error " << last().finalError << " reported " << reportedError();
        EXPECT_EQ(intVar("reached"), 1);
        freshEngine();
        run(nest.script(kEvalNest + 1));
        EXPECT_EQ(reportedError(), 3075);
        EXPECT_FALSE(defined("reached"));
    }
}

TEST_F(StatementTest, ExecuteBeepAndYield) {
    run("execute x = 5\nexecute\ns = 'z = 7'\nexecute %s%\nbeep\nyield\nexecute y = 1 / 0\nafter = 1\n");
    EXPECT_TRUE(last().ok()) << "error " << last().finalError;
    EXPECT_EQ(intVar("x"), 5);
    EXPECT_EQ(intVar("z"), 7);
    EXPECT_FALSE(defined("y"));
    // The error inside execute is shown in its own box; the default answer
    // (OK) clears it and the run goes on.
    EXPECT_EQ(intVar("after"), 1);
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    int executeBoxes = 0;
    for (const auto &d : dialogs())
        if (d.title.rfind("EXECUTE::", 0) == 0) ++executeBoxes;
    EXPECT_EQ(executeBoxes, 1);
}

}  // namespace
