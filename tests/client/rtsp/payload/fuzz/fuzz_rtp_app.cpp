// libFuzzer: application data through its own session (first byte bit 2
// clear) or a video session of stream type 20; bit 0 the ownership flag.
#include "../../fuzz/rtp_fuzz_input.h"
#include "fuzz_payload_session.h"

#include "client/rtsp/CAppRtpSession.h"
#include "client/rtsp/CH264RtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    CAppRtpSession app;
    app.Create(0, jrtplib::RTPSession::ModeInterleaved, nullptr, nullptr);
    app.SetOpenFlags(data[0] & 1);
    app.SetPayloadType(107);
    app.SetSink(nullptr, fuzz_sink, nullptr);
    CH264RtpSession video;
    video.SetStreamType(20);
    video.SetOpenFlags(data[0] & 1);
    video.SetPayloadType(107);
    video.SetSink(nullptr, fuzz_sink, nullptr);
    bool onVideo = (data[0] & 4) != 0;
    for_each_packet(data, size, [&](const uint8_t *p, int len) {
        with_copy(p, len, [&](const uint8_t *c, int n) {
            if (onVideo)
                video.DealRecvPacket(c, n);
            else
                app.DealRecvPacket(c, n);
        });
    });
    return 0;
}
