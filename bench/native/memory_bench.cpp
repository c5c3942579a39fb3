// Memory of two scripts against the size of their data: one builds a 10 MB
// string by concatenating 10,000 pieces of 1,000 characters, one fills an
// array of 1,000,000 integers (in that order: the peak working set only
// grows). For each it prints the growth of the
// process's peak working set and of its committed private memory while the
// data is alive, and their ratio to the data's size (the array's element
// records, 44 bytes each as hosts and extenders read them; the string's
// characters). The limit is twice the data's size.
//
//   memory_bench.exe
#include "bench_clock.h"
#include "vorelhost.h"

#include <psapi.h>

#include <cstdio>
#include <string>

namespace {

struct Memory {
    double peak, priv;  // MB
};

// The peak working set and the committed memory (the pagefile-backed
// commit charge; Wine reports it there) of this process.
Memory Read() {
    PROCESS_MEMORY_COUNTERS_EX m{};
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&m), sizeof m);
    SIZE_T committed = m.PrivateUsage ? m.PrivateUsage : m.PagefileUsage;
    return {m.PeakWorkingSetSize / 1048576.0, committed / 1048576.0};
}

bool Measure(vorel::Host &host, const char *name, const std::string &build, const std::string &drop,
             double dataMb) {
    Memory before = Read();
    double t0 = bench::Now();
    vorel::RunResult r = host.run(build);
    double secs = bench::Now() - t0;
    Memory after = Read();
    if (!r.ok()) {
        fprintf(stderr, "%s: the script failed with %ld\n", name, r.finalError);
        return false;
    }
    double peak = after.peak - before.peak, priv = after.priv - before.priv;
    double worst = peak > priv ? peak : priv;
    printf("%-22s data %7.1f MB  peak working set +%7.1f MB  committed +%7.1f MB  ratio %.2f  %.2f s  %s\n", name,
           dataMb, peak, priv, worst / dataMb, secs, worst <= 2 * dataMb ? "ok" : "OVER");
    host.run(drop);
    return worst <= 2 * dataMb;
}

}  // namespace

int main() {
    vorel::HostOptions options;
    options.captureDialogs = true;
    options.heapReserve = 256u << 20;
    vorel::Host host(options);
    if (!host.ok()) {
        fprintf(stderr, "engine: %s\n", host.error().c_str());
        return 2;
    }
    host.run("x = 1\n");
    bool ok = Measure(host, "string of 10,000,000",
                      "piece = StrFill('x', 1000)\ns = ''\nFor i = 1 To 10000\ns = s : piece\nNext\n", "Drop(s)\n",
                      10000000 / 1048576.0);
    ok = Measure(host, "array of 1,000,000", "a = ArrDimension(1000000)\nFor i = 0 To 999999\na[i] = i\nNext\n",
                 "Drop(a)\n", 1000000 * 44 / 1048576.0) &&
         ok;
    return ok ? 0 : 1;
}
