/*
 * Converts decoded pictures with swscale, either a zoomed part to BGRA at the target's size or the
 * whole picture to contiguous I420. For the first, scale crops by moving the plane pointers,
 * averages 4:2:0 pictures down by halves for small targets and leaves the rest to a cached
 * context. Both paths get their context from a scaler_cache, which builds it through make_scaler.
 * The caches and the halving buffers are changed without a lock, so an object must not be used by
 * two threads at once.
 */
#include "picture_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstddef>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace playsdk {

namespace {

constexpr int kMaxSide = 16384;

// Crop rectangle in pixels, aligned to the chroma grid so plane offsets stay
// exact.
struct crop
{
    int x, y, w, h;
};

// Turns thousandths into pixels, rounding down, then moves the origin back to a chroma boundary.
// Left 333 and width 334 on a 4:2:0 picture 1920 wide give x = 639, aligned to 638, and w = 641.
crop crop_of(const AVFrame *pic, const zoom_rect &z, const AVPixFmtDescriptor *d)
{
    const int ax = 1 << d->log2_chroma_w;
    const int ay = 1 << d->log2_chroma_h;
    const int l = std::clamp(z.left, 0, 999);
    const int t = std::clamp(z.top, 0, 999);
    const int w = std::clamp(z.width, 1, 1000 - l);
    const int h = std::clamp(z.height, 1, 1000 - t);
    crop c;
    c.x = int(int64_t(l) * pic->width / 1000) / ax * ax;
    c.y = int(int64_t(t) * pic->height / 1000) / ay * ay;
    c.w = std::max(ax, int(int64_t(w) * pic->width / 1000));
    c.h = std::max(ay, int(int64_t(h) * pic->height / 1000));
    // Has to follow the max above, which can reach past the edge of an odd-sized picture: at width
    // 5 and left 999, x is 4 and w goes from 2 to 1.
    c.w = std::min(c.w, pic->width - c.x);
    c.h = std::min(c.h, pic->height - c.y);
    return c;
}

// The JPEG formats are the plain ones at full range; telling swscale so keeps
// it from complaining about each picture.
AVPixelFormat plain_format(int format, bool *full_range)
{
    *full_range = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        *full_range = false;
        return AVPixelFormat(format);
    }
}

// Replaces the ranges and passes back the coefficients and adjustments it read. When dst_full is
// false, the target keeps the range swscale reported.
void set_ranges(SwsContext *sws, bool src_full, bool dst_full)
{
    int *inv = nullptr, *table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inv, &src_range, &table, &dst_range, &brightness, &contrast,
                                 &saturation) < 0)
        return;
    sws_setColorspaceDetails(sws, inv, src_full ? 1 : 0, table, dst_full ? 1 : dst_range,
                             brightness, contrast, saturation);
}

// One plane averaged over squares of 2 x 2 into half its width and height
// (rounded up; a last odd row or column stands for itself). Rounds as two
// averages of pairs, the way the SIMD instructions do.
void halve_plane(const uint8_t *src, int src_stride, int w, int h, uint8_t *dst, int dst_stride)
{
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    const int pairs = w / 2;
    for (int y = 0; y < hh; ++y) {
        const uint8_t *a = src + int64_t(2 * y) * src_stride;
        const uint8_t *b = 2 * y + 1 < h ? a + src_stride : a;
        uint8_t *d = dst + int64_t(y) * dst_stride;
        int x = 0;
#ifdef __SSE2__
        const __m128i low = _mm_set1_epi16(0x00ff);
        // Each round reads 32 bytes of both rows and writes 16, so it needs 16 whole pairs; the
        // loop below takes the remainder.
        for (; x + 16 <= pairs; x += 16) {
            const __m128i r0 =
                _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * x)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * x)));
            const __m128i r1 =
                _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * x + 16)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * x + 16)));
            // The mask keeps the even columns and the shift brings down the odd ones. Both leave
            // at most 255 in each 16-bit lane, so packing does not saturate.
            const __m128i even = _mm_packus_epi16(_mm_and_si128(r0, low), _mm_and_si128(r1, low));
            const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(r0, 8), _mm_srli_epi16(r1, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_avg_epu8(even, odd));
        }
