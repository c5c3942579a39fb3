// The launching family: starting launch_child.exe (tests/fixtures), which
// records how it was started and ends with the exit code it is told.
#include "host_fixture.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <map>
#include <thread>

namespace {

using vorel_test::binDir;

// The program's path is binDir() with the file name appended directly, so binDir() must end in a
// path separator.
std::string childExe() { return binDir() + "launch_child.exe"; }

// Polls every 20 ms until the record file exists or waitMs has passed, then parses it into a map.
// For example, the line "cmdline=a=b" splits at its first '=' and gives the key "cmdline" the
// value "a=b". If a key appears twice, the later line wins. Lines without '=' are dropped.
std::map<std::string, std::string> readRecord(const std::string &file, DWORD waitMs = 10000) {
    std::map<std::string, std::string> out;
    ULONGLONG start = GetTickCount64();
    while (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() - start < waitMs) Sleep(20);
    HANDLE f = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // If the file never appears, the map is empty. Lookups such as r["pid"] then give "", which
    // atoi turns into 0.
    if (f == INVALID_HANDLE_VALUE) return out;
    std::string text(65536, '\0');
    DWORD got = 0;
    // The file is read with one call into a 65536-byte buffer, so any text past that size is not
    // seen.
    ReadFile(f, text.data(), (DWORD)text.size(), &got, nullptr);
    CloseHandle(f);
    // The buffer is shrunk to the bytes actually read, so the parse never sees the zero padding.
    text.resize(got);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line with no newline still counts and runs to the end of the text.
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        // Stepping past the newline; after the last line this moves at beyond the text and ends
        // the loop.
        at = nl + 1;
    }
    return out;
}

// The pid comes from a record and is parsed with atoi. If the process cannot be opened, for
// example because it has already exited, nothing happens. Waiting up to 5 s lets the process be
// gone before the next step.
void endProcess(const std::string &pid) {
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, (DWORD)atoi(pid.c_str()));
    if (!h) return;
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
}

bool processRunning(const std::string &pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)atoi(pid.c_str()));
    if (!h) return false;
    // With a zero wait, WAIT_TIMEOUT means the handle is not signalled, so the process has not
    // ended. A process that cannot be opened counts as not running.
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

