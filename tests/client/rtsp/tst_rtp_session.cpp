// The RTP session base: the header reader, the reordering hold, receive
// statistics, and its UDP sockets on loopback.
#include "rtp_fixture.h"

#include "client/rtsp/RTPSession.h"
#include "client/rtsp/RtpHeader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Feeds hand-built RTP packets to RtpHeader and jrtplib::RTPSession and checks what is read,
// delivered, counted and sent. Recorder, a session that notes the sequence numbers handed to
// DealRecvPacket, shows what was delivered and in which order. The hold and statistics tests call
// the session directly, while the socket tests send datagrams over loopback. The sending tests
// read back the bytes from a socket or a callback. A session has to be created, or given a socket,
// before it can send.
Bytes rtp(uint16_t seq, Bytes payload = {0x41, 1, 2, 3}, uint8_t b0 = 0x80)
{
    // The default first byte is version 2 without padding, extension or CSRC entries. A test that
    // sets those bits in b0 has to put the matching bytes into the payload itself.
    Bytes p = {b0,
               96,
               static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq),
               0,
               0,
               0,
               9,
               0xde,
               0xad,
               0xbe,
               0xef};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct HeaderCase
{
    const char *name;
    Bytes packet;
    bool ok;
    // Counted from the start of the packet. Rows that are to be refused leave both at 0, as the
    // test returns before it looks at them.
    int payloadOffset = 0;
    int payloadLen = 0;
};

class HeaderRead : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(HeaderRead, FindsThePayload)
{
    const HeaderCase &c = GetParam();
    RtpHeader h;
    ASSERT_EQ(h.Parse(c.packet.data(), static_cast<int>(c.packet.size())), c.ok);
    if (!c.ok)
        return;
    // The payload pointer points into the packet passed to Parse, so that packet has to outlive
    // the header.
    EXPECT_EQ(h.payload - c.packet.data(), c.payloadOffset);
    EXPECT_EQ(h.payload_len, c.payloadLen);
    EXPECT_EQ(h.seq, 0x1234);
    EXPECT_EQ(h.ssrc, 0xdeadbeefu);
}

