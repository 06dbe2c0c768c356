// libFuzzer: KuvoComb pieces through the video session. The first byte sets the
// ownership flag (bit 0) and the clock rate (bit 1).
#include "../../fuzz/rtp_fuzz_input.h"
#include "fuzz_payload_session.h"

#include "client/rtsp/CH264RtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    CH264RtpSession s;
    s.SetStreamType(8);
    s.SetOpenFlags(data[0] & 1);
    s.SetClockRate((data[0] & 2) ? 8000 : 90000);
    s.SetPayloadType(110);
    s.SetSink(nullptr, fuzz_sink, nullptr);
    for_each_packet(data, size, [&](const uint8_t *p, int len) {
        with_copy(p, len, [&](const uint8_t *c, int n) { s.DealRecvPacket(c, n); });
    });
    return 0;
}
