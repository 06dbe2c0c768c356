// FFmpeg on loopback UDP as the peer: frames of the stand-in's clips walked
// as Control 30 input and packetised to `ffmpeg -i x.sdp`, which must decode
// every one; our own receiver takes the same stream; FFmpeg's JPEG and PCMU
// RTP come out as frames it decodes again.
#include "payload_fixture.h"

#include "client/rtsp/CAudioRtpSession.h"
#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/VideoSizeNotice.h"
#include "client/rtsp/kuvo_input_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A program started by the test and ended by it.
class Child
{
public:
    explicit Child(const std::vector<std::string> &args, const std::string &log)
    {
        m_pid = start_logged(args, log);
    }
    // Does nothing once the child has been reaped, as m_pid is then -1; otherwise a test that
    // leaves early through an ASSERT ends its FFmpeg here.
    ~Child() { stop(SIGKILL); }
    // Asks it to end (SIGINT lets FFmpeg finish its output) and waits.
    int stop(int sig = SIGINT)
    {
        // Must come before kill(): pid 0 would signal the test's own process group and -1 every
        // process it may signal.
        if (m_pid <= 0)
            return -1;
        // One signal: a second one makes FFmpeg drop the output it is closing.
        kill(m_pid, sig);
        int status = 0;
        // 200 polls 50 ms apart give the child about ten seconds; SIGKILL cannot be ignored, so
        // the blocking waitpid after it returns.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return status;
            }
            std::this_thread::sleep_for(50ms);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }
    // Waits for the child to end by itself, polling 20 times a second. On false m_pid is kept, so
    // stop() or the destructor can still end and reap it.
    bool wait(int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

// Looks for the port in the kernel's table of IPv4 UDP sockets, where it stands in hex after the
// address: 5004 is searched as ":138C". The local port's colon is near column 15 and the remote
// one's near column 29, so a match below 20 is a local port.
bool udp_port_bound(uint16_t port)
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    char want[8];
    snprintf(want, sizeof want, ":%04X", port);
    while (std::getline(f, line))
        if (line.find(want) != std::string::npos && line.find(want) < 20)
            return true;
    return false;
}

