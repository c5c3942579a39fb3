// DDE conversations as scripts hold them, against dde_server.exe (a DDE
// server of the suite's own, in a second process): commands, values given
// and asked for, refusals, a server that does not answer in time, a user
// break during a wait, channels that are not open, the table of open
// conversations at its limit, and the arguments each function refuses.
#include "host_fixture.h"

#include <ddeml.h>

#include <string>
#include <vector>

namespace {

std::string ServerPath() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self);
    return dir.substr(0, dir.find_last_of('\\') + 1) + "dde_server.exe";
}

// A running dde_server.exe with a service name of its own; ended with the
// object.
class Server {
public:
    Server() {
        static int counter = 0;
        service_ = "VorelTest" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(++counter);
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ("vorel-dde-ready-" + service_).c_str());
        std::string cmd = "\"" + ServerPath() + "\" " + service_;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        started_ = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &si, &pi_) != 0;
        HANDLE both[2] = {ready, pi_.hProcess};
        started_ = started_ && WaitForMultipleObjects(2, both, FALSE, 15000) == WAIT_OBJECT_0;
        CloseHandle(ready);
    }
    ~Server() { stop(); }
    void stop() {
        if (!pi_.hProcess) return;
        TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
        pi_ = {};
    }
    bool started() const { return started_; }
    const std::string &service() const { return service_; }

private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
    std::string service_;
};

class DdeTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (!vorel_test::haveDisplay()) GTEST_SKIP() << "DDE needs a display";
    }
    void runOk(const std::string &script) {
        run(script);
        ASSERT_TRUE(last().ok()) << "error " << last().finalError << " reported " << reportedError()
                                 << (dialogs().empty() ? std::string() : dialogs()[0].text);
    }
};

TEST_F(DdeTest, ConversationBothForms) {
    Server server;
    ASSERT_TRUE(server.started());
    // The names in both forms; the values with characters of the ANSI code
    // page beyond ASCII.
    runOk("ch = DDEInitiate('" + server.service() + "', 'data')\n"
          "ch2 = DDEInitiate(ChrStringToUnicode('" + server.service() + "'), ChrStringToUnicode('Data'))\n"
          "e1 = DDEExecute(ch, '[open(\"x y\")]')\n"
          "r1 = DDERequest(ch, 'lastexec')\n"
          "e2 = DDEExecute(ch2, ChrStringToUnicode('[two]'))\n"
          "r2 = DDERequest(ch2, ChrStringToUnicode('lastexec'))\n"
          "p1 = DDEPoke(ch, 'name', 'caf\xe9 ok')\n"
          "r3 = DDERequest(ch2, 'name')\n"
          "p2 = DDEPoke(ch2, ChrStringToUnicode('empty'), '')\n"
          "r4 = DDERequest(ch, 'empty')\n"
          "e3 = DDEExecute(ch, 'refuse')\n"
          "r5 = DDERequest(ch, 'lastexec')\n"
          "t1 = DDETerminate(ch)\n"
          "r6 = DDERequest(ch2, 'count')\n"
          "t2 = DDETerminate(ch2)\n");
    EXPECT_NE(intVar("ch"), 0);
    EXPECT_NE(intVar("ch2"), 0);
    EXPECT_NE(intVar("ch"), intVar("ch2"));
    EXPECT_EQ(intVar("e1"), 1);
    EXPECT_EQ(strVar("r1"), "[open(\"x y\")]");
    EXPECT_EQ(intVar("e2"), 1);
    EXPECT_EQ(strVar("r2"), "[two]");
    EXPECT_EQ(intVar("p1"), 1);
    EXPECT_EQ(strVar("r3"), "caf\xe9 ok");
    EXPECT_EQ(intVar("p2"), 1);
    EXPECT_EQ(strVar("r4"), "");
    EXPECT_EQ(intVar("e3"), 0);  // refused: no success
    EXPECT_EQ(strVar("r5"), "[two]");
    EXPECT_EQ(intVar("t1"), 1);
    EXPECT_EQ(strVar("r6"), "11");
    EXPECT_EQ(intVar("t2"), 1);
}

// Each answer belongs to its own call: values given and asked for in turn,
// with commands between them, on one conversation.
TEST_F(DdeTest, AnswersStayInStep) {
    Server server;
    ASSERT_TRUE(server.started());
    runOk("ch = DDEInitiate('" + server.service() + "', 'data')\nok = 0\ni = 0\nwhile i < 25\ni = i + 1\n"
          "p = DDEPoke(ch, 'k', i)\nr = DDERequest(ch, 'k')\ne = DDEExecute(ch, 'c%i%')\nx = DDERequest(ch, 'lastexec')\n"
          "if p == 1 && r == i && e == 1 && x == 'c%i%'\nok = ok + 1\nendif\nendwhile\n");
    EXPECT_EQ(intVar("ok"), 25);
}

