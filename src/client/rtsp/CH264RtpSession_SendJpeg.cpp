// JPEG frames sent per RFC 2435: the marker segments give type, size,
// quantization tables and restart interval; only the scan data travels.
#include "CH264RtpSession.h"

#include <algorithm>
#include <cstring>

static int be16(const uint8_t *p)
{
    return p[0] << 8 | p[1];
}

// Walks the segments up to the start of scan, then sends the rest behind RTP/JPEG headers. A frame
// must open with FF D8 and close with FF D9, and the header segments are checked before the first
// packet leaves.
int CH264RtpSession::SendJpegFrame(const uint8_t *p, int length, uint32_t timestamp,
                                   uint32_t timeSec, uint32_t timeUsec, int flags)
{
    if (!p || length < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[length - 2] != 0xFF ||
        p[length - 1] != 0xD9)
        return -1;
    int type = -1, w8 = 0, h8 = 0;
    // Quantization table header: MBZ, precision, length, then the tables.
    uint8_t qt[4 + 128] = {};
    int qtLen = 0, tables = 0;
    uint8_t restart[4] = {};
    bool hasRestart = false;
    int pos = 2;
    // Leaves at the 0xDA segment or with an error. segLen counts its own two bytes but not the
    // marker, hence the step of 2 + segLen.
    for (;;) {
        if (length - pos < 4 || p[pos] != 0xFF)
            return -1;
        int marker = p[pos + 1];
        int segLen = be16(p + pos + 2);
        if (segLen < 2 || segLen > length - pos - 2)
            return -1;
        const uint8_t *seg = p + pos + 4;
        int n = segLen - 2;
        if (marker == 0xC0) {
            if (n < 15 || seg[5] != 3)
                return -1;
            int height = be16(seg + 1), width = be16(seg + 3);
            // The RTP header holds size / 8 in one byte, 0 standing for 2048.
            if (width < 1 || height < 1 || width > 2048 || height > 2048)
                return -1;
            // 1920 gives 240 and 1080 gives 135; 2048 gives 256, which the mask turns into 0.
            w8 = ((width + 7) / 8) & 0xFF;
            h8 = ((height + 7) / 8) & 0xFF;
            // Luma sampling 2x1 is type 0 and 2x2 is type 1; the other two components must be 1x1.
            if (seg[7] == 0x21)
                type = 0;
            else if (seg[7] == 0x22)
                type = 1;
            else
                return -1;
            if (seg[10] != 0x11 || seg[13] != 0x11)
                return -1;
        } else if (marker == 0xDB) {
            int i = 0;
            // One segment may hold several tables. They are packed in order of appearance, up to
            // 128 bytes; one that no longer fits or has an id above 3 is skipped.
            while (i < n) {
                int precision = seg[i] >> 4, id = seg[i] & 0x0f;
                int size = precision ? 128 : 64;
                if (i + 1 + size > n)
                    return -1;
                if (id <= 3 && qtLen + size <= 128) {
                    memcpy(qt + 4 + qtLen, seg + i + 1, static_cast<size_t>(size));
                    // Bit k of the precision byte marks table k as having 16-bit entries.
                    if (precision)
                        qt[1] = static_cast<uint8_t>(qt[1] | 1 << tables);
                    qtLen += size;
                    ++tables;
                }
                i += 1 + size;
            }
        } else if (marker == 0xDD) {
            if (n < 2)
                return -1;
            int interval = be16(seg);
            if (interval != 0) {
                hasRestart = true;
                restart[0] = static_cast<uint8_t>(interval >> 8);
                restart[1] = static_cast<uint8_t>(interval);
                restart[2] = 0xFF; // F, L and restart count 0x3FFF
                restart[3] = 0xFF;
            }
        } else if (marker == 0xDA) {
            if (type < 0)
                return -1;
            pos += 2 + segLen;
            break;
        }
        pos += 2 + segLen;
    }
    qt[2] = static_cast<uint8_t>(qtLen >> 8);
    qt[3] = static_cast<uint8_t>(qtLen);
    // Types from 64 on announce the restart header that follows the main one.
    if (hasRestart)
        type += 64;
    AdvanceSendTime(timestamp, timeSec, timeUsec, flags, false);

    const uint8_t *scan = p + pos;
    // Runs to the end of the input, so the closing FF D9 is sent along.
    int scanLen = length - pos;
    int m = MaxPayload();
    int off = 0;
    do {
        uint8_t prefix[8 + 4 + sizeof qt];
        prefix[0] = 0;
        prefix[1] = static_cast<uint8_t>(off >> 16);
        prefix[2] = static_cast<uint8_t>(off >> 8);
        prefix[3] = static_cast<uint8_t>(off);
        prefix[4] = static_cast<uint8_t>(type);
        // Q value 255 says that the tables travel in the stream itself.
        prefix[5] = 255;
        prefix[6] = static_cast<uint8_t>(w8);
        prefix[7] = static_cast<uint8_t>(h8);
        int pl = 8;
        if (hasRestart) {
            memcpy(prefix + pl, restart, 4);
            pl += 4;
        }
        // The first packet alone carries the tables. With two 64-byte tables, no restart header
        // and m = 1400, it holds 1260 scan bytes and later ones 1392. MaxPayload() must exceed the
        // prefix, at most 144 bytes, for the loop to advance.
        if (off == 0) {
            memcpy(prefix + pl, qt, static_cast<size_t>(4 + qtLen));
            pl += 4 + qtLen;
        }
        int n = std::min(m - pl, scanLen - off);
        bool last = off + n >= scanLen;
        int r = SendPiece(scan + off, n, prefix, pl, last, m_sendTs, false);
        if (r != 0)
            return r;
        off += n;
    } while (off < scanLen);
    return 0;
}