// Polls for up to ten seconds. A datagram sent before the receiver has bound its port is lost, so
// the tests call this before the first send.
bool wait_bound(uint16_t port)
{
    for (int i = 0; i < 200; ++i) {
        if (udp_port_bound(port))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Counts frames by decoding them, which is what -count_frames does. An empty format lets ffprobe
// guess. atoi makes 0 of empty output, so an unreadable file shows up as a wrong count.
int ffprobe_frames(const std::string &file, const std::string &format = "")
{
    std::string f = format.empty() ? "" : " -f " + format;
    std::string out = run_output("ffprobe -v error" + f +
                                 " -count_frames -select_streams v:0 -show_entries "
                                 "stream=nb_read_frames -of csv=p=0 " +
                                 file);
    return atoi(out.c_str());
}

// Recorder frames of a clip, as a caller of Control 30 has them.
std::vector<Bytes> kuvo_frames(const std::vector<AccessUnit> &aus, int codec)
{
    std::vector<Bytes> out;
    for (size_t i = 0; i < aus.size(); ++i) {
        kuvo_frame_hdr h{};
        h.start_code = KUVO_FRAME_STARTCODE;
        h.frame_type = i == 0 ? 1 : 9;
        h.frame_no = static_cast<uint32_t>(i);
        // 25 frames a second: frame 30 gets 1 s and 200000 us, and timestamp 108000 at 3600 ticks
        // of the 90 kHz clock a frame.
        h.time_sec = static_cast<uint32_t>(i / 25);
        h.time_usec = static_cast<uint32_t>(i % 25 * 40000);
        h.codec_id = static_cast<uint8_t>(codec);
        h.timestamp = static_cast<uint32_t>(3600 * i);
        out.push_back(frame_bytes(h, aus[i].annexB()));
    }
    return out;
}

// Sends to a loopback port through one session, fed by walk() or directly through s. The socket is
// declared first, so it is destroyed after the session that was given its descriptor.
struct Sending
{
    UdpSocket out;
    CH264RtpSession s;
    uint16_t to;
    Sending(int streamType, uint8_t pt, uint16_t to_) : to(to_)
    {
        s.AttachSockets(-1, out.fd, -1, false, false, nullptr, nullptr);
        s.SetStreamType(static_cast<uint8_t>(streamType));
        s.SetPayloadType(pt);
        s.AddDestination(INADDR_LOOPBACK, to, static_cast<uint16_t>(to + 1), false, 0, nullptr);
    }
    // Callback for kuvo_input_walk, which hands this object back as ctx. A frame of another stream
    // type is marked skipped; otherwise the outcome is set to sent before SendFrame runs, and its
    // return value alone tells of a failure.
    static int send(void *ctx, const KuvoInputFrame &f, int *outcome)
    {
        auto *me = static_cast<Sending *>(ctx);
        if (me->s.StreamType() != f.streamType) {
            *outcome = KUVO_INPUT_SKIPPED;
            return -1;
        }
        *outcome = KUVO_INPUT_SENT;
        return me->s.SendFrame(static_cast<int>(f.frameType), f.payload,
                               static_cast<int>(f.frameLen), f.timestamp, f.timeSec, f.timeUsec,
                               f.flags);
    }
    // Two frames per Control 30 call, each call once the receiver has read
    // the one before: a starved receiver then never finds its buffer full.
    void walk(const std::vector<Bytes> &frames)
    {
        for (size_t i = 0; i < frames.size(); i += 2) {
            Bytes in = frames[i];
            if (i + 1 < frames.size())
                append(in, frames[i + 1]);
            // A failed ASSERT returns from walk() alone; the calling test goes on and meets the
            // shortfall in its own frame count.
            ASSERT_TRUE(wait_udp_read(to)) << "the receiver stopped reading before frame " << i;
            ASSERT_EQ(kuvo_input_walk(in.data(), static_cast<int>(in.size()), send, this), 0);
        }
    }
};

// media starts with the payload type that ends the m= line and may go on, after a CRLF, with a=
// lines. The stream closes on return, so the file is complete before FFmpeg opens it.
std::string write_sdp(const std::string &dir, uint16_t port, const std::string &media)
{
    std::string path = dir + "/x.sdp";
    std::ofstream f(path);
    f << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=lumi\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
      << "m=video " << port << " RTP/AVP " << media << "\r\n";
    return path;
}

// codec goes into each frame header and streamType into the session. They must agree: send() skips
// a frame when the stream type the walk reports for it differs from the session's.
struct ClipCase
{
    const char *name;
    const char *clip;
    bool h265;
    int codec;
    int streamType;
    const char *sdp;
};

class SendToFfmpeg : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(SendToFfmpeg, EveryFrameDecodes)
{
    const ClipCase &c = GetParam();
    std::vector<AccessUnit> aus = load_clip(c.clip, c.h265);
    ASSERT_GE(aus.size(), 10u);
    std::string dir = temp_dir();
    uint16_t port = free_even_port();
    ASSERT_NE(port, 0);
    std::string sdp = write_sdp(dir, port, c.sdp);
    std::string out = dir + "/out." + (c.h265 ? "h265" : "h264");
    Child ff({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-protocol_whitelist",
              "file,udp,rtp", "-analyzeduration", "500000", "-i", sdp, "-c", "copy", "-frames:v",
              std::to_string(aus.size()), "-f", c.h265 ? "hevc" : "h264", "-y", out},
             dir + "/ffmpeg.log");
    ASSERT_TRUE(wait_bound(port)) << "ffmpeg did not open its port";
    Sending tx(c.streamType, 96, port);
    std::vector<Bytes> frames = kuvo_frames(aus, c.codec);
    // FFmpeg closes a frame when the next one begins: one more key frame
    // (not counted) ends the last.
    std::vector<AccessUnit> more(aus.begin(), aus.end());
    // Numbering the lengthened list keeps the extra frame in sequence: after 10 units it gets
    // number 10 and timestamp 36000, not 0 again.
    more.push_back(aus[0]);
    frames.push_back(kuvo_frames(more, c.codec).back());
    tx.walk(frames);
    // FFmpeg ends by itself after the last frame; a missing one leaves it
    // waiting until it is stopped.
    if (!ff.wait(10))
        ff.stop();
    EXPECT_EQ(ffprobe_frames(out), static_cast<int>(aus.size()))
        << run_output("cat " + dir + "/ffmpeg.log");
    run_output("rm -rf " + dir);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, SendToFfmpeg,
    ::testing::Values(ClipCase{"h264_main", "ch0_main.h264", false, 8, 0,
                               "96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1"},
                      ClipCase{"h264_sub", "ch5_sub.h264", false, 8, 0,
                               "96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1"},
                      ClipCase{"h265_main", "ch1_main.h265", true, 16, 7,
                               "96\r\na=rtpmap:96 H265/90000"}),
    [](const ::testing::TestParamInfo<ClipCase> &i) { return std::string(i.param.name); });

// Pictures and sound batches the sink took; a picture-size notice is none.
size_t taken(const SinkLog &log)
{
    size_t n = 0;
    for (const Frame &f : log.frames)
        n += f.eventClass == 0 && f.frameType == VIDEO_SIZE_NOTICE_FRAME_TYPE ? 0 : 1;
    return n;
}

// A receiving session on a UDP pair, read until `want` frames or a freeze.
template <class Session>
void receive(Session &s, const SinkLog &log, size_t want)
{
    // log must be the sink of s. Running out of time is no failure here, as the callers compare
    // the count. ReleaseHeld runs on each pass, even when poll timed out, so it gets its turn when
    // no further packet arrives.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (taken(log) < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{s.RtpSocket(), POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            s.ReadRtp(true);
        s.ReleaseHeld();
    }
}

TEST(SendToOwnReceiver, FramesArriveByteIdentical)
{
    std::vector<AccessUnit> aus = load_clip("ch3_main.h264", false);
    ASSERT_GE(aus.size(), 10u);
    CH264RtpSession rx;
    SinkLog log;
    uint16_t port = free_even_port();
    ASSERT_EQ(rx.Create(port, jrtplib::RTPSession::ModeUdp, nullptr, nullptr), 0);
    rx.SetStreamType(0);
    rx.SetPayloadType(96);
    rx.SetSink(nullptr, SinkLog::sink, &log);
    Sending tx(0, 96, port);
    // The sender needs its own thread: walk() waits until earlier datagrams have been read, and
    // this thread does the reading. No ASSERT may stand between here and join(), since leaving
    // with a joinable std::thread terminates the whole program.
    std::thread sender([&] { tx.walk(kuvo_frames(aus, 8)); });
    receive(rx, log, aus.size());
    sender.join();
    std::vector<const Frame *> video;
    for (const Frame &f : log.frames)
        if (f.eventClass == 0 && f.frameType != VIDEO_SIZE_NOTICE_FRAME_TYPE)
            video.push_back(&f);
    long drops = 0;
    udp_queue(port, nullptr, &drops);
    ASSERT_EQ(video.size(), aus.size()) << drops << " datagrams dropped by the receiver";
    for (size_t i = 0; i < aus.size(); ++i) {
        kuvo_frame_hdr h = header_of(video[i]->data);
        EXPECT_EQ(h.timestamp, static_cast<uint32_t>(3600 * i)) << i;
        // The first 36 bytes of a delivered frame are its header; the rest must equal the access
        // unit in the form it was sent.
        EXPECT_EQ(Bytes(video[i]->data.begin() + 36, video[i]->data.end()), aus[i].annexB()) << i;
    }
}

TEST(JpegFromFfmpeg, RebuiltFramesDecode)
{
    std::string dir = temp_dir();
    CH264RtpSession rx;
    SinkLog log;
    uint16_t port = free_even_port();
    ASSERT_EQ(rx.Create(port, jrtplib::RTPSession::ModeUdp, nullptr, nullptr), 0);
    rx.SetStreamType(2);
    rx.SetPayloadType(26);
    rx.SetSink(nullptr, SinkLog::sink, &log);
    // RTP JPEG does not carry Huffman tables (RFC 2435), so the encoder has to use the default
    // ones. yuvj420p gives the 4:2:0 sampling checked below, -re spreads the 12 pictures over
    // about half a second, and pkt_size splits larger pictures over several packets.
    Child ff({"ffmpeg",
              "-hide_banner",
              "-nostdin",
              "-loglevel",
              "error",
              "-re",
              "-f",
              "lavfi",
              "-i",
              "testsrc=size=352x288:rate=25",
              "-frames:v",
              "12",
              "-c:v",
              "mjpeg",
              "-pix_fmt",
              "yuvj420p",
              "-huffman",
              "default",
              "-f",
              "rtp",
              "rtp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1200"},
             dir + "/ffmpeg.log");
    receive(rx, log, 12);
    ff.wait(10);
    ASSERT_EQ(log.frames.size(), 12u) << run_output("cat " + dir + "/ffmpeg.log");
    std::string all = dir + "/all.mjpeg";
    std::ofstream f(all, std::ios::binary);
    for (const Frame &fr : log.frames) {
        kuvo_frame_hdr h = header_of(fr.data);
        EXPECT_EQ(h.width, 352);
        EXPECT_EQ(h.height, 288);
        EXPECT_EQ(h.logo_mark[0], 0); // type 1, 4:2:0
        f.write(reinterpret_cast<const char *>(fr.data.data() + 36),
                static_cast<std::streamsize>(fr.data.size() - 36));
    }
    // Closed by hand so that buffered bytes reach the file before ffprobe reads it.
    f.close();
    EXPECT_EQ(ffprobe_frames(all, "mjpeg"), 12);
    // A damaged picture may still count as a frame, so a second decode must also print nothing;
    // FFmpeg writes its messages to stderr, hence 2>&1.
    std::string errors = run_output("ffmpeg -v error -f mjpeg -i " + all + " -f null - 2>&1");
    EXPECT_EQ(errors, "");
    run_output("rm -rf " + dir);
}

TEST(JpegToFfmpeg, SentFramesDecode)
{
    std::string dir = temp_dir();
    run_output("ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=25 -frames:v 10 -c:v mjpeg "
               "-pix_fmt yuvj420p -huffman default -force_duplicated_matrix 1 " +
               dir + "/in%02d.jpg");
    uint16_t port = free_even_port();
    std::string sdp = write_sdp(dir, port, "26\r\na=rtpmap:26 JPEG/90000");
    Child ff({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-protocol_whitelist",
              "file,udp,rtp", "-analyzeduration", "500000", "-i", sdp, "-c", "copy", "-frames:v",
              "30", "-f", "mjpeg", "-y", dir + "/out.mjpeg"},
             dir + "/ffmpeg.log");
    ASSERT_TRUE(wait_bound(port));
    Sending tx(2, 26, port);
    // Thirty frames: enough for FFmpeg to find the stream's parameters.
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        // The ten files are used in turn: i = 11 gives in01.jpg again, i = 30 gives in10.jpg.
        snprintf(name, sizeof name, "/in%02d.jpg", (i - 1) % 10 + 1);
        Bytes jpeg = read_file(dir + name);
        ASSERT_FALSE(jpeg.empty());
        // Thirty pictures nearly fill FFmpeg's 768 KiB receive buffer: each
        // goes once FFmpeg has read the one before.
        ASSERT_TRUE(wait_udp_read(port)) << "ffmpeg stopped reading before frame " << i;
        EXPECT_EQ(tx.s.SendFrame(1, jpeg.data(), static_cast<int>(jpeg.size()),
                                 static_cast<uint32_t>(3600 * i), 0, 0, 1),
                  0);
    }
    if (!ff.wait(10))
        ff.stop();
    EXPECT_EQ(ffprobe_frames(dir + "/out.mjpeg", "mjpeg"), 30)
        << run_output("cat " + dir + "/ffmpeg.log");
    run_output("rm -rf " + dir);
}

