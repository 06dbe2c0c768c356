// The size probe over a stream that repeats its parameter sets before every
// key frame: the size stays right, a new size still takes over, and the
// repeats cost no large allocation (FFmpeg makes and zeroes a picture
// parameter set of some hundred kilobytes each time it reads one).
#include "clip_maker.h"
#include "platform/playsdk/frame_header.h"
#include "platform/playsdk/picture_size_probe.h"
#include "platform/playsdk/video_decoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QSize>
#include <atomic>
#include <vector>

#include <ostream>

using namespace playsdk_test;

namespace {

// FFmpeg's av_malloc takes its memory through posix_memalign; this program's
// own definition stands in front of the C library's and counts the large ones.
// In a sanitizer build the sanitizer's allocator must keep that function (a
// block it did not hand out would reach its free): its allocation hook counts
// instead.
std::atomic<bool> g_counting{false};
std::atomic<int> g_large{0};
constexpr size_t kLarge = 64 * 1024;

void note_allocation(size_t size)
{
    if (g_counting && size >= kLarge)
        ++g_large;
}

} // namespace

#ifdef LUMI_SANITIZE_BUILD
#include <sanitizer/allocator_interface.h>

namespace {

void count_allocation(const volatile void *, size_t size)
{
    note_allocation(size);
}

void ignore_free(const volatile void *) {}

const int g_hooked = __sanitizer_install_malloc_and_free_hooks(&count_allocation, &ignore_free);

bool allocations_counted()
{
    return g_hooked != 0;
}

} // namespace
#else
extern "C" int posix_memalign(void **out, size_t alignment, size_t size)
{
    using fn = int (*)(void **, size_t, size_t);
    static const fn real = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "posix_memalign"));
    note_allocation(size);
    return real(out, alignment, size);
}

namespace {

bool allocations_counted()
{
    return true;
}

} // namespace
#endif