// A value under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, removed with its
// key tree when the test ends.
class RegTree {
public:
    RegTree(HKEY root, std::string path) : root_(root), path_(std::move(path)) {}
    // Deletes the subkeys first and then the key itself. The comma operator runs the two calls in
    // order, and both results are ignored.
    ~RegTree() { RegDeleteTreeA(root_, path_.c_str()), RegDeleteKeyA(root_, path_.c_str()); }
    // Creates the key path_ (or path_\sub) and writes one value; a null name writes the key's
    // default value. The size counts the terminating zero, so "abc" writes 4 bytes. A failed
    // ASSERT_EQ only returns from set, not from the test.
    void set(const std::string &sub, const char *name, const std::string &value, DWORD type = REG_SZ) {
        HKEY k;
        std::string p = sub.empty() ? path_ : path_ + "\\" + sub;
        ASSERT_EQ(RegCreateKeyExA(root_, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
        RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE *>(value.c_str()), (DWORD)value.size() + 1);
        RegCloseKey(k);
    }

private:
    HKEY root_;
    std::string path_;
};

class LaunchTest : public HostFixture {
protected:
    // tempDir() ends in a backslash, as the cwd check in the first test relies on, so the name is
    // appended directly.
    std::string rec(const std::string &name = "rec.txt") { return tempDir() + name; }
    // Wraps the text in single quotes so it becomes a script string literal.
    std::string q(const std::string &s) { return "'" + s + "'"; }
    // IntControl 64 reads the last exit code; the tests expect "99999" whenever no exit code is
    // known.
    std::string ic64() {
        run("ic = IntControl(64, 0, 0, 0, 0)\n");
        return strVar("ic");
    }
};

TEST_F(LaunchTest, RunWaitKeepsTheExitCodeAndRunShellReturnsIt) {
    EXPECT_EQ(ic64(), "99999");  // before any wait
    run("r = RunWait(" + q(childExe()) + ", " + q(rec() + " 3") + ")\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(ic64(), "3");
    auto r = readRecord(rec());
    // 65 is STARTF_USESHOWWINDOW (0x1) plus STARTF_FORCEONFEEDBACK (0x40).
    EXPECT_EQ(r["flags"], "65");  // show command used, feedback cursor on
    EXPECT_EQ(r["show"], "1");
    // The program is put in double quotes and the arguments follow after one blank.
    EXPECT_EQ(r["cmdline"], "\"" + childExe() + "\" " + rec() + " 3");

    run("r = RunShell(" + q(childExe()) + ", " + q(rec("b.txt") + " 7") + ", " + q(tempDir()) +
        ", @normal, @getexitcode)\n");
    EXPECT_EQ(intVar("r"), 7);
    // The child records its working folder without a trailing backslash, so one is added before
    // comparing with tempDir().
    EXPECT_EQ(readRecord(rec("b.txt"))["cwd"] + "\\", tempDir());
    EXPECT_EQ(ic64(), "7");

    // Not waited for: unknown again.
    run("r = RunHide(" + q(childExe()) + ", " + q(rec("c.txt") + " 4") + ")\n");
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(ic64(), "99999");
    // Waits for the unwaited child to write its record before the test ends.
    readRecord(rec("c.txt"));
}

// The expected values are SW_ show commands: 0 hide, 1 normal, 3 maximized, 4 no-activate, 6
// minimize.
TEST_F(LaunchTest, DisplayModesBecomeShowCommands) {
    struct Case {
        std::string call;
        int show;
    } cases[] = {
        {"RunWait(P, A)", 1},
        {"RunHideWait(P, A)", 0},
        {"RunIconWait(P, A)", 6},
        {"RunZoomWait(P, A)", 3},
        {"RunShell(P, A, '', @noactivate, @wait)", 4},
        {"RunShell(P, A, '', @hidden, @wait)", 0},
        {"RunEnviron(P, A, @icon, @wait)", 6},
    };
    // Counts the cases so that each one writes its own record file, show1.txt through show7.txt.
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.call);
        std::string file = rec("show" + std::to_string(++n) + ".txt");
        // P and A are set as variables so that each call in the table can refer to them briefly.
        run("P = " + q(childExe()) + "\nA = " + q(file + " 0") + "\nr = " + k.call + "\n");
        EXPECT_EQ(intVar("r"), 1);
        EXPECT_EQ(readRecord(file)["show"], std::to_string(k.show));
    }
}

// With @getprocid the call returns the child's pid at once; the child is told to stay for 3000 ms,
// so it is still alive when checked.
TEST_F(LaunchTest, GetProcIdDoesNotWait) {
    run("r = RunShell(" + q(childExe()) + ", " + q(rec() + " 0 3000") + ", '', @hidden, @getprocid)\n");
    auto r = readRecord(rec());
    EXPECT_EQ(std::to_string(intVar("r")), r["pid"]);
    EXPECT_TRUE(processRunning(r["pid"]));
    // Ends the child so that it does not outlive the test.
    endProcess(r["pid"]);
}

