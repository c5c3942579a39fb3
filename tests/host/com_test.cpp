// COM automation objects: objects that Wine ships, and the suite's own
// in-process server (tests/fixtures/com_server.cpp), registered under
// HKEY_CLASSES_ROOT for the tests of this file and counting its live
// objects so that every test can see that no reference leaks.
#include "host_fixture.h"
#include "../../resources/resource.h"

#include <string>

namespace {

// Class id under which SetUpTestSuite registers the suite's in-process server; the ProgID key maps
// back to it.
const char *kClsid = "{7C1F4A3E-2B9D-4E61-8A57-1D3C5B7E9F01}";

class ComTest : public HostFixture {
protected:
    // Handle to the server module loaded by the test itself, through which live() reaches the
    // module's object counter.
    static HMODULE server_;

    static std::string serverPath() {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string s = path;
        // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0. In that
        // case the result is the bare file name.
        return s.substr(0, s.find_last_of("\\/") + 1) + "vorel_test_com.dll";
    }
    static void setKey(const std::string &key, const char *name, const std::string &value) {
        HKEY k;
        // The ASSERT returns only from setKey itself. The stored size counts the terminating zero,
        // and a null name writes the key's default value.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), 0);
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), (DWORD)value.size() + 1);
        RegCloseKey(k);
    }
    static void SetUpTestSuite() {
        std::string clsid = std::string("CLSID\\") + kClsid;
        // Registers the DLL path with the Apartment threading model, then the ProgID in both
        // directions, so that ObjectCreate('Vorel.TestObject') resolves to the class id and then
        // to the module. This runs once before the first test of the suite.
        setKey(clsid + "\\InprocServer32", nullptr, serverPath());
        setKey(clsid + "\\InprocServer32", "ThreadingModel", "Apartment");
        setKey(clsid + "\\ProgID", nullptr, "Vorel.TestObject");
        setKey("Vorel.TestObject\\CLSID", nullptr, kClsid);
        // The same module the engine's COM loads, for its counter.
        server_ = LoadLibraryA(serverPath().c_str());
    }
    static void TearDownTestSuite() {
        // Removes both registry trees written in SetUpTestSuite and unloads the test's own
        // reference to the module.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsid).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "Vorel.TestObject");
        if (server_) FreeLibrary(server_);
    }
    static long live() {
        using Fn = LONG(WINAPI *)();
        // Calls the server's LiveObjects export; -1 tells that the export could not be found.
        auto f = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(server_, "LiveObjects")));
        return f ? f() : -1;
    }
    // Runs `script`, asks the error box for its extra information and
    // returns that text.
    std::string extraInfoOf(const std::string &script) {
        // Dialogs that are not error boxes are answered with 1. For an error box, a click on its
        // more-information button is posted to the box, which is found by the standard dialog
        // class and its title. The answer then given is to continue.
        host().setAnswerPolicy([&](const vorel::DialogRecord &d) {
            if (d.title.rfind("Error:", 0) != 0) return 1;
            HWND dialog = FindWindowA("#32770", d.title.c_str());
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ERR_MOREINFO, BN_CLICKED), 0);
            return IDC_ERR_CONTINUE;
        });
        run(script);
        // Restores the default answers so later runs in the same test are not affected.
        host().setAnswerPolicy(nullptr);
        // Gives the text of the first dialog titled "More Error Information", or an empty string
        // if none appeared.
        for (const auto &d : last().dialogs)
            if (d.title == "More Error Information") return d.text;
        return {};
    }
};
HMODULE ComTest::server_ = nullptr;

