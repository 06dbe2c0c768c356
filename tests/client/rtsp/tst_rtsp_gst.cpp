// Conversations with GStreamer's RTSP server serving the stand-in's clips.
#include "rtsp_test_events.h"

#include "client/rtsp/CRtspClient.h"
#include <client/common/kuvo_frame_hdr.h>

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

namespace {

using Nals = std::vector<std::vector<uint8_t>>;

// The NAL units of an Annex B stream (3- or 4-byte start codes), without
// access unit delimiters, which RTP payloaders need not carry.
Nals nal_units(const uint8_t *p, size_t n, bool h265)
{
    Nals out;
    size_t i = 0, start = SIZE_MAX;
    // Ends the unit that began at start. Until the first start code is found start is SIZE_MAX,
    // and whatever lies in front of that code is dropped.
    auto flush = [&](size_t end) {
        if (start == SIZE_MAX)
            return;
        // A NAL unit doesn't end in a zero byte, so zeros here are padding or the first byte of a
        // following 00 00 00 01, which the search for 00 00 01 leaves on this side.
        while (end > start && p[end - 1] == 0)
            --end;
        int type = h265 ? (p[start] >> 1) & 0x3F : p[start] & 0x1F;
        if (end > start && type != (h265 ? 35 : 9))
            out.emplace_back(p + start, p + end);
    };
    while (i + 3 <= n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            flush(i);
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    // No start code follows the last unit, so the end of the buffer closes it.
    flush(n);
    return out;
}

// The clip's access units, split at its delimiters.
std::vector<Nals> access_units(const QByteArray &file, bool h265)
{
    std::vector<Nals> aus;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(file.constData());
    size_t n = static_cast<size_t>(file.size());
    size_t au = 0;
    for (size_t i = 0; i + 4 <= n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            // H.264 keeps the type in the low five bits of the first byte, H.265 in the six bits
            // above the lowest one. An H.265 byte 0x46 gives 0x23, which is 35, the access unit
            // delimiter; in H.264 the delimiter is type 9.
            int type = h265 ? (p[i + 3] >> 1) & 0x3F : p[i + 3] & 0x1F;
            // A delimiter at the very start cuts nothing, as i equals au there. Behind a 4-byte
            // start code it is found at i = 1, which cuts off a first piece of one zero byte.
            if (type == (h265 ? 35 : 9) && i > au) {
                aus.push_back(nal_units(p + au, i - au, h265));
                au = i;
            }
        }
    }
    aus.push_back(nal_units(p + au, n - au, h265));
    // Removes the empty list that such a leading zero byte produces; otherwise the source would
    // count one access unit more than the client can deliver.
    if (!aus.empty() && aus.front().empty())
        aus.erase(aus.begin());
    return aus;
}

// Milliseconds, the bound for one wait in a conversation and for the server's end.
constexpr int kWait = 15000;
// How long the server may take to name its port: Python, GStreamer's
// bindings and the clip's remux cost about 0.35 s of CPU, which a loaded
// machine stretched past 15 s. The bound only ends the wait for a server
// that hangs; one that exits ends it at once.
constexpr int kStart = 120000;

// A file that can't be opened gives an empty array, which leads to no access units and stops the
// frame test at its check for more than 10.
QByteArray test_support_read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixture script with its arguments, on the system's Python (the one
// with GStreamer's bindings).
class GstServer
{
public:
    // Blocks until the script names its port, exits or kStart runs out. In the last two cases
    // Port() stays 0, which converse() checks before it goes on.
    explicit GstServer(const QStringList &args)
    {
        m_proc.setProgram("/usr/bin/python3");
        m_proc.setArguments(QStringList{RTSP_SERVER_SCRIPT} + args);
        // Keeps error output away from the lines that ReadLines() parses, so that Errors() can
        // show it separately.
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(kStart))
            return;
        QElapsedTimer t;
        t.start();
        while (m_port == 0 && m_proc.state() == QProcess::Running && t.elapsed() < kStart) {
            // A line that is already buffered is read at once, since waitForReadyRead() waits for
            // new data.
            if (!m_proc.canReadLine())
                m_proc.waitForReadyRead(100);
            ReadLines();
        }
    }
    ~GstServer()
    {
        m_proc.kill();
        m_proc.waitForFinished(kWait);
    }

    int Port() const { return m_port; }

    // True once the server reported that request.
    bool WaitForRequest(const QString &method, int timeout_ms)
    {
        QElapsedTimer t;
        t.start();
        // Reported requests stay in the list, so one that came earlier is found without waiting.
        // Calls in a row therefore don't prove the order of the requests.
        while (!m_requests.contains(method)) {
            if (t.elapsed() > timeout_ms || m_proc.state() != QProcess::Running)
                return false;
            m_proc.waitForReadyRead(100);
            ReadLines();
        }
        return true;
    }

