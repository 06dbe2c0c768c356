/*
 * Opens the SDK's sound output on construction, feeds it one block per frame and stops it on
 * destruction.
 */
#include "audio_player.h"

#include "platform/playsdk/z7_play_sdk.h"
#include <client/common/kuvo_frame_hdr.h>

namespace {
constexpr unsigned kBlockBytes = 320;
}

audio_player *audio_player::instance()
{
    static audio_player self;
    return &self;
}

audio_player::audio_player()
{
    Z7_MP4Play_PlaySoundEX();
}

audio_player::~audio_player()
{
    Z7_MP4Play_StopSoundEX();
}

void audio_player::input(const kuvo_frame_hdr *frame)
{
    if (!frame || frame->frame_len < kBlockBytes)
        return;
    // Bytes past the first 320 are left out; a format of 0xFF arrives as -1.
    Z7_MP4Play_InputAudioEX(kuvo_frame_payload(frame), kBlockBytes,
                            int(int8_t(frame->audio.audio_format)));
}
