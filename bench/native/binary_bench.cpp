// Times binary-buffer work in the engine against the same work done
// directly: BinaryComp/BinaryUncomp against zlib's compress2/uncompress,
// BinaryChecksum's CRC-32 against zlib's crc32, and BinarySort on 1,000,000
// records against std::sort of the same records.
//
//   binary_bench.exe [runs]          (default 5; prints medians in seconds)
//
// The engine side runs each operation as a one-line script in an engine
// whose buffers were filled beforehand; the time of an empty script (the
// cost of a run itself) is taken off. Both sides work on identical data.
#include "bench_clock.h"
#include "vorelhost.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using bench::Median;
using bench::Now;

namespace {

uint32_t g_seed = 12345;
uint32_t Next() {
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 8;
}

// Text-like data: words from a small vocabulary with numbers between.
std::vector<uint8_t> TextData(size_t n) {
    static const char *words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta ", "theta ",
                                  "iota ", "kappa ", "lambda ", "mu ", "\r\n"};
    std::vector<uint8_t> d;
    d.reserve(n + 16);
    while (d.size() < n) {
        const char *w = words[Next() % 13];
        d.insert(d.end(), w, w + strlen(w));
        if (Next() % 4 == 0) {
            char num[16];
            int k = snprintf(num, sizeof num, "%u ", Next() % 100000);
            d.insert(d.end(), num, num + k);
        }
    }
    d.resize(n);
    return d;
}

bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &d) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(d.data(), 1, d.size(), f) == d.size();
    return fclose(f) == 0 && ok;
}

struct Engine {
    vorel::Host host;
    double base = 0;

    bool Run(const std::string &script) {
        auto r = host.run(script);
        if (!r.ok()) {
            fprintf(stderr, "script failed with %ld:\n%s\n", r.finalError, script.c_str());
            exit(1);
        }
        return true;
    }
    // Median time of a script, less that of an empty one.
    double Timed(int runs, const std::string &script, const std::string &reset = "") {
        std::vector<double> t;
        for (int i = 0; i < runs; ++i) {
            if (!reset.empty()) Run(reset);
            double s = Now();
            Run(script);
            t.push_back(Now() - s);
        }
        return std::max(0.0, Median(t) - base);
    }
};

