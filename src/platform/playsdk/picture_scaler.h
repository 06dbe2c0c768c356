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

// Scales a part of a decoded picture into window-sized 32-bit BGRX memory
// (byte order B, G, R, X: what X11 TrueColor windows and QImage::Format_RGB32
// take on little-endian machines). Keeps its scaler between calls.
class picture_scaler
{
public:
    picture_scaler() = default;
    ~picture_scaler();
    picture_scaler(const picture_scaler &) = delete;
    picture_scaler &operator=(const picture_scaler &) = delete;

    // False when the picture or the size cannot be scaled.
    bool scale(const AVFrame *pic, const zoom_rect &zoom, uint8_t *dst, int dst_stride, int dst_w,
               int dst_h);

private:
    SwsContext *m_sws = nullptr;
};

// sws_getCachedContext that also takes the full-range (JPEG) formats.
SwsContext *make_scaler(SwsContext *cached, int src_w, int src_h, int src_format, int dst_w,
                        int dst_h, int dst_format, int flags);

// Whole picture, converted to contiguous I420 (limited range); false when the
// picture cannot be converted.
bool picture_to_i420(const AVFrame *pic, std::vector<uint8_t> *out);

} // namespace playsdk