namespace {

// Decodes every frame, the first eleven (the decoder's picture pools
// growing, the first key frame's sets and SEI) before the large allocations
// are counted; the pictures that came out.
int decode_all(const std::vector<QByteArray> &frames)
{
    playsdk::video_decoder decoder(0);
    AVFrame *pic = av_frame_alloc();
    if (!pic)
        return -1;
    int pictures = 0;
    auto decode = [&](size_t i) {
        const auto *data = reinterpret_cast<const uint8_t *>(frames[i].constData());
        const size_t size = size_t(frames[i].size());
        playsdk::frame_header hdr;
        if (playsdk::parse_frame(data, size, &hdr) != playsdk::parse_status::ok)
            return;
        if (decoder.decode(hdr, data + playsdk::kFrameHeaderSize, size - playsdk::kFrameHeaderSize,
                           pic, nullptr) != playsdk::video_decoder::result::picture)
            return;
        do {
            ++pictures;
            av_frame_unref(pic);
        } while (decoder.receive(pic));
    };
    for (size_t i = 0; i < frames.size() && i <= 10; ++i)
        decode(i);
    g_large = 0;
    g_counting = true;
    for (size_t i = 11; i < frames.size(); ++i)
        decode(i);
    g_counting = false;
    av_frame_free(&pic);
    return pictures;
}

struct repeat_row
{
    const char *name;
    codec kind;
    int av_codec_id;
};

void PrintTo(const repeat_row &row, std::ostream *os)
{
    *os << row.name;
}

class ProbeRepeats : public ::testing::TestWithParam<repeat_row>
{
};

TEST_P(ProbeRepeats, SameParameterSetsAgainKeepTheSizeWithoutALargeAllocation)
{
    const repeat_row &row = GetParam();
    ASSERT_TRUE(allocations_counted());
    // Key frames every 10 pictures, each behind the same parameter sets.
    const clip c = make_clip(row.kind, "testsrc2", 160, 120, 40);
    ASSERT_EQ(c.units.size(), 40u);
    playsdk::picture_size_probe probe;
    probe.reset(row.av_codec_id);
    auto size_of = [&](const QByteArray &unit) {
        int w = 0, h = 0;
        if (!probe.probe(reinterpret_cast<const uint8_t *>(unit.constData()), size_t(unit.size()),
                         &w, &h))
            return QSize();
        return QSize(w, h);
    };
    // The first key frame's sets are read; the size is the coded one (whole
    // macroblocks for H.264).
    const QSize first = size_of(c.units[0].data);
    EXPECT_EQ(first.width(), 160);
    EXPECT_GE(first.height(), 120);
    // The encoder's first key frame also carries its own text in an SEI, so
    // the same bytes in front of the slice come from the second one on.
    int wrong = 0;
    for (size_t i = 1; i <= 10; ++i)
        wrong += size_of(c.units[i].data) != first;
    g_large = 0;
    g_counting = true;
    for (size_t i = 11; i < c.units.size(); ++i)
        wrong += size_of(c.units[i].data) != first;
    g_counting = false;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(g_large.load(), 0) << "large allocations for 2 repeated key frames";

    // Other sets (a new size) are read, and the first ones again after them.
    const QByteArray larger = with_announced_size(row.kind, c.units[10].data, 320, 240);
    ASSERT_FALSE(larger.isEmpty());
    EXPECT_EQ(size_of(larger), QSize(320, 240));
    EXPECT_EQ(size_of(c.units[11].data), QSize(320, 240));
    EXPECT_EQ(size_of(c.units[20].data), first);
    EXPECT_EQ(size_of(c.units[21].data), first);
}

// The decoder too is given the same sets only once: every picture still
// comes out, and the repeats cost no large allocation.
TEST_P(ProbeRepeats, TheDecoderDecodesEveryPictureWithoutReadingTheSameSetsAgain)
{
    const repeat_row &row = GetParam();
    ASSERT_TRUE(allocations_counted());
    const clip c = make_clip(row.kind, "testsrc2", 160, 120, 40);
    ASSERT_EQ(c.frames.size(), 40u);
    EXPECT_EQ(decode_all(c.frames), 40);
    EXPECT_EQ(g_large.load(), 0) << "large allocations for 2 repeated key frames";
}

// A camera that sends an SEI with every key frame behind the same sets
// (x264 writes one with its first only):
// the sets are still read once, the SEIs and every picture still decoded.
TEST_P(ProbeRepeats, SameSetsInFrontOfAnSeiAreReadOnce)
{
    const repeat_row &row = GetParam();
    ASSERT_TRUE(allocations_counted());
    const clip c = make_clip(row.kind, "testsrc2", 160, 120, 40);
    ASSERT_EQ(c.units.size(), 40u);
    // The encoder's SEI of its first key frame, put behind the sets of each.
    const auto *first = reinterpret_cast<const uint8_t *>(c.units[0].data.constData());
    const playsdk::slice_prefix p0 =
        playsdk::find_slice_prefix(row.av_codec_id, first, size_t(c.units[0].data.size()));
    ASSERT_TRUE(p0.slice);
    ASSERT_GT(p0.leading_sets, 0u);
    ASSERT_GT(p0.length, p0.leading_sets) << "the first key frame carries an SEI";
    const QByteArray sei =
        c.units[0].data.mid(int(p0.leading_sets), int(p0.length - p0.leading_sets));
    std::vector<QByteArray> frames;
    int with_sei = 0;
    for (size_t i = 0; i < c.units.size(); ++i) {
        QByteArray unit = c.units[i].data;
        const playsdk::slice_prefix p = playsdk::find_slice_prefix(
            row.av_codec_id, reinterpret_cast<const uint8_t *>(unit.constData()),
            size_t(unit.size()));
        if (i > 0 && c.units[i].key && p.sets_only)
            unit.insert(int(p.length), sei);
        const playsdk::slice_prefix now = playsdk::find_slice_prefix(
            row.av_codec_id, reinterpret_cast<const uint8_t *>(unit.constData()),
            size_t(unit.size()));
        with_sei +=
            i > 0 && c.units[i].key && now.leading_sets > 0 && now.length > now.leading_sets;
        frames.push_back(make_frame(unit, c.units[i].key ? 1 : 9, row.kind == codec::h264 ? 8 : 16,
                                    uint32_t(i), 160, 120, uint32_t(i) * 3600));
    }
    ASSERT_EQ(with_sei, 3);

    EXPECT_EQ(decode_all(frames), 40);
    EXPECT_EQ(g_large.load(), 0) << "large allocations for 2 repeated key frames";
}

INSTANTIATE_TEST_SUITE_P(Codecs, ProbeRepeats,
                         ::testing::Values(repeat_row{"H264", codec::h264, AV_CODEC_ID_H264},
                                           repeat_row{"H265", codec::h265, AV_CODEC_ID_HEVC}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Units of an H.264 Annex B payload by their type, each a start code, its
// header byte and two bytes of body.
QByteArray h264_units(const std::vector<int> &types)
{
    QByteArray out;
    for (const int t : types)
        out += QByteArray("\x00\x00\x01", 3) + char(0x60 | t) + QByteArray("\x42\x42", 2);
    return out;
}

struct prefix_row
{
    const char *name;
    std::vector<int> types;
    bool slice;
    size_t length;       // in units of 6 bytes
    size_t leading_sets; // the same
    bool sets_only;
    bool later_sets;
};

void PrintTo(const prefix_row &row, std::ostream *os)
{
    *os << row.name;
}

class SlicePrefix : public ::testing::TestWithParam<prefix_row>
{
};

TEST_P(SlicePrefix, TellsTheLeadingRunOfSetsApartFromWhatFollows)
{
    const prefix_row &row = GetParam();
    const QByteArray p = h264_units(row.types);
    const playsdk::slice_prefix r = playsdk::find_slice_prefix(
        AV_CODEC_ID_H264, reinterpret_cast<const uint8_t *>(p.constData()), size_t(p.size()));
    EXPECT_EQ(r.slice, row.slice);
    EXPECT_EQ(r.length, row.length * 6);
    EXPECT_EQ(r.leading_sets, row.leading_sets * 6);
    EXPECT_EQ(r.sets_only, row.sets_only);
    EXPECT_EQ(r.later_sets, row.later_sets);
}

// 7 SPS, 8 PPS, 6 SEI, 9 delimiter, 5 IDR slice, 1 other slice.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SlicePrefix,
    ::testing::Values(prefix_row{"SetsThenSlice", {7, 8, 5}, true, 2, 2, true, false},
                      prefix_row{"SetsSeiThenSlice", {7, 8, 6, 5}, true, 3, 2, false, false},
                      prefix_row{"DelimiterSetsSei", {9, 7, 8, 6, 5}, true, 4, 3, false, false},
                      prefix_row{"SeiBeforeTheSets", {6, 7, 8, 5}, true, 3, 0, false, true},
                      prefix_row{"SetBehindTheSei", {7, 6, 8, 5}, true, 3, 1, false, true},
                      prefix_row{"SeiAlone", {6, 1}, true, 1, 0, false, false},
                      prefix_row{"SliceAlone", {1}, true, 0, 0, false, false},
                      prefix_row{"SetsWithoutASlice", {7, 8}, false, 0, 0, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