#endif
        for (; x < pairs; ++x) {
            // Must round like _mm_avg_epu8, or the columns after the last SIMD block would differ.
            // Pixels 1, 0 above 0, 0 give l = 1, r = 0 and a result of 1, where a plain mean
            // rounds to 0.
            const int l = (a[2 * x] + b[2 * x] + 1) >> 1;
            const int r = (a[2 * x + 1] + b[2 * x + 1] + 1) >> 1;
            d[x] = uint8_t((l + r + 1) >> 1);
        }
        if (hw > pairs)
            d[pairs] = uint8_t((a[w - 1] + b[w - 1] + 1) >> 1);
    }
}

bool is_plain_420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

} // namespace

// Takes over `cached`: swscale returns it or frees it, so a caller may go on only with the result.
SwsContext *make_scaler(SwsContext *cached, int src_w, int src_h, int src_format, int dst_w,
                        int dst_h, int dst_format, int flags)
{
    bool src_full = false, dst_full = false;
    const AVPixelFormat src = plain_format(src_format, &src_full);
    const AVPixelFormat dst = plain_format(dst_format, &dst_full);
    SwsContext *sws = sws_getCachedContext(cached, src_w, src_h, src, dst_w, dst_h, dst, flags,
                                           nullptr, nullptr, nullptr);
    // Always: a cached scaler may have served a picture of the other range.
    if (sws)
        set_ranges(sws, src_full, dst_full);
    return sws;
}

scaler_cache::~scaler_cache()
{
    sws_freeContext(m_sws);
}

// The cache keeps ownership; the pointer holds until a call with a different key.
SwsContext *scaler_cache::get(int src_w, int src_h, int src_format, int dst_w, int dst_h,
                              int dst_format, int flags)
{
    const int key[7] = {src_w, src_h, src_format, dst_w, dst_h, dst_format, flags};
    if (m_sws && std::equal(std::begin(key), std::end(key), std::begin(m_key)))
        return m_sws;
    sws_freeContext(m_sws);
    m_sws = make_scaler(nullptr, src_w, src_h, src_format, dst_w, dst_h, dst_format, flags);
    // m_sws is null after a failure, so the old key cannot match and the next call tries again.
    if (!m_sws)
        return nullptr;
    std::copy(std::begin(key), std::end(key), std::begin(m_key));
    ++m_builds;
    return m_sws;
}