TEST_F(LaunchTest, Errors) {
    struct Case {
        std::string call;
        int error;
    } cases[] = {
        {"RunShell(P, '', '', @normal, 37)", 3383},
        {"RunShell(P, '', '', @normal, 32)", 3383},
        {"RunShell(P, '', '', 0, @wait)", 3384},
        {"RunShell(P, '', '', 5, @wait)", 3384},
        {"RunShell(P, '', '', -2, @wait)", 3384},
        {"RunEnviron(P, '', 2, 0)", 3383},
        {"Print(P, '', 7, 0)", 3384},
        {"RunExit(P, '')", 3252},
        {"ShellExecute('', '', '', @normal, '')", 1449},
        {"Run('no-such-program-here.exe', '')", 1932},
        {"RunWait(T, '')", 1932},  // a folder
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.call);
        // Rebuilding the fixture gives each case a fresh engine, so one case's stored error cannot
        // leak into the next.
        TearDown();
        SetUp();
        run("P = " + q(childExe()) + "\nT = " + q(tempDir()) + "\nr = " + k.call + "\nafter = 1\n");
        EXPECT_EQ(last().finalError, k.error);
        // The undefined "after" shows that each error stopped the script at the failing line.
        EXPECT_FALSE(defined("after"));
    }
}

TEST_F(LaunchTest, AFailedStartIsExplained) {
    // IntControl 73 with 1 sends errors to the :SKERRORHANDLER label. The handler saves the extra
    // text and the error number before the script ends.
    run("IntControl(73, 1, 0, '')\nr = Run('no-such-program-here.exe', '')\nexit\n:SKERRORHANDLER\n"
        "info = skerroradditionalinfo\ncode = skerrorarray[0]\n");
    EXPECT_EQ(intVar("code"), 1932);
    // An rfind at position 0 tests for a prefix.
    EXPECT_EQ(strVar("info").rfind("WinExec Error:\n\n    ", 0), 0u) << strVar("info");
    // The prefix is 20 characters, so a size above 22 means at least three characters of
    // explanation follow it.
    EXPECT_GT(strVar("info").size(), 22u);
}

TEST_F(LaunchTest, NamesWithBlanksNeedNoQuotes) {
    std::string dir = tempDir() + "a folder\\";
    // The result is ignored; the CopyFileA assertion below catches a folder that cannot be used.
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string exe = dir + "child copy.exe";
    // FALSE lets an existing copy be overwritten.
    ASSERT_TRUE(CopyFileA(childExe().c_str(), exe.c_str(), FALSE));
    run("r = RunWait(" + q(exe) + ", " + q(rec() + " 2") + ")\n");
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(readRecord(rec())["cmdline"], "\"" + exe + "\" " + rec() + " 2");
    // Already quoted: taken as it is.
    run("r = RunWait(" + q("\"" + exe + "\"") + ", " + q(rec("b.txt") + " 2") + ")\n");
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(readRecord(rec("b.txt"))["cmdline"], "\"" + exe + "\" " + rec("b.txt") + " 2");
}

TEST_F(LaunchTest, UnicodeNamesStart) {
    std::string exe = tempDir() + "child ";
    // Widening each byte separately keeps the name right only while the temp path is plain ASCII.
    std::wstring wexe = std::wstring(exe.begin(), exe.end()) + L"\u0416.exe";
    std::string child = childExe();
    ASSERT_TRUE(CopyFileW(std::wstring(child.begin(), child.end()).c_str(), wexe.c_str(), FALSE));
    // ':' joins strings in the script, so p is the temp path, then U+0416, then ".exe".
    run("p = ChrStringToUnicode(" + q(exe) + ") : ChrHexToUnicode('0416', 1) : '.exe'\n"
        "r = RunShell(p, ChrStringToUnicode(" + q(rec() + " 11") + "), '', @hidden, @getexitcode)\n");
    EXPECT_EQ(intVar("r"), 11);
    // A recorded pid shows that the child under the Unicode name actually ran.
    EXPECT_EQ(readRecord(rec())["pid"].empty(), false);
}

TEST_F(LaunchTest, CommandLinesTooLongFailUncut) {
    // 32800 characters exceed the 32767-character CreateProcess command-line limit. The start
    // fails with 1932 rather than running with a cut line.
    run("p = StrFill('x', 32800)\nr = Run(" + q(childExe()) + ", p)\n");
    EXPECT_EQ(last().finalError, 1932);
    // Just below the limit it starts (and records a line that long).
    run("p = StrCat(" + q(rec() + " 0 0 noidle ") + ", StrFill('y', 32000))\nr = RunWait(" + q(childExe()) +
        ", p)\n");
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_GT(readRecord(rec())["cmdline"].size(), 32000u);
}

