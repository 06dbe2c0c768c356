// rtp:// clients through the exported functions with FFmpeg as the sender:
// a client's own UDP pair, a ptype 1 connection carrying RFC 4571 records,
// a refused connection, and a client on the test's own sockets driven by
// Control 31.
#include "api_events.h"
#include "api_peers.h"

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWait = 20000;

// A loopback socket of that type on a system-chosen port.
int bound_socket(int type, int *port)
{
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

// FFmpeg sending the stand-in's H.264 clip as RTP (payload type 96) at its
// pace, looped, to a loopback port; ended with the object.
class FfmpegSender
{
public:
    explicit FfmpegSender(int port, int localPort = 0)
    {
        QString url = "rtp://127.0.0.1:" + QString::number(port);
        if (localPort)
            url += "?localport=" + QString::number(localPort);
        m_proc.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-re",
                                "-stream_loop", "-1", "-framerate", "25", "-i", media_clip("h264"),
                                "-c", "copy", "-f", "rtp", url});
        m_proc.waitForStarted(kWait);
    }
    ~FfmpegSender()
    {
        m_proc.kill();
        m_proc.waitForFinished(kWait);
    }

private:
    QProcess m_proc;
};

// Payload type 96, H.264, 90 kHz, own SSRC unchanged, remote port unchanged.
void set_h264(int h)
{
    int stream[5] = {96, 0, 90000, -1, 0};
    ASSERT_EQ(
        Kuvo_RTSPClient_Control(h, RTSP_CTRL_SET_STREAM, 0, stream, sizeof stream, nullptr, 0), 0);
}

TEST(RtspApiRtp, ReceivesFfmpegOnItsOwnUdpPair)
{
    ApiEvents ev;
    int h = Kuvo_RTSPClient_Open_V2("rtp://127.0.0.1:0@:0", 0, 0, &ApiEvents::V2, nullptr, nullptr,
                                    &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    int port = 0;
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_GET_PORT, 0, nullptr, 0, &port, 4), 0);
    EXPECT_EQ(port % 2, 0);
    EXPECT_GT(port, 0);
    set_h264(h);
    FfmpegSender sender(port);
    EXPECT_TRUE(ev.WaitVideo(25, kWait)) << ev.VideoCount();
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
}

// A record of the largest size, 2 + 65535 bytes: one RTP packet of payload
// type 96 carrying an SEI unit, which waits for the next slice.
std::vector<uint8_t> full_size_record()
{
    std::vector<uint8_t> r(2 + 65535, 0x55);
    r[0] = 0xff;
    r[1] = 0xff;
    const uint8_t rtp[12] = {0x80, 96, 0, 1, 0, 0, 0, 0, 0x0b, 0xad, 0xf0, 0x0d};
    std::copy(rtp, rtp + 12, r.begin() + 2);
    r[14] = 0x06;
    r.back() = 0x80;
    return r;
}

bool send_all(int fd, const uint8_t *data, size_t n)
{
    while (n > 0) {
        ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Forwards FFmpeg's datagrams as RFC 4571 records on an accepted connection;
// a zero-length record goes first, which the client skips, and with
// fullSizeFirst a record of the largest size after it.
void forward_framed(int udp, int tcp, std::atomic<bool> &stop, bool fullSizeFirst = false)
{
    const uint8_t empty[2] = {0, 0};
    send(tcp, empty, 2, MSG_NOSIGNAL);
    if (fullSizeFirst) {
        std::vector<uint8_t> big = full_size_record();
        if (!send_all(tcp, big.data(), big.size()))
            return;
    }
    uint8_t buf[2 + 65536];
    while (!stop) {
        pollfd p{udp, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t n = recv(udp, buf + 2, 65536, 0);
        if (n <= 0)
            continue;
        buf[0] = static_cast<uint8_t>(n >> 8);
        buf[1] = static_cast<uint8_t>(n);
        if (!send_all(tcp, buf, static_cast<size_t>(n) + 2))
            return;
    }
}

class FramedRtp : public testing::TestWithParam<bool>
{
};

// With a full-size record among them the records that follow still pass.
TEST_P(FramedRtp, ReceivesFramedRtpOnAPtype1Connection)
{
    int udpPort = 0, tcpPort = 0;
    int udp = bound_socket(SOCK_DGRAM, &udpPort);
    int listener = bound_socket(SOCK_STREAM, &tcpPort);
    ASSERT_GE(udp, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ApiEvents ev;
    std::string url = "rtp://127.0.0.1:" + std::to_string(tcpPort) + "@:0?ptype=1";
    int h = Kuvo_RTSPClient_Open_V2(url.c_str(), 0, 0, &ApiEvents::V2, nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    set_h264(h);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kWait), 1);
    int conn = accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_CONNECTED, kWait), 0);
    std::atomic<bool> stop{false};
    std::thread forward(forward_framed, udp, conn, std::ref(stop), GetParam());
    {
        FfmpegSender sender(udpPort);
        EXPECT_TRUE(ev.WaitVideo(25, kWait)) << ev.VideoCount();
    }
    stop = true;
    forward.join();
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    close(conn);
    close(listener);
    close(udp);
}

INSTANTIATE_TEST_SUITE_P(Records, FramedRtp, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "WithAFullSizeRecord" : "Plain");
                         });

TEST(RtspApiRtp, APtype1ConnectionThatIsRefusedEndsWithASocketError)
{
    int tcpPort = 0;
    int refused = bound_socket(SOCK_STREAM, &tcpPort);
    ASSERT_GE(refused, 0);
    close(refused); // nothing listens there now
    ApiEvents ev;
    std::string url = "rtp://127.0.0.1:" + std::to_string(tcpPort) + "@:0?ptype=1";
    int h = Kuvo_RTSPClient_Open_V2(url.c_str(), 0, 0, &ApiEvents::V2, nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), 5);
    // An rtp:// client is never re-opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(ev.Count(RTSP_EVENT_REOPEN), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiRtp, AClientOnTheCallersSocketsRunsOnlyWhenPumped)
{
    int rtpPort = 0, rtcpPort = 0, senderPort = 0;
    int rtp = bound_socket(SOCK_DGRAM, &rtpPort);
    int rtcp = bound_socket(SOCK_DGRAM, &rtcpPort);
    // FFmpeg's own port: taken to learn a free one, then given to it.
    int probe = bound_socket(SOCK_DGRAM, &senderPort);
    ASSERT_GE(rtp, 0);
    ASSERT_GE(rtcp, 0);
    ASSERT_GE(probe, 0);
    close(probe);
    ApiEvents ev;
    std::string url = "rtp://127.0.0.1:0@127.0.0.1:" + std::to_string(rtpPort) +
                      "?streamtype=0&payloadtype=96&sock_fds=" + std::to_string(rtp) + "-" +
                      std::to_string(rtcp) + "&rport=" + std::to_string(senderPort) + "-" +
                      std::to_string(senderPort + 1);
    int h = Kuvo_RTSPClient_Open_V2(url.c_str(), 0, 0, &ApiEvents::V2, nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    FfmpegSender sender(rtpPort, senderPort);
    // Without pumping nothing is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(ev.VideoCount(), 0u);
    int out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (ev.VideoCount() < 25 && std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_PUMP, 0, nullptr, 0, out, 32), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(ev.VideoCount(), 25u);
    for (int v : out)
        EXPECT_EQ(v, 0); // still running
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    // The sockets stay the caller's.
    EXPECT_EQ(fcntl(rtp, F_GETFD) >= 0, true);
    close(rtp);
    close(rtcp);
}

} // namespace
