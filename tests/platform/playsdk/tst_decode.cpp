// Real encoded frames through InputDataEx: size and content of the decoded
// pictures, a change of size mid-stream, and recovery after damage.
#include "clip_maker.h"
#include "sdk_helpers.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>

using namespace playsdk_test;

namespace {

struct decode_row
{
    const char *name;
    codec kind;
    int width;
    int height;
};

// Failure messages then show the row's name instead of its bytes.
void PrintTo(const decode_row &row, std::ostream *os)
{
    *os << row.name;
}

class DecodeClip : public ::testing::TestWithParam<decode_row>
{
};

TEST_P(DecodeClip, PicturesHaveTheSourceSizeAndColour)
{
    const decode_row &row = GetParam();
    // With one colour all over, a few points are enough to check the content.
    const clip c = make_clip(row.kind, "color=c=red", row.width, row.height, 20);
    ASSERT_EQ(c.frames.size(), 20u);
    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    // The counters and the last picture are final once all 20 pictures are decoded and shown or
    // skipped; reading them sooner would race the decoder.
    ASSERT_TRUE(wait_events([&] { return p.settled(20); }));

    const playsdk_inspect::port_stats s = p.stats();
    EXPECT_EQ(s.frames_in, 20u);
    EXPECT_EQ(s.frames_decoded, 20u);
    EXPECT_EQ(s.frames_dropped, 0u);
    // 360 is no multiple of 16: H.264 codes 23 rows of macroblocks, 368 lines, and the eight extra
    // ones must not show up in the size.
    EXPECT_EQ(s.width, row.width);
    EXPECT_EQ(s.height, row.height);
    const QImage pic = playsdk_inspect::last_picture(p.port());
    ASSERT_EQ(pic.size(), QSize(row.width, row.height));
    // The centre and two opposite corners, a little inside the edge, so that a shifted or partly
    // filled picture is noticed. near() leaves room for the loss in coding and colour conversion.
    for (QPoint at : {QPoint(2, 2), QPoint(row.width / 2, row.height / 2),
                      QPoint(row.width - 3, row.height - 3)})
        EXPECT_TRUE(near(pic.pixelColor(at), Qt::red)) << at.x() << "," << at.y();
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeClip,
                         ::testing::Values(decode_row{"H264_320x240", codec::h264, 320, 240},
                                           decode_row{"H264_640x360", codec::h264, 640, 360},
                                           decode_row{"H265_320x240", codec::h265, 320, 240},
                                           decode_row{"H265_640x360", codec::h265, 640, 360},
                                           decode_row{"MJPEG_320x240", codec::mjpeg, 320, 240},
                                           decode_row{"MJPEG_640x360", codec::mjpeg, 640, 360}),
                         [](const auto &info) { return std::string(info.param.name); });

struct change_row
{
    const char *name;
    codec kind;
};

void PrintTo(const change_row &row, std::ostream *os)
{
    *os << row.name;
}

class SizeChange : public ::testing::TestWithParam<change_row>
{
};

TEST_P(SizeChange, NewSizeTakesOverAtItsKeyFrame)
{
    clip small = make_clip(GetParam().kind, "color=c=red", 320, 240, 10);
    clip large = make_clip(GetParam().kind, "color=c=blue", 640, 360, 10);
    ASSERT_EQ(small.frames.size(), 10u);
    ASSERT_EQ(large.frames.size(), 10u);
    // The second clip is numbered from 10, so frame numbers and timestamps run on as in one stream
    // while the announced size changes from 320x240 to 640x360.
    std::vector<QByteArray> frames = wrap_units(small, 0);
    const std::vector<QByteArray> second = wrap_units(large, 10);
    frames.insert(frames.end(), second.begin(), second.end());

    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), frames));
    // All 20 must come out: the change of size may not cost a picture on either side.
    ASSERT_TRUE(wait_events([&] { return p.settled(20); }));
    EXPECT_EQ(p.stats().width, 640);
    EXPECT_EQ(p.stats().height, 360);
    const QImage pic = playsdk_inspect::last_picture(p.port());
    ASSERT_EQ(pic.size(), QSize(640, 360));
    // Blue can come from the second clip alone, so a picture of the new size with old content
    // would fail.
    EXPECT_TRUE(near(pic.pixelColor(320, 180), Qt::blue));
}

INSTANTIATE_TEST_SUITE_P(Codecs, SizeChange,
                         ::testing::Values(change_row{"H264", codec::h264},
                                           change_row{"H265", codec::h265}),
                         [](const auto &info) { return std::string(info.param.name); });

