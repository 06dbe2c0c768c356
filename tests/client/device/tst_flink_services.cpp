// The live and playback services against the stand-in.
#include "stream_fixture.h"

#include <ostream>

#include <client/device/flink_live_service.h>
#include <client/device/flink_live_tcp_client.h>
#include <client/device/flink_message.h>
#include <client/device/flink_playback_service.h>

#include <support/test_support.h>

#include <QDateTime>

#include <algorithm>
#include <set>

using test_support::wait_until;

namespace {

// Channels of the Command 5 messages each session got, by session.
std::map<int, std::vector<std::set<int>>> stream_sets(const QVector<recorder_event> &journal)
{
    // Keyed by session, so a session that sent no such message has no entry at all; the check on
    // the stopped connection relies on that.
    std::map<int, std::vector<std::set<int>>> out;
    for (const recorder_event &e : journal) {
        if (e.kind != recorder_event::MESSAGE || e.command != FLINK_CMD_SET_STREAMS)
            continue;
        // A set lists a channel once even if it appears in several entries. A message without
        // "StreamConfig" still adds an empty set, because Qt turns the missing value into an empty
        // array.
        std::set<int> channels;
        for (const QJsonValue &v :
             e.message.value("Data").toObject().value("StreamConfig").toArray())
            channels.insert(v.toObject().value("Channel").toInt());
        out[e.session].push_back(channels);
    }
    return out;
}

QDateTime utc(const char *text)
{
    // The parsed time is local. setTimeSpec keeps the clock reading and changes just the zone,
    // whereas a conversion would shift it: two hours east of UTC, "20260101080000" must stay
    // 08:00:00 UTC, not become 06:00:00.
    QDateTime t = QDateTime::fromString(text, "yyyyMMddHHmmss");
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

// The sink outlives the service's workers: the transport is stopped before
// the fixture's members go, also when a case ends early on a failed assertion.
class LiveService : public stream_test
{
protected:
    // The service is one shared instance, so a client left running here would make the next case's
    // start() fail as already started. The check avoids stopping a service that has no client.
    void TearDown() override
    {
        if (flink_live_service::instance().client())
            flink_live_service::instance().stop();
    }

    frame_sink sink;
};

namespace {

// A transport that cannot start, then one that can: counts the clients made.
int g_made = 0;
// Compared with g_made to show that the service deletes the clients its factory hands over.
int g_deleted = 0;

// Counts in its constructor and destructor, so the test can follow ownership without seeing inside
// the service. The remaining overrides do nothing, as no stream ever runs through it.
class refusing_live_client : public flink_live_client
{
public:
    refusing_live_client() { ++g_made; }
    ~refusing_live_client() override { ++g_deleted; }
    bool start(const flink_frame_callback &, void *, int) override { return false; }
    void set_streams(const flink_stream_map &, bool) override {}
    void stop() override {}
};

// Derives from the refusing client to share its counters: the base constructor and destructor run
// for this type too, so both kinds add to the same totals.
class starting_live_client : public refusing_live_client
{
public:
    bool start(const flink_frame_callback &, void *, int) override { return true; }
};

} // namespace

TEST_F(LiveService, FailedStartForgetsItsClient)
{
    flink_live_service &live = flink_live_service::instance();
    // The counters are globals and keep their values when the case is repeated in one process, so
    // they start from zero here.
    g_made = g_deleted = 0;
    live.set_client_factory([]() -> flink_live_client * { return new refusing_live_client; });
    EXPECT_FALSE(live.start(sink.callback(), nullptr, 4));
    // Two separate duties after a failed start: the pointer is cleared, so a later start is not
    // refused, and the object is deleted, which the counter shows.
    EXPECT_EQ(live.client(), nullptr);
    EXPECT_EQ(g_deleted, 1);
    // The next start is tried, not answered "Already started.".
    live.set_client_factory([]() -> flink_live_client * { return new starting_live_client; });
    EXPECT_TRUE(live.start(sink.callback(), nullptr, 4));
    EXPECT_NE(live.client(), nullptr);
    EXPECT_FALSE(log_capture::contains("Already started."));
    live.stop();
    // The factory would outlast this case, and the next one casts the client to
    // flink_live_tcp_client, which a starting_live_client would fail. The checks above are
    // EXPECTs, so a failed one does not skip this line.
    live.set_client_factory(nullptr);
    EXPECT_EQ(g_made, 2);
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(LiveService, SpreadsChannelsFourPerConnectionAndStopsTheSurplus)
{
    ASSERT_TRUE(start_recorder());
    flink_live_service &live = flink_live_service::instance();
    ASSERT_TRUE(live.start(sink.callback(), nullptr, 9));
    auto *tcp = dynamic_cast<flink_live_tcp_client *>(live.client());
    ASSERT_NE(tcp, nullptr);
    // Nine channels at four per connection need three connections: 4 + 4 + 1.
    EXPECT_EQ(tcp->clients().size(), 3);
    EXPECT_FALSE(live.start(sink.callback(), nullptr, 9));
    EXPECT_TRUE(log_capture::contains("Already started."));

    // Channels are packed in the order of the request, not by number range. Of the five wanted
    // here the first four, 0, 2, 3 and 5, fill one connection and 8 goes to the second, which
    // leaves the third with nothing to carry and a stop command instead.
    live.set_streams({{0, FLINK_MASK_SUB},
                      {2, FLINK_MASK_SUB},
                      {3, FLINK_MASK_SUB},
                      {5, FLINK_MASK_SUB},
                      {8, FLINK_MASK_SUB}},
                     true);
    ASSERT_TRUE(wait_until(
        [&] {
            return events(FLINK_CMD_SET_STREAMS).size() == 2 && events(FLINK_CMD_STOP).size() == 1;
        },
        8000));
    std::vector<std::set<int>> sets;
    for (const auto &entry : stream_sets(recorder.server()->journal()))
        sets.push_back(entry.second.at(0));
    // Which connection gets which session number is not fixed, so the sets are ordered by size,
    // largest first, before they are compared.
    std::sort(sets.begin(), sets.end(),
              [](const auto &a, const auto &b) { return a.size() > b.size(); });
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], (std::set<int>{0, 2, 3, 5}));
    EXPECT_EQ(sets[1], (std::set<int>{8}));
    const int stop_session = events(FLINK_CMD_STOP)[0].session;
    // The stop must have gone to the connection that was never given streams, not to one of the
    // two in use.
    EXPECT_EQ(stream_sets(recorder.server()->journal()).count(stop_session), 0u);

    // The messages alone do not show that pictures flow, so more than five frames are awaited on
    // each requested channel.
    for (unsigned channel : {0u, 2u, 3u, 5u, 8u}) {
        EXPECT_TRUE(wait_until(
            [&] {
                return sink.count([&](const got_frame &f) { return f.channel == channel; }) > 5;
            },
            8000))
            << "channel " << channel;
    }
    // The second call meets a service that is already stopped; it must return with a log line and
    // do no harm.
    live.stop();
    live.stop();
    EXPECT_TRUE(log_capture::contains("Not start."));
    // The device learns of the end from the closed connections.
    EXPECT_TRUE(wait_until(
        [&] {
            int closed = 0;
            for (const recorder_event &e : recorder.server()->journal())
                closed += e.kind == recorder_event::CLOSED ? 1 : 0;
            // Three closings: the surplus connection counts along with the two that carried
            // streams.
            return closed == 3;
        },
        5000));
}

// Shares the single playback service between cases, so whatever a case sets on it has to be undone
// in TearDown.
class PlaybackService : public stream_test
{
protected:
    // Playback is stopped before the sink its worker feeds is destroyed, also
    // when a case ends early on a failed assertion.
    void TearDown() override
    {
        flink_playback_service &pb = flink_playback_service::instance();
        if (pb.client())
            pb.stop();
        // The service outlives the fixture, so it must not keep a callback that leads to this
        // case's sink.
        pb.set_frame_callback(nullptr, nullptr);
    }

