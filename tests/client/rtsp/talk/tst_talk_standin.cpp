// Talk against the stand-in recorder program: the talk URL's DESCRIBE with
// the back-channel tag, the back channel's SETUP on interleaved 6-7, PLAY,
// TEARDOWN, and on its back channel the file source's samples, each one as
// G.711 u-law carries it, for the whole talk.
#include "pulse_daemon.h"
#include "talk_fixture.h"

#include <client/common/device_login.h>
#include <client/common/kuvo_frame_hdr.h>
#include <client/device/slink.h>
#include <client/rtsp/rtsp_talking.h>
#include <platform/sound/g711.h>
#include <platform/sound/pcm_capture_file.h>

#include <support/test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::atomic<int> g_camera_blocks{0};
std::atomic<int> g_camera_other{0};

void count_camera_sound(const kuvo_frame_hdr *frame)
{
    if (frame->frame_type == KUVO_FRAME_AUDIO)
        ++g_camera_blocks;
    else
        ++g_camera_other;
}

class TalkStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        talk_dir = dir.filePath("talk");
        QDir().mkpath(talk_dir);
        requests_path = dir.filePath("requests.txt");
        recorder.setProgram(test_support::program_path("lumi_recorder"));
        recorder.setArguments({"--port", "0", "--channels", "4", "--api-port=0", "--rtsp-port", "0",
                               "--rtsp-talk-dir", talk_dir, "--rtsp-requests", requests_path});
        recorder.setProcessChannelMode(QProcess::SeparateChannels);
        recorder.start();
        ASSERT_TRUE(recorder.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while ((rtsp_port == 0 || api_port == 0) && t.elapsed() < 20000 &&
               recorder.state() == QProcess::Running) {
            recorder.waitForReadyRead(100);
            out += recorder.readAllStandardOutput();
            const QRegularExpressionMatch rtsp =
                QRegularExpression("RTSP on [^:]+:(\\d+)").match(QString::fromUtf8(out));
            if (rtsp.hasMatch())
                rtsp_port = rtsp.captured(1).toInt();
            const QRegularExpressionMatch api =
                QRegularExpression("recorder api port (\\d+)").match(QString::fromUtf8(out));
            if (api.hasMatch())
                api_port = api.captured(1).toInt();
        }
        ASSERT_NE(rtsp_port, 0) << out.toStdString()
                                << recorder.readAllStandardError().toStdString();
        ASSERT_NE(api_port, 0) << out.toStdString();

        device_login_info login;
        login.UserName = "admin";
        login.Password = "admin";
        login.DeviceIp = QHostAddress(QHostAddress::LocalHost);
        login.HttpPort = api_port;
        login.RtspPort = rtsp_port;
        login.ChnNum = 4;
        login.SupportTalking = true;
        device_login::set(login);
        ASSERT_TRUE(slink::instance()->poll_once());

        // Three seconds of a gliding tone: no shift of the received samples
        // against the source but the right one matches them.
        for (int i = 0; i < 24000; ++i) {
            const double f = 300.0 + 500.0 * i / 24000;
            source.push_back(int16_t(std::lround(9000 * std::sin(2 * M_PI * f * i / 8000))));
        }
        source_path = dir.filePath("source.raw");
        QFile f(source_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(source.data()), qint64(source.size() * 2));
        g_camera_blocks = 0;
        g_camera_other = 0;
        rtsp_talking::set_audio_sink(&count_camera_sound);
    }

    void TearDown() override
    {
        rtsp_talking::set_audio_sink(nullptr);
        recorder.kill();
        recorder.waitForFinished(10000);
    }

    std::vector<int16_t> received() const
    {
        std::vector<int16_t> s;
        const QStringList files = QDir(talk_dir).entryList({"talk-*-ch01.s16"}, QDir::Files);
        if (files.size() != 1)
            return s;
        const QByteArray b = test_support::read_file(QDir(talk_dir).filePath(files[0]));
        s.resize(size_t(b.size() / 2));
        // An empty vector's data() may be null, which memcpy must never get.
        if (!s.empty())
            std::memcpy(s.data(), b.constData(), s.size() * 2);
        return s;
    }

    QTemporaryDir dir;
    QString talk_dir;
    QString requests_path;
    QString source_path;
    std::vector<int16_t> source;
    QProcess recorder;
    int rtsp_port = 0;
    int api_port = 0;
};

double capture_frequency(const std::vector<int16_t> &s)
{
    long first = -1, last = -1, count = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++count;
        }
    return count < 2 ? 0 : double(count - 1) * 8000.0 / double(last - first);
}