// Alternates the engine's script and the raw work `runs` times and prints
// their medians per repetition; the script does its work `reps` times in a
// loop, the raw side as often.
template <class F>
void Pair(Engine &e, int runs, const char *what, int reps, const std::string &op, F &&raw,
          const std::string &reset = "") {
    std::string script = reps == 1 ? op : "For i = 1 to " + std::to_string(reps) + "\n" + op + "Next\n";
    std::vector<double> te, tr;
    for (int i = 0; i < runs; ++i) {
        te.push_back(e.Timed(1, script, reset));
        double s = Now();
        for (int r = 0; r < reps; ++r) raw();
        tr.push_back(Now() - s);
    }
    double engine = Median(te) / reps, direct = Median(tr) / reps;
    printf("%-38s %10.4f %10.4f %8.2f\n", what, engine, direct, direct > 0 ? engine / direct : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs < 1) runs = 1;
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string file = std::string(tmp) + "vorel_binary_bench.dat";

    Engine e;
    if (!e.host.ok()) {
        fprintf(stderr, "engine not started: %s\n", e.host.error().c_str());
        return 2;
    }
    e.base = e.Timed(runs + 4, "x = 0\n");

    printf("%-38s %10s %10s %8s\n", "operation", "engine s", "raw s", "ratio");

    // Compression of 16 MB of text-like data.
    const size_t kText = 16u << 20;
    std::vector<uint8_t> text = TextData(kText);
    if (!WriteFileBytes(file, text)) return 2;
    uLongf bound = compressBound((uLong)text.size());
    e.Run("s = BinaryAlloc(" + std::to_string(kText) + ")\nBinaryRead(s, \"" + file + "\")\n" +
          "c = BinaryAlloc(" + std::to_string(bound) + ")\nu = BinaryAlloc(" + std::to_string(kText) + ")\n");
    std::vector<uint8_t> packed(bound), unpacked(kText);
    uLongf packedLen = 0;
    for (int level : {1, 6}) {
        std::string what = "BinaryComp 16 MB, level " + std::to_string(level);
        Pair(e, runs, what.c_str(), 1, "n = BinaryComp(s, c, " + std::to_string(level) + ")\n", [&] {
            packedLen = bound;
            compress2(packed.data(), &packedLen, text.data(), (uLong)text.size(), level);
        });
    }
    Pair(e, runs, "BinaryUncomp 16 MB (level 6 data)", 2, "n = BinaryUncomp(c, u)\n", [&] {
        uLongf len = (uLongf)unpacked.size();
        uncompress(unpacked.data(), &len, packed.data(), packedLen);
    });
    e.Run("BinaryFree(c)\nBinaryFree(u)\n");
    volatile uLong sink = 0;
    Pair(e, runs, "BinaryChecksum CRC-32, 16 MB", 40, "x = BinaryChecksum(s, 2)\n",
         [&] { sink = crc32(0L, text.data(), (uInt)text.size()); });
    e.Run("BinaryFree(s)\n");

    // Sorting 1,000,000 records of 8 bytes on a 32-bit key.
    const size_t kRecords = 1000000;
    struct Rec {
        uint32_t key, val;
    };
    std::vector<Rec> recs(kRecords);
    for (size_t i = 0; i < kRecords; ++i) recs[i] = {Next() * 2654435761u, (uint32_t)i};
    std::vector<uint8_t> bytes(kRecords * sizeof(Rec));
    memcpy(bytes.data(), recs.data(), bytes.size());
    if (!WriteFileBytes(file, bytes)) return 2;
    std::string size = std::to_string(bytes.size());
    e.Run("o = BinaryAlloc(" + size + ")\nBinaryRead(o, \"" + file + "\")\nw = BinaryAlloc(" + size + ")\n");
    Pair(e, runs, "BinarySort 1M x 8 bytes, 4-byte key", 1, "BinarySort(w, 8, 0, 4, @word4)\n", [&] {
        std::vector<Rec> work = recs;
        std::sort(work.begin(), work.end(), [](const Rec &a, const Rec &b) { return a.key < b.key; });
    }, "BinaryCopy(w, 0, o, 0, " + size + ")\n");

    // 1,000,000 records of 16 bytes with 8-letter string keys.
    struct SRec {
        char key[8];
        uint32_t val[2];
    };
    std::vector<SRec> srecs(kRecords);
    for (size_t i = 0; i < kRecords; ++i) {
        for (char &ch : srecs[i].key) ch = (char)((Next() % 2 ? 'a' : 'A') + Next() % 26);
        srecs[i].val[0] = srecs[i].val[1] = (uint32_t)i;
    }
    bytes.resize(kRecords * sizeof(SRec));
    memcpy(bytes.data(), srecs.data(), bytes.size());
    if (!WriteFileBytes(file, bytes)) return 2;
    size = std::to_string(bytes.size());
    e.Run("BinaryFree(o)\nBinaryFree(w)\no = BinaryAlloc(" + size + ")\nBinaryRead(o, \"" + file +
          "\")\nw = BinaryAlloc(" + size + ")\n");
    {
        // The same order done directly: ignoring case, then with case.
        static uint8_t fold[256];
        for (int i = 0; i < 256; ++i) fold[i] = (uint8_t)((i >= 'a' && i <= 'z') ? i - 32 : i);
        Pair(e, runs, "BinarySort 1M x 16 bytes, 8-char key", 1, "BinarySort(w, 16, 0, 8, 0)\n", [&] {
            std::vector<SRec> work = srecs;
            std::sort(work.begin(), work.end(), [](const SRec &a, const SRec &b) {
                for (int i = 0; i < 8; ++i) {
                    uint8_t x = fold[(uint8_t)a.key[i]], y = fold[(uint8_t)b.key[i]];
                    if (x != y) return x < y;
                }
                return memcmp(a.key, b.key, 8) > 0;  // lower case first on ties
            });
        }, "BinaryCopy(w, 0, o, 0, " + size + ")\n");
    }
    e.Run("BinaryFree(o)\nBinaryFree(w)\n");
    DeleteFileA(file.c_str());
    return 0;
}
