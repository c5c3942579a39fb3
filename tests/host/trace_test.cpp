// The debug trace through the DLL: records of statements, calls and
// errors, the end-of-run lines, the dumps and the DebugTrace requests.
#include "host_fixture.h"

#include <sstream>
#include <thread>

namespace {

class TraceTest : public HostFixture {
protected:
    // The trace file's lines after the system information header (the
    // part that does not depend on the machine), without line ends.
    std::vector<std::string> body(const std::string &name) {
        std::string text = readBytes(name);
        std::vector<std::string> lines;
        size_t at = 0;
        while (at <= text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        const std::string rule(30, '=');
        size_t first = 0, seen = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == rule && ++seen == 2) {
                first = i + 1;
                break;
            }
        return std::vector<std::string>(lines.begin() + (long)first, lines.end());
    }

    static std::string join(const std::vector<std::string> &lines) {
        std::string s;
        for (const auto &l : lines) s += l + "\n";
        return s;
    }
};

// Every kind of record, without elapsed times: statements and their values,
// single-line Ifs both ways, an ErrorMode change, a suppressed error, a
// routine that turns its caller's trace back on, a loop, and the end.
TEST_F(TraceTest, RecordsOfARun) {
    run("DebugTrace(104, '', 1)\nDebugTrace(1, '" + path("t.txt") +
        "')\na = 1\nb = 'x'\nIf a == 1 Then c = 2\nIf a == 2 Then c = 3\nErrorMode(@OFF)\n"
        "d = FileSize('nope:\\x')\n#DefineFunction f(x)\nDebugTrace(22)\ny = x * 2\nreturn y\n#EndFunction\n"
        "e = f(4)\nWhile a < 2\na = a + 1\nEndWhile\nIf 0\nz = 9\nEndIf\nexit\n");
    EXPECT_TRUE(last().ok());
    std::vector<std::string> expected = {
        "", "a = 1", "VALUE INT => 1",
        "", "b = 'x'", "VALUE STRING => \"x\"",
        "", "If a == 1 Then c = 2", "==>TRUE=> 2",
        "", "If a == 2 Then c = 3", "==>FALSE=> (skipped)",
        "", "********** ErrorMode: @OFF **********",
        "", "ErrorMode(@OFF)", "VALUE INT => 1",
        "", "d = FileSize('nope:\\x')", "VALUE UNINITIALIZED => ",
        "", "VOREL ERROR SUPPRESSED =>1800 (Error opening file)",
        "", "e = f(4)", "CALLING UDF (f)",
        "", "--- In UDF (f) ---", "<time>",
        "", "y = x * 2", "VALUE INT => 8",
        "", "return y", "RETURN VALUE INT => 8",
        "--- Leaving UDF (f) ---",
        "", "RETURNING FROM UDF (f)",
        "", "e = f(4)", "VALUE INT => 8",
        "", "While a < 2", "WHILE==>TRUE",
        "", "a = a + 1", "VALUE INT => 2",
        "", "EndWhile", "END OPERATOR",
        "", "While a < 2", "WHILE==>FALSE",
        "", "If 0", "IF DO==>FALSE",
        "", "exit", "VALUE UNINITIALIZED => ",
        "--- Normal termination ---", ";;;END OF JOB;;;", ""};
    std::vector<std::string> got = body("t.txt");
    ASSERT_EQ(got.size(), expected.size()) << join(got);
    for (size_t i = 0; i < got.size(); ++i) {
        if (expected[i] == "<time>") {
            EXPECT_EQ(got[i].size(), 19u) << got[i];  // yyyy:mm:dd:hh:mm:ss
            continue;
        }
        EXPECT_EQ(got[i], expected[i]) << "line " << i << "\n" << join(got);
    }
}

// The banner and the system information header open the file; elapsed
// times follow each statement's text unless they were turned off.
TEST_F(TraceTest, BannerHeaderAndTimes) {
    run("DebugTrace(1, '" + path("t.txt") + "')\na = 1\nb = 2\n");
    std::string text = readBytes("t.txt");
    ASSERT_EQ(text.rfind("\r\n" + std::string(60, '*') + "\r\n\r\n*** Debug Initialized ***\r\n" +
                             std::string(30, '=') + "\r\n", 0),
              0u)
        << text;
    for (const char *part : {"\r\nVorel DLL 1.0\r\n", "\r\nWindows platform: NT, version: ", "\r\nErrorMode: @CANCEL\r\n",
                             "\r\nValid Code Signature: No\r\n", "\r\nUAC Elevation Level: "})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    std::vector<std::string> got = body("t.txt");
    ASSERT_GE(got.size(), 4u) << join(got);
    EXPECT_EQ(got[1], "a = 1");
    EXPECT_EQ(got[2].substr(0, 1), "(");
    EXPECT_NE(got[2].find(") VALUE INT => 1"), std::string::npos) << got[2];
}

// An error that ends the run: its record as terminal, then the structure
// stack and the settings file; no "Normal termination".
TEST_F(TraceTest, TerminalError) {
    run("DebugTrace(104, '', 1)\nDebugTrace(1, '" + path("t.txt") + "')\nWhile 1\nx = 1 / 0\nEndWhile\n");
    EXPECT_EQ(last().finalError, 3062);
    std::string got = join(body("t.txt"));
    for (const char *part : {"\nx = 1 / 0\nVALUE UNINITIALIZED => \n\nTERMINAL VOREL ERROR=>3062 (Attempt to divide by zero)\n",
                             "\n---------- Begin structure stack dump ----------\n",
                             "\n-------- End structure stack dump --------\n",
                             "\n---------- Begin ZOBBATCH.INI dump ----------\n",
                             "----------- End ZOBBATCH.INI dump -----------\n",
                             "\n********** Warning: Structure level not 0 **********\n;;;END OF JOB;;;\n"})
        EXPECT_NE(got.find(part), std::string::npos) << part << "\n" << got;
    EXPECT_EQ(got.find("Normal termination"), std::string::npos) << got;
    EXPECT_NE(got.find("while"), std::string::npos) << got;  // the open While in the stack dump
}

// The error dump writes nothing until an error ends the run, then the
// failing line, the error and the variables.
TEST_F(TraceTest, ErrorDump) {
    run("DebugTrace(2, '" + path("d.txt") + "')\nalpha = 5\nname = 'Ann'\nx = 1 / 0\n");
    std::string text = readBytes("d.txt");
    EXPECT_EQ(text.find("*** Debug Initialized ***"), std::string::npos) << text;
    EXPECT_NE(text.find("*** Error Dump Initialized ***"), std::string::npos) << text;
    std::string got = join(body("d.txt"));
    EXPECT_EQ(got.find("alpha = 5"), std::string::npos) << got;
    for (const char *part : {"\nx = 1 / 0\n", "\nTERMINAL VOREL ERROR=>3062 (Attempt to divide by zero)\n",
                             "\n---------- Begin variable table dump ----------\n", "\nalpha          5\n",
                             "\nname           Ann\n", "\n----------- End variable table dump -----------\n"})
        EXPECT_NE(got.find(part), std::string::npos) << part << "\n" << got;

    // A run that ends well leaves an error dump empty.
    freshEngine();
    run("DebugTrace(2, '" + path("e.txt") + "')\na = 1\n");
    EXPECT_EQ(readBytes("e.txt"), "");
}

// DebugTrace's requests: answers, lines of text, options, files, errors.
TEST_F(TraceTest, Requests) {
    std::string f = path("r.txt");
    run("w0 = DebugTrace(-1)\nw1 = DebugTrace(1, '" + f +
        "')\nw2 = DebugTrace(-1)\nDebugTrace(3, 'plain words')\nDebugTrace(4, 'framed')\nw3 = DebugTrace(0)\n"
        "DebugTrace(3, 'not written')\nDebugTrace(203, 'always')\nw4 = DebugTrace(-1)\n");
    EXPECT_EQ(intVar("w0"), 0);
    EXPECT_EQ(intVar("w1"), 0);
    EXPECT_EQ(intVar("w2"), 1);
    EXPECT_EQ(intVar("w3"), 1);
    EXPECT_EQ(intVar("w4"), 0);
    std::string text = readBytes("r.txt");
    EXPECT_NE(text.find("\r\nplain words\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n" + std::string(80, '$') + "framed" + std::string(80, '$') + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find("not written"), std::string::npos);
    EXPECT_NE(text.find("\r\nalways\r\n"), std::string::npos);

    // 10 deletes the file first; 1 without a name keeps the one set.
    run("DebugTrace(10, '" + f + "')\nDebugTrace(0)\nDebugTrace(1)\nq = 1\n");
    text = readBytes("r.txt");
    EXPECT_EQ(text.find("plain words"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nq = 1\r\n"), std::string::npos) << text;

    // The dumps.
    run("DebugTrace(100, '" + f + "')\nDebugTrace(205, '')\nDebugTrace(206, '')\nDebugTrace(207, '')\nDebugTrace(277, 'nothing')\n");
    text = readBytes("r.txt");
    for (const char *part : {"---------- Begin function table dump ----------\r\n",
                             "------------------ Extenders ------------------\r\n",
                             "----------- End function table dump -----------\r\n",
                             "---------- Begin variable table dump ----------\r\n",
                             "---------- Begin internal info dump -----------\r\nInvalid param: nothing\r\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(text.find("debugtrace\r\n"), std::string::npos);

    fails({{"DebugTrace(5)", 1809},
           {"DebugTrace(1)", 1771},
           {"DebugTrace(100)", 1771},
           {"DebugTrace(2, '')", 1771},
           {"DebugTrace(203, 'x')", 1771}});
}

// A routine starts with the trace off; request 22 brings back the caller's
// mode and file, and the caller's trace goes on after the return.
TEST_F(TraceTest, RoutinesStartWithTheTraceOff) {
    run("#DefineFunction quiet()\nhidden = 1\nreturn 0\n#EndFunction\nDebugTrace(104, '', 1)\nDebugTrace(1, '" +
        path("t.txt") + "')\nr = quiet()\nafter = 2\n");
    std::string got = join(body("t.txt"));
    EXPECT_EQ(got.find("hidden"), std::string::npos) << got;
    EXPECT_NE(got.find("\nafter = 2\nVALUE INT => 2\n"), std::string::npos) << got;
}

// The step debugger, answered by the test host: each stop shows the
// previous statement, its result and the next statement.
TEST_F(TraceTest, DebuggerSteps) {
    std::vector<vorel::DialogRecord> stops;
    host().catcher()->setPolicy([&](const vorel::DialogRecord &d) {
        stops.push_back(d);
        return 1;  // Next
    });
    run("Debug(1)\na = 5\nb = a * 2\n");
    EXPECT_EQ(intVar("b"), 10);
    ASSERT_EQ(stops.size(), 2u);
    auto control = [](const vorel::DialogRecord &d, int id) {
        for (const auto &c : d.controls)
            if (c.id == id) return c.text;
        return std::string("<none>");
    };
    EXPECT_EQ(stops[0].title, "Debug");
    EXPECT_EQ(control(stops[0], 10), "*** Debug Initialized ***");
    EXPECT_EQ(control(stops[0], 13), "a = 5");
    EXPECT_EQ(control(stops[1], 10), "a = 5");
    EXPECT_EQ(control(stops[1], 11), "VALUE INT => 5");
    EXPECT_EQ(control(stops[1], 13), "b = a * 2");
    EXPECT_EQ(control(stops[1], 201), "Next Statement...");
    for (int id : {1, 2, 3, 4}) EXPECT_TRUE(stops[0].hasButton(id)) << id;
    EXPECT_EQ(stops[0].label(4), "&Show Var");
}

// Run turns the debugger off; Cancel stops the run as a user cancel.
TEST_F(TraceTest, DebuggerRunAndCancel) {
    int shown = 0;
    host().catcher()->setPolicy([&](const vorel::DialogRecord &) {
        ++shown;
        return 3;  // Run
    });
    run("old = Debug(1)\na = 1\nb = 2\nnow = Debug(0)\n");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(intVar("old"), 0);
    EXPECT_EQ(intVar("now"), 0);
    EXPECT_EQ(intVar("b"), 2);

    freshEngine();
    host().catcher()->setPolicy([](const vorel::DialogRecord &) { return 2; });
    run("Debug(1)\na = 1\nb = 2\n");
    EXPECT_EQ(last().finalError, 9999);
    EXPECT_FALSE(defined("a"));
}

// Show Var: the field names a variable (or an element); the answer is
// written into the field. The stop is driven from another thread, as a
// person at the dialog would.
TEST_F(TraceTest, DebuggerShowsAVariable) {
    host().catcher()->setPolicy([](const vorel::DialogRecord &d) {
        return d.title == "Debug" ? 0 : 1;  // the debugger is left to the thread below
    });
    std::vector<std::string> answers, seen;
    std::thread person([&] {
        for (int stop = 0; stop < 40 && answers.size() < 3; ++stop) {
            HWND dlg = nullptr;
            for (int i = 0; i < 200 && !dlg; ++i) {
                dlg = FindWindowA("#32770", "Debug");
                if (!dlg) Sleep(25);
            }
            if (!dlg) {
                ADD_FAILURE() << "no debugger dialog at stop " << stop;
                break;
            }
            char next[256] = "";
            GetDlgItemTextA(dlg, 13, next, sizeof next);
            seen.push_back(next);
            if (std::string(next) == "c = 3") {
                for (const char *field : {"arr[1]", "name = old text", "nosuch"}) {
                    SendDlgItemMessageA(dlg, 14, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(field));
                    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(4, BN_CLICKED), 0);
                    char buf[256] = "";
                    GetDlgItemTextA(dlg, 14, buf, sizeof buf);
                    answers.push_back(buf);
                }
            }
            SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(answers.size() >= 3 ? 3 : 1, BN_CLICKED), 0);
            for (int i = 0; i < 200 && IsWindow(dlg); ++i) Sleep(10);
        }
    });
    run("arr = ArrDimension(3)\narr[1] = 'one'\nname = 'Ann'\nDebug(1, 'name')\nb = 2\nc = 3\nd = 4\n");
    person.join();
    ASSERT_EQ(answers.size(), 3u) << ::testing::PrintToString(seen);
    EXPECT_EQ(answers[0], "arr[1] = \"one\"");
    EXPECT_EQ(answers[1], "name = \"Ann\"");
    EXPECT_EQ(answers[2], "nosuch = ??? Unknown Variable");
    EXPECT_EQ(intVar("d"), 4);
}

}  // namespace
