// libFuzzer: audio packets through the audio session (first byte bit 2
// clear) or a video session; bit 0 the ownership flag, bits 3-4 the stream
// type (3 PCMA, 4 PCMU, 5 another type), bit 5 payload type 0 or 8.
#include "../../fuzz/rtp_fuzz_input.h"
#include "fuzz_payload_session.h"

#include "client/rtsp/CAudioRtpSession.h"
#include "client/rtsp/CH264RtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint8_t kTypes[4] = {3, 4, 5, 4};
    uint8_t type = kTypes[(data[0] >> 3) & 3];
    uint8_t pt = (data[0] & 0x20) ? 8 : 0;
    CAudioRtpSession audio;
    audio.Create(0, jrtplib::RTPSession::ModeInterleaved, nullptr, nullptr);
    audio.SetStreamType(type);
    audio.SetOpenFlags(data[0] & 1);
    audio.SetPayloadType(pt);
    audio.SetSink(nullptr, fuzz_sink, nullptr);
    CH264RtpSession video;
    video.SetStreamType(type == 5 ? 3 : type);
    video.SetClockRate(8000);
    video.SetOpenFlags(data[0] & 1);
    video.SetPayloadType(pt);
    video.SetSink(nullptr, fuzz_sink, nullptr);
    bool onVideo = (data[0] & 4) != 0;
    for_each_packet(data, size, [&](const uint8_t *p, int len) {
        with_copy(p, len, [&](const uint8_t *c, int n) {
            if (onVideo)
                video.DealRecvPacket(c, n);
            else
                audio.DealRecvPacket(c, n);
        });
    });
    return 0;
}
