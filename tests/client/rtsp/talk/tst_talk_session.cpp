// Talk sessions against GStreamer's ONVIF RTSP server: the back channel
// carries the captured tone, the camera's sound plays, the start rules read
// the stand-in API's channel list, and a session that breaks stops the talk.
#include "onvif_talk_server.h"
#include "pulse_daemon.h"
#include "talk_fixture.h"

#include <client/common/device_login.h>
#include <client/common/kuvo_frame_hdr.h>
#include <client/device/slink.h>
#include <client/rtsp/rtsp_talking.h>
#include <platform/sound/g711.h>
#include <platform/sound/pcm_capture_file.h>

#include <recorder_api_server.h>
#include <recorder_api_thread.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kToneHz = 500.0;

std::atomic<int> g_camera_blocks{0};
std::atomic<int> g_camera_video{0};

void count_camera_sound(const kuvo_frame_hdr *frame)
{
    if (frame->frame_type == KUVO_FRAME_AUDIO)
        ++g_camera_blocks;
    else
        ++g_camera_video;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool spin_until(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Rising zero crossings per second over whole periods.
double frequency(const std::vector<int16_t> &s)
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

// Share of the 40 ms windows (whole periods of the tone) that hold the tone
// at its level: the least-squares sine of each window within 5% of the
// source's amplitude and what the sine leaves under 10% of it. Bytes coded in
// one law and decoded in the other fail it.
// The least-squares sine of the tone over one 40 ms window at at: its level
// and the root mean square of what it leaves.
struct window_fit
{
    double level;
    double rest;
};
constexpr int kWindow = 320;
window_fit fit_window(const std::vector<int16_t> &s, size_t at)
{
    double si = 0, co = 0;
    for (int i = 0; i < kWindow; ++i) {
        const double w = 2 * M_PI * kToneHz * i / 8000;
        si += s[at + i] * std::sin(w);
        co += s[at + i] * std::cos(w);
    }
    const double a = 2 * si / kWindow, b = 2 * co / kWindow;
    double rest = 0;
    for (int i = 0; i < kWindow; ++i) {
        const double w = 2 * M_PI * kToneHz * i / 8000;
        const double d = s[at + i] - a * std::sin(w) - b * std::cos(w);
        rest += d * d;
    }
    return {std::hypot(a, b), std::sqrt(rest / kWindow)};
}

double tone_windows(const std::vector<int16_t> &s, double amplitude)
{
    int good = 0, windows = 0;
    for (size_t at = 0; at + kWindow <= s.size(); at += kWindow, ++windows) {
        const window_fit f = fit_window(s, at);
        if (std::abs(f.level - amplitude) < amplitude * 0.05 && f.rest < amplitude * 0.1)
            ++good;
    }
    return windows == 0 ? 0 : double(good) / windows;
}

// Seconds of the 40 ms windows that hold the tone at some level: the
// least-squares sine of the window above 1000 and what it leaves under 10%
// of that.
double tone_seconds(const std::vector<int16_t> &s)
{
    int good = 0;
    for (size_t at = 0; at + kWindow <= s.size(); at += kWindow) {
        const window_fit f = fit_window(s, at);
        if (f.level > 1000 && f.rest < f.level * 0.1)
            ++good;
    }
    return good * double(kWindow) / 8000;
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

constexpr double kToneAmplitude = 8000;

class TalkSession : public ::testing::Test
{
protected:
    // The G.711 law of the server's back channel.
    virtual QString law() const { return "pcmu"; }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        recorder_api_options o;
        o.channels = 5;
        o.channel_settings = {{0, 25, 2}, {1, 26, 2}, {2, 27, 2}, {3, 25, 0}, {4, 0, 2}};
        ASSERT_TRUE(api.start(o));
        out_path = dir.filePath("backchannel.raw");
        server.reset(new onvif_talk_server(out_path, 440.0, law()));
        ASSERT_NE(server->port(), 0) << server->errors().toStdString();

        device_login_info login;
        login.UserName = "admin";
        login.Password = "admin";
        login.DeviceIp = QHostAddress(QHostAddress::LocalHost);
        login.HttpPort = api.port();
        login.RtspPort = server->port();
        login.ChnNum = 8;
        login.SupportTalking = true;
        device_login::set(login);
        ASSERT_TRUE(slink::instance()->poll_once());

        // One second of the tone holds whole periods, so the loop is seamless.
        tone_path = dir.filePath("tone.raw");
        QFile f(tone_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 8000; ++i) {
            const int16_t v =
                int16_t(std::lround(kToneAmplitude * std::sin(2 * M_PI * kToneHz * i / 8000)));
            f.write(reinterpret_cast<const char *>(&v), 2);
        }
        g_camera_blocks = 0;
        g_camera_video = 0;
        rtsp_talking::set_audio_sink(&count_camera_sound);
    }

    void TearDown() override
    {
        rtsp_talking::set_audio_sink(nullptr);
        server.reset();
    }

    audio_recorder::capture_factory file_source() const
    {
        const std::string path = tone_path.toStdString();
        return [path] { return std::make_unique<sound::pcm_capture_file>(path); };
    }

    std::vector<int16_t> received() const
    {
        QFile f(out_path);
        std::vector<int16_t> s;
        if (!f.open(QIODevice::ReadOnly))
            return s;
        const QByteArray b = f.readAll();
        s.resize(size_t(b.size() / 2));
        // An empty vector's data() may be null, which memcpy must never get.
        if (!s.empty())
            std::memcpy(s.data(), b.constData(), s.size() * 2);
        return s;
    }

    QTemporaryDir dir;
    recorder_api_thread api;
    std::unique_ptr<onvif_talk_server> server;
    QString out_path;
    QString tone_path;
};

struct law_row
{
    const char *name;
    const char *law;
};

void PrintTo(const law_row &row, std::ostream *os)
{
    *os << row.name;
}

class TalkBackChannel : public TalkSession, public ::testing::WithParamInterface<law_row>
{
protected:
    QString law() const override { return GetParam().law; }
};

TEST_P(TalkBackChannel, CarriesTheCapturedToneAndTheCameraSoundPlays)
{
    rtsp_talking talk(file_source());
    QElapsedTimer talk_time;
    talk_time.start();
    ASSERT_TRUE(talk.start(0));
    EXPECT_TRUE(talk.started());
    EXPECT_GE(talk.handle(), 256);
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000)) << server->errors().toStdString();
    spin(3000);
    talk.stop();
    const double seconds = double(talk_time.elapsed()) / 1000.0;
    EXPECT_FALSE(talk.started());
    EXPECT_EQ(talk.handle(), -1);
    EXPECT_TRUE(server->wait_request("TEARDOWN", 1, 10000));
    const QStringList req = server->requests();
    EXPECT_EQ(req.count("DESCRIBE"), 1);
    // Video, camera sound and the back channel.
    EXPECT_EQ(req.count("SETUP"), 3) << req.join(' ').toStdString();

    const std::vector<int16_t> got = received();
    ASSERT_GT(got.size(), 8000u) << "no back-channel audio";
    EXPECT_NEAR(frequency(got), kToneHz, kToneHz * 0.01);
    EXPECT_LT(longest_quiet(got), 10);
    // Coded in the law the back channel announced.
    EXPECT_GT(tone_windows(got, kToneAmplitude), 0.95);
    // Blocks captured before the back channel was set up are not sent.
    EXPECT_GT(double(got.size()), seconds * 8000 * 0.5);
    EXPECT_LT(double(got.size()), seconds * 8000 * 1.02);

    EXPECT_GT(g_camera_blocks.load(), 25);
    EXPECT_EQ(g_camera_video.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Laws, TalkBackChannel,
                         ::testing::Values(law_row{"Ulaw", "pcmu"}, law_row{"Alaw", "pcma"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The real capture path: ALSA's "pulse" device reading a private PulseAudio
// daemon into which a tone plays. The camera gets the tone for the whole
// time from PLAY to TEARDOWN, its start and its end included. The daemon's
// own reader keeps the null sink's blocks short: without it the sink renders
// in blocks of the player's latency (about 1 s for the player's 2 s), and a
// capture opened inside one gets its first samples only with the next (up to
// a block of the tone never reaches it).
TEST_F(TalkSession, MicrophoneToneFillsTheTimeFromPlayToTeardown)
{
    if (!pulse_daemon::available())
        GTEST_SKIP() << "pulseaudio and paplay are not installed (scripts/install-deps.sh)";
    pulse_daemon pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    std::vector<int16_t> tone(8000 * 40);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(kToneAmplitude * std::sin(2 * M_PI * kToneHz * i / 8000)));
    ASSERT_TRUE(pulse.play(tone));
    // The player's stream takes a moment to run; the monitor is silent until.
    spin(2500);

    qputenv("LUMI_CAPTURE_DEVICE", "pulse");
    rtsp_talking talk;
    const bool started = talk.start(0);
    qunsetenv("LUMI_CAPTURE_DEVICE");
    ASSERT_TRUE(started);
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000)) << server->errors().toStdString();
    QElapsedTimer since_play;
    since_play.start();
    spin(8000);
    talk.stop();
    const double seconds = double(since_play.elapsed()) / 1000.0;
    EXPECT_TRUE(server->wait_request("TEARDOWN", 1, 10000));
    // The server writes the samples as they come: its file stops growing.
    QElapsedTimer settled;
    settled.start();
    qint64 size = -1;
    spin_until(
        [&] {
            const qint64 now = QFileInfo(out_path).size();
            if (now != size)
                settled.restart();
            size = now;
            return settled.elapsed() > 300;
        },
        10000);

    const std::vector<int16_t> got = received();
    const double toned = tone_seconds(got);
    std::printf("[ talk ] %.2f s of tone (%.2f s of sound) received in the %.2f s from PLAY to "
                "TEARDOWN\n",
                toned, double(got.size()) / 8000, seconds);
    // What is on its way from the device at the stop, at most a few blocks.
    // (Gaps inside are another test's: the stand-in's microphone test.)
    EXPECT_GT(toned, seconds - 0.25);
    EXPECT_LT(double(got.size()) / 8000, seconds + 0.25);
}

TEST_F(TalkSession, CaptureThatCannotStartClosesTheSession)
{
    auto state = std::make_shared<talk_test::fake_device_state>();
    state->fail_step = talk_test::fake_device_state::open;
    rtsp_talking talk([state] { return std::make_unique<talk_test::fake_capture>(state); });
    talk_test::log_capture log;
    EXPECT_FALSE(talk.start(0));
    EXPECT_FALSE(talk.started());
    EXPECT_EQ(talk.handle(), -1);
    EXPECT_EQ(log.count("snd_pcm_open failed."), 1);
    // A later start with a working device talks.
    state->fail_step = talk_test::fake_device_state::none;
    EXPECT_TRUE(talk.start(0));
    talk.stop();
}

TEST_F(TalkSession, CaptureThatCannotBeReadEndsTheTalk)
{
    auto state = std::make_shared<talk_test::fake_device_state>();
    state->fail_step = talk_test::fake_device_state::read;
    rtsp_talking talk([state] { return std::make_unique<talk_test::fake_capture>(state); });
    int ended = -2;
    QObject::connect(&talk, &rtsp_talking::talkEnded, [&ended](int chn) { ended = chn; });
    talk_test::log_capture log;
    ASSERT_TRUE(talk.start(0));
    // Ends as a session that breaks: the page's button follows talkEnded.
    EXPECT_TRUE(spin_until([&] { return ended != -2; }, 15000));
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(talk.started());
    EXPECT_EQ(talk.handle(), -1);
    EXPECT_EQ(log.count("snd_pcm_readi failed."), 1);
    EXPECT_EQ(log.count("Talk session of chn 0 ended."), 1);
}

TEST_F(TalkSession, SameChannelAgainKeepsTheSession)
{
    rtsp_talking talk(file_source());
    ASSERT_TRUE(talk.start(0));
    const int handle = talk.handle();
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000));
    talk_test::log_capture log;
    EXPECT_TRUE(talk.start(0));
    EXPECT_EQ(log.count("Already started"), 1);
    EXPECT_EQ(talk.handle(), handle);
    spin(500);
    EXPECT_EQ(server->requests().count("DESCRIBE"), 1);
    talk.stop();
}

