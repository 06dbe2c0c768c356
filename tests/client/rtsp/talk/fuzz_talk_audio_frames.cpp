// libFuzzer: the talk session's audio batches. The first byte picks the
// callback kind; every frame handed on must lie inside the buffer and carry
// a whole 320-byte block.
#include "client/rtsp/talk_audio_frames.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
const uint8_t *g_begin;
const uint8_t *g_end;
unsigned g_sum;

void play(const kuvo_frame_hdr *frame)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(frame);
    if (p < g_begin || p + KUVO_FRAME_HDR_SIZE + 320 > g_end || frame->frame_len != 320)
        __builtin_trap();
    // Touch the whole block, so the sanitizer sees a read past the end.
    for (uint32_t i = 0; i < frame->frame_len; ++i)
        g_sum += kuvo_frame_payload(frame)[i];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] & 0x0F;
    // A heap copy of exactly the buffer's size.
    std::vector<uint8_t> buffer(data + 1, data + size);
    g_begin = buffer.data();
    g_end = buffer.data() + buffer.size();
    const int n = talk_audio_frames(kind, buffer.empty() ? nullptr : buffer.data(),
                                    int(buffer.size()), &play);
    if (n < 0 || size_t(n) * (KUVO_FRAME_HDR_SIZE + 320) > buffer.size())
        __builtin_trap();
    return 0;
}
