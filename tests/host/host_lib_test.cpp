// Tests of the host library: dialog capture and answering, the watcher,
// file reading, and the host protocol with the engine (init modes, runs,
// the variable table, the call-back).
#include "host_fixture.h"

#include <cstring>
#include <string>
#include <vector>

using vorel::DialogCatcher;
using vorel::DialogRecord;

namespace {

// Wrapped in do/while(0) so it acts as one statement. GTEST_SKIP returns from the enclosing
// function, so the macro must be used in the test body itself.
#define NEED_DISPLAY()                                                   \
    do {                                                                 \
        if (!vorel_test::haveDisplay()) GTEST_SKIP() << "needs a display"; \
    } while (0)

// --- an in-memory dialog template -----------------------------------------

class DialogTemplate {
public:
    // Builds a DLGTEMPLATE in 16-bit words. Without DS_SETFONT the header has no font fields and
    // ends with the title. Items added later follow it.
    DialogTemplate(const wchar_t *title, short cx, short cy) {
        dword(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        dword(0);
        // Remembers the word index of the item count so each add() can increment it in place.
        countAt_ = w_.size();
        word(0);  // item count, patched by add()
        word(10), word(10), word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
        word(0);  // no menu
        word(0);  // default class
        str(title);
    }
    // atom: 0x0080 button, 0x0081 edit, 0x0082 static
    void add(WORD atom, int id, const wchar_t *text, DWORD style, short x, short y, short cx, short cy) {
        // Each item must start on a 4-byte boundary; an odd word count means the end sits 2 bytes
        // past one, so one padding word is added.
        if (w_.size() % 2) word(0);  // DWORD alignment
        dword(WS_CHILD | WS_VISIBLE | style);
        dword(0);
        word(static_cast<WORD>(x)), word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
        word(static_cast<WORD>(id));
        // 0xFFFF followed by an atom names a predefined control class by ordinal instead of by a
        // class-name string.
        word(0xFFFF), word(atom);
        str(text);
        word(0);  // no creation data
        ++w_[countAt_];
    }
    // The pointer points into the vector, so it holds only until the next add(), which may
    // reallocate.
    const DLGTEMPLATE *get() {
        if (w_.size() % 2) word(0);
        return reinterpret_cast<const DLGTEMPLATE *>(w_.data());
    }

private:
    void word(WORD v) { w_.push_back(v); }
    void dword(DWORD v) { word(LOWORD(v)), word(HIWORD(v)); }
    void str(const wchar_t *s) {
        for (; *s; ++s) word(static_cast<WORD>(*s));
        word(0);
    }
    std::vector<WORD> w_;
    size_t countAt_ = 0;
};

// Any button click ends the dialog, and the button's id becomes DialogBoxIndirectParamA's return
// value. TRUE on WM_INITDIALOG lets the system set the focus.
INT_PTR CALLBACK pickDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// "Pick one" with buttons 20 "&Alpha" and 21 "&Beta" (ids that no
// standard answer uses).
INT_PTR showPickDialog() {
    DialogTemplate t(L"Pick", 160, 60);
    t.add(0x0082, 100, L"Pick one", SS_LEFT, 5, 5, 150, 10);
    t.add(0x0080, 20, L"&Alpha", BS_PUSHBUTTON | WS_TABSTOP, 5, 30, 50, 14);
    t.add(0x0080, 21, L"&Beta", BS_PUSHBUTTON | WS_TABSTOP, 60, 30, 50, 14);
    // Positions and sizes are in dialog units; the static text has id 100, and the buttons have
    // ids 20 and 21.
    return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.get(), nullptr, pickDialogProc, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dialog capture, without the engine

TEST(DialogCatcher, MessageBoxIsCapturedAndAnswered) {
    NEED_DISPLAY();
    struct Case {
        UINT flags;
        int policyAnswer;  // 0: default policy
        int expected;
    };
    // Rows with policyAnswer 0 check the default answer, for example No for Yes/No and Cancel for
    // Yes/No/Cancel; the others check that a policy's choice is returned by MessageBoxA itself.
    const Case cases[] = {
        {MB_OK, 0, IDOK},
        {MB_YESNO, 0, IDNO},
        {MB_YESNO, IDYES, IDYES},
        {MB_YESNOCANCEL, 0, IDCANCEL},
        {MB_RETRYCANCEL, 0, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, IDIGNORE, IDIGNORE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        // A new catcher for each row, so records() holds just that row's box and the reporter
        // count starts at zero.
        DialogCatcher catcher;
        ASSERT_TRUE(catcher.hooked());
        int reported = 0;
        catcher.setReporter([&](const DialogRecord &) { ++reported; });
        if (c.policyAnswer) catcher.setPolicy([&](const DialogRecord &) { return c.policyAnswer; });

        int got = MessageBoxA(nullptr, "Line one\nLine two", "Catch me", c.flags);
        EXPECT_EQ(got, c.expected);

        auto recs = catcher.records();
        ASSERT_EQ(recs.size(), 1u);
        const DialogRecord &r = recs[0];
        EXPECT_EQ(r.title, "Catch me");
        EXPECT_EQ(r.text, "Line one\nLine two");
        EXPECT_TRUE(r.messageBox);
        EXPECT_FALSE(r.byWatcher);
        EXPECT_EQ(r.answer, c.expected);
        EXPECT_TRUE(r.hasButton(c.expected));
        EXPECT_FALSE(r.label(c.expected).empty());
        // The box ran on this thread, so the record names the caller's thread.
        EXPECT_EQ(r.thread, GetCurrentThreadId());
        EXPECT_EQ(reported, 1);
    }
}

TEST(DialogCatcher, MessageBoxButtonsAreListedInOrder) {
    NEED_DISPLAY();
    DialogCatcher catcher;
    MessageBoxA(nullptr, "Question", "Buttons", MB_YESNOCANCEL);
    auto recs = catcher.records();
    ASSERT_EQ(recs.size(), 1u);
    std::vector<int> ids;
    for (const auto &b : recs[0].buttons) ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    // Labels are searched, not compared, since they may carry an accelerator '&' or other text.
    EXPECT_NE(recs[0].label(IDYES).find("Yes"), std::string::npos);
    EXPECT_NE(recs[0].label(IDNO).find("No"), std::string::npos);
}

TEST(DialogCatcher, DialogBoxControlsAndChosenButton) {
    NEED_DISPLAY();
    DialogCatcher catcher;
    // Choose by label, as a test would for a dialog of its own.
    catcher.setPolicy([](const DialogRecord &r) {
        for (const auto &b : r.buttons)
            if (b.label == "&Beta") return b.id;
        return 0;
    });
    EXPECT_EQ(showPickDialog(), 21);

    auto recs = catcher.records();
    ASSERT_EQ(recs.size(), 1u);
    const DialogRecord &r = recs[0];
    EXPECT_EQ(r.title, "Pick");
    EXPECT_FALSE(r.messageBox);
    EXPECT_EQ(r.text, "Pick one");
    // Controls include the static text as well as the two push buttons, in template order; buttons
    // lists only the push buttons.
    ASSERT_EQ(r.controls.size(), 3u);
    EXPECT_EQ(r.controls[0].id, 100);
    EXPECT_EQ(r.controls[0].text, "Pick one");
    EXPECT_EQ(r.controls[1].id, 20);
    EXPECT_EQ(r.controls[1].text, "&Alpha");
    EXPECT_EQ(r.controls[2].id, 21);
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[0].label, "&Alpha");
    EXPECT_EQ(r.answer, 21);
}

TEST(DialogCatcher, DefaultAnswerWithoutOkPicksFirstButton) {
    NEED_DISPLAY();
    DialogCatcher catcher;
    // With no policy set, Alpha (id 20) is chosen because the dialog has no OK button.
    EXPECT_EQ(showPickDialog(), 20);
}

// Needs no display: each record is built in memory with only button ids, and defaultAnswer is
// called directly. An empty button list gives IDCANCEL.
TEST(DialogCatcher, DefaultAnswerTable) {
    auto with = [](std::vector<int> ids) {
        DialogRecord r;
        for (int id : ids) r.buttons.push_back({id, "b"});
        return r;
    };
    struct Case {
        std::vector<int> ids;
        int expected;
    };
    const Case cases[] = {
        {{IDOK}, IDOK},
        {{1, 2}, 1},  // the engine's error dialog: Continue, Exit
        {{IDYES, IDNO}, IDNO},
        {{IDRETRY, IDCANCEL}, IDCANCEL},
        {{IDRETRY, 40}, 40},
        {{IDRETRY}, IDRETRY},
        {{}, IDCANCEL},
    };
    for (const Case &c : cases) EXPECT_EQ(vorel::defaultAnswer(with(c.ids)), c.expected);
}

namespace {
// Thread routine that stores the box's result through `out`; the test reads it only after the
// thread has ended.
DWORD WINAPI strayBox(LPVOID out) {
    *static_cast<int *>(out) = MessageBoxA(nullptr, "Stray text", "Stray title", MB_OKCANCEL);
    return 0;
}
}  // namespace

TEST(DialogCatcher, WatcherClosesDialogOfAnotherThread) {
    NEED_DISPLAY();
    // The box is shown on a thread of its own; the test waits up to 30 seconds for the catcher's
    // watcher to close it.
    DialogCatcher catcher(DialogCatcher::Options{false, 300});
    int answer = -1;
    HANDLE thread = CreateThread(nullptr, 0, strayBox, &answer, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    DWORD wait = WaitForSingleObject(thread, 30000);
    // On a timeout the thread is ended so the handle can be closed before the assertion fails.
    if (wait != WAIT_OBJECT_0) TerminateThread(thread, 1);
    CloseHandle(thread);
    ASSERT_EQ(wait, WAIT_OBJECT_0) << "the stray dialog was not closed";
    EXPECT_EQ(answer, IDOK);
    auto recs = catcher.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].byWatcher);
    EXPECT_EQ(recs[0].title, "Stray title");
    EXPECT_EQ(recs[0].text, "Stray text");
    EXPECT_NE(recs[0].thread, GetCurrentThreadId());
}

TEST(DialogCatcher, WatcherClosesDialogThatIgnoresItsAnswer) {
    NEED_DISPLAY();
    // The policy leaves the dialog alone; the watcher escalates to WM_CLOSE.
    DialogCatcher catcher(DialogCatcher::Options{true, 300});
    catcher.setPolicy([](const DialogRecord &) { return 0; });
    // The policy answers 0, so the box stays open until WM_CLOSE, which an OK/Cancel box returns
    // as IDCANCEL; the record keeps the policy's 0.
    int got = MessageBoxA(nullptr, "Left alone", "Ignored", MB_OKCANCEL);
    EXPECT_EQ(got, IDCANCEL);
    auto recs = catcher.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].answer, 0);
}