// The tail holds whatever b0 announces, in wire order: CSRC entries, extension, payload, padding.
// The sequence number is the one FindsThePayload expects.
Bytes with(uint8_t b0, Bytes tail)
{
    Bytes p = rtp(0x1234, {}, b0);
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// CsrcExtensionPadding, traced: 0xB1 sets padding, extension and one CSRC, so the payload starts
// at 12 + 4 + 4 = 20, the extension having zero words. Four bytes are left and the last one says 2
// are padding, which leaves 2. The padding count includes its own byte, so 0 is refused, while a
// count equal to the whole payload is accepted and leaves 0 bytes.
INSTANTIATE_TEST_SUITE_P(
    Packets, HeaderRead,
    testing::Values(
        HeaderCase{"Plain", with(0x80, {1, 2, 3}), true, 12, 3},
        HeaderCase{"Padding", with(0xA0, {1, 2, 3, 0, 0, 3}), true, 12, 3},
        HeaderCase{"PaddingOfWholePayload", with(0xA0, {0, 2}), true, 12, 0},
        HeaderCase{"PaddingBeyondPayload", with(0xA0, {1, 2, 9}), false},
        HeaderCase{"PaddingCountZero", with(0xA0, {1, 2, 0}), false},
        HeaderCase{"TwoCsrc", with(0x82, {0, 0, 0, 1, 0, 0, 0, 2, 7}), true, 20, 1},
        HeaderCase{"CsrcPastEnd", with(0x83, {0, 0, 0, 1, 0, 0, 0, 2}), false},
        HeaderCase{"Extension", with(0x90, {0xbe, 0xde, 0, 1, 1, 2, 3, 4, 9, 9}), true, 20, 2},
        HeaderCase{"ExtensionPastEnd", with(0x90, {0xbe, 0xde, 0, 2, 1, 2, 3, 4}), false},
        HeaderCase{"ExtensionHeaderCut", with(0x90, {0xbe, 0xde}), false},
        HeaderCase{"CsrcExtensionPadding", with(0xB1, {0, 0, 0, 1, 0xbe, 0xde, 0, 0, 5, 6, 0, 2}),
                   true, 20, 2},
        HeaderCase{"VersionOne", with(0x40, {1}), false},
        HeaderCase{"Short", Bytes{0x80, 96, 0x12, 0x34}, false}),
    [](const testing::TestParamInfo<HeaderCase> &i) { return std::string(i.param.name); });

TEST(HeaderRead, ReplayExtensionGivesUnixTime)
{
    // NTP 2208988800 + 100 s and a fraction of 0.5 s.
    Bytes p = with(0x90, {0xAB, 0xAC, 0, 3, 0x83, 0xAA, 0x7E, 0xE4, 0x80, 0, 0, 0, 0, 0, 0, 0, 1});
    RtpHeader h;
    ASSERT_TRUE(h.Parse(p.data(), static_cast<int>(p.size())));
    uint32_t sec = 0, usec = 0;
    // 0x83AA7EE4 less 0x83AA7E80, the seconds from 1900 to 1970, is 0x64 = 100. The fraction
    // 0x80000000 is half of 2^32, hence 500000 microseconds.
    ASSERT_TRUE(h.ReplayTime(&sec, &usec));
    EXPECT_EQ(sec, 100u);
    EXPECT_EQ(usec, 500000u);
}

// A session that records what it is handed.
class Recorder : public jrtplib::RTPSession
{
public:
    int DealRecvPacket(const uint8_t *data, int length) override
    {
        // Reads bytes 2 and 3 without looking at the length, so a packet handed over needs at
        // least four bytes.
        seqs.push_back(static_cast<uint16_t>(data[2] << 8 | data[3]));
        (void)length;
        return 0;
    }
    std::vector<uint16_t> seqs;
};

struct HoldCase
{
    const char *name;
    std::vector<uint16_t> in;
    std::vector<uint16_t> out;
};

class Hold : public testing::TestWithParam<HoldCase>
{
};

TEST_P(Hold, DeliversInSequenceOrder)
{
    Recorder r;
    for (uint16_t s : GetParam().in) {
        Bytes p = rtp(s);
        // The result is 0 for late and repeated packets too: dropping them is no error to the
        // caller.
        EXPECT_EQ(r.InsertReorder(p.data(), static_cast<int>(p.size())), 0);
        r.ReleaseHeld(); // the client releases before every wait
    }
    EXPECT_EQ(r.seqs, GetParam().out);
}

using V = std::vector<uint16_t>;
// The first packet sets where the sequence starts. After a gap packets are held: 3, 4, 5, 6 wait
// for 2, but a fifth held packet gives 2 up and all five go out in order. If 2 comes after that,
// it is dropped, since 7 has already been delivered. Order is judged across the 16-bit wrap, so 0
// follows 65535.
INSTANTIATE_TEST_SUITE_P(
    Orders, Hold,
    testing::Values(HoldCase{"InOrder", V{1, 2, 3}, V{1, 2, 3}},
                    HoldCase{"Swapped", V{1, 3, 2}, V{1, 2, 3}},
                    HoldCase{"SwappedThenMore", V{1, 3, 2, 4, 5, 6}, V{1, 2, 3, 4, 5, 6}},
                    HoldCase{"ReversedRun", V{1, 5, 4, 3, 2}, V{1, 2, 3, 4, 5}},
                    HoldCase{"GapWaitsForFive", V{1, 3, 4, 5, 6}, V{1}},
                    HoldCase{"GapReleasedAtFive", V{1, 3, 5, 4, 7, 6}, V{1, 3, 4, 5, 6, 7}},
                    HoldCase{"LateAfterGapDropped", V{1, 3, 4, 5, 6, 7, 2, 8},
                             V{1, 3, 4, 5, 6, 7, 8}},
                    HoldCase{"Duplicates", V{1, 1, 2, 4, 4, 3, 3}, V{1, 2, 3, 4}},
                    HoldCase{"DuplicateOfOlderHeld", V{1, 3, 4, 3, 2}, V{1, 2, 3, 4}},
                    HoldCase{"Wrap", V{65534, 65535, 0, 1}, V{65534, 65535, 0, 1}},
                    HoldCase{"WrapSwapped", V{65535, 1, 0}, V{65535, 0, 1}},
                    HoldCase{"StartAtZero", V{0, 2, 1}, V{0, 1, 2}},
                    HoldCase{"OldPacketDropped", V{10, 11, 9, 12}, V{10, 11, 12}}),
    [](const testing::TestParamInfo<HoldCase> &i) { return std::string(i.param.name); });

struct StatsCase
{
    const char *name;
    std::vector<uint16_t> in;
    // Wraps times 65536 plus the highest sequence number: one wrap and then 1 gives 65537.
    uint32_t extended;
};

class ExtendedSequence : public testing::TestWithParam<StatsCase>
{
};

TEST_P(ExtendedSequence, CountsWrapsOnly)
{
    Recorder r;
    for (uint16_t s : GetParam().in) {
        Bytes p = rtp(s);
        // Only the statistics are updated here; the packet does not pass through the hold.
        r.UpdateReceiveStats(p.data(), static_cast<int>(p.size()));
    }
    EXPECT_EQ(r.ExtendedHighestSeq(), GetParam().extended);
    EXPECT_EQ(r.RemoteSsrc(), 0xdeadbeefu);
}

// In LateAcrossWrap 65534 comes after 0 and belongs to the round before. Taken as new it would
// raise the highest number, and the 1 behind it would count as a second wrap.
INSTANTIATE_TEST_SUITE_P(Runs, ExtendedSequence,
                         testing::Values(StatsCase{"NoWrap", V{10, 11, 12}, 12},
                                         StatsCase{"Wrap", V{65534, 65535, 0, 1}, 65537},
                                         StatsCase{"LatePacketIsNoWrap", V{100, 99, 101}, 101},
                                         StatsCase{"LateAcrossWrap", V{65535, 0, 65534, 1}, 65537}),
                         [](const testing::TestParamInfo<StatsCase> &i) {
                             return std::string(i.param.name);
                         });

// Loopback sockets.
int bound_udp(uint16_t *port)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t l = sizeof a;
    // The address was bound with port 0, so the system chose a free port, which is read back here.
    // The caller has to close the returned socket.
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &l);
    *port = ntohs(a.sin_port);
    return s;
}

