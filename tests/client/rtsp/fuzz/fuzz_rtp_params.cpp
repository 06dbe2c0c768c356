// libFuzzer: the parameter-set and slice-header readers on any bytes, in the
// order a stream would feed them.
#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/h26x_bits.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Bit 0 picks the codec, bits 1 to 5 the NAL type, bit 6 the H.265 readers and bit 7 the last
    // argument of ParseSps. So 0x0E means codec 8, type 7 and the H.264 readers.
    uint8_t cfg = data[0];
    int len = static_cast<int>(size - 1);
    uint8_t *copy = static_cast<uint8_t *>(malloc(size));
    memcpy(copy, data + 1, size - 1);
    CH264RtpSession s;
    s.SetVideoCodec((cfg & 1) ? 20 : 8);
    s.SetCurrentNalType((cfg >> 1) & 0x1f);
    // One session takes the same bytes in turn, so the slice reader runs on whatever state the
    // parameter-set readers left.
    if (cfg & 0x40) {
        s.ParseH265Sps(copy, len);
        s.ParseH265Pps(copy, len);
        s.ParseH265SliceHeader(copy, len);
    } else {
        s.ParseSps(copy, len, (cfg & 0x80) != 0);
        s.ParseSliceHeader(copy, len);
    }
    uint8_t out[64];
    RemoveEmulationPrevention(copy, len, out, sizeof out);
    int code = 0;
    for (int at = FindStartCode(copy, len, 0, &code); at >= 0;
         at = FindStartCode(copy, len, at + code, &code))
        StartCodeLength(copy + at, len - at);
    free(copy);
    return 0;
}
