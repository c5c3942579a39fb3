// Named pipes as scripts use them, against pipe_peer.exe (a second process
// of the suite) on the other end: round trips both ways, message mode,
// long messages, time-outs, a peer that went away, bad handles, the pipe
// table's limit and its release when the engine ends, and a user break.
#include "host_fixture.h"

#include <string>
#include <thread>
#include <vector>

namespace {

std::string PeerPath() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self);
    return dir.substr(0, dir.find_last_of('\\') + 1) + "pipe_peer.exe";
}

// A running pipe_peer.exe; its exit code once it ended (-1 while it runs).
class Peer {
public:
    explicit Peer(const std::string &args) {
        std::string cmd = "\"" + PeerPath() + "\" " + args;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        started_ = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &si, &pi_) != 0;
    }
    ~Peer() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
    bool started() const { return started_; }
    int exitCode(DWORD waitMs = 10000) {
        if (WaitForSingleObject(pi_.hProcess, waitMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return (int)code;
    }

private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

class PipesTest : public HostFixture {
protected:
    // A pipe name of this test's own, as the script writes it.
    std::string pipeName(const char *tag = "p") {
        static int counter = 0;
        return "\\\\.\\pipe\\vorel-test-" + std::to_string(GetCurrentProcessId()) + "-" + tag +
               std::to_string(++counter);
    }
    void runOk(const std::string &script) {
        run(script);
        ASSERT_TRUE(last().ok()) << "error " << last().finalError;
    }
};

TEST_F(PipesTest, ClientRoundTripWithServerPeer) {
    std::string name = pipeName();
    Peer peer("server " + name + " world");
    ASSERT_TRUE(peer.started());
    runOk("n = \"" + name + "\"\nh = PipeClientOpen(n, 10)\nr = PipeClientSendRecvData(h, \"hello\", 10)\n"
          "e = PipeInfo(0, \"\")\nc = PipeClientClose(h)\nc2 = PipeClientClose(h)\ne2 = PipeInfo(0, 0)\n");
    EXPECT_EQ(strVar("r"), "world");
    EXPECT_EQ(intVar("e"), 0);
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(strVar("c2"), "*ERROR*");  // the handle is no longer this engine's pipe
    EXPECT_EQ(intVar("e2"), 6);
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST_F(PipesTest, ServerRoundTripAndClosedClient) {
    std::string name = pipeName();
    Peer peer("client " + name + " hello");
    ASSERT_TRUE(peer.started());
    runOk("h = PipeServerCreate(\"" + name + "\", 20)\nm = PipeServerRead(h, 10)\n"
          "w = PipeServerWrite(h, \"world\")\nx = PipeServerRead(h, 10)\ne = PipeInfo(0, 0)\n"
          "c = PipeServerClose(h, 5)\n");
    EXPECT_EQ(strVar("m"), "hello");
    EXPECT_EQ(intVar("w"), 1);
    EXPECT_EQ(strVar("x"), "*ERROR*");  // the client closed its end: not data, not a time-out
    EXPECT_EQ(intVar("e"), 109);
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST_F(PipesTest, MessagesKeepTheirBoundaries) {
    std::string name = pipeName();
    Peer peer("client " + name + " two");
    ASSERT_TRUE(peer.started());
    runOk("h = PipeServerCreate(\"" + name + "\", 20)\na = PipeServerRead(h, 10)\nb = PipeServerRead(h, 10)\n"
          "w = PipeServerWrite(h, \"\")\nc = PipeServerClose(h, 5)\n");
    EXPECT_EQ(strVar("a"), "first");
    EXPECT_EQ(strVar("b"), "second");
    EXPECT_EQ(intVar("w"), 1);  // an empty message is still a message
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(peer.exitCode(), 0);
}

// Messages beyond the 512-byte quotas and the first read arrive whole.
TEST_F(PipesTest, LongMessagesArriveWhole) {
    for (int size : {511, 512, 513, 4096, 4097, 20000}) {
        SCOPED_TRACE(size);
        std::string name = pipeName();
        {
            Peer peer("server " + name + " big " + std::to_string(size));
            runOk("h = PipeClientOpen(\"" + name + "\", 10)\nr = PipeClientSendRecvData(h, \"hi\", 10)\n"
                  "n = StrLen(r)\nx = StrSub(r, " + std::to_string(size) + ", 1)\nc = PipeClientClose(h)\n");
            EXPECT_EQ(intVar("n"), size);
            EXPECT_EQ(strVar("x"), "x");
            EXPECT_EQ(peer.exitCode(), 0);
        }
        name = pipeName();
        Peer client("client " + name + " big " + std::to_string(size));
        runOk("h = PipeServerCreate(\"" + name + "\", 20)\nm = PipeServerRead(h, 10)\nn = StrLen(m)\n"
              "w = PipeServerWrite(h, \"ok\")\nc = PipeServerClose(h, 5)\n");
        EXPECT_EQ(intVar("n"), size);
        EXPECT_EQ(intVar("w"), 1);
        EXPECT_EQ(client.exitCode(), 0);
    }
}

TEST_F(PipesTest, ReplyTimeOutWaitsAsleep) {
    std::string name = pipeName();
    Peer peer("server " + name + " silent");
    double cpu0 = cpuSeconds();
    ULONGLONG start = GetTickCount64();
    runOk("h = PipeClientOpen(\"" + name + "\", 10)\nt0 = GetTickCount()\n"
          "r = PipeClientSendRecvData(h, \"hello\", 2)\ne = PipeInfo(0, 0)\nc = PipeClientClose(h)\n");
    double took = (GetTickCount64() - start) / 1000.0;
    double cpu = cpuSeconds() - cpu0;
    EXPECT_EQ(strVar("r"), "*TIMER*");
    EXPECT_EQ(intVar("e"), 0);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(cpu, took * 0.5) << "processor " << cpu << " s in " << took << " s";
    EXPECT_EQ(peer.exitCode(), 0);
}

// A message larger than the pipe takes, to a server that never reads: the
// client's write gives up with its time-out instead of blocking.
TEST_F(PipesTest, WriteToServerThatNeverReads) {
    std::string name = pipeName();
    Peer peer("server " + name + " deaf");
    ULONGLONG start = GetTickCount64();
    runOk("h = PipeClientOpen(\"" + name + "\", 10)\nr = PipeClientSendRecvData(h, StrFill(\"z\", 200000), 2)\n"
          "e = PipeInfo(0, 0)\nc = PipeClientClose(h)\n");
    double took = (GetTickCount64() - start) / 1000.0;
    EXPECT_EQ(strVar("r"), "*TIMER*");
    EXPECT_EQ(intVar("e"), 997);  // the write was still pending
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 6.0);
    EXPECT_EQ(peer.exitCode(), 0);
}

// While a pipe function waits, the host's window still answers.
TEST_F(PipesTest, WaitsKeepTheWindowResponsive) {
    HWND w = host().window();
    ASSERT_NE(w, nullptr);
    DWORD answeredIn = 0;
    BOOL answered = FALSE;
    std::thread asker([&] {
        Sleep(300);
        DWORD_PTR res = 0;
        ULONGLONG t = GetTickCount64();
        answered = SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 1500, &res) != 0;
        answeredIn = (DWORD)(GetTickCount64() - t);
    });
    runOk("r = PipeServerCreate(\"" + pipeName() + "\", 1)\n");
    asker.join();
    EXPECT_EQ(strVar("r"), "*TIMER*");
    EXPECT_TRUE(answered);
    EXPECT_LT(answeredIn, 500u);
}

TEST_F(PipesTest, ServerWithoutClient) {
    std::string name = pipeName();
    ULONGLONG start = GetTickCount64();
    runOk("n = \"" + name + "\"\na = PipeServerCreate(n, 0)\nea = PipeInfo(0, 0)\n"
          "b = PipeServerCreate(n, -7)\nc = PipeServerCreate(n, 1)\n");
    double took = (GetTickCount64() - start) / 1000.0;
    EXPECT_EQ(strVar("a"), "*TIMER*");
    EXPECT_EQ(intVar("ea"), 997);
    EXPECT_EQ(strVar("b"), "*TIMER*");  // below -1: no waiting
    EXPECT_EQ(strVar("c"), "*TIMER*");
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 5.0);
    // Each pipe was closed: nothing is left to connect to.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

TEST_F(PipesTest, ClientOpenRetriesOnlyWhatMayChange) {
    std::string name = pipeName();
    ULONGLONG start = GetTickCount64();
    runOk("a = PipeClientOpen(\"" + name + "\", 1)\nea = PipeInfo(0, 0)\n");
    double took = (GetTickCount64() - start) / 1000.0;
    EXPECT_EQ(strVar("a"), "*TIMER*");
    EXPECT_EQ(intVar("ea"), 2);
    EXPECT_GE(took, 0.9);
    // A path that can never open fails at once, even without a time limit.
    start = GetTickCount64();
    runOk("b = PipeClientOpen(\"" + tempDir() + "no such folder\\x\", -1)\neb = PipeInfo(0, 0)\n");
    took = (GetTickCount64() - start) / 1000.0;
    EXPECT_EQ(strVar("b"), "*ERROR*");
    EXPECT_EQ(intVar("eb"), 3);
    EXPECT_LT(took, 2.0);
}

TEST_F(PipesTest, PeerThatHangsUp) {
    std::string name = pipeName();
    Peer peer("server " + name + " hangup");
    runOk("h = PipeClientOpen(\"" + name + "\", 10)\nx = TimeDelay(0.5)\n"
          "r = PipeClientSendRecvData(h, \"hello\", 5)\ne = PipeInfo(0, 0)\nc = PipeClientClose(h)\n");
    EXPECT_EQ(strVar("r"), "*ERROR*");
    EXPECT_EQ(intVar("e"), 233);  // the server disconnected: the write finds no pipe
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST_F(PipesTest, ServerCloseWhileClientHoldsOn) {
    std::string name = pipeName();
    Peer peer("client " + name + " hold 4000");
    ULONGLONG start = GetTickCount64();
    runOk("h = PipeServerCreate(\"" + name + "\", 20)\nm = PipeServerRead(h, 10)\nw = PipeServerWrite(h, \"x\")\n"
          "t = GetTickCount()\nc = PipeServerClose(h, 1)\nt = GetTickCount() - t\nr = PipeServerRead(h, 0)\n");
    EXPECT_EQ(strVar("m"), "hello");
    EXPECT_EQ(strVar("c"), "*TIMER*");
    EXPECT_GE(intVar("t"), 900);
    EXPECT_LT(intVar("t"), 3000);
    EXPECT_EQ(strVar("r"), "*ERROR*");  // closed anyway
    EXPECT_LT((GetTickCount64() - start) / 1000.0, 10.0);
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST_F(PipesTest, HandlesAndRequests) {
    struct Case {
        std::string expr;
        std::string marker;
        int error;
    };
    const std::vector<Case> cases = {
        {"PipeServerRead(12345, 0)", "*ERROR*", 6},
        {"PipeServerWrite(0, \"x\")", "*ERROR*", 6},
        {"PipeServerClose(-1, 0)", "*ERROR*", 6},
        {"PipeClientSendRecvData(4, \"x\", 0)", "*ERROR*", 6},
        {"PipeClientClose(0)", "*ERROR*", 6},
        {"PipeServerCreate(\"not a pipe name\", 0)", "*ERROR*", 123},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expr);
        runOk("r = " + k.expr + "\ne = PipeInfo(0, 0)\n");
        EXPECT_EQ(strVar("r"), k.marker);
        EXPECT_EQ(intVar("e"), k.error);
    }
    // A client's handle is not a server's, and the other way round.
    std::string name = pipeName();
    Peer peer("server " + name + " echo");
    runOk("h = PipeClientOpen(\"" + name + "\", 10)\nr = PipeServerRead(h, 0)\ne = PipeInfo(0, 0)\n"
          "s = PipeClientSendRecvData(h, \"abc\", 5)\nc = PipeClientClose(h)\n");
    EXPECT_EQ(strVar("r"), "*ERROR*");
    EXPECT_EQ(intVar("e"), 6);
    EXPECT_EQ(strVar("s"), "re:abc");
    EXPECT_EQ(peer.exitCode(), 0);
    for (int request : {1, -1}) {
        run("x = PipeInfo(" + std::to_string(request) + ", 0)\nafter = 1\n");
        EXPECT_EQ(last().finalError, 1809);
    }
}

// 128 pipes may be open at once; the 129th is refused until one closes.
TEST_F(PipesTest, PipeTableLimit) {
    std::string name = pipeName("limit");
    std::vector<HANDLE> instances;
    for (int i = 0; i < 130; ++i) {
        HANDLE h = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_WAIT,
                                    PIPE_UNLIMITED_INSTANCES, 512, 512, 1000, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        instances.push_back(h);
    }
    runOk("n = \"" + name + "\"\nok = 0\nfor i = 1 to 128\n  h = PipeClientOpen(n, 0)\n"
          "  if IsNumber(h) then ok = ok + 1\n  if i == 1 then first = h\nnext\n"
          "x = PipeClientOpen(n, 0)\nex = PipeInfo(0, 0)\nc = PipeClientClose(first)\ny = PipeClientOpen(n, 0)\n");
    EXPECT_EQ(intVar("ok"), 128);
    EXPECT_EQ(strVar("x"), "*ERROR*");
    EXPECT_EQ(intVar("ex"), 4);
    EXPECT_EQ(intVar("c"), 1);
    EXPECT_NE(intVar("y"), 0);
    // Ending the engine closes all of them: every instance sees its client go.
    TearDown();
    int gone = 0;
    for (HANDLE h : instances) {
        DWORD avail = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) && GetLastError() == ERROR_BROKEN_PIPE) ++gone;
        CloseHandle(h);
    }
    SetUp();
    EXPECT_EQ(gone, 129);
}

TEST_F(PipesTest, UserBreakEndsWaits) {
    const std::string name = pipeName();
    for (const std::string &wait : {"PipeServerCreate(\"" + name + "\", 100000)",  // a day, not at once
                                    "PipeClientOpen(\"" + name + "x\", -1)"}) {
        SCOPED_TRACE(wait);
        TearDown();
        SetUp();
        double took = runWithBreak("r = " + wait + "\nafter = 1\n", 400);
        EXPECT_GE(took, 0.3);
        EXPECT_LT(took, 5.0);
        EXPECT_FALSE(defined("after"));
    }
    // A read without limit from a client that holds on but sends nothing.
    TearDown();
    SetUp();
    std::string held = pipeName();
    Peer peer("client " + held + " hold 6000");
    double took = runWithBreak("h = PipeServerCreate(\"" + held + "\", 20)\nm = PipeServerRead(h, 10)\n"
                               "w = PipeServerWrite(h, \"x\")\nr = PipeServerRead(h, -1)\nafter = 1\n", 1500);
    EXPECT_EQ(strVar("m"), "hello");
    EXPECT_LT(took, 5.0);
    EXPECT_FALSE(defined("after"));
}

}  // namespace
