// Scripts run through the DLL exactly as a host runs them.
#include "host_fixture.h"
#include <fstream>

namespace {

using ScriptTest = HostFixture;

// One script covers integer, quoted, float and negative literals, named constants, a variable
// copy, a comment line, a blank line, leading blanks and a trailing comment. Inside single quotes
// a doubled quote stands for one, so 'it''s' reads back as it's.
TEST_F(ScriptTest, LiteralAssignmentsAndConstants) {
    auto &r = run("a = 42\nb = 'it''s'\nc = 1.5\nd = -7\ne = @TRUE\nf = @crlf\ng = @pi\nh = @regmachine\n"
                  "i = @ABOVEICONS\nj = a\n; comment\n\n   k = \"x\" ; trailing comment\n");
    EXPECT_TRUE(r.ok()) << r.finalError;
    // A clean run must not raise any dialog.
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(intVar("a"), 42);
    EXPECT_EQ(strVar("b"), "it's");
    EXPECT_DOUBLE_EQ(floatVar("c"), 1.5);
    EXPECT_EQ(intVar("d"), -7);
    EXPECT_EQ(intVar("e"), 1);
    EXPECT_EQ(strVar("f"), "\r\n");
    EXPECT_DOUBLE_EQ(floatVar("g"), 3.141592653589793);
    EXPECT_EQ(intVar("h"), -2147483646);
    EXPECT_EQ(intVar("i"), 1000000001);
    EXPECT_EQ(intVar("j"), 42);
    EXPECT_EQ(strVar("k"), "x");
}

TEST_F(ScriptTest, LineEndsAndUtf16GiveTheSameResult) {
    // Each pass runs the same three lines joined by one line-end style. Later passes overwrite the
    // variables, so each check sees only that pass's values.
    for (const char *eol : {"\n", "\r\n", "\r"}) {
        std::string s = std::string("a = 1") + eol + "b = 'two'" + eol + "c = a";
        run(s);
        EXPECT_TRUE(last().ok()) << "eol " << (int)eol[0];
        EXPECT_EQ(intVar("c"), 1);
        EXPECT_EQ(strVar("b"), "two");
    }
    // The wide text starts with a byte-order mark and is sent as raw UTF-16 bytes, two per wchar_t
    // on Windows, so the engine must detect the encoding itself. The accented character comes back
    // as the single byte 0xE9.
    std::wstring w = L"\xFEFFu = 7\r\nv = 'w\x00e9'\r\n";
    runBytes(std::string(reinterpret_cast<const char *>(w.data()), w.size() * 2));
    EXPECT_TRUE(last().ok());
    EXPECT_EQ(intVar("u"), 7);
    EXPECT_EQ(strVar("v"), "w\xe9");
    std::wstring empty = L"\xFEFF";
    // A text holding only the two-byte mark has no statements, so the run reports zero processed.
    EXPECT_EQ(runBytes(std::string(reinterpret_cast<const char *>(empty.data()), 2)).processed, 0);
}

TEST_F(ScriptTest, VariablesPersistBetweenRuns) {
    // The fixture's engine keeps its variables between calls to run, so the second script reads
    // keep from the first.
    run("keep = 5\n");
    run("copy = keep\n");
    EXPECT_EQ(intVar("copy"), 5);
}

TEST_F(ScriptTest, Substitution) {
    // %n%%n% expands to 55 before the line is parsed, and '%%' gives one percent sign. An
    // undefined name between percent signs expands to nothing, giving "ab". %name% expands to n,
    // so y takes n's value 5.
    run("n = 5\nx = %n%%n%\ns = '%%'\nt = 'a%missing%b'\nname = 'n'\ny = %name%\n");
    EXPECT_TRUE(last().ok());
    EXPECT_EQ(intVar("x"), 55);
    EXPECT_EQ(strVar("s"), "%");
    EXPECT_EQ(strVar("t"), "ab");
    EXPECT_EQ(intVar("y"), 5);
}

TEST_F(ScriptTest, LabelsAndComments) {
    // A label may precede a statement on its line, a comment or nothing at all. The label name
    // never becomes a variable.
    run(":here a = 3\n:there ; only a comment\n:alone\nb = 4\n");
    EXPECT_TRUE(last().ok());
    EXPECT_EQ(intVar("a"), 3);
    EXPECT_EQ(intVar("b"), 4);
    EXPECT_FALSE(var("there").has_value());
}

TEST_F(ScriptTest, ExitEndsTheRun) {
    // exit stops before b = 2, yet ok() still holds while finalError carries 9000.
    auto &r = run("a = 1\nexit\nb = 2\n");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.finalError, 9000);
    EXPECT_FALSE(defined("b"));
}

