// The fixtures' own splitter: every picture the encoder made must come out as
// one access unit, with key frames where the encoder put them.
#include "clip_maker.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace playsdk_test;

namespace {

struct split_row
{
    const char *name;
    codec kind;
};

void PrintTo(const split_row &row, std::ostream *os)
{
    *os << row.name;
}

class AccessUnitSplit : public ::testing::TestWithParam<split_row>
{
};

TEST_P(AccessUnitSplit, GivesOneUnitPerPictureWithKeyFramesEveryTen)
{
    const clip c = make_clip(GetParam().kind, "testsrc", 320, 240, 25);
    ASSERT_EQ(c.units.size(), 25u);
    for (size_t i = 0; i < c.units.size(); ++i)
        EXPECT_EQ(c.units[i].key, GetParam().kind == codec::mjpeg || i % 10 == 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Codecs, AccessUnitSplit,
                         ::testing::Values(split_row{"H264", codec::h264},
                                           split_row{"H265", codec::h265},
                                           split_row{"MJPEG", codec::mjpeg}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AccessUnitSplit, IgnoresBytesBeforeTheFirstStartCode)
{
    const QByteArray s = QByteArray("\x12\x34", 2) + QByteArray("\x00\x00\x01\x65\x88", 5) +
                         QByteArray("\x00\x00\x00\x01\x41\x88", 6);
    const std::vector<access_unit> units = split_annexb(codec::h264, s);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_TRUE(units[0].key);
    EXPECT_FALSE(units[1].key);
    EXPECT_EQ(units[1].data, QByteArray("\x00\x00\x00\x01\x41\x88", 6));
}

} // namespace
