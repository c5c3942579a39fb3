// Script dialogs (Dialog and the requests of its procedure) and the
// prompts. Definition errors run unattended, without any window; the
// dialogs themselves are shown under the test display and driven as a
// person would drive them: the test host fills their controls, presses
// their buttons and reads the results back.
#include <map>
#include <set>

#include "dialog_shots.h"
#include "host_fixture.h"

namespace {

// A dialog definition as script lines: NAME's variables, then its controls.
std::string defineDialog(const std::string &name, const std::vector<std::string> &controls,
                         const std::string &format = "ZOBDLGED,6.2", const std::string &extra = "") {
    // Builds Format, Caption "Title of NAME", X=10, Y=10, Width=200, Height=120 and NumControls
    // from the list's size. extra comes next, then one NAMEnnn line per control. For example, name
    // "d" with two controls gives d001 and d002.
    std::string s = name + "Format = '" + format + "'\n" + name + "Caption = 'Title of " + name + "'\n" + name +
                    "X = 10\n" + name + "Y = 10\n" + name + "Width = 200\n" + name + "Height = 120\n" + name +
                    "NumControls = " + std::to_string(controls.size()) + "\n" + extra;
    for (size_t i = 0; i < controls.size(); ++i) {
        char n[8];
        // Control numbers are three digits, zero-padded: control 1 is "001", so the first control
        // of "d" is d001.
        snprintf(n, sizeof n, "%03d", static_cast<int>(i + 1));
        // Back quotes delimit the control text, so double quotes inside it reach the script
        // unchanged.
        s += name + n + " = `" + controls[i] + "`\n";
    }
    return s;
}

// Push button named OkButton, value 1, at 130,100, which lies inside the 200x120 dialog that
// defineDialog makes.
const char kOk[] = R"(130,100,30,14,PUSHBUTTON,"OkButton",DEFAULT,"OK",1,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT)";

// The number of the error reported in an unattended run (an error inside a
// function reaches the caller as 9015; its report names the real one).
long errorCode(const vorel::RunResult &r) {
    // Takes the first error-text notification containing ": error " and parses the number that
    // follows it. Without such a notification it falls back to the run's final error.
    for (const auto &n : r.notifications)
        if (n.func == VOREL_NOTE_ERROR_TEXT) {
            size_t at = n.text.find(": error ");
            if (at != std::string::npos) return atol(n.text.c_str() + at + 8);
        }
    return r.finalError;
}

class DialogDefinitionTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Unattended mode: Dialog and the prompts open no window and answer with their defaults,
        // so this fixture needs no display.
        host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1, 0);
    }
};

// Every definition error stops Dialog before a window exists, names the
// variable and leaves the variables as they were.
TEST_F(DialogDefinitionTest, EveryDefinitionErrorHasItsNumber) {
    const std::string pb = kOk;
    // A dialog "d" whose first control is the one under test and whose second is the OK button.
    auto one = [&](const std::string &ctl) { return defineDialog("d", {ctl, pb}); };
    struct Case {
        const char *what;
        std::string script;
        long error;
    };
    // Each entry is a description, a script and the error number expected. Several limits sit next
    // to the value that passes in LimitsThatPass.
    const std::vector<Case> cases = {
        {"name of 20 characters", "abcdefghijabcdefghijFormat = 'ZOBDLGED,6.2'\nr = Dialog('abcdefghijabcdefghij')\n", 3218},
        {"name of 19 characters reads its variables", "r = Dialog('abcdefghijabcdefghi')\n", 3219},
        {"19 characters plus NumControls inside a function: never a cut name",
         "#DefineFunction f()\nReturn Dialog('abcdefghijklmno')\n#EndFunction\nr = f()\n", 3055},
        {"14 characters inside a function read", "#DefineFunction f()\nReturn Dialog('abcdefghijklmn')\n#EndFunction\nr = f()\n", 3219},
        {"no format", "r = Dialog('d')\n", 3219},
        {"format not supported", defineDialog("d", {pb}, "ZOBDLGED,6.3") + "r = Dialog('d')\n", 3220},
        {"no width", defineDialog("d", {pb}) + "Drop(dWidth)\nr = Dialog('d')\n", 3221},
        {"negative height", defineDialog("d", {pb}) + "dHeight = -1\nr = Dialog('d')\n", 3221},
        {"x below -1", defineDialog("d", {pb}) + "dX = -2\nr = Dialog('d')\n", 3221},
        {"no control count", defineDialog("d", {pb}) + "Drop(dNumControls)\nr = Dialog('d')\n", 3968},
        {"bad font", defineDialog("d", {pb}) + "dFont = 'Arial|0'\nr = Dialog('d')\n", 3941},
        {"bad text colour", defineDialog("d", {pb}) + "dTextColor = '1|2'\nr = Dialog('d')\n", 3943},
        {"two background colours", defineDialog("d", {pb}) + "dBackground = '1|2|3,4|5|6'\nr = Dialog('d')\n", 3969},
        {"two background images", defineDialog("d", {pb}) + "dBackground = 'a.bmp,b.bmp'\nr = Dialog('d')\n", 3969},
        {"bad background colour", defineDialog("d", {pb}) + "dBackground = '256|0|0'\nr = Dialog('d')\n", 3970},
        {"background image missing", defineDialog("d", {pb}) + "dBackground = 'C:\\no\\such.bmp,1|2|3'\nr = Dialog('d')\n", 3945},
        {"minimum width above the width", defineDialog("d", {pb}) + "dMinWidth = 201\nr = Dialog('d')\n", 3226},
        {"minimum height below 0", defineDialog("d", {pb}) + "dMinHeight = -1\nr = Dialog('d')\n", 3226},
        {"control missing", defineDialog("d", {pb}) + "Drop(d001)\nr = Dialog('d')\n", 3222},
        {"four items", one("1,2,3,4") + "r = Dialog('d')\n", 3951},
        {"bad type", one("1,2,3,4,BUTTON,n,DEFAULT") + "r = Dialog('d')\n", 3223},
        {"menu bar in format 6.1", defineDialog("d", {"1,2,3,4,MENUBAR"}, "ZOBDLGED,6.1") + "r = Dialog('d')\n", 3223},
        {"bad size", one("1,2,x,4,STATICTEXT,n,DEFAULT,\"t\"") + "r = Dialog('d')\n", 3959},
        {"negative position", one("-1,2,3,4,STATICTEXT,n,DEFAULT,\"t\"") + "r = Dialog('d')\n", 3959},
        {"name missing", one("1,2,3,4,STATICTEXT,\"\",DEFAULT,\"t\"") + "r = Dialog('d')\n", 3982},
        {"name of 31 characters", one("1,2,3,4,STATICTEXT,abcdefghijabcdefghijabcdefghij1,DEFAULT,\"t\"") + "r = Dialog('d')\n", 3983},
        {"no variable for an edit box", one("1,2,3,4,EDITBOX,n") + "r = Dialog('d')\n", 3951},
        {"bad variable name", one("1,2,3,4,EDITBOX,n,1abc") + "r = Dialog('d')\n", 3957},
        {"variable on a push button", one("1,2,3,4,PUSHBUTTON,n,v,\"x\",2") + "r = Dialog('d')\n", 3946},
        {"text on an edit box", one("1,2,3,4,EDITBOX,n,v,\"x\"") + "r = Dialog('d')\n", 3953},
        {"value on a static text", one("1,2,3,4,STATICTEXT,n,DEFAULT,\"x\",5") + "r = Dialog('d')\n", 3947},
        {"value not a number", one("1,2,3,4,PUSHBUTTON,n,DEFAULT,\"x\",two") + "r = Dialog('d')\n", 3958},
        {"radio button value 0", one("1,2,3,4,RADIOBUTTON,n,v,\"x\",0") + "r = Dialog('d')\n", 3224},
        {"check box value 0", one("1,2,3,4,CHECKBOX,n,v,\"x\",0") + "r = Dialog('d')\n", 3224},
        {"bad tab order", one("1,2,3,4,STATICTEXT,n,DEFAULT,\"x\",DEFAULT,first") + "r = Dialog('d')\n", 3971},
        {"bad style", one("1,2,3,4,STATICTEXT,n,DEFAULT,\"x\",DEFAULT,1,-4") + "r = Dialog('d')\n", 3972},
        {"bad font", one("1,2,3,4,STATICTEXT,n,DEFAULT,\"x\",DEFAULT,1,0,\"|8\"") + "r = Dialog('d')\n", 3954},
        {"font on a calendar", one("1,2,3,4,CALENDAR,n,v,DEFAULT,DEFAULT,1,0,\"Arial|8\"") + "r = Dialog('d')\n", 3948},
        {"bad text colour", one("1,2,3,4,STATICTEXT,n,DEFAULT,\"x\",DEFAULT,1,0,DEFAULT,\"1|2|x\"") + "r = Dialog('d')\n", 3955},
        {"text colour on a COM control", one("1,2,3,4,COMCONTROL,n,DEFAULT,\"x\",DEFAULT,1,0,DEFAULT,\"1|2|3\"") + "r = Dialog('d')\n", 3949},
        {"bad background", one("1,2,3,4,STATICTEXT,n,DEFAULT,\"x\",DEFAULT,1,0,DEFAULT,DEFAULT,\"1|2\"") + "r = Dialog('d')\n", 3956},
        {"background on a calendar", one("1,2,3,4,CALENDAR,n,v,DEFAULT,DEFAULT,1,0,DEFAULT,DEFAULT,\"1|2|3\"") + "r = Dialog('d')\n", 3950},
        {"fifteen items", one("1,2,3,4,STATICTEXT,n,DEFAULT,\"x\",DEFAULT,1,0,DEFAULT,DEFAULT,DEFAULT,DEFAULT") + "r = Dialog('d')\n", 3225},
        {"two push buttons of value 1", defineDialog("d", {pb, "1,2,3,4,PUSHBUTTON,b,DEFAULT,\"x\",1"}) + "r = Dialog('d')\n", 3965},
        {"two push buttons of value 0", defineDialog("d", {"1,2,3,4,PUSHBUTTON,a,DEFAULT,\"x\",0", "1,2,3,4,PUSHBUTTON,b,DEFAULT,\"x\",0"}) + "r = Dialog('d')\n", 3966},
        {"two file lists", defineDialog("d", {"1,2,3,4,FILELISTBOX,a,f1", "1,2,3,4,FILELISTBOX,b,f2"}) + "r = Dialog('d')\n", 3967},
        {"two menu bars", defineDialog("d", {"DEFAULT,DEFAULT,DEFAULT,DEFAULT,MENUBAR,a", "DEFAULT,DEFAULT,DEFAULT,DEFAULT,MENUBAR,b"}) + "r = Dialog('d')\n", 3986},
        {"menu item under itself", one("DEFAULT,DEFAULT,DEFAULT,DEFAULT,MENUITEM,m,m,\"&File\"") + "r = Dialog('d')\n", 3988},
        {"menu item under nothing", one("DEFAULT,DEFAULT,DEFAULT,DEFAULT,MENUITEM,m,nosuch,\"&File\"") + "r = Dialog('d')\n", 3988},
        {"calendar variable not a date", one("1,2,3,4,CALENDAR,n,when") + "when = '2024:02:30:00:00:00'\nr = Dialog('d')\n", 3961},
        {"spinner variable not numbers", one("1,2,3,4,SPINNER,n,s") + "s = '1|x|3'\nr = Dialog('d')\n", 3962},
        {"spinner range upside down", one("1,2,3,4,SPINNER,n,s") + "s = '9|1|3'\nr = Dialog('d')\n", 3963},
        {"spinner value outside", one("1,2,3,4,SPINNER,n,s") + "s = '1|9|10'\nr = Dialog('d')\n", 3964},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh host per case, so variables and settings from the previous case cannot leak in.
        TearDown();
        SetUp();
        // keep is set before the case's script and after after it. Together they show that Dialog
        // stops the script and leaves earlier variables untouched.
        run("keep = 'before'\n" + k.script + "after = 1\n");
        EXPECT_EQ(errorCode(last()), k.error);
        EXPECT_FALSE(defined("r"));
        EXPECT_FALSE(defined("after"));
        EXPECT_EQ(strVar("keep"), "before");
    }
}

