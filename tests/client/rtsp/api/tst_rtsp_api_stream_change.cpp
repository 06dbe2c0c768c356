// Control 24 changes an rtp:// client's video stream while packets of the
// old one are still coming in: the packets sent before the call are taken as
// the old stream, those sent after it as the new one; none is refused as of
// another payload type and none reaches the other codec's depacketiser.
#include "api_events.h"
#include "api_peers.h"

#include "../rtp_fixture.h"
#include "client/rtsp/Kuvo_RTSPClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWait = 20000;
// Access units of each phase; the last kBurst of them go out back to back
// right before the change, so they are still waiting when it is asked for.
constexpr size_t kPhaseUnits = 12;
constexpr size_t kBurst = 6;
constexpr int kPhases = 6;

struct StreamKind
{
    int payloadType;
    int streamType; // 0 H.264, 7 H.265
};

struct ChangeCase
{
    const char *name;
    StreamKind a, b; // the phases alternate between them, a first
};

uint32_t header_u32(const std::vector<uint8_t> &f, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

// The frame header's codec byte and 90 kHz timestamp.
int codec_of(const std::vector<uint8_t> &f)
{
    return f[28];
}
uint32_t timestamp_of(const std::vector<uint8_t> &f)
{
    return header_u32(f, 32);
}

// An unconnected loopback UDP socket that sends to port.
class UdpSender
{
public:
    explicit UdpSender(int port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(static_cast<uint16_t>(port));
    }
    ~UdpSender()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Send(const Bytes &p)
    {
        return sendto(m_fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr *>(&m_to),
                      sizeof m_to) == static_cast<ssize_t>(p.size());
    }

private:
    int m_fd = -1;
    sockaddr_in m_to{};
};

class RtpStreamChange : public testing::TestWithParam<ChangeCase>
{
};

TEST_P(RtpStreamChange, PacketsAroundTheChangeKeepTheirStream)
{
    const ChangeCase &c = GetParam();
    const std::vector<AccessUnit> clips[2] = {load_clip("ch0_main.h264", false),
                                              load_clip("ch0_main.h265", true)};
    for (const auto &clip : clips)
        ASSERT_GE(clip.size(), kPhaseUnits);

    ApiEvents ev;
    ev.keepBytes = true;
    int h = ev.Own(Kuvo_RTSPClient_Open_V2("rtp://127.0.0.1:0@:0", 0, 0, &ApiEvents::V2, nullptr,
                                           nullptr, &ev));
    ASSERT_NE(h, 0);
    int port = 0;
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_GET_PORT, 0, nullptr, 0, &port, 4), 0);
    UdpSender sender(port);

    // Which phase each access unit's timestamp belongs to, and its codec.
    std::map<uint32_t, int> phaseOf;
    std::vector<int> codecOf(kPhases);
    auto delivered = [&](uint32_t ts) {
        std::unique_lock<std::mutex> lock(ev.mutex);
        return ev.cond.wait_for(lock, std::chrono::milliseconds(kWait), [&] {
            for (const ApiEvents::Frame &f : ev.frames)
                if (f.kind == 2 && f.bytes.size() >= 36 && timestamp_of(f.bytes) == ts)
                    return true;
            return false;
        });
    };

    uint16_t seq = 4000;
    for (int phase = 0; phase < kPhases; ++phase) {
        const StreamKind &k = phase % 2 == 0 ? c.a : c.b;
        int stream[5] = {k.payloadType, k.streamType, 90000, -1, 0};
        ASSERT_EQ(
            Kuvo_RTSPClient_Control(h, RTSP_CTRL_SET_STREAM, 0, stream, sizeof stream, nullptr, 0),
            0);
        bool h265 = k.streamType == 7;
        codecOf[phase] = h265 ? 16 : 8;
        std::vector<AccessUnit> units(clips[h265].begin(), clips[h265].begin() + kPhaseUnits);
        uint32_t firstTs = 90000u * static_cast<uint32_t>(phase + 1) * 10u;
        std::vector<RtpPacket> packets = packetise(
            units, h265, Pack::FuA,
            RtpOptions{static_cast<uint8_t>(k.payloadType), 0x5eed0000u, 1200}, seq, firstTs);
        seq = static_cast<uint16_t>(seq + packets.size());
        for (size_t i = 0; i < kPhaseUnits; ++i)
            phaseOf[firstTs + static_cast<uint32_t>(i) * 3600u] = phase;
        // At a pace the receive buffer takes, up to the burst.
        int waitedFor = -1;
        for (const RtpPacket &p : packets) {
            if (p.au != waitedFor && p.au > 0 && p.au < static_cast<int>(kPhaseUnits - kBurst)) {
                waitedFor = p.au;
                ASSERT_TRUE(delivered(firstTs + static_cast<uint32_t>(p.au - 1) * 3600u))
                    << "phase " << phase << " unit " << p.au - 1;
            }
            ASSERT_TRUE(sender.Send(p.data));
        }
    }
    // The last unit of the last phase is whole with its marker.
    EXPECT_TRUE(delivered(90000u * kPhases * 10u + (kPhaseUnits - 1) * 3600u));
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    ev.owned.clear();

    std::lock_guard<std::mutex> lock(ev.mutex);
    for (const ApiEvents::Event &e : ev.events)
        EXPECT_TRUE(e.code == RTSP_EVENT_ENDED && e.value == 0)
            << "event " << e.code << " reason " << e.value;
    std::vector<std::vector<int>> seen(kPhases, std::vector<int>(kPhaseUnits, 0));
    for (const ApiEvents::Frame &f : ev.frames) {
        if (f.kind != 2)
            continue;
        ASSERT_GE(f.bytes.size(), 36u);
        uint32_t ts = timestamp_of(f.bytes);
        auto it = phaseOf.find(ts);
        ASSERT_NE(it, phaseOf.end()) << "a frame of timestamp " << ts << " that was never sent";
        EXPECT_EQ(codec_of(f.bytes), codecOf[it->second]) << "phase " << it->second;
        ++seen[it->second][(ts - 90000u * static_cast<uint32_t>(it->second + 1) * 10u) / 3600u];
    }
    for (int phase = 0; phase < kPhases; ++phase)
        for (size_t i = 0; i < kPhaseUnits; ++i)
            EXPECT_GE(seen[phase][i], 1) << "phase " << phase << " unit " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, RtpStreamChange,
                         testing::Values(ChangeCase{"PayloadTypeAndCodec", {96, 0}, {98, 7}},
                                         ChangeCase{"CodecOnly", {96, 0}, {96, 7}},
                                         ChangeCase{"PayloadTypeOnly", {96, 0}, {97, 0}}),
                         [](const testing::TestParamInfo<ChangeCase> &i) {
                             return std::string(i.param.name);
                         });

