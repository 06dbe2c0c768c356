/*
 * Builds frames as plain byte arrays, so a test can pick type, codec, picture size and time
 * without a recorder. The key and P frame helpers go through make_frame, and header gives access
 * to a finished frame for changing single fields.
 */
#pragma once

// Recorder frames built in code for the export's unit tests: a 36-byte
// header and a payload, as the combined recording stream delivers them.

#include <client/common/kuvo_frame_hdr.h>

#include <QByteArray>

#include <cstring>

namespace backup_test {

inline QByteArray make_frame(uint32_t type, uint8_t codec, uint16_t width, uint16_t height,
                             uint32_t time_sec, int payload = 64)
{
    kuvo_frame_hdr h;
    // Fields not set below are then zero, not stack leftovers.
    std::memset(&h, 0, sizeof(h));
    h.start_code = KUVO_FRAME_STARTCODE;
    h.frame_type = type;
    h.time_sec = time_sec;
    h.frame_len = uint32_t(payload);
    // Audio frames ignore the codec, width and height arguments.
    if (type == KUVO_FRAME_AUDIO) {
        h.audio.audio_format = KUVO_AUDIO_G711A;
        h.audio.sample_rate = 8;
        h.audio.bitwidth = 16;
        h.audio.channels = 1;
    } else {
        h.width = width;
        h.height = height;
        h.codec_id = codec;
    }
    QByteArray out(reinterpret_cast<const char *>(&h), sizeof(h));
    out.append(QByteArray(payload, '\x11'));
    return out;
}

inline QByteArray key_frame(uint8_t codec = KUVO_CODEC_H264, uint32_t t = 1000, uint16_t w = 640,
                            uint16_t h = 360)
{
    return make_frame(KUVO_FRAME_I, codec, w, h, t);
}

inline QByteArray p_frame(uint8_t codec = KUVO_CODEC_H264, uint32_t t = 1000)
{
    return make_frame(KUVO_FRAME_P, codec, 640, 360, t);
}

// The pointer is good only until the array is resized, reassigned or destroyed.
inline kuvo_frame_hdr *header(QByteArray &frame)
{
    return reinterpret_cast<kuvo_frame_hdr *>(frame.data());
}

} // namespace backup_test