TEST_F(LaunchTest, RegisteredApplicationPathPutsItsPathInFrontForTheStartOnly) {
    // The process id in the key name keeps concurrent runs from sharing one App Paths entry.
    std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VORELTESTCHILD" +
                      std::to_string(GetCurrentProcessId()) + ".EXE";
    RegTree tree(HKEY_LOCAL_MACHINE, key);
    // The key's default value names the program, and its "Path" value is the folder list expected
    // at the front of the child's PATH.
    tree.set("", nullptr, childExe());
    tree.set("", "Path", "C:\\vorel-marker");
    // 32768 characters is the largest environment value, so the whole PATH fits.
    char before[32768];
    GetEnvironmentVariableA("PATH", before, sizeof before);
    // Without an extension the name with ".EXE" is looked up.
    run("r = RunWait('voreltestchild" + std::to_string(GetCurrentProcessId()) + "', " + q(rec() + " 5") + ")\n");
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(ic64(), "5");
    auto r = readRecord(rec());
    EXPECT_EQ(r["path"].rfind("C:\\vorel-marker;", 0), 0u) << r["path"];
    // No ";;" means that joining the marker to the old PATH adds no empty entry.
    EXPECT_EQ(r["path"].find(";;"), std::string::npos);
    char after[32768];
    GetEnvironmentVariableA("PATH", after, sizeof after);
    EXPECT_STREQ(before, after);  // restored
}

TEST_F(LaunchTest, DocumentsStartThroughTheirAssociation) {
    // For example, pid 1234567 gives ".vt34567" and, without the dot, the ProgID
    // "VorelTestDocvt34567".
    std::string ext = ".vt" + std::to_string(GetCurrentProcessId() % 100000);
    std::string progId = "VorelTestDoc" + ext.substr(1);
    RegTree extKey(HKEY_CURRENT_USER, "Software\\Classes\\" + ext);
    RegTree progKey(HKEY_CURRENT_USER, "Software\\Classes\\" + progId);
    extKey.set("", nullptr, progId);
    // binDir() without its trailing separator, because the command adds its own backslash.
    SetEnvironmentVariableA("VOREL_TEST_BIN", binDir().substr(0, binDir().size() - 1).c_str());
    // The command names the program through an environment reference.
    progKey.set("shell\\open\\command", nullptr, "\"%VOREL_TEST_BIN%\\launch_child.exe\" " + rec() + " 6 0 x \"%1\"",
                REG_EXPAND_SZ);
    std::string doc = tempDir() + "a document" + ext;
    // A small document with six bytes of text, so the file exists for the association to open.
    HANDLE f = CreateFileA(doc.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD w;
    WriteFile(f, "text\r\n", 6, &w, nullptr);
    CloseHandle(f);

    run("r = RunWait(" + q(doc) + ", 'p1 p2')\n");
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(ic64(), "6");
    // The file name alone goes in place of %1; the parameters follow.
    EXPECT_EQ(readRecord(rec())["cmdline"],
              "\"" + childExe() + "\" " + rec() + " 6 0 x \"" + doc + "\" p1 p2");


    // Print goes to the shell, which reads the machine's classes.
    RegTree machineExt(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + ext);
    // The per-user keys above stay in place; these add the print verb under the machine's classes.
    RegTree machineProg(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + progId);
    machineExt.set("", nullptr, progId);
    machineProg.set("shell\\print\\command", nullptr, "\"" + childExe() + "\" " + rec("print.txt") + " 0 0 print \"%1\"");
    run("r = Print(" + q(doc) + ", '', @hidden, 0)\n");
    EXPECT_EQ(intVar("r"), 1);
    // Only checks that the document's path appears on the print command line.
    EXPECT_NE(readRecord(rec("print.txt"))["cmdline"].find(doc), std::string::npos);

    // Removes the variable so it does not reach later tests.
    SetEnvironmentVariableA("VOREL_TEST_BIN", nullptr);
}

TEST_F(LaunchTest, ShortcutsStartTheirTarget) {
    std::string link = tempDir() + "child link.lnk";
    // CoUninitialize is called only when this CoInitialize succeeded, which keeps the COM calls
    // balanced.
    HRESULT init = CoInitialize(nullptr);
    IShellLinkA *sl = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void **>(&sl))));
    sl->SetPath(childExe().c_str());
    sl->SetArguments((rec() + " 9").c_str());
    IPersistFile *pf = nullptr;
    ASSERT_TRUE(SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&pf))));
    std::wstring wlink(link.begin(), link.end());
    ASSERT_TRUE(SUCCEEDED(pf->Save(wlink.c_str(), TRUE)));
    pf->Release();
    sl->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    // Named without its extension: found as a shortcut after the direct start
    // fails; the given parameters follow the shortcut's.
    run("r = RunWait(" + q(tempDir() + "child link") + ", 'more')\n");
    EXPECT_EQ(intVar("r"), 1);
    EXPECT_EQ(ic64(), "9");
    // The shortcut's arguments come first, then "more" from the call.
    EXPECT_EQ(readRecord(rec())["cmdline"], "\"" + childExe() + "\" " + rec() + " 9 more");
}

