// Times calls of an extender function against calls of a built-in, both
// trivial: a script of 100,000 calls of the sample extender's
// `sampleadd(i, 1)` beside one of 100,000 calls of `Abs(i)`, each in a For
// loop. The limit: the extender script takes at most twice as long as the
// built-in one. The net figures (the empty loop taken off both) show the
// calls alone; on a shared machine they vary by tens of percent, as they
// are a tenth of a microsecond each.
//
//   extender_bench.exe [runs]        (default 5; prints medians in seconds)
#include "bench_clock.h"
#include "vorelhost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using bench::Median;
using bench::Now;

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
    if (!host.run("AddExtender('vsample.dll')\n").ok()) {
        fprintf(stderr, "AddExtender failed\n");
        return 2;
    }
    const std::string loop = "For i = 1 to 100000\n";
    const std::string scripts[3] = {loop + "x = i\nNext\n", loop + "x = Abs(i)\nNext\n",
                                    loop + "x = sampleadd(i, 1)\nNext\n"};
    std::vector<double> times[3];
    for (int r = 0; r < runs; ++r)
        for (int s = 0; s < 3; ++s) {
            double t0 = Now();
            auto result = host.run(scripts[s]);
            times[s].push_back(Now() - t0);
            if (!result.ok()) {
                fprintf(stderr, "script failed with %ld\n", result.finalError);
                return 2;
            }
        }
    double empty = Median(times[0]), builtin = Median(times[1]), ext = Median(times[2]);
    printf("%-28s %10s %10s\n", "script (100,000 calls)", "s", "net s");
    printf("%-28s %10.4f\n", "empty loop", empty);
    printf("%-28s %10.4f %10.4f\n", "built-in Abs(i)", builtin, builtin - empty);
    printf("%-28s %10.4f %10.4f\n", "extender sampleadd(i, 1)", ext, ext - empty);
    double ratio = builtin > 0 ? ext / builtin : 0;
    double net = builtin > empty ? (ext - empty) / (builtin - empty) : 0;
    printf("ratio extender / built-in: %.2f (limit 2.00) %s; net ratio %.2f\n", ratio, ratio <= 2.0 ? "ok" : "OVER",
           net);
    return ratio <= 2.0 ? 0 : 1;
}