// At most 300 controls are read: a count of 500 reads 001 to 300 (301 is
// never looked at), a count of 300 with one missing fails.
TEST_F(DialogDefinitionTest, ControlCountLimit) {
    // Format 6.1 controls carry no name item, so 299 edit boxes are defined here as d001 to d299,
    // each with its own variable.
    std::string s = "dFormat = 'ZOBDLGED,6.1'\ndWidth = 100\ndHeight = 100\n";
    for (int i = 1; i <= 299; ++i) {
        char n[8];
        snprintf(n, sizeof n, "%03d", i);
        s += std::string("d") + n + " = '1,1,10,10,EDITBOX,v" + std::to_string(i) + "'\n";
    }
    // Count 300 with d300 absent fails with 3222.
    run(s + "dNumControls = 300\nr = Dialog('d')\n");
    EXPECT_EQ(last().finalError, 3222);  // d300 missing
    // Same engine, so the 299 controls are still defined. d300 adds a value-4 push button, and
    // d301 would be malformed if it were read. Count 500 still succeeds and answers 4 unattended.
    run("d300 = '1,1,10,10,PUSHBUTTON,DEFAULT,\"OK\",4'\ndNumControls = 500\nd301 = 'not read'\nr = Dialog('d')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("r"), 4);
    // v299 exists after the run, written back empty from its edit box.
    EXPECT_EQ(strVar("v299"), "");
}

// The other side of each limit: a 19-character name (its NumControls
// variable exactly 30 characters), a 30-character control name, minimum
// sizes equal to the size and 0, X and Y of -1.
TEST_F(DialogDefinitionTest, LimitsThatPass) {
    // Name of 19 characters: with "NumControls" (11) appended it makes a 30-character variable
    // name.
    const std::string name = "abcdefghijabcdefghi";
    // MinWidth equals Width (200), MinHeight is 0 and X and Y are -1, each the passing side of a
    // case above.
    run(defineDialog(name, {R"(1,1,10,10,STATICTEXT,abcdefghijabcdefghijabcdefghij,DEFAULT,"t")", kOk}) + name +
        "MinWidth = 200\n" + name + "MinHeight = 0\n" + name + "X = -1\n" + name + "Y = -1\nr = Dialog('" + name + "')\n");
    EXPECT_TRUE(last().ok()) << errorCode(last());
    EXPECT_EQ(intVar("r"), 1);
}

// DialogBox runs a file of definitions first, in the caller's variables.
TEST_F(DialogDefinitionTest, DialogBoxRunsItsDefinitionFile) {
    // The file defines the dialog and sets answer only after it, yet the edit box is not what the
    // run is checked for.
    std::string defs = defineDialog("fromfile", {R"(5,5,60,12,EDITBOX,e,answer)", R"(5,20,30,14,PUSHBUTTON,go,DEFAULT,"Go",6)"});
    writeBytes("defs.vrl", defs + "answer = 'set by the file'\n");
    run("r = DialogBox('fromfile', '" + path("defs.vrl") + "')\n");
    EXPECT_TRUE(last().ok()) << errorCode(last());
    // 6 is the value of Go, the dialog's only push button, taken unattended.
    EXPECT_EQ(intVar("r"), 6);
    EXPECT_EQ(strVar("answer"), "set by the file");
    // fromfileCaption exists in the caller after the run, so the file ran in the caller's
    // variables.
    EXPECT_EQ(strVar("fromfileCaption"), "Title of fromfile");
}

// The error report names the definition variable and its text.
TEST_F(DialogDefinitionTest, ErrorsNameTheVariableAndItsText) {
    run(defineDialog("d", {"1,2,3,4,BOGUS,n"}) + "r = Dialog('d')\n");
    EXPECT_EQ(last().finalError, 3223);
    bool found = false;
    // found reflects only the last error-text notification, which must hold both the variable name
    // d001 and its text.
    for (const auto &n : last().notifications)
        if (n.func == VOREL_NOTE_ERROR_TEXT) found = n.text.find("d001") != std::string::npos && n.text.find("1,2,3,4,BOGUS,n") != std::string::npos;
    EXPECT_TRUE(found);
}

// Texts of the box reports that unattended dialogs and prompts print, in the order they were made.
std::vector<std::string> boxNotes(const vorel::RunResult &r) {
    std::vector<std::string> out;
    for (const auto &n : r.notifications)
        if (n.func == VOREL_NOTE_BOX_TEXT) out.push_back(n.text);
    return out;
}

// Unattended: the default push button answers (value 1, else the first in
// tab order), the controls are written back and the box is printed.
TEST_F(DialogDefinitionTest, UnattendedDialogTakesItsDefaultButton) {
    const std::string text = R"(5,5,100,10,STATICTEXT,label,DEFAULT,"Your name:")";
    const std::string edit = R"(5,20,100,12,EDITBOX,name,username)";
    struct Case {
        std::vector<std::string> buttons;
        long result;      // 0: cancel
        std::string answer;
    };
    // First case: a single button. Second: neither button has value 1, so tab order 1 picks
    // "First" (5). Third: value 1 wins over the button first in tab order. Fourth: value 0 is a
    // cancel.
    const std::vector<Case> cases = {
        {{R"(5,40,30,14,PUSHBUTTON,go,DEFAULT,"&Go",3)"}, 3, "Go"},
        {{R"(5,40,30,14,PUSHBUTTON,a,DEFAULT,"Later",4,2)", R"(40,40,30,14,PUSHBUTTON,b,DEFAULT,"First",5,1)"}, 5, "First"},
        {{R"(5,40,30,14,PUSHBUTTON,a,DEFAULT,"Tab first",4,1)", R"(40,40,30,14,PUSHBUTTON,b,DEFAULT,"One",1,2)"}, 1, "One"},
        {{R"(5,40,30,14,PUSHBUTTON,a,DEFAULT,"Stop",0)"}, 0, "Stop"},
    };
    for (const Case &k : cases) {
        TearDown();
        SetUp();
        std::vector<std::string> ctls = {text, edit};
        ctls.insert(ctls.end(), k.buttons.begin(), k.buttons.end());
        run(defineDialog("ask", ctls) + "r = Dialog('ask')\n");
        // A zero result marks the cancel case, which ends the run with 9999 instead of assigning
        // r.
        if (k.result) {
            EXPECT_TRUE(last().ok()) << last().finalError;
            EXPECT_EQ(intVar("r"), k.result);
            EXPECT_EQ(strVar("username"), "");  // written back: defined now
        } else {
            EXPECT_EQ(last().finalError, 9999);
        }
        ASSERT_EQ(boxNotes(last()).size(), 1u);
        // The report gives the caption, the static text and then the chosen button's text; the "&"
        // of "&Go" is not shown.
        EXPECT_EQ(boxNotes(last())[0], "Title of ask: Your name:\n    answer: " + k.answer);
    }
}

TEST_F(DialogDefinitionTest, UnattendedPromptsTakeTheirDefaults) {
    const std::string file = path("lines.txt");
    writeBytes("lines.txt", "one\r\ntwo\r\nthree\r\n");
    // Each prompt answers with its default. AskItemList's default of 2 picks the second item, "y".
    // The multiple list without a default answers "". The @lf in the text box comes back as CR LF.
    run("a = AskLine('Name', 'Who?', 'nobody')\n"
        "p = AskPassword('Secret', 'Word?')\n"
        "t = AskTextBox('Text', 'Some', 'a' : @lf : 'b', 0)\n"
        "l = AskItemList('Pick', 'x,y,z', ',', @unsorted, @single, 2)\n"
        "n = AskItemList('Pick', 'x,y,z', ',', @sorted, @multiple)\n"
        "f = AskFileText('Lines', '" + file + "', @sorted, @single, 3)\n"
        "y = AskYesNo('Q', 'Go?')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("a"), "nobody");
    EXPECT_EQ(strVar("p"), "");
    EXPECT_EQ(strVar("t"), "a\r\nb");
    EXPECT_EQ(strVar("l"), "y");
    EXPECT_EQ(strVar("n"), "");
    EXPECT_EQ(strVar("f"), "three");
    std::vector<std::string> notes = boxNotes(last());
    ASSERT_EQ(notes.size(), 7u);
    EXPECT_EQ(notes[0], "Name: Who?\n    answer: \"nobody\"");
    // notes[3] is the fourth box, the unsorted single-choice list. It lists its items on indented
    // lines before the answer.
    EXPECT_EQ(notes[3], "Pick: x\n    y\n    z\n    answer: \"y\"");
    // The choosers have no default: Cancel.
    for (const char *chooser : {"AskFileName('Open', '', '', '', 1)", "AskDirectory('Where?', '', '')",
                                "AskColor('1|2|3')", "AskFont('Arial|10')"}) {
        SCOPED_TRACE(chooser);
        run(std::string("c = ") + chooser + "\n");
        // Each chooser cancels unattended, so the run ends with 9999 and the box says "answer:
        // Cancel".
        EXPECT_EQ(last().finalError, 9999);
        ASSERT_EQ(boxNotes(last()).size(), 1u);
        EXPECT_NE(boxNotes(last())[0].find("answer: Cancel"), std::string::npos);
    }
}

TEST_F(DialogDefinitionTest, PromptArgumentErrors) {
    // ErrCase pairs a script with the final error it must end with.
    const std::vector<ErrCase> cases = {
        {"a = AskLine('t', 'p', 'd', 4)\n", 1764},
        {"a = AskLine('t', 'p', 'd', -1)\n", 1764},
        {"a = AskItemList('t', 'a,b', ',,', @sorted, @single)\n", 1705},
        {"a = AskItemList('t', 'a,b', '', @sorted, @single)\n", 1705},
        {"a = AskItemList('t', 'a,b', ',', @sorted, 1)\n", 3366},
        {"a = AskItemList('t', 'a,b', ',', @sorted, 5)\n", 3366},
        {"a = AskItemList('t', 'a,b', ',', 2, @single)\n", 3367},
        {"a = AskItemList('t', 'a,b', ',', @sorted, @single, 3)\n", 1824},
        {"a = AskFileText('t', 'C:\\no\\such\\file.txt', @sorted, @single)\n", 1896},
        {"a = TextBox('t', 'C:\\no\\such\\file.txt')\n", 1896},
        {"a = ButtonNames('abcdefghijabcdefghijabcde', 'x')\n", 1895},
        {"a = ButtonNames('x', 'abcdefghijabcdefghijabcde')\n", 1895},
        {"a = AskColor('1|2')\n", 3980},
        {"a = AskFileName('t', '', '', '', 3)\n", 1824},
    };
    for (const ErrCase &k : cases) {
        SCOPED_TRACE(k.script);
        run(k.script);
        EXPECT_EQ(last().finalError, k.error);
    }
    // The passing side of two limits: AskLine's last argument of 3, and a button name of 24
    // characters with an empty second name.
    run("a = AskLine('t', 'p', 'd', 3)\nb = ButtonNames('abcdefghijabcdefghijabcd', '')\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
}

// --- with windows

class DialogTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Dialog windows are really shown here, so without a display every test of this fixture is
        // skipped.
        if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    }
};

HWND findDialog(const std::string &title) {
    // Tries the two script-dialog window classes and then the standard dialog class, matching on
    // the caption.
    for (const char *cls : {"sk0wcdl3", "sk0wcdl2", "#32770"})
        if (HWND h = FindWindowA(cls, title.c_str())) return h;
    return nullptr;
}

// The window of control `number` of a script dialog.
HWND control(HWND dialog, int number) { return GetDlgItem(dialog, 100 + number); }

TEST_F(DialogTest, ControlsAreFilledFromTheirVariablesAndWrittenBack) {
    std::vector<std::string> ctls = {
        R"(5,5,60,10,STATICTEXT,label,DEFAULT,"Name:")",
        R"(70,5,100,12,EDITBOX,name,username)",
        R"(5,20,60,10,CHECKBOX,c1,flags,"Bold",1)",
        R"(5,32,60,10,CHECKBOX,c2,flags,"Italic",2)",
        R"(70,20,60,10,RADIOBUTTON,r1,size,"Small",1)",
        R"(70,32,60,10,RADIOBUTTON,r2,size,"Large",2)",
        R"(5,45,80,40,ITEMBOX,items,fruit)",
        R"(90,45,80,40,MULTILINEBOX,notes,notes)",
        R"(5,90,60,12,SPINNER,spin,count)",
        R"(130,100,30,14,PUSHBUTTON,go,DEFAULT,"Go",3)",
        R"(165,100,30,14,PUSHBUTTON,stop,DEFAULT,"Stop",0)",
    };
    // The policy runs while the dialog is shown. It changes each control as a person would and
    // then presses a button by returning its id.
    host().setAnswerPolicy([](const vorel::DialogRecord &d) {
        HWND h = findDialog(d.title);
        if (!h) return IDCANCEL;
        SetWindowTextA(control(h, 2), "Ada");
        SendMessageA(control(h, 3), BM_SETCHECK, BST_UNCHECKED, 0);
        // flags is a bit sum of the checked boxes (Bold 1, Italic 2). Unchecking Bold and checking
        // Italic therefore gives 2.
        SendMessageA(control(h, 4), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(control(h, 6), BM_CLICK, 0, 0);
        // Row 2 of apple, pear, plum is "plum", which is written back as the item box's variable.
        SendMessageA(control(h, 7), LB_SETCURSEL, 2, 0);
        SetWindowTextA(control(h, 8), "line 1\r\nline 2");
        // Sets the spinner to 7. The written-back value keeps its range, so "0|10|2" becomes
        // "0|10|7".
        SendMessageA(control(h, 9), 0x0471 /*UDM_SETPOS32*/, 0, 7);
        // Go is control 10, so its id is 110.
        return 110;  // Go
    });
    run(defineDialog("form", ctls) +
        "username = 'nobody'\nflags = 1\nsize = 1\nfruit = 'apple' : @tab : 'pear' : @tab : 'plum'\nnotes = ''\n"
        "count = '0|10|2'\nr = Dialog('form')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].title, "Title of form");
    EXPECT_EQ(intVar("r"), 3);
    EXPECT_EQ(strVar("username"), "Ada");
    EXPECT_EQ(intVar("flags"), 2);
    EXPECT_EQ(intVar("size"), 2);
    EXPECT_EQ(strVar("fruit"), "plum");
    EXPECT_EQ(strVar("notes"), "line 1\r\nline 2");
    EXPECT_EQ(strVar("count"), "0|10|7");

    // The push button of value 0 is a cancel: nothing is written back.
    host().setAnswerPolicy([](const vorel::DialogRecord &d) {
        HWND h = findDialog(d.title);
        if (h) SetWindowTextA(control(h, 2), "Bob");
        return 111;
    });
    run("r = 0\nr = Dialog('form')\nnot = 1\n");
    EXPECT_EQ(last().finalError, 9999);
    EXPECT_EQ(strVar("username"), "Ada");
    EXPECT_FALSE(defined("not"));
}

TEST_F(DialogTest, CancelReachesTheCancelHandler) {
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return IDCANCEL; });
    // With the IntControl(72, 2, ...) call made first, a cancel jumps to :CANCEL. That block's
    // Return continues after the Dialog line, so after is set but r never is.
    run(defineDialog("d", {kOk}) + "IntControl(72, 2, 0, '')\nr = Dialog('d')\nafter = 1\nexit\n"
                                   ":CANCEL\nseen = 1\nReturn\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("seen"), 1);
    EXPECT_EQ(intVar("after"), 1);
    EXPECT_FALSE(defined("r"));
}

// The procedure starts a timer at event 0 and closes the dialog itself on
// the third tick; ticks that come while it runs are not delivered again.
TEST_F(DialogTest, ProcedureClosesTheDialogOnATimer) {
    // Answer 0 presses nothing, so the dialog stays open until the procedure itself returns a
    // closing value.
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return 0; });
    // At event 0 the procedure starts a 50 ms timer and keeps the dialog open with -1. On tick 1
    // it writes the edit box and sleeps 0.3 s, several timer periods. Ticks that came during the
    // sleep are not queued, so events is "0 1 1 1 " and tick 3 returns 7 as Dialog's result.
    run(defineDialog("t", {R"(5,5,100,12,EDITBOX,e,text)", kOk}, "ZOBDLGED,6.2", "tProcedure = 'onEvent'\n") +
        "#DefineFunction onEvent(h, ev, ctl, v1, v2)\n"
        "  p = PtrGlobal(events)\n"
        "  *p = *p : ev : ' '\n"
        "  If ev == 0\n"
        "    DialogProcOptions(h, 1, 50)\n"
        "    Return -1\n"
        "  EndIf\n"
        "  q = PtrGlobal(ticks)\n"
        "  *q = *q + 1\n"
        "  If *q == 1\n"
        "    DialogControlSet(h, 'e', 2, 'written')\n"
        "    TimeDelay(0.3)\n"
        "  EndIf\n"
        "  If *q == 3 Then Return 7\n"
        "  Return -2\n"
        "#EndFunction\n"
        "events = ''\nticks = 0\nPtrGlobalDefine(events)\nPtrGlobalDefine(ticks)\ntext = 'start'\nr = Dialog('t')\n");
    ASSERT_TRUE(last().ok()) << last().finalError << " " << reportedError();
    EXPECT_EQ(intVar("r"), 7);
    EXPECT_EQ(intVar("ticks"), 3);
    EXPECT_EQ(strVar("events"), "0 1 1 1 ");
    // The text set by the procedure is written back to the edit box's variable when the dialog
    // closes.
    EXPECT_EQ(strVar("text"), "written");
}

