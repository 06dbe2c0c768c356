// Parameter sets and slice headers: sizes and the values the depacketisers
// use, read from the stand-in's clips and from crafted sets.
#include "rtp_fixture.h"

#include "client/rtsp/BitReader.h"
#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/h26x_bits.h"

#include <gtest/gtest.h>

namespace {

// Runs the parameter-set and slice-header parsers of CH264RtpSession, and the bit helpers, on
// input whose right answer is known. The clip tests take real access units from load_clip; the
// crafted tests write the syntax fields in stream order with BitWriter, pass them through escape
// and hand over the bytes without a NAL header. Results are read back through the session's
// getters, so each test starts with its own session. Order matters in SliceHeader: an SPS has to
// be parsed first, because it sets how wide frame_num is.
struct ClipSps
{
    const char *name;
    const char *clip;
    bool h265;
    int width, height;
};

class ClipSets : public testing::TestWithParam<ClipSps>
{
};

TEST_P(ClipSets, GiveThePictureSize)
{
    const ClipSps &c = GetParam();
    CH264RtpSession s;
    std::vector<AccessUnit> aus = load_clip(c.clip, c.h265);
    ASSERT_FALSE(aus.empty());
    // Only the first access unit is searched, so the clip has to carry its SPS there.
    for (const Nal &n : aus[0].nals) {
        if (!c.h265 && n.type(false) == 7) {
            // The H.264 NAL header is one byte and the H.265 one is two, hence + 1 here and + 2
            // below. With false the parser takes the data as starting right at the SPS fields.
            EXPECT_EQ(s.ParseSps(n.data.data() + 1, static_cast<int>(n.data.size()) - 1, false), 0);
        }
        if (c.h265 && n.type(true) == 33) {
            EXPECT_EQ(s.ParseH265Sps(n.data.data() + 2, static_cast<int>(n.data.size()) - 2), 0);
        }
    }
    EXPECT_EQ(s.Width(), c.width);
    EXPECT_EQ(s.Height(), c.height);
}

TEST(ClipSets, AnnexBSearchFindsTheSps)
{
    CH264RtpSession s;
    std::vector<AccessUnit> aus = load_clip("ch3_main.h264", false);
    ASSERT_GT(aus.size(), 1u);
    Bytes au = aus[0].annexB();
    // With true the parser gets a whole access unit with start codes and has to find the SPS
    // itself.
    EXPECT_EQ(s.ParseSps(au.data(), static_cast<int>(au.size()), true), 0);
    EXPECT_EQ(s.Width(), 640);
    // The second access unit serves as the case with no SPS in it, where the search has to end
    // with -1.
    Bytes p = aus[1].annexB();
    EXPECT_EQ(s.ParseSps(p.data(), static_cast<int>(p.size()), true), -1);
}

// The names become part of the test names, so they have to be unique in the suite and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Clips, ClipSets,
                         testing::Values(ClipSps{"H264Main", "ch0_main.h264", false, 640, 360},
                                         ClipSps{"H264Sub", "ch0_sub.h264", false, 320, 180},
                                         ClipSps{"H265Main", "ch0_main.h265", true, 640, 360},
                                         ClipSps{"H265Sub", "ch0_sub.h265", true, 320, 180}),
                         [](const testing::TestParamInfo<ClipSps> &i) {
                             return std::string(i.param.name);
                         });

struct Sps264
{
    const char *name;
    int profile = 66;
    bool scaling = false;
    // Sizes are in 16-pixel macroblocks less one: (119 + 1) * 16 = 1920 and (67 + 1) * 16 = 1088.
    // The bottom crop brings 1088 down to 1080.
    uint64_t widthMbsMinus1 = 119;
    uint64_t heightMapsMinus1 = 67;
    int frameMbsOnly = 1;
    uint64_t right = 0, bottom = 0;
    int pocType = 0;
    int zerosInWidth = 0; // leading zeros of a broken ue(v) in place of the width
    // When false, width and height below are not looked at: the test then expects the size of the
    // set parsed before.
    bool ok = true;
    int width = 0, height = 0;
};