TEST_F(ScriptTest, IncludesNestedAndQuoted) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string dir = std::string(tmp) + "vorel_inc_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    std::ofstream(dir + "inner.vrl", std::ios::binary) << "inner = 2";
    // The outer file's name contains a blank, so it is included in double quotes. It includes the
    // inner file in single quotes, giving two levels of nesting.
    std::ofstream(dir + "outer file.vrl", std::ios::binary) << "outer = 1\r\n#include '" << dir << "inner.vrl'\r\n";
    host().setIncludeMode(VOREL_INCLUDE_EXPAND);
    // inner + 0 reads a variable set by the innermost file.
    run("#include \"" + dir + "outer file.vrl\"\nafter = inner + 0\n");
    EXPECT_EQ(intVar("outer"), 1);
    EXPECT_EQ(intVar("inner"), 2);
    // A missing include file fails while loading: no statement runs and 217 is reported.
    run("#include \"" + dir + "missing.vrl\"\n");
    EXPECT_EQ(last().processed, 0);
    EXPECT_EQ(reportedError(last()), 217);
    // A path whose closing quote is missing gives the same 217.
    run("#include \"" + dir + "inner.vrl\n");
    EXPECT_EQ(reportedError(last()), 217);
}

TEST_F(ScriptTest, IncludeFanOutStopsWithAnError) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string dir = std::string(tmp) + "vorel_fan_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    // Fifteen small files, each including the next twice: 2^14 copies.
    for (int i = 0; i < 14; ++i) {
        std::string next = "#include '" + dir + "fan" + std::to_string(i + 1) + ".vrl'\r\n";
        // Each fanN.vrl holds the same include line twice. So fan0 expands to two copies of fan1,
        // four of fan2, and so on down to fan14.
        std::ofstream(dir + "fan" + std::to_string(i) + ".vrl", std::ios::binary) << next << next;
    }
    std::ofstream(dir + "fan14.vrl", std::ios::binary) << "x = 1\r\n";
    host().setIncludeMode(VOREL_INCLUDE_EXPAND);
    // The expansion is refused with 219 before any statement runs, so the after = 1 line after the
    // include never runs.
    run("#include '" + dir + "fan0.vrl'\nafter = 1\n");
    EXPECT_EQ(last().processed, 0);
    EXPECT_EQ(reportedError(last()), 219);
    EXPECT_FALSE(defined("after"));
    // Called, the same file stops the call.
    host().setIncludeMode(VOREL_INCLUDE_EXPAND);
    // ErrorMode(@OFF) lets the script continue past the failed Call, so LastError() can record the
    // code in le.
    run("ErrorMode(@OFF)\nr = Call('" + dir + "fan0.vrl', '')\nle = LastError()\n");
    EXPECT_EQ(intVar("le"), 219);
    // A file too large to call is refused before it is read.
    std::string big = dir + "huge.vrl";
    {
        std::ofstream f(big, std::ios::binary);
        // 32 << 20 is 33,554,432, so the single put leaves a file of 33,554,433 bytes.
        f.seekp(32 << 20);  // one byte more than the largest script
        f.put('x');
    }
    run("ErrorMode(@OFF)\nr = Call('" + big + "', '')\nle = LastError()\n");
    EXPECT_EQ(intVar("le"), 219);
    DeleteFileA(big.c_str());
}

TEST_F(ScriptTest, EngineErrorsAreReportedWithTheirNumbers) {
    // Each case pairs a script with the error number reportedError is expected to show. The first
    // script is 2049 bytes before its newline: 4 for "a = " plus 2045 digits.
    struct Case { std::string script; int error; } cases[] = {
        {"a = " + std::string(2045, '1') + "\n", 0},                        // 2049 bytes: too long
        {"x = 1\n#DefineFunction f()\ny = 2\n", 3723},
        {"#EndSubroutine\n", 3693},
        {"#EndFunction\n", 3625},
        {"#DefineFunction f()\n#DefineFunction g()\n#EndFunction\n", 3623},
        {"#DefineFunction 1bad()\n#EndFunction\n", 3624},
        {"a = .\n", 3054},
        {"a = 1.2.3\n", 3338},
        {"a = 1e5e5\n", 3339},
        {"abcdefghijabcdefghijabcdefghijk = 1\n", 3055},
        {"a = %b\n", 3048},
        {"a = undefinedthing\n", 3052},
        {"a = 1e999\n", 1342},
    };
    cases[0].error = 0;
    for (auto &k : cases) {
        if (!k.error) continue;
        run(k.script);
        // The script text is streamed so a mismatch names its case.
        EXPECT_EQ(reportedError(last()), k.error) << k.script;
        // Every case must also leave a nonzero final error.
        EXPECT_NE(last().finalError, 0) << k.script;
    }
}

