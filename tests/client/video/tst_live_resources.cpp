// What a live view keeps over an hour of use: every layout change and page
// switch releases tile 0's port and takes the next one, so anything a
// released port keeps adds up.
#include "live_fixture.h"

#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <platform/playsdk/playsdk_inspect.h>
#include <support/test_support.h>

#ifdef LUMI_SANITIZE_BUILD
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include <cstdio>
#include <ostream>

using namespace live_test;

namespace {

struct port_census
{
    int inUse = 0;
    int threads = 0; // decode and display threads of every port
};

// Memory the process keeps, in kB: its resident set once the allocator gave
// back the freed pages of transient peaks (a loaded machine queues more
// frames at once), or under a sanitizer the bytes its heap still has
// allocated (AddressSanitizer's quarantine keeps freed blocks resident for a
// while, and both sanitizers' shadow memory grows with every heap address
// the run touches).
long heldKb()
{
#ifdef LUMI_SANITIZE_BUILD
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    malloc_trim(0);
    return test_support::rss_kb();
#endif
}

port_census countPorts()
{
    port_census c;
    for (int port = 0; port < playsdk_inspect::port_count(); ++port) {
        playsdk_inspect::port_stats s;
        if (!playsdk_inspect::stats(port, &s))
            continue;
        c.inUse += s.in_use ? 1 : 0;
        c.threads += s.display_threads + s.decode_threads;
    }
    return c;
}

struct usage_row
{
    const char *name;
    int splitNum;                // layout the run starts from
    std::vector<int> commands;   // one round of page commands
    std::vector<int> splitCycle; // layouts one round walks through (command 200)
    int rounds;
};

void PrintTo(const usage_row &row, std::ostream *os)
{
    *os << row.name;
}

class LiveUsage : public live_view_test, public ::testing::WithParamInterface<usage_row>
{
protected:
    // Tile 0 shows a picture on its new port: the change was acted on, as a
    // user sees it before the next click. Not asserted: a slow machine may
    // leave one change without a picture.
    void waitTileZero()
    {
        VideoWnd *tile = live->wnds()[0];
        waitEvents([&] { return framesDisplayed(tile) > 0; }, 5000);
    }
};

} // namespace

TEST_P(LiveUsage, KeepsThreadsPortsAndMemoryLevel)
{
    const usage_row &row = GetParam();
    command(CMD_START);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", row.splitNum}});
    ASSERT_TRUE(live->isStarted());
    ASSERT_TRUE(waitPictures());
    const int threadsBefore = test_support::thread_count();
    const port_census portsBefore = countPorts();

    long heldBefore = 0;
    for (int round = 0; round < row.rounds; ++round) {
        for (int split : row.splitCycle) {
            command(CMD_SET_SPLIT_NUM, {{"SplitNum", split}});
            waitTileZero();
        }
        for (int code : row.commands) {
            command(code);
            waitTileZero();
        }
        // The first round fills the pools of every layout it went through
        // once; what a leak adds, it adds every round after.
        if (round == 0)
            heldBefore = heldKb();
    }
    // Back to the starting layout, pictures on every tile.
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", row.splitNum}});
    EXPECT_TRUE(waitPictures());

    const int threadsAfter = test_support::thread_count();
    const long heldAfter = heldKb();
    const port_census portsAfter = countPorts();
    std::printf("%s: threads %d -> %d, memory held %ld -> %ld kB, ports in use %d -> %d, "
                "port threads %d -> %d\n",
                row.name, threadsBefore, threadsAfter, heldBefore, heldAfter, portsBefore.inUse,
                portsAfter.inUse, portsBefore.threads, portsAfter.threads);
    EXPECT_LE(threadsAfter, threadsBefore + 10);
    EXPECT_LE(heldAfter, heldBefore + 30 * 1024);
    // One port per tile at most, each with its two threads.
    EXPECT_LE(portsAfter.inUse, int(live->wnds().size()));
    EXPECT_LE(portsAfter.threads, 2 * portsAfter.inUse);
}

INSTANTIATE_TEST_SUITE_P(Rows, LiveUsage,
                         ::testing::Values(
                             // 30 layout changes: 16 -> 4 -> 9, ten times.
                             usage_row{"ThirtyLayoutChanges", 16, {}, {4, 9, 16}, 10},
                             // 128 page switches of four channels each.
                             usage_row{"PageSwitches", 4, {201}, {}, 128}),
                         [](const auto &info) { return std::string(info.param.name); });

// A tile deleted with its port still taken (wnd 1 keeps its port on a
// layout change) gives the port back, threads and all.
TEST(TilePort, GoesBackWhenTheTileGoes)
{
    int port = -1;
    {
        VideoWnd tile(1, 0, nullptr);
        tile.resize(320, 240);
        tile.show();
        tile.openStream();
        port = tile.playPort();
        ASSERT_GE(port, 0);
        tile.closeStream(false); // the port stays with the tile
        ASSERT_EQ(tile.playPort(), port);
    }
    playsdk_inspect::port_stats s;
    ASSERT_TRUE(playsdk_inspect::stats(port, &s));
    EXPECT_FALSE(s.in_use);
    EXPECT_EQ(s.display_threads + s.decode_threads, 0);
}
