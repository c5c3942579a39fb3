// Extender libraries driven by scripts: AddExtender with each of its checks,
// calls of every interface kind through the sample extender, the answer
// call-backs, the status of a call and how it is reported, arrays going
// both ways, shut-down, and the host's own keywords called through the
// same interface.
#include "host_fixture.h"

#include <cstring>

namespace {

using vorel_test::binDir;

}  // namespace

class ExtenderTest : public HostFixture {
protected:
    // A copy of a sample library under another name in the test's folder.
    std::string copyOf(const std::string &dll, const std::string &name) {
        std::string to = path(name);
        EXPECT_TRUE(CopyFileA((binDir() + dll).c_str(), to.c_str(), FALSE)) << dll;
        return to;
    }
    bool boxShown(const std::string &title, const std::string &text) const {
        for (const auto &d : dialogs())
            if (d.title == title && d.text.find(text) != std::string::npos) return true;
        return false;
    }
    bool extenderDialog() const {
        for (const auto &d : dialogs())
            if (d.title.rfind("Vorel Extender Error:", 0) == 0) return true;
        return false;
    }
    std::string extenderDialogTitle() const {
        for (const auto &d : dialogs())
            if (d.title.rfind("Vorel Extender Error:", 0) == 0) return d.title;
        return {};
    }
};

TEST_F(ExtenderTest, FunctionsOfEveryResultType) {
    ints({{"AddExtender('vsample.dll')", 1},
          {"sampleadd(2, 40)", 42},
          {"SampleAdd(-2, 1)", -1},
          {"samplelen()", 9},     // the name length field was wrong
          {"samplenoop()", 1},
          {"sampleany(1, 'a', 2.5)", 3},
          {"sampleany()", 0},
          {"sampletypes(7)", 0x01},
          {"sampletypes('t')", 0x10002},
          {"sampletypes(1.5)", 0x20},
          {"samplenull(8)", 77}});  // a variant result becomes its plain value
    strings({{"SampleConcat('ab', 'cd')", "abcd"},  // enumerated with capitals
             {"sampleconcat('', '')", ""},
             {"samplerecord()", "1010,68,1,1"},
             {"samplenull(1)", ""},                 // a string result without an address
             {"samplenull(3)", "in the integer"}});
    floats({{"samplehalf(5)", 2.5}, {"samplehalf('3')", 1.5}});
    run("w = samplewide(ChrHexToUnicode('00E90041', 1))\n");
    EXPECT_EQ(wstrVar("w"), L"\u00e9A!");
    EXPECT_TRUE(var("w")->has(VK_WSTRING));
    // The instance word belongs to the extender and lasts from call to call.
    run("a = sampleinstance()\nb = sampleinstance()\n");
    EXPECT_EQ(intVar("b"), intVar("a") + 1);
}

// A trace running when a library is added names the file loaded.
TEST_F(ExtenderTest, TheTraceNamesTheLibrary) {
    run("DebugTrace(1, '" + path("t.txt") + "')\nx = 1\nAddExtender('vsample.dll')\n");
    std::string text = readBytes("t.txt"), lower;
    for (char ch : text) lower += (char)tolower((unsigned char)ch);
    EXPECT_NE(lower.find("\\vsample.dll\r\n"), std::string::npos) << text;
}

TEST_F(ExtenderTest, EntriesThatAreNotFunctions) {
    run("AddExtender('vsample.dll')\nx = samplegone()\n");
    EXPECT_EQ(last().finalError, 3472);
    // An own number of 10000 or more is skipped: the name stays unknown.
    run("x = samplebadnumber()\n");
    EXPECT_NE(last().finalError, 0);
    EXPECT_FALSE(defined("x"));
}

