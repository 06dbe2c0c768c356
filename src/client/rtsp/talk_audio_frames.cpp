/*
 * Walks one audio batch in fixed 356-byte steps without copying, so play gets pointers into the
 * caller's buffer, good only as long as that buffer lives.
 */
#include "talk_audio_frames.h"

#include <client/common/kuvo_frame_hdr.h>

namespace {
constexpr int kKindAudio = 3;
constexpr int kBlockBytes = 320;
constexpr int kFrameBytes = int(KUVO_FRAME_HDR_SIZE) + kBlockBytes;
} // namespace

int talk_audio_frames(int kind, const void *data, int len, void (*play)(const kuvo_frame_hdr *))
{
    if (kind != kKindAudio || !data || len <= 0)
        return 0;
    const auto *bytes = static_cast<const unsigned char *>(data);
    int played = 0;
    // With len 800, frames start at 0 and 356; the 88 bytes left from 712 are too short and stay
    // unread.
    for (int pos = 0; len - pos >= kFrameBytes; pos += kFrameBytes) {
        // The header is packed, so it is read in place at any address.
        const auto *frame = reinterpret_cast<const kuvo_frame_hdr *>(bytes + pos);
        if (frame->start_code != KUVO_FRAME_STARTCODE || frame->frame_type != KUVO_FRAME_AUDIO ||
            frame->frame_len != uint32_t(kBlockBytes))
            break;
        if (play)
            play(frame);
        ++played;
    }
    return played;
}