int create_anywhere(jrtplib::RTPSession &s, int *port)
{
    // Steps through even ports, as RTP takes the even one and RTCP the next. The start depends on
    // the process id, so tests running side by side mostly begin at different ports: id 1234
    // starts at 20000 + 234 * 2 = 20468.
    for (int p = 20000 + (getpid() % 1000) * 2; p < 65000; p += 2)
        if (s.Create(p, 0, nullptr, nullptr) == 0) {
            *port = p;
            return 0;
        }
    return -1;
}

void send_to(int sock, int port, const Bytes &data)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Empty data still sends a datagram, one of length zero.
    sendto(sock, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
}

bool wait_readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // Waits up to 5 seconds. An error on the socket also counts as readable, so the read that
    // follows has to be checked by itself.
    return poll(&p, 1, 5000) == 1;
}

TEST(Sockets, ATakenPortPairFailsToBind)
{
    Recorder a, b;
    int port = 0;
    ASSERT_EQ(create_anywhere(a, &port), 0);
    EXPECT_EQ(b.Create(port, 0, nullptr, nullptr), -1);
    EXPECT_EQ(b.Create(port + 1, 0, nullptr, nullptr), -1); // odd
    EXPECT_EQ(a.Create(port + 2, 0, nullptr, nullptr), -1); // already created
    a.Close();
    // Works only if Close gave back both ports and the two failed attempts left b ready for
    // another Create.
    EXPECT_EQ(b.Create(port, 0, nullptr, nullptr), 0);
}

TEST(Sockets, EmptyDatagramsAndStrangersKeepTheSocket)
{
    Recorder r;
    int port = 0;
    ASSERT_EQ(create_anywhere(r, &port), 0);
    uint16_t serverPort, strangerPort;
    int server = bound_udp(&serverPort);
    int stranger = bound_udp(&strangerPort);
    // Names the one peer that packets are accepted from. The stranger has the same address, so it
    // is told apart by its port.
    r.AddDestination(INADDR_LOOPBACK, serverPort, serverPort + 1, false, 0, nullptr);
    send_to(stranger, port, rtp(5));
    // A read of length zero means a closed connection on a stream socket, but on UDP it is just an
    // empty datagram, so the session must not close over it.
    send_to(server, port, Bytes{});
    send_to(server, port, rtp(7));
    // ReadRtp also returns 0 when it delivers nothing, as for the stranger's and the empty
    // datagram, so reading goes on until a packet has been recorded.
    for (int i = 0; i < 100 && r.seqs.empty(); ++i) {
        ASSERT_TRUE(wait_readable(r.RtpSocket()));
        EXPECT_EQ(r.ReadRtp(false), 0);
    }
    EXPECT_GE(r.RtpSocket(), 0);
    EXPECT_EQ(r.seqs, V{7});
    close(server);
    close(stranger);
}

