// Events, vetoes, keep-alives and the Pxh variant through the exported
// functions, against the stand-in recorder's live streams and its faults.
#include "api_events.h"
#include "api_peers.h"

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr int kWait = 20000;
const QByteArray kLive = "/live/ch_01/main?video=h264&audio=pcmu";

// Tests cond before looking at the time, so a condition that already holds succeeds at once. It
// runs on the calling thread every 20 ms and must lock whatever it shares with callbacks.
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

int open_live(StandIn &s, const QByteArray &path, int transport, ApiEvents *ev, int flags = 0)
{
    // Kept in a variable because constData() points into it, and the bytes must live until the
    // open returns.
    QByteArray url = s.Url(path);
    return Kuvo_RTSPClient_Open_V2(url.constData(), transport, flags, &ApiEvents::V2, "admin",
                                   "admin", ev);
}

struct FaultCase
{
    const char *name;
    QStringList args;
    int transport;
    // The same number is expected as the value of the error event and of the end event.
    int reason; // of event 2 and event 1
};

class RtspApiFault : public testing::TestWithParam<FaultCase>
{
};

TEST_P(RtspApiFault, ReportsTheReasonThenEnds)
{
    const FaultCase &c = GetParam();
    StandIn s(c.args);
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_live(s, kLive, c.transport, &ev, RTSP_OPEN_NO_REOPEN);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // The connection itself succeeds in each row; the faults come later, in the answers or while
    // playing.
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_CONNECTED, kWait), 0);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), c.reason);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ERROR, kWait), c.reason);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// A connection closed at PLAY and one dropped during play both give reason 4. The odd ports need
// transport 1, as server ports are used only when media goes over UDP.
INSTANTIATE_TEST_SUITE_P(
    Table, RtspApiFault,
    testing::Values(FaultCase{"WrongCSeq", {"--rtsp-fault", "wrong-cseq"}, 3, 6},
                    FaultCase{"NoSession", {"--rtsp-fault", "no-session"}, 3, 12},
                    FaultCase{"OddPortsUdp", {"--rtsp-fault", "odd-ports"}, 1, 13},
                    FaultCase{"ClosedAtPlay", {"--rtsp-fault", "close"}, 3, 4},
                    FaultCase{"DroppedWhilePlaying", {"--rtsp-drop-after", "500"}, 3, 4}),
    [](const testing::TestParamInfo<FaultCase> &i) { return i.param.name; });

TEST(RtspApiEvents, ARefusedDigestIsReportedBeforeTheEnd)
{
    StandIn s({"--rtsp-auth", "digest", "--rtsp-refuse-digest"});
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_live(s, kLive, 3, &ev, RTSP_OPEN_NO_REOPEN);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Waiting for the end first means that the errors reported before it are already in the list.
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), 7);
    std::vector<int> errors;
    {
        // Taken while the list is walked, since callbacks append to it; the values are copied out
        // and compared after it is released.
        std::lock_guard<std::mutex> lock(ev.mutex);
        for (const auto &e : ev.events) {
            if (e.code == RTSP_EVENT_ERROR)
                errors.push_back(e.value);
        }
    }
    // Compares order as well as content: the refused digest gives 15, then 7 follows, which is
    // also the end's value.
    EXPECT_EQ(errors, (std::vector<int>{15, 7}));
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiEvents, AVetoedErrorKeepsTheClientUntilClosed)
{
    StandIn s({"--rtsp-drop-after", "300"});
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    // One bit for each event code; a set bit makes the callback veto that event.
    ev.vetoMask = 1u << RTSP_EVENT_ERROR;
    int h = open_live(s, kLive, 3, &ev, RTSP_OPEN_NO_REOPEN);
    ASSERT_NE(h, 0);
    ev.Own(h);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ERROR, kWait), 4);
    // Time in which an end would show up if the veto had no effect.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(ev.Count(RTSP_EVENT_ENDED), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    // The end now carries 0 for the close, not the 4 of the vetoed error.
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
}

struct KeepAliveCase
{
    const char *name;
    const char *publicList; // null: every method
    QByteArray method;
    // Subtracts what is sent while opening: OPTIONS goes out once by itself, so that row waits for
    // three requests and the others for two.
    int initial; // the script's own requests of that method
};

class RtspApiKeepAlive : public testing::TestWithParam<KeepAliveCase>
{
};

