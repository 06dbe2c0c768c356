// Stream connections that the device closes: what each asks for again, and
// what the frames and the playback view see afterwards.
#include "stream_fixture.h"

#include <client/device/flink_live_tcp_client.h>
#include <client/device/flink_message.h>
#include <client/device/flink_playback_service.h>
#include <client/device/flink_tcp_client.h>
#include <client/device/flink_udp_client.h>

#include <support/test_support.h>

#include <QDateTime>

#include <map>
#include <memory>
#include <set>
#include <tuple>

using test_support::wait_until;

namespace {

// Asks for the sub stream alone on each listed channel. The map is keyed by channel, so a repeated
// channel still gives one entry.
flink_stream_map sub_streams(const std::vector<unsigned> &channels)
{
    flink_stream_map map;
    for (unsigned c : channels)
        map[c] = FLINK_MASK_SUB;
    return map;
}

// Collects the channels that a recorded request names in Data.StreamConfig. Qt's JSON getters
// return empty values for missing levels, so a message without that array gives an empty set,
// while an entry without "Channel" would count as channel 0.
std::set<int> config_channels(const recorder_event &e)
{
    std::set<int> out;
    for (const QJsonValue &v : e.message.value("Data").toObject().value("StreamConfig").toArray())
        out.insert(v.toObject().value("Channel").toInt());
    return out;
}

// The text is parsed as local time, then relabelled as UTC without shifting the clock digits.
// "20260101083000" therefore means 08:30 UTC in whatever zone the test runs, exactly 1800 s after
// "20260101080000".
qint64 utc_seconds(const char *text)
{
    QDateTime t = QDateTime::fromString(text, "yyyyMMddHHmmss");
    t.setTimeSpec(Qt::UTC);
    return t.toSecsSinceEpoch();
}

// Replay states as the callback reports them, from any worker.
class replay_log
{
public:
    // The returned lambda holds this log's address, so the log must outlive whatever can still
    // call it.
    flink_replay_callback callback()
    {
        return [this](flink_replay_state state, void *) {
            QMutexLocker lock(&m_mutex);
            m_states.push_back(state);
        };
    }
    // Hands out a copy made under the lock, so the test thread can poll and compare while a worker
    // appends.
    std::vector<flink_replay_state> states() const
    {
        QMutexLocker lock(&m_mutex);
        return m_states;
    }

private:
    mutable QMutex m_mutex;
    std::vector<flink_replay_state> m_states;
};

} // namespace

// One smaller channel set that follows the nine-channel one. The stopped count must agree with it,
// since the test derives the number of expected requests from it: 3 - stopped connections get a
// new set, the others get a stop.
struct shrink_case
{
    const char *name;
    std::vector<unsigned> second; // channels of the later, smaller set
    int stopped;                  // connections that the smaller set stops
};

// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const shrink_case &c, std::ostream *os)
{
    *os << c.name;
}

class LiveReconnect : public stream_test, public ::testing::WithParamInterface<shrink_case>
{
};

