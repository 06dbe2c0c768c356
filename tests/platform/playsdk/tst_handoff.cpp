// The hand-off between a port's decode and display threads: how often each
// goes to sleep per picture, and that every picture is shown in order.
#include "clip_maker.h"
#include "sdk_helpers.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace playsdk_test;

namespace {

// Voluntary context switches (times a thread went to sleep) summed over this
// process's threads of one name.
double sleeps_of(const std::string &name)
{
    double total = 0;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        if (comm != name)
            continue;
        std::ifstream status(base + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stod(line.substr(line.find(':') + 1));
        }
    }
    closedir(dir);
    return total;
}

std::mutex g_stamps_mutex;
std::vector<int> g_stamps;

void note_stamp(int, const char *, int, int, int, int stamp_ms, int, int)
{
    std::lock_guard<std::mutex> lock(g_stamps_mutex);
    g_stamps.push_back(stamp_ms);
}

std::vector<int> stamps()
{
    std::lock_guard<std::mutex> lock(g_stamps_mutex);
    return g_stamps;
}

// Each picture once, 40 ms after the one before.
void expect_in_order(const std::vector<int> &s, size_t count)
{
    ASSERT_EQ(s.size(), count);
    for (size_t i = 1; i < s.size(); ++i)
        ASSERT_EQ(s[i] - s[i - 1], 40) << "picture " << i;
}

// A paced port fed in one burst: the decoder runs ahead until the picture
// queue is full, the display shows one picture every 40 ms. Each thread
// sleeps about once per picture (the display until a picture is due, the
// decoder until there is room), not again for every move of the other.
TEST(DecodeDisplayHandOff, ABurstOnAPacedPortWakesEachThreadOncePerPicture)
{
    constexpr int kPictures = 50;
    const clip c = make_clip(codec::h264, "testsrc2", 160, 120, kPictures);
    ASSERT_EQ(c.frames.size(), size_t(kPictures));
    {
        std::lock_guard<std::mutex> lock(g_stamps_mutex);
        g_stamps.clear();
    }
    // A queue shorter than the clip, so the decoder waits for room.
    open_port p(0, 0x200000, 10);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(p.port(), &note_stamp));
    ASSERT_TRUE(Z7_MP4Play_SetPlaySpeed(p.port(), 0));
    const double display0 = sleeps_of("sdk-display");
    const double decode0 = sleeps_of("sdk-decode");
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.settled(kPictures); }, 30000));
    const double display = (sleeps_of("sdk-display") - display0) / kPictures;
    const double decode = (sleeps_of("sdk-decode") - decode0) / kPictures;
    EXPECT_EQ(p.stats().frames_skipped, 0u);
    expect_in_order(stamps(), kPictures);
    EXPECT_LE(display, 1.3) << "display thread sleeps per picture";
    EXPECT_LE(decode, 1.3) << "decode thread sleeps per picture";
}

// A live port fed as a camera sends, one frame every 40 ms: every picture is
// shown, in order, and the display thread sleeps once per picture.
TEST(DecodeDisplayHandOff, ALiveStreamAt25FpsShowsEveryPictureInOrder)
{
    constexpr int kPictures = 50;
    const clip c = make_clip(codec::h264, "testsrc2", 160, 120, kPictures);
    ASSERT_EQ(c.frames.size(), size_t(kPictures));
    {
        std::lock_guard<std::mutex> lock(g_stamps_mutex);
        g_stamps.clear();
    }
    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(p.port(), &note_stamp));
    const double display0 = sleeps_of("sdk-display");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kPictures; ++i) {
        // The camera's pace: frame i leaves at i x 40 ms.
        const qint64 due = qint64(i) * 40;
        if (clock.elapsed() < due)
            QThread::msleep(unsigned(due - clock.elapsed()));
        ASSERT_TRUE(feed(p.port(), {c.frames[size_t(i)]}));
    }
    ASSERT_TRUE(wait_events([&] { return p.settled(kPictures); }, 30000));
    const double display = (sleeps_of("sdk-display") - display0) / kPictures;
    EXPECT_EQ(p.stats().frames_skipped, 0u);
    expect_in_order(stamps(), kPictures);
    EXPECT_LE(display, 1.3) << "display thread sleeps per picture";
}

} // namespace
