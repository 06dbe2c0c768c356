#pragma once

#include "platform/jthread/jmutex.h"

#include <cstdint>
#include <vector>

// Called for a destination on the RTSP connection: the destination's first
// owner, its address (host order), port and channel, five unused zero values,
// the packet and its length, and the session's context.
typedef int (*RtpSendCallback)(void *owner, uint32_t address, uint16_t port, int channel, int, int,
                               int, int, int, const uint8_t *data, int length, void *context);

namespace jrtplib {

// One medium's RTP/RTCP session: its UDP socket pair (or its place on an
// interleaved TCP connection), destinations, the reordering hold of received
// packets, receiver reports, multicast membership and the building of sent
// packets. Media classes take the packets that are due in DealRecvPacket.
class RTPSession
{
public:
    enum Mode { ModeUdp = 0, ModeInterleaved = 1, ModeMulticast = 2 };
    static constexpr int kMaxHeldBeforeRelease = 5;
    static constexpr int kMaxPayload = 1428;
    static constexpr int kMaxPayloadWithExtension = 1412;
    static constexpr int kBatchPackets = 30;

    RTPSession();
    virtual ~RTPSession();
    RTPSession(const RTPSession &) = delete;
    RTPSession &operator=(const RTPSession &) = delete;

    // One received packet in sequence order: 1 a frame came out, 0 taken,
    // -1 refused.
    virtual int DealRecvPacket(const uint8_t *data, int length) = 0;

    int Create(int port, int mode, RtpSendCallback callback, void *context);
    int CreateForSend(int port, bool interleaved, RtpSendCallback callback, void *context);
    int AttachSockets(int tcpSocket, int first, int second, bool isTcp, bool rtcp,
                      RtpSendCallback callback, void *context);
    void Close();

    int AddDestination(uint32_t address, uint16_t rtpPort, uint16_t rtcpPort, bool interleaved,
                       int channel, void *owner);
    int AddDestinationByName(const char *address, uint16_t rtpPort, uint16_t rtcpPort,
                             bool interleaved, int channel, void *owner);
    int HasDestination();
    int IsKnownSender(uint32_t address, uint16_t port);

    void JoinMulticast(uint32_t group);
    void LeaveMulticast();

    int ReadRtp(bool acceptAny);
    int ReadRtcp();
    int InsertReorder(const uint8_t *packet, int length);
    // Delivers the held packets that are due (all of them with all: the
    // gaps in front of them count as lost).
    void ReleaseHeld(bool all = false);
    int UpdateReceiveStats(const uint8_t *packet, int length);
    void SendReceiverReport();

    int SetSendPayloadType(uint8_t pt);
    uint8_t *PayloadBuffer();
    int MaxPayload() const;
    int SendRtp(int length, bool marker, uint32_t timestamp);
    int SendRtpCopy(const uint8_t *payload, int length, bool marker, uint32_t timestamp);
    int QueueRtp(const uint8_t *payload, int length, const uint8_t *prefix, int prefixLength,
                 bool marker, uint32_t timestamp);
    int FlushBatch();
    int SendPacket(const uint8_t *packet, int length);
    int SendRtcp(const uint8_t *packet, int length);
    int SendFramed(const uint8_t *buffer, int length);
    int QueueTcp(int channel, const uint8_t *payload, int length, const uint8_t *prefix,
                 int prefixLength, bool marker, uint32_t timestamp, bool raw);
    int FlushTcp();

    // Settings given by the owner.
    void SetClock(uint32_t sec, uint32_t msec)
    {
        m_clockSec = sec;
        m_clockMsec = msec;
    }
    void SetSsrc(uint32_t ssrc) { m_ssrc = ssrc; }
    uint32_t Ssrc() const { return m_ssrc; }
    void SetClockRate(int rate) { m_clockRate = rate; }
    int ClockRate() const { return m_clockRate; }
    void SetStreamType(uint8_t type) { m_streamType = type; }
    uint8_t StreamType() const { return m_streamType; }
    void SetEncodingName(const char *name);
    const char *EncodingName() const { return m_encodingName; }
    void SetOpenFlags(int flags) { m_openFlags = flags; }
    int OpenFlags() const { return m_openFlags; }
    void SetReplayExtension(bool on, uint32_t ntpSec, uint32_t ntpFrac, bool c, bool e, bool d,
                            uint8_t cseq);