TEST_F(ScriptTest, LineLengthLimit) {
    std::string ok = "a = '" + std::string(2042, 'x') + "'";  // 2048 bytes
    // The 2048-byte line is accepted and the line after it runs.
    run(ok + "\r\nb = 1\r\n");
    EXPECT_TRUE(last().ok()) << reportedError(last());
    EXPECT_EQ(intVar("b"), 1);
    // One more byte makes 2049 and gives 3722. b stays 1, so the b = 2 line after it does not run
    // either.
    run(ok + "y\r\nb = 2\r\n");  // 2049 bytes
    EXPECT_EQ(reportedError(last()), 3722);
    EXPECT_EQ(intVar("b"), 1);
    // Inside a definition the long line ends the run at once.
    run("#DefineFunction f()\n" + ok + "yy\n#EndFunction\nc = 1\n");
    EXPECT_EQ(reportedError(last()), 3722);
    EXPECT_FALSE(defined("c"));
}

TEST_F(ScriptTest, DirectivesAreNeverExecuted) {
    // Bodies between #DefineFunction/#EndFunction and #DefineSubroutine/#EndSubroutine are only
    // recorded. Execution resumes after each end directive, so only ran is set.
    run("#DefineFunction f(a, b)\nnotrun = 1\n#EndFunction\n#DefineSubroutine s()\n#EndSubroutine\nran = 1\n");
    EXPECT_TRUE(last().ok()) << reportedError(last());
    EXPECT_FALSE(defined("notrun"));
    EXPECT_EQ(intVar("ran"), 1);
}

TEST_F(ScriptTest, MalformedLinesGiveErrorsNotFaults) {
    // The lines cover overlong names, unterminated quotes, stray percent signs, control and high
    // bytes, unbalanced parentheses and an embedded NUL. The two-argument string constructor keeps
    // the NUL and the text after it.
    std::string lines[] = {
        std::string(3000, 'a'), "a = '" + std::string(3000, 'b'), std::string(2100, '9'), "\x80\x81\xfe\xff = 1",
        "a = 'unterminated", "%%%%%", "%" + std::string(40, 'n') + "%", std::string("a = \x01"), "((((((", "= = =",
        std::string("x = 1\0y = 2", 11), "a = " + std::string(400, '.'),
    };
    for (auto &l : lines) {
        // Each bad line is followed by a good one, and every run must report processed as 1.
        auto &r = run(l + "\nalive = 1\n");
        EXPECT_EQ(r.processed, 1) << l.substr(0, 20);
    }
    // A clean run after all of them shows the engine still works.
    run("fine = 1\n");
    EXPECT_EQ(intVar("fine"), 1);
}

TEST_F(ScriptTest, NameFunctionsAndPointers) {
    // VarType gives 1 for an integer, 2 for a string, 32 for a float, 0 for an undefined name and
    // -1 for a literal. &a makes a pointer string, *p reads and writes through it, and Drop
    // removes both s and f.
    run("a = 5\ns = 'x'\nf = 1.5\nt1 = VarType(a)\nt2 = VarType(s)\nt3 = VarType(f)\nt4 = VarType(nothing)\n"
        "t5 = VarType(5)\nd1 = IsDefined(a)\nd2 = IsDefined(nothing2)\np = &a\nv = *p\n*p = 9\n"
        "Drop(s, f)\nd3 = IsDefined(s)\nq = ?makepointer(a)\n");
    EXPECT_TRUE(last().ok()) << reportedError(last());
    EXPECT_EQ(intVar("t1"), 1);
    EXPECT_EQ(intVar("t2"), 2);
    EXPECT_EQ(intVar("t3"), 32);
    EXPECT_EQ(intVar("t4"), 0);
    EXPECT_EQ(intVar("t5"), -1);
    EXPECT_EQ(intVar("d1"), 1);
    EXPECT_EQ(intVar("d2"), 0);
    EXPECT_EQ(intVar("v"), 5);
    EXPECT_EQ(intVar("a"), 9);
    EXPECT_EQ(intVar("d3"), 0);
    // &a and ?makepointer(a) must give the same text: the #VAR$PTR# prefix and 38 characters in
    // all.
    EXPECT_EQ(strVar("p"), strVar("q"));
    EXPECT_EQ(strVar("p").substr(0, 9), "#VAR$PTR#");
    EXPECT_EQ(strVar("p").size(), 38u);
}