// Writes the fields up to the cropping window in the order of the standard; one field too many or
// too few shifts everything behind it, so the size would be misread. Only profile 100 gets the
// chroma and scaling fields here, so another high profile needs that branch too.
Bytes make_sps(const Sps264 &c)
{
    BitWriter w;
    w.bits(static_cast<uint64_t>(c.profile), 8);
    w.bits(0, 8);
    w.bits(40, 8);
    w.ue(0);
    if (c.profile == 100) {
        w.ue(1);
        w.ue(0);
        w.ue(0);
        w.bits(0, 1);
        w.bits(c.scaling, 1);
        if (c.scaling) {
            // Six 4x4 lists of 16 entries, then two 8x8 lists of 64. The deltas give 16, 16, 17,
            // 16, 16, 17 and so on. A scale of 0 would end a list early, and the deltas still to
            // come would be read as other fields.
            for (int i = 0; i < 8; ++i) {
                w.bits(1, 1);
                int n = i < 6 ? 16 : 64;
                for (int j = 0; j < n; ++j)
                    w.se(j == 0 ? 8 : (j % 3) - 1); // scale 16, then small steps, never 0
            }
        }
    }
    w.ue(12); // log2_max_frame_num 16
    w.ue(static_cast<uint64_t>(c.pocType));
    if (c.pocType == 0)
        w.ue(2);
    // Type 1 carries a list whose length is in the stream: the 3 announces the three offsets
    // behind it. Type 2 has no fields at all.
    if (c.pocType == 1) {
        w.bits(0, 1);
        w.se(-3);
        w.se(2);
        w.ue(3);
        w.se(1);
        w.se(-1);
        w.se(5);
    }
    w.ue(4);
    w.bits(0, 1);
    // The code for 119 starts with six zeros of its own, so 32 more make 38, beyond what a 32-bit
    // ue(v) can have.
    if (c.zerosInWidth)
        w.bits(0, c.zerosInWidth);
    w.ue(c.widthMbsMinus1);
    w.ue(c.heightMapsMinus1);
    w.bits(static_cast<uint64_t>(c.frameMbsOnly), 1);
    if (!c.frameMbsOnly)
        w.bits(0, 1);
    w.bits(1, 1);
    bool crop = c.right || c.bottom;
    w.bits(crop, 1);
    // The window is written as left, right, top, bottom, and only if one of the two used here is
    // set.
    if (crop) {
        w.ue(0);
        w.ue(c.right);
        w.ue(0);
        w.ue(c.bottom);
    }
    w.bits(0, 1); // no VUI
    w.trailing();
    return escape(w.rbsp());
}

// The common starting point: 1088 coded rows less 4 crop units of 2 rows is 1080. Each row below
// changes only what it tests.
Sps264 row(const char *name)
{
    Sps264 r;
    r.name = name;
    r.width = 1920;
    r.height = 1080;
    r.bottom = 4;
    return r;
}

std::vector<Sps264> sps_rows()
{
    std::vector<Sps264> rows;
    rows.push_back(row("Progressive1080"));
    Sps264 r = row("Interlaced1080");
    // With frame_mbs_only 0 a map unit covers two macroblock rows: 34 * 16 * 2 = 1088. A crop unit
    // then counts 4 rows, so 2 of them give 1080.
    r.frameMbsOnly = 0;
    r.heightMapsMinus1 = 33;
    r.bottom = 2;
    rows.push_back(r);
    r = row("RightCropCountsAsSeven");
    // Nine units would cut 18 columns, but the expected width is 1920 - 7 * 2 = 1906: the parser
    // counts at most seven.
    r.right = 9;
    r.width = 1906;
    rows.push_back(r);
    r = row("HighProfileScalingLists");
    r.profile = 100;
    r.scaling = true;
    rows.push_back(r);
    r = row("PocType1");
    r.pocType = 1;
    rows.push_back(r);
    r = row("PocType2");
    r.pocType = 2;
    rows.push_back(r);
    r = row("ThirtyTwoLeadingZerosFail");
    r.zerosInWidth = 32;
    r.ok = false;
    rows.push_back(r);
    r = row("WidthBeyondAnyLevelFails");
    // 5001 macroblocks would be 80016 pixels. The code itself is well formed, so it is the range
    // check that has to refuse it.
    r.widthMbsMinus1 = 5000;
    r.ok = false;
    rows.push_back(r);
    return rows;
}