TEST_F(TalkSession, AnotherChannelStopsTheFirst)
{
    rtsp_talking talk(file_source());
    ASSERT_TRUE(talk.start(0));
    const int first = talk.handle();
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000));
    EXPECT_TRUE(talk.start(1));
    EXPECT_EQ(talk.channel(), 1);
    EXPECT_NE(talk.handle(), first);
    EXPECT_TRUE(server->wait_request("TEARDOWN", 1, 10000));
    talk.stop();
}

TEST_F(TalkSession, SessionThatBreaksStopsTheTalk)
{
    rtsp_talking talk(file_source());
    int ended = -2;
    QObject::connect(&talk, &rtsp_talking::talkEnded, [&ended](int chn) { ended = chn; });
    ASSERT_TRUE(talk.start(0));
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000));
    spin(300);
    server->kill();
    EXPECT_TRUE(spin_until([&] { return ended != -2; }, 30000));
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(talk.started());
    EXPECT_EQ(talk.handle(), -1);
}

TEST_F(TalkSession, OwnStopIsNoEnd)
{
    rtsp_talking talk(file_source());
    int ended = 0;
    QObject::connect(&talk, &rtsp_talking::talkEnded, [&ended](int) { ++ended; });
    ASSERT_TRUE(talk.start(0));
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000));
    talk.stop();
    spin(500);
    EXPECT_EQ(ended, 0);
}