    bool IsCreated() const { return m_created; }
    bool IsReceiveOnly() const { return m_receiveOnly; }
    int GetMode() const { return m_mode; }
    int RtpSocket() const { return m_rtpSocket; }
    int RtcpSocket() const { return m_rtcpSocket; }
    int LocalPort() const { return m_localPort; }
    uint32_t RemoteSsrc() const { return m_remoteSsrc; }
    uint32_t ExtendedHighestSeq() const { return m_extHighestSeq; }
    int HeldCount() const { return m_heldCount; }
    bool CallerSockets() const { return m_callerSockets; }
    int TcpSocket() const { return m_tcpSocket; }
    int TcpChannel(int i) const { return m_tcpChannels[i & 1]; }

private:
    struct Held
    {
        uint16_t seq;
        std::vector<uint8_t> data;
    };
    struct Destination
    {
        bool active = true;
        bool interleaved = false;
        uint32_t address = 0;
        uint16_t rtpPort = 0;
        uint16_t rtcpPort = 0;
        int channel = 0;
        int ownerCount = 0;
        void *owners[32] = {};
    };
    // What a send needs of one destination. Sends work on a copy taken under
    // the lock; the usual one or two fit on the sender's stack, so a packet
    // costs no heap allocation.
    struct SendTarget
    {
        bool interleaved;
        uint32_t address;
        uint16_t rtpPort;
        int channel;
        void *owner;
    };
    class SendTargets
    {
    public:
        int size() const { return m_count; }
        const SendTarget &operator[](int i) const
        {
            return i < kInline ? m_inline[i] : m_more[size_t(i - kInline)];
        }
        void add(const SendTarget &t);

    private:
        static constexpr int kInline = 8;
        SendTarget m_inline[kInline];
        std::vector<SendTarget> m_more;
        int m_count = 0;
    };
    struct Queued
    {
        uint8_t head[12 + 16 + 16];
        int headLength; // header, extension and prefix
        const uint8_t *payload;
        int payloadLength;
    };

    int OpenUdpPair(int port, bool forSend);
    void CloseSockets();
    int WriteHeader(uint8_t *out, bool marker, uint32_t timestamp);
    void CopyDestinations(SendTargets *out);
    int SendToUdp(uint32_t address, uint16_t port, int socket, const uint8_t *data, int length);
    void NoteSequence(uint16_t seq);

    // state
    bool m_created = false;
    bool m_receiveOnly = false;
    int m_mode = ModeUdp;
    bool m_callerSockets = false;
    bool m_rtcpFlag = false;
    // sockets
    int m_rtpSocket = -1;
    int m_rtcpSocket = -1;
    int m_tcpSocket = -1;
    int m_tcpChannels[2] = {0, 1};
    int m_localPort = 6970;
    // identity
    uint32_t m_ssrc;
    uint8_t m_sendPayloadType = 255;
    uint8_t m_streamType = 255;
    int m_clockRate = 90000;
    char m_encodingName[32] = {};
    int m_openFlags = 0;
    // receive statistics
    uint32_t m_remoteSsrc = 0;
    bool m_seqKnown = false;
    uint16_t m_maxSeq = 0;
    uint32_t m_cycles = 0;
    uint32_t m_badSeq = 0x10001;
    uint32_t m_extHighestSeq = 0;
    uint32_t m_srSec = 0;
    uint32_t m_srUsec = 0;
    bool m_srSeen = false;
    uint32_t m_lsr = 0;
    uint32_t m_lastRrSec = 0;
    uint32_t m_lastRrUsec = 0;
    bool m_rrSent = false;
    // hold list, in sequence order from the last delivered number
    std::vector<Held> m_held;
    int m_heldCount = 0;
    uint16_t m_lastDelivered = 0;
    bool m_lastDeliveredSet = false;
    jthread::JMutex m_listLock;
    std::vector<uint8_t> m_recvBuffer;
    // destinations and the batch
    std::vector<Destination> m_destinations;
    std::vector<Queued> m_batch;
    jthread::JMutex m_destLock;
    // multicast
    uint32_t m_group = 0;
    bool m_rtpJoined = false;
    bool m_rtcpJoined = false;
    uint8_t m_multicastTtl = 255;
    // send
    uint8_t m_packet[12 + 16 + kMaxPayload];
    uint16_t m_sendSeq = 0;
    std::vector<uint8_t> m_tcpBuffer;
    size_t m_tcpRead = 0;
    bool m_tcpFailed = false;
    bool m_replayExt = false;
    uint32_t m_replayNtpSec = 0;
    uint32_t m_replayNtpFrac = 0;
    uint8_t m_replayFlags = 0;
    uint8_t m_replayCseq = 0;
    // owner
    RtpSendCallback m_callback = nullptr;
    void *m_context = nullptr;
    uint32_t m_clockSec = 0;
    uint32_t m_clockMsec = 0;
    uint32_t m_lastRrClockSec = 0;
};

} // namespace jrtplib
