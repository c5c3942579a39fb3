// Times finding a window by its title among 500 top-level windows: the
// limit is 5 ms per search. Starts win_fixture.exe (beside this program)
// with 500 further windows, then runs WinExist in the engine for a title
// that no window has (every window is read) and for the oldest of the
// fixture's windows, REPS searches per script, and prints the median time
// per search over RUNS scripts (an empty loop of the same length taken
// off), beside one direct pass of EnumWindows reading every title.
//
//   window_find_bench.exe [runs] [reps]     (defaults 7 and 200)
#include "bench_clock.h"
#include "vorelhost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using bench::Median;
using bench::Now;

namespace {

BOOL CALLBACK ReadOne(HWND h, LPARAM lp) {
    wchar_t buf[2051];
    *reinterpret_cast<int *>(lp) += InternalGetWindowText(h, buf, 2051) > 0;
    return TRUE;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 7, reps = argc > 2 ? atoi(argv[2]) : 200;
    if (runs < 1) runs = 1;
    if (reps < 1) reps = 1;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('\\') + 1);
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string cmd = "\"" + dir + "win_fixture.exe\" \"Window bench main\" \"" + std::string(tmp) +
                      "window_bench.log\" 500";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "cannot start win_fixture.exe\n");
        return 2;
    }
    WaitForInputIdle(pi.hProcess, 20000);
    HWND main = nullptr;
    for (int i = 0; i < 1000 && !main; ++i) {
        main = FindWindowW(L"VorelFixture", L"Window bench main");
        if (!main) Sleep(20);
    }
    for (int i = 0; i < 1000 && !FindWindowW(nullptr, L"Fixture extra 499"); ++i) Sleep(20);

    // The floor: one pass of the system's enumeration reading every title.
    int titled = 0;
    std::vector<double> passes;
    for (int r = 0; r < runs * 5; ++r) {
        titled = 0;
        double d0 = Now();
        EnumWindows(ReadOne, reinterpret_cast<LPARAM>(&titled));
        passes.push_back(Now() - d0);
    }
    double direct = Median(passes);

    vorel::Host host;
    int status = 0;
    if (!host.ok()) {
        fprintf(stderr, "engine not started: %s\n", host.error().c_str());
        status = 2;
    } else {
        auto loop = [&](const std::string &body) {
            return "n = 0\nFor i = 1 to " + std::to_string(reps) + "\n" + body + "Next\n";
        };
        struct Case {
            const char *name;
            std::string body;
            int want;
        } cases[] = {{"missing title", "n = n + WinExist('No window has this title')\n", 0},
                     {"oldest extra", "n = n + WinExist('Fixture extra 0~')\n", reps}};
        std::vector<double> empty;
        for (int r = 0; r < runs; ++r) {
            double t0 = Now();
            host.run(loop("n = n + 0\n"));
            empty.push_back(Now() - t0);
        }
        double base = Median(empty);
        printf("windows enumerated %d titled, direct pass (median) %.3f ms\n", titled, direct * 1000);
        for (const auto &c : cases) {
            std::vector<double> times;
            int got = -1;
            for (int r = 0; r < runs; ++r) {
                double t0 = Now();
                host.run(loop(c.body));
                times.push_back(Now() - t0);
                auto v = host.var("n");
                got = v ? v->i : -1;
            }
            double per = (Median(times) - base) / reps * 1000;
            bool ok = got == c.want && per < 5.0;
            printf("WinExist %-14s %4d searches  %.3f ms per search  limit 5 ms  %s\n", c.name, reps, per,
                   ok ? "ok" : "OVER LIMIT OR WRONG");
            if (!ok) status = 1;
        }
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return status;
}
