/*
 * Adds samples to a track, writes the track to a byte string and reads big-endian numbers at fixed
 * distances from a box's four-letter type. An entry has to be added before the samples, which
 * refer to it by a number starting at 1. The refusal test writes nothing and looks only at return
 * values and the duration.
 */
#include "platform/isomedia/IsoTrack.h"

#include <gtest/gtest.h>

#include <string>

using namespace isomedia;

namespace {

std::string written(const IsoTrack &t)
{
    BoxWriter w;
    t.write(w, 1000);
    return std::string(w.data().begin(), w.data().end());
}

uint64_t be(const std::string &s, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

struct offsets_case
{
    const char *name;
    uint64_t second_offset;
    const char *table;
    int width;
};

void PrintTo(const offsets_case &c, std::ostream *os)
{
    *os << c.name;
}

class IsoTrackOffsets : public ::testing::TestWithParam<offsets_case>
{
};

TEST_P(IsoTrackOffsets, UseTheNarrowestTableThatHoldsThem)
{
    const auto &c = GetParam();
    IsoTrack t(1, MediaKind::Video, 90000);
    ASSERT_EQ(t.addEntry({0, 0, 0, 8, 'a', 'v', 'c', '1'}, 16, 16), 1u);
    ASSERT_TRUE(t.addSample(1, 40, 10, 0, true, 0, true));
    // The final true starts a new chunk, so the table gets a second offset to check.
    ASSERT_TRUE(t.addSample(1, c.second_offset, 10, 3000, false, 0, true));
    const std::string box = written(t);
    const size_t at = box.find(c.table);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(box.find(c.width == 8 ? "stco" : "co64"), std::string::npos);
    // From the type, 4 bytes of name and 4 of version and flags lead to the count at 8, and the
    // offsets follow at 12.
    EXPECT_EQ(be(box, at + 8, 4), 2u) << "entry count";
    EXPECT_EQ(be(box, at + 12, c.width), 40u);
    EXPECT_EQ(be(box, at + 12 + size_t(c.width), c.width), c.second_offset);
}

const offsets_case kOffsets[] = {
    {"Below4GiB", 0xFFFFFFF0ull, "stco", 4},
    {"Beyond4GiB", 0x100000010ull, "co64", 8},
};

INSTANTIATE_TEST_SUITE_P(Chunks, IsoTrackOffsets, ::testing::ValuesIn(kOffsets),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IsoTrack, RefusesTimeThatDoesNotRise)
{
    IsoTrack t(1, MediaKind::Audio, 8000);
    t.addEntry({0, 0, 0, 8, 'a', 'l', 'a', 'w'}, 0, 0);
    EXPECT_TRUE(t.addSample(1, 0, 320, 0, true, 320, true));
    EXPECT_FALSE(t.addSample(1, 320, 320, 0, true, 320, false));
    EXPECT_FALSE(t.addSample(2, 320, 320, 320, true, 320, false)) << "unknown entry";
    EXPECT_TRUE(t.addSample(1, 320, 320, 320, true, 320, false));
    // The last accepted sample starts at 320 and lasts 320, which makes 640.
    EXPECT_EQ(t.mediaDuration(), 640u) << "the last sample lasts its own length";
}

TEST(IsoTrack, SamplesInARowShareAChunk)
{
    IsoTrack t(1, MediaKind::Audio, 8000);
    t.addEntry({0, 0, 0, 8, 'a', 'l', 'a', 'w'}, 0, 0);
    // The samples lie end to end at 100, 420 and 740, and only the first asks for a new chunk.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(t.addSample(1, 100 + 320u * i, 320, 320u * i, true, 320, i == 0));
    ASSERT_TRUE(t.addSample(1, 5000, 320, 960, true, 320, true));
    const std::string box = written(t);
    const size_t stsc = box.find("stsc");
    ASSERT_NE(stsc, std::string::npos);
    EXPECT_EQ(be(box, stsc + 8, 4), 2u) << "runs";
    // Runs start at 12 and take 12 bytes each, with the sample count 4 bytes in: 16 for the first,
    // 28 for the second.
    EXPECT_EQ(be(box, stsc + 16, 4), 3u) << "samples in the first chunk";
    EXPECT_EQ(be(box, stsc + 28, 4), 1u) << "samples in the second chunk";
}

} // namespace