    // Asks for the hour from 08:00 to 09:00 UTC, main stream of channel 0 and sub stream of
    // channel 1. A seek of 0 means none. Returns what start() returns, which is false while a
    // playback is already running.
    bool start_playback(frame_sink &sink, qint64 seek = 0)
    {
        flink_playback_service &pb = flink_playback_service::instance();
        pb.set_frame_callback(sink.callback(), nullptr);
        // Given before start() and without streams: the service has to keep it until a connection
        // exists, and the Seek message then goes out with an empty "StreamConfig".
        if (seek)
            pb.seek(seek, {});
        flink_playback_query q;
        q.start = utc("20260101080000");
        q.end = utc("20260101090000");
        q.trig_type = 3;
        return pb.start(q, {{0, FLINK_MASK_MAIN}, {1, FLINK_MASK_SUB}});
    }

    // Channel 0 is the one asked for its main stream, so this counts the pictures of one channel.
    // The sub stream of channel 1 runs alongside and would upset the exact counts made when
    // stepping.
    size_t main_frames(const frame_sink &sink) const
    {
        return sink.count([](const got_frame &f) { return f.stream == FLINK_STREAM_MAIN; });
    }

    frame_sink sink;
};

TEST_F(PlaybackService, SeekBeforeStartIsSentFirstAndPlaysFromThere)
{
    ASSERT_TRUE(start_recorder());
    const qint64 seek = utc("20260101083000").toSecsSinceEpoch();
    flink_playback_service &pb = flink_playback_service::instance();
    ASSERT_TRUE(start_playback(sink, seek));
    // No position is known yet; once the playback command is out, progress() answers with the seek
    // time until the device reports something later.
    EXPECT_EQ(pb.progress(), 0);
    EXPECT_FALSE(start_playback(sink));
    EXPECT_TRUE(log_capture::contains("Already started."));
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_PLAYBACK).size() == 1; }, 5000));
    EXPECT_EQ(pb.progress(), int(seek));

    // The seek has to come directly before the playback command, or the device would begin at
    // 08:00:00. Index 0, the message that opens the session, is not checked; the size check guards
    // the two indexes that are.
    std::vector<int> order;
    for (const recorder_event &e : recorder.server()->journal())
        if (e.kind == recorder_event::MESSAGE)
            order.push_back(e.command);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[1], int(FLINK_CMD_SEEK));
    EXPECT_EQ(order[2], int(FLINK_CMD_PLAYBACK));
    const QJsonObject seek_data = events(FLINK_CMD_SEEK)[0].message.value("Data").toObject();
    EXPECT_TRUE(seek_data.value("StreamConfig").toArray().isEmpty());
    const QJsonObject play = events(FLINK_CMD_PLAYBACK)[0].message.value("Data").toObject();
    EXPECT_EQ(play.value("StartTime").toString(), QString("20260101080000"));
    EXPECT_EQ(play.value("EndTime").toString(), QString("20260101090000"));
    EXPECT_EQ(play.value("TrigType").toInt(), 3);
    EXPECT_EQ(play.value("StreamConfig").toArray().size(), 2);

    ASSERT_TRUE(wait_until([&] { return main_frames(sink) > 10; }, 8000));
    // A decoder cannot begin on a dependent picture, so the very first frame has to be a key
    // frame, and its time has to be the seek time to the second.
    const got_frame first = sink.frames().front();
    EXPECT_TRUE(kuvo_is_key_frame(first.hdr.frame_type));
    EXPECT_EQ(qint64(first.hdr.time_sec), seek);
    // Progress answers from the device.
    ASSERT_TRUE(wait_until([&] { return pb.progress() > int(seek); }, 5000));
    pb.stop();
    pb.stop();
    EXPECT_TRUE(log_capture::contains("Not started."));
}

