// Frames handed on after packet loss, through the exported functions: FFmpeg
// sends a clip as RTP through a proxy that drops and swaps packets by a fixed
// seed, and every frame the rtp:// client hands on must be one whole access
// unit of the source, never parts of two.
#include "api_events.h"
#include "api_peers.h"

#include "../rtp_fixture.h"

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// FFmpeg sends RTP to a loopback socket, LossyProxy passes it on to the client's port with losses,
// and the recorded frames are compared byte for byte with the source's units. Frames carry no
// index into the source, so the test first maps each slice's content to the access units holding
// it. The client is opened first because the proxy needs its port. After FFmpeg ends, the proxy is
// drained, the handle closed, and only then are the frames judged.
constexpr int kWait = 30000;

// Returns a socket the caller must close, or -1 with *port left unset. Binding to port 0 lets the
// kernel choose a free one, which getsockname then reads back.
int loopback_udp(int *port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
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
    // 4 MiB, so that bursts wait in the socket instead of adding losses the proxy does not count.
    // The kernel may grant less, and that is accepted.
    int big = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Forwards datagrams from `in` to the client's port: each one is dropped
// with 1 % and swapped with the next with 1 %, decided by its index alone.
class LossyProxy
{
public:
    // The thread starts last because Run uses the output socket and the address set up here. The
    // input socket stays the caller's, who may close it only after the proxy is gone.
    LossyProxy(int in, int toPort, unsigned seed) : m_in(in), m_rng(seed)
    {
        m_out = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(static_cast<uint16_t>(toPort));
        m_thread = std::thread([this] { Run(); });
    }
    // Also covers a test that ends before Drain: the flag stops Run after at most one 50 ms poll.
    // After Drain the thread is already joined, hence the check. The socket closes last, as Run
    // may still send on it.
    ~LossyProxy()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        close(m_out);
    }
    // Returns once nothing came for idleMs (the sender has ended).
    void Drain(int idleMs)
    {
        // Stored before the flag, so the thread cannot see draining set while the limit is still 0
        // and stop too early.
        m_idleLimit = idleMs;
        m_draining = true;
        m_thread.join();
    }
    // Plain integers written by the proxy's thread; read them only after Drain has joined it.
    int dropped = 0, swapped = 0, forwarded = 0;

private:
    void Send(const std::vector<uint8_t> &d)
    {
        sendto(m_out, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&m_to),
               sizeof m_to);
        ++forwarded;
    }
    // Holds back at most one datagram at a time. With draws 0.5, 0.015 and 0.7 for packets 1, 2
    // and 3, packet 2 is held and the order sent is 1, 3, 2.
    void Run()
    {
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<uint8_t> held;
        int idle = 0;
        while (!m_stop) {
            pollfd p{m_in, POLLIN, 0};
            // The timeout lets the loop look at the stop and drain flags even when no packet
            // comes.
            int r = poll(&p, 1, 50);
            if (r <= 0) {
                idle += 50;
                // Drain(300) is met after six empty polls in a row; any datagram sets the count
                // back to 0.
                if (m_draining && idle >= m_idleLimit)
                    break;
                continue;
            }
            idle = 0;
            std::vector<uint8_t> d(65536);
            ssize_t n = recv(m_in, d.data(), d.size(), 0);
            if (n <= 0)
                continue;
            d.resize(static_cast<size_t>(n));
            // One draw for each datagram, whatever happens to it, keeps later decisions
            // independent of earlier ones.
            double x = u(m_rng);
            if (x < 0.01) {
                ++dropped;
                continue;
            }
            // Comes before the swap test, so a draw of 0.015 while a packet is held sends both and
            // starts no second swap. A dropped packet never gets here, and the held one waits for
            // the next survivor.
            if (!held.empty()) {
                Send(d);
                Send(held);
                held.clear();
            } else if (x < 0.02) {
                ++swapped;
                held = d;
            } else {
                Send(d);
            }
        }
        // A packet held when the stream ends has no successor, so it goes out here instead of
        // being lost uncounted.
        if (!held.empty())
            Send(held);
    }
    int m_in;
    int m_out = -1;
    sockaddr_in m_to{};
    std::mt19937 m_rng;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_draining{false};
    std::atomic<int> m_idleLimit{0};
    std::thread m_thread;
};

