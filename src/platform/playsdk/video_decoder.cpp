#include "video_decoder.h"

#include "frame_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <QDebug>


namespace playsdk {

namespace {

constexpr uint8_t kMjpegCodecId = 2;

struct codec_entry
{
    uint8_t codec_id;
    AVCodecID av_id;
};

// codec_id byte of the frame header -> decoder.
const codec_entry kCodecs[] = {
    {kMjpegCodecId, AV_CODEC_ID_MJPEG},
    {8, AV_CODEC_ID_H264},
    {16, AV_CODEC_ID_HEVC},
};

const codec_entry *find_codec(uint8_t codec_id)
{
    for (const codec_entry &e : kCodecs) {
        if (e.codec_id == codec_id)
            return &e;
    }
    return nullptr;
}

// Frames follow each other within a second; anything else is a jump.
bool jumps(uint32_t last, uint32_t now)
{
    const int32_t delta = int32_t(now - last); // 90 kHz, wraps
    return delta <= 0 || delta > 90000;
}

} // namespace

video_decoder::video_decoder(int port) : m_port(port), m_pkt(av_packet_alloc()) {}

video_decoder::~video_decoder()
{
    close_codec();
    av_packet_free(&m_pkt);
}

void video_decoder::close_codec()
{
    avcodec_free_context(&m_ctx);
    m_codec_id = 0;
    m_sent_sets.clear();
}

bool video_decoder::open_codec(uint8_t codec_id)
{
    close_codec();
    const codec_entry *e = find_codec(codec_id);
    if (!e)
        return false;
    const AVCodec *codec = avcodec_find_decoder(e->av_id);
    if (!codec) {
        qCritical("No decoder for codec %d.", codec_id);
        return false;
    }
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx)
        return false;
    // One thread per stream: frame threads would add a picture of delay each,
    // and a view runs many streams side by side.
    m_ctx->thread_count = 1;
    m_ctx->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Backstop behind the probe: FFmpeg itself refuses larger pictures. It
    // checks buffer sizes rounded up to its alignment, hence the margin.
    m_ctx->max_pixels = (kMaxPictureSide + 128) * (kMaxPicturePixels / kMaxPictureSide + 128);
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        qCritical("Open decoder for codec %d failed.", codec_id);
        avcodec_free_context(&m_ctx);
        return false;
    }
    m_codec_id = codec_id;
    m_probe.reset(e->av_id);
    m_too_large = false;
    return true;
}

void video_decoder::reset()
{
    if (m_ctx)
        avcodec_flush_buffers(m_ctx);
    m_wait_key = true;
    m_sent_sets.clear();
}

video_decoder::result video_decoder::decode(const frame_header &hdr, const uint8_t *payload,
                                            size_t len, AVFrame *out, AVBufferRef *owner)
{
    // Every JPEG picture stands alone, whatever type the device gave it.
    const bool key = is_key_frame_type(hdr.frame_type) || hdr.codec_id == kMjpegCodecId;
    if (!m_pkt || len == 0 || len > size_t(INT32_MAX))
        return result::dropped;
    if (hdr.codec_id != m_codec_id || !m_ctx) {
        if (!key)
            return result::dropped;
        if (!open_codec(hdr.codec_id))
            return result::dropped;
        m_wait_key = true;
    } else if (key && (hdr.width != m_width || hdr.height != m_height)) {
        // New picture size: start clean from this key frame.
        avcodec_flush_buffers(m_ctx);
        m_sent_sets.clear();
    } else if (key && m_have_time && jumps(m_last_time, hdr.timestamp)) {
        // A seek, a step back or a replay of key frames only: the pictures
        // the decoder holds are of another place, and H.265 would number the
        // new ones against them (a recovery point numbered like a picture
        // still held is refused as a duplicate). Start clean from here.
        avcodec_flush_buffers(m_ctx);
    }
    if (m_wait_key) {
        if (!key)
            return result::dropped;
        m_wait_key = false;
    }
    m_width = hdr.width;
    m_height = hdr.height;

    int pic_w = 0, pic_h = 0;
    if (m_probe.probe(payload, len, &pic_w, &pic_h))
        m_too_large = !picture_size_allowed(pic_w, pic_h);
    if (m_too_large) {
        if (!m_too_large_logged) {
            qWarning("Port %d: picture %dx%d is larger than %dx%d, its frames are dropped.", m_port,
                     pic_w, pic_h, kMaxPictureSide, int(kMaxPicturePixels / kMaxPictureSide));
            m_too_large_logged = true;
        }
        m_wait_key = true;
        return result::dropped;
    }

    // A camera repeats the same parameter sets in front of every key frame.
    // Given them again, the decoder makes and zeroes a new picture parameter
    // set (170 KB for H.264) equal to the one it holds; so the frame goes
    // without them when they are byte for byte the ones the decoder was
    // given last. What follows them (an SEI, the slice) goes as it is; a
    // parameter set behind an SEI is taken as it comes, and so is every
    // set of a frame without a slice.
    const size_t skip =
        m_sent_sets.skippable(find_slice_prefix(m_ctx->codec_id, payload, len), payload);
    payload += skip;
    len -= skip;

    // A packet without a buffer would be copied into a fresh one by FFmpeg,
    // a large allocation for every frame.
    if (owner && payload >= owner->data && payload + len <= owner->data + owner->size &&
        owner->data + owner->size - (payload + len) >= AV_INPUT_BUFFER_PADDING_SIZE)
        m_pkt->buf = av_buffer_ref(owner);
    m_pkt->data = const_cast<uint8_t *>(payload);
    m_pkt->size = int(len);
    m_pkt->pts = hdr.timestamp;
    m_pkt->dts = hdr.timestamp;
    m_pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
    m_have_time = true;
    m_last_time = hdr.timestamp;
    const int sent = avcodec_send_packet(m_ctx, m_pkt);
    av_buffer_unref(&m_pkt->buf);
    m_pkt->data = nullptr;
    m_pkt->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        reset();
        return result::error;
    }
    if (!receive(out))
        return m_wait_key ? result::error : result::no_picture;
    return result::picture;
}

bool video_decoder::receive(AVFrame *out)
{
    if (!m_ctx)
        return false;
    for (int guard = 0; guard < 16; ++guard) {
        const int r = avcodec_receive_frame(m_ctx, out);
        if (r < 0) {
            if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
                reset();
            return false;
        }
        if (out->decode_error_flags || (out->flags & AV_FRAME_FLAG_CORRUPT)) {
            // Damaged picture: show nothing until the next key frame.
            av_frame_unref(out);
            reset();
            return false;
        }
        return true;
    }
    return false;
}

} // namespace playsdk
