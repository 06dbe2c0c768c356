// Replay of the stand-in recorder's combined recordings through the exported
// functions: the start on request, the PLAY headers of Control 2 to 6, pause
// and resume, the read queue with events 4 and 5 and its automatic PAUSE and
// PLAY, and the channel set of Control 21 and 22.
#include "api_events.h"
#include "api_peers.h"

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

constexpr int kWait = 20000;

// The condition is tested before the deadline, so one that already holds returns at once, and one
// that comes true during the last sleep still counts. The condition takes whatever locks it needs
// itself.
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

// Locks the event store because the callback may append frames during the count. The mutex is not
// recursive, so a caller must not hold it already.
size_t comb_frames(ApiEvents &ev)
{
    std::lock_guard<std::mutex> lock(ev.mutex);
    size_t n = 0;
    for (const auto &f : ev.frames)
        n += f.kind == 7;
    return n;
}

// Opens channel 1's recording over TCP with the replay flag added to the given flags. The URL is
// kept in a local so that its characters outlive the call. Nothing is requested from the recorder
// until START.
int open_replay(StandIn &s, ApiEvents *ev, int flags, int seconds = 30)
{
    QByteArray url = s.Url(recording_path(1, seconds));
    return Kuvo_RTSPClient_Open_V2(url.constData(), RTSP_TRANSPORT_TCP, RTSP_OPEN_REPLAY | flags,
                                   &ApiEvents::V2, nullptr, nullptr, ev);
}

// Sends one integer as a 4-byte input and returns the library's result. The pointer is to the
// parameter itself, so it is valid for the duration of the call and no longer.
int control_int(int h, int code, int v)
{
    return Kuvo_RTSPClient_Control(h, code, 0, &v, 4, nullptr, 0);
}