// ---------------------------------------------------------------------------
// Host pieces that need no engine

TEST(HostLoad, MissingLibraryFailsCleanly) {
    vorel::HostOptions o;
    o.dllPath = "C:\\no\\such\\folder\\vorelrt.dll";
    // Loading fails, yet the Host object is still usable: ok() is false, error() names the path,
    // and run() returns processed -1 with a host error.
    vorel::Host h(o);
    EXPECT_FALSE(h.ok());
    EXPECT_NE(h.error().find("cannot load 'C:\\no\\such\\folder\\vorelrt.dll'"), std::string::npos)
        << h.error();
    vorel::RunResult r = h.run("a = 1\n");
    EXPECT_EQ(r.processed, -1);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.hostError.empty());
}

TEST(HostFiles, ReadFileBytes) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "vorel_host_read_test.bin";
    // The length is given explicitly so the embedded NUL does not end the string. The content also
    // holds the bytes FF FE, the UTF-16LE byte-order mark.
    const std::string content("; text\r\n\0\xff\xfe end", 16);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr);
    CloseHandle(f);

    std::string bytes, reason;
    EXPECT_TRUE(vorel::readFileBytes(path, bytes, reason)) << reason;
    EXPECT_EQ(bytes, content);

    // Under Wine the same file can be named by its Unix path.
    using ToUnix = char *(__cdecl *)(const WCHAR *);
    // The Wine-only export is looked up at run time; on Windows it is absent, and the Unix-path
    // check is skipped.
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix) {
        // Widens each char unchanged, which gives the same path only for ASCII characters.
        std::wstring wpath(path.begin(), path.end());
        if (char *unix = toUnix(wpath.c_str())) {
            std::string upath = unix;
            HeapFree(GetProcessHeap(), 0, unix);
            bytes.clear();
            EXPECT_TRUE(vorel::readFileBytes(upath, bytes, reason)) << upath << ": " << reason;
            EXPECT_EQ(bytes, content);
        }
    }
    DeleteFileA(path.c_str());

    // A missing file gives false and a non-empty reason.
    EXPECT_FALSE(vorel::readFileBytes(std::string(dir) + "vorel_no_such_file.vrl", bytes, reason));
    EXPECT_FALSE(reason.empty());
}