TEST(PcmuFromFfmpeg, PayloadType0ArrivesInBatches)
{
    std::string dir = temp_dir();
    std::string ulaw = media_dir() + "/ch0.ulaw";
    Bytes source = read_file(ulaw);
    ASSERT_GE(source.size(), 2848u);
    CAudioRtpSession rx;
    SinkLog log;
    uint16_t port = free_even_port();
    ASSERT_EQ(rx.Create(port, jrtplib::RTPSession::ModeUdp, nullptr, nullptr), 0);
    rx.SetStreamType(4);
    rx.SetPayloadType(0);
    rx.SetSink(nullptr, SinkLog::sink, &log);
    // Raw mu-law has no header, so format, rate and channels are given. -re sends 8000 bytes a
    // second; receive() stops after 20 s, which limits the clip to about 160000 bytes.
    Child ff({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "mulaw",
              "-ar", "8000", "-ac", "1", "-i", ulaw, "-c:a", "copy", "-f", "rtp",
              "rtp://127.0.0.1:" + std::to_string(port)},
             dir + "/ffmpeg.log");
    // A batch carries 8 blocks of 320 sound bytes. A remainder is not waited for: 6000 bytes count
    // as 2 batches, with 880 left over.
    size_t batches = source.size() / 2560;
    receive(rx, log, batches);
    ff.wait(10);
    ASSERT_EQ(log.frames.size(), batches) << run_output("cat " + dir + "/ffmpeg.log");
    Bytes got;
    for (const Frame &b : log.frames) {
        ASSERT_EQ(b.data.size(), 2848u);
        EXPECT_EQ(b.code, 4);
        // Each block is 356 bytes, a 36-byte header and 320 of sound, and the headers are dropped:
        // block 1 gives bytes 392 to 711.
        for (int i = 0; i < 8; ++i)
            got.insert(got.end(), b.data.begin() + 356 * i + 36, b.data.begin() + 356 * (i + 1));
    }
    EXPECT_EQ(got, Bytes(source.begin(), source.begin() + static_cast<long>(got.size())));
    run_output("rm -rf " + dir);
}

} // namespace