// Overwritten bytes, a cut-off end, or a key frame that never arrives.
enum class damage { garbage, truncated, lost_key };

struct damage_row
{
    const char *name;
    codec kind;
    damage how;
};

void PrintTo(const damage_row &row, std::ostream *os)
{
    *os << row.name;
}

class DamagedStream : public ::testing::TestWithParam<damage_row>
{
};

// Frame 12 of 30 is damaged; key frames sit at 0, 10 and 20, so pictures from
// 20 on must equal the undamaged decode.
TEST_P(DamagedStream, RecoversAtTheNextKeyFrame)
{
    const damage_row &row = GetParam();
    const clip c = make_clip(row.kind, "testsrc", 320, 240, 30);
    ASSERT_EQ(c.frames.size(), 30u);
    // Decoded by ffmpeg from the clip's untouched file, so it does not depend on the damage done
    // below.
    const QByteArray reference = reference_last_picture(c);
    ASSERT_FALSE(reference.isEmpty());

    std::vector<access_unit> units = c.units;
    // The lost frame is the key frame at 10 instead of 12, which leaves 11 to 19 without the
    // picture they build on.
    const int hit = row.how == damage::lost_key ? 10 : 12;
    QByteArray &bad = units[hit].data;
    // A fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    switch (row.how) {
    case damage::garbage:
        // The first quarter stays, so the frame still begins like a proper one and the decoder
        // meets the damage further in.
        for (int i = bad.size() / 4; i < bad.size(); ++i)
            bad[i] = char(rng());
        break;
    case damage::truncated:
        bad.truncate(bad.size() / 3);
        break;
    // Nothing to change in the data; the whole frame is taken out once the headers are on.
    case damage::lost_key:
        break;
    }
    clip damaged = c;
    damaged.units = units;
    // Wrapping comes before the removal, so the numbers keep a gap from 9 to 11, as they would
    // after a loss on the way.
    std::vector<QByteArray> frames = wrap_units(damaged);
    if (row.how == damage::lost_key)
        frames.erase(frames.begin() + hit);

    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), frames));
    // Every frame through the decoder, every picture shown or left out.
    ASSERT_TRUE(wait_events([&] {
        // settled() needs the exact number of pictures, and how many a damaged stream yields is
        // not known beforehand. So this waits until each frame has been taken in and each decoded
        // picture accounted for.
        const playsdk_inspect::port_stats s = p.stats();
        return s.frames_taken == frames.size() &&
               s.frames_displayed + s.frames_skipped == s.frames_decoded;
    }));
    // Pictures 0 to 9 and 20 to 29 do not depend on the damaged group, which makes 20 the least to
    // expect.
    EXPECT_GE(p.stats().frames_decoded, 20u);
    // The last ten pictures come after the key frame at 20.
    EXPECT_LT(mean_abs_diff(playsdk_inspect::last_picture(p.port()), reference), 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedStream,
    ::testing::Values(damage_row{"H264Garbage", codec::h264, damage::garbage},
                      damage_row{"H264Truncated", codec::h264, damage::truncated},
                      damage_row{"H264LostKeyFrame", codec::h264, damage::lost_key},
                      damage_row{"H265Garbage", codec::h265, damage::garbage},
                      damage_row{"H265LostKeyFrame", codec::h265, damage::lost_key}),
    [](const auto &info) { return std::string(info.param.name); });

struct jump_row
{
    const char *name;
    codec kind;
    int played; // pictures 0..played-1 shown first
    int key;    // then the stream goes on from this key frame, as after a seek
};

void PrintTo(const jump_row &row, std::ostream *os)
{
    *os << row.name;
}

class JumpToAKeyFrame : public ::testing::TestWithParam<jump_row>
{
};

