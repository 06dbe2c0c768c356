/*
 * Takes an RTP packet apart in place, checking each length before the bytes behind it are used.
 * The payload and extension pointers lead into the caller's packet and last only as long as it
 * does. Parse comes first, since ReplayTime reads the extension it found; after a false result
 * some fields may already be filled.
 */
#include "RtpHeader.h"

static uint16_t be16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

static uint32_t be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool RtpHeader::Parse(const uint8_t *packet, int length)
{
    *this = RtpHeader();
    if (!packet || length < 12 || (packet[0] >> 6) != 2)
        return false;
    payload_type = packet[1] & 0x7f;
    marker = (packet[1] & 0x80) != 0;
    seq = be16(packet + 2);
    timestamp = be32(packet + 4);
    ssrc = be32(packet + 8);
    // A first byte of 0x82 announces two CSRC entries, so the next part starts at 12 + 8 = 20.
    int pos = 12 + 4 * (packet[0] & 0x0f);
    if (pos > length)
        return false;
    if (packet[0] & 0x10) {
        if (length - pos < 4)
            return false;
        int words = be16(packet + pos + 2);
        if (length - pos - 4 < 4 * words)
            return false;
        has_extension = true;
        ext_profile = be16(packet + pos);
        ext_data = packet + pos + 4;
        ext_len = 4 * words;
        pos += 4 + 4 * words;
    }
    int end = length;
    if (packet[0] & 0x20) {
        // The last byte counts the padding, itself included.
        int pad = packet[length - 1];
        // Padding may use up the whole rest, which leaves a payload length of 0.
        if (pad < 1 || pad > end - pos)
            return false;
        end -= pad;
    }
    payload = packet + pos;
    payload_len = end - pos;
    return true;
}

bool RtpHeader::ReplayTime(uint32_t *sec, uint32_t *usec) const
{
    if (!has_extension || ext_profile != 0xABAC || ext_len < 12)
        return false;
    uint32_t ntpSec = be32(ext_data);
    // The fraction counts in units of 1/2^32 second: 0x80000000 gives 500000 microseconds.
    uint32_t ntpFrac = be32(ext_data + 4);
    *sec = ntpSec - 2208988800u;
    *usec = static_cast<uint32_t>((static_cast<uint64_t>(ntpFrac) * 1000000u) >> 32);
    return true;
}
