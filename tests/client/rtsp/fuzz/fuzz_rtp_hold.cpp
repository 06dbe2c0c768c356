// libFuzzer: packets through the reordering hold and the receive statistics;
// every packet handed on is read by the one RTP header reader.
#include "rtp_fuzz_input.h"

#include "client/rtsp/RTPSession.h"
#include "client/rtsp/RtpHeader.h"

#include <cstdlib>
#include <cstring>

namespace {
class Session : public jrtplib::RTPSession
{
public:
    int DealRecvPacket(const uint8_t *data, int length) override
    {
        RtpHeader h;
        if (h.Parse(data, length)) {
            if (h.payload_len < 0 || h.payload + h.payload_len > data + length)
                __builtin_trap();
            uint32_t s, u;
            h.ReplayTime(&s, &u);
        }
        UpdateReceiveStats(data, length);
        return 0;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Session s;
    int every = (data[0] & 7) + 1;
    int n = 0;
    for_each_packet(data, size, [&](const uint8_t *p, int len) {
        // An exact-size copy, so reading past the packet shows.
        uint8_t *copy = static_cast<uint8_t *>(malloc(len ? static_cast<size_t>(len) : 1));
        memcpy(copy, p, static_cast<size_t>(len));
        s.InsertReorder(copy, len);
        free(copy);
        if (++n % every == 0)
            s.ReleaseHeld();
    });
    s.ReleaseHeld();
    return 0;
}
