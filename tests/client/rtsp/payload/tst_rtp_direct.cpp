// rtp:// clients through the exported functions, as a caller uses them:
// Control 30 frames out to `ffmpeg -i x.sdp`, PCMU (payload type 0) from
// FFmpeg into the client's own thread, and a TCP peer that refuses.
#include "payload_fixture.h"

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Collects what the client reports. The callback may run on a client thread while the test waits,
// so both lists are guarded by lock.
struct Calls
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Frame> frames;
    std::vector<std::pair<int, int>> events; // code, value
    static int cb(int, int type, int code, int value, void *data, int len, void *ctx)
    {
        auto *c = static_cast<Calls *>(ctx);
        std::lock_guard<std::mutex> l(c->lock);
        if (type == 2) {
            c->events.emplace_back(code, value);
        } else {
            Frame f{0, code, 0, value, {}};
            // The bytes are copied during the callback, so the test does not depend on the
            // client's buffer after it returns.
            if (data && len > 0)
                f.data.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + len);
            c->frames.push_back(std::move(f));
        }
        c->changed.notify_all();
        return 0;
    }
    // Returns what done gives, or false if the limit passes first. The predicate runs with lock
    // held, so it must read the lists directly and not lock again.
    template <class P>
    bool wait(P done, std::chrono::seconds limit = 20s)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, limit, [&] { return done(*this); });
    }
};

