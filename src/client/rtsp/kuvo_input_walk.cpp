/*
 * Walks a buffer of frames laid end to end, each a header followed by frame_len bytes, and hands
 * those with a known stream to send. The frame type and the codec or audio format choose the
 * stream number and flags. The outcome set by send decides whether its return value becomes the
 * result and whether the walk goes on. The result is that of the last frame sent, or -1 when none
 * was. Frames point into data, so they last only as long as that buffer.
 */
#include "kuvo_input_walk.h"

#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstring>

static uint32_t start_code_at(const uint8_t *p)
{
    // Copied because a frame may start at any address, aligned or not.
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

int kuvo_input_walk(const uint8_t *data, int size, KuvoInputSend send, void *context)
{
    if (!data || size < static_cast<int>(KUVO_FRAME_HDR_SIZE) ||
        start_code_at(data) != KUVO_FRAME_STARTCODE)
        return -1;
    int result = -1;
    int pos = 0;
    int lastStream = -1;
    for (;;) {
        // Each frame's own flags: an audio frame after a raw video frame is
        // neither raw nor on the video frame's timestamps.
        int flags = 0;
        kuvo_frame_hdr hdr;
        memcpy(&hdr, data + pos, sizeof hdr);
        // Both sides unsigned and 64-bit: a huge frame_len cannot wrap.
        uint64_t left = static_cast<uint64_t>(size - pos) - KUVO_FRAME_HDR_SIZE;
        if (hdr.frame_len > left) {
            rtsp_log("[%s.%d]uiFrameLen = %d nDataSize = %d ,%d\n", "CRtspClient::InputKuvoData",
                     __LINE__, static_cast<int>(hdr.frame_len), static_cast<int>(left),
                     static_cast<int>(KUVO_FRAME_HDR_SIZE));
            // Frames already sent stay sent, and the result is still theirs.
            break;
        }
        // Left at -1 the frame is passed over, but the walk still steps across its bytes.
        int stream = -1;
        switch (hdr.frame_type) {
        case 1:
        case 9:
        case 18:
        case 19:
            switch (hdr.codec_id) {
            case 2:
                stream = 2;
                flags |= 0x1;
                break;
            case 8:
                stream = 0;
                flags |= 0x1;
                break;
            case 9:
                stream = 0;
                // Codecs 9 and 17 share the streams of 8 and 16 and differ by the top flag bit.
                flags |= static_cast<int>(0x80000001u);
                break;
            case 16:
                stream = 7;
                flags |= 0x1;
                break;
            case 17:
                stream = 7;
                flags |= static_cast<int>(0x80000001u);
                break;
            default:
                stream = 0;
                break;
            }
            break;
        case 8:
            // Format 8 takes the stream of the frame before it: 3 after a format 1 frame, and none
            // when it comes first or follows an unknown type.
            if (hdr.audio.audio_format == 1)
                stream = 3;
            else if (hdr.audio.audio_format == 8)
                stream = lastStream;
            else
                stream = 4;
            break;
        default:
            break;
        }
        lastStream = stream;
        if (stream >= 0) {
            KuvoInputFrame f{reinterpret_cast<const kuvo_frame_hdr *>(data + pos),
                             hdr.frame_type,
                             hdr.frame_len,
                             hdr.timestamp,
                             hdr.time_sec,
                             hdr.time_usec,
                             data + pos + KUVO_FRAME_HDR_SIZE,
                             stream,
                             flags};
            // Preset, so a send that leaves the outcome alone does not change the result.
            int outcome = KUVO_INPUT_SKIPPED;
            int r = send(context, f, &outcome);
            // Leaves the whole walk, and the value returned with a stop is not taken as the
            // result.
            if (outcome == KUVO_INPUT_STOP)
                break;
            if (outcome == KUVO_INPUT_SENT)
                result = r;
        }
        // frame_len was checked against the bytes left, so pos cannot pass size and the sum fits
        // an int.
        pos += static_cast<int>(KUVO_FRAME_HDR_SIZE + hdr.frame_len);
        // Another frame needs a whole header in the bytes left.
        if (size - pos < static_cast<int>(KUVO_FRAME_HDR_SIZE) ||
            start_code_at(data + pos) != KUVO_FRAME_STARTCODE)
            break;
    }
    return result;
}
