// Conversations with GStreamer's RTSP server serving the stand-in's clips.
#include "rtsp_test_events.h"

#include "client/device/kuvo_frame_hdr.h"
#include "client/rtsp/CRtspClient.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kWait = 15000;

// The fixture script with its arguments, on the system's Python (the one
// with GStreamer's bindings).
class GstServer
{
public:
    explicit GstServer(const QStringList &args)
    {
        m_proc.setProgram("/usr/bin/python3");
        m_proc.setArguments(QStringList{RTSP_SERVER_SCRIPT} + args);
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(kWait))
            return;
        while (m_port == 0 && m_proc.state() == QProcess::Running) {
            if (!m_proc.canReadLine() && !m_proc.waitForReadyRead(kWait))
                break;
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
        while (!m_requests.contains(method)) {
            if (t.elapsed() > timeout_ms || m_proc.state() != QProcess::Running)
                return false;
            m_proc.waitForReadyRead(100);
            ReadLines();
        }
        return true;
    }

    QString Errors() { return QString::fromUtf8(m_proc.readAllStandardError()); }

private:
    void ReadLines()
    {
        while (m_proc.canReadLine()) {
            QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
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
};

class RtspGstConversation : public testing::TestWithParam<GstCase>
{
};

TEST_P(RtspGstConversation, SetsUpPlaysAndTearsDown)
{
    const GstCase &c = GetParam();
    QString media = QString(RTSP_MEDIA_DIR) + "/ch0_main." + c.codec;
    GstServer server({"--media", media, "--codec", c.codec, "--auth", c.auth, "--user", "admin",
                      "--password", "secret"});
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();

    RtspTestEvents events;
    events.keepFrames = false;
    CRtspClient client;
    client.SetHandle(0x100);
    client.SetCallback(&RtspTestEvents::Callback, &events);
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/stream";
    ASSERT_EQ(client.Open(url.c_str(), c.transport, "admin", c.password), 0);
    ASSERT_EQ(client.Start(), 0);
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
    EXPECT_EQ(client.Media(CRtspClient::MEDIUM_VIDEO).stream_type,
              std::string(c.codec) == "h264" ? RTSP_STREAM_H264 : RTSP_STREAM_H265);
    EXPECT_TRUE(events.WaitFrames(5, kWait)) << "no frames";
    client.Stop();
    EXPECT_TRUE(server.WaitForRequest("TEARDOWN", kWait));
    EXPECT_EQ(events.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
}

const GstCase kGst[] = {
    {"H264TcpNoAuth", "h264", RTSP_TRANSPORT_TCP, "none", "secret", 0},
    {"H264UdpNoAuth", "h264", RTSP_TRANSPORT_UDP, "none", "secret", 0},
    {"H265TcpBasic", "h265", RTSP_TRANSPORT_TCP, "basic", "secret", 0},
    {"H265UdpDigest", "h265", RTSP_TRANSPORT_UDP, "digest", "secret", 0},
    {"H264TcpDigest", "h264", RTSP_TRANSPORT_TCP, "digest", "secret", 0},
    {"H264UdpBasic", "h264", RTSP_TRANSPORT_UDP, "basic", "secret", 0},
    {"WrongPasswordDigest", "h264", RTSP_TRANSPORT_TCP, "digest", "wrong", RTSP_REASON_REFUSED},
    {"WrongPasswordBasic", "h264", RTSP_TRANSPORT_TCP, "basic", "wrong", RTSP_REASON_REFUSED},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspGstConversation, testing::ValuesIn(kGst),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