// ---------------------------------------------------------------------------
// The host protocol with the engine

class HostEngine : public HostFixture {};

TEST_F(HostEngine, InitModesReturnTheirValues) {
    const vorel::InitReturns &r = host().initReturns();
    EXPECT_EQ(r.check, 64444);
    EXPECT_EQ(r.defaults, 76);
    EXPECT_EQ(r.bindVars, 1);
    EXPECT_EQ(r.bindHeap, 1);
    EXPECT_TRUE(host().dialogs().empty());
}

// A lookup by plain name succeeds only if each entry point is exported without stdcall decoration
// such as a leading '_' and a trailing "@n".
TEST_F(HostEngine, HostEntryPointsAreExportedUndecorated) {
    for (const char *name : {"DoDaDllInit", "ProcessDaBatBuffer", "LoadMyString", "LoadMyStringW",
                             "DLLServices"})
        EXPECT_NE(GetProcAddress(host().module(), name), nullptr) << name;
}

TEST_F(HostEngine, InterfaceCheck) {
    struct Case {
        DWORD value;
        long expected;
        bool dialog;
    };
    // Only bits 8–15 are read. 0xFF13FF has 0x13 there and passes; 0x1200 has 0x12 and 0x0013 has
    // 0x00, so both are refused with a dialog.
    const Case cases[] = {
        {0x1300, 64444, false},
        {0xFF13FF, 64444, false},  // only the second byte counts
        {0x1200, 0, true},
        {0x0013, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "value 0x" << std::hex << c.value);
        // The mark limits the dialog check to those shown by this one call.
        size_t mark = host().dialogMark();
        EXPECT_EQ(host().dllInit(VOREL_INIT_CHECK, c.value), c.expected);
        auto shown = host().dialogsSince(mark);
        if (!c.dialog) {
            EXPECT_TRUE(shown.empty());
        } else if (vorel_test::haveDisplay()) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, "DLL mismatch");
            EXPECT_EQ(shown[0].text, "Version Interface Incompatible");
            EXPECT_GT(shown[0].answer, 0);
        }
    }
}