int longest_quiet(const std::vector<int16_t> &s)
{
    int run = 0, longest = 0;
    for (int16_t v : s) {
        run = std::abs(int(v)) < 300 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Sound goes out from the answer to PLAY on: what is captured while the
// session is set up has nowhere to go. A talk's time is counted from the
// stand-in's receipt of PLAY, which it records before it answers.
bool spin_until_play(const QString &requests_path)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (test_support::read_file(requests_path).contains("PLAY rtsp://"))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

TEST_F(TalkStandIn, BackChannelCarriesEverySampleOfTheTalk)
{
    const std::string path = source_path.toStdString();
    rtsp_talking talk([path] { return std::make_unique<sound::pcm_capture_file>(path); });
    ASSERT_TRUE(talk.start(0));
    ASSERT_TRUE(spin_until_play(requests_path));
    QElapsedTimer clock;
    clock.start();
    spin(8000);
    talk.stop();
    const double seconds = double(clock.elapsed()) / 1000.0;
    spin(500);

    const QString requests = QString::fromUtf8(test_support::read_file(requests_path));
    EXPECT_TRUE(requests.contains(QRegularExpression(
        "DESCRIBE rtsp://127\\.0\\.0\\.1:\\d+/audioback/ch_01/type_g711u RTSP/1\\.0\\r\\n"
        "(?:[^\\r]+\\r\\n)*Require: www\\.onvif\\.org/ver20/backchannel\\r\\n")))
        << requests.toStdString();
    EXPECT_TRUE(requests.contains(
        QRegularExpression("SETUP [^\\r]+ RTSP/1\\.0\\r\\n(?:[^\\r]+\\r\\n)*Transport: "
                           "RTP/AVP/TCP;unicast;interleaved=6-7")))
        << requests.toStdString();
    EXPECT_TRUE(requests.contains("PLAY rtsp://"));
    EXPECT_TRUE(requests.contains("TEARDOWN rtsp://"));

    const std::vector<int16_t> got = received();
    ASSERT_GT(got.size(), 8000u) << "no back-channel samples";
    // What u-law makes of each source sample.
    std::vector<int16_t> coded(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        coded[i] = sound::ulaw_to_linear(sound::linear_to_ulaw(source[i]));
    // One alignment for the whole talk: the source offset of the first
    // received sample, found by cross-correlation over one second.
    size_t best = 0;
    double best_score = -1e300;
    for (size_t off = 0; off < coded.size(); ++off) {
        double score = 0;
        for (size_t i = 0; i < 8000; ++i)
            score += double(got[i]) * double(coded[(off + i) % coded.size()]);
        if (score > best_score) {
            best_score = score;
            best = off;
        }
    }
    // Blocks of 320 from the capture's start: the offset is a whole block.
    EXPECT_EQ(best % 320, 0u);
    size_t mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != coded[(best + i) % coded.size()])
            ++mismatches;
    EXPECT_EQ(mismatches, 0u) << "of " << got.size();
    // The whole talk from PLAY on, less the part block at the stop.
    EXPECT_NEAR(double(got.size()), seconds * 8000, seconds * 8000 * 0.02);

    EXPECT_GT(g_camera_blocks.load(), 100);
    EXPECT_EQ(g_camera_other.load(), 0);
}

// The real capture path: ALSA's "pulse" device, chosen by the program's
// switch, reading the monitor of a private PulseAudio daemon's null sink
// into which a tone plays.
TEST_F(TalkStandIn, MicrophoneThroughAlsaKeepsItsToneWithoutGaps)
{
    if (!pulse_daemon::available())
        GTEST_SKIP() << "pulseaudio and paplay are not installed (scripts/install-deps.sh)";
    pulse_daemon pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    std::vector<int16_t> tone(8000 * 30);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(9000 * std::sin(2 * M_PI * 500.0 * double(i) / 8000)));
    ASSERT_TRUE(pulse.play(tone));
    // The player's stream takes a moment to run; the monitor is silent until.
    spin(2500);

    qputenv("LUMI_CAPTURE_DEVICE", "pulse");
    rtsp_talking talk;
    const bool started = talk.start(0);
    qunsetenv("LUMI_CAPTURE_DEVICE");
    ASSERT_TRUE(started);
    // The talk's time starts once the capture runs and the session plays:
    // the device's opening (a third of a second under ThreadSanitizer) and
    // the session's set-up carry no samples.
    ASSERT_TRUE(spin_until_play(requests_path));
    QElapsedTimer clock;
    clock.start();
    // Long enough that the device's own latency (what is still on its way
    // at the stop) stays well inside 2% of the talk.
    spin(12000);
    talk.stop();
    const double seconds = double(clock.elapsed()) / 1000.0;
    spin(500);

    std::vector<int16_t> got = received();
    ASSERT_GT(got.size(), 16000u) << "no back-channel samples";
    size_t start = 0;
    while (start < got.size() && std::abs(int(got[start])) < 1000)
        ++start;
    ASSERT_LT(start, 4000u) << "the tone came late";
    const std::vector<int16_t> tonepart(got.begin() + long(start), got.end());
    EXPECT_NEAR(capture_frequency(tonepart), 500.0, 5.0);
    EXPECT_LT(longest_quiet(tonepart), 10);
    EXPECT_NEAR(double(got.size()), seconds * 8000, seconds * 8000 * 0.02);
}

} // namespace