// On an rtsp:// client the video session belongs to the client thread too:
// Control 24 with the SDP's own values, again and again while GStreamer's
// server streams, leaves the stream as it was.
TEST(RtspStreamChange, TheSdpsOwnValuesAgainKeepTheStreamGoing)
{
    GstPeer server(media_clip("h264"), "h264");
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();
    ApiEvents ev;
    int h = ev.Own(Kuvo_RTSPClient_Open_V2(server.Url().constData(), RTSP_TRANSPORT_UDP, 0,
                                           &ApiEvents::V2, nullptr, nullptr, &ev));
    ASSERT_NE(h, 0);
    ASSERT_TRUE(ev.WaitVideo(5, kWait)) << ev.VideoCount();
    int stream[5] = {96, 0, 90000, -1, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(
            Kuvo_RTSPClient_Control(h, RTSP_CTRL_SET_STREAM, 0, stream, sizeof stream, nullptr, 0),
            0);
    size_t after = ev.VideoCount();
    EXPECT_TRUE(ev.WaitVideo(after + 10, kWait)) << ev.VideoCount();
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    ev.owned.clear();
    std::lock_guard<std::mutex> lock(ev.mutex);
    for (const ApiEvents::Event &e : ev.events)
        EXPECT_TRUE(e.code == RTSP_EVENT_CONNECTED || (e.code == RTSP_EVENT_ENDED && e.value == 0))
            << "event " << e.code << " reason " << e.value;
}

} // namespace