TEST_F(ExtenderTest, TheTableFillsUpSilentlyThenRefuses) {
    // The second load of one library adds nothing; 32 + 300 + 169 = 501.
    run("a = AddExtender('vsample.dll')\nb = AddExtender('vsample.dll')\nc = AddExtender('vsample_many.dll')\n"
        "d = AddExtender('vsample_mony.dll')\nlast = mony168()\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("b"), 1);
    EXPECT_EQ(intVar("d"), 1);
    EXPECT_EQ(intVar("last"), 168);
    run("x = mony169()\n");
    EXPECT_NE(last().finalError, 0);
    run("x = AddExtender('vsample2.dll')\n");
    EXPECT_EQ(last().finalError, 1396);
}

TEST_F(ExtenderTest, TenExtendersAndNoMore) {
    std::string script;
    for (int i = 0; i < 11; ++i) script += "r" + std::to_string(i) + " = AddExtender('" + copyOf("vsample1.dll", "one" + std::to_string(i) + ".dll") + "')\n";
    run(script);
    EXPECT_EQ(last().finalError, 1393);
    EXPECT_EQ(intVar("r9"), 1);
    EXPECT_FALSE(defined("r10"));
}

TEST_F(ExtenderTest, LoadFailures) {
    writeBytes("junk.dll", "not a library at all, just text");
    copyOf("vsample.dll", "zobnt32i.dll");
    struct Case {
        std::string script;
        long error;
        std::string box;     // text of the load-error box, "" for none
        const char *module;  // unloaded again after the failure
    } cases[] = {
        {"AddExtender('" + path("none.dll") + "')", 1394, "", nullptr},
        {"AddExtender('" + path("junk.dll") + "')", 1437, "Extender DLL is invalid.", nullptr},
        {"AddExtender('vsample_dep.dll')", 1437, "It requires one or more dependent DLL's", "vsample_dep.dll"},
        {"AddExtender('vsample_badkind.dll')", 1651, "", "vsample_badkind.dll"},
        {"AddExtender('vsample_noentry.dll')", 1395, "", "vsample_noentry.dll"},
        {"AddExtender('vsample_refuse.dll')", 1399, "The sample refuses to load", "vsample_refuse.dll"},
        {"AddExtender('vsamplew_refuse.dll')", 1399, "The sample refuses to load", "vsamplew_refuse.dll"},
        {"AddExtender('" + path("zobnt32i.dll") + "')", 1664, "", "zobnt32i.dll"},
        {"AddExtender('vsample_v3.dll', 4)", 1654, "", "vsample_v3.dll"},
        {"AddExtender('vsample1.dll', 1)", 1654, "", "vsample1.dll"},  // no query: version 0
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        freshEngine();
        run("x = " + k.script + "\nafter = 1\n");
        EXPECT_EQ(last().finalError, k.error);
        EXPECT_FALSE(defined("after"));
        if (!k.box.empty()) {
            EXPECT_TRUE(boxShown("Vorel Extender load error", k.box));
        } else {
            EXPECT_FALSE(boxShown("Vorel Extender load error", ""));
        }
        if (k.module) {
            EXPECT_EQ(GetModuleHandleA(k.module), nullptr);
        }
    }
    // The other side of each limit loads.
    freshEngine();
    run("a = AddExtender('vsample_v3.dll', 3)\nb = AddExtender('vsample1.dll', 0)\nc = AddExtender('vsample.dll', 5, 'x')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
}

TEST_F(ExtenderTest, AFailedEnumerationKeepsWhatItAdded) {
    run("x = AddExtender('vsample_enumfail.dll')\n");
    EXPECT_EQ(last().finalError, 1399);
    run("y = sampleadd(1, 2)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("y"), 3);
}

TEST_F(ExtenderTest, ShutDownUnloadsTheLibraries) {
    run("AddExtender('vsample.dll')\nAddExtender('vsample1.dll')\n");
    EXPECT_NE(GetModuleHandleA("vsample.dll"), nullptr);
    freshEngine();
    EXPECT_EQ(GetModuleHandleA("vsample.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("vsample1.dll"), nullptr);
}

// Statuses that are not reported in the extender's own dialog.
TEST_F(ExtenderTest, PlainStatuses) {
    fails({{"x = samplestatus(-4)", 3210},
           {"x = samplestatus(-5)", 9999},
           {"x = samplestatus(-6)", 9012},
           {"x = samplestatus(-7)", 1643},
           {"x = samplenull(0)", 3210},   // no result record
           {"x = samplenull(2)", 3210},   // a services record the engine never made
           {"x = samplenull(5)", 3210}},  // an engine-made object as result
          "AddExtender('vsample.dll')\n");
    EXPECT_FALSE(extenderDialog());
    run("AddExtender('vsample.dll')\nx = samplestatus(5)\n");
    EXPECT_EQ(intVar("x"), 0);  // a status without a result leaves 0
}

TEST_F(ExtenderTest, FailuresAreReportedWithTheirNumber) {
    struct Case {
        std::string call;
        long error;
        std::string title;
    } cases[] = {
        {"samplefail(-1, '123: a minor one')", 9014, "Vorel Extender Error:  123: a minor one"},
        {"samplefail(-3, 'no number here')", 9014, "Vorel Extender Error:  no number here"},
        {"samplestatus(-9)", 9014, "Vorel Extender Error:  "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.call);
        freshEngine();
        run("AddExtender('vsample.dll')\nx = " + k.call + "\nafter = 1\n");
        EXPECT_EQ(last().finalError, k.error);
        EXPECT_FALSE(defined("after"));
        EXPECT_EQ(extenderDialogTitle(), k.title);
    }
    // Under @NOTIFY a moderate failure offers to go on: the script goes on.
    freshEngine();
    run("AddExtender('vsample.dll')\nErrorMode(@NOTIFY)\nx = samplefail(-2, '7: go on')\nafter = 1\n");
    EXPECT_TRUE(extenderDialog());
    EXPECT_EQ(intVar("after"), 1);
}

// The real error code reaches LastError under @OFF and in a handler.
TEST_F(ExtenderTest, TheRealCodeOnEveryPath) {
    run("AddExtender('vsample.dll')\nErrorMode(@OFF)\nx = samplefail(-1, '123:bad')\na = LastError()\n"
        "x = samplenull(7)\nb = LastError()\nx = samplenull(4)\nc = LastError()\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 123);
    EXPECT_EQ(intVar("b"), 999);
    EXPECT_EQ(intVar("c"), 55);  // a 3000-character text, clamped
    EXPECT_FALSE(extenderDialog());
    freshEngine();
    run("AddExtender('vsample.dll')\nIntControl(73, 1, 0, '')\nx = samplefail(-3, '321: severe')\nexit\n"
        ":SKERRORHANDLER\ncode = LastError()\n");
    EXPECT_EQ(intVar("code"), 321);
    EXPECT_FALSE(extenderDialog());
}

TEST_F(ExtenderTest, UnattendedFailuresAreWrittenNotShown) {
    host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1);
    bool box = false, error = false;
    run("AddExtender('vsample_refuse.dll')\n");
    EXPECT_EQ(last().finalError, 1399);
    for (const auto &n : last().notifications)
        if (n.text.find("The sample refuses to load") != std::string::npos) box = true;
    run("AddExtender('vsample.dll')\nx = samplefail(-3, '44: written')\n");
    EXPECT_TRUE(last().dialogs.empty());
    for (const auto &n : last().notifications)
        if (n.text.find("error 44") != std::string::npos) error = true;
    EXPECT_TRUE(box);
    EXPECT_TRUE(error);
}

TEST_F(ExtenderTest, ArraysBothWays) {
    run("AddExtender('vsample.dll')\n"
        "a = ArrDimension(3)\nn = samplearrfill(a, 10)\na0 = a[0]\na2 = a[2]\n"
        "m = samplemakearr(4)\nm3 = m[3]\nd = sampledescribe(m)\n"
        "k = 0\ns = samplemakekeep('k')\ndk = sampledescribe(k)\n"
        "b = samplereturnvar('a')\nDrop(a)\nb1 = b[1]\n"
        "sw = samplearrswap(b, 2)\nb0 = b[0]\nb2 = b[2]\n"
        "i = samplearrinit(m, 5)\nm0 = m[0]\nf = samplearrfree()\n"
        "g = samplearrget(m, 1, 9)\nh = samplearrget(m, 1, 2)\n"
        "del = samplearrdel(m, 0)\nmdel = VarType(m[0])\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 3);
    EXPECT_EQ(intVar("a0"), 10);
    EXPECT_EQ(intVar("a2"), 12);
    EXPECT_EQ(intVar("m3"), 9);
    EXPECT_EQ(strVar("d"), "0:1:4,0:4");
    EXPECT_EQ(intVar("s"), 0);
    EXPECT_EQ(strVar("dk"), "0:2:2,2:4");
    EXPECT_EQ(intVar("b1"), 11);  // the array outlives the variable it came from
    EXPECT_EQ(intVar("sw"), 0);
    EXPECT_EQ(intVar("b0"), 12);
    EXPECT_EQ(intVar("b2"), 10);
    EXPECT_EQ(intVar("i"), 0);
    EXPECT_EQ(intVar("m0"), 5);
    EXPECT_EQ(intVar("f"), 0);     // made (0), freed (0), type cleared (0)
    EXPECT_EQ(intVar("g"), 1008);  // subscript out of range
    EXPECT_EQ(intVar("h"), 5);
    EXPECT_EQ(intVar("del"), 0);
    EXPECT_EQ(intVar("mdel"), 0);
}

TEST_F(ExtenderTest, ArrayStringConversions) {
    run("AddExtender('vsample.dll')\na = ArrDimension(2)\na[0] = 'abc'\na[1] = ChrHexToUnicode('00E9', 1)\n"
        "u = samplearrconv(a, 1)\nt0 = VarType(a[0])\nv = samplearrconv(a, 0)\nt1 = VarType(a[1])\nx1 = a[1]\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("u"), 0);
    EXPECT_EQ(intVar("v"), 0);
    EXPECT_EQ(intVar("t0"), 128);  // UTF-16 after the first conversion
    EXPECT_EQ(intVar("t1"), 2);    // ANSI after the second
    EXPECT_EQ(wstrVar("x1"), L"\u00e9");
}

TEST_F(ExtenderTest, VariablesThroughTheServices) {
    run("AddExtender('vsample.dll')\ns = 'text'\nw = ChrHexToUnicode('00E9', 1)\nf = 1.5\nn = 7\n"
        "a = samplevarset('newvar', 42)\nb = samplevarset('str', 'x')\n"
        "c = samplevarset('" + std::string(31, 'v') + "', 1)\n"
        "g1 = samplevarget('s', 1)\ng4 = samplevarget('w', 4)\ng5 = samplevarget('w', 5)\ngn = samplevarget('n', 1)\n"
        "gf = samplevarget('F', 1)\nmissing = samplevarget('nothere', 1)\nbad = samplevarget('s', 9)\n"
        "gw = samplevarw('S', 1)\np = samplevarset(&n, 99)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("a"), 0);
    EXPECT_EQ(intVar("newvar"), 42);
    EXPECT_EQ(intVar("b"), 16);  // the argument's text lives in the engine's own memory
    EXPECT_EQ(intVar("c"), 3);   // only variable pointers may be longer than a name
    EXPECT_EQ(strVar("g1"), "text");
    EXPECT_EQ(wstrVar("g4"), L"\u00e9");
    EXPECT_TRUE(var("g5")->has(VK_WSTRING));
    EXPECT_EQ(intVar("gn"), 7);
    EXPECT_DOUBLE_EQ(floatVar("gf"), 1.5);
    EXPECT_EQ(intVar("missing"), 1007);
    EXPECT_EQ(intVar("bad"), 1012);
    EXPECT_EQ(strVar("gw"), "text");
    EXPECT_EQ(intVar("p"), 0);
    EXPECT_EQ(intVar("n"), 99);
    // Inside a function: its own variables by name, and a pointer from
    // there into the main script's variables.
    run("#DefineFunction f(ptr)\nloc = 1\nr = samplevarset('loc', 5)\ng = samplevarget('loc', 1)\n"
        "q = samplevarset(ptr, 6)\nReturn loc * 100 + g * 10 + r + q\n#EndFunction\nmain = 0\nx = f(&main)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("x"), 550);
    EXPECT_EQ(intVar("main"), 6);
}

// Requests of DLLServices made from inside an extender call; the script's
// error number survives them, and request 13 raises one.
TEST_F(ExtenderTest, ServiceRequestsFromAnExtender) {
    run("AddExtender('vsample.dll')\nbuf = BinaryAlloc(4)\n"
        "c1 = samplebufcopy(buf, 'ab')\ne1 = BinaryEodGet(buf)\nc2 = samplebufcopy(buf, 'abcdef')\ne2 = BinaryEodGet(buf)\n"
        "t = sampleservice(54, '', '')\n"
        "arr = ArrDimension(2)\nr46 = sampleservice(46, 'arr', '', 0, 0)\nok = 1\n"
        "off = sampleservice(42, 'kept', '')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("c1"), 1);
    EXPECT_EQ(intVar("e1"), 2);
    EXPECT_EQ(intVar("c2"), 0);  // cut to the buffer's size
    EXPECT_EQ(intVar("e2"), 4);
    EXPECT_EQ(intVar("t"), 0);
    EXPECT_EQ(intVar("r46"), 0);  // refused; its error stays inside the request
    EXPECT_EQ(intVar("ok"), 1);
    EXPECT_GT(intVar("off"), 0);
    run("AddExtender('vsample.dll')\nx = sampleservice(13, '', '', 1213)\nafter = 1\n");
    EXPECT_EQ(last().finalError, 1213);
    EXPECT_FALSE(defined("after"));
}

TEST_F(ExtenderTest, DisablingBuiltins) {
    run("AddExtender('vsample.dll')\n"
        "a = sampleservice(24, 'strlen|strcat', '|', 0)\nx = StrCat('a', 'b')\n");
    EXPECT_EQ(last().finalError, 3472);
    EXPECT_EQ(intVar("a"), 1);
    run("b = sampleservice(24, 'strcat||nosuchfunction', '|', 1)\ny = StrCat('a', 'b')\nc = sampleservice(24, 'if', '|', 0)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("b"), 0);  // one name was not found
    EXPECT_EQ(strVar("y"), "ab");
    EXPECT_EQ(intVar("c"), 0);  // only functions can be disabled
    // Another engine of the process is not affected.
    run("z = StrLen('abc')\n");
    EXPECT_EQ(last().finalError, 3472);
    freshEngine();
    run("z = StrLen('abc')\n");
    EXPECT_EQ(intVar("z"), 3);
}

TEST_F(ExtenderTest, ArgumentRecordsOfKindTwo) {
    ints({{"AddExtender(ChrStringToUnicode('vsample2.dll'))", 1}, {"twosum(40, 2)", 42}, {"twotype(ChrHexToUnicode('00E9', 1))", 2}});
    strings({{"twocat('a', 'b')", "ab"}});
    floats({{"twofloat(1.25)", 2.5}});
    run("a = ArrDimension(3)\na[0] = 4\na[1] = 'keep'\na[2] = ChrHexToUnicode('0073', 1)\nn = twoarr(a)\n"
        "x0 = a[0]\nx1 = a[1]\nx2 = a[2]\nt1 = VarType(a[1])\n"
        "b = ArrDimension(2)\nb[0] = 5\nb[1] = 6\nbad = twoarrbad(b)\ny0 = b[0]\ny1 = b[1]\n"
        "m = twomake(3)\nm2 = m[2]\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 3);
    EXPECT_EQ(intVar("x0"), 40);
    EXPECT_EQ(strVar("x1"), "keep");
    EXPECT_EQ(strVar("x2"), "s!");  // a UTF-16 element went as ANSI and came back changed
    EXPECT_EQ(intVar("y0"), 5);     // an array type given back is refused
    EXPECT_EQ(strVar("y1"), "x");
    EXPECT_EQ(intVar("m2"), 102);
    fails({{"x = twobadmake()", 1643}, {"big = ArrDimension(70000)\nx = twoarr(big)", 1730}},
          "AddExtender('vsample2.dll')\n");
}

TEST_F(ExtenderTest, LegacyAndUnicodeKinds) {
    ints({{"AddExtender('vsample1.dll')", 1}, {"AddExtender('vsamplew.dll')", 1}, {"oneint()", 42}, {"widesum(1, 2)", 3}});
    strings({{"onecat('a', 'b', 'c')", "abc"}, {"wideecho('abc')", "w:abc"}});
    floats({{"onefloat()", 2.5}});
    run("ErrorMode(@OFF)\nx = onefail()\ncode = LastError()\nw = wideecho(ChrHexToUnicode('00E9', 1))\n");
    EXPECT_EQ(intVar("code"), 77);
    EXPECT_EQ(wstrVar("w"), L"w:\u00e9");
    EXPECT_TRUE(var("w")->has(VK_WSTRING));
}

// The host's keywords are called as interface kind 4: arguments, answer
// call-back and services record, and the status mapped as an extender's.
TEST_F(ExtenderTest, HostKeywordsUseTheInterface) {
    VorelKeyword add{}, fail{}, raw{};
    auto set = [](VorelKeyword &k, const char *name, uint32_t mask, uint32_t count) {
        k.kind = 2;
        k.maskLow = mask;
        k.count = count;
        std::strcpy(k.name, name);
        k.nameLen = static_cast<uint16_t>(std::strlen(name));
    };
    set(add, "hostadd", 0x10, 2);  // (integer, ANSI string)
    set(fail, "hostfail", 0, 0);
    set(raw, "hostraw", 0, 0);
    host().setKeywords({add, fail, raw});
    host().setKeywordHandler([](const vorel::HostKeywordCall &c) -> long {
        auto *svc = static_cast<VorelExtServices *>(c.services);
        auto answer = reinterpret_cast<VorelExtAnswer>(c.answer);
        if (!svc || !answer || svc->size != 68 || svc->version != 1010) return -3;
        const auto *args = static_cast<const VorelExtValue *>(c.args);
        VorelExtValue r{};
        if (c.func == 0) {
            std::string s = reinterpret_cast<const char *>(args[1].addr);
            r.type = VK_INT;
            r.i = args[0].i + static_cast<int>(s.size()) + c.argc * 100;
            return answer(0, 0, svc, &r);
        }
        if (c.func == 1) {
            r.addr = reinterpret_cast<uintptr_t>("321: the host says no");
            return answer(-1, 0, svc, &r);
        }
        auto *out = static_cast<VorelExtValue *>(c.result);
        out->type = VK_STRING;
        out->addr = reinterpret_cast<uintptr_t>("written");
        return 0;
    });
    run("x = hostadd(5, 'abc')\nErrorMode(@OFF)\ny = hostfail()\ncode = LastError()\nz = hostraw()\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("x"), 208);
    EXPECT_EQ(intVar("code"), 321);
    EXPECT_EQ(strVar("z"), "written");
}