// Nine windows on three connections; the set shrinks, then the device closes
// every connection once.
TEST_P(LiveReconnect, EachChannelArrivesOnceAndOnlyTheLastSetComesBack)
{
    const shrink_case &c = GetParam();
    recorder_options o = default_options();
    o.faults.insert(recorder_fault::peer_close);
    // The close has to come late enough for both stream sets to be sent first; otherwise a
    // reconnect would mix its requests into the counts below.
    o.close_after_ms = 2500;
    o.close_sessions = 3;
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    flink_live_tcp_client live;
    ASSERT_TRUE(live.start(sink.callback(), nullptr, 9));
    live.set_streams(sub_streams({0, 1, 2, 3, 4, 5, 6, 7, 8}), true);
    // One request per connection must be recorded before the set shrinks, because the next wait
    // counts on from these three.
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_SET_STREAMS).size() == 3; }, 5000));
    const flink_stream_map second = sub_streams(c.second);
    live.set_streams(second, true);
    // With one stopped connection, 2 still work, which makes 5 stream requests and 1 stop in
    // total. With two stopped, it is 4 requests and 2 stops.
    const size_t working = 3 - size_t(c.stopped);
    ASSERT_TRUE(wait_until(
        [&] {
            return events(FLINK_CMD_SET_STREAMS).size() == 3 + working &&
                   events(FLINK_CMD_STOP).size() == size_t(c.stopped);
        },
        5000));

    // Each new session logs in and asks for something again.
    ASSERT_TRUE(wait_until(
        [&] {
            // Sessions 4 to 6 are the replacements for the three closed ones. Two messages are
            // needed in each, since the first is the login and the one checked below is at index
            // 1.
            return sessions() == 6 && messages_of(4).size() >= 2 && messages_of(5).size() >= 2 &&
                   messages_of(6).size() >= 2;
        },
        10000));
    std::set<int> asked;
    int stops = 0;
    for (int session = 4; session <= 6; ++session) {
        const recorder_event again = messages_of(session).at(1);
        // A connection left without channels repeats its stop, and a stop has no channels to
        // collect.
        if (again.command == FLINK_CMD_STOP) {
            ++stops;
            continue;
        }
        ASSERT_EQ(again.command, int(FLINK_CMD_SET_STREAMS));
        for (int channel : config_channels(again)) {
            // The set spans all three sessions, so a channel requested by two of them fails here.
            // A channel that nobody requests shows up in the comparison with the expected set.
            EXPECT_TRUE(asked.insert(channel).second) << "channel " << channel << " twice";
        }
    }
    std::set<int> expected;
    for (const auto &entry : second)
        expected.insert(int(entry.first));
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(stops, c.stopped);

    QThread::msleep(300); // what was on the way before the reconnect
    sink.clear();
    QThread::msleep(1500);
    // A frame is identified by channel, stream and number together, as two channels may use the
    // same frame number.
    std::set<std::tuple<unsigned, unsigned, uint32_t>> seen;
    std::set<int> delivered;
    for (const got_frame &f : sink.frames()) {
        delivered.insert(int(f.channel));
        EXPECT_TRUE(seen.insert({f.channel, unsigned(f.stream), f.hdr.frame_no}).second)
            << "channel " << f.channel << " frame " << f.hdr.frame_no << " twice";
    }
    // Equality works both ways: a channel of the last set that stays silent fails, and so does a
    // dropped one, such as channel 4, that still delivers.
    EXPECT_EQ(delivered, expected);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveReconnect,
    ::testing::Values(shrink_case{"ChannelMovesToAnotherConnection", {0, 1, 2, 3, 8}, 1},
                      shrink_case{"ChannelsLeaveTheSet", {0, 1, 2, 3}, 2}),
    [](const ::testing::TestParamInfo<shrink_case> &info) { return info.param.name; });

class PlaybackReconnect : public stream_test, public ::testing::WithParamInterface<int>
{
protected:
    // Returns the client through its base class, so one test body serves both transports. A value
    // other than TRANS_TCP gives the UDP client.
    static std::unique_ptr<flink_client> make_client(int trans_protocol)
    {
        if (trans_protocol == flink_client::TRANS_TCP)
            return std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_PLAYBACK);
        return std::make_unique<flink_udp_client>(flink_client::STREAM_MODE_PLAYBACK);
    }
};

