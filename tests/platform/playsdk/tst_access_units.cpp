// The fixtures' own splitter: every picture the encoder made must come out as
// one access unit, with key frames where the encoder put them.
#include "clip_maker.h"
#include "platform/playsdk/picture_size_probe.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <gtest/gtest.h>

#include <ostream>

using namespace playsdk_test;

namespace {

struct split_row
{
    const char *name;
    codec kind;
};

// Makes googletest show the row by its name in messages instead of as raw bytes.
void PrintTo(const split_row &row, std::ostream *os)
{
    *os << row.name;
}

class AccessUnitSplit : public ::testing::TestWithParam<split_row>
{
};

TEST_P(AccessUnitSplit, GivesOneUnitPerPictureWithKeyFramesEveryTen)
{
    // 25 pictures cover two full groups and half of a third, with key frames due at 0, 10 and 20.
    const clip c = make_clip(GetParam().kind, "testsrc", 320, 240, 25);
    ASSERT_EQ(c.units.size(), 25u);
    // Each JPEG stands alone and so counts as a key frame.
    for (size_t i = 0; i < c.units.size(); ++i)
        EXPECT_EQ(c.units[i].key, GetParam().kind == codec::mjpeg || i % 10 == 0) << i;
}

// The row's name becomes part of the test's name, so it has to be unique here and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, AccessUnitSplit,
                         ::testing::Values(split_row{"H264", codec::h264},
                                           split_row{"H265", codec::h265},
                                           split_row{"MJPEG", codec::mjpeg}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AccessUnitSplit, IgnoresBytesBeforeTheFirstStartCode)
{
    // Two stray bytes, then a key slice (0x65, type 5) behind a three-byte start code and a plain
    // slice (0x41, type 1) behind a four-byte one. The 0x88 after each has its top bit set, which
    // marks the first slice of a picture and so splits the two.
    const QByteArray s = QByteArray("\x12\x34", 2) + QByteArray("\x00\x00\x01\x65\x88", 5) +
                         QByteArray("\x00\x00\x00\x01\x41\x88", 6);
    const std::vector<access_unit> units = split_annexb(codec::h264, s);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_TRUE(units[0].key);
    EXPECT_FALSE(units[1].key);
    // The extra zero of the four-byte start code must go with the second unit, not end the first.
    EXPECT_EQ(units[1].data, QByteArray("\x00\x00\x00\x01\x41\x88", 6));
}

} // namespace

namespace {

// What the size probe hands FFmpeg's parser of a frame: the parameter sets
// and the head of the first slice, not the whole picture.
struct head_row
{
    const char *name;
    int codec_id;
    QByteArray payload;
    // Expected length in bytes from the start of the payload.
    size_t want;
};

void PrintTo(const head_row &row, std::ostream *os)
{
    *os << row.name;
}

// Takes ints because values such as 0xce do not fit a signed char in a braced list. Zero bytes are
// kept, which a plain C string would end at.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// An SPS (0x67) and a PPS (0x68), 14 bytes in all.
const QByteArray kH264Sets = bytes({0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0, 0, 0, 1, 0x68, 0xce});
// VPS, SPS and PPS: 0x40, 0x42 and 0x44 are the types 32, 33 and 34. Each takes 7 bytes with its
// start code, 21 in all.
const QByteArray kH265Sets =
    bytes({0, 0, 0, 1, 0x40, 1, 0xc, 0, 0, 0, 1, 0x42, 1, 1, 0, 0, 0, 1, 0x44, 1, 0xc1});

class ProbeHead : public ::testing::TestWithParam<head_row>
{
};

// The head ends 256 bytes after the start code of the first slice, counted from its header byte,
// or at the end of the payload if that comes sooner. After the 14 bytes of H.264 sets that is 14 +
// 3 + 256 = 273.
TEST_P(ProbeHead, EndsAFixedWayIntoTheFirstSlice)
{
    const head_row &row = GetParam();
    EXPECT_EQ(playsdk::probe_head_length(row.codec_id,
                                         reinterpret_cast<const uint8_t *>(row.payload.data()),
                                         size_t(row.payload.size())),
              row.want);
}

// The short slice has 1 + 40 bytes, under 256, so the whole payload is expected. An SEI (6 in
// H.264, 0x4e or type 39 in H.265) must be passed over: 4 + 600 + 3 + 256 counts up to the slice
// behind it. Without a slice, without a start code or with another codec, the full length is
// expected, even where the MJPEG payload looks like an H.264 slice.
INSTANTIATE_TEST_SUITE_P(
    Payloads, ProbeHead,
    ::testing::Values(head_row{"H264IdrAfterItsSets", AV_CODEC_ID_H264,
                               kH264Sets + bytes({0, 0, 1, 0x65}) + QByteArray(5000, 'x'),
                               size_t(kH264Sets.size()) + 3 + 256},
                      head_row{"H264SliceAlone", AV_CODEC_ID_H264,
                               bytes({0, 0, 1, 0x41}) + QByteArray(900, 0), 3 + 256},
                      head_row{"H264ShortSliceWhole", AV_CODEC_ID_H264,
                               kH264Sets + bytes({0, 0, 1, 0x65}) + QByteArray(40, 'x'),
                               size_t(kH264Sets.size()) + 4 + 40},
                      head_row{"H264SeiIsNoSlice", AV_CODEC_ID_H264,
                               bytes({0, 0, 1, 6}) + QByteArray(600, 'x') + bytes({0, 0, 1, 0x65}) +
                                   QByteArray(600, 'y'),
                               4 + 600 + 3 + 256},
                      head_row{"H264SetsOnlyWhole", AV_CODEC_ID_H264, kH264Sets,
                               size_t(kH264Sets.size())},
                      head_row{"NoStartCodeWhole", AV_CODEC_ID_H264, QByteArray(3000, 'x'), 3000},
                      head_row{"H265IdrAfterItsSets", AV_CODEC_ID_HEVC,
                               kH265Sets + bytes({0, 0, 1, 0x26, 1}) + QByteArray(5000, 'x'),
                               size_t(kH265Sets.size()) + 3 + 256},
                      head_row{"H265TrailingPicture", AV_CODEC_ID_HEVC,
                               bytes({0, 0, 1, 2, 1}) + QByteArray(5000, 'x'), 3 + 256},
                      head_row{"H265PrefixSeiIsNoSlice", AV_CODEC_ID_HEVC,
                               bytes({0, 0, 1, 0x4e, 1}) + QByteArray(500, 'x') +
                                   bytes({0, 0, 1, 0x26, 1}) + QByteArray(500, 'y'),
                               5 + 500 + 3 + 256},
                      head_row{"OtherCodecWhole", AV_CODEC_ID_MJPEG,
                               bytes({0, 0, 1, 0x65}) + QByteArray(1000, 'x'), 1004}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