// A procedure with four parameters is never called; procedure results
// below -2 keep the dialog open.
TEST_F(DialogTest, ProcedureRulesAndResults) {
    // Answer 101 presses OK (control 1). With four parameters the procedure is never called, so no
    // Message box appears and only one dialog is recorded.
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return 101; });
    run(defineDialog("p", {kOk}, "ZOBDLGED,6.2", "pProcedure = 'four'\n") +
        "#DefineFunction four(a, b, c, d)\n  Message('called', 'four')\n  Return 9\n#EndFunction\nr = Dialog('p')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(dialogs().size(), 1u);

    // Event 2 asked for: the button goes to the procedure, which keeps the
    // dialog open once (-5), then closes it with 0 (a cancel).
    host().setAnswerPolicy([](const vorel::DialogRecord &d) {
        HWND h = findDialog(d.title);
        // The posted click and then the policy's own answer of 101 make two presses. The first
        // returns -5 and keeps the dialog open; the second returns 0, a cancel, giving 9999.
        if (h) PostMessageA(h, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), (LPARAM)GetDlgItem(h, 101));
        return 101;
    });
    run(defineDialog("q", {kOk}, "ZOBDLGED,6.2", "qProcedure = 'proc'\n") +
        "#DefineFunction proc(h, ev, ctl, v1, v2)\n"
        "  If ev == 0 Then DialogProcOptions(h, 2, 1)\n"
        "  If ev != 2 Then Return -1\n"
        "  p = PtrGlobal(presses)\n"
        "  *p = *p : ctl : ' '\n"
        "  If *p == 'OkButton ' Then Return -5\n"
        "  Return 0\n"
        "#EndFunction\n"
        "presses = ''\nPtrGlobalDefine(presses)\n"
        "r = Dialog('q')\n");
    EXPECT_EQ(last().finalError, 9999);
    EXPECT_EQ(strVar("presses"), "OkButton OkButton ");
}