TEST(RtspApiReplay, WaitsForStartThenPlaysTheRecordersFrames)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    // Set before the open, since the byte comparison at the end needs the contents of every frame
    // from the first one on.
    ev.keepBytes = true;
    int h = open_replay(s, &ev, 0, 4);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Time enough for a client that did not wait for START to connect and give itself away.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(s.Requests().isEmpty());
    EXPECT_EQ(ev.Count(RTSP_EVENT_CONNECTED), 0);
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0), 0);
    ASSERT_TRUE(wait_until([&] { return s.Requests("PLAY").size() == 1; }));
    QByteArray play = s.Requests("PLAY").front();
    EXPECT_TRUE(play.contains("Require: onvif-replay\r\n"));
    EXPECT_TRUE(play.contains("Rate-Control: no\r\n"));
    EXPECT_TRUE(s.Requests("SETUP").front().contains("Require: onvif-replay\r\n"));
    // The whole range, frame by frame as the recorder sent it.
    auto journal = [&] { return s.Journal(); };
    // The counts can also match for a moment in mid-stream. More than 50 entries rule out a match
    // at the very beginning, and the pause and second journal reading below catch frames that were
    // still on their way.
    ASSERT_TRUE(wait_until([&] {
        auto j = journal();
        return !j.isEmpty() && comb_frames(ev) >= static_cast<size_t>(j.size()) && j.size() > 50;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto j = journal();
    std::vector<ApiEvents::Frame> got;
    {
        std::lock_guard<std::mutex> lock(ev.mutex);
        for (const auto &f : ev.frames) {
            if (f.kind == 7)
                got.push_back(f);
        }
    }
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(got.size(), static_cast<size_t>(j.size()));
    // Header and payload of each frame as the recorder sent them.
    const QByteArray dump = s.FrameDump();
    // Offset into the dump, where the frames lie back to back; it advances by the header and
    // payload of each one.
    int at = 0;
    for (int i = 0; i < j.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].startCode, 0xAB010000u);
        EXPECT_EQ(got[i].frameType, j[i]["type"].toUInt());
        EXPECT_EQ(got[i].frameNo, j[i]["no"].toUInt());
        EXPECT_EQ(got[i].len, 36 + j[i]["len"].toInt());
        // The info word holds the channel from bit 16 up and the stream in bits 8 to 15. Channel 1
        // with stream 2 gives 0x00010200, from which the shifts yield 1 and 2.
        EXPECT_EQ(got[i].info >> 16, j[i]["ch"].toInt());
        EXPECT_EQ((got[i].info >> 8) & 0xFF, j[i]["stream"].toInt());
        EXPECT_EQ(got[i].info & 1, 0); // the session keeps its buffers
        const QByteArray sent = dump.mid(at, 36 + j[i]["len"].toInt());
        at += sent.size();
        // Sizes are compared first, so the element comparison cannot run past the end of the sent
        // bytes. The cast matters where char is signed: 0xAB would read as -85 there and differ
        // from the received 171.
        EXPECT_TRUE(sent.size() == static_cast<int>(got[i].bytes.size()) &&
                    std::equal(got[i].bytes.begin(), got[i].bytes.end(), sent.constData(),
                               [](uint8_t g, char d) { return g == static_cast<uint8_t>(d); }))
            << "frame bytes differ from the recorder's";
    }
    // The journal accounts for the whole dump, with no bytes left over.
    EXPECT_EQ(at, dump.size());
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// One row of the table: a control code with its raw input, and what the PLAY it triggers must and
// must not contain. The name becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct PlayCase
{
    const char *name;
    int code;
    QByteArray in;
    QByteArray header; // in the next PLAY
    QByteArray absent; // not in it
};

// Copies the integer's four bytes in host order, so the result does not depend on the parameter's
// lifetime.
QByteArray int_bytes(int v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}

class RtspApiReplayPlay : public testing::TestWithParam<PlayCase>
{
};

TEST_P(RtspApiReplayPlay, ControlSendsANewPlay)
{
    const PlayCase &c = GetParam();
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_replay(s, &ev, 0);
    ASSERT_NE(h, 0);
    ev.Own(h);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    // A received frame shows that the first PLAY has taken effect, so the control below acts on a
    // running stream and its request is the second PLAY.
    ASSERT_TRUE(wait_until([&] { return comb_frames(ev) > 0; }));
    // The table row is const; a copy gives data() a writable pointer.
    QByteArray in = c.in;
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, c.code, 0, in.isEmpty() ? nullptr : in.data(), in.size(),
                                      nullptr, 0),
              0);
    ASSERT_TRUE(wait_until([&] { return s.Requests("PLAY").size() == 2; }));
    QByteArray play = s.Requests("PLAY").at(1);
    EXPECT_TRUE(play.contains(c.header)) << play.toStdString();
    if (!c.absent.isEmpty()) {
        EXPECT_FALSE(play.contains(c.absent)) << play.toStdString();
    }
    // A request is sent once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(s.Requests("PLAY").size(), 2);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// Scale is held within -32 to 32: 50 becomes 32.0, -100 becomes -32.0, and -3 passes unchanged. A
// scale of 0 leaves the header out. Rate control treats a non-zero value such as 7 as yes. The
// Seek row checks just the start of the header; the next test checks a full time.
INSTANTIATE_TEST_SUITE_P(
    Table, RtspApiReplayPlay,
    testing::Values(
        PlayCase{"ScaleClampedUp", RTSP_CTRL_SCALE, int_bytes(50), "Scale: 32.0\r\n", ""},
        PlayCase{"ScaleBackward", RTSP_CTRL_SCALE, int_bytes(-3), "Scale: -3.0\r\n", ""},
        PlayCase{"ScaleClampedDown", RTSP_CTRL_SCALE, int_bytes(-100), "Scale: -32.0\r\n", ""},
        PlayCase{"ScaleZeroSendsNone", RTSP_CTRL_SCALE, int_bytes(0), "Rate-Control: no", "Scale:"},
        PlayCase{"Seek", RTSP_CTRL_SEEK, seek_position(5), "Range: clock=", ""},
        PlayCase{"RateControl", RTSP_CTRL_RATE_CONTROL, int_bytes(7), "Rate-Control: yes\r\n", ""},
        PlayCase{"IntraOnly", RTSP_CTRL_INTRA_ONLY, int_bytes(1), "Frames: intra\r\n", ""}),
    [](const testing::TestParamInfo<PlayCase> &i) { return i.param.name; });

