// libFuzzer: packets through the video depacketisers. The first byte picks
// H.264 per slice, per picture (after a multi-slice switch), the Pxh variant
// or H.265, the ownership flag and out-of-band parameter sets.
#include "rtp_fuzz_input.h"

#include "client/rtsp/CH264RtpSession.h"

#include <cstdlib>
#include <cstring>

static int sink(void *, int, int, int flags, int, uint8_t *data, int length, void *)
{
    // Touch every byte handed out, so a wrong length shows.
    uint8_t sum = 0;
    for (int i = 0; data && i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    asm volatile("" : : "r"(sum));
    if (flags & 1)
        free(data);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t cfg = data[0];
    CH264RtpSession s;
    s.SetStreamType((cfg & 1) ? 7 : 0);
    s.SetPxhMode((cfg & 6) == 2);
    s.SetOpenFlags((cfg >> 3) & 1);
    s.SetClockRate((cfg & 0x10) ? 8000 : 90000);
    s.SetPayloadType(96);
    s.SetSink(nullptr, sink, nullptr);
    int n = 0;
    for_each_packet(data, size, [&](const uint8_t *p, int len) {
        uint8_t *copy = static_cast<uint8_t *>(malloc(len ? static_cast<size_t>(len) : 1));
        memcpy(copy, p, static_cast<size_t>(len));
        // Early packets may instead serve as stored parameter sets.
        if ((cfg & 0x20) && n < 3 && len > 0) {
            if (n == 0)
                s.SetSps(copy, len);
            else if (n == 1)
                s.SetPps(copy, len);
            else
                s.SetVps(copy, len);
        } else {
            s.DealRecvPacket(copy, len);
        }
        free(copy);
        ++n;
    });
    return 0;
}
