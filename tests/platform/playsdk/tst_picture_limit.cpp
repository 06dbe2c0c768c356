// Frames whose parameters announce a picture beyond the decoder's limit:
// dropped before they cost memory, with one log line per port.
#include "clip_maker.h"
#include "sdk_helpers.h"
#include "support/message_capture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>

using namespace playsdk_test;

namespace {

// Peak resident size since the last reset_peak_rss(), in KiB.
long peak_rss_kib()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // VmHWM is the kernel's high-water mark, so memory taken and given back between two readings
    // still counts. A missing line gives -1, like a file that won't open, and the test's check for
    // a value above 0 then stops it.
    const QRegularExpressionMatch m =
        QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

bool reset_peak_rss()
{
    // Writing 5 sets the process's peak back to its present resident size. Without it, a higher
    // peak from an earlier test would hide growth in this one.
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Warning lines that name a picture beyond the limit, per port.
int lines_naming(const test_support::message_capture &log, int port)
{
    // The word boundary after the number keeps port 1 from also counting the lines of port 12.
    const QRegularExpression re(QString("\\bPort %1\\b.*larger than").arg(port));
    return int(log.lines().filter(re).size());
}

struct limit_row
{
    const char *name;
    codec kind;
    int width, height; // announced
    // Also picks the number of ports and which checks run.
    bool refused;
};

void PrintTo(const limit_row &row, std::ostream *os)
{
    *os << row.name;
}

class PictureLimit : public ::testing::TestWithParam<limit_row>
{
protected:
    // Kept and still printed.
    test_support::message_capture log{true};
};

// Three key frames of a small clip, each claiming the row's size.
std::vector<QByteArray> claiming_frames(const limit_row &row, const clip &c)
{
    std::vector<QByteArray> frames;
    uint32_t no = 0;
    for (const access_unit &u : c.units) {
        // Only key frames are taken, and fewer than three come back if the clip has fewer, so the
        // caller checks the count.
        if (!u.key || frames.size() == 3)
            continue;
        const QByteArray payload = with_announced_size(row.kind, u.data, row.width, row.height);
        if (payload.isEmpty())
            return {};
        // The header keeps the clip's own size; only the payload claims the row's. Timestamps run
        // 0, 3600, 7200.
        frames.push_back(
            make_frame(payload, 1, codec_id_of(row.kind), no, c.width, c.height, no * 3600));
        ++no;
    }
    return frames;
}

TEST_P(PictureLimit, OversizedPicturesAreDroppedOnEveryPortWithOneLineEach)
{
    const limit_row &row = GetParam();
    const clip c = make_clip(row.kind, "testsrc2", 320, 240, 30);
    ASSERT_EQ(c.units.size(), 30u);
    const std::vector<QByteArray> frames = claiming_frames(row, c);
    ASSERT_EQ(frames.size(), 3u);
    const int ports = row.refused ? 4 : 1;

    ASSERT_TRUE(reset_peak_rss());
    const long before = peak_rss_kib();
    ASSERT_GT(before, 0);
    std::vector<std::unique_ptr<open_port>> open;
    for (int i = 0; i < ports; ++i) {
        open.push_back(std::make_unique<open_port>());
        ASSERT_TRUE(open.back()->ok());
        // The same three frames go in three times, nine per port, so a line logged per frame or
        // per round would show up as more than one.
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(feed(open.back()->port(), frames));
    }
    // The peak and the counters are read only once every port has taken all nine frames.
    for (auto &p : open)
        ASSERT_TRUE(wait_events([&] { return p->stats().frames_taken == 9; }, 60000));
    const long grown_mib = (peak_rss_kib() - before) / 1024;

    for (auto &p : open) {
        EXPECT_EQ(lines_naming(log, p->port()), row.refused ? 1 : 0) << "port " << p->port();
        if (row.refused) {
            EXPECT_EQ(p->stats().frames_dropped, 9u);
            EXPECT_EQ(p->stats().frames_decoded, 0u);
        }
    }
    // Decoding one of these pictures takes hundreds of MiB.
    if (row.refused) {
        EXPECT_LT(grown_mib, 64) << "peak grew by " << grown_mib << " MiB";
    }
}

// The rows sit close to both bounds: 8208 is 16 over the width at only 8.4 million pixels, while
// 8192x4336 keeps the width but has 35,520,512 pixels against the 35,389,440 of 8192x4320. The
// upright 4320x8192 has that same count and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureLimit,
    ::testing::Values(limit_row{"H264_16000x16000", codec::h264, 16000, 16000, true},
                      limit_row{"H265_16000x16000", codec::h265, 16000, 16000, true},
                      limit_row{"MJPEG_16000x16000", codec::mjpeg, 16000, 16000, true},
                      limit_row{"H264_WiderThan8192", codec::h264, 8208, 1024, true},
                      limit_row{"H264_MorePixelsThan8192x4320", codec::h264, 8192, 4336, true},
                      limit_row{"H264_8192x4320", codec::h264, 8192, 4320, false},
                      limit_row{"H265_4320x8192", codec::h265, 4320, 8192, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
