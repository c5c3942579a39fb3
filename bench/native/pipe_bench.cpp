// Times round trips of 100-byte messages over a named pipe between two
// Vorel scripts (a PipeServerCreate/Read/Write server and a
// PipeClientOpen/SendRecvData client, each run by its own vorel.exe)
// against the same between two processes of this program that use the
// system's pipe calls directly. The limit: at most twice the direct time.
//
//   pipe_bench.exe [round trips]     (default 100000; prints seconds, ratio, checksums)
//
// Each side's checksum is the sum of the reply lengths the client saw.
#include "bench_clock.h"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using bench::Now;
using bench::Folder;

namespace {

// Each direct request is this long, and the check at the end expects every reply to echo it in
// full.
constexpr int kMessageBytes = 100;

// In message read mode ReadFile fails with ERROR_MORE_DATA while the message is longer than the
// buffer, so pieces are appended until a call succeeds. Any other failure, such as the other end
// closing, returns false, and `out` keeps whatever part was read.
bool ReadMessage(HANDLE h, std::string &out) {
    out.clear();
    char buf[4096];
    for (;;) {
        DWORD got = 0;
        BOOL ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
        out.append(buf, got);
        if (ok) return true;
        if (GetLastError() != ERROR_MORE_DATA) return false;
    }
}

// Echoes n messages back unchanged on a single pipe instance, so each reply is as long as its
// request. Codes 10, 11 and 12 say at which step it stopped. ERROR_PIPE_CONNECTED means the client
// connected before ConnectNamedPipe and counts as success.
int DirectServer(const char *name, int n) {
    HANDLE h = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                512, 512, 1000, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 10;
    if (!ConnectNamedPipe(h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 11;
    std::string m;
    for (int i = 0; i < n; ++i) {
        DWORD done;
        if (!ReadMessage(h, m) || !WriteFile(h, m.data(), (DWORD)m.size(), &done, nullptr)) return 12;
    }
    // This read fails only when the client closes its handle, so the pipe is not disconnected
    // while the client may still be reading its last reply.
    ReadMessage(h, m);  // until the client closes
    DisconnectNamedPipe(h);
    CloseHandle(h);
    return 0;
}

int DirectClient(const char *name, int n) {
    HANDLE h = INVALID_HANDLE_VALUE;
    // The client may start before the server has created the pipe, so opening is retried every 50
    // ms, up to 600 times (about 30 seconds).
    for (int i = 0; i < 600 && h == INVALID_HANDLE_VALUE; ++i) {
        h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) Sleep(50);
    }
    if (h == INVALID_HANDLE_VALUE) return 10;
    // A handle from CreateFileA starts in byte read mode; message mode makes ReadMessage return
    // one whole reply.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
    std::string data(kMessageBytes, 'x'), m;
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        DWORD done;
        if (!WriteFile(h, data.data(), (DWORD)data.size(), &done, nullptr) || !ReadMessage(h, m)) return 12;
        sum += (long long)m.size();
    }
    CloseHandle(h);
    // RunPair redirects this process's output to a file, where Checksum finds this line.
    printf("checksum %lld\n", sum);
    return 0;
}

// With `out`, the child's output and error go to that handle and handles are inherited; without it
// nothing is inherited. Returns the process handle, or null if the process did not start.
HANDLE Start(const std::string &cmd, HANDLE out) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (out) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = out;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command line, so it gets a modifiable copy.
    std::string line = cmd;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, out != nullptr, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Runs a server and a client command; their time, and the client's output.
double RunPair(const std::string &server, const std::string &client, std::string &output, bool &ok) {
    char tmp[MAX_PATH], file[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    GetTempFileNameA(tmp, "pb", 0, file);
    // The handle must be inheritable for the client child to write into the file.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
    // The time includes both processes starting, not only the round trips.
    double start = Now();
    HANDLE s = Start(server, nullptr);
    HANDLE c = Start(client, out);
    ok = s && c;
    if (s) WaitForSingleObject(s, INFINITE);
    if (c) WaitForSingleObject(c, INFINITE);
    double took = Now() - start;
    // Both codes start at 1, so a side that did not start or whose code cannot be read counts as
    // failed.
    DWORD sc = 1, cc = 1;
    if (s && (!GetExitCodeProcess(s, &sc) || sc)) ok = false;
    if (c && (!GetExitCodeProcess(c, &cc) || cc)) ok = false;
    if (!ok) printf("exit codes: server %lu, client %lu\n", (unsigned long)sc, (unsigned long)cc);
    if (s) CloseHandle(s);
    if (c) CloseHandle(c);
    CloseHandle(out);
    output.clear();
    // The file is read back only after both children have exited and `out` is closed.
    HANDLE in = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[4096];
    DWORD got = 0;
    if (in != INVALID_HANDLE_VALUE) {
        while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got) output.append(buf, got);
        CloseHandle(in);
    }
    DeleteFileA(file);
    return took;
}

// The number after "checksum" in `text`, or -1.
long long Checksum(const std::string &text) {
    size_t at = text.find("checksum");
    if (at == std::string::npos) return -1;
    // Skips the eight letters of "checksum" and then any non-digits. For example, "checksum
    // 10000000" gives 10000000.
    at += 8;
    while (at < text.size() && (text[at] < '0' || text[at] > '9')) ++at;
    return at < text.size() ? atoll(text.c_str() + at) : -1;
}

// main passes the pipe name and the round-trip count after the script path, and the scripts use
// them as param1 and param2.
const char kServerScript[] =
    "h = PipeServerCreate(param1, 60)\n"
    "for i = 1 to param2\n"
    "  m = PipeServerRead(h, 60)\n"
    "  w = PipeServerWrite(h, m)\n"
    "next\n"
    "c = PipeServerClose(h, 60)\n";
// main reads the result from the client's output, so the message text has to contain "checksum"
// followed by the sum.
const char kClientScript[] =
    "h = PipeClientOpen(param1, 60)\n"
    "data = StrFill(\"x\", 100)\n"
    "sum = 0\n"
    "for i = 1 to param2\n"
    "  r = PipeClientSendRecvData(h, data, 60)\n"
    "  sum = sum + StrLen(r)\n"
    "next\n"
    "c = PipeClientClose(h)\n"
    "Message(\"pipes\", \"checksum %sum%\")\n";

// GetTempFileNameA creates the file itself, so it is renamed to the .vrl extension before the
// script text is written into it.
std::string WriteScript(const char *tag, const char *text) {
    char tmp[MAX_PATH], file[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    GetTempFileNameA(tmp, tag, 0, file);
    std::string path = std::string(file) + ".vrl";
    MoveFileA(file, path.c_str());
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done;
    WriteFile(h, text, (DWORD)strlen(text), &done, nullptr);
    CloseHandle(h);
    return path;
}

}  // namespace

int main(int argc, char **argv) {
    // The direct side is this same program started again, as server or client depending on the
    // first argument.
    if (argc >= 4 && std::string(argv[1]) == "server") return DirectServer(argv[2], atoi(argv[3]));
    if (argc >= 4 && std::string(argv[1]) == "client") return DirectClient(argv[2], atoi(argv[3]));
    int n = argc > 1 ? atoi(argv[1]) : 100000;
    std::string dir = Folder();
    std::string self = "\"" + dir + "pipe_bench.exe\"";
    std::string vorel = "\"" + dir + "vorel.exe\" --unattended ";
    // The suffixes "a" and "b" give the direct run and the script run separate pipes.
    std::string name = "\\\\.\\pipe\\vorel-bench-" + std::to_string(GetCurrentProcessId());
    std::string count = " " + std::to_string(n);

    std::string out;
    bool ok = false;
    double direct = RunPair(self + " server " + name + "a" + count, self + " client " + name + "a" + count, out, ok);
    long long directSum = ok ? Checksum(out) : -1;

    std::string server = WriteScript("pbs", kServerScript), client = WriteScript("pbc", kClientScript);
    double script = RunPair(vorel + "\"" + server + "\" " + name + "b" + count,
                            vorel + "\"" + client + "\" " + name + "b" + count, out, ok);
    long long scriptSum = ok ? Checksum(out) : -1;
    DeleteFileA(server.c_str());
    DeleteFileA(client.c_str());

    printf("round trips %d of %d bytes\n", n, kMessageBytes);
    printf("direct   %8.3f s  checksum %lld\n", direct, directSum);
    printf("vorel    %8.3f s  checksum %lld\n", script, scriptSum);
    printf("ratio    %8.2f (limit 2.00)\n", script / direct);
    // Each side must see n full 100-byte echoes. For example, 100000 round trips give 10,000,000.
    if (directSum != (long long)n * kMessageBytes || scriptSum != directSum) {
        printf("FAILED: checksums differ or a side failed\n%s\n", out.c_str());
        return 1;
    }
    return script / direct <= 2.0 ? 0 : 1;
}
