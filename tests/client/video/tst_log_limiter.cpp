// Per-frame messages: at most one line a second per stream, with the count
// of those left out.
#include "ring_frames.h"
#include <support/message_capture.h>

#include <client/video/FrameRingBuffer.h>
#include <client/video/log_limiter.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct limiter_row
{
    const char *name;
    std::vector<int64_t> times; // ms of each message
    std::vector<int> written;   // per message: -1 left out, else the count it tells
};

void PrintTo(const limiter_row &row, std::ostream *os)
{
    *os << row.name;
}

class LogLimiter : public ::testing::TestWithParam<limiter_row>
{
};

TEST_P(LogLimiter, LetsOneLineASecondThroughWithTheCountLeftOut)
{
    log_limiter limiter;
    const limiter_row &row = GetParam();
    ASSERT_EQ(row.times.size(), row.written.size());
    for (size_t i = 0; i < row.times.size(); ++i) {
        int skipped = -1;
        const bool allowed = limiter.allowAt(row.times[i], &skipped);
        EXPECT_EQ(allowed ? skipped : -1, row.written[i]) << "message " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LogLimiter,
    ::testing::Values(limiter_row{"FirstAlways", {5000}, {0}},
                      limiter_row{"BurstInOneSecond", {0, 1, 500, 999, 1000}, {0, -1, -1, -1, 3}},
                      limiter_row{"SlowerThanOneASecond", {0, 1000, 2500}, {0, 0, 0}},
                      limiter_row{"CountStartsOverAfterALine",
                                  {0, 10, 20, 1020, 1030, 2030},
                                  {0, -1, -1, 2, -1, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LogLimiter, NoteTellsTheCountOnlyWhenSomeWereLeftOut)
{
    EXPECT_EQ(log_limiter::skippedNote(0), std::string());
    EXPECT_EQ(log_limiter::skippedNote(7), std::string(" (7 like it left out)"));
}

// A stalled consumer: every frame of the producer is dropped, but the log
// gets one line a second, not one a frame.
TEST(FrameRingLog, DropsOfEveryFrameGiveOneLineASecond)
{
    FrameRingBuffer ring(4096);
    ASSERT_TRUE(ring.init());
    const std::vector<uint8_t> big = makeRingFrame(1, 9, 8000);
    test_support::message_capture messages;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 500; ++i)
        ring.push(ringHeader(big));
    const int seconds = int(timer.elapsed() / 1000);
    const QStringList lines = messages.criticals();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LE(lines.size(), seconds + 1) << lines.join('\n').toStdString();
    ring.deinit();
}

} // namespace