// The engine's DDEML call-back is exported by name; called when no
// transaction is waited for, it takes nothing and answers nothing.
TEST_F(DdeTest, CallbackExported) {
    using Fn = HDDEDATA(CALLBACK *)(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(host().module(), "ClientCallback")));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(XTYP_XACT_COMPLETE, CF_TEXT, reinterpret_cast<HCONV>(1), nullptr, nullptr,
                 reinterpret_cast<HDDEDATA>(1), 65536, 0),
              nullptr);
    EXPECT_EQ(fn(XTYP_DISCONNECT, 0, nullptr, nullptr, nullptr, nullptr, 0, 0), nullptr);
}

TEST_F(DdeTest, NoServerIsZero) {
    Server server;
    ASSERT_TRUE(server.started());
    ints({{"DDEInitiate('VorelNoSuchService', 'data')", 0},
          {"DDEInitiate('" + server.service() + "', 'nosuchtopic')", 0}});
}

TEST_F(DdeTest, Errors) {
    Server server;
    ASSERT_TRUE(server.started());
    std::string open = "ch = DDEInitiate('" + server.service() + "', 'data')\n";
    fails({{"DDEInitiate('', 'data')", 1870},
           {"DDEInitiate('" + server.service() + "', '')", 1870},
           {"DDEInitiate(ChrStringToUnicode(''), 'data')", 1870},
           {"DDEExecute(0, 'x')", 1871},
           {"DDEExecute(12345, 'x')", 1871},
           {"DDERequest(ch + 1, 'x')", 1871},
           {"DDEPoke(-1, 'x', 'y')", 1871},
           {"DDETerminate(0)", 1871},
           {"DDETerminate(ch)\nDDETerminate(ch)", 1871},  // no longer open
           {"DDERequest(ch, 'nosuchitem')", 1877},
           {"DDERequest(ch, '')", 1876},
           {"DDEPoke(ch, '', 'v')", 1876},
           {"DDEPoke(ch, ChrStringToUnicode(''), 'v')", 1876},
           {"DDETimeout(0)", 1872},
           {"DDETimeout(-5)", 1872},
           {"DDETimeout(3600001)", 1872}},
          open);
    // The time-out's limits and its previous value.
    ints({{"DDETimeout(1)", 5000}, {"DDETimeout(3600000)", 1}, {"DDETimeout(5000)", 3600000}});
}

TEST_F(DdeTest, OpenConversationsAtTheLimit) {
    Server server;
    ASSERT_TRUE(server.started());
    std::string script = "n = 0\nwhile n < 16\nn = n + 1\nc%n% = DDEInitiate('" + server.service() +
                         "', 'data')\nendwhile\n";
    runOk(script + "o1 = DDERequest(c1, 'open')\nt = DDETerminate(c16)\no2 = DDERequest(c1, 'open')\n"
                   "c16 = DDEInitiate('" + server.service() + "', 'data')\n");
    for (int i = 1; i <= 16; ++i) EXPECT_NE(intVar("c" + std::to_string(i)), 0) << i;
    EXPECT_EQ(strVar("o1"), "16");
    EXPECT_EQ(strVar("o2"), "15");
    fails({{"c17 = DDEInitiate('" + server.service() + "', 'data')", 1875}}, "", false);
    // Ending the engine ends its conversations; a new engine starts afresh.
    freshEngine();
    runOk("c = DDEInitiate('" + server.service() + "', 'data')\nr = DDERequest(c, 'open')\n");
    EXPECT_EQ(strVar("r"), "1");
}

TEST_F(DdeTest, ServerThatWentAway) {
    Server server;
    ASSERT_TRUE(server.started());
    runOk("DDETimeout(1000)\nch = DDEInitiate('" + server.service() + "', 'data')\n");
    server.stop();
    for (const char *call : {"DDERequest(ch, 'count')", "DDEExecute(ch, 'x')", "DDEPoke(ch, 'a', 'b')"}) {
        SCOPED_TRACE(call);
        run(std::string("r = ") + call + "\n");
        EXPECT_EQ(last().finalError, 1878);
    }
    runOk("t = DDETerminate(ch)\nc2 = DDEInitiate('" + server.service() + "', 'data')\n");
    EXPECT_EQ(intVar("t"), 1);
    EXPECT_EQ(intVar("c2"), 0);
}

TEST_F(DdeTest, ServerThatDoesNotAnswerTimesOut) {
    // A server of its own for each call: the first keeps the server busy.
    for (const char *call : {"DDERequest(ch, 'count')", "DDEExecute(ch, 'x')", "DDEPoke(ch, 'a', 'b')"}) {
        Server server;
        ASSERT_TRUE(server.started());
        fails({{call, 1874}}, "DDETimeout(300)\nch = DDEInitiate('" + server.service() + "', 'slow')\n");
    }
}

TEST_F(DdeTest, UserBreakEndsTheWait) {
    Server server;
    ASSERT_TRUE(server.started());
    runOk("DDETimeout(3600000)\nch = DDEInitiate('" + server.service() + "', 'slow')\n");
    double took = runWithBreak("r = DDERequest(ch, 'count')\nafter = 1\n", 500);
    EXPECT_FALSE(defined("after"));
    EXPECT_LT(took, 20.0);  // not the server's 30 s
}

}  // namespace