// A replay sought while paused sends the key frame at the new position and
// one picture per step: each must show as it arrives, whichever pictures the
// decoder held from before the jump.
TEST_P(JumpToAKeyFrame, ShowsEachPictureFromItAsItArrives)
{
    const jump_row &row = GetParam();
    // Key frames at 0, 10 and 20; every picture differs.
    const clip c = make_clip(row.kind, "testsrc2", 320, 240, 30);
    ASSERT_EQ(c.frames.size(), 30u);
    // The jump must land on a key frame, or the comparison port below could not start from it
    // either.
    ASSERT_TRUE(c.units[size_t(row.key)].key);

    open_port p;
    ASSERT_TRUE(p.ok());
    // The braces build a vector from the range, here pictures 0 to played - 1.
    ASSERT_TRUE(feed(p.port(), {c.frames.begin(), c.frames.begin() + row.played}));
    ASSERT_TRUE(wait_events([&] { return p.settled(uint64_t(row.played)); }));
    // Counts on across the jump, as the port's counters do. With 13 played and key 10, the frames
    // 10, 11 and 12 must bring the count to 14, 15 and 16.
    uint64_t fed = uint64_t(row.played);
    for (int i = row.key; i < row.key + 3; ++i) {
        // Goes in without the retries of feed(): everything before it has been settled, so it must
        // be accepted at once.
        ASSERT_EQ(input(p.port(), c.frames[size_t(i)]), 1);
        ++fed;
        // The next frame is not sent until this one has settled, so a decoder that holds a picture
        // back until more data come fails here.
        EXPECT_TRUE(wait_events([&] { return p.settled(fed); }, 5000))
            << "picture " << i << ": decoded " << p.stats().frames_decoded << " of " << fed;
        // The same picture as a port shows that gets the stream from the
        // key frame on.
        open_port straight;
        ASSERT_TRUE(straight.ok());
        // From the key frame up to and including picture i: for key 10 and i = 12 that is three
        // frames, the count the wait below expects.
        ASSERT_TRUE(feed(straight.port(), {c.frames.begin() + row.key, c.frames.begin() + i + 1}));
        ASSERT_TRUE(wait_events([&] { return straight.settled(uint64_t(i + 1 - row.key)); }));
        const QImage want =
            playsdk_inspect::last_picture(straight.port()).convertToFormat(QImage::Format_RGB32);
        const QImage got = playsdk_inspect::last_picture(p.port());
        ASSERT_EQ(got.size(), want.size());
        // Rows of a 32-bit format have no padding, so the bytes have the width * height * 4 size
        // that mean_abs_diff asks for.
        const QByteArray bgrx(reinterpret_cast<const char *>(want.constBits()),
                              int(want.sizeInBytes()));
        // Both sides come from the same decoder, so the limit is tighter than the 3.0 used against
        // ffmpeg's picture.
        EXPECT_LT(mean_abs_diff(got, bgrx), 1.0) << "picture " << i;
    }
    // Going back to frame numbers and timestamps already seen must not get a frame dropped.
    EXPECT_EQ(p.stats().frames_dropped, 0u);
}

// The rows jump back within the group being shown, back over a whole group, back to the very first
// picture, and forward past key frame 10 to 20.
INSTANTIATE_TEST_SUITE_P(
    Jumps, JumpToAKeyFrame,
    ::testing::Values(jump_row{"H264BackIntoTheGroupShown", codec::h264, 13, 10},
                      jump_row{"H264BackOverAGroup", codec::h264, 28, 10},
                      jump_row{"H264Forward", codec::h264, 5, 20},
                      jump_row{"H265BackIntoTheGroupShown", codec::h265, 13, 10},
                      jump_row{"H265BackOverAGroup", codec::h265, 28, 10},
                      jump_row{"H265BackToTheFirstKeyFrame", codec::h265, 13, 0},
                      jump_row{"H265Forward", codec::h265, 5, 20}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeStream, WaitsForAKeyFrameAtTheStart)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 15);
    ASSERT_EQ(c.frames.size(), 15u);
    open_port p;
    ASSERT_TRUE(p.ok());
    // Joining at frame 3: nothing shows until the key frame at 10.
    ASSERT_TRUE(feed(p.port(), {c.frames.begin() + 3, c.frames.end()}));
    // Of the 12 frames fed, 3 to 9 are the 7 dropped ones and 10 to 14 the 5 that decode.
    ASSERT_TRUE(wait_events([&] { return p.settled(5); }));
    EXPECT_EQ(p.stats().frames_dropped, 7u);
    EXPECT_EQ(p.stats().frames_decoded, 5u);
}

TEST(DecodeStream, FramesOfAnUnknownCodecAreDroppedAndTheStreamGoesOn)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    open_port p;
    ASSERT_TRUE(p.ok());
    // 99 is none of the ids codec_id_of gives. The type is 1, as for a key frame, so the frame
    // does not pass for one that merely waits for its key.
    const QByteArray odd = make_frame(QByteArray(500, '\x5a'), 1, 99, 0, 320, 240, 0);
    ASSERT_TRUE(input(p.port(), odd));
    ASSERT_TRUE(feed(p.port(), c.frames));
    // Ten and not eleven: the odd frame counts as dropped, not as decoded, and the clip behind it
    // loses nothing.
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    EXPECT_EQ(p.stats().frames_dropped, 1u);
}

} // namespace