// A trace running when the procedure is called marks the call-back.
TEST_F(DialogTest, TheTraceMarksTheCallback) {
    // The trace file must show the call-back marker as well as the Dialog line itself, each on its
    // own CR LF line.
    run("DebugTrace(1, '" + path("t.txt") + "')\n" + defineDialog("d", {kOk}, "ZOBDLGED,6.2", "dProcedure = 'proc'\n") +
        "#DefineFunction proc(h, ev, ctl, v1, v2)\n  Return -1\n#EndFunction\nr = Dialog('d')\n");
    std::string text = readBytes("t.txt");
    EXPECT_NE(text.find("\r\n[ Dialog Callback Triggered ]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nr = Dialog('d')\r\n"), std::string::npos) << text;
}

// The requests a procedure makes.
TEST_F(DialogTest, ProcedureOptionsAndControlRequests) {
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return 0; });
    const std::string dialog =
        defineDialog("o", {R"(5,5,100,12,EDITBOX,e,text)", R"(5,20,60,10,CHECKBOX,c,flags,"Check",4)", kOk},
                     "ZOBDLGED,6.2", "oProcedure = 'proc'\n");
    // Each option call returns the previous setting. Option 3 set to 1 returns 0 and reading it
    // with -1 then gives 1. 1003 returns the old caption, "Title of o". 1007 read with -1 gives
    // "200 120", the width and height defineDialog set.
    run(dialog +
        "#DefineFunction proc(h, ev, ctl, v1, v2)\n"
        "  r = ''\n"
        "  r = r : DialogProcOptions(h, 3, 1) : ','\n"
        "  r = r : DialogProcOptions(h, 3, -1) : ','\n"
        "  r = r : DialogProcOptions(h, 1003, 'New title') : ','\n"
        "  r = r : DialogProcOptions(h, 1003, -1) : ','\n"
        "  r = r : DialogProcOptions(h, 1004, 2) : ','\n"
        "  r = r : DialogProcOptions(h, 1005, 'OkButton') : ','\n"
        "  r = r : DialogProcOptions(h, 1001, '10|20|30') : ','\n"
        "  r = r : DialogProcOptions(h, 1001, -1) : ','\n"
        "  r = r : DialogProcOptions(h, 1007, -1) : ','\n"
        "  r = r : DialogControlGet(h, 'e', 2) : ','\n"
        "  r = r : DialogControlState(h, 'c', 3, 2) : ','\n"
        "  r = r : DialogControlState(h, 'c', 2, 0) : ','\n"
        "  r = r : DialogControlState(h, 'c', 4, 2) : ','\n"
        "  r = r : DialogControlState(h, 'e', 1, 0) : ','\n"
        "  r = r : DialogControlState(h, 'x', 5, 0) : ','\n"
        "  r = r : DialogProcOptions(h, 1002, 2) : ','\n"
        "  r = r : DialogProcOptions(h, 1002, -1) : ','\n"
        "  r = r : (DialogProcOptions(h, 1006, 'e') != 0) : ','\n"
        "  r = r : DialogProcOptions(h, 1000, 1) : ','\n"
        "  r = r : DialogProcOptions(h, 1, -1) : ','\n"
        "  r = r : DialogControlSet(h, 'c', 1, 1)\n"
        "  p = PtrGlobal(results)\n"
        "  *p = r\n"
        "  Return 2\n"
        "#EndFunction\n"
        "results = ''\nPtrGlobalDefine(results)\ntext = 'hello'\nflags = 0\nr = Dialog('o')\n");
    ASSERT_TRUE(last().ok()) << last().finalError << " " << reportedError();
    EXPECT_EQ(intVar("r"), 2);
    // The values appear in the order of the calls, separated by commas. The last is
    // DialogControlSet's result.
    EXPECT_EQ(strVar("results"), "0,1,Title of o,New title,c,3,DEFAULT,10|20|30,200 120,hello,1,2,1,1,e,1,2,1,0,0,1");
    EXPECT_EQ(intVar("flags"), 4);  // checked by the procedure, written back

    struct Case {
        const char *call;
        int error;
    };
    // Each request error is raised inside the procedure. It therefore reaches the script as 9015
    // while the error report names the real number.
    const std::vector<Case> cases = {
        {"DialogProcOptions(h, 14, 1)", 3974},
        {"DialogProcOptions(h, 23, 1)", 3974},
        {"DialogProcOptions(h, 17, 1)", 3974},  // not resizable
        {"DialogProcOptions(h, 999, 1)", 3974},
        {"DialogProcOptions(h, 1, 'soon')", 3978},
        {"DialogProcOptions(h, 1007, 0)", 1824},
        {"DialogProcOptions(h, 1001, '1|2|300')", 3980},
        {"DialogProcOptions(h, 1001, 'C:\\no\\such.bmp')", 3981},
        {"DialogProcOptions(h, 1004, 4)", 3973},
        {"DialogProcOptions(h, 1006, 'nosuch')", 3984},
        {"DialogProcOptions(h + 1, 3, 1)", 3976},
        {"DialogControlGet(h, 'nosuch', 2)", 3984},
        {"DialogControlGet(h, 'e', 99)", 3974},
        {"DialogControlGet(h, 'e', 1)", 3975},
        {"DialogControlState(h, 'c', 3, 'x')", 3978},
        {"DialogControlState(h, 'c', 7, 1)", 3974},
        {"DialogObject(h, 'e', 1)", 3975},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.call);
        // A fresh engine per case, so no variable of the previous case's run is still defined.
        freshEngine();
        run(dialog + "#DefineFunction proc(h, ev, ctl, v1, v2)\n  " + k.call + "\n  Return 2\n#EndFunction\n"
                     "text = 'hello'\nflags = 0\nr = Dialog('o')\n");
        EXPECT_EQ(last().finalError, 9015);
        EXPECT_EQ(reportedError(), k.error);
        EXPECT_FALSE(defined("r"));
    }
}

