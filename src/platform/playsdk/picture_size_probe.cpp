#include "picture_size_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

namespace playsdk {

namespace {

// Size from the first start-of-frame segment of a JPEG picture.
bool jpeg_size(const uint8_t *p, size_t len, int *width, int *height)
{
    if (len < 4 || p[0] != 0xff || p[1] != 0xd8)
        return false;
    size_t i = 2;
    while (i + 4 <= len) {
        if (p[i] != 0xff)
            return false;
        const uint8_t marker = p[i + 1];
        if (marker == 0xff) { // fill byte
            ++i;
            continue;
        }
        const size_t seg = size_t(p[i + 2]) << 8 | p[i + 3];
        // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
        const bool sof =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (sof) {
            if (seg < 7 || i + 9 > len)
                return false;
            *height = p[i + 5] << 8 | p[i + 6];
            *width = p[i + 7] << 8 | p[i + 8];
            return true;
        }
        if (marker == 0xda || seg < 2)
            return false;
        i += 2 + seg;
    }
    return false;
}

// Bytes of a slice kept for its header: the parsers stop after the picture
// parameter set's id and the picture order count, well inside this.
constexpr size_t kSliceHead = 256;

// The slice types FFmpeg's parsers take a size from.
bool is_parsed_slice(int av_codec_id, uint8_t nal_header)
{
    if (av_codec_id == AV_CODEC_ID_H264) {
        const int type = nal_header & 0x1f;
        return type == 1 || type == 5;
    }
    const int type = (nal_header >> 1) & 0x3f;
    return type <= 9 || (type >= 16 && type <= 21);
}

// Where the header byte of the first slice is; len when there is none.
size_t first_slice(int av_codec_id, const uint8_t *payload, size_t len)
{
    // Each 00 00 01 starts a unit whose first byte is its header.
    for (size_t i = 0; i + 3 < len; ++i) {
        if (payload[i + 2] > 1) {
            i += 2; // no start code can begin at i, i + 1 or i + 2
            continue;
        }
        if (payload[i] != 0 || payload[i + 1] != 0 || payload[i + 2] != 1)
            continue;
        const size_t unit = i + 3;
        if (is_parsed_slice(av_codec_id, payload[unit]))
            return unit;
        i += 2;
    }
    return len;
}

} // namespace

slice_prefix find_slice_prefix(int av_codec_id, const uint8_t *payload, size_t len)
{
    slice_prefix r;
    if (!payload || (av_codec_id != AV_CODEC_ID_H264 && av_codec_id != AV_CODEC_ID_HEVC))
        return r;
    const size_t unit = first_slice(av_codec_id, payload, len);
    if (unit >= len)
        return r;
    r.slice = true;
    r.length = unit - 3;
    r.sets_only = true;
    bool in_run = true;
    bool run_has_set = false;
    for (size_t i = 0; i + 3 < r.length; ++i) {
        if (payload[i] != 0 || payload[i + 1] != 0 || payload[i + 2] != 1)
            continue;
        const uint8_t h = payload[i + 3];
        bool set = false, delimiter = false;
        if (av_codec_id == AV_CODEC_ID_H264) {
            const int type = h & 0x1f;
            set = type == 7 || type == 8 || type == 13 || type == 15;
            delimiter = type == 9;
        } else {
            const int type = (h >> 1) & 0x3f;
            set = type >= 32 && type <= 34;
            delimiter = type == 35;
        }
        r.parameter_sets |= set;
        r.sets_only &= set || delimiter;
        if (in_run && !set && !delimiter) {
            in_run = false;
            r.leading_sets = i;
        }
        run_has_set |= set && in_run;
        r.later_sets |= set && !in_run;
    }
    r.sets_only &= r.parameter_sets;
    if (in_run)
        r.leading_sets = r.length;
    if (!run_has_set)
        r.leading_sets = 0;
    return r;
}

size_t probe_head_length(int av_codec_id, const uint8_t *payload, size_t len)
{
    if (!payload || (av_codec_id != AV_CODEC_ID_H264 && av_codec_id != AV_CODEC_ID_HEVC))
        return len;
    const size_t unit = first_slice(av_codec_id, payload, len);
    return unit < len ? std::min(len, unit + kSliceHead) : len;
}

bool picture_size_allowed(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           int64_t(width) * height <= kMaxPicturePixels;
}

picture_size_probe::~picture_size_probe()
{
    close();
}

void picture_size_probe::close()
{
    if (m_parser)
        av_parser_close(m_parser);
    m_parser = nullptr;
    avcodec_free_context(&m_ctx);
    m_sets.clear();
}

void picture_size_probe::reset(int av_codec_id)
{
    close();
    m_codec = av_codec_id;
    if (av_codec_id != AV_CODEC_ID_H264 && av_codec_id != AV_CODEC_ID_HEVC)
        return;
    m_parser = av_parser_init(av_codec_id);
    m_ctx = avcodec_alloc_context3(nullptr);
    if (!m_parser || !m_ctx) {
        close();
        return;
    }
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

bool picture_size_probe::probe(const uint8_t *payload, size_t len, int *width, int *height)
{
    if (m_codec == AV_CODEC_ID_MJPEG)
        return jpeg_size(payload, len, width, height);
    if (!m_parser || len > size_t(INT32_MAX))
        return false;
    const size_t head = probe_head_length(m_codec, payload, len);
    // What stands in front of the slice, up to its start code: a run of
    // parameter sets the parser read last is passed over.
    const size_t from = m_sets.skippable(find_slice_prefix(m_codec, payload, len), payload);
    uint8_t *out = nullptr;
    int out_len = 0;
    av_parser_parse2(m_parser, m_ctx, &out, &out_len, payload + from, int(head - from),
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (m_parser->coded_width <= 0 || m_parser->coded_height <= 0)
        return false;
    *width = m_parser->coded_width;
    *height = m_parser->coded_height;
    return true;
}

} // namespace playsdk