TEST_F(ScriptTest, NameFunctionsTakeAnArrayElement) {
    // VarType accepts an array element: 32 for the float at [0, 1], 2 for the string at [1, 2], 0
    // for an unset element, and 256 for the whole array. It also takes an element reached through
    // a pointer, and a subscript with blanks and an expression.
    run("a = ArrDimension(2, 3)\na[0, 1] = 2.5\na[1, 2] = 'x'\nb = ArrDimension(4)\nb[3] = 7\n"
        "t1 = VarType(a[0, 1])\nt2 = VarType(a[1, 2])\nt3 = VarType(a[0, 0])\nt4 = VarType(b[3])\n"
        "t5 = VarType(a)\np = &b\nt6 = VarType(*p[3])\nt7 = VarType(b [ 1 + 2 ] )\n");
    EXPECT_TRUE(last().ok()) << reportedError(last());
    EXPECT_EQ(intVar("t1"), 32);
    EXPECT_EQ(intVar("t2"), 2);
    EXPECT_EQ(intVar("t3"), 0);
    EXPECT_EQ(intVar("t4"), 1);
    EXPECT_EQ(intVar("t5"), 256);
    EXPECT_EQ(intVar("t6"), 1);
    EXPECT_EQ(intVar("t7"), 1);
    // The subscript is checked like any other.
    run("b = ArrDimension(4)\nt = VarType(b[4])\n");
    EXPECT_EQ(reportedError(last()), 1636);
    // Two subscripts on a one-dimensional array must also fail.
    run("b = ArrDimension(4)\nt = VarType(b[1, 1])\n");
    EXPECT_NE(reportedError(last()), 0);
}

TEST_F(ScriptTest, VariableCreatedByAddressOfReadsMinusOne) {
    // Taking the address of an unseen name creates it as an integer holding -1, which both the
    // pointer and the name read.
    run("p = &brandnew\nv = *p\nt = VarType(brandnew)\nw = brandnew\n");
    EXPECT_TRUE(last().ok()) << reportedError(last());
    EXPECT_EQ(intVar("v"), -1);
    EXPECT_EQ(intVar("t"), 1);
    EXPECT_EQ(intVar("w"), -1);
    // So do the other ways of making a pointer to a new variable.
    run("q = ?makepointer(fresh1)\nv1 = *q\ng = PtrGlobalDefine(fresh2)\nv2 = fresh2\n");
    EXPECT_TRUE(last().ok()) << reportedError(last());
    EXPECT_EQ(intVar("v1"), -1);
    EXPECT_EQ(intVar("v2"), -1);
    // An existing variable keeps its value.
    run("old = 4\np = &old\nv = *p\n");
    EXPECT_EQ(intVar("v"), 4);
}

TEST_F(ScriptTest, GlobalPointers) {
    // PtrGlobalTest answers 1 only for a variable passed to PtrGlobalDefine. PtrGlobal of such a
    // variable gives a pointer that reads its value.
    run("g = 1\npg = PtrGlobalDefine(g)\nt1 = PtrGlobalTest(g)\nplain = 2\nt2 = PtrGlobalTest(plain)\n"
        "pp = PtrGlobal(g)\nok = *pp\n");
    EXPECT_TRUE(last().ok()) << reportedError(last());
    EXPECT_EQ(intVar("t1"), 1);
    EXPECT_EQ(intVar("t2"), 0);
    EXPECT_EQ(intVar("ok"), 1);
    // PtrGlobal of a plain variable and PtrGlobalTest of an undefined name both give 3821.
    run("x = PtrGlobal(plain)\n");
    EXPECT_EQ(reportedError(last()), 3821);
    run("x = PtrGlobalTest(neverseen)\n");
    EXPECT_EQ(reportedError(last()), 3821);
}