TEST_F(PlaybackService, PausesStepsChangesSpeedAndDirection)
{
    ASSERT_TRUE(start_recorder());
    flink_playback_service &pb = flink_playback_service::instance();
    ASSERT_TRUE(start_playback(sink));
    ASSERT_TRUE(wait_until([&] { return main_frames(sink) > 5; }, 8000));

    pb.pause(true);
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_PAUSE).size() == 1; }, 5000));
    // Frames already on their way when the recorder got the pause still arrive; they must be in
    // before the count is taken as the baseline.
    QThread::msleep(100);
    const size_t paused = main_frames(sink);
    // Expected to time out: 600 ms must pass without a new main frame.
    EXPECT_FALSE(wait_until([&] { return main_frames(sink) > paused; }, 600));

    pb.step();
    ASSERT_TRUE(wait_until([&] { return main_frames(sink) == paused + 1; }, 5000));
    // Reaching paused + 1 would also be true for a moment if playback simply ran on, so a further
    // 400 ms must bring nothing more.
    EXPECT_FALSE(wait_until([&] { return main_frames(sink) > paused + 1; }, 400));
    pb.step();
    ASSERT_TRUE(wait_until([&] { return main_frames(sink) == paused + 2; }, 5000));
    const auto stepped = sink.frames();
    // The loop leaves the times of the last two main frames in t1 and t2, in milliseconds modulo
    // 1000 seconds, because full epoch milliseconds do not fit in 32 bits. Adding 1000000 before
    // subtracting covers the wrap: from 999980 to 20 gives 1000020 - 999980 = 40.
    uint32_t t1 = 0, t2 = 0;
    for (const got_frame &f : stepped)
        if (f.stream == FLINK_STREAM_MAIN) {
            t1 = t2;
            t2 = f.hdr.time_usec / 1000 + (f.hdr.time_sec % 1000) * 1000;
        }
    EXPECT_EQ((t2 + 1000000 - t1) % 1000000, 40u); // one picture further

    // Four times as fast: the recording time runs ahead of the wall clock.
    pb.set_speed(2);
    pb.pause(false);
    // Pausing and resuming use the same command, so the resume is the second event of that kind.
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_PAUSE).size() == 2; }, 5000));
    sink.clear();
    // Progress answers lag one query behind; aim at a position well into the range.
    const int target = int(utc("20260101080010").toSecsSinceEpoch());
    ASSERT_TRUE(wait_until([&] { return pb.progress() >= target; }, 8000));
    EXPECT_EQ(events(FLINK_CMD_SPEED)[0].message.value("Data").toObject().value("Speed").toInt(),
              2);

    // Backwards: key frames only, going back in time.
    pb.set_speed(0);
    pb.set_direction(1);
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_DIRECTION).size() == 1; }, 5000));
    // Forward frames still under way have to arrive before the sink is cleared; one left over
    // would break the key-frame and falling-time checks below.
    QThread::msleep(200);
    sink.clear();
    ASSERT_TRUE(wait_until([&] { return main_frames(sink) >= 3; }, 8000))
        << log_capture::lines().mid(log_capture::lines().size() - 15).join("\n").toStdString();
    std::vector<uint32_t> times;
    for (const got_frame &f : sink.frames()) {
        if (f.stream != FLINK_STREAM_MAIN)
            continue;
        EXPECT_TRUE(kuvo_is_key_frame(f.hdr.frame_type));
        times.push_back(f.hdr.time_sec);
    }
    // Times are whole seconds and must strictly fall, so two key frames within the same second
    // would fail as well.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i], times[i - 1]);
}