TEST(RtspApiReplay, SeekSendsTheGivenClockTime)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_replay(s, &ev, 0);
    ASSERT_NE(h, 0);
    ev.Own(h);
    QByteArray pos(12, 0);
    uint16_t year = 2026;
    memcpy(pos.data(), &year, 2);
    // Month, day, hour, minute and second follow the two year bytes. Byte 7 is filled with 99 to
    // show that it has no effect on the time sent.
    pos[2] = 6, pos[3] = 10, pos[4] = 12, pos[5] = 0, pos[6] = 7, pos[7] = 99;
    uint32_t ms = 0x10000 + 42; // the low 16 bits count
    // The value is 65578, or 0x1002A; its low 16 bits are 42, which appear as .042 in the header.
    memcpy(pos.data() + 8, &ms, 4);
    // Sent before START, so the position goes out in the very first PLAY and no second request is
    // needed.
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_SEEK, 0, pos.data(), 12, nullptr, 0), 0);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(wait_until([&] { return s.Requests("PLAY").size() == 1; }));
    EXPECT_TRUE(s.Requests("PLAY").front().contains("Range: clock=20260610T120007.042Z-\r\n"))
        << s.Requests("PLAY").front().toStdString();
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiReplay, PauseHoldsTheStreamAndResumePlaysOn)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_replay(s, &ev, 0, 60);
    ASSERT_NE(h, 0);
    ev.Own(h);
    control_int(h, RTSP_CTRL_RATE_CONTROL, 1); // paced, so the range lasts
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(wait_until([&] { return comb_frames(ev) > 10; }));
    ASSERT_EQ(control_int(h, RTSP_CTRL_PAUSE, 1), 0);
    ASSERT_TRUE(wait_until([&] { return s.Requests("PAUSE").size() == 1; }));
    EXPECT_TRUE(s.Requests("PAUSE").front().contains("Require: onvif-replay\r\n"));
    // Frames already on their way when PAUSE was sent may still arrive, so the count is taken
    // after they have settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    size_t held = comb_frames(ev);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(comb_frames(ev), held);
    EXPECT_EQ(s.Requests("PLAY").size(), 1);
    ASSERT_EQ(control_int(h, RTSP_CTRL_PAUSE, 0), 0);
    // Resuming shows up at the server as a second PLAY.
    ASSERT_TRUE(wait_until([&] { return s.Requests("PLAY").size() == 2; }));
    EXPECT_TRUE(wait_until([&] { return comb_frames(ev) > held + 10; }));
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiReplay, WithoutGetParameterNoPauseIsSent)
{
    // The advertised methods leave out GET_PARAMETER although PAUSE is among them.
    StandIn s({"--rtsp-public", "OPTIONS,DESCRIBE,SETUP,PLAY,PAUSE,TEARDOWN"});
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_replay(s, &ev, 0, 60);
    ASSERT_NE(h, 0);
    ev.Own(h);
    control_int(h, RTSP_CTRL_RATE_CONTROL, 1);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(wait_until([&] { return comb_frames(ev) > 10; }));
    ASSERT_EQ(control_int(h, RTSP_CTRL_PAUSE, 1), 0);
    // Counted after the pause was accepted with 0; ten more frames then show that the stream was
    // not held.
    size_t at = comb_frames(ev);
    EXPECT_TRUE(wait_until([&] { return comb_frames(ev) > at + 10; }));
    EXPECT_TRUE(s.Requests("PAUSE").isEmpty());
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// ---- The read queue.

struct Drained
{
    int frames = 0;
    // Starts true and stays true when nothing was read, so a caller must also check that frames is
    // above zero.
    bool channelsRight = true;
};

// Reads and releases until the queue holds at most keep bytes.
Drained drain(int h, int64_t keep, int64_t queued)
{
    Drained d;
    // The level is the caller's own tally, not one asked of the library. With 1000 queued, 200 to
    // keep and frames of 300 bytes, it falls to 700, 400 and 100, so three frames are read. A read
    // that yields nothing ends the loop early.
    while (queued > keep) {
        void *data = nullptr;
        int len = 0, ch = -1, st = -1;
        int n = Kuvo_RTSPClient_Read(h, &ch, &st, 0, &data, &len);
        if (n <= 0)
            break;
        // Channel 1's main stream (0) and its audio (2).
        d.channelsRight = d.channelsRight && ch == 1 && (st == 0 || st == 2) && data && len >= 36;
        // Taken off before the release, as the length and data belong to the frame just read.
        queued -= len;
        ++d.frames;
        Kuvo_RTSPClient_ReadRelease(h);
    }
    return d;
}

TEST(RtspApiReplayQueue, PausesAtEightyAndPlaysAtTwentyPercent)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_replay(s, &ev, RTSP_OPEN_QUEUE, 60);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // A small limit, set before START, so that the unpaced recording fills the queue quickly.
    ASSERT_EQ(control_int(h, RTSP_CTRL_QUEUE_LIMIT, 65536), 0);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_QUEUE_DATA, kWait), 0);
    EXPECT_GE(ev.WaitEvent(RTSP_EVENT_QUEUE_FULL, kWait), 65536);
    ASSERT_TRUE(wait_until([&] { return s.Requests("PAUSE").size() == 1; }));
    // Frames go to the queue only.
    EXPECT_EQ(comb_frames(ev), 0u);
    // No frame has been read yet, so there must be no second PLAY.
    EXPECT_EQ(s.Requests("PLAY").size(), 1);
    // Reading on plays on once 20 % is left; bytes still on their way after
    // the PAUSE keep arriving meanwhile, so the reading goes on until then.
    Drained d;
    // The condition does the reading itself: each round empties the queue, which takes it below 20
    // % of the limit, about 13107 of 65536 bytes, and adds to the totals.
    ASSERT_TRUE(wait_until([&] {
        Drained now = drain(h, 0, INT64_MAX);
        d.frames += now.frames;
        d.channelsRight = d.channelsRight && now.channelsRight;
        // Not an exact count, since the queue may fill and drain again between two polls.
        return s.Requests("PLAY").size() >= 2;
    })) << s.Requests().toStdString();
    EXPECT_GT(d.frames, 0);
    EXPECT_TRUE(d.channelsRight);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiReplayQueue, AnEmptyReadArmsTheNextDataEvent)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_replay(s, &ev, RTSP_OPEN_QUEUE, 60);
    ASSERT_NE(h, 0);
    ev.Own(h);
    // Paced, so that reading can overtake the stream and find the queue empty.
    control_int(h, RTSP_CTRL_RATE_CONTROL, 1);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    ASSERT_EQ(ev.WaitEvent(RTSP_EVENT_QUEUE_DATA, kWait), 0);
    // Empty the queue while the paced stream goes on.
    void *data;
    int len;
    ASSERT_TRUE(wait_until([&] {
        // Channel and stream are not needed here, so null is passed for both. The loop ends with
        // the read that finds nothing.
        while (Kuvo_RTSPClient_Read(h, nullptr, nullptr, 0, &data, &len) > 0)
            Kuvo_RTSPClient_ReadRelease(h);
        return true;
    }));
    int before = ev.Count(RTSP_EVENT_QUEUE_DATA);
    // Either outcome is accepted, since a paced frame may have arrived since the queue was
    // emptied.
    EXPECT_EQ(Kuvo_RTSPClient_Read(h, nullptr, nullptr, 0, &data, &len) >= 0, true);
    // Waits for one data event more than were counted before this read.
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_QUEUE_DATA, kWait, before + 1), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiReplayQueue, AQueueBeyondTwentyOneMegabytesStaysPaused)
{
    // Without GET_PARAMETER no PAUSE reaches the server, which keeps sending
    // as fast as TCP takes: the queue grows far past its limit.
    StandIn s({"--rtsp-public", "OPTIONS,DESCRIBE,SETUP,PLAY,PAUSE,TEARDOWN"});
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    // An hour of recording, so that the data does not run out before the queue has grown far
    // enough.
    int h = open_replay(s, &ev, RTSP_OPEN_QUEUE, 3600);
    ASSERT_NE(h, 0);
    ev.Own(h);
    ASSERT_EQ(control_int(h, RTSP_CTRL_QUEUE_LIMIT, 10485760), 0);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    ASSERT_GE(ev.WaitEvent(RTSP_EVENT_QUEUE_FULL, 60000), 10485760);
    // Nothing is read, so the queue holds every byte the recorder sent.
    auto sent = [&] {
        // Adds up 36 header bytes and the payload of each frame in the recorder's journal, in 64
        // bits.
        int64_t bytes = 0;
        for (const auto &line : s.Journal())
            bytes += 36 + line.value("len").toLongLong();
        return bytes;
    };
    // 21 MiB are 22020096 bytes; waiting for 23000000 leaves nearly a million for data sent but
    // not yet queued.
    ASSERT_TRUE(wait_until([&] { return sent() > 23000000; }, 120000)) << sent();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A client that took the overfull queue for a drained one would have sent a second PLAY by
    // now.
    EXPECT_EQ(s.Requests("PLAY").size(), 1);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// ---- The combined stream's channel set.

TEST(RtspApiReplayChannels, AddAndDeleteReachTheServerAsLists)
{
    StandIn s;
    ASSERT_GT(s.Port(), 0) << s.Errors();
    ApiEvents ev;
    int h = open_replay(s, &ev, 0, 60);
    ASSERT_NE(h, 0);
    ev.Own(h);
    control_int(h, RTSP_CTRL_RATE_CONTROL, 1);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(wait_until([&] { return comb_frames(ev) > 0; }));
    int add[] = {1, 2};
    // For channel lists the length argument is the number of entries, not of bytes: 2 here for two
    // integers.
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_ADD_CHANNELS, 0, add, 2, nullptr, 0), 0);
    ASSERT_TRUE(wait_until([&] { return s.Requests("KUVOCOMB_ADDCH").size() == 1; }));
    // Each number is followed by a semicolon, the last one included.
    EXPECT_TRUE(s.Requests("KUVOCOMB_ADDCH").front().contains("Channel-Number: 1;2;\r\n"))
        << s.Requests("KUVOCOMB_ADDCH").front().toStdString();
    // Channel 2's frames join the stream.
    EXPECT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> lock(ev.mutex);
        for (const auto &f : ev.frames) {
            if (f.kind == 7 && (f.info >> 16) == 2)
                return true;
        }
        return false;
    }));
    int del[] = {2};
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_DEL_CHANNELS, 0, del, 1, nullptr, 0), 0);
    ASSERT_TRUE(wait_until([&] { return s.Requests("KUVOCOMB_DECCH").size() == 1; }));
    EXPECT_TRUE(s.Requests("KUVOCOMB_DECCH").front().contains("Channel-Number: 2;\r\n"));
    // Adding what the server has already sends nothing.
    int again[] = {1};
    // Channel 1 was left in the set when 2 was deleted, so the call succeeds without a request.
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_ADD_CHANNELS, 0, again, 1, nullptr, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(s.Requests("KUVOCOMB_ADDCH").size(), 1);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

} // namespace