class CraftedSps : public testing::TestWithParam<Sps264>
{
};

TEST_P(CraftedSps, GivesSizeOrKeepsTheOld)
{
    const Sps264 &c = GetParam();
    CH264RtpSession s;
    Bytes base = make_sps(row("base")); // a size to keep
    // The first set gives the session 1920x1080. A set that fails afterwards has to leave that
    // size in place, not a half-updated one.
    ASSERT_EQ(s.ParseSps(base.data(), static_cast<int>(base.size()), false), 0);
    Bytes sps = make_sps(c);
    Sps264 other = row("x");
    (void)other;
    s.SetCurrentNalType(7);
    int r = s.ParseSps(sps.data(), static_cast<int>(sps.size()), false);
    EXPECT_EQ(r, c.ok ? 0 : -1);
    EXPECT_EQ(s.Width(), c.ok ? c.width : 1920);
    EXPECT_EQ(s.Height(), c.ok ? c.height : 1080);
    if (c.ok) {
        EXPECT_EQ(s.ProfileIdc(), c.profile);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, CraftedSps, testing::ValuesIn(sps_rows()),
                         [](const testing::TestParamInfo<Sps264> &i) {
                             return std::string(i.param.name);
                         });

struct Sps265
{
    const char *name;
    int subLayersMinus1;
    uint64_t width, height, bottom;
    // The CTB size is 2 to the power of minCbMinus3 + 3 + diff: 0 and 3 give 64 pixels, 0 and 1
    // give 16, while 1 and 3 give 128, more than H.265 allows.
    uint64_t minCbMinus3, diff;
    bool ok;
    int outWidth = 0, outHeight = 0, addressBits = 0;
    uint64_t chromaFormat = 1; // 4:2:0
    bool separatePlanes = false;
};

// Starts behind the two-byte NAL header and stops after the transform block sizes; the picture
// size, window and CTB size all come before that point.
Bytes make_h265_sps(const Sps265 &c)
{
    BitWriter w;
    w.bits(0, 4);
    w.bits(static_cast<uint64_t>(c.subLayersMinus1), 3);
    w.bits(1, 1);
    // profile_tier_level
    w.bits(0, 2);
    w.bits(0, 1);
    w.bits(1, 5);
    w.bits(0x60000000, 32);
    w.bits(0x9, 4);
    w.bits(0, 43);
    w.bits(0, 1);
    w.bits(153, 8);
    for (int i = 0; i < c.subLayersMinus1; ++i)
        w.bits(3, 2); // profile and level present
    // Once there are sub-layers, the flag pairs are filled up to eight: two real pairs and six of
    // zeros for subLayersMinus1 = 2. Without the filling the sub-layer data would start 12 bits
    // early.
    if (c.subLayersMinus1 > 0)
        for (int i = c.subLayersMinus1; i < 8; ++i)
            w.bits(0, 2);
    // Each sub-layer takes 88 bits of profile and 8 of level, so ThreeSubLayers has 192 bits to be
    // skipped before the SPS id.
    for (int i = 0; i < c.subLayersMinus1; ++i) {
        w.bits(0x155, 44);
        w.bits(0xAAA, 44);
        w.bits(120, 8);
    }
    w.ue(0);
    w.ue(c.chromaFormat);
    // separate_colour_plane_flag exists for 4:4:4 only; written for another format it would shift
    // the width.
    if (c.chromaFormat == 3)
        w.bits(c.separatePlanes ? 1 : 0, 1);
    w.ue(c.width);
    w.ue(c.height);
    w.bits(c.bottom ? 1 : 0, 1);
    if (c.bottom) {
        w.ue(0);
        w.ue(0);
        w.ue(0);
        w.ue(c.bottom);
    }
    w.ue(0);
    w.ue(0);
    w.ue(4);
    // The flag set to 1 means one triple for each sub-layer, so the loop runs subLayersMinus1 + 1
    // times.
    w.bits(1, 1);
    for (int i = 0; i <= c.subLayersMinus1; ++i) {
        w.ue(4);
        w.ue(0);
        w.ue(0);
    }
    w.ue(c.minCbMinus3);
    w.ue(c.diff);
    w.ue(0);
    w.ue(0);
    w.trailing();
    return escape(w.rbsp());
}

class CraftedH265Sps : public testing::TestWithParam<Sps265>
{
};

TEST_P(CraftedH265Sps, GivesSizeAndAddressWidth)
{
    const Sps265 &c = GetParam();
    CH264RtpSession s;
    Bytes sps = make_h265_sps(c);
    EXPECT_EQ(s.ParseH265Sps(sps.data(), static_cast<int>(sps.size())), c.ok ? 0 : -1);
    // No set was parsed before, so a refused one leaves the size at 0.
    EXPECT_EQ(s.Width(), c.ok ? c.outWidth : 0);
    EXPECT_EQ(s.Height(), c.ok ? c.outHeight : 0);
    if (c.ok) {
        EXPECT_EQ(s.SliceAddressBits(), c.addressBits);
    }
}

// The last number is the bits needed for a CTB address, with partly filled CTBs counted: 1920x1080
// in 64s is 30 x 17 = 510, 9 bits; 640x368 in 16s is 40 x 23 = 920, 10 bits; 640x368 in 64s is 10
// x 6 = 60, 6 bits.
INSTANTIATE_TEST_SUITE_P(
    Sets, CraftedH265Sps,
    testing::Values(
        // 3840x2160 in 64-pixel CTBs: 60 x 34 = 2040 CTBs, 11 bits.
        Sps265{"Uhd", 0, 3840, 2160, 4, 0, 3, true, 3840, 2152, 11},
        Sps265{"ThreeSubLayers", 2, 1920, 1080, 0, 0, 3, true, 1920, 1080, 9},
        Sps265{"SixteenPixelCtbs", 0, 640, 368, 0, 0, 1, true, 640, 368, 10},
        Sps265{"CtbOf128Fails", 0, 1920, 1080, 0, 1, 3, false},
        Sps265{"WidthBeyondAnyLevelFails", 0, 40000, 1080, 0, 0, 3, false},
        // The window counts chroma rows: 2 luma rows each in 4:2:0
        // only; one in 4:2:2, 4:4:4, monochrome and separate planes.
        Sps265{"Yuv444WindowInLumaRows", 0, 640, 368, 8, 0, 3, true, 640, 360, 6, 3},
        Sps265{"Yuv422WindowInLumaRows", 0, 640, 368, 8, 0, 3, true, 640, 360, 6, 2},
        Sps265{"MonochromeWindowInLumaRows", 0, 640, 368, 8, 0, 3, true, 640, 360, 6, 0},
        Sps265{"SeparatePlanesWindowInLumaRows", 0, 640, 368, 8, 0, 3, true, 640, 360, 6, 3, true},
        Sps265{"Yuv420WindowInPairsOfRows", 0, 640, 368, 4, 0, 3, true, 640, 360, 6, 1}),
    [](const testing::TestParamInfo<Sps265> &i) { return std::string(i.param.name); });

// Slice headers, also where the encoder had to put an emulation-prevention
// byte inside them.
struct SliceCase
{
    const char *name;
    int nalType;
    uint64_t firstMb, sliceType, frameNum, idrPicId;
    // Slice types 5 to 9 mean the same as 0 to 4, so 7 is expected as 2 and 5 as 0.
    int expectSliceType;
};

class SliceHeader : public testing::TestWithParam<SliceCase>
{
};

TEST_P(SliceHeader, GivesItsValues)
{
    const SliceCase &c = GetParam();
    CH264RtpSession s;
    Bytes sps = make_sps(row("sps")); // log2_max_frame_num 16, frame_mbs_only
    // Without this set the parser could not know that frame_num has 16 bits, nor that no field
    // flag follows it.
    ASSERT_EQ(s.ParseSps(sps.data(), static_cast<int>(sps.size()), false), 0);
    BitWriter w;
    w.ue(c.firstMb);
    w.ue(c.sliceType);
    w.ue(0);
    w.bits(c.frameNum, 16);
    // idr_pic_id is in the header of IDR slices (type 5) only; for other slices the getter is
    // expected to give 0.
    if (c.nalType == 5)
        w.ue(c.idrPicId);
    w.bits(0x0001, 16); // what follows in a real slice: zeros then a one
    w.trailing();
    Bytes data = escape(w.rbsp());
    s.SetCurrentNalType(c.nalType);
    EXPECT_EQ(s.ParseSliceHeader(data.data(), static_cast<int>(data.size())), 0);
    EXPECT_EQ(s.FirstMbInSlice(), static_cast<int>(c.firstMb));
    EXPECT_EQ(s.GetSliceType(), c.expectSliceType);
    EXPECT_EQ(s.FrameNum(), static_cast<int>(c.frameNum));
    EXPECT_EQ(s.IdrPicId(), c.nalType == 5 ? static_cast<int>(c.idrPicId) : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SliceHeader,
    testing::Values(SliceCase{"ISliceType7", 5, 0, 7, 0, 3, 2},
                    SliceCase{"PSlice", 1, 0, 5, 1234, 0, 0},
                    SliceCase{"BSlice", 1, 396, 1, 77, 0, 1},
                    // Zero bytes of frame_num and idr_pic_id force 00 00 03.
                    SliceCase{"EscapeAfterFrameNum", 5, 0, 7, 0, 1 << 20, 2},
                    // first_mb_in_slice of many zero bits puts the escape in front
                    // of frame_num.
                    SliceCase{"EscapeBeforeFrameNum", 1, (1u << 22) + 2, 0, 0xfff1, 0, 0}),
    [](const testing::TestParamInfo<SliceCase> &i) { return std::string(i.param.name); });

// Guards the EscapeBeforeFrameNum row, which would prove nothing if its number needed no escape.
// The code has 22 zeros, a one and another zero, so it starts 00 00 02, and a 03 has to go in
// front of the 02.
TEST(SliceHeader, EscapeReallyPresent)
{
    BitWriter w;
    w.ue((1u << 22) + 2);
    w.trailing();
    Bytes e = escape(w.rbsp());
    EXPECT_GT(e.size(), w.rbsp().size());
}

TEST(SliceHeader, H265SliceType)
{
    CH264RtpSession s;
    BitWriter w;
    w.bits(1, 1); // first slice segment
    // Type 19 is an IDR picture, and this flag is present only for such random access types. As it
    // is the first segment, no slice address follows, so no SPS is needed.
    w.bits(0, 1); // no_output_of_prior_pics (IRAP)
    w.ue(0);
    w.ue(2);
    w.trailing();
    s.SetCurrentNalType(19);
    EXPECT_EQ(s.ParseH265SliceHeader(w.rbsp().data(), static_cast<int>(w.rbsp().size())), 0);
    EXPECT_EQ(s.GetSliceType(), 2);
}

// The bit reader and its helpers.
TEST(BitReader, EmptyRangeReadsZero)
{
    BitReader br;
    // Reading past the end gives zeros and is no failure, and the position stays where the data
    // ends, even after Skip.
    br.Init(nullptr, 0);
    EXPECT_EQ(br.Read(8), 0u);
    EXPECT_EQ(br.ReadUe(), 0u);
    EXPECT_EQ(br.ReadSe(), 0);
    br.Skip(5);
    EXPECT_EQ(br.BitsUsed(), 0);
    EXPECT_FALSE(br.Failed());
}

struct UeCase
{
    const char *name;
    Bytes data;
    uint32_t ue;
    int32_t se;
    // Set by a prefix of 32 or more zeros, not by running out of data: CutShort has 15 zeros and a
    // one, then ends, and gives 0 without failing.
    bool failed;
};

class ExpGolomb : public testing::TestWithParam<UeCase>
{
};

TEST_P(ExpGolomb, Reads)
{
    const UeCase &c = GetParam();
    // Two readers, because ReadUe uses up the code that ReadSe is to read again.
    BitReader a, b;
    a.Init(c.data.data(), static_cast<int>(c.data.size()));
    b.Init(c.data.data(), static_cast<int>(c.data.size()));
    EXPECT_EQ(a.ReadUe(), c.ue);
    EXPECT_EQ(a.Failed(), c.failed);
    EXPECT_EQ(b.ReadSe(), c.se);
}

// Signed values alternate: 1, 2, 7 become 1, -1, 4. The largest code has 31 zeros, a one and 31
// more bits: 2^31 - 1 + 2^31 - 1 = 0xFFFFFFFE, which as a signed value is -(2^31 - 1).
INSTANTIATE_TEST_SUITE_P(
    Codes, ExpGolomb,
    testing::Values(
        UeCase{"Zero", {0x80}, 0, 0, false}, UeCase{"One", {0x40}, 1, 1, false},
        UeCase{"Two", {0x60}, 2, -1, false}, UeCase{"Seven", {0x10, 0}, 7, 4, false},
        UeCase{
            "ThirtyOneZeros", {0, 0, 0, 1, 0xff, 0xff, 0xff, 0xfe}, 0xFFFFFFFEu, -INT32_MAX, false},
        UeCase{"ThirtyTwoZeros", {0, 0, 0, 0, 0x80, 0, 0, 0, 0}, 0, 0, true},
        UeCase{"CutShort", {0x00, 0x01}, 0, 0, false}),
    [](const testing::TestParamInfo<UeCase> &i) { return std::string(i.param.name); });

TEST(EmulationPrevention, RemovesOnlyAfterTwoZeros)
{
    // The first, third and fourth 3 follow two zeros and go, the last one even with nothing behind
    // it. The second follows a single zero and stays. The zero count starts again after each
    // removed byte.
    const Bytes in = {0, 0, 3, 1, 0, 3, 0, 0, 3, 0, 0, 3};
    uint8_t out[16];
    int n = RemoveEmulationPrevention(in.data(), static_cast<int>(in.size()), out, sizeof out);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0, 0, 1, 0, 3, 0, 0, 0, 0}));
    EXPECT_EQ(RemoveEmulationPrevention(in.data(), 0, out, sizeof out), 0);
}

TEST(FloorLog2, HighestBit)
{
    // Pairs such as 255 and 256 stand on either side of a power of two. Zero has no highest bit
    // and is not among the rows.
    const std::pair<uint32_t, int> rows[] = {
        {1, 0},           {2, 1}, {3, 1}, {255, 7}, {256, 8}, {0x10000, 16}, {0x80000000u, 31},
        {0xffffffffu, 31}};
    for (auto r : rows)
        EXPECT_EQ(FloorLog2(r.first), r.second) << r.first;
}

} // namespace
