// Times DDE transactions of a Vorel script with dde_server.exe (the DDE
// server of the test suite): N DDEExecute calls, N DDEPoke calls and N
// DDERequest calls, each in a loop of its own on one conversation. The
// commands and pokes are also done directly by this program with DDEML's
// synchronous transactions against the same server; the limit is at most
// twice the direct time. Requests have no direct side: Wine's DDE answers
// a request with its data and then an acknowledgement, which a synchronous
// client takes for the answer to its next transaction.
//
//   dde_bench.exe [N] [runs]     (default 2000 and 3; prints medians, ratios, checksums)
//
// A checksum is the number of transactions that succeeded.
#include "bench_clock.h"
#include <windows.h>
#include <ddeml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorelhost.h"

using bench::Median;
using bench::Now;
using bench::Folder;

namespace {

HDDEDATA CALLBACK NoCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// n synchronous transactions of `type` done directly; the number that
// succeeded.
long Direct(const std::string &service, UINT type, int n) {
    DWORD inst = 0;
    if (DdeInitializeA(&inst, NoCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return -1;
    HSZ app = DdeCreateStringHandleA(inst, service.c_str(), CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(inst, "data", CP_WINANSI);
    HSZ item = DdeCreateStringHandleA(inst, "k", CP_WINANSI);
    HCONV conv = DdeConnect(inst, app, topic, nullptr);
    long ok = conv ? 0 : -1;
    for (int i = 1; conv && i <= n; ++i) {
        std::string v = type == XTYP_EXECUTE ? "x" : std::to_string(i);
        if (DdeClientTransaction(reinterpret_cast<LPBYTE>(v.data()), (DWORD)v.size() + 1, conv,
                                 type == XTYP_EXECUTE ? nullptr : item, CF_TEXT, type, 5000, nullptr))
            ++ok;
    }
    if (conv) DdeDisconnect(conv);
    DdeFreeStringHandle(inst, item);
    DdeFreeStringHandle(inst, topic);
    DdeFreeStringHandle(inst, app);
    DdeUninitialize(inst);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 2000;
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    if (n < 1) n = 1;
    if (runs < 1) runs = 1;
    std::string service = "VorelBench" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ("vorel-dde-ready-" + service).c_str());
    std::string cmd = "\"" + Folder() + "dde_server.exe\" " + service;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "dde_server.exe did not start\n");
        return 2;
    }
    HANDLE both[2] = {ready, pi.hProcess};
    if (WaitForMultipleObjects(2, both, FALSE, 15000) != WAIT_OBJECT_0) {
        fprintf(stderr, "dde_server.exe is not ready\n");
        TerminateProcess(pi.hProcess, 1);
        return 2;
    }

    vorel::Host host;
    int status = 0;
    // The engine's side: n calls of `call` in a loop; the median seconds,
    // the successes in `ok`.
    auto engine = [&](const std::string &call, long &ok) {
        std::string script = "DDETimeout(5000)\nch = DDEInitiate('" + service + "', 'data')\nDDEPoke(ch, 'k', 1)\n"
                             "ok = 0\ni = 0\nwhile i < " + std::to_string(n) + "\ni = i + 1\nr = " + call +
                             "\nif r != 0 then ok = ok + 1\nendwhile\nDDETerminate(ch)\n";
        std::vector<double> t;
        for (int r = 0; r < runs; ++r) {
            double s = Now();
            vorel::RunResult res = host.run(script);
            t.push_back(Now() - s);
            auto v = host.var("ok");
            ok = res.ok() && v ? v->i : -1;
        }
        return Median(t);
    };
    auto direct = [&](UINT type, long &ok) {
        std::vector<double> t;
        for (int r = 0; r < runs; ++r) {
            double s = Now();
            ok = Direct(service, type, n);
            t.push_back(Now() - s);
        }
        return Median(t);
    };
    printf("%-10s %7s %9s %9s %7s  %s\n", "operation", "N", "vorel s", "direct s", "ratio", "checksums");
    struct Row {
        const char *name, *call;
        UINT type;
    } rows[] = {{"execute", "DDEExecute(ch, 'x')", XTYP_EXECUTE},
                {"poke", "DDEPoke(ch, 'k', i)", XTYP_POKE},
                {"request", "DDERequest(ch, 'k')", 0}};
    for (const Row &row : rows) {
        long okEngine = 0, okDirect = 0;
        double te = engine(row.call, okEngine);
        if (!row.type) {
            printf("%-10s %7d %9.3f %9s %7s  %ld\n", row.name, n, te, "-", "-", okEngine);
            if (okEngine != n) status = 1;
            continue;
        }
        double td = direct(row.type, okDirect);
        printf("%-10s %7d %9.3f %9.3f %7.2f  %ld %ld\n", row.name, n, te, td, td > 0 ? te / td : 0.0, okEngine, okDirect);
        if (okEngine != n || okDirect != n) status = 1;
    }
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(ready);
    return status;
}