struct LossRun
{
    const char *name;
    bool h265;
    unsigned seed;
};

// Tells units with picture data from the rest, such as parameter sets. H.264 types 2 to 4, the
// data partitions, do not count as slices here.
bool is_slice(const Nal &n, bool h265)
{
    int t = n.type(h265);
    return h265 ? t <= 21 : t == 1 || t == 5;
}

// One matching unit is enough: H.265 types 16 to 21 are the random access pictures, H.264 type 5
// is an IDR slice.
bool is_key_au(const AccessUnit &au, bool h265)
{
    for (const Nal &n : au.nals) {
        int t = n.type(h265);
        if (h265 ? (t >= 16 && t <= 21) : t == 5)
            return true;
    }
    return false;
}

class LossyRtp : public testing::TestWithParam<LossRun>
{
};

TEST_P(LossyRtp, EveryFrameIsOneWholeSourceAccessUnit)
{
    const LossRun &c = GetParam();
    const QString clip = media_clip(c.h265 ? "h265" : "h264");
    std::vector<AccessUnit> aus = load_clip(c.h265 ? "ch0_main.h265" : "ch0_main.h264", c.h265);
    ASSERT_GT(aus.size(), 40u);
    // Where each slice and each other unit of the source belongs.
    std::map<Bytes, std::set<size_t>> sliceAu;
    std::set<Bytes> otherUnits;
    // Slices in each source access unit, which later exposes a frame that lacks one.
    std::vector<size_t> slicesOf(aus.size(), 0);
    for (size_t i = 0; i < aus.size(); ++i) {
        for (const Nal &n : aus[i].nals) {
            if (is_slice(n, c.h265)) {
                // A set, because identical slices may occur in more than one picture.
                sliceAu[n.data].insert(i);
                ++slicesOf[i];
            } else {
                otherUnits.insert(n.data);
            }
        }
    }

    ApiEvents ev;
    ev.keepBytes = true;
    int h = Kuvo_RTSPClient_Open_V2("rtp://127.0.0.1:0@:0", 0, 0, &ApiEvents::V2, nullptr, nullptr,
                                    &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    int clientPort = 0;
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_GET_PORT, 0, nullptr, 0, &clientPort, 4), 0);
    // The 96 must equal the payload type given to FFmpeg below.
    int stream[5] = {96, c.h265 ? 7 : 0, 90000, -1, 0};
    ASSERT_EQ(
        Kuvo_RTSPClient_Control(h, RTSP_CTRL_SET_STREAM, 0, stream, sizeof stream, nullptr, 0), 0);

    int rtpPort = 0, rtcpPort = 0;
    int rtp = loopback_udp(&rtpPort);
    // Nothing reads this socket; it keeps the port bound for the RTCP packets FFmpeg sends there.
    int rtcp = loopback_udp(&rtcpPort);
    ASSERT_GE(rtp, 0);
    ASSERT_GE(rtcp, 0);
    // Four times the clip, one file: a raw stream cannot be looped by seeking.
    char dir[] = "/tmp/rtsp_loss_XXXXXX";
    // mkdtemp writes the final name into its argument, so dir has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string looped = std::string(dir) + (c.h265 ? "/clip.h265" : "/clip.h264");
    {
        Bytes once = read_file(clip.toStdString());
        ASSERT_FALSE(once.empty());
        FILE *out = std::fopen(looped.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < 4; ++i)
            std::fwrite(once.data(), 1, once.size(), out);
        std::fclose(out);
    }
    int sent = 0;
    {
        LossyProxy proxy(rtp, clientPort, c.seed);
        // At four times the clip's pace.
        QProcess ffmpeg;
        // Copying without encoding keeps the units' bytes comparable with the source. The packet
        // size of 1200 splits larger units over several packets, so a loss can hit the middle of
        // one.
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-readrate", "4",
                                "-framerate", "25", "-i", QString::fromStdString(looped), "-c",
                                "copy", "-f", "rtp", "-payload_type", "96",
                                "rtp://127.0.0.1:" + QString::number(rtpPort) +
                                    "?rtcpport=" + QString::number(rtcpPort) + "&pkt_size=1200"});
        ASSERT_TRUE(ffmpeg.waitForStarted(kWait));
        ASSERT_TRUE(ffmpeg.waitForFinished(kWait));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        proxy.Drain(300);
        sent = proxy.forwarded;
        std::printf("[ proxy    ] seed %u: %d forwarded, %d dropped, %d swapped\n", c.seed,
                    proxy.forwarded, proxy.dropped, proxy.swapped);
        // A run without a dropped packet would say nothing about loss.
        EXPECT_GT(proxy.dropped, 0);
    }
    // Only now, since the proxy's thread polled this socket until the scope above ended.
    close(rtp);
    close(rtcp);
    unlink(looped.c_str());
    rmdir(dir);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    ev.owned.clear();
    ASSERT_GT(sent, 0);

    std::lock_guard<std::mutex> lock(ev.mutex);
    int merged = 0, whole = 0;
    for (const ApiEvents::Frame &f : ev.frames) {
        // The unit data starts after the first 36 bytes; a shorter record would give an invalid
        // range below.
        if (f.kind != 2 || f.bytes.size() < 36)
            continue;
        std::vector<Nal> nals = split_annex_b(Bytes(f.bytes.begin() + 36, f.bytes.end()));
        // The sender keeps the zero in front of a four-byte start code with the
        // unit before it; it is no part of the unit.
        for (Nal &n : nals)
            while (n.data.size() > 1 && n.data.back() == 0)
                n.data.pop_back();
        // Source access units that contain every slice seen so far in this frame.
        std::set<size_t> candidates;
        bool first = true, ok = true;
        size_t slices = 0;
        for (const Nal &n : nals) {
            if (!is_slice(n, c.h265)) {
                ok = ok && otherUnits.count(n.data) == 1;
                continue;
            }
            ++slices;
            // Looked up with find because operator[] would add the unknown slice to the map and
            // hide it from the count in the failure text.
            auto it = sliceAu.find(n.data);
            if (it == sliceAu.end()) {
                ok = false; // cut off or joined
                continue;
            }
            if (first) {
                candidates = it->second;
                first = false;
            } else {
                // Slices from different pictures leave nothing in common: {3} and {4} give an
                // empty set, so the frame fails.
                std::set<size_t> both;
                for (size_t i : candidates)
                    if (it->second.count(i))
                        both.insert(i);
                candidates = both;
            }
        }
        bool matches = false;
        // An equal slice count rules out a picture with a slice missing, and frame type 1 must
        // coincide with a key picture in the source.
        for (size_t i : candidates)
            matches = matches ||
                      (slicesOf[i] == slices && (f.frameType == 1) == is_key_au(aus[i], c.h265));
        // The check on first rejects a frame without any slice.
        if (ok && !first && matches) {
            ++whole;
        } else {
            ++merged;
            // Lists each unit as type/size, with a question mark after a slice the source does not
            // contain.
            std::string units;
            for (const Nal &n : nals)
                units += " " + std::to_string(n.type(c.h265)) + "/" +
                         std::to_string(n.data.size()) +
                         (is_slice(n, c.h265) && !sliceAu.count(n.data) ? "?" : "");
            ADD_FAILURE() << "frame " << f.frameNo << " of type " << f.frameType << " (units"
                          << units << ") is no whole source access unit";
        }
    }
    std::printf("[ frames   ] seed %u %s: %d whole, %d merged or cut\n", c.seed,
                c.h265 ? "H.265" : "H.264", whole, merged);
    EXPECT_EQ(merged, 0);
    // Most pictures still come through.
    EXPECT_GT(whole, static_cast<int>(aus.size()) * 2);
}

// Both codecs run with the same three seeds, and a failure can be repeated by its test name.
INSTANTIATE_TEST_SUITE_P(
    Seeds, LossyRtp,
    testing::Values(LossRun{"H264Seed1", false, 1}, LossRun{"H264Seed2", false, 2},
                    LossRun{"H264Seed3", false, 3}, LossRun{"H265Seed1", true, 1},
                    LossRun{"H265Seed2", true, 2}, LossRun{"H265Seed3", true, 3}),
    [](const testing::TestParamInfo<LossRun> &i) { return std::string(i.param.name); });

} // namespace
