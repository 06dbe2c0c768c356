// The audio back channel through the exported functions (open flags 0x240):
// the camera's audio in batches, and Control 20 blocks that reach the
// stand-in recorder, which keeps what it decodes.
#include "api_events.h"
#include "api_peers.h"

#include "client/rtsp/Kuvo_RTSPClient.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr int kWait = 20000;

// The condition is tested before the clock, so one that already holds returns at once even with a
// zero timeout. It runs on the calling thread with no lock held, so a condition that reads shared
// state has to lock it itself.
bool wait_until(const std::function<bool()> &cond, int timeoutMs = kWait)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// G.711 u-law as ITU-T G.711 decodes it, the reference for the stand-in's
// stored samples.
int16_t ulaw(uint8_t u)
{
    // The byte is stored inverted: the low four bits are the mantissa, the next three the shift,
    // the top one the sign. For 0xFF the inverse is 0x00, t is 0x84 and the result 0. For 0x00 it
    // is 0xFF, t is 252 << 7 = 32256 and the result 132 - 32256 = -32124.
    u = static_cast<uint8_t>(~u);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

// Gives an empty array while no talk file exists yet, so it can be polled from the start.
QByteArray talk_samples(const QString &dir)
{
    QStringList files = QDir(dir).entryList({"talk-*.s16"}, QDir::Files);
    return files.isEmpty() ? QByteArray() : test_support::read_file(dir + "/" + files.first());
}

TEST(RtspApiTalk, CameraAudioComesInBatchesAndControl20BlocksReachTheCamera)
{
    QTemporaryDir talkDir;
    StandIn s({"--rtsp-talk-dir", talkDir.path()});
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    QByteArray url = s.Url("/audioback/ch_01/type_g711u");
    int h = Kuvo_RTSPClient_Open_V2(url.constData(), RTSP_TRANSPORT_TCP,
                                    RTSP_OPEN_BACKCHANNEL | RTSP_OPEN_NO_REOPEN, &ApiEvents::V2,
                                    nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Camera audio: batches of eight 36 + 320 byte frames.
    ASSERT_TRUE(wait_until([&] {
        // Locked anew for each poll and released before the sleep, so that frames can be added in
        // between.
        std::lock_guard<std::mutex> lock(ev.mutex);
        for (const auto &f : ev.frames) {
            if (f.kind == 3)
                return true;
        }
        return false;
    }));
    {
        std::lock_guard<std::mutex> lock(ev.mutex);
        for (const auto &f : ev.frames) {
            if (f.kind == 3) {
                EXPECT_EQ(f.len, 8 * (36 + 320));
            }
        }
    }
    QByteArray sent;
    for (int block = 0; block < 10; ++block) {
        QByteArray g711(320, 0);
        // Since 7 is odd, any 256 samples in a row hold every u-law code once. Block 1 starts at
        // 2240 mod 256 = 192 where block 0 starts at 0, so a lost or swapped neighbour shows in
        // the comparison.
        for (int i = 0; i < 320; ++i)
            g711[i] = static_cast<char>((block * 320 + i) * 7);
        sent += g711;
        ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_TALK_AUDIO, 0, g711.data(), g711.size(),
                                          nullptr, 0),
                  0);
        // 320 samples at 8 kHz last 40 ms, so the blocks go out at about the speed of live speech.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // Each u-law byte becomes one 16-bit sample: 3200 bytes sent give 6400 stored. The wait
    // accepts more than that, and the size check after it then fails on any surplus.
    ASSERT_TRUE(wait_until([&] { return talk_samples(talkDir.path()).size() >= 2 * sent.size(); }));
    QByteArray pcm = talk_samples(talkDir.path());
    ASSERT_EQ(pcm.size(), 2 * sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        // Samples are stored low byte first. The casts to uint8_t keep a byte of 0x80 or above
        // from sign-extending over the other half.
        int16_t got = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) |
                                           static_cast<uint8_t>(pcm[2 * i + 1]) << 8);
        ASSERT_EQ(got, ulaw(static_cast<uint8_t>(sent[i]))) << i;
    }
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiTalk, GStreamersOnvifBackChannelIsSetUpAndTakesBlocks)
{
    GstPeer server(media_clip("h264"), "h264", 0, {"--backchannel"});
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();
    ApiEvents ev;
    int h = Kuvo_RTSPClient_Open_V2(server.Url().constData(), RTSP_TRANSPORT_TCP,
                                    RTSP_OPEN_BACKCHANNEL | RTSP_OPEN_NO_REOPEN, &ApiEvents::V2,
                                    nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Video, the camera's audio and the back channel.
    ASSERT_TRUE(ev.WaitVideo(5, kWait));
    EXPECT_EQ(server.Count("SETUP"), 3);
    char g711[320];
    // 0xFF decodes to 0, so these blocks are silence.
    memset(g711, 0xFF, sizeof g711);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_TALK_AUDIO, 0, g711, 320, nullptr, 0), 0);
    EXPECT_EQ(ev.Count(RTSP_EVENT_ENDED), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiTalk, Control20NeedsTheBackChannel)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    QByteArray url = s.Url("/live/ch_01/main?video=h264&audio=pcmu");
    int h = Kuvo_RTSPClient_Open_V2(url.constData(), RTSP_TRANSPORT_TCP, 0, &ApiEvents::V2, nullptr,
                                    nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Video must be flowing first, so that the refusal below comes from the missing open flag and
    // not from a session still being set up.
    ASSERT_TRUE(ev.WaitVideo(3, kWait));
    char g711[320] = {};
    EXPECT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_TALK_AUDIO, 0, g711, 320, nullptr, 0), -1);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

} // namespace