TEST_P(RtspApiKeepAlive, KeepsAShortSessionAlive)
{
    const KeepAliveCase &c = GetParam();
    QStringList args{"--rtsp-timeout", "8"};
    if (c.publicList)
        args << "--rtsp-public" << c.publicList;
    StandIn s(args);
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_live(s, kLive, 3, &ev, RTSP_OPEN_NO_REOPEN);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Pictures prove that the session is playing before its keep-alives are counted.
    ASSERT_TRUE(ev.WaitVideo(5, kWait));
    // One at once, then one more than 3 s later: the stand-in would end a
    // session that was quiet for 8 s.
    EXPECT_TRUE(wait_until([&] { return s.Requests(c.method).size() >= c.initial + 2; }, 15000))
        << s.Requests().toStdString();
    size_t at = ev.VideoCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    // More than 50 pictures in 5 s, so the stream still runs at over 10 a second and has not
    // merely stayed open.
    EXPECT_GT(ev.VideoCount(), at + 50);
    EXPECT_EQ(ev.Count(RTSP_EVENT_ENDED), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// The advertised methods decide the keep-alive: GET_PARAMETER with the full list, SET_PARAMETER
// when that is missing, and OPTIONS when both are.
INSTANTIATE_TEST_SUITE_P(
    Table, RtspApiKeepAlive,
    testing::Values(KeepAliveCase{"GetParameter", nullptr, "GET_PARAMETER", 0},
                    KeepAliveCase{"SetParameter",
                                  "OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN,SET_PARAMETER",
                                  "SET_PARAMETER", 0},
                    KeepAliveCase{"Options", "OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN", "OPTIONS", 1}),
    [](const testing::TestParamInfo<KeepAliveCase> &i) { return i.param.name; });

TEST(RtspApiPxh, OpenEx2DeliversAndGetPxhConfigReadsTheSdp)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    QByteArray url = s.Url("/live/ch_01/main?video=pxh&audio=pcma");
    int h = Kuvo_RTSPClient_Open_Ex2(url.constData(), 3, &ApiEvents::Ex, nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Before an SDP: the defaults.
    int video = -1, audio = -1, w = -1, hgt = -1, fps = -1;
    char buf[512];
    // By the time pictures arrive the SDP has been read, so the values below come from it and not
    // from the defaults.
    ASSERT_TRUE(ev.WaitVideo(5, kWait));
    EXPECT_EQ(Kuvo_RTSPClient_GetPxhConfig(h, &video, &audio, buf, sizeof buf, &w, &hgt, &fps), 0);
    EXPECT_EQ(video, 0);
    EXPECT_EQ(audio, 3);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hgt, 360);
    EXPECT_EQ(fps, 25);
    EXPECT_GT(strlen(buf), 8u);
    // A buffer too small for the text and its terminator.
    size_t n = strlen(buf);
    EXPECT_EQ(Kuvo_RTSPClient_GetPxhConfig(h, nullptr, nullptr, buf, static_cast<int>(n), nullptr,
                                           nullptr, nullptr),
              -1);
    // One byte more is exactly enough: a text of 40 characters is refused with 40 bytes and fits
    // in 41. The null pointers show that each value is optional.
    EXPECT_EQ(Kuvo_RTSPClient_GetPxhConfig(h, nullptr, nullptr, buf, static_cast<int>(n + 1),
                                           nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    EXPECT_EQ(
        Kuvo_RTSPClient_GetPxhConfig(h, &video, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
        -1);
}

TEST(RtspApiPxh, GetPxhConfigAnswersWhileTheWatchdogReopens)
{
    // The stand-in drops each connection soon after PLAY; the watchdog then
    // stops and re-opens the client, freeing and rebuilding its SDP values
    // while this thread keeps reading them.
    StandIn s({"--rtsp-drop-after", "200"});
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    QByteArray url = s.Url("/live/ch_01/main?video=pxh&audio=pcmu");
    int h = Kuvo_RTSPClient_Open_Ex2(url.constData(), 3, &ApiEvents::Ex, nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // answers counts every call that came back, full those that found an SDP; between two
    // connections -1 is a proper answer.
    int answers = 0, full = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        int video = -1, audio = -1, w = -1, hgt = -1, fps = -1;
        char buf[512];
        int r = Kuvo_RTSPClient_GetPxhConfig(h, &video, &audio, buf, sizeof buf, &w, &hgt, &fps);
        ASSERT_TRUE(r == 0 || r == -1);
        ++answers;
        if (r == 0) {
            ++full;
            // A success must give complete values, even when the SDP is being replaced at that
            // moment.
            EXPECT_EQ(w, 640);
            EXPECT_GT(strlen(buf), 8u);
        }
    }
    // Over 1000 calls in 4 s means under 4 ms each on average, so readers are not held up for the
    // length of a re-open.
    EXPECT_GT(answers, 1000);
    EXPECT_GT(full, 0);
    EXPECT_GE(ev.Count(RTSP_EVENT_ENDED), 2); // it was re-opened meanwhile
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiPxh, TheDefaultsBeforeAnSdp)
{
    ApiEvents ev;
    int h = Kuvo_RTSPClient_Open_V2("rtsp://127.0.0.1:9/x", 3, RTSP_OPEN_MANUAL_START,
                                    &ApiEvents::V2, nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    int video = -1, audio = -1, w = -1, hgt = -1, fps = -1;
    char buf[16] = "unchanged";
    // The call fails and still overwrites the -1 values with defaults, while the text buffer is
    // left alone.
    EXPECT_EQ(Kuvo_RTSPClient_GetPxhConfig(h, &video, &audio, buf, sizeof buf, &w, &hgt, &fps), -1);
    EXPECT_EQ(video, 0);
    EXPECT_EQ(audio, 4);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(hgt, 0);
    EXPECT_EQ(fps, 0);
    EXPECT_STREQ(buf, "unchanged");
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

} // namespace