TEST_F(LaunchTest, ShellExecuteShowsWithTheShowCommand) {
    run("r = ShellExecute(" + q(childExe()) + ", " + q(rec() + " 0") + ", '', @normal, '')\n");
    EXPECT_EQ(intVar("r"), 1);
    // ShellExecute passes @normal as show command 5, SW_SHOW.
    EXPECT_EQ(readRecord(rec())["show"], "5");
    run("r = ShellExecute(" + q(tempDir() + "missing.exe") + ", '', '', @normal, 'open')\n");
    EXPECT_TRUE(last().ok());
    // A start that fails here returns 0 and leaves no error in the script.
    EXPECT_EQ(intVar("r"), 0);  // no error stored
}

TEST_F(LaunchTest, ACancelEndsTheWaitAndTheExitCodeStaysUnknown) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_CONTROL;
    in[1].ki.wVk = VK_CANCEL;
    // The thread waits for the record, so the child is already running, then presses Ctrl+Break
    // during the wait.
    std::thread presser([&] {
        readRecord(rec());  // the child runs
        SendInput(2, in, sizeof(INPUT));
    });
    ULONGLONG start = GetTickCount64();
    run("r = RunWait(" + q(childExe()) + ", " + q(rec() + " 8 30000") + ")\nafter = 1\n");
    ULONGLONG took = GetTickCount64() - start;
    presser.join();
    // The same two keys are sent again as key-ups so they do not stay held down.
    in[0].ki.dwFlags = in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    EXPECT_FALSE(defined("after"));
    EXPECT_LT(took, 25000u);  // long before the child ends by itself
    auto r = readRecord(rec());
    // The cancel ends only the wait; the child keeps running until endProcess ends it.
    EXPECT_TRUE(processRunning(r["pid"]));
    EXPECT_EQ(ic64(), "99999");
    endProcess(r["pid"]);
}

TEST_F(LaunchTest, WaitingUsesAlmostNoProcessorTime) {
    double cpu0 = cpuSeconds();
    ULONGLONG start = GetTickCount64();
    run("r = RunWait(" + q(childExe()) + ", " + q(rec() + " 0 2000") + ")\n");
    ULONGLONG took = GetTickCount64() - start;
    ULONGLONG cpuMs = (ULONGLONG)((cpuSeconds() - cpu0) * 1000);
    // 1900 rather than 2000 allows for timer granularity against the child's 2000 ms stay.
    EXPECT_GE(took, 1900u);
    // The processor time must stay under a third of the elapsed time.
    EXPECT_LT(cpuMs, took / 3) << cpuMs << " ms of processor time in " << took << " ms";
}