bool picture_scaler::scale(const AVFrame *pic, const zoom_rect &zoom, uint8_t *dst_data,
                           int dst_stride_bytes, int dst_w, int dst_h)
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(pic->format));
    if (!d || (d->flags & AV_PIX_FMT_FLAG_HWACCEL) || pic->width <= 0 || pic->height <= 0)
        return false;
    if (!dst_data || dst_w <= 0 || dst_h <= 0 || dst_w > kMaxSide || dst_h > kMaxSide)
        return false;
    const crop c = crop_of(pic, zoom, d);
    if (c.w <= 0 || c.h <= 0)
        return false;

    const uint8_t *src[4] = {};
    int src_stride[4] = {};
    for (int i = 0; i < 4 && pic->data[i]; ++i) {
        int step = 1;
        // The step is the distance in bytes between neighbouring samples of a plane: 1 for planar
        // chroma, 2 for NV12's interleaved one. A crop at x = 638 there starts at chroma sample
        // 319, byte 638.
        for (int k = 0; k < d->nb_components; ++k) {
            if (d->comp[k].plane == i) {
                step = d->comp[k].step;
                break;
            }
        }
        const bool chroma = (i == 1 || i == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int sx = chroma ? c.x >> d->log2_chroma_w : c.x;
        const int sy = chroma ? c.y >> d->log2_chroma_h : c.y;
        src[i] = pic->data[i] + int64_t(sy) * pic->linesize[i] + int64_t(sx) * step;
        src_stride[i] = pic->linesize[i];
    }

    // A target of half the picture or less: swscale's filters cost most when
    // they shrink, so the picture is averaged down by halves first, a
    // fraction of that work, and swscale scales what is left (often nothing
    // but the colour conversion). Two buffers take turns for several halvings.
    int w = c.w, h = c.h, cur = 0;
    if (is_plain_420(pic->format)) {
        // Both sides must be at least twice the target, so halving does not go below it. From 1920
        // x 1080 to 480 x 270 it runs twice, through 960 x 540.
        while (dst_w * 2 <= w && dst_h * 2 <= h && w >= 4 && h >= 4) {
            const int hw = (w + 1) / 2, hh = (h + 1) / 2;
            const int cw = (w + 1) / 2, ch = (h + 1) / 2; // chroma before
            const int hcw = (hw + 1) / 2, hch = (hh + 1) / 2;
            // Rows of whole 64-byte lines for the SIMD converters.
            const int ys = (hw + 63) & ~63, cs = (hcw + 63) & ~63;
            std::vector<uint8_t> &out = m_half[cur];
            // From the second round on, src points into the other buffer, so this resize cannot
            // move the rows about to be read.
            out.resize(size_t(ys) * hh + 2 * size_t(cs) * hch + 64);
            uint8_t *planes[3] = {out.data(), out.data() + size_t(ys) * hh,
                                  out.data() + size_t(ys) * hh + size_t(cs) * hch};
            const int strides[3] = {ys, cs, cs};
            halve_plane(src[0], src_stride[0], w, h, planes[0], ys);
            halve_plane(src[1], src_stride[1], cw, ch, planes[1], cs);
            halve_plane(src[2], src_stride[2], cw, ch, planes[2], cs);
            for (int i = 0; i < 3; ++i) {
                src[i] = planes[i];
                src_stride[i] = strides[i];
            }
            w = hw;
            h = hh;
            cur = 1 - cur;
            ++m_halvings;
        }
    }

    // The crop's position is only in the pointers, so moving a zoom of constant size reuses the
    // context.
    SwsContext *sws =
        m_cache.get(w, h, pic->format, dst_w, dst_h, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR);
    if (!sws)
        return false;
    uint8_t *dst[4] = {dst_data, nullptr, nullptr, nullptr};
    int dst_stride[4] = {dst_stride_bytes, 0, 0, 0};
    return sws_scale(sws, src, src_stride, 0, h, dst, dst_stride) == dst_h;
}

bool picture_to_i420(const AVFrame *pic, std::vector<uint8_t> *out, scaler_cache *cache)
{
    if (pic->width <= 0 || pic->height <= 0 || pic->width > kMaxSide || pic->height > kMaxSide)
        return false;
    // Even sizes only: the display callback promises width * height * 3 / 2.
    const int w = pic->width & ~1;
    const int h = pic->height & ~1;
    if (w == 0 || h == 0)
        return false;
    SwsContext *sws = cache->get(w, h, pic->format, w, h, AV_PIX_FMT_YUV420P, SWS_POINT);
    if (!sws)
        return false;
    // A 1921 x 1081 picture is converted as 1920 x 1080 and takes 3110400 bytes, with U at 2073600
    // and V at 2592000.
    out->resize(size_t(w) * h * 3 / 2);
    uint8_t *dst[4] = {out->data(), out->data() + size_t(w) * h,
                       out->data() + size_t(w) * h * 5 / 4, nullptr};
    int dst_stride[4] = {w, w / 2, w / 2, 0};
    return sws_scale(sws, pic->data, pic->linesize, 0, h, dst, dst_stride) == h;
}

} // namespace playsdk