// The replay is moved to 08:30, plays on, and the device closes the
// connection: the replay goes on from where it was, not from 08:00.
TEST_P(PlaybackReconnect, ResumesNearThePositionItHadReached)
{
    recorder_options o = default_options();
    o.faults.insert(recorder_fault::peer_close);
    // Leaves time for the first frame, the seek and a progress answer within the first session.
    o.close_after_ms = 4000;
    o.close_sessions = 1;
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    // Declared before the client and so destroyed after it: the callback points into this log.
    replay_log replay;
    std::unique_ptr<flink_client> client = make_client(GetParam());
    client->set_frame_callback(sink.callback(), nullptr);
    client->set_replay_callback(replay.callback(), nullptr);
    const flink_stream_map streams{{0, FLINK_MASK_MAIN | FLINK_MASK_AUDIO}};
    flink_request play(FLINK_CMD_PLAYBACK, streams, true);
    play.data.insert("StartTime", "20260101080000");
    play.data.insert("EndTime", "20260101090000");
    play.data.insert("TrigType", 1);
    client->post_request(play);
    // The seek is posted only once frames arrive, so that it moves a replay that is already
    // running.
    ASSERT_TRUE(wait_until([&] { return !sink.frames().empty(); }, 5000));
    const qint64 seek = utc_seconds("20260101083000");
    flink_request to(FLINK_CMD_SEEK, streams, true);
    to.data.insert("SeekTime", seek);
    client->post_request(to);
    // The device's own answers tell how far the replay got.
    ASSERT_TRUE(wait_until(
        [&] {
            // The condition asks for progress on each round and gives the answer time to arrive.
            // The strict comparison demands a position past 08:30, so the seek target alone is not
            // enough.
            client->post_request(flink_request(FLINK_CMD_PROGRESS));
            QThread::msleep(100);
            return client->play_time() > seek;
        },
        5000));
    // The position is only useful if it was read before the close; a second session here would
    // mean that the reconnect had already begun.
    ASSERT_EQ(sessions(), 1);
    const int reached = client->play_time();

    // The three messages are the login, the playback request and the seek.
    ASSERT_TRUE(wait_until([&] { return messages_of(2).size() >= 3; }, 10000));
    const auto again = messages_of(2);
    EXPECT_EQ(again[1].command, int(FLINK_CMD_PLAYBACK));
    // The whole range is requested again from its original start. The position travels separately,
    // in the seek that follows.
    EXPECT_EQ(again[1].message.value("Data").toObject().value("StartTime").toString(),
              QString("20260101080000"));
    EXPECT_EQ(config_channels(again[1]), std::set<int>{0});
    ASSERT_EQ(again[2].command, int(FLINK_CMD_SEEK));
    // JSON numbers are doubles, which hold epoch seconds exactly.
    const qint64 resumed_at =
        qint64(again[2].message.value("Data").toObject().value("SeekTime").toDouble());
    // The replay may play on a little between the reading and the close. If 08:30:01 was read, a
    // seek to anything from 08:30:01 to 08:30:03 passes.
    EXPECT_GE(resumed_at, reached);
    EXPECT_LE(resumed_at, reached + 2);

    // Drops the pictures of the first session, which would otherwise be measured against the
    // resumed position.
    sink.clear();
    ASSERT_TRUE(wait_until(
        [&] {
            // Audio frames are left out of the count, so at least 11 pictures have to arrive after
            // the resume.
            return sink.count([](const got_frame &f) { return f.stream == FLINK_STREAM_MAIN; }) >
                   10;
        },
        8000));
    for (const got_frame &f : sink.frames()) {
        if (f.stream != FLINK_STREAM_MAIN)
            continue;
        // Pictures restart at the key frame at or before the position.
        EXPECT_GE(qint64(f.hdr.time_sec), resumed_at - 1);
        // The upper bound catches a jump ahead. A replay begun again at 08:00 would miss the lower
        // bound by about 1800 s.
        EXPECT_LE(qint64(f.hdr.time_sec), resumed_at + 5);
    }
    // The first start reports nothing, so the two entries belong to the loss and the recovery.
    EXPECT_TRUE(wait_until([&] { return replay.states().size() == 2; }, 5000));
    EXPECT_EQ(replay.states(),
              (std::vector<flink_replay_state>{FLINK_REPLAY_INTERRUPTED, FLINK_REPLAY_PLAYING}));
}

INSTANTIATE_TEST_SUITE_P(Transports, PlaybackReconnect,
                         ::testing::Values(int(flink_client::TRANS_TCP),
                                           int(flink_client::TRANS_UDP)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == flink_client::TRANS_TCP ? "Tcp"
                                                                                      : "Udp");
                         });

using PlaybackReconnectState = stream_test;

// Speed, direction and pause are the replay's too: a paused replay stays
// paused after the reconnect.
TEST_F(PlaybackReconnectState, RestoresSpeedDirectionAndPause)
{
    recorder_options o = default_options();
    o.faults.insert(recorder_fault::peer_close);
    o.close_after_ms = 1500;
    o.close_sessions = 1;
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    flink_tcp_client client(flink_client::STREAM_MODE_PLAYBACK);
    client.set_frame_callback(sink.callback(), nullptr);
    flink_request play(FLINK_CMD_PLAYBACK, {{0, FLINK_MASK_SUB}}, true);
    play.data.insert("StartTime", "20260101080000");
    play.data.insert("EndTime", "20260101090000");
    play.data.insert("TrigType", 1);
    client.post_request(play);
    flink_request speed(FLINK_CMD_SPEED);
    speed.data.insert("Speed", 1);
    client.post_request(speed);
    flink_request pause(FLINK_CMD_PAUSE);
    // Pause is sent twice with different values, with the direction in between. Only the last
    // value may come back, in a single request.
    pause.data.insert("Pause", false);
    client.post_request(pause);
    flink_request direction(FLINK_CMD_DIRECTION);
    direction.data.insert("Direction", 1);
    client.post_request(direction);
    pause.data.insert("Pause", true);
    client.post_request(pause);
    client.post_request(flink_request(FLINK_CMD_STEP)); // not the replay's state: not repeated

    ASSERT_TRUE(wait_until([&] { return messages_of(2).size() >= 5; }, 10000));
    // Gives a surplus request, such as a repeated step, time to arrive and spoil the exact
    // comparison below.
    QThread::msleep(300);
    std::vector<int> commands;
    // Heartbeats come by time and not by replay state, so they are kept out of the expected order.
    for (const recorder_event &e : messages_of(2))
        if (e.command != FLINK_CMD_HEARTBEAT)
            commands.push_back(e.command);
    // The order differs from the one posted: pause comes once and last, after speed and direction.
    EXPECT_EQ(commands, (std::vector<int>{FLINK_CMD_LOGIN, FLINK_CMD_PLAYBACK, FLINK_CMD_SPEED,
                                          FLINK_CMD_DIRECTION, FLINK_CMD_PAUSE}));
    const auto again = messages_of(2);
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(again.size(), 5u);
    EXPECT_EQ(again[2].message.value("Data").toObject().value("Speed").toInt(), 1);
    EXPECT_EQ(again[3].message.value("Data").toObject().value("Direction").toInt(), 1);
    EXPECT_TRUE(again[4].message.value("Data").toObject().value("Pause").toBool());
}

