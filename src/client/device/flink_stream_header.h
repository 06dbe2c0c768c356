#pragma once

// The 22-byte header of every "SKLF" stream packet (TCP and UDP), and the
// bit fields of its stream_flags.

#include <cstdint>

#define FLINK_STREAM_START_CODE 0x464C4B53u // "SKLF"

#pragma pack(push, 1)
struct flink_stream_header
{
    uint32_t start_code;
    uint32_t user_token;
    uint16_t sequence;
    uint16_t payload_length;
    uint16_t stream_flags; // bits 0-8 channel, 9-13 stream id, 14 first, 15 last
    uint8_t reserved1[4];
    uint16_t stream_serial;
    uint8_t reserved2[2];
};
#pragma pack(pop)

static_assert(sizeof(flink_stream_header) == 22, "flink_stream_header is 22 bytes on the wire");

constexpr uint32_t FLINK_STREAM_HDR_SIZE = sizeof(flink_stream_header);
constexpr uint32_t FLINK_STREAM_MAX_PAYLOAD = 65535;

constexpr uint16_t FLINK_FLAG_FIRST = 1u << 14;
constexpr uint16_t FLINK_FLAG_LAST = 1u << 15;

inline unsigned flink_packet_channel(uint16_t flags)
{
    return flags & 0x1FFu;
}
inline unsigned flink_packet_stream(uint16_t flags)
{
    return (flags >> 9) & 0x1Fu;
}
inline bool flink_packet_first(uint16_t flags)
{
    return (flags & FLINK_FLAG_FIRST) != 0;
}
inline bool flink_packet_last(uint16_t flags)
{
    return (flags & FLINK_FLAG_LAST) != 0;
}
inline uint16_t flink_make_stream_flags(unsigned channel, unsigned stream, bool first, bool last)
{
    return uint16_t((channel & 0x1FFu) | ((stream & 0x1Fu) << 9) | (first ? FLINK_FLAG_FIRST : 0) |
                    (last ? FLINK_FLAG_LAST : 0));
}
// Sequence numbers wrap at 65536.
inline bool flink_sequence_follows(uint32_t last, uint32_t current)
{
    return uint16_t(last + 1) == uint16_t(current);
}
