#include "platform/isomedia/SampleEntry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace isomedia;

namespace {

// Parameter sets of a 320x240 stream from libx264 (High) and libx265 (Main).
const uint8_t kAvcSps[] = {0x67, 0x64, 0x00, 0x0d, 0xac, 0xd9, 0x41, 0x41, 0xfb,
                           0x01, 0x10, 0x00, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00,
                           0x03, 0x03, 0xc0, 0xf1, 0x42, 0x99, 0x60};
const uint8_t kAvcPps[] = {0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0};

struct truncation_case
{
    const char *name;
    size_t keep; // bytes of the SPS handed over
    bool builds;
};

void PrintTo(const truncation_case &c, std::ostream *os)
{
    *os << c.name;
}

class AvcEntryTruncatedSps : public ::testing::TestWithParam<truncation_case>
{
};

// The set is copied to a buffer of exactly its size, so a read beyond it
// shows under the address sanitizer.
TEST_P(AvcEntryTruncatedSps, BuildsOnlyFromACompleteSet)
{
    const auto &c = GetParam();
    std::unique_ptr<uint8_t[]> sps(new uint8_t[c.keep ? c.keep : 1]);
    std::copy(kAvcSps, kAvcSps + c.keep, sps.get());
    const auto entry = makeAvcSampleEntry(320, 240, {sps.get(), c.keep}, {kAvcPps, sizeof kAvcPps});
    EXPECT_EQ(!entry.empty(), c.builds);
}

const truncation_case kTruncations[] = {
    {"Empty", 0, false},
    {"HeaderOnly", 1, false},
    {"ProfileAndLevelOnly", 4, false},
    {"FieldsInTheFirstByte", 5, true}, // id, chroma format and bit depths
    {"Whole", sizeof kAvcSps, true},
};

INSTANTIATE_TEST_SUITE_P(Sets, AvcEntryTruncatedSps, ::testing::ValuesIn(kTruncations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HevcEntry, RefusesSetsOfTheWrongType)
{
    const uint8_t vps[] = {0x40, 0x01, 0x0c};
    const uint8_t pps[] = {0x44, 0x01, 0xc1};
    const uint8_t notSps[] = {0x26, 0x01, 0xaf, 0x00};
    EXPECT_TRUE(makeHevcSampleEntry(320, 240, {vps, 3}, {notSps, 4}, {pps, 3}).empty());
    EXPECT_TRUE(makeHevcSampleEntry(320, 240, {vps, 3}, {notSps, 1}, {pps, 3}).empty());
    EXPECT_TRUE(makeHevcSampleEntry(320, 240, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}).empty());
}

// An HEVC SPS (320x240, 4:2:0, one layer) with the given luma and chroma
// bit depths minus 8, built bit by bit.
std::vector<uint8_t> hevcSps(unsigned lumaMinus8, unsigned chromaMinus8)
{
    std::string bits;
    auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits += (v >> i) & 1 ? '1' : '0';
    };
    auto ue = [&](uint32_t v) {
        int n = 0;
        while ((v + 1) >> (n + 1))
            ++n;
        put(0, n);
        put(v + 1, n + 1);
    };
    put(0x01, 8);        // vps id 0, one sub-layer, nesting
    put(0x01, 8);        // Main profile
    put(0x60000000, 32); // compatibility
    put(0x9000, 16);     // constraints
    put(0, 32);
    put(0x5D, 8); // level
    ue(0);        // sps id
    ue(1);        // 4:2:0
    ue(320);
    ue(240);
    put(0, 1); // no conformance window
    ue(lumaMinus8);
    ue(chromaMinus8);
    bits += '1';
    while (bits.size() % 8)
        bits += '0';
    std::vector<uint8_t> out = {0x42, 0x01};
    for (size_t i = 0; i < bits.size(); i += 8)
        out.push_back(uint8_t(std::stoul(bits.substr(i, 8), nullptr, 2)));
    return out;
}

struct hevc_depth_case
{
    const char *name;
    unsigned luma, chroma; // minus 8
    bool builds;
};

void PrintTo(const hevc_depth_case &c, std::ostream *os)
{
    *os << c.name;
}

class HevcEntryBitDepth : public ::testing::TestWithParam<hevc_depth_case>
{
};

// The record holds each depth in three bits: a depth it cannot hold must not
// turn into another one.
TEST_P(HevcEntryBitDepth, RecordsOnlyDepthsItCanHold)
{
    const auto &c = GetParam();
    const uint8_t vps[] = {0x40, 0x01, 0x0c};
    const uint8_t pps[] = {0x44, 0x01, 0xc1};
    const auto sps = hevcSps(c.luma, c.chroma);
    const auto e = makeHevcSampleEntry(320, 240, {vps, 3}, {sps.data(), sps.size()}, {pps, 3});
    ASSERT_EQ(!e.empty(), c.builds);
    if (e.empty())
        return;
    const std::string text(e.begin(), e.end());
    const size_t at = text.find("hvcC");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(e[at + 4 + 17], 0xF8 | c.luma);
    EXPECT_EQ(e[at + 4 + 18], 0xF8 | c.chroma);
}

const hevc_depth_case kHevcDepths[] = {
    {"EightBit", 0, 0, true},          {"TenBit", 2, 2, true},
    {"FifteenBit", 7, 7, true},        {"SixteenBitLuma", 8, 0, false},
    {"SixteenBitChroma", 0, 8, false},
};

INSTANTIATE_TEST_SUITE_P(Depths, HevcEntryBitDepth, ::testing::ValuesIn(kHevcDepths),
                         [](const auto &info) { return std::string(info.param.name); });

struct g711_case
{
    const char *name;
    G711Law law;
    const char *type;
};

void PrintTo(const g711_case &c, std::ostream *os)
{
    *os << c.name;
}

class G711Entry : public ::testing::TestWithParam<g711_case>
{
};

TEST_P(G711Entry, IsAnAudioEntryWithoutChildren)
{
    const auto e = makeG711SampleEntry(GetParam().law, 8000, 1);
    ASSERT_EQ(e.size(), 36u);
    EXPECT_EQ(std::string(e.begin() + 4, e.begin() + 8), GetParam().type);
    EXPECT_EQ(e[15], 1) << "data reference index";
    EXPECT_EQ(e[25], 1) << "channels";
    EXPECT_EQ(e[27], 8) << "bits per sample";
    EXPECT_EQ(e[32] << 8 | e[33], 8000) << "rate, 16.16";
    EXPECT_EQ(e[34] | e[35], 0);
}

const g711_case kG711[] = {
    {"ALaw", G711Law::ALaw, "alaw"},
    {"MuLaw", G711Law::MuLaw, "ulaw"},
};

INSTANTIATE_TEST_SUITE_P(Laws, G711Entry, ::testing::ValuesIn(kG711),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
