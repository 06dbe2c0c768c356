#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace playsdk {

// Part of a picture in a 1000 x 1000 space.
struct zoom_rect
{
    int left = 0;
    int top = 0;
    int width = 1000;
    int height = 1000;
};

// One swscale context, kept while the conversion stays the same. Its own
// key: swscale rewrites some of the flags it was given (an odd output width,
// a tiny picture), so sws_getCachedContext's comparison would miss on every
// later picture and build the whole context again each time.
class scaler_cache
{
public:
    scaler_cache() = default;
    ~scaler_cache();
    scaler_cache(const scaler_cache &) = delete;
    scaler_cache &operator=(const scaler_cache &) = delete;

    // Null when swscale refuses the conversion.
    SwsContext *get(int src_w, int src_h, int src_format, int dst_w, int dst_h, int dst_format,
                    int flags);
    // How often a context was made: once per change of sizes or formats.
    uint64_t builds() const { return m_builds; }

private:
    SwsContext *m_sws = nullptr;
    int m_key[7] = {};
    uint64_t m_builds = 0;
};

// Scales a part of a decoded picture into window-sized 32-bit BGRX memory
// (byte order B, G, R, X: what X11 TrueColor windows and QImage::Format_RGB32
// take on little-endian machines). Keeps its scaler between calls.
class picture_scaler
{
public:
    picture_scaler() = default;
    picture_scaler(const picture_scaler &) = delete;
    picture_scaler &operator=(const picture_scaler &) = delete;

    // False when the picture or the size cannot be scaled.
    bool scale(const AVFrame *pic, const zoom_rect &zoom, uint8_t *dst, int dst_stride, int dst_w,
               int dst_h);
    uint64_t builds() const { return m_cache.builds(); }
    // How often a 4:2:0 picture was first averaged down to half its size
    // (or less), for a target of half its size or less.
    uint64_t halvings() const { return m_halvings; }

private:
    scaler_cache m_cache;
    // The halved picture: the same 4:2:0 planes, reused from call to call.
    std::vector<uint8_t> m_half[2];
    uint64_t m_halvings = 0;
};

// sws_getCachedContext that also takes the full-range (JPEG) formats.
SwsContext *make_scaler(SwsContext *cached, int src_w, int src_h, int src_format, int dst_w,
                        int dst_h, int dst_format, int flags);

// Whole picture, converted to contiguous I420 (limited range); false when the
// picture cannot be converted. `out` and `cache` keep their memory between
// calls.
bool picture_to_i420(const AVFrame *pic, std::vector<uint8_t> *out, scaler_cache *cache);

} // namespace playsdk
