// The live view's talk button over GStreamer's ONVIF server: clicks open and
// tear down the talk, camera audio and a live stop end it, a start resumes
// it, the camera's sound reaches the shared output, and a session that
// breaks leaves the button unchecked.
#include "live_fixture.h"
#include "onvif_talk_server.h"

#include <client/common/device_login.h>
#include <client/rtsp/rtsp_talking.h>
#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <client/video/WndToolBar.h>
#include <client/widgets/PushButton.h>
#include <platform/playsdk/playsdk_inspect.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <memory>

using namespace live_test;

namespace {

class LiveTalk : public live_view_test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        server.reset(new onvif_talk_server(dir.filePath("backchannel.raw")));
        ASSERT_NE(server->port(), 0) << server->errors().toStdString();
        const QString tone = dir.filePath("tone.raw");
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 8000; ++i) {
            const int16_t v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 500.0 * i / 8000)));
            f.write(reinterpret_cast<const char *>(&v), 2);
        }
        f.close();
        qputenv("LUMI_CAPTURE_FILE", tone.toUtf8());
        live_view_test::SetUp();
        if (HasFatalFailure())
            return;
        command(100);
        command(200, {{"SplitNum", 4}});
        ASSERT_TRUE(live->isStarted());
        bar = live->toolBar();
    }
    void TearDown() override
    {
        live_view_test::TearDown();
        server.reset();
        qunsetenv("LUMI_CAPTURE_FILE");
    }
    void adjustLogin(device_login_info &login) const override
    {
        login.RtspPort = server->port();
        login.UserName = "admin";
        login.Password = "admin";
    }
    void focus(int tile)
    {
        QTest::mouseClick(live->wnds()[size_t(tile)], Qt::LeftButton, {}, QPoint(10, 10));
    }

    QTemporaryDir dir;
    std::unique_ptr<onvif_talk_server> server;
    WndToolBar *bar = nullptr;
};

TEST_F(LiveTalk, ClicksOpenAndTearDownTheTalkAndTheCameraSoundPlays)
{
    focus(0);
    const uint64_t before = playsdk_inspect::sound().blocks_in;
    const auto blocks = [before] { return int64_t(playsdk_inspect::sound().blocks_in - before); };
    bar->talkingBtn->click();
    EXPECT_TRUE(bar->talkingBtn->isChecked());
    EXPECT_EQ(bar->talkingBtn->toolTip(), QString("关闭语音对讲"));
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000)) << server->errors().toStdString();
    // Two seconds of the camera's sound, at whatever pace a loaded machine
    // sends and takes it: they come to the shared output, but for the up to
    // seven packets the session holds until its batch of eight is whole and
    // the one the stand-in made before the PLAY.
    ASSERT_TRUE(server->wait_audio_sent(50, 30000)) << server->errors().toStdString();
    const int sent = server->audio_sent();
    EXPECT_TRUE(waitEvents([&] { return blocks() + 8 >= sent; }, 15000))
        << blocks() << " blocks of " << sent << " packets";
    const int64_t played = blocks();

    bar->talkingBtn->click();
    EXPECT_FALSE(bar->talkingBtn->isChecked());
    EXPECT_EQ(bar->talkingBtn->toolTip(), QString("开启语音对讲"));
    EXPECT_TRUE(server->wait_request("TEARDOWN", 1, 10000));
    // Nothing of its video: no more blocks than camera sound packets, each
    // of them counted before the TEARDOWN was.
    EXPECT_LE(played, server->audio_sent());
    EXPECT_FALSE(rtsp_talking::instance()->started());
}

TEST_F(LiveTalk, SessionThatBreaksUnchecksTheButton)
{
    focus(1);
    bar->talkingBtn->click();
    ASSERT_TRUE(bar->talkingBtn->isChecked());
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000));
    server->kill();
    EXPECT_TRUE(waitEvents([&] { return !bar->talkingBtn->isChecked(); }, 30000));
    EXPECT_EQ(bar->talkingBtn->toolTip(), QString("开启语音对讲"));
    EXPECT_FALSE(rtsp_talking::instance()->started());
    // Nothing is resumed by the next start.
    command(101);
    command(100);
    EXPECT_FALSE(rtsp_talking::instance()->started());
}

TEST_F(LiveTalk, LiveStopEndsTheTalkAndStartResumesIt)
{
    focus(2);
    bar->talkingBtn->click();
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000));
    command(101);
    EXPECT_TRUE(server->wait_request("TEARDOWN", 1, 10000));
    EXPECT_FALSE(rtsp_talking::instance()->started());
    command(100);
    EXPECT_TRUE(rtsp_talking::instance()->started());
    EXPECT_EQ(rtsp_talking::instance()->channel(), 2);
    EXPECT_TRUE(server->wait_request("PLAY", 2, 15000));
    command(101);
}

TEST_F(LiveTalk, CameraAudioEndsTheTalk)
{
    focus(3);
    bar->talkingBtn->click();
    ASSERT_TRUE(server->wait_request("PLAY", 1, 15000));
    bar->audioBtn->click();
    EXPECT_TRUE(bar->audioBtn->isChecked());
    EXPECT_FALSE(bar->talkingBtn->isChecked());
    EXPECT_TRUE(server->wait_request("TEARDOWN", 1, 10000));
    EXPECT_FALSE(rtsp_talking::instance()->started());
}

} // namespace