// The events a procedure asks for reach it with the control's name; the
// others do not.
TEST_F(DialogTest, EventsReachTheProcedure) {
    host().setAnswerPolicy([](const vorel::DialogRecord &d) {
        HWND h = findDialog(d.title);
        if (!h) return IDCANCEL;
        // Each control is changed once. The check box's event 4 is not asked for, so "seen" must
        // lack it even though flags is still written back.
        SendMessageA(control(h, 1), BM_CLICK, 0, 0);          // radio: event 3
        SendMessageA(control(h, 2), BM_CLICK, 0, 0);          // check box: event 4 (not asked for)
        SetWindowTextA(control(h, 3), "typed");               // edit box: event 5
        SendMessageA(control(h, 4), LB_SETCURSEL, 1, 0);      // item box: event 7
        // LB_SETCURSEL sends no notification of its own, so the selection change is sent to the
        // dialog by hand with the item box's id 104.
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(104, LBN_SELCHANGE), (LPARAM)control(h, 4));
        // 105 is kOk, the fifth control. The procedure returns -1 for every event, so the button
        // press closes the dialog with value 1.
        return 105;
    });
    run(defineDialog("ev",
                     {R"(5,5,60,10,RADIOBUTTON,r1,choice,"One",1)", R"(5,20,60,10,CHECKBOX,c1,flags,"Flag",1)",
                      R"(5,35,80,12,EDITBOX,e1,text)", R"(90,5,60,40,ITEMBOX,i1,items)", kOk},
                     "ZOBDLGED,6.2", "evProcedure = 'proc'\n") +
        "#DefineFunction proc(h, ev, ctl, v1, v2)\n"
        "  If ev == 0\n"
        "    DialogProcOptions(h, 3, 1)\n"
        "    DialogProcOptions(h, 5, 1)\n"
        "    DialogProcOptions(h, 7, 1)\n"
        "  EndIf\n"
        "  p = PtrGlobal(seen)\n"
        "  *p = StrCat(*p, ev, ':', ctl, ' ')\n"
        "  Return -1\n"
        "#EndFunction\n"
        "seen = ''\nPtrGlobalDefine(seen)\nchoice = 0\nflags = 0\ntext = ''\nitems = 'x' : @tab : 'y'\nr = Dialog('ev')\n");
    ASSERT_TRUE(last().ok()) << last().finalError << " " << reportedError();
    EXPECT_EQ(intVar("r"), 1);
    // Event 0 has no control name. Each later event carries the name of the control it came from.
    EXPECT_EQ(strVar("seen"), "0: 3:r1 5:e1 7:i1 ");
    EXPECT_EQ(intVar("choice"), 1);
    EXPECT_EQ(intVar("flags"), 1);
    EXPECT_EQ(strVar("text"), "typed");
    EXPECT_EQ(strVar("items"), "y");
}

