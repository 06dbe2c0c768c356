// Drawing scaler: a target of half the picture or less takes the picture
// averaged down by halves first; what is drawn stays the picture, scaled.
#include "platform/playsdk/picture_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace {

struct scale_row
{
    const char *name;
    int src_w, src_h;
    int dst_w, dst_h;
    playsdk::zoom_rect zoom;
    uint64_t halvings;
};

void PrintTo(const scale_row &row, std::ostream *os)
{
    *os << row.name;
}

// Four quadrants of plain colours over a gentle slope of brightness: the
// quadrants tell where the picture went, the slope how it was scaled.
AVFrame *make_picture(int w, int h)
{
    AVFrame *f = av_frame_alloc();
    f->width = w;
    f->height = h;
    f->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    // Y, U, V of red, green, blue and grey (limited range).
    static const int colours[4][3] = {
        {81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {126, 128, 128}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int q = (y >= h / 2) * 2 + (x >= w / 2);
            f->data[0][y * f->linesize[0] + x] = uint8_t(colours[q][0] + (x + y) * 16 / (w + h));
        }
    }
    for (int y = 0; y < (h + 1) / 2; ++y) {
        for (int x = 0; x < (w + 1) / 2; ++x) {
            const int q = (2 * y >= h / 2) * 2 + (2 * x >= w / 2);
            f->data[1][y * f->linesize[1] + x] = uint8_t(colours[q][1]);
            f->data[2][y * f->linesize[2] + x] = uint8_t(colours[q][2]);
        }
    }
    return f;
}

class Scaler : public ::testing::TestWithParam<scale_row>
{
};

TEST_P(Scaler, DrawsThePictureAtTheTargetSize)
{
    const scale_row &row = GetParam();
    AVFrame *pic = make_picture(row.src_w, row.src_h);
    ASSERT_NE(pic, nullptr);
    const int stride = row.dst_w * 4;
    std::vector<uint8_t> got(size_t(stride) * row.dst_h);
    playsdk::picture_scaler scaler;
    // Twice: the second picture takes what the first one set up.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(scaler.scale(pic, row.zoom, got.data(), stride, row.dst_w, row.dst_h));
    EXPECT_EQ(scaler.halvings(), 2 * row.halvings);
    EXPECT_EQ(scaler.builds(), 1u);

    // The same part scaled by swscale alone, with area averaging.
    const int cx = int(int64_t(row.zoom.left) * row.src_w / 1000) & ~1;
    const int cy = int(int64_t(row.zoom.top) * row.src_h / 1000) & ~1;
    const int cw = std::min(row.src_w - cx, int(int64_t(row.zoom.width) * row.src_w / 1000));
    const int ch = std::min(row.src_h - cy, int(int64_t(row.zoom.height) * row.src_h / 1000));
    const uint8_t *src[4] = {pic->data[0] + cy * pic->linesize[0] + cx,
                             pic->data[1] + cy / 2 * pic->linesize[1] + cx / 2,
                             pic->data[2] + cy / 2 * pic->linesize[2] + cx / 2, nullptr};
    SwsContext *sws = sws_getContext(cw, ch, AV_PIX_FMT_YUV420P, row.dst_w, row.dst_h,
                                     AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    std::vector<uint8_t> want(got.size());
    uint8_t *dst[4] = {want.data(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {stride, 0, 0, 0};
    sws_scale(sws, src, pic->linesize, 0, ch, dst, dst_stride);
    sws_freeContext(sws);
    av_frame_free(&pic);

    // Alike on the whole; equal but for rounding inside the quadrants,
    // away from their edges.
    double sum = 0;
    int far = 0;
    for (int y = 0; y < row.dst_h; ++y) {
        for (int x = 0; x < row.dst_w; ++x) {
            const bool edge = std::abs(2 * x + 1 - row.dst_w) < row.dst_w / 8 ||
                              std::abs(2 * y + 1 - row.dst_h) < row.dst_h / 8;
            for (int k = 0; k < 3; ++k) {
                const size_t at = size_t(y) * stride + size_t(x) * 4 + size_t(k);
                const int d = std::abs(int(got[at]) - int(want[at]));
                sum += d;
                far += !edge && d > 6;
            }
        }
    }
    EXPECT_LT(sum / (3.0 * row.dst_w * row.dst_h), 3.0);
    EXPECT_EQ(far, 0);
}

const playsdk::zoom_rect kWhole;
const playsdk::zoom_rect kLeftHalf{0, 0, 500, 1000};

INSTANTIATE_TEST_SUITE_P(
    Sizes, Scaler,
    ::testing::Values(scale_row{"HalfOf360p", 640, 360, 320, 180, kWhole, 1},
                      scale_row{"SixthOf1080p", 1920, 1080, 320, 180, kWhole, 2},
                      scale_row{"OddSizesBelowHalf", 641, 361, 300, 170, kWhole, 1},
                      scale_row{"OddTargetBelowHalf", 640, 360, 159, 89, kWhole, 2},
                      scale_row{"WholeSize", 640, 360, 640, 360, kWhole, 0},
                      scale_row{"AboveHalfInOneSide", 640, 360, 300, 200, kWhole, 0},
                      scale_row{"ZoomedPartBelowHalf", 1280, 720, 300, 340, kLeftHalf, 1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