struct lost_replay_case
{
    const char *name;
    bool device_gone; // the recorder stops; else it closes once and refuses the replay
    // All states the view hears, in order. It must not be empty, since its last entry is also
    // compared with the client's final state.
    std::vector<flink_replay_state> told;
};

void PrintTo(const lost_replay_case &c, std::ostream *os)
{
    *os << c.name;
}

class PlaybackLost : public stream_test, public ::testing::WithParamInterface<lost_replay_case>
{
protected:
    // The service's workers call the sink and the log until it stops: both
    // outlive the stop, also when a case ends early on a failed assertion.
    void TearDown() override
    {
        // The service is a single instance shared by the whole process, so a callback left in
        // place would point into a destroyed fixture when the next test runs.
        flink_playback_service &pb = flink_playback_service::instance();
        if (pb.client())
            pb.stop();
        pb.set_frame_callback(nullptr, nullptr);
        pb.set_replay_callback(nullptr, nullptr);
    }

    // Members and not locals of the test body, because GoogleTest destroys the fixture only after
    // TearDown has run.
    frame_sink sink;
    replay_log replay;
};

// A replay that cannot go on is never a silent stop: the view is told.
TEST_P(PlaybackLost, TellsTheView)
{
    const lost_replay_case &c = GetParam();
    recorder_options o = default_options();
    // The other case needs no fault, as stopping the recorder below is what ends its replay.
    if (!c.device_gone) {
        o.faults.insert(recorder_fault::peer_close);
        o.faults.insert(recorder_fault::refuse_resume);
        o.close_after_ms = 1000;
        o.close_sessions = 1;
    }
    ASSERT_TRUE(start_recorder(o));
    flink_playback_service &pb = flink_playback_service::instance();
    pb.set_frame_callback(sink.callback(), nullptr);
    pb.set_replay_callback(replay.callback(), nullptr);
    flink_playback_query q;
    q.start = QDateTime::fromSecsSinceEpoch(utc_seconds("20260101080000"), Qt::UTC);
    q.end = QDateTime::fromSecsSinceEpoch(utc_seconds("20260101090000"), Qt::UTC);
    q.trig_type = 1;
    ASSERT_TRUE(pb.start(q, {{0, FLINK_MASK_SUB}}));
    // A frame proves that the replay is running, so that there is something to lose.
    ASSERT_TRUE(wait_until([&] { return !sink.frames().empty(); }, 5000));
    // A normal start tells the view nothing, so the first state in the log comes from the loss.
    EXPECT_TRUE(replay.states().empty());
    if (c.device_gone)
        recorder.stop();
    // Waiting for the count alone leaves the order to the next check.
    EXPECT_TRUE(wait_until([&] { return replay.states().size() == c.told.size(); }, 8000));
    EXPECT_EQ(replay.states(), c.told);
    EXPECT_EQ(pb.client()->replay_state(), c.told.back());
}

// With the device gone, the replay stays interrupted. A device that answers but refuses moves it
// on from interrupted to failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackLost,
    ::testing::Values(lost_replay_case{"DeviceGone", true, {FLINK_REPLAY_INTERRUPTED}},
                      lost_replay_case{"DeviceRefusesTheReplay",
                                       false,
                                       {FLINK_REPLAY_INTERRUPTED, FLINK_REPLAY_FAILED}}),
    [](const ::testing::TestParamInfo<lost_replay_case> &info) { return info.param.name; });
