// Times native calls and call-backs against the engine's own calls: a
// script of 100,000 `DllCall(h, long:"GetTickCount")` calls by a DllLoad
// handle beside one of 100,000 calls of the built-in `Abs(i)`; and one
// native call that calls a call-back 100,000 times (the suite's
// vorel_test_native.dll, `CallBackTimes`) beside a script loop of 100,000
// calls of the same user-defined function. The limits: a native call takes
// at most three times as long as a built-in call, and a call-back at most
// twice as long as a script's own call of the function (net figures, the
// empty loop taken off).
//
//   dllcall_bench.exe [runs]        (default 5; prints medians in seconds)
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

std::string PeerPath() { return bench::Folder() + "vorel_test_native.dll"; }

}  // namespace

int main(int argc, char **argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs < 1) runs = 1;
    vorel::HostOptions options;
    options.captureDialogs = true;
    vorel::Host host(options);
    if (!host.ok()) {
        fprintf(stderr, "engine: %s\n", host.error().c_str());
        return 2;
    }
    std::string setup = "h = DllLoad('kernel32.dll')\npeer = DllLoad('" + PeerPath() +
                        "')\n#DefineFunction plus(x)\nReturn x + 1\n#EndFunction\n"
                        "cb = DllCallbackCreate('plus', 'long', 'long')\n";
    if (!host.run(setup).ok()) {
        fprintf(stderr, "set-up failed (is vorel_test_native.dll built beside this program?)\n");
        return 2;
    }
    const std::string loop = "For i = 1 to 100000\n";
    const char *names[5] = {"empty loop", "built-in Abs(i)", "DllCall GetTickCount", "script calls plus(i)",
                            "call-backs plus(i)"};
    const std::string scripts[5] = {loop + "x = i\nNext\n", loop + "x = Abs(i)\nNext\n",
                                    loop + "x = DllCall(h, long:'GetTickCount')\nNext\n", loop + "x = plus(i)\nNext\n",
                                    "x = DllCall(peer, long:'CallBackTimes', callback:cb, long:100000)\n"};
    std::vector<double> times[5];
    for (int r = 0; r < runs; ++r)
        for (int s = 0; s < 5; ++s) {
            double t0 = Now();
            auto result = host.run(scripts[s]);
            times[s].push_back(Now() - t0);
            if (!result.ok()) {
                fprintf(stderr, "%s failed with %ld\n", names[s], result.finalError);
                return 2;
            }
        }
    double m[5];
    for (int s = 0; s < 5; ++s) m[s] = Median(times[s]);
    printf("%-28s %10s %10s\n", "script (100,000 calls)", "s", "net s");
    for (int s = 0; s < 5; ++s) printf("%-28s %10.4f %10.4f\n", names[s], m[s], s == 4 ? m[s] : m[s] - m[0]);
    double callNet = m[1] > m[0] ? (m[2] - m[0]) / (m[1] - m[0]) : 0;
    double backNet = m[3] > m[0] ? m[4] / (m[3] - m[0]) : 0;
    bool ok = callNet <= 3.0 && backNet <= 2.0;
    printf("net ratio DllCall / built-in: %.2f (limit 3.00) %s\n", callNet, callNet <= 3.0 ? "ok" : "OVER");
    printf("net ratio call-back / script call: %.2f (limit 2.00) %s\n", backNet, backNet <= 2.0 ? "ok" : "OVER");
    return ok ? 0 : 1;
}