// A dialog with X and Y of -1 opens where the previous one closed.
TEST_F(DialogTest, PlaceOfThePreviousDialog) {
    std::vector<RECT> places;
    // Stores each shown dialog's screen rectangle in order, or an empty one if its window is not
    // found.
    host().setAnswerPolicy([&places](const vorel::DialogRecord &d) {
        RECT rc{};
        if (HWND h = findDialog(d.title)) GetWindowRect(h, &rc);
        places.push_back(rc);
        return 101;
    });
    // The second Dialog has X of -1 and no Y at all, yet opens at the first dialog's place.
    run(defineDialog("pa", {kOk}) + "paX = 30\npaY = 40\nr1 = Dialog('pa')\npaX = -1\nDrop(paY)\nr2 = Dialog('pa')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[1].left, places[0].left);
    EXPECT_EQ(places[1].top, places[0].top);
    EXPECT_GT(places[0].left, 0);
}

// Format 6.1 names controls by number (and has no name item); the older
// formats show the same controls in a window of their own class.
TEST_F(DialogTest, NumberedAndOlderFormats) {
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return 0; });
    const std::string ok61 = R"(130,100,30,14,PUSHBUTTON,DEFAULT,"OK",1)";
    // In format 6.1, controls are addressed by number. Event 0 reports control 0, control 1 is the
    // edit box (hello), and option 3 reads 0.
    run(defineDialog("n", {R"(5,5,100,12,EDITBOX,text)", ok61}, "ZOBDLGED,6.1", "nProcedure = 'proc'\n") +
        "#DefineFunction proc(h, ev, ctl, v1, v2)\n"
        "  p = PtrGlobal(seen)\n"
        "  *p = StrCat(ev, ':', ctl, ':', DialogControlGet(h, 1, 2), ':', DialogProcOptions(h, 3, -1))\n"
        "  Return 2\n"
        "#EndFunction\n"
        "seen = ''\nPtrGlobalDefine(seen)\ntext = 'hello'\nr = Dialog('n')\n");
    ASSERT_TRUE(last().ok()) << last().finalError << " " << reportedError();
    EXPECT_EQ(strVar("seen"), "0:0:hello:0");
    EXPECT_EQ(intVar("r"), 2);
    // There are only two controls, so numbers 3 and 0 fail with 3973. Options 15 and 1004 fail
    // with 3974 in this format.
    for (const char *call : {"DialogControlGet(h, 3, 2)", "DialogControlGet(h, 0, 2)", "DialogProcOptions(h, 15, 1)",
                             "DialogProcOptions(h, 1004, 1)"}) {
        SCOPED_TRACE(call);
        freshEngine();
        run(defineDialog("n", {R"(5,5,100,12,EDITBOX,text)", ok61}, "ZOBDLGED,6.1", "nProcedure = 'proc'\n") +
            "#DefineFunction proc(h, ev, ctl, v1, v2)\n  " + call + "\n  Return 2\n#EndFunction\nr = Dialog('n')\n");
        EXPECT_EQ(reportedError(), std::string(call).find("Get") != std::string::npos ? 3973 : 3974);
    }
    std::string window;
    host().setAnswerPolicy([&window](const vorel::DialogRecord &d) {
        char cls[32] = {};
        if (HWND h = findDialog(d.title)) GetClassNameA(h, cls, sizeof cls);
        window = cls;
        return 102;
    });
    // The older format is given in lower case and opens in the sk0wcdl2 class. Answer 102 presses
    // the OK button of value 1.
    run(defineDialog("old", {R"(5,5,100,12,EDITBOX,text)", ok61}, "zobdlged,4.0") + "r = Dialog('old')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(window, "sk0wcdl2");
}

