// A sampling profiler for a thread of this process: a thread of its own
// stops the target every millisecond, reads its instruction pointer and
// lets it go on; the report maps the addresses to functions through the
// symbol tables of the modules they fall in.
#pragma once
#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace vorel {

class Profiler {
public:
    // Samples the thread `threadId` (usually the one that will run the
    // script) from start() to stop().
    explicit Profiler(DWORD threadId, unsigned intervalMs = 1);
    ~Profiler();
    Profiler(const Profiler &) = delete;
    Profiler &operator=(const Profiler &) = delete;

    bool start();
    void stop();

    unsigned long samples() const { return total_; }
    // The `top` functions with their share of the samples, one per line:
    // "  23.4%     1234  vorel::LookupVar(...)  [vorelrt.dll]".
    std::string report(size_t top = 30) const;

private:
    void run();

    DWORD threadId_;
    unsigned intervalMs_;
    HANDLE thread_ = nullptr;
    std::thread sampler_;
    std::atomic<bool> stop_{false};
    std::map<DWORD, unsigned long> hits_;  // instruction pointer -> samples
    unsigned long total_ = 0;
};

}  // namespace vorel