TEST_F(ComTest, WineObjectsWithMembersPutsChainsAndCollections) {
    // The script's global t is set to the dictionary's type name before key() assigns its own t =
    // 1. The expected "VT_DISPATCH" therefore shows that a function called inside a put on a
    // chained member does not overwrite the caller's variable.
    run("d = ObjectCreate('Scripting.Dictionary')\n"
        "d.Add('a', 1)\n"
        "d.Add('b', 'two')\n"
        "d.Item('a') = 42\n"
        "n = d.Count\n"
        "a = d.Item('a')\n"
        "b = d.Item('b')\n"
        "s = ''\n"
        "ForEach k in d\n"
        "  s = s : k : ','\n"
        "Next\n"
        "keys = d.Keys()\n"
        "k1 = keys[1]\n"
        "kn = ArrInfo(keys, 1)\n"
        "t = ObjectTypeGet(d)\n"
        "fso = ObjectCreate('Scripting.FileSystemObject')\n"
        "drive = fso.GetDriveName('c:\\windows\\x.txt')\n"
        "re = ObjectCreate('VBScript.RegExp')\n"
        "re.Pattern = '^v[0-9]+$'\n"
        "hit = re.Test('v12')\n"
        "miss = re.Test('x12')\n"
        "sh = ObjectCreate('WScript.Shell')\n"
        "win = sh.ExpandEnvironmentStrings('%%WINDIR%%')\n"
        "x = ObjectCreate('MSXML2.DOMDocument')\n"
        "ok = x.loadXML('<root><item>v</item></root>')\n"
        "root = x.documentElement.firstChild.nodeName\n"
        "inner = ObjectCreate('Scripting.Dictionary')\n"
        "inner.Add('x', 1)\n"
        "outer = ObjectCreate('Scripting.Dictionary')\n"
        "outer.Add('k', 0)\n"
        "outer.Item('k') = inner\n"
        "nested = outer.Item('k').Count\n"
        "#DefineFunction key()\n"
        "  t = 1\n"
        "  Return 'k'\n"
        "#EndFunction\n"
        "outer.Item(key()) = 'by key'\n"
        "bykey = outer.Item('k')\n"
        "closed = ObjectClose(d)\n"
        "after = VarType(d)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 2);
    EXPECT_EQ(intVar("a"), 42);
    EXPECT_EQ(strVar("b"), "two");
    EXPECT_EQ(strVar("s"), "a,b,");
    EXPECT_EQ(strVar("k1"), "b");
    EXPECT_EQ(intVar("kn"), 2);
    EXPECT_EQ(strVar("t"), "VT_DISPATCH");
    EXPECT_EQ(strVar("drive"), "c:");
    // A true COM boolean arrives as -1 and false as 0.
    EXPECT_EQ(intVar("hit"), -1);
    EXPECT_EQ(intVar("miss"), 0);
    EXPECT_NE(strVar("win").find(":\\"), std::string::npos);
    EXPECT_EQ(strVar("root"), "item");
    EXPECT_EQ(intVar("nested"), 1);
    EXPECT_EQ(strVar("bykey"), "by key");
    EXPECT_EQ(intVar("closed"), 1);
    EXPECT_EQ(intVar("after"), 1);
}

TEST_F(ComTest, VariantsBecomePlainValues) {
    // Each expression is evaluated after the prelude that creates the test object. o.Grid is a 3
    // by 2 array whose elements [2, 1] and [0, 1] must read 23 and 21.
    ints({{"o.Value", 0}, {"o.Err", (int32_t)0x80004005}, {"o.Value + 1", 1}, {"o.Grid[2, 1]", 23},
          {"o.Grid[0, 1]", 21}, {"ArrInfo(o.Grid, 1)", 3}, {"ArrInfo(o.Grid, 2)", 2}},
         "o = ObjectCreate('Vorel.TestObject')\n");
    floats({{"o.Big", 3000000000.0}, {"o.Half", 2.5}, {"o.Half * 2", 5.0}},
           "o = ObjectCreate('Vorel.TestObject')\n");
    strings({{"o.Nothing", ""}, {"StrCat('[', o.Nothing, ']')", "[]"}, {"o.Value : ''", "0"}},
            "o = ObjectCreate('Vorel.TestObject')\n");
    run("o = ObjectCreate('Vorel.TestObject')\nw = o.When\nn = 'x' : ObjectType('I2', 7)\nu = ObjectType('VT_UI1', 200)\n"
        "tu = ObjectTypeGet(u)\nb = ObjectType('BOOL', 1)\ntb = ObjectTypeGet(b)\nbv = b + 0\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    // The date value o.When arrives as text, so the test only looks for its year within it.
    EXPECT_NE(strVar("w").find("2024"), std::string::npos) << strVar("w");
    EXPECT_EQ(strVar("n"), "x7");
    EXPECT_EQ(strVar("tu"), "VT_UI1");
    EXPECT_EQ(strVar("tb"), "VT_BOOL");
    // A BOOL made from 1 adds as -1, the COM value of true.
    EXPECT_EQ(intVar("bv"), -1);
    // A new engine releases every object the old one held, so the server's counter must return to
    // zero.
    freshEngine();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, ChainsPutsAndReferences) {
    // Each step of the chain makes a new child whose Value is 0, so c is 0. p, q and all
    // intermediate objects must be released by the end of the run.
    run("o = ObjectCreate('Vorel.TestObject')\n"
        "o.Value = 7\n"
        "c = o.Child.Child.Child.Value\n"
        "during = 0\n"
        "p = o\n"
        "v = p.Value\n"
        "Drop(p)\n"
        "q = o.Child\n"
        "q.Value = 5\n"
        "qv = q.Value\n"
        "ObjectClose(q)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("c"), 0);
    EXPECT_EQ(intVar("v"), 7);
    EXPECT_EQ(intVar("qv"), 5);
    EXPECT_EQ(live(), 1);  // only o: every intermediate object went
    run("ObjectClose(o)\n");
    EXPECT_EQ(live(), 0);
    // Locals go with their function; a returned object lives on in its
    // variable until that is given something else.
    run("#DefineFunction make(keep)\n"
        "  t = ObjectCreate('Vorel.TestObject')\n"
        "  u = t.Child\n"
        "  If keep Then Return t\n"
        "  Return 0\n"
        "#EndFunction\n"
        "r = make(0)\n"
        "gone = 0\n"
        "k = make(1)\n"
        "a = ArrDimension(2)\n"
        "a[0] = k\n"
        "ta = ObjectTypeGet(a[0])\n"
        "tk = ObjectTypeGet(k)\n"
        "tr = ObjectTypeGet(r)\n"
        "k = 1\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("ta"), "VT_DISPATCH");
    EXPECT_EQ(strVar("tk"), "VT_DISPATCH");
    EXPECT_EQ(strVar("tr"), "");
    EXPECT_EQ(live(), 1);  // the array element
    // Replacing the last reference, the array element, releases the object.
    run("a[0] = 0\n");
    EXPECT_EQ(live(), 0);
    // Objects held in variables and arrays go when the engine ends.
    run("o = ObjectCreate('Vorel.TestObject')\na = ArrDimension(2)\na[0] = o.Child\na[1] = o\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(live(), 2);
    freshEngine();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, ForEachAndCollectionFunctions) {
    // With Count 5 the loop adds 1 through 5, giving 15. The second loop breaks at 3 after adding
    // 1 + 2. With Count 0 the body never runs. With Count 2 the enumerator yields 1 and 2, then 0
    // for every call past the end.
    run("o = ObjectCreate('Vorel.TestObject')\n"
        "o.Count = 5\n"
        "sum = 0\n"
        "ForEach i in o\n"
        "  sum = sum + i\n"
        "Next\n"
        "part = 0\n"
        "ForEach i in o\n"
        "  If i == 3 Then Break\n"
        "  part = part + i\n"
        "Next\n"
        "o.Count = 0\n"
        "none = 0\n"
        "ForEach i in o\n"
        "  none = none + 1\n"
        "Next\n"
        "o.Count = 2\n"
        "e = ObjectCollectionOpen(o)\n"
        "n1 = ObjectCollectionNext(e)\n"
        "n2 = ObjectCollectionNext(e)\n"
        "n3 = ObjectCollectionNext(e)\n"
        "n4 = ObjectCollectionNext(e)\n"
        "closed = ObjectCollectionClose(e)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("sum"), 15);
    EXPECT_EQ(intVar("part"), 3);
    EXPECT_EQ(intVar("none"), 0);
    EXPECT_EQ(intVar("n1"), 1);
    EXPECT_EQ(intVar("n2"), 2);
    EXPECT_EQ(intVar("n3"), 0);
    EXPECT_EQ(intVar("n4"), 0);
    EXPECT_EQ(intVar("closed"), 1);
    run("ObjectClose(o)\n");
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, EventsCallUserDefinedFunctions) {
    // Fire(3) calls OnPing at once with "now", and Later(30) calls it during TimeDelay with
    // "later". That makes got = 3 + 30 = 33. After the removal, Fire(100) reaches no handler. The
    // lower-case name 'ping' is accepted with the one-parameter function.
    run("#DefineSubroutine OnPing(n, text)\n"
        "  got = got + n\n"
        "  said = said : text : ';'\n"
        "#EndSubroutine\n"
        "#DefineFunction OnPingShort(n)\n"
        "#EndFunction\n"
        "#DefineFunction TooMany(a, b, c)\n"
        "#EndFunction\n"
        "got = 0\n"
        "said = ''\n"
        "o = ObjectCreate('Vorel.TestObject')\n"
        "added = ObjectEventAdd(o, 'Ping', 'OnPing')\n"
        "o.Fire(3)\n"
        "o.Later(30)\n"
        "TimeDelay(1)\n"
        "removed = ObjectEventRemove(o, 'Ping')\n"
        "o.Fire(100)\n"
        "short = ObjectEventAdd(o, 'ping', 'OnPingShort')\n"
        "ObjectEventRemove(o, 'Ping')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("added"), 1);
    EXPECT_EQ(intVar("removed"), 1);
    EXPECT_EQ(intVar("short"), 1);
    EXPECT_EQ(intVar("got"), 33);
    EXPECT_EQ(strVar("said"), "now;later;");
    run("ObjectClose(o)\n");
    EXPECT_EQ(live(), 0);
    // Closing an object closes its connection, which held it.
    run("o = ObjectCreate('Vorel.TestObject')\nObjectEventAdd(o, 'Ping', 'OnPing')\nObjectClose(o)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, Errors) {
    const std::string o = "o = ObjectCreate('Vorel.TestObject')\n";
    // Each script runs after the line that creates o and must end with the error given beside it.
    fails({{"x = o.NoSuchMember", 1258},
           {"x = o.Fail('boom')", 1261},
           {"x = o.SixDims", 1726},
           {"x = o.Fire('abc')", 1257},
           {"y = 5\nx = y.Value", 3131},
           {"x = nosuch.Value", 3051},
           {"x = ObjectCreate('No.Such.Class')", 1727},
           {"x = ObjectClose(5)", 3130},
           {"x = ObjectCollectionNext(5)", 1795},
           {"x = ObjectCollectionOpen(ObjectCreate('Scripting.FileSystemObject'))", 1269},
           {"x = ObjectType('BOGUS', 1)", 1702},
           {"x = ObjectType('I4', 'abc')", 1703},
           {"x = ObjectType('UI1', 300)", 1703},
           {"x = ObjectConstToArray(o)", 1750},
           {"x = ObjectEventAdd(o, 'Ping', 'nosuch')", 1751},
           {"#DefineFunction f()\n#EndFunction\nx = ObjectEventAdd(ObjectCreate('Scripting.Dictionary'), 'Ping', 'f')", 1752},
           {"#DefineFunction f()\n#EndFunction\nx = ObjectEventAdd(o, 'Nope', 'f')", 1753},
           {"#DefineFunction f(a, b, c)\n#EndFunction\nx = ObjectEventAdd(o, 'Ping', 'f')", 1756},
           {"x = ObjectClrNew('System.Object')", 1845},
           {"ForEach i in 5\nNext", 3729},
           {"x = o.Value = 5", 3069},
           {"x = ObjectCreate('Vorel.TestObject', 'licence')", 1298},
           {"If o.Value = 5 Then x = 1", 3069}},
          o);
    // The extra information is read through real error boxes, so these checks need a display.
    if (vorel_test::haveDisplay()) {
        // The exception's source and description, under their heading.
        std::string info = extraInfoOf(o + "x = o.Fail('the reason')\n");
        EXPECT_EQ(last().finalError, 1261);
        EXPECT_NE(info.find("COM/CLR Exception"), std::string::npos) << info;
        EXPECT_NE(info.find("VorelTest"), std::string::npos) << info;
        EXPECT_NE(info.find("the reason"), std::string::npos) << info;
        // A failure that is no exception brings the object's error information.
        info = extraInfoOf(o + "x = o.Refuse\n");
        EXPECT_EQ(last().finalError, 1728);
        EXPECT_NE(info.find("refused by the test object"), std::string::npos) << info;
        // An exception without texts gives its code.
        info = extraInfoOf("d = ObjectCreate('Scripting.Dictionary')\nd.Add('a', 1)\nd.Add('a', 1)\n");
        EXPECT_EQ(last().finalError, 1261);
        EXPECT_NE(info.find("0x800A01C9"), std::string::npos) << info;  // the key exists already
        // A type mismatch names the argument.
        info = extraInfoOf(o + "x = o.Fire('abc')\n");
        EXPECT_EQ(last().finalError, 1257);
        // The text must contain the number of the argument whose type did not match.
        EXPECT_NE(info.find("1"), std::string::npos) << info;
    }
    freshEngine();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, BrokenObjectsAndTheArgumentLimit) {
    const std::string o = "o = ObjectCreate('Vorel.TestObject')\n";
    std::string args31, args32;
    // Builds "1, 2, ..., 31". Thirty-one arguments reach the object and are counted, while adding
    // a thirty-second must fail with 3070.
    for (int i = 1; i <= 31; ++i) args31 += (i > 1 ? ", " : "") + std::to_string(i);
    args32 = args31 + ", 32";
    ints({{"o.Args()", 0}, {"o.Args(1, 'two')", 2}, {"o.Args(" + args31 + ")", 31}}, o);
    fails({{"x = o.NullChild.Value", 1540}, {"x = o.Dead.Value", 1724}, {"x = o.Args(" + args32 + ")", 3070}}, o);
    freshEngine();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, FailuresAreDetailedInTheSettingsFile) {
    char file[MAX_PATH];
    // The settings file under the user's application-data folder, where failed COM calls are
    // recorded.
    ExpandEnvironmentStringsA("%APPDATA%\\Skelter\\Settings\\ZOBBATCH.INI", file, sizeof file);
    auto key = [&](const char *name) {
        char got[256] = "";
        // Reads one key of the COM section, with an empty string when the key or the file is
        // missing.
        GetPrivateProfileStringA("COM & CLR Sub-system", name, "", got, sizeof got, file);
        return std::string(got);
    };
    struct Case { const char *script; int error; const char *function, *code; } cases[] = {
        {"x = o.NoSuchMember", 1258, "InvokeMember", "6 (0x80020006)"},
        {"x = o.Fail('why')", 1261, "InvokeMember", "9 (0x80020009)"},
        {"x = ObjectCreate('No.Such.Class')", 1727, "CComObjectAg::MakeObject", "499 (0x800401F3)"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        freshEngine();
        // Each case starts from a new engine; the file must then name the failing function and the
        // error code written for that case.
        run(std::string("o = ObjectCreate('Vorel.TestObject')\n") + k.script + "\n");
        EXPECT_EQ(last().finalError, k.error);
        EXPECT_EQ(key("Function"), k.function);
        EXPECT_EQ(key("ErrorCode"), k.code);
    }
}

TEST_F(ComTest, EventsOutsideARunAreLetGo) {
    run("#DefineSubroutine OnPing(n, text)\n"
        "  got = got + n\n"
        "#EndSubroutine\n"
        "got = 0\n"
        "o = ObjectCreate('Vorel.TestObject')\n"
        "ObjectEventAdd(o, 'Ping', 'OnPing')\n"
        "o.Later(10)\n");
    // Later(10) is still pending when this run ends.
    ASSERT_TRUE(last().ok()) << last().finalError;
    // The timer fires here, between runs, while the test pumps.
    for (int i = 0; i < 20; ++i) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        Sleep(10);
    }
    run("before = got\no.Fire(2)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    // The handler did not run for the event fired between runs, so before is 0. Fire(2) inside the
    // run calls it once.
    EXPECT_EQ(intVar("before"), 0);
    EXPECT_EQ(intVar("got"), 2);
    freshEngine();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, RunningObjectsAndConstants) {
    // An object of the test's own, registered as the running dictionary.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"Scripting.Dictionary", &clsid), S_OK);
    IDispatch *dict = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void **>(&dict)), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(RegisterActiveObject(dict, clsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    run("a = ObjectGet('', 'Scripting.Dictionary')\n"
        "a.Add('k', 1)\n"
        "b = ObjectOpen('Scripting.Dictionary')\n"
        "c = ObjectAccess('Scripting.Dictionary', 0)\n"
        "n = b.Count + c.Count\n"
        "fso = ObjectCreate('Scripting.FileSystemObject')\n"
        "k = ObjectConstantsGet(fso)\n"
        "r = k.ForAppending\n"
        "t = ObjectConstToArray(k)\n"
        "rows = t[0, 0]\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("n"), 2);
    EXPECT_EQ(intVar("r"), 8);
    EXPECT_GT(intVar("rows"), 0);
    // The test object is never registered as running, so reaching it as a running object fails.
    fails({{"x = ObjectGet('', '')", 1796},
           {"x = ObjectAccess('Vorel.TestObject', 0)", 1298},
           {"x = ObjectGet('', 'Vorel.TestObject')", 1298}});
    // The engine's references are released first, then the running-object registration and the
    // test's own reference, in that order, before COM is shut down for this thread.
    freshEngine();
    RevokeActiveObject(cookie, nullptr);
    dict->Release();
    CoUninitialize();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, TextBothWaysAndPathsThroughPointers) {
    // The wide character goes to the dictionary and comes back wide: w has VarType 128 and length
    // 2. count adds a third key through the pointer, so Count is 3, and *p.Item reads that key
    // back.
    run("d = ObjectCreate('Scripting.Dictionary')\n"
        "smile = ChrHexToUnicode('263A', 1)\n"
        "d.Add(smile, 'wide key')\n"
        "d.Add('ansi', smile : 'x')\n"
        "w = d.Item('ansi')\n"
        "k = d.Item(smile)\n"
        "wk = VarType(w)\n"
        "n = StrLen(w)\n"
        "#DefineFunction count(ptr)\n"
        "  *ptr.Item('added') = 1\n"
        "  Return *ptr.Count\n"
        "#EndFunction\n"
        "c = count(&d)\n"
        "p = &d\n"
        "via = *p.Item('added')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(wstrVar("w"), L"\x263Ax");
    EXPECT_EQ(strVar("k"), "wide key");
    EXPECT_EQ(intVar("wk"), 128);
    EXPECT_EQ(intVar("n"), 2);
    EXPECT_EQ(intVar("c"), 3);
    EXPECT_EQ(intVar("via"), 1);
    // A pointer to a plain number, and a name that holds no pointer, each fail with their own
    // error.
    fails({{"x = 5\np = &x\ny = *p.Count", 3131}, {"p = 'nothing'\ny = *p.Count", 3813}});
}

TEST_F(ComTest, EventsNeedAFreeStructureFrame) {
    // Each block If keeps a frame open around the call that fires the
    // event; the handler's call needs a frame of its own.
    for (int open : {99, 100}) {
        SCOPED_TRACE(open);
        freshEngine();
        // The handler needs one structure frame of its own. With 99 block Ifs open around Fire it
        // runs and got is 5. With 100 open the event is let go and got stays 0, while the run
        // still succeeds.
        std::string script = "#DefineSubroutine OnPing(n)\n  got = got + n\n#EndSubroutine\n"
                             "got = 0\no = ObjectCreate('Vorel.TestObject')\nObjectEventAdd(o, 'Ping', 'OnPing')\n";
        for (int i = 0; i < open; ++i) script += "If 1 Then\n";
        script += "o.Fire(5)\n";
        for (int i = 0; i < open; ++i) script += "EndIf\n";
        run(script);
        ASSERT_TRUE(last().ok()) << last().finalError;
        EXPECT_EQ(intVar("got"), open == 99 ? 5 : 0);
    }
    freshEngine();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, ArraysGoToObjectsAndComeBack) {
    // The test object reports each array it receives as "type|dimensions". The 3 by 2 script array
    // arrives as 2x3, and Echo returns it with the script shape and values intact, including the
    // text element.
    run("o = ObjectCreate('Vorel.TestObject')\n"
        "a = ArrDimension(3, 2)\n"
        "For i = 0 to 2\n"
        "  For j = 0 to 1\n"
        "    a[i, j] = i * 10 + j\n"
        "  Next\n"
        "Next\n"
        "a[2, 1] = 'text'\n"
        "shape = o.Shape(a)\n"
        "b = o.Echo(a)\n"
        "d1 = ArrInfo(b, 1)\n"
        "d2 = ArrInfo(b, 2)\n"
        "e = b[1, 1]\n"
        "t = b[2, 1]\n"
        "v = ObjectType('ARRAY|VARIANT', a)\n"
        "tv = ObjectTypeGet(v)\n"
        "vshape = o.Shape(v)\n"
        "one = ArrDimension(4)\n"
        "oneshape = o.Shape(one)\n"
        "same = o.Echo('plain')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("shape"), "12|2x3");  // VT_VARIANT; the last script dimension first
    EXPECT_EQ(intVar("d1"), 3);
    EXPECT_EQ(intVar("d2"), 2);
    EXPECT_EQ(intVar("e"), 11);
    EXPECT_EQ(strVar("t"), "text");
    EXPECT_EQ(strVar("tv"), "VT_ARRAY|VT_VARIANT");
    EXPECT_EQ(strVar("vshape"), "12|2x3");
    EXPECT_EQ(strVar("oneshape"), "12|4");
    EXPECT_EQ(strVar("same"), "plain");
    // Each of these ObjectType calls fails after a one-dimensional array a is made.
    fails({{"x = ObjectType('ARRAY|I4', a)", 1703}, {"x = ObjectType('BYREF|I4', 1)", 1702},
           {"x = ObjectType('ARRAY|VARIANT', 5)", 1703}},
          "a = ArrDimension(2)\n");
    freshEngine();
    EXPECT_EQ(live(), 0);
}

TEST_F(ComTest, BinaryBuffersAsDescribed) {
    // Total reports "type|count|sum". The three bytes of 'abc' sum to 97 + 98 + 99 = 294. As
    // shorts, the three bytes make one whole element: 97 + 98 * 256 = 25185. Fill writes into the
    // buffer and sets its end of data, giving 5 bytes the first time and "hello" the second.
    run("o = ObjectCreate('Vorel.TestObject')\n"
        "b = BinaryAlloc(8)\n"
        "BinaryPokeStr(b, 0, 'abc')\n"
        "BinaryOleType(b, 101, 0, 0, 0)\n"
        "bytes = o.Total(b)\n"
        "BinaryOleType(b, 106, 0, 0, 0)\n"
        "text = o.Total(b)\n"
        "BinaryOleType(b, 102, 0, 0, 0)\n"
        "shorts = o.Total(b)\n"
        "BinaryOleType(b, 301, 0, 0, 0)\n"
        "o.Fill(b)\n"
        "filled = BinaryEodGet(b)\n"
        "fifth = BinaryPeek(b, 4)\n"
        "BinaryOleType(b, 206, 0, 0, 0)\n"
        "o.Fill(b)\n"
        "hello = BinaryPeekStr(b, 0, BinaryEodGet(b))\n"
        "a = ArrDimension(3)\n"
        "a[0] = 1\n"
        "a[1] = 2.5\n"
        "a[2] = 'x'\n"
        "v = BinaryAllocArray(a)\n"
        "BinaryOleType(v, 107, 0, 0, 0)\n"
        "variants = o.Total(v)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("bytes"), "17|3|294");
    EXPECT_EQ(strVar("text"), "8|3|294");
    EXPECT_EQ(strVar("shorts"), "2|1|25185");  // "ab" as one little-endian short
    EXPECT_EQ(intVar("filled"), 5);
    EXPECT_EQ(intVar("fifth"), 5);
    EXPECT_EQ(strVar("hello"), "hello");
    EXPECT_EQ(strVar("variants"), "12|3|1003.5");
    const std::string prelude = "o = ObjectCreate('Vorel.TestObject')\nb = BinaryAlloc(8)\n";
    // Each failing script runs after the prelude; the buffer b is 8 bytes long and has no data
    // written.
    fails({{"x = o.Total(b)", 1517},
           {"BinaryOleType(b, 207, 0, 0, 0)\nx = o.Total(b)", 1518},
           {"BinaryOleType(b, 301, 0, 0, 0)\no.FillBig(b)", 1678},
           {"BinaryOleType(b, 206, 0, 0, 0)\no.FillBig(b)", 1678},
           // A string pointer the buffer did not make is never followed.
           {"f = BinaryAlloc(16)\nBinaryPoke2(f, 0, 8)\nBinaryPoke4(f, 8, 1234)\nBinaryEodSet(f, 16)\n"
            "BinaryOleType(f, 107, 0, 0, 0)\nx = o.Total(f)",
            1518},
           {"BinaryFree(b)\nx = o.Total(b)", 3023}},
          prelude);
    freshEngine();
    EXPECT_EQ(live(), 0);
}

}  // namespace