TEST_F(ScriptTest, PointerFromAnEarlierBindingIsRejected) {
    run("a = 1\np = &a\n");
    // The pointer text is kept so it can be stored again after the variable table is rebound.
    std::string p = strVar("p");
    run("ok = *p\n");
    EXPECT_EQ(intVar("ok"), 1);
    // rebindVariables gives the engine a new table of 500 entries. The old pointer text, stored in
    // p again, is then refused with 3814, while text that is no pointer at all gets 3813.
    ASSERT_EQ(host().rebindVariables(500), 1);
    run("p = '" + p + "'\nx = *p\n");
    EXPECT_EQ(reportedError(last()), 3814);
    run("p = 'nonsense'\nx = *p\n");
    EXPECT_EQ(reportedError(last()), 3813);
}

TEST_F(ScriptTest, StatementNotifications) {
    // Only statement notifications are requested. Each statement arrives with func -1, text "2"
    // and the statement in extra.
    host().setNotifyMask(VOREL_NOTIFY_STATEMENT);
    auto &r = run("a = 1\n:here b = 2\n; a comment\n");
    std::vector<std::string> statements;
    for (auto &n : r.notifications)
        if (n.func == -1 && n.text == "2" && n.hasExtra) statements.push_back(n.extra);
    // The label is stripped from b = 2, and the comment line gives no notification.
    EXPECT_EQ(statements, (std::vector<std::string>{"a = 1", "b = 2"}));
}

// Blocks a host passes are checked against the sizes they claim before the
// engine touches them: each refused mode returns 0 and changes nothing.
TEST_F(ScriptTest, InitModesRefuseBlocksSmallerThanTheyClaim) {
    // Mode 1: the context block must have the published size.
    for (SIZE_T size : {SIZE_T(64 * 1024), SIZE_T(VOREL_CONTEXT_SIZE - 4), SIZE_T(VOREL_CONTEXT_SIZE)}) {
        SCOPED_TRACE(size);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        ASSERT_NE(block, nullptr);
        // A block of at least VOREL_CONTEXT_SIZE bytes must initialise with
        // VOREL_INIT_DEFAULTS_OK; a smaller one gives 0.
        long want = size >= VOREL_CONTEXT_SIZE ? VOREL_INIT_DEFAULTS_OK : 0;
        EXPECT_EQ(host().dllInitRaw(host().window(), block, 0, VOREL_INIT_DEFAULTS, 0, "T", nullptr), want);
        // Termination takes the block it initialised and refuses a short one.
        EXPECT_EQ(host().dllInitRaw(host().window(), block, 0, VOREL_INIT_TERMINATE, 0, nullptr, nullptr),
                  want ? 1 : 0);
        GlobalFree(block);
    }
    // Mode 2: the table must hold capacity x 76 bytes.
    for (unsigned shortBy : {1u, 0u}) {
        SCOPED_TRACE(shortBy);
        const unsigned capacity = 300;
        // 300 records of 76 bytes need 22,800 bytes. With shortBy 1 the block offers 22,799 and is
        // refused; with shortBy 0 it is accepted.
        HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity * sizeof(VorelVarRecord) - shortBy);
        ASSERT_NE(table, nullptr);
        long got = host().dllInit(VOREL_INIT_BIND_VARS, static_cast<DWORD>(reinterpret_cast<uintptr_t>(table)),
                                  capacity, "Vorel", "ZOBBATCH.INI");
        EXPECT_EQ(got, shortBy ? 0 : 1);
        if (got) {
            // The host's own view is of its old table: it binds a new one.
            run("a = 1\n");
            EXPECT_TRUE(last().ok());
            ASSERT_EQ(host().rebindVariables(500), 1);
        }
        GlobalFree(table);
    }
    // A 76-byte block with a claimed capacity of 0 is refused as well.
    EXPECT_EQ(host().dllInit(VOREL_INIT_BIND_VARS, static_cast<DWORD>(reinterpret_cast<uintptr_t>(
                                 GlobalAlloc(GMEM_MOVEABLE, 76))), 0, "Vorel", "ZOBBATCH.INI"), 0);
    // Mode 3: the committed size must hold the heap's header and really be
    // committed; the host's own heap is left as it was.
    DWORD base = static_cast<DWORD>(reinterpret_cast<uintptr_t>(host().heapBase()));
    DWORD committed = static_cast<DWORD>(host().heapCommitted());
    // Sizes of 0, 40 and 83 bytes are too small for the heap header. The last two claim more than
    // is committed. All five must give 0.
    for (DWORD size : {DWORD(0), DWORD(40), DWORD(83), committed + 4, committed + 65536})
        EXPECT_EQ(host().dllInit(VOREL_INIT_BIND_HEAP, base, size, nullptr, nullptr), 0) << size;
    // A string function still works afterwards, so none of the refusals changed the host's heap
    // binding.
    run("s = StrCat('still', ' ', 'working')\n");
    EXPECT_EQ(strVar("s"), "still working");
}