TEST(Sockets, ReceiverReportAfterAPacket)
{
    Recorder r;
    int port = 0;
    ASSERT_EQ(create_anywhere(r, &port), 0);
    uint16_t rtcpPort;
    int rtcp = bound_udp(&rtcpPort);
    // Only the RTCP port has a socket behind it; the RTP port is just the number below it and is
    // not used for sending here.
    r.AddDestination(INADDR_LOOPBACK, static_cast<uint16_t>(rtcpPort - 1), rtcpPort, false, 0,
                     nullptr);
    r.SendReceiverReport(); // no packet yet: nothing
    pollfd p{rtcp, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 100), 0);
    Bytes pkt = rtp(42);
    r.UpdateReceiveStats(pkt.data(), static_cast<int>(pkt.size()));
    r.SendReceiverReport();
    ASSERT_TRUE(wait_readable(rtcp));
    uint8_t buf[100];
    // 8 bytes of header and sender plus a 24-byte report block make 32, and the source description
    // adds 16: header 4, SSRC 4, item type and length 2, "root" 4 and 2 zero bytes to end on a
    // multiple of four.
    ASSERT_EQ(recv(rtcp, buf, sizeof buf, 0), 48);
    EXPECT_EQ(buf[0], 0x81);
    EXPECT_EQ(buf[1], 201);
    EXPECT_EQ(buf[8], 0xde);
    // Low byte of the extended highest sequence number, which stands at bytes 16 to 19. Byte 8
    // above is the first byte of the SSRC reported on.
    EXPECT_EQ(buf[19], 42);
    EXPECT_EQ(buf[33], 202);
    EXPECT_EQ(memcmp(buf + 42, "root", 4), 0);
    r.SendReceiverReport(); // within 5 s: nothing
    EXPECT_EQ(poll(&p, 1, 100), 0);
    close(rtcp);
}

TEST(Sending, NumbersFromOneAndLimitsThePayload)
{
    Recorder s;
    int port = 0;
    for (port = 30000 + (getpid() % 1000) * 2; port < 65000; port += 2)
        if (s.CreateForSend(port, false, nullptr, nullptr) == 0)
            break;
    ASSERT_TRUE(s.IsCreated());
    s.SetSendPayloadType(97);
    uint16_t rxPort;
    int rx = bound_udp(&rxPort);
    s.AddDestination(INADDR_LOOPBACK, rxPort, rxPort + 1, false, 0, nullptr);
    // The largest payload accepted: with the 12-byte header the packet is 1440 bytes. One byte
    // more has to be refused, not cut.
    Bytes payload(1428, 0x33);
    EXPECT_EQ(s.SendRtpCopy(payload.data(), 1428, true, 1234), 0);
    EXPECT_EQ(s.SendRtpCopy(payload.data(), 1429, true, 1234), -1);
    ASSERT_TRUE(wait_readable(rx));
    uint8_t buf[2000];
    ASSERT_EQ(recv(rx, buf, sizeof buf, 0), 12 + 1428);
    EXPECT_EQ(buf[0], 0x80);
    EXPECT_EQ(buf[1], 0x80 | 97);
    EXPECT_EQ(buf[2] << 8 | buf[3], 1);
    s.SetReplayExtension(true, 1, 2, true, false, false, 5);
    // The extension takes room from the payload, so 1413 bytes, which would fit without it, are
    // refused.
    EXPECT_EQ(s.SendRtpCopy(payload.data(), 1413, true, 1234), -1);
    close(rx);

    Recorder receiver;
    int rport = 0;
    ASSERT_EQ(create_anywhere(receiver, &rport), 0);
    Bytes pkt = rtp(1);
    // A session opened with Create is for receiving, and no destination was added, so there is
    // nothing to send to.
    EXPECT_EQ(receiver.SendPacket(pkt.data(), static_cast<int>(pkt.size())), -1);
}