TEST_F(LaunchTest, TheInputIdleWaitIsBounded) {
    // A child that never becomes idle for input: the start returns after
    // the idle time-out while the child still runs.
    run("old = IntControl(74, 300, 0, 0, 0)\nr = Run(" + q(childExe()) + ", " + q(rec() + " 0 20000 noidle") + ")\n");
    // IntControl 74 sets the input-idle time-out and returns the old value, which defaults to
    // 10000 ms.
    EXPECT_EQ(strVar("old"), "10000");
    EXPECT_EQ(intVar("r"), 1);
    auto r = readRecord(rec());
    EXPECT_TRUE(processRunning(r["pid"]));
    endProcess(r["pid"]);
}

TEST_F(LaunchTest, RunningProgramsByName) {
    run("r = RunShell(" + q(childExe()) + ", " + q(rec() + " 0 30000") + ", '', @hidden, @nowait)\n");
    auto r = readRecord(rec());
    run("a = AppExist('launch_child.exe')\nb = AppExist('LAUNCH_CHILD')\nc = AppExist('no-such-program')\n"
        "t = TerminateApp('launch_child')\nd = AppExist('launch_child')\nw = AppWaitClose('launch_child')\n");
    // Names match without regard to case, and the ".exe" may be left off.
    EXPECT_EQ(intVar("a"), 1);
    EXPECT_EQ(intVar("b"), 1);
    EXPECT_EQ(intVar("c"), 0);
    EXPECT_EQ(intVar("t"), 1);
    EXPECT_EQ(intVar("d"), 0);
    EXPECT_EQ(intVar("w"), 1);
    EXPECT_FALSE(processRunning(r["pid"]));
}

TEST_F(LaunchTest, RunWithLogonGoesThroughTheLogonCall) {
    // Wine's logon start always fails: the launch reports it.
    run("r = RunWithLogon(" + q(childExe()) + ", " + q(rec() + " 0") +
        ", '', @hidden, @wait, 'user', '', 'secret', 0)\nafter = 1\n");
    EXPECT_EQ(last().finalError, 1932);
    // The record file was never created, which shows the child never ran.
    EXPECT_EQ(GetFileAttributesA(rec().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LaunchTest, LauncherRequests) {
    // Each call returns the previous value: a sets 64 and returns 32, b sets 32 and returns 64, c
    // passes 0 and returns 32, d reads, e sets 0, and f sets 10000 again.
    run("a = IntControl(51, 64, 0, 0, 0)\nb = IntControl(51, 32, 0, 0, 0)\nc = IntControl(51, 0, 0, 0, 0)\n"
        "d = IntControl(74, -1, 0, 0, 0)\ne = IntControl(74, 0, 0, 0, 0)\nf = IntControl(74, 10000, 0, 0, 0)\n"
        "g = IntControl(64, 5, 0, 0, 0)\nh = IntControl(64, 0, 0, 0, 0)\n");
    // 32 and 64 are NORMAL_PRIORITY_CLASS and IDLE_PRIORITY_CLASS.
    EXPECT_EQ(strVar("a"), "32");  // normal priority class by default
    EXPECT_EQ(strVar("b"), "64");
    EXPECT_EQ(strVar("c"), "32");
    EXPECT_EQ(strVar("d"), "10000");
    EXPECT_EQ(strVar("e"), "10000");  // a negative value only reads
    EXPECT_EQ(strVar("f"), "0");
    EXPECT_EQ(strVar("g"), "99999");
    EXPECT_EQ(strVar("h"), "99999");  // read only
}

}  // namespace