// Polls every 50 ms, so 15 seconds are 300 tries. A child still running after that is killed and
// then reaped, so no process outlives the test; the result is false in that case.
bool ended(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// Gives the peer up to 10 s (200 tries of 50 ms) to bind its port, reopening the file on each try
// to get a fresh listing.
bool port_bound(uint16_t port)
{
    char want[8];
    snprintf(want, sizeof want, ":%04X", port);
    for (int i = 0; i < 200; ++i) {
        std::ifstream f("/proc/net/udp");
        std::string line;
        // The local address stands near the start of the line and the remote one further right;
        // the limit of 20 keeps a match to the local port.
        while (std::getline(f, line))
            if (line.find(want) != std::string::npos && line.find(want) < 20)
                return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class RtpDirect : public ::testing::Test
{
protected:
    void SetUp() override { Kuvo_RTSPClient_Init(0); }
};

TEST_F(RtpDirect, Control30FramesDecodeInFfmpeg)
{
    std::vector<AccessUnit> aus = load_clip("ch6_main.h264", false);
    ASSERT_GE(aus.size(), 10u);
    std::string dir = temp_dir();
    uint16_t port = free_even_port();
    std::string sdp = dir + "/x.sdp";
    {
        // The inner scope closes the file, so the whole SDP is on disk before FFmpeg opens it.
        std::ofstream f(sdp);
        f << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=lumi\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
          << "m=video " << port << " RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\n"
          << "a=fmtp:98 packetization-mode=1\r\n";
    }
    pid_t ff = start_logged({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error",
                             "-protocol_whitelist", "file,udp,rtp", "-analyzeduration", "500000",
                             "-i", sdp, "-c", "copy", "-frames:v", std::to_string(aus.size()), "-f",
                             "h264", "-y", dir + "/out.h264"},
                            dir + "/ffmpeg.log");
    // Datagrams sent before FFmpeg has bound the port would be lost, and the frame count at the
    // end would fall short.
    ASSERT_TRUE(port_bound(port));
    // The URL carries this descriptor as a plain number, so the socket has to stay open until the
    // client is closed.
    UdpSocket out;
    std::string url =
        "rtp://127.0.0.1:" + std::to_string(port) +
        "@127.0.0.1:0?streamtype=0&payloadtype=98&sock_fds=" + std::to_string(out.fd) +
        "&rport=" + std::to_string(port) + "-" + std::to_string(port + 1);
    Calls calls;
    int h = Kuvo_RTSPClient_Open(url.c_str(), 1, Calls::cb, "", "", &calls);
    ASSERT_GT(h, 0);
    // The frames as a recorder gives them, and one more key frame that makes
    // FFmpeg close the last counted one.
    std::vector<AccessUnit> sent(aus.begin(), aus.end());
    sent.push_back(aus[0]);
    for (size_t i = 0; i < sent.size(); ++i) {
        kuvo_frame_hdr hdr{};
        hdr.start_code = KUVO_FRAME_STARTCODE;
        // The remainder is 0 for the first frame and for the extra one at the end, so both are
        // marked as key frames.
        hdr.frame_type = i % aus.size() == 0 ? 1 : 9;
        hdr.codec_id = 8;
        hdr.timestamp = static_cast<uint32_t>(3600 * i);
        Bytes frame = frame_bytes(hdr, sent[i].annexB());
        // Each frame once FFmpeg has read the one before: a starved FFmpeg
        // then never finds its buffer full.
        if (!wait_udp_read(port)) {
            ADD_FAILURE() << "ffmpeg stopped reading before frame " << i;
            break;
        }
        EXPECT_EQ(Kuvo_RTSPClient_Control(h, 30, 0, frame.data(), static_cast<int>(frame.size()),
                                          nullptr, 0),
                  0)
            << i;
    }
    EXPECT_TRUE(ended(ff, 15));
    Kuvo_RTSPClient_Close(h);
    // ffprobe decodes the file and prints the bare frame count. If it prints nothing, atoi gives 0
    // and the check fails with FFmpeg's log as the message.
    std::string probe = run_output("ffprobe -v error -count_frames -select_streams v:0 "
                                   "-show_entries stream=nb_read_frames -of csv=p=0 " +
                                   dir + "/out.h264");
    EXPECT_EQ(atoi(probe.c_str()), static_cast<int>(aus.size()))
        << run_output("cat " + dir + "/ffmpeg.log");
    run_output("rm -rf " + dir);
}

TEST_F(RtpDirect, PayloadType0IsReadByTheClientThread)
{
    std::string dir = temp_dir();
    std::string ulaw = media_dir() + "/ch1.ulaw";
    Bytes source = read_file(ulaw);
    // At least three full batches, so the test also covers the joins between batches.
    ASSERT_GE(source.size(), 2560u * 3);
    uint16_t port = free_even_port();
    Calls calls;
    // The client receives on port, the one FFmpeg sends to below; the remote port is only a number
    // that differs from it.
    std::string url = "rtp://127.0.0.1:" + std::to_string(port + 10) + "@:" + std::to_string(port);
    int h = Kuvo_RTSPClient_Open(url.c_str(), 1, Calls::cb, "", "", &calls);
    ASSERT_GT(h, 0);
    int stream[5] = {0, 4, 8000, -1, 0}; // PCMU: payload type 0, stream type 4
    // Sent before FFmpeg starts, so the first packet already meets the right payload type and
    // clock rate.
    Kuvo_RTSPClient_Control(h, 24, 0, stream, sizeof stream, nullptr, 0);
    pid_t ff = start_logged({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re",
                             "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", ulaw, "-c:a", "copy",
                             "-f", "rtp", "rtp://127.0.0.1:" + std::to_string(port)},
                            dir + "/ffmpeg.log");
    // A tail shorter than 2560 bytes never fills a batch, so it is not waited for. FFmpeg sends at
    // playing speed (-re), 8000 bytes a second, so the clip has to play in less than the 20 s
    // limit of wait.
    size_t batches = source.size() / 2560;
    bool all = calls.wait([&](Calls &c) { return c.frames.size() >= batches; });
    ended(ff, 10);
    Kuvo_RTSPClient_Close(h);
    ASSERT_TRUE(all) << calls.frames.size() << " of " << batches << " batches";
    Bytes got;
    for (const Frame &b : calls.frames) {
        EXPECT_EQ(b.code, 4);
        EXPECT_EQ(b.frameType, 8);
        ASSERT_EQ(b.data.size(), 2848u);
        // Takes the 320 audio bytes of each 356-byte frame and leaves out its header.
        for (int i = 0; i < 8; ++i)
            got.insert(got.end(), b.data.begin() + 356 * i + 36, b.data.begin() + 356 * (i + 1));
    }
    // The tail was not delivered, so the source is cut to the length received.
    EXPECT_EQ(got, Bytes(source.begin(), source.begin() + static_cast<long>(got.size())));
    run_output("rm -rf " + dir);
}

TEST_F(RtpDirect, RefusedTcpPeerEndsWithReason5)
{
    // A port that nobody listens on.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding without listening finds a port number that was free. Once the socket is closed, a
    // connection to that port is refused.
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    int port = ntohs(a.sin_port);
    close(s);
    Calls calls;
    std::string url = "rtp://127.0.0.1:" + std::to_string(port) + "@:0?ptype=1";
    int h = Kuvo_RTSPClient_Open(url.c_str(), 1, Calls::cb, "", "", &calls);
    ASSERT_GT(h, 0);
    // Waits for event code 1 with any value and checks the value afterwards, so a wrong reason
    // shows up as a mismatch and not as a timeout.
    bool endedWith5 = calls.wait([](Calls &c) {
        for (auto e : c.events)
            if (e.first == 1)
                return true;
        return false;
    });
    Kuvo_RTSPClient_Close(h);
    ASSERT_TRUE(endedWith5);
    std::lock_guard<std::mutex> l(calls.lock);
    for (auto e : calls.events)
        if (e.first == 1) {
            EXPECT_EQ(e.second, 5);
        }
}

} // namespace