// Packets for a destination on the RTSP connection go to the send callback
// one by one, plain RTP: the connection adds the '$' framing itself.
struct Sent
{
    std::vector<std::pair<int, Bytes>> packets;
    static int callback(void *owner, uint32_t, uint16_t, int channel, int, int, int, int, int,
                        const uint8_t *data, int length, void *context)
    {
        // Without an owner nothing is recorded, so the packet counts in the tests also prove that
        // the session passes one on. The bytes are copied, which keeps them valid whatever the
        // session does with its buffer after the call.
        if (owner)
            static_cast<Sent *>(context)->packets.push_back({channel, Bytes(data, data + length)});
        return 0;
    }
};

TEST(Sending, BatchOnTheRtspConnectionIsPlainPackets)
{
    Sent sent;
    Recorder s;
    ASSERT_EQ(s.CreateForSend(6970, true, Sent::callback, &sent), 0);
    s.SetSendPayloadType(8);
    s.AddDestination(0, 0, 0, true, 6, &sent);
    const uint8_t prefix[2] = {0xAA, 0xBB};
    Bytes a(100, 1), b(200, 2);
    // The packet queued with false stays in the batch, and nothing reaches the callback yet. The
    // next call, with true, sets the marker bit and sends both.
    EXPECT_EQ(s.QueueRtp(a.data(), 100, prefix, 2, false, 320), 0);
    EXPECT_TRUE(sent.packets.empty());
    EXPECT_EQ(s.QueueRtp(b.data(), 200, nullptr, 0, true, 640), 0);
    ASSERT_EQ(sent.packets.size(), 2u);
    EXPECT_EQ(sent.packets[0].first, 6);
    const Bytes &p0 = sent.packets[0].second;
    // The prefix goes between the RTP header and the payload, so its first byte is at 12.
    ASSERT_EQ(p0.size(), 12u + 2 + 100);
    EXPECT_EQ(p0[0], 0x80);
    EXPECT_EQ(p0[2] << 8 | p0[3], 1);
    EXPECT_EQ(p0[12], 0xAA);
    EXPECT_EQ(sent.packets[1].second.size(), 12u + 200);
    EXPECT_EQ(sent.packets[1].second[1], 0x80 | 8);
    EXPECT_EQ(sent.packets[1].second[3], 2);
}

TEST(Sending, CallerTcpConnectionGetsFramedPackets)
{
    int fds[2];
    // A connected pair of stream sockets takes the place of the caller's TCP connection: the
    // session writes to the first, the test reads from the second.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Recorder s;
    ASSERT_EQ(s.AttachSockets(fds[0], 4, 5, true, true, nullptr, nullptr), 0);
    s.SetSendPayloadType(96);
    Bytes payload(10, 7);
    EXPECT_EQ(s.QueueTcp(4, payload.data(), 10, nullptr, 0, true, 90000, false), 0);
    // The last argument true sends the data as it is, without an RTP header, so this frame is only
    // 4 + 3 bytes.
    EXPECT_EQ(s.QueueTcp(5, payload.data(), 3, nullptr, 0, false, 0, true), 0);
    EXPECT_EQ(s.FlushTcp(), 0);
    uint8_t buf[100];
    // Both frames are in the stream after the flush, so one read gets them together: 4 + 12 + 10 =
    // 26 bytes, then 7 more. That puts the second '$' at 26.
    ASSERT_EQ(recv(fds[1], buf, sizeof buf, 0), 4 + 12 + 10 + 4 + 3);
    EXPECT_EQ(buf[0], '$');
    EXPECT_EQ(buf[1], 4);
    // The length in the frame covers the RTP header and payload, 12 + 10, but not the 4 bytes of
    // framing.
    EXPECT_EQ(buf[2] << 8 | buf[3], 22);
    EXPECT_EQ(buf[5], 0x80 | 96);
    EXPECT_EQ(buf[26], '$');
    EXPECT_EQ(buf[27], 5);
    EXPECT_EQ(buf[29], 3);
    s.Close(); // the caller's socket stays open
    // Sending one byte succeeds only while the descriptor is open. The session does not own an
    // attached socket, so the test closes it.
    EXPECT_EQ(send(fds[0], "x", 1, 0), 1);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
