#pragma once

#include <cstdint>

// The fixed RTP header (RFC 3550 5.1) with its CSRC list, header extension
// and padding taken off: what every depacketiser reads first.
struct RtpHeader
{
    uint8_t payload_type = 0;
    bool marker = false;
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    // Header extension, when the X bit is set (data points into the packet).
    bool has_extension = false;
    uint16_t ext_profile = 0;
    const uint8_t *ext_data = nullptr;
    int ext_len = 0; // bytes
    // The media payload, padding excluded.
    const uint8_t *payload = nullptr;
    int payload_len = 0;

    // Parses a packet; false when it is no RTP version 2 packet or its CSRC
    // list, extension or padding count runs past its end.
    bool Parse(const uint8_t *packet, int length);
    // The ONVIF replay extension (profile 0xABAC, at least 3 words) as Unix
    // time; false when the packet carries none.
    bool ReplayTime(uint32_t *sec, uint32_t *usec) const;
};