TEST_F(HostEngine, UnknownModesReturnZero) {
    // Each mode in the list, including negative ones, returns 0 and shows no dialog.
    for (short mode : {4, 5, 50, 98, 100, -1}) {
        size_t mark = host().dialogMark();
        EXPECT_EQ(host().dllInit(mode, 0x1300, 1, "x", "y"), 0) << "mode " << mode;
        EXPECT_TRUE(host().dialogsSince(mark).empty());
    }
    // The engine still works afterwards.
    EXPECT_EQ(run("; still alive\n").processed, 1);
}

TEST_F(HostEngine, HeapDescriptorDescribesTheRegion) {
    const uint8_t *d = host().heapDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d[0], 0);
    uint32_t base, committed;
    // Copied with memcpy because the fields sit at byte offsets that need not be aligned.
    std::memcpy(&base, d + VOREL_HEAP_DESC_BASE, 4);
    std::memcpy(&committed, d + VOREL_HEAP_DESC_COMMITTED, 4);
    EXPECT_EQ(base, reinterpret_cast<uintptr_t>(host().heapRegion()));
    EXPECT_EQ(host().heapBase(), host().heapRegion());
    EXPECT_GE(committed, host().options().heapCommit);
    EXPECT_GE(host().heapCommitted(), committed);
}

TEST_F(HostEngine, EmptyAndCommentOnlyScriptsRun) {
    // An empty script still counts as one processed buffer, as do scripts of comments or blank
    // lines only.
    for (const char *text : {"", "; a comment\n", "; one\r\n;two\r\n", "\n\n\n"}) {
        const vorel::RunResult &r = run(text);
        EXPECT_EQ(r.processed, 1) << '"' << text << '"';
        EXPECT_TRUE(r.ok()) << '"' << text << "\" final error " << r.finalError;
        EXPECT_TRUE(r.dialogs.empty());
    }
}

TEST_F(HostEngine, Utf16Buffers) {
    // A byte-order mark alone cannot be converted: the run is not set up.
    EXPECT_EQ(runBytes(std::string("\xff\xfe", 2)).processed, 0);
    // A comment in UTF-16 runs.
    std::string bytes("\xff\xfe", 2);
    // Each ASCII character becomes a UTF-16LE unit by appending a zero high byte.
    for (char c : std::string("; comment\r\n")) bytes += c, bytes += '\0';
    EXPECT_EQ(runBytes(bytes).processed, 1);
}

TEST_F(HostEngine, VariablesAreReadFromTheHostTable) {
    const vorel::RunResult &r = run("a = 5\ns = \"abc\"\nMixedCase = -7\n");
    ASSERT_EQ(r.processed, 1);
    EXPECT_TRUE(r.ok()) << "final error " << r.finalError;
    EXPECT_EQ(intVar("a"), 5);
    EXPECT_EQ(strVar("s"), "abc");
    // Names are not case-sensitive: "MixedCase" is found as "MIXEDCASE", and the table stores it
    // in lower case.
    EXPECT_EQ(intVar("MIXEDCASE"), -7);
    auto m = var("mixedcase");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->name, "mixedcase");
    EXPECT_GE(m->slot, 1u);
    EXPECT_FALSE(var("never_set").has_value());
    // Variables persist from one run to the next.
    run("b = a\n");
    EXPECT_EQ(intVar("b"), 5);
}