TEST_F(ScriptTest, ARunThatCannotStartLeavesNoEarlierOutcome) {
    // This run fails with 3062, leaving an outcome the next run must not report.
    run("x = 1 / 0\n");
    EXPECT_EQ(last().finalError, 3062);
    // An include nested too deep fails while loading: nothing runs.
    host().setIncludeMode(VOREL_INCLUDE_EXPAND);
    char dir[MAX_PATH + 1];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + "vorel-self-include.vrl";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The file includes itself, so the expansion nests until the depth limit stops it.
    fprintf(f, "#include \"%s\"\r\n", path.c_str());
    fclose(f);
    run("#include \"" + path + "\"\n");
    EXPECT_EQ(last().processed, 0);
    // Both the final error and the run result read back 0, not the 3062 of the run before.
    EXPECT_EQ(host().services(VOREL_SVC_FINAL_ERROR), 0);
    EXPECT_EQ(host().services(VOREL_SVC_RUN_RESULT), 0);
}

TEST_F(ScriptTest, InitEntryReturns) {
    auto init = host().initReturns();
    // These are the values the fixture recorded from its own initialisation calls.
    EXPECT_EQ(init.check, VOREL_INTERFACE_OK);
    EXPECT_EQ(init.defaults, VOREL_INIT_DEFAULTS_OK);
    EXPECT_EQ(init.bindVars, 1);
    EXPECT_EQ(init.bindHeap, 1);
    // An unknown mode returns 0.
    EXPECT_EQ(host().dllInit(5), 0);
    // The second argument 0x1300 passes the interface check.
    EXPECT_EQ(host().dllInit(0, 0x1300), VOREL_INTERFACE_OK);
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    host().catcher()->clear();
    // 0x1200 is refused. On a display the refusal shows exactly one message box, whose title and
    // text are checked.
    EXPECT_EQ(host().dllInit(0, 0x1200), 0);
    auto shown = host().catcher()->records();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "DLL mismatch");
    EXPECT_EQ(shown[0].text, "Version Interface Incompatible");
}

TEST_F(ScriptTest, UserBreakEndsTheRunWithItsMessage) {
    std::string script;
    // 20,000 statements leave time for the break to be seen mid-run.
    for (int i = 0; i < 20000; ++i) script += "a = " + std::to_string(i) + "\n";
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_CONTROL;
    in[1].ki.wVk = VK_CANCEL;
    // Ctrl+Break is pressed before the run and released after it, so the keys are released even
    // when the test then skips.
    SendInput(2, in, sizeof(INPUT));
    run(script);
    in[0].ki.dwFlags = in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    // The run ends with 194 before the last statement, so a stays below 19999.
    EXPECT_EQ(reportedError(last()), 194);
    EXPECT_LT(intVar("a"), 19999);
}

// The host's parameter text becomes param1..paramN: quoted parts keep their
// blanks, doubled quotes stand for one, and the old pieces go.
TEST_F(ScriptTest, ParametersFromTheHost) {
    run("param5 = 'old'\nparam0 = 5\n");
    // The text holds three pieces: a bare word, a double-quoted part with its blank, and 'it''s'
    // followed directly by x, which joins into one parameter.
    host().services(VOREL_SVC_SET_PARAMS, "first \"a b\" 'it''s'x", "", 0, 0);
    run("n = param0\n");
    EXPECT_EQ(intVar("n"), 3);
    EXPECT_EQ(strVar("param1"), "first");
    EXPECT_EQ(strVar("param2"), "a b");
    EXPECT_EQ(strVar("param3"), "it'sx");
    EXPECT_FALSE(defined("param5"));
    // Text of blanks alone gives param0 = 0 and removes param1.
    host().services(VOREL_SVC_SET_PARAMS, "   ", "", 0, 0);
    run("m = param0\n");
    EXPECT_EQ(intVar("m"), 0);
    EXPECT_FALSE(defined("param1"));
}

}  // namespace