class TalkOtherPayload : public TalkSession
{
protected:
    QString law() const override { return "l16"; }
};

TEST_F(TalkOtherPayload, BackChannelOfAnotherCodingStopsTheTalk)
{
    rtsp_talking talk(file_source());
    int ended = -2;
    QObject::connect(&talk, &rtsp_talking::talkEnded, [&ended](int chn) { ended = chn; });
    talk_test::log_capture log;
    ASSERT_TRUE(talk.start(0));
    // Ends once the SDP has named the back channel, before or after PLAY.
    EXPECT_TRUE(spin_until([&] { return ended != -2; }, 15000));
    EXPECT_EQ(server->requests().count("DESCRIBE"), 1);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(talk.started());
    EXPECT_EQ(talk.handle(), -1);
    EXPECT_EQ(log.count("Back channel payload type 97 not support, talk stopped."), 1);
    EXPECT_TRUE(received().empty());
}

struct rule_row
{
    const char *name;
    int channel;
    bool allowed;
};

void PrintTo(const rule_row &row, std::ostream *os)
{
    *os << row.name;
}

class TalkStartRules : public TalkSession, public ::testing::WithParamInterface<rule_row>
{
};

TEST_P(TalkStartRules, FollowTheChannelEntry)
{
    const rule_row &row = GetParam();
    rtsp_talking talk(file_source());
    talk_test::log_capture log;
    EXPECT_EQ(talk.start(row.channel), row.allowed);
    EXPECT_EQ(talk.started(), row.allowed);
    EXPECT_EQ(log.count("start talking failed"), row.allowed ? 0 : 1);
    if (row.allowed) {
        EXPECT_TRUE(server->wait_request("DESCRIBE", 1, 10000));
        talk.stop();
    } else {
        spin(300);
        EXPECT_EQ(server->requests().count("DESCRIBE"), 0);
        EXPECT_EQ(talk.handle(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TalkStartRules,
    ::testing::Values(rule_row{"ProtocolType25", 0, true}, rule_row{"ProtocolType26", 1, true},
                      rule_row{"ProtocolType27", 2, false}, rule_row{"NotConnected", 3, false},
                      rule_row{"ProtocolType0", 4, false}, rule_row{"NoEntryNoKeys", 6, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TalkUrl, NamesTheChannelsTalkPath)
{
    EXPECT_EQ(rtsp_talking::talk_url("192.168.1.10", 554, 0),
              "rtsp://192.168.1.10:554/audioback/ch_01/type_g711u");
    EXPECT_EQ(rtsp_talking::talk_url("10.0.0.2", 8554, 15),
              "rtsp://10.0.0.2:8554/audioback/ch_16/type_g711u");
    EXPECT_EQ(rtsp_talking::talk_url("fe80::1", 554, 1),
              "rtsp://[fe80::1]:554/audioback/ch_02/type_g711u");
}

} // namespace
