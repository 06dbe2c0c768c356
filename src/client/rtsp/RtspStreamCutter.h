#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Separates the bytes of an RTSP connection into replies and interleaved
// packets. A '$' starts a packet only between messages; a request of the
// server (anything that is not an "RTSP/" reply) is skipped whole, body
// included. Pure: it only looks at the bytes it is given.
class RtspStreamCutter
{
public:
    enum class Item {
        NeedMore, // every byte given was taken; nothing complete yet
        Reply,    // Message() holds one reply, header and body
        Packet,   // PacketChannel()/PacketData()/PacketLength() point into the input
        TooLong,  // a message beyond the limit; the cutter must be Reset()
    };

    static constexpr size_t kMessageLimit = 64 * 1024;

    // Takes bytes from data[0..len) up to the end of the first complete item
    // and stores how many in *used. A packet whose bytes are not all present
    // is left untaken (used stops before its '$'), so the caller keeps it in
    // its buffer, which must hold 4 + 65535 bytes.
    Item Cut(const uint8_t *data, size_t len, size_t *used);
    void Reset();

    const std::string &Message() const { return m_message; }
    int PacketChannel() const { return m_channel; }
    const uint8_t *PacketData() const { return m_packet; }
    size_t PacketLength() const { return m_packetLength; }
    // Interleaved headers announcing 0 bytes, dropped so far.
    unsigned EmptyPackets() const { return m_emptyPackets; }

private:
    enum class State { Between, Header, Body };

    void StartMessage();
    bool HeaderLineDone();

    State m_state = State::Between;
    std::string m_message;
    size_t m_lineStart = 0;
    long m_contentLength = -1;
    size_t m_bodyLeft = 0;
    bool m_isReply = false;
    int m_channel = -1;
    const uint8_t *m_packet = nullptr;
    size_t m_packetLength = 0;
    unsigned m_emptyPackets = 0;
};