    // Counts the lines read so far and reads none itself, so call it after a WaitForRequest() for
    // something later in the conversation.
    int Count(const QString &method) const { return m_requests.count(method); }

    // Takes the text out of the process's buffer; a second call returns just what came since.
    QString Errors() { return QString::fromUtf8(m_proc.readAllStandardError()); }

private:
    void ReadLines()
    {
        // Only whole lines are taken. Half a line stays buffered until the rest arrives.
        while (m_proc.canReadLine()) {
            QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
            // "PORT 8554" gives 8554 and "REQUEST SETUP" gives "SETUP". Text that isn't a number
            // gives 0, the same as no port yet.
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
            else if (line.startsWith("REQUEST "))
                m_requests << line.mid(8);
        }
    }

    QProcess m_proc;
    int m_port = 0;
    QStringList m_requests;
};

struct GstCase
{
    const char *name;
    const char *codec;
    int transport;
    const char *auth;
    const char *password; // the client's
    int reason;           // 0: plays
    bool aggregate = false;
    // Handed to the client as they are; the RTSP_OPEN_BACKCHANNEL bit also makes the server start
    // with a back channel.
    int flags = 0;  // open flags
    int setups = 1; // SETUP requests the server should see
};

// One client through OPTIONS, DESCRIBE, SETUP and PLAY to the TEARDOWN the
// server sees; the frames it received stay in events.
void converse(const GstCase &c, RtspTestEvents &events, size_t frames)
{
    QString media = QString(RTSP_MEDIA_DIR) + "/ch0_main." + c.codec;
    QStringList args{"--media", media,    "--codec", c.codec,      "--auth",
                     c.auth,    "--user", "admin",   "--password", "secret"};
    if (c.aggregate)
        args << "--aggregate";
    if (c.flags & RTSP_OPEN_BACKCHANNEL)
        args << "--backchannel";
    // Declared before the client, so the client is destroyed first, while the server still runs.
    GstServer server(args);
    // A failed ASSERT leaves converse() but not the test that called it, which is why the frame
    // test checks the number of frames again for itself.
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();

    CRtspClient client;
    client.SetHandle(0x100);
    client.SetOpenFlags(c.flags);
    // Set before Start(), so that the first events already reach the test.
    client.SetCallback(&RtspTestEvents::Callback, &events);
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/stream";
    ASSERT_EQ(client.Open(url.c_str(), c.transport, "admin", c.password), 0);
    ASSERT_EQ(client.Start(), 0);
    // A refused client ends on its own, so the reason has to arrive before Stop() is called. These
    // rows return here because the PLAY awaited below would not come.
    if (c.reason) {
        EXPECT_EQ(events.WaitEvent(RTSP_EVENT_ENDED, kWait), c.reason);
        client.Stop();
        return;
    }
    EXPECT_TRUE(server.WaitForRequest("OPTIONS", kWait));
    EXPECT_TRUE(server.WaitForRequest("DESCRIBE", kWait));
    EXPECT_TRUE(server.WaitForRequest("SETUP", kWait));
    ASSERT_TRUE(server.WaitForRequest("PLAY", kWait));
    ASSERT_TRUE(testing_wait([&] { return client.Playing(); }, kWait));
    // SETUP requests come before PLAY and the report lines are read in order, so the count is
    // complete by now.
    EXPECT_EQ(server.Count("SETUP"), c.setups);
    EXPECT_EQ(client.Media(CRtspClient::MEDIUM_VIDEO).stream_type,
              std::string(c.codec) == "h264" ? RTSP_STREAM_H264 : RTSP_STREAM_H265);
    EXPECT_TRUE(events.WaitFrames(frames, kWait)) << "frames: " << events.frames.size();
    // Stop() is what brings about the TEARDOWN, and an end asked for in this way is reported with
    // reason 0.
    client.Stop();
    EXPECT_TRUE(server.WaitForRequest("TEARDOWN", kWait));
    EXPECT_EQ(events.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
}

class RtspGstConversation : public testing::TestWithParam<GstCase>
{
};

TEST_P(RtspGstConversation, SetsUpPlaysAndTearsDown)
{
    RtspTestEvents events;
    events.keepFrames = false;
    converse(GetParam(), events, 5);
}

// Rows that leave out the last fields expect one SETUP and no flags. The two back channel rows
// expect three SETUP requests.
const GstCase kGst[] = {
    {"H264TcpNoAuth", "h264", RTSP_TRANSPORT_TCP, "none", "secret", 0},
    {"H264UdpNoAuth", "h264", RTSP_TRANSPORT_UDP, "none", "secret", 0},
    {"H265TcpBasic", "h265", RTSP_TRANSPORT_TCP, "basic", "secret", 0},
    {"H265UdpDigest", "h265", RTSP_TRANSPORT_UDP, "digest", "secret", 0},
    {"H264TcpDigest", "h264", RTSP_TRANSPORT_TCP, "digest", "secret", 0},
    {"H264UdpBasic", "h264", RTSP_TRANSPORT_UDP, "basic", "secret", 0},
    {"WrongPasswordDigest", "h264", RTSP_TRANSPORT_TCP, "digest", "wrong", RTSP_REASON_REFUSED},
    {"WrongPasswordBasic", "h264", RTSP_TRANSPORT_TCP, "basic", "wrong", RTSP_REASON_REFUSED},
    {"OnvifBackChannelTcpDigest", "h264", RTSP_TRANSPORT_TCP, "digest", "secret", 0, false, 0x240,
     3},
    {"OnvifBackChannelUdp", "h264", RTSP_TRANSPORT_UDP, "none", "secret", 0, false, 0x240, 3},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspGstConversation, testing::ValuesIn(kGst),
                         [](const auto &info) { return std::string(info.param.name); });

class RtspGstFrames : public testing::TestWithParam<GstCase>
{
};

// Over TCP nothing is lost: every access unit of the clip arrives as one
// frame with its NAL units behind 00 00 00 01.
TEST_P(RtspGstFrames, DeliversEveryAccessUnitByteIdentical)
{
    const GstCase &c = GetParam();
    bool h265 = std::string(c.codec) == "h265";
    std::vector<Nals> source =
        access_units(test_support_read(QString(RTSP_MEDIA_DIR) + "/ch0_main." + c.codec), h265);
    ASSERT_GT(source.size(), 10u);
    RtspTestEvents events;
    converse(c, events, source.size());
    std::lock_guard<std::mutex> lock(events.mutex);
    // The loop below indexes both lists with the same i, so a missing or extra frame has to end
    // the test here.
    ASSERT_EQ(events.frames.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto &f = events.frames[i];
        ASSERT_GE(f.bytes.size(), KUVO_FRAME_HDR_SIZE);
        const auto *hdr = reinterpret_cast<const kuvo_frame_hdr *>(f.bytes.data());
        EXPECT_EQ(hdr->start_code, KUVO_FRAME_STARTCODE);
        EXPECT_EQ(hdr->frame_len + KUVO_FRAME_HDR_SIZE, f.bytes.size());
        EXPECT_EQ(hdr->codec_id, h265 ? KUVO_CODEC_H265 : KUVO_CODEC_H264);
        // Holds for clips with a key frame at every 25th picture: frames 0, 25, 50 and so on.
        EXPECT_EQ(hdr->frame_type, i % 25 == 0 ? KUVO_FRAME_I : KUVO_FRAME_P);
        EXPECT_EQ(f.value, static_cast<int>(hdr->frame_type));
        if (i > 0) {
            const auto *prev =
                reinterpret_cast<const kuvo_frame_hdr *>(events.frames[i - 1].bytes.data());
            EXPECT_EQ(hdr->frame_no, prev->frame_no + 1);
            // On the 90 kHz clock of RTP video 3600 ticks are 1/25 s, so the clip must run at 25
            // pictures a second.
            EXPECT_EQ(hdr->timestamp - prev->timestamp, 3600u);
        }
        // Both sides go through nal_units(), which drops start codes and delimiters, so the
        // comparison covers the units and not the length of the start codes.
        Nals got = nal_units(f.bytes.data() + KUVO_FRAME_HDR_SIZE,
                             f.bytes.size() - KUVO_FRAME_HDR_SIZE, h265);
        // Serves the failure message alone: a unit of type 7 with 25 bytes becomes "7/25". Reading
        // u[0] is fine because nal_units() keeps no empty unit.
        auto types = [&](const Nals &l) {
            std::string t;
            for (const auto &u : l)
                t += std::to_string(h265 ? (u[0] >> 1) & 0x3F : u[0] & 0x1F) + "/" +
                     std::to_string(u.size()) + " ";
            return t;
        };
        // Comparing inside EXPECT_TRUE keeps the test from printing whole frames byte by byte; the
        // type list tells enough.
        EXPECT_TRUE(got == source[i]) << "got " << types(got) << "source " << types(source[i]);
    }
}

// The aggregated rows start the server with --aggregate and still expect the same units, so
// packing several into one RTP packet must not show in the frames.
const GstCase kGstFrames[] = {
    {"H264", "h264", RTSP_TRANSPORT_TCP, "none", "secret", 0},
    {"H265", "h265", RTSP_TRANSPORT_TCP, "none", "secret", 0},
    {"H264Aggregated", "h264", RTSP_TRANSPORT_TCP, "none", "secret", 0, true},
    {"H265Aggregated", "h265", RTSP_TRANSPORT_TCP, "none", "secret", 0, true},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspGstFrames, testing::ValuesIn(kGstFrames),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
