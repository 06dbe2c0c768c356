// Port allocation, refused input and many ports fed at once.
#include "clip_maker.h"
#include "sdk_helpers.h"

#include <support/test_support.h>

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace playsdk_test;

namespace {

TEST(Ports, EnoughForEveryTileThenNone)
{
    std::vector<int> taken;
    for (int i = 0; i < 1000; ++i) {
        const int p = Z7_MP4Play_GetFreePort();
        if (p < 0)
            break;
        taken.push_back(p);
    }
    // 36 live, 36 playback and a preview at once.
    EXPECT_GE(taken.size(), 73u);
    EXPECT_EQ(int(taken.size()), playsdk_inspect::port_count());
    EXPECT_LT(Z7_MP4Play_GetFreePort(), 0);

    ASSERT_TRUE(Z7_MP4Play_Stop(taken[5]));
    EXPECT_EQ(Z7_MP4Play_GetFreePort(), taken[5]);
    for (int p : taken)
        EXPECT_TRUE(Z7_MP4Play_Stop(p));
}

TEST(Ports, AFreedPortIsNotHandedOutAgainAtOnce)
{
    const int first = Z7_MP4Play_GetFreePort();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(Z7_MP4Play_Stop(first));
    const int second = Z7_MP4Play_GetFreePort();
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    Z7_MP4Play_Stop(second);
}

TEST(Ports, CallsOnAPortNotInUseFail)
{
    const int p = Z7_MP4Play_GetFreePort();
    ASSERT_GE(p, 0);
    ASSERT_TRUE(Z7_MP4Play_Stop(p));
    const QByteArray h = stream_header();
    const QByteArray f = make_frame(QByteArray(10, 'x'), 1, 8, 0, 320, 240, 0);
    for (int port : {p, -1, playsdk_inspect::port_count(), 1 << 30}) {
        EXPECT_FALSE(Z7_MP4Play_Stop(port));
        EXPECT_FALSE(
            Z7_MP4Play_OpenStream(port, reinterpret_cast<const uchar *>(h.data()), 28, 0x200000));
        EXPECT_FALSE(input(port, f));
        EXPECT_FALSE(Z7_MP4Play_SetPlaySpeed(port, 0));
        EXPECT_FALSE(Z7_MP4Play_LocalZoom(port, 0, 0, 0, 0, 0));
    }
}

TEST(Ports, OpenStreamWantsTheStreamHeader)
{
    const int p = Z7_MP4Play_GetFreePort();
    ASSERT_GE(p, 0);
    QByteArray h = stream_header();
    EXPECT_FALSE(Z7_MP4Play_OpenStream(p, reinterpret_cast<const uchar *>(h.data()), 27, 0x200000));
    EXPECT_FALSE(Z7_MP4Play_OpenStream(p, nullptr, 28, 0x200000));
    EXPECT_FALSE(Z7_MP4Play_OpenStream(p, reinterpret_cast<const uchar *>(h.data()), 28, 0));
    h[3] = char(0xAB); // the frame start code is not the stream's
    EXPECT_FALSE(Z7_MP4Play_OpenStream(p, reinterpret_cast<const uchar *>(h.data()), 28, 0x200000));
    Z7_MP4Play_Stop(p);
}

struct bad_frame_row
{
    const char *name;
    QByteArray frame;
};

void PrintTo(const bad_frame_row &row, std::ostream *os)
{
    *os << row.name;
}

QByteArray good_frame()
{
    return make_frame(QByteArray(100, 'x'), 1, 8, 0, 320, 240, 0);
}

QByteArray with_byte(QByteArray f, int at, char v)
{
    f[at] = v;
    return f;
}

class MalformedFrame : public ::testing::TestWithParam<bad_frame_row>
{
};

TEST_P(MalformedFrame, IsRefusedAndCounted)
{
    open_port p;
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(input(p.port(), GetParam().frame));
    EXPECT_EQ(p.stats().frames_refused, 1u);
    EXPECT_EQ(p.stats().frames_in, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MalformedFrame,
    ::testing::Values(bad_frame_row{"Empty", QByteArray()},
                      bad_frame_row{"ShortHeader", good_frame().left(35)},
                      bad_frame_row{"StreamStartCode", with_byte(good_frame(), 3, char(0xAA))},
                      bad_frame_row{"PayloadShorterThanLength", good_frame().left(135)},
                      bad_frame_row{"PayloadLongerThanLength", good_frame() + "y"},
                      bad_frame_row{"HugeLength", with_byte(good_frame(), 23, char(0xff))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StreamBuffer, RefusesInputWhenFullAndTakesItAgainLater)
{
    const clip c = make_clip(codec::mjpeg, "testsrc", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    // Small buffers everywhere, and a display that hardly moves.
    open_port p(0, 64 * 1024, 1);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(Z7_MP4Play_SetPlaySpeed(p.port(), -4));
    int accepted = 0;
    bool refused = false;
    for (uint32_t no = 0; no < 500 && !refused; ++no) {
        const access_unit &u = c.units[no % c.units.size()];
        if (input(p.port(), make_frame(u.data, 1, 2, no, 320, 240, no * 3600)))
            ++accepted;
        else
            refused = true;
    }
    ASSERT_TRUE(refused);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(p.stats().frames_refused, 1u);
    // Faster display drains the buffer again.
    ASSERT_TRUE(Z7_MP4Play_SetPlaySpeed(p.port(), 4));
    EXPECT_TRUE(wait_events([&] { return input(p.port(), c.frames[0]) != 0; }));
}

TEST(StreamBuffer, RefusesAFrameLargerThanTheWholeBuffer)
{
    open_port p(0, 4096);
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(input(p.port(), make_frame(QByteArray(5000, 'x'), 1, 8, 0, 320, 240, 0)));
    EXPECT_TRUE(input(p.port(), make_frame(QByteArray(1000, 'x'), 1, 8, 0, 320, 240, 0)));
}

TEST(StreamBuffer, CloseKeepsThePortAndAReopenDecodesAgain)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    ASSERT_TRUE(Z7_MP4Play_CloseStream(p.port()));
    EXPECT_FALSE(input(p.port(), c.frames[0]));
    const QByteArray h = stream_header();
    ASSERT_TRUE(
        Z7_MP4Play_OpenStream(p.port(), reinterpret_cast<const uchar *>(h.data()), 28, 0x200000));
    ASSERT_TRUE(feed(p.port(), wrap_units(c, 10)));
    EXPECT_TRUE(wait_events([&] { return p.settled(20); }));
}

// Frame by frame, as a live stream comes: every frame lands in the memory of
// one decoded before it, none in fresh memory of its own.
TEST(StreamBuffer, FramesReuseTheMemoryOfDecodedOnes)
{
    const clip c = make_clip(codec::h264, "testsrc", 320, 240, 30);
    ASSERT_EQ(c.frames.size(), 30u);
    open_port p;
    ASSERT_TRUE(p.ok());
    for (size_t i = 0; i < c.frames.size(); ++i) {
        ASSERT_TRUE(input(p.port(), c.frames[i]));
        ASSERT_TRUE(wait_events([&] { return p.stats().frames_taken == i + 1; }));
    }
    ASSERT_TRUE(wait_events([&] { return p.settled(30); }));
    EXPECT_LE(p.stats().input_buffers, 2u);
}

namespace {

// Holds the display thread inside the callback while the gate is shut, so
// the decoder stops for room and fed frames wait undecoded.
std::mutex g_gate_mutex;
std::condition_variable g_gate_cv;
bool g_gate_open = true;

void gated_callback(int, const char *, int, int, int, int, int, int)
{
    std::unique_lock<std::mutex> lock(g_gate_mutex);
    g_gate_cv.wait(lock, [] { return g_gate_open; });
}

void set_gate(bool open)
{
    {
        std::lock_guard<std::mutex> lock(g_gate_mutex);
        g_gate_open = open;
    }
    g_gate_cv.notify_all();
}

} // namespace

// A burst of frames waiting to be decoded, as a stream sends after a stall:
// the next burst of the same frames lands in the memory of the first, none
// in fresh memory of its own.
TEST(StreamBuffer, ABurstReusesTheMemoryOfTheBurstBefore)
{
    const clip c = make_clip(codec::h264, "testsrc", 320, 240, 30);
    ASSERT_EQ(c.frames.size(), 30u);
    open_port p(0, 0x200000, 1);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(p.port(), gated_callback));
    uint64_t after_first = 0;
    for (uint32_t burst = 0; burst < 2; ++burst) {
        set_gate(false);
        ASSERT_TRUE(feed(p.port(), wrap_units(c, burst * 30)));
        // Most of the burst waits undecoded behind the held picture.
        const playsdk_inspect::port_stats held = p.stats();
        EXPECT_GE(held.frames_in - held.frames_taken, 20u);
        set_gate(true);
        ASSERT_TRUE(wait_events([&] { return p.settled((burst + 1) * 30); }));
        if (burst == 0)
            after_first = p.stats().input_buffers;
    }
    EXPECT_GE(after_first, 20u);
    // How many of a burst's frames are in memory at once depends on how soon
    // the decoder takes the first ones; never more than one burst's frames
    // are, where memory of its own for each burst would hold both bursts.
    EXPECT_LE(p.stats().input_buffers, uint64_t(c.frames.size()));
    Z7_MP4Play_SetDisplayCallBack(p.port(), nullptr);
}

TEST(ManyPorts, FedConcurrentlyEachDecodesItsWholeStream)
{
    const clip c = make_clip(codec::h264, "testsrc", 320, 240, 20);
    ASSERT_EQ(c.frames.size(), 20u);
    constexpr int kPorts = 36;
    std::vector<std::unique_ptr<open_port>> ports;
    for (int i = 0; i < kPorts; ++i) {
        ports.push_back(std::make_unique<open_port>());
        ASSERT_TRUE(ports.back()->ok());
    }
    std::atomic<int> fed{0};
    std::vector<std::thread> feeders;
    for (int i = 0; i < kPorts; ++i) {
        feeders.emplace_back([&, i] {
            if (feed(ports[i]->port(), c.frames))
                ++fed;
        });
    }
    for (std::thread &t : feeders)
        t.join();
    EXPECT_EQ(fed, kPorts);
    ASSERT_TRUE(wait_events(
        [&] {
            for (auto &p : ports) {
                if (!p->settled(20))
                    return false;
            }
            return true;
        },
        40000));
    for (auto &p : ports) {
        EXPECT_EQ(p->stats().frames_decoded, 20u);
        EXPECT_EQ(p->stats().width, 320);
    }
}

TEST(ManyPorts, StopWhileAnotherThreadFeedsIsHarmless)
{
    const clip c = make_clip(codec::h264, "testsrc", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    for (int round = 0; round < 5; ++round) {
        const int port = Z7_MP4Play_GetFreePort();
        ASSERT_GE(port, 0);
        const QByteArray h = stream_header();
        Z7_MP4Play_Play(port, 0);
        ASSERT_TRUE(
            Z7_MP4Play_OpenStream(port, reinterpret_cast<const uchar *>(h.data()), 28, 0x200000));
        std::atomic<bool> run{true};
        std::atomic<int> accepted{0};
        std::thread feeder([&] {
            for (int i = 0; run; ++i) {
                if (input(port, c.frames[i % c.frames.size()]))
                    ++accepted;
                Z7_MP4Play_SetPlaySpeed(port, 0);
                Z7_MP4Play_LocalZoom(port, 1, 0, 0, 500, 500);
            }
        });
        wait_events([&] { return accepted > 20; }, 5000);
        EXPECT_TRUE(Z7_MP4Play_Stop(port));
        const int after = accepted;
        run = false;
        feeder.join();
        EXPECT_LE(accepted - after, 1); // at most one call was already past its check
        EXPECT_FALSE(input(port, c.frames[0]));
    }
}

// A tile's layout change releases its port and takes the next one: what the
// released ports keep must not add up.
TEST(ManyPorts, AReleasedPortKeepsNoThread)
{
    const clip c = make_clip(codec::h264, "testsrc", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    {
        open_port warm; // the decoder libraries' own threads, once
        ASSERT_TRUE(warm.ok());
        ASSERT_TRUE(feed(warm.port(), c.frames));
        ASSERT_TRUE(wait_events([&] { return warm.settled(10); }));
    }
    const int before = test_support::thread_count();
    for (int round = 0; round < 40; ++round) {
        open_port p;
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(feed(p.port(), c.frames));
        ASSERT_TRUE(wait_events([&] { return p.settled(10); })) << "round " << round;
        EXPECT_EQ(p.stats().display_threads, 1);
        EXPECT_EQ(p.stats().decode_threads, 1);
    }
    EXPECT_LE(test_support::thread_count(), before + 2);
    for (int port = 0; port < playsdk_inspect::port_count(); ++port) {
        playsdk_inspect::port_stats s;
        ASSERT_TRUE(playsdk_inspect::stats(port, &s));
        if (s.in_use)
            continue;
        EXPECT_EQ(s.display_threads, 0) << "port " << port;
        EXPECT_EQ(s.decode_threads, 0) << "port " << port;
    }
}

// A port stopped from its own display callback ends its threads at the next
// stop from outside.
TEST(ManyPorts, AStopFromTheOwnCallbackEndsTheThreadsLater)
{
    const clip c = make_clip(codec::h264, "testsrc", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    static std::atomic<int> stopped_port{-1};
    static std::atomic<int> stops{0};
    const int port = Z7_MP4Play_GetFreePort();
    ASSERT_GE(port, 0);
    const QByteArray h = stream_header();
    Z7_MP4Play_Play(port, 0);
    ASSERT_TRUE(
        Z7_MP4Play_OpenStream(port, reinterpret_cast<const uchar *>(h.data()), 28, 0x200000));
    stopped_port = port;
    stops = 0;
    Z7_MP4Play_SetDisplayCallBack(port, [](int p, const char *, int, int, int, int, int, int) {
        if (p == stopped_port && Z7_MP4Play_Stop(p))
            ++stops;
    });
    ASSERT_TRUE(feed(port, c.frames) || stops > 0);
    ASSERT_TRUE(wait_events([&] { return stops > 0; }, 10000));
    // Taken again and stopped from this thread: nothing stays running.
    playsdk_inspect::port_stats s;
    ASSERT_TRUE(wait_events(
        [&] {
            const int again = Z7_MP4Play_GetFreePort();
            if (again >= 0 && again != port)
                Z7_MP4Play_Stop(again);
            return again == port;
        },
        10000));
    EXPECT_TRUE(Z7_MP4Play_Stop(port));
    ASSERT_TRUE(playsdk_inspect::stats(port, &s));
    EXPECT_EQ(s.display_threads, 0);
    EXPECT_EQ(s.decode_threads, 0);
}

} // namespace