TEST_F(HostEngine, RebindingTheVariableTable) {
    // After rebinding to 100 slots, new variables land in that table, so the slot must be below
    // 100.
    ASSERT_EQ(host().rebindVariables(100), 1);
    EXPECT_EQ(host().capacity(), 100u);
    run("fresh = 42\n");
    auto v = var("fresh");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->i, 42);
    EXPECT_LT(v->slot, 100u);
}

TEST_F(HostEngine, IncludeModeAndNotifyMaskReturnPreviousValues) {
    // Each setter returns the previous value, so setting and then clearing returns 0 and then the
    // value just set.
    EXPECT_EQ(host().setIncludeMode(VOREL_INCLUDE_EXPAND), 0);
    EXPECT_EQ(host().setIncludeMode(0), VOREL_INCLUDE_EXPAND);
    EXPECT_EQ(host().setNotifyMask(VOREL_NOTIFY_STATEMENT), 0);
    EXPECT_EQ(host().setNotifyMask(0), VOREL_NOTIFY_STATEMENT);
}

TEST_F(HostEngine, StatementNotificationsReachTheCallBack) {
    host().setNotifyMask(VOREL_NOTIFY_STATEMENT);
    const vorel::RunResult &r = run("a = 1\nb = 2\n");
    int statements = 0;
    for (const auto &n : r.notifications)
        if (n.func == -1 && n.hasText && n.text == "2") ++statements;
    EXPECT_EQ(statements, 2);
}

TEST_F(HostEngine, HostKeywordCallsTheHandler) {
    VorelKeyword kw{};
    kw.kind = 4;  // a command written without parentheses
    std::strcpy(kw.name, "hostping");
    // nameLen must equal the copied name's length.
    kw.nameLen = static_cast<uint16_t>(std::strlen(kw.name));
    host().setKeywords({kw});
    std::vector<long> calls;
    host().setKeywordHandler([&](const vorel::HostKeywordCall &c) {
        calls.push_back(c.func);
        EXPECT_EQ(c.protocol, static_cast<DWORD>(VOREL_PROTOCOL));
        return 0L;
    });
    // Each line calls the handler once with func 0, and the whole run still counts as one
    // processed buffer.
    const vorel::RunResult &r = run("hostping\nhostping\n");
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(calls, (std::vector<long>{0, 0}));
}

// An IntControl request that no family owns goes to the host's own
// "intcontrol" keyword, with the request's arguments; without one it fails.
TEST_F(HostEngine, UnknownIntControlRequestGoesToTheHost) {
    // Without a host "intcontrol" keyword, the unknown request ends the run with 3171.
    run("x = IntControl(12345, 'a')\n");
    EXPECT_EQ(last().finalError, 3171);
    VorelKeyword ping{}, ic{};
    ping.kind = 4;
    std::strcpy(ping.name, "hostping");
    ping.nameLen = static_cast<uint16_t>(std::strlen(ping.name));
    ic.kind = 2;
    std::strcpy(ic.name, "intcontrol");
    ic.nameLen = static_cast<uint16_t>(std::strlen(ic.name));
    host().setKeywords({ping, ic});
    std::vector<std::string> seen;
    // Records each call as "func:argc" followed by the arguments. String arguments are read
    // through their address, and the rest as integers.
    host().setKeywordHandler([&](const vorel::HostKeywordCall &c) {
        const auto *args = static_cast<const VorelExtValue *>(c.args);
        std::string s = std::to_string(c.func) + ":" + std::to_string(c.argc);
        for (long i = 0; args && i < c.argc; ++i) {
            if (args[i].type & VK_STRING) s += std::string(",") + reinterpret_cast<const char *>(args[i].addr);
            else s += "," + std::to_string(args[i].i);
        }
        seen.push_back(s);
        return 77L;
    });
    run("x = IntControl(12345, 'a', 'b')\nold = IntControl(87, 1)\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    // argc 3 is the request number plus 'a' and 'b'. func 1 matches intcontrol's place after
    // hostping in the keyword list. Only one call is seen, so request 87 never reaches the
    // handler.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:3,12345,a,b"}));
    // The handler's return value, 77, becomes the value of the IntControl call.
    EXPECT_EQ(intVar("x"), 77);
    EXPECT_EQ(strVar("old"), "0");  // a request a family owns stays in the engine
}
