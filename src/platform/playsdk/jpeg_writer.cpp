/*
 * Encodes one I420 picture with FFmpeg's MJPEG encoder and writes the packet to a file. A scaler
 * of equal input and output size first stretches the samples from limited to full range. The file
 * is opened only once the packet exists, so a failed encode leaves an earlier file untouched.
 */
#include "jpeg_writer.h"

#include "picture_scaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QDebug>

#include <cstdio>

namespace playsdk {

namespace {

// Owns the FFmpeg objects, so each early return frees them; the free calls accept members that are
// still null.
struct encode_state
{
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *pkt = nullptr;
    SwsContext *sws = nullptr;
    ~encode_state()
    {
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
};

} // namespace

bool write_jpeg_i420(const uint8_t *i420, int width, int height, const char *path)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    encode_state s;
    s.ctx = avcodec_alloc_context3(codec);
    s.frame = av_frame_alloc();
    s.pkt = av_packet_alloc();
    if (!s.ctx || !s.frame || !s.pkt)
        return false;
    s.ctx->width = width;
    s.ctx->height = height;
    s.ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    s.ctx->time_base = AVRational{1, 25};
    s.ctx->flags |= AV_CODEC_FLAG_QSCALE;
    s.ctx->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(s.ctx, codec, nullptr) < 0)
        return false;
    s.frame->format = AV_PIX_FMT_YUVJ420P;
    s.frame->width = width;
    s.frame->height = height;
    s.frame->quality = s.ctx->global_quality;
    if (av_frame_get_buffer(s.frame, 0) < 0)
        return false;
    // JPEG takes full-range samples.
    s.sws = make_scaler(nullptr, width, height, AV_PIX_FMT_YUV420P, width, height,
                        AV_PIX_FMT_YUVJ420P, SWS_POINT);
    if (!s.sws)
        return false;
    // The planes lie back to back: at 640 x 480, U starts at byte 307200 and V at 384000. The
    // halved strides need an even width.
    const uint8_t *src[4] = {i420, i420 + size_t(width) * height,
                             i420 + size_t(width) * height * 5 / 4, nullptr};
    const int src_stride[4] = {width, width / 2, width / 2, 0};
    sws_scale(s.sws, src, src_stride, 0, height, s.frame->data, s.frame->linesize);
    if (avcodec_send_frame(s.ctx, s.frame) < 0 || avcodec_receive_packet(s.ctx, s.pkt) < 0)
        return false;
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        qCritical("Open snapshot file %s failed.", path);
        return false;
    }
    const bool ok = std::fwrite(s.pkt->data, 1, size_t(s.pkt->size), f) == size_t(s.pkt->size);
    // Closing writes out what is still buffered, so its failure counts too; the file is closed
    // even after a short write.
    return std::fclose(f) == 0 && ok;
}

} // namespace playsdk