// Prompts: the host types the answer and presses OK, or presses Cancel.
TEST_F(DialogTest, PromptsGiveWhatWasEntered) {
    writeBytes("lines.txt", "cherry\r\napple\r\nbanana\r\n");
    const std::string file = path("lines.txt");
    struct Case {
        const char *what;
        std::string script;
        std::function<void(HWND)> fill;  // then OK
        std::string result;
    };
    // In the prompts, 201 is the id of the edit field and 202 that of the list, as filled below.
    auto typeText = [](const char *t) {
        return [t](HWND h) { SetDlgItemTextA(h, 201, t); };
    };
    auto pick = [](std::vector<int> rows) {
        return [rows](HWND h) {
            HWND list = GetDlgItem(h, 202);
            for (int r : rows) {
                // Multiple and extended lists take LB_SETSEL once per row. A single-choice list
                // takes LB_SETCURSEL, so its last row wins.
                if (GetWindowLongA(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) SendMessageA(list, LB_SETSEL, TRUE, r);
                else SendMessageA(list, LB_SETCURSEL, r, 0);
            }
        };
    };
    // Sorted 'c|a|b' shows a, b, c, so row 1 is "b". Format 2 gives the typed text as UTF-16 bytes
    // in hex, so "AB" is "41004200". TextBoxSort shows apple, banana, cherry, so row 2 is
    // "cherry". Several file lines come back joined by tabs.
    const std::vector<Case> cases = {
        {"line", "r = AskLine('T', 'Name?', 'x')\n", typeText("Ada Lovelace"), "Ada Lovelace"},
        {"line, default kept", "r = AskLine('T', 'Name?', 'kept')\n", [](HWND) {}, "kept"},
        {"line as hex", "r = AskLine('T', 'Name?', '', 2)\n", typeText("AB"), "41004200"},
        {"password", "r = AskPassword('T', 'Secret?')\n", typeText("s3cret"), "s3cret"},
        {"text box", "r = AskTextBox('T', 'Notes', '', 1)\n", typeText("one\r\ntwo"), "one\r\ntwo"},
        {"item list, sorted, one", "r = AskItemList('T', 'c|a|b', '|', @sorted, @single)\n", pick({1}), "b"},
        {"item list, several", "r = AskItemList('T', 'c|a|b', '|', @unsorted, @multiple)\n", pick({0, 2}), "c|b"},
        {"item list, preselected", "r = AskItemList('T', 'c|a|b', '|', @unsorted, @extended, 3)\n", [](HWND) {}, "b"},
        {"item select", "r = ItemSelect('T', 'c a b', ' ')\n", pick({0}), "c"},
        {"text select", "r = TextSelect('T', 'c a b', ' ')\n", pick({0, 1}), "a b"},
        {"text box of a file", "r = TextBox('T', '" + file + "')\n", pick({2}), "banana"},
        {"sorted text box of a file", "r = TextBoxSort('T', '" + file + "')\n", pick({2}), "cherry"},
        {"file text", "r = AskFileText('T', '" + file + "', @sorted, @multiple)\n", pick({0, 1}), "apple\tbanana"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto fill = k.fill;
        // fill is copied into the policy, since the policy outlives this loop pass.
        host().setAnswerPolicy([fill](const vorel::DialogRecord &d) {
            if (HWND h = findDialog(d.title)) fill(h);
            return IDOK;
        });
        run(k.script);
        ASSERT_TRUE(last().ok()) << last().finalError;
        ASSERT_EQ(dialogs().size(), 1u);
        EXPECT_EQ(dialogs()[0].title, "T");
        EXPECT_EQ(strVar("r"), k.result);
        // Cancel: 9999, nothing assigned.
        host().setAnswerPolicy([](const vorel::DialogRecord &) { return IDCANCEL; });
        run("r = 'unchanged'\n" + k.script);
        EXPECT_EQ(last().finalError, 9999);
        EXPECT_EQ(strVar("r"), "unchanged");
    }
}

// Texts the code page cannot hold come back in UTF-16, from prompts and
// from dialogs.
TEST_F(DialogTest, TextsBeyondTheCodePageComeBackInUtf16) {
    host().setAnswerPolicy([](const vorel::DialogRecord &d) {
        HWND h = findDialog(d.title);
        if (!h) return IDCANCEL;
        // Id 201 exists only in the prompts and 102 only in the dialog below, so each window gets
        // one text beyond the code page.
        if (HWND e = GetDlgItem(h, 201)) SetWindowTextW(e, L"\u0416\u0438\u0432");
        if (HWND e = GetDlgItem(h, 102)) SetWindowTextW(e, L"\u03A9mega");
        // 103 is the dialog's kOk (control 3); the prompts take IDOK.
        return GetDlgItem(h, 103) ? 103 : IDOK;
    });
    // a uses AskLine's format 1, b the default and w format 2, the hex form.
    run("a = AskLine('T', 'p', '', 1)\nb = AskLine('T', 'p', '')\nw = AskLine('T', 'p', '', 2)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(wstrVar("a"), L"\u0416\u0438\u0432");
    EXPECT_TRUE(var("a")->has(VK_WSTRING));
    EXPECT_EQ(strVar("w"), "160438043204");  // low byte first: 0416 -> "1604"
    run(defineDialog("u", {R"(5,5,60,10,STATICTEXT,l,DEFAULT,"Name")", R"(5,20,60,12,EDITBOX,e,txt)", kOk}) +
        "txt = 'x'\nr = Dialog('u')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(wstrVar("txt"), L"\u03A9mega");
    EXPECT_TRUE(var("txt")->has(VK_WSTRING));
}

// A dialog nobody answers ends on Ctrl+Break.
class DialogBreakTest : public DialogTest {
protected:
    vorel::HostOptions hostOptions() const override {
        vorel::HostOptions o;
        // The host option watchMs is set to 60000 for this fixture.
        o.watchMs = 60000;
        return o;
    }
};

TEST_F(DialogBreakTest, WaitingDialogEndsOnBreak) {
    // The dialogs wait; the report of the break is answered.
    host().setAnswerPolicy([](const vorel::DialogRecord &d) { return atoi(d.text.c_str()) ? IDOK : 0; });
    for (const std::string &script : {defineDialog("brk", {kOk}) + "r = Dialog('brk')\nafter = 1\n",
                                      std::string("r = AskLine('Waiting', 'p', '')\nafter = 1\n")}) {
        SCOPED_TRACE(script);
        // A fresh host per script, so the policy is set again after SetUp.
        TearDown();
        SetUp();
        host().setAnswerPolicy([](const vorel::DialogRecord &d) { return atoi(d.text.c_str()) ? IDOK : 0; });
        // The break is sent after 400 ms. The run must end within 5 seconds with error 194, before
        // the line after the prompt.
        double took = runWithBreak(script, 400);
        EXPECT_LT(took, 5.0);
        EXPECT_EQ(last().finalError, 194);
        EXPECT_FALSE(defined("after"));
    }
}

TEST_F(DialogTest, ButtonNamesServeTheNextPromptOnce) {
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return IDOK; });
    // Only the first AskLine shows the names from ButtonNames; the second is back to &Ok and
    // &Cancel.
    run("ButtonNames('&Yes please', 'No &thanks')\na = AskLine('One', 'p', '')\nb = AskLine('Two', 'p', '')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    ASSERT_EQ(dialogs().size(), 2u);
    EXPECT_EQ(dialogs()[0].label(IDOK), "&Yes please");
    EXPECT_EQ(dialogs()[0].label(IDCANCEL), "No &thanks");
    EXPECT_EQ(dialogs()[1].label(IDOK), "&Ok");
    EXPECT_EQ(dialogs()[1].label(IDCANCEL), "&Cancel");
}

TEST_F(DialogTest, ChoosersAnswerOrCancel) {
    writeBytes("chosen.txt", "x");
    const std::string chosen = path("chosen.txt");
    host().setAnswerPolicy([chosen](const vorel::DialogRecord &d) {
        if (HWND h = findDialog(d.title)) {
            // Both ids are filled, since the file name field may be either of two controls.
            SetDlgItemTextA(h, 0x47c, chosen.c_str());  // the file name field (a combo box or an edit)
            SetDlgItemTextA(h, 0x480, chosen.c_str());
        }
        return IDOK;
    });
    run("f = AskFileName('Open', '', 'Text|*.txt|All|*.*', '', 1)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("f"), chosen);
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return IDOK; });
    // OK with no colour chosen answers the starting colour unchanged.
    run("c = AskColor('10|20|30')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(strVar("c"), "10|20|30");
    host().setAnswerPolicy([](const vorel::DialogRecord &) { return IDCANCEL; });
    for (const char *chooser : {"AskFileName('Open', '', 'All|*.*', '', 1)", "AskColor('1|2|3')", "AskFont('Arial|10')",
                                "AskDirectory('Where?', '', '')"}) {
        SCOPED_TRACE(chooser);
        run(std::string("r = 'unchanged'\nr = ") + chooser + "\n");
        EXPECT_EQ(last().finalError, 9999);
        EXPECT_EQ(strVar("r"), "unchanged");
    }
}

// Each prompt's controls lie inside its window, apart from each other, and
// their labels fit at the default font; a dialog with every control type
// shows them all. With VOREL_DIALOG_SHOTS set to a folder, each kind is
// also written there as a PNG file (tools/dialog-shots does this).
std::vector<std::string> layoutFaults(HWND dialog) {
    // Collects layout faults in the dialog's client coordinates. Every visible child is checked
    // for clipping, push buttons for room for their label, and all pairs except group boxes for
    // overlap.
    std::vector<std::string> faults;
    RECT client;
    GetClientRect(dialog, &client);
    struct Box {
        std::string what;
        RECT rc;
        bool group;
    };
    std::vector<Box> boxes;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        char cls[64] = {}, text[256] = {};
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, text, sizeof text);
        RECT rc;
        GetWindowRect(c, &rc);
        // Screen coordinates become coordinates of the dialog's client area, the same space as
        // client.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&rc), 2);
        std::string what = std::string(cls) + " '" + text + "'";
        if (rc.left < 0 || rc.top < 0 || rc.right > client.right || rc.bottom > client.bottom)
            faults.push_back(what + " is cut off by the window");
        LONG style = GetWindowLongA(c, GWL_STYLE);
        // Button style types up to BS_DEFPUSHBUTTON are the push and default push buttons. Check
        // boxes and radio buttons are not measured.
        bool button = lstrcmpiA(cls, "Button") == 0 && (style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
        if (button && text[0]) {
            std::string label;
            // The "&" marking an access key is not drawn, so it is left out of the measured label.
            for (const char *t = text; *t; ++t)
                if (*t != '&') label += *t;
            HDC dc = GetDC(c);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(c, WM_GETFONT, 0, 0)));
            SIZE sz;
            GetTextExtentPoint32A(dc, label.c_str(), static_cast<int>(label.size()), &sz);
            SelectObject(dc, old);
            ReleaseDC(c, dc);
            // The label needs 6 pixels more than its width and 4 more than its height; otherwise
            // it counts as not fitting.
            if (sz.cx + 6 > rc.right - rc.left || sz.cy + 4 > rc.bottom - rc.top) faults.push_back(what + " does not fit its label");
        }
        // Group boxes are marked so that the controls lying inside them do not count as overlaps.
        boxes.push_back({what, rc, lstrcmpiA(cls, "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX});
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            RECT both;
            if (!boxes[i].group && !boxes[j].group && IntersectRect(&both, &boxes[i].rc, &boxes[j].rc))
                faults.push_back(boxes[i].what + " overlaps " + boxes[j].what);
        }
    return faults;
}

// The dialog is looked at once it shows: a timer of its thread, run by its
// modal loop, checks it, writes the picture and answers it.
struct Look {
    HWND dialog = nullptr;
    bool check = false;
    std::string file;
    int answer = 0;
    std::vector<std::string> faults;
    std::set<std::string> classes;
    bool shot = true;
    // -1 until a list view is found, then its item count.
    int reportRows = -1;
};
Look look;

void CALLBACK lookTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // Killed at once so the check runs a single time per dialog.
    KillTimer(nullptr, id);
    HWND h = look.dialog;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {};
        GetClassNameA(c, cls, sizeof cls);
        look.classes.insert(cls);
        if (lstrcmpA(cls, "SysListView32") == 0) {
            // Counts the rows of the report view, if the dialog has one.
            look.reportRows = static_cast<int>(SendMessageA(c, 0x1004 /* LVM_GETITEMCOUNT */, 0, 0));
        }
    }
    if (look.check) look.faults = layoutFaults(h);
    if (!look.file.empty()) look.shot = vorel_test::shootWindow(h, look.file);
    // Posting a click on the chosen id answers the dialog from inside its own modal loop.
    PostMessageA(h, WM_COMMAND, MAKEWPARAM(look.answer, BN_CLICKED), (LPARAM)GetDlgItem(h, look.answer));
}

TEST_F(DialogTest, EveryKindIsLaidOutCleanly) {
    const char *shots = getenv("VOREL_DIALOG_SHOTS");
    std::string folder = shots && *shots ? std::string(shots) : std::string();
    // The folder gets a trailing backslash so that kind names can be appended directly, as in
    // look.file below.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    if (!folder.empty()) CreateDirectoryA(folder.c_str(), nullptr);
    // A small picture for the picture controls.
    std::vector<uint8_t> px(16 * 16 * 3, 0x80);
    {
        BITMAPFILEHEADER fh{};
        BITMAPINFOHEADER ih{};
        ih.biSize = sizeof ih;
        // 16x16 at 24 bits is 48 bytes per row, a multiple of 4, so the rows need no padding. A
        // positive height stores them bottom-up.
        ih.biWidth = 16;
        ih.biHeight = 16;
        ih.biPlanes = 1;
        ih.biBitCount = 24;
        // 0x4D42 is "BM" stored low byte first.
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof ih;
        fh.bfSize = fh.bfOffBits + static_cast<DWORD>(px.size());
        writeBytes("pic.bmp", std::string(reinterpret_cast<char *>(&fh), sizeof fh) +
                                  std::string(reinterpret_cast<char *>(&ih), sizeof ih) +
                                  std::string(px.begin(), px.end()));
    }
    writeBytes("lines.txt", "first line\r\nsecond line\r\n");
    const std::string pic = path("pic.bmp"), dir = tempDir();
    struct Kind {
        std::string name;
        std::string script;
        bool checkLayout;
    };
    // Layout is checked for the prompts only. The message boxes, choosers and the full dialog are
    // looked at and pictured but not checked.
    const std::vector<Kind> kinds = {
        {"askline", "r = AskLine('AskLine', 'Please type your name:', 'Ada')\n", true},
        {"askpassword", "r = AskPassword('AskPassword', 'Password:')\n", true},
        {"asktextbox", "r = AskTextBox('AskTextBox', 'Notes:', 'one' : @crlf : 'two', 0)\n", true},
        {"asktextbox-nowrap", "r = AskTextBox('AskTextBox nowrap', 'Notes:', 'one', 1)\n", true},
        {"askitemlist", "r = AskItemList('AskItemList', 'apple,pear,plum', ',', @sorted, @single, 2)\n", true},
        {"askitemlist-multiple", "r = AskItemList('AskItemList multiple', 'apple,pear,plum', ',', @sorted, @multiple)\n", true},
        {"askitemlist-extended", "r = AskItemList('AskItemList extended', 'apple,pear,plum', ',', @sorted, @extended)\n", true},
        {"itemselect", "r = ItemSelect('ItemSelect', 'a b c', ' ')\n", true},
        {"textselect", "r = TextSelect('TextSelect', 'a b c', ' ')\n", true},
        {"textbox", "r = TextBox('TextBox', '" + path("lines.txt") + "')\n", true},
        {"askfiletext", "r = AskFileText('AskFileText', '" + path("lines.txt") + "', @unsorted, @single)\n", true},
        {"askyesno", "r = AskYesNo('AskYesNo', 'Go on?')\n", false},
        {"message", "r = Message('Message', 'Hello')\n", false},
        {"pause", "r = Pause('Pause', 'Waiting')\n", false},
        {"askcolor", "r = AskColor('10|20|30')\n", false},
        {"askfont", "r = AskFont('Arial|10')\n", false},
        {"askfilename", "r = AskFileName('AskFileName', '" + dir + "', 'All|*.*', '', 1)\n", false},
        {"askdirectory", "r = AskDirectory('AskDirectory', '', '" + dir + "')\n", false},
        {"dialog-every-control",
         defineDialog("every",
                      {R"(5,5,80,10,STATICTEXT,s,DEFAULT,"Static text")",
                       R"(5,18,80,12,EDITBOX,e,ev)",
                       R"(5,34,80,10,RADIOBUTTON,r,rv,"Radio",1)",
                       R"(5,46,80,10,CHECKBOX,c,cv,"Check",1)",
                       R"(5,58,80,10,VARYTEXT,v,vv,"Varying")",
                       R"(5,70,80,36,FILELISTBOX,f,fv)",
                       R"(5,110,40,14,PUSHBUTTON,ok,DEFAULT,"OK",1)",
                       R"(90,5,80,36,ITEMBOX,i,iv)",
                       "90,45,20,20,PICTUREBUTTON,pb,\"" + pic + "\",\"Picture\",2",
                       "115,45,20,20,PICTURE,p,\"" + pic + "\",\"Picture\"",
                       R"(90,70,80,12,DROPLISTBOX,d,dv)",
                       R"(90,86,80,24,MULTILINEBOX,m,mv)",
                       R"(180,5,150,140,GROUPBOX,g,DEFAULT,"Group")",
                       R"(185,15,140,90,CALENDAR,cal,calv)",
                       R"(185,110,40,12,SPINNER,sp,spv)",
                       R"(230,110,40,14,COMCONTROL,com,DEFAULT,"x")",
                       R"(DEFAULT,DEFAULT,DEFAULT,DEFAULT,MENUBAR,bar)",
                       R"(DEFAULT,DEFAULT,DEFAULT,DEFAULT,MENUITEM,file,bar,"&File")",
                       R"(DEFAULT,DEFAULT,DEFAULT,DEFAULT,MENUITEM,quit,file,"&Quit")",
                       R"(5,150,325,40,REPORTVIEW,rv,rvv,"Name	Size")"}) +
             "everyWidth = 340\neveryHeight = 200\nfv = '" + dir + "*.*'\niv = 'one' : @tab : 'two'\n"
             "dv = 'red' : @tab : 'green'\ncalv = '2024:02:29:10:00:00'\nspv = '1|9|3'\nrvv = 'a' : @tab : '1' : @lf : 'b' : @tab : '2'\n"
             "r = Dialog('every')\n",
         false},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        look = Look{};
        look.check = k.checkLayout;
        look.file = folder.empty() ? "" : folder + k.name + ".png";
        // The policy only finds the window, chooses the answer and starts a 300 ms thread timer.
        // Returning 0 leaves the dialog open, so its modal loop runs lookTimer.
        host().setAnswerPolicy([](const vorel::DialogRecord &d) {
            HWND h = nullptr;
            for (const char *cls : {"sk0wcdl3", "#32770"})
                if (!h) h = FindWindowA(cls, d.title.c_str());
            if (!h) return IDCANCEL;
            look.dialog = h;
            // Cancel is preferred, then OK, then id 107, which is control 7, the OK push button of
            // value 1 in the every-control dialog.
            look.answer = d.hasButton(IDCANCEL) ? IDCANCEL : d.hasButton(IDOK) ? IDOK : d.hasButton(107) ? 107 : IDCANCEL;
            SetTimer(nullptr, 0, 300, lookTimer);
            return 0;
        });
        // References into the global, read after run once lookTimer has filled them.
        auto &faults = look.faults;
        auto &classes = look.classes;
        auto &shot = look.shot;
        run("r = 0\n" + k.script);
        EXPECT_FALSE(dialogs().empty());
        // The streamed message is evaluated only when the expectation fails, so front() is only
        // read from a non-empty list.
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_TRUE(shot);
        // That dialog is answered through its OK control, so r is 1. Each listed window class must
        // have appeared among its children.
        if (k.name == "dialog-every-control") {
            EXPECT_EQ(intVar("r"), 1) << last().finalError << " " << reportedError();
            for (const char *cls : {"Static", "Edit", "Button", "ListBox", "ComboBox", "SysMonthCal32", "msctls_updown32",
                                    "VorelComWin", "SysListView32"})
                EXPECT_EQ(classes.count(cls), 1u) << cls;
            // rvv's @lf separates two rows, each with two tab-separated columns.
            EXPECT_EQ(look.reportRows, 2);
            EXPECT_EQ(strVar("rvv"), "");  // nothing chosen in the report view
            EXPECT_EQ(strVar("calv"), "2024:02:29:10:00:00");
        }
    }
}

}  // namespace