// Whether the recorder echoes "MessageId" or not (nothing says it does), a
// Progress reply to a query made before a seek must not replace the seek time.
struct stale_progress_row
{
    const char *name;
    bool echo_message_id;
    // Queries still unanswered when the seek goes out. With two of them, ignoring just the first
    // late reply is not enough.
    int queries_before_seek;
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const stale_progress_row &row, std::ostream *os)
{
    *os << row.name;
}

class StaleProgress : public PlaybackService,
                      public ::testing::WithParamInterface<stale_progress_row>
{
};

TEST_P(StaleProgress, DoesNotReplaceTheSeekTime)
{
    const stale_progress_row &row = GetParam();
    recorder_options options = default_options();
    options.progress_delay_ms = 500; // the answer arrives after the seek went out
    options.echo_message_id = row.echo_message_id;
    ASSERT_TRUE(start_recorder(options));
    flink_playback_service &pb = flink_playback_service::instance();
    ASSERT_TRUE(start_playback(sink));
    ASSERT_TRUE(wait_until([&] { return main_frames(sink) > 5; }, 8000));

    const int seek = int(utc("20260101083000").toSecsSinceEpoch());
    // Called for the query each call sends; the returned position is of no interest. With replies
    // delayed by 500 ms they are still outstanding at the seek.
    for (int i = 0; i < row.queries_before_seek; ++i)
        pb.progress();
    pb.seek(seek, {{0, FLINK_MASK_MAIN}, {1, FLINK_MASK_SUB}});
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_SEEK).size() == 1; }, 5000));
    // Read from the client and not through progress(), which would send a fresh query whose
    // rightful answer would move the position.
    ASSERT_EQ(pb.client()->play_time(), seek);
    // The late answers tell 08:00:0x; the position stays the seek time.
    EXPECT_FALSE(wait_until([&] { return pb.client()->play_time() != seek; }, 1500));
    EXPECT_EQ(pb.client()->play_time(), seek);

    // A query sent after the seek is taken.
    pb.progress();
    EXPECT_TRUE(wait_until([&] { return pb.client()->play_time() > seek; }, 5000));
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, StaleProgress,
                         ::testing::Values(stale_progress_row{"EchoedMessageId", true, 1},
                                           stale_progress_row{"NoMessageId", false, 1},
                                           stale_progress_row{"NoMessageIdTwoQueries", false, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlaybackService, StandInJournalsEveryRecordedFrameItSends)
{
    ASSERT_TRUE(start_recorder());
    const qint64 seek = utc("20260101081001").toSecsSinceEpoch();
    flink_playback_service &pb = flink_playback_service::instance();
    ASSERT_TRUE(start_playback(sink, seek));
    ASSERT_TRUE(wait_until([&] { return main_frames(sink) > 10; }, 8000));
    pb.pause(true);
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_PAUSE).size() == 1; }, 5000));
    // Lets the frames sent before the pause arrive, since the recorder's list and the sink are
    // compared in full.
    QThread::msleep(300);

    const QVector<recorder_frame_record> records = recorder.server()->frames().records();
    ASSERT_FALSE(records.isEmpty());
    // Records hold milliseconds and the seek is in seconds, hence the factor of 1000.
    EXPECT_EQ(records.front().frame_ms, seek * 1000);
    EXPECT_TRUE(records.front().key);
    const std::vector<got_frame> got = sink.frames();
    // Equal sizes are asserted, not just expected, because the loop uses one index for both lists.
    ASSERT_EQ(size_t(records.size()), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const recorder_frame_record &r = records[int(i)];
        EXPECT_EQ(r.channel, got[i].channel) << i;
        EXPECT_EQ(r.stream, unsigned(got[i].stream)) << i;
        EXPECT_EQ(r.frame_ms / 1000, qint64(got[i].hdr.time_sec)) << i;
        EXPECT_EQ(r.key, kuvo_is_key_frame(got[i].hdr.frame_type)) << i;
    }
}
