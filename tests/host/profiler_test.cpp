// The sampling profiler of the tools: it samples the thread that runs a
// script and names the engine's functions in its report.
#include "host_fixture.h"
#include "profiler.h"

namespace {

class ProfilerTest : public HostFixture {};

TEST_F(ProfilerTest, NamesTheEnginesFunctions) {
    vorel::Profiler profiler(GetCurrentThreadId());
    ASSERT_TRUE(profiler.start());
    run("x = 0\nFor i = 1 To 200000\nx = x + i mod 7\nNext\n");
    profiler.stop();
    EXPECT_TRUE(last().ok());
    ASSERT_GT(profiler.samples(), 0u);
    std::string report = profiler.report(10);
    EXPECT_EQ(report.rfind("samples: ", 0), 0u) << report;
    // At least one line names a function of the engine's library by name.
    EXPECT_NE(report.find("vorel::"), std::string::npos) << report;
    EXPECT_NE(report.find("[vorelrt.dll]"), std::string::npos) << report;
    // Shares are listed from the largest down.
    double last = 101.0;
    size_t at = report.find('\n');
    while (at != std::string::npos && at + 1 < report.size()) {
        double share = atof(report.c_str() + at + 1);
        EXPECT_LE(share, last) << report;
        last = share;
        at = report.find('\n', at + 1);
    }
}

}  // namespace
