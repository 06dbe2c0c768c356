/*
 * Checks process identity, the monotonic clock and the network start-up call against what Linux
 * guarantees or the caller asked for.
 */
#include <platform/system/monotonic_clock.h>
#include <platform/system/net_startup.h>
#include <platform/system/process_info.h>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ProcessInfo, ExecutablePathNamesThisProgram)
{
    const std::string path = platform::executable_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Ties the test to the name of the binary it is built into.
    EXPECT_NE(path.find("tst_platform_system"), std::string::npos);
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}

TEST(ProcessInfo, NoDebuggerUnderTheTestRunner)
{
    EXPECT_FALSE(platform::debugger_attached());
}

TEST(ProcessInfo, ThreadIdOfTheMainThreadIsThePid)
{
    // Holds on Linux only for the main thread, so the test must run there.
    EXPECT_EQ(platform::current_tid(), platform::current_pid());
}

TEST(MonotonicClock, NeverGoesBackwards)
{
    uint64_t last = platform::perf_counter();
    for (int i = 0; i < 10000; ++i) {
        const uint64_t now = platform::perf_counter();
        // Two readings may be equal, so only a step back fails.
        ASSERT_GE(now, last);
        last = now;
    }
    // Ticks are nanoseconds: 1000000 of them are 1 ms.
    EXPECT_EQ(platform::perf_frequency(), 1000000000ull);
}

TEST(NetStartup, GrantsTheRequestedVersion)
{
    platform::net_version v;
    EXPECT_EQ(platform::net_startup(2, 2, &v), 0);
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 2);
}
