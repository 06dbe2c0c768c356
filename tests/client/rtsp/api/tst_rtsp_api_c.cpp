// The plain C caller (rtsp_api_check) against GStreamer's RTSP server, once
// per callback style and transport.
#include "api_peers.h"

#include "support/test_support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the C program as a child process and judges it by its exit code, with its output as the
// failure message. The table test starts a fresh GStreamer server for each row and passes its
// address, the transport, the callback style and a count of 10 pictures. The multicast test
// instead hands the recorder and the C program to a script that runs in a network namespace of its
// own.
struct CCase
{
    const char *name;
    const char *codec;
    int transport;
    const char *style;
};

class RtspApiFromC : public testing::TestWithParam<CCase>
{
};

TEST_P(RtspApiFromC, OpensReceivesAndCloses)
{
    const CCase &c = GetParam();
    GstPeer server(media_clip(c.codec), c.codec);
    // The port stays 0 when the server did not name one, and the child would then have nothing to
    // connect to.
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(RTSP_API_CHECK,
                {QString::fromLatin1(server.Url()), QString::number(c.transport), c.style, "10"});
    // Leaves room for the child's own waits, up to 20 s for pictures and 10 s for the end.
    ASSERT_TRUE(check.waitForFinished(60000));
    QByteArray out = check.readAll();
    // Checked apart from the code, since an exit code says nothing after a crash.
    EXPECT_EQ(check.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(check.exitCode(), 0) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, RtspApiFromC,
                         testing::Values(CCase{"H264UdpPlain", "h264", 1, "plain"},
                                         CCase{"H264TcpEx", "h264", 3, "ex"},
                                         CCase{"H264UdpV2", "h264", 1, "v2"},
                                         CCase{"H264TcpV2Own", "h264", 3, "v2own"},
                                         CCase{"H265TcpPlain", "h265", 3, "plain"},
                                         CCase{"H265UdpV2Own", "h265", 1, "v2own"}),
                         [](const testing::TestParamInfo<CCase> &i) { return i.param.name; });

TEST(RtspApiFromC, ReceivesTheMulticastFormInsideAPrivateNetwork)
{
    QTemporaryDir dir;
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start("unshare",
                {"-rn", "sh", MULTICAST_SCRIPT, test_support::program_path("lumi_recorder"),
                 RTSP_API_CHECK, dir.path()});
    if (!check.waitForFinished(60000)) {
        // SIGTERM, so the script ends its recorder too.
        check.terminate();
        // Gives the script time to end by itself; the QProcess destructor kills what still runs.
        check.waitForFinished(5000);
        FAIL() << "no answer: " << check.readAll().toStdString();
    }
    QByteArray out = check.readAll();
    EXPECT_EQ(check.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(check.exitCode(), 0) << out.toStdString();
}

} // namespace
