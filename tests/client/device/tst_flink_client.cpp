// The message connection against the stand-in: login, token, heartbeat,
// time-outs, resets and the faults of the message framing.
#include "stream_fixture.h"

#include <client/common/device_login.h>
#include <client/device/flink_message.h>
#include <client/device/flink_tcp_client.h>

#include <support/test_support.h>

#include <QProcess>
#include <QTcpServer>

#include <memory>
#include <ostream>

using test_support::wait_until;

namespace {

recorder_options with_faults(std::initializer_list<recorder_fault> faults)
{
    recorder_options o = default_options();
    for (recorder_fault f : faults)
        o.faults.insert(f);
    return o;
}

} // namespace

using FlinkClient = stream_test;

TEST_F(FlinkClient, LogsInAndSendsItsTokenAndCountingMessageIds)
{
    ASSERT_TRUE(start_recorder());
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    // The callback has to be in place before the stream request is posted: without it the request
    // goes out with an empty StreamConfig, as the next test shows.
    client->set_frame_callback(sink.callback(), nullptr);
    ASSERT_TRUE(
        wait_until([&] { return client->status() == flink_client::SESSION_LOGGED_IN; }, 5000));
    EXPECT_NE(client->user_token(), 0u);
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{0, FLINK_MASK_SUB}}, true));
    client->post_request(flink_request(FLINK_CMD_STEP));
    // The step is posted last on the same connection, so once it is in the journal the login and
    // the stream set are there as well.
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_STEP).size() == 1; }, 5000));

    const auto login = events(FLINK_CMD_LOGIN);
    ASSERT_EQ(login.size(), 1u);
    const QJsonObject data = login[0].message.value("Data").toObject();
    EXPECT_EQ(data.value("StreamMode").toInt(), 1);
    EXPECT_EQ(data.value("TransProtocol").toInt(), 1);
    EXPECT_EQ(login[0].message.value("MessageId").toInt(), 0);
    // The client has no token before its first login, so it sends 0. Later messages carry the one
    // it was given.
    EXPECT_EQ(login[0].message.value("UserToken").toInt(), 0);

    const QJsonObject set = events(FLINK_CMD_SET_STREAMS).at(0).message;
    // The token is unsigned and may exceed the int range, where toInt() would return 0. A double
    // holds every 32-bit value exactly.
    EXPECT_EQ(qint64(set.value("UserToken").toDouble()), qint64(client->user_token()));
    EXPECT_EQ(set.value("MessageId").toInt(), 1);
    const QJsonArray config = set.value("Data").toObject().value("StreamConfig").toArray();
    ASSERT_EQ(config.size(), 1);
    EXPECT_EQ(config[0].toObject().value("Channel").toInt(), 0);
    EXPECT_EQ(config[0].toObject().value("StreamMask").toInt(), int(FLINK_MASK_SUB));
    // The request was made with its new_serial flag set, so the first stream set on this client
    // carries serial 1.
    EXPECT_EQ(config[0].toObject().value("StreamSerial").toInt(), 1);
    EXPECT_EQ(config[0].toObject().value("IPV4").toString(), QString());
    EXPECT_EQ(config[0].toObject().value("Port").toInt(), 0);
    EXPECT_EQ(events(FLINK_CMD_STEP).at(0).message.value("MessageId").toInt(), 2);
}

TEST_F(FlinkClient, StreamSetWithoutFrameCallbackAnnouncesNothing)
{
    ASSERT_TRUE(start_recorder());
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    // The request itself names a stream. The list checked below is empty only because no callback
    // was set.
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{0, FLINK_MASK_MAIN}}, true));
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_SET_STREAMS).size() == 1; }, 5000));
    EXPECT_TRUE(log_capture::contains("Not set frame cb, why."));
    EXPECT_TRUE(events(FLINK_CMD_SET_STREAMS)[0]
                    .message.value("Data")
                    .toObject()
                    .value("StreamConfig")
                    .toArray()
                    .isEmpty());
}

TEST_F(FlinkClient, SendsAHeartbeatEveryFiveSecondsWhenIdle)
{
    ASSERT_TRUE(start_recorder());
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    // Two beats at five-second intervals need a little over ten seconds, so 15 leaves room for a
    // slow start.
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_HEARTBEAT).size() >= 2; }, 15000));
    const auto beats = events(FLINK_CMD_HEARTBEAT);
    const qint64 gap = beats[1].ms - beats[0].ms;
    // Whole monotonic seconds: five apart, give or take the second's edges.
    EXPECT_GE(gap, 4000);
    EXPECT_LE(gap, 6500);
    // A single session shows that both beats belong to one connection, with no reset between them.
    EXPECT_EQ(sessions(), 1);
}

TEST_F(FlinkClient, ResetsAfterThirtySecondsOfSilence)
{
    ASSERT_TRUE(start_recorder(with_faults({recorder_fault::silence})));
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    ASSERT_TRUE(wait_until([&] { return sessions() == 1; }, 5000));
    // This wait is meant to run out: a second session within 25 seconds would mean the client gave
    // up too early. Together with the next wait it places the reset between about 25 and 37
    // seconds after the first session was seen.
    EXPECT_FALSE(wait_until([&] { return sessions() == 2; }, 25000));
    ASSERT_TRUE(wait_until([&] { return sessions() == 2; }, 12000));
    EXPECT_TRUE(log_capture::contains("So long time no response."));
}

TEST_F(FlinkClient, LiveConnectionResendsItsLastStreamSetAfterAReconnect)
{
    recorder_options o = with_faults({recorder_fault::peer_close});
    // Leaves the first session time to receive both requests before the recorder closes it.
    o.close_after_ms = 1500;
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(sink.callback(), nullptr);
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{1, FLINK_MASK_AUDIO}}, true));
    client->post_request(flink_request(FLINK_CMD_PAUSE)); // not a stream request: lost
    // Sessions are numbered from 1, so 2 is the reconnect. Two messages are awaited because the
    // login must be followed by the repeated stream set.
    ASSERT_TRUE(wait_until([&] { return messages_of(2).size() >= 2; }, 10000));
    EXPECT_TRUE(log_capture::contains("Peer closed."));

    const auto second = messages_of(2);
    EXPECT_EQ(second[0].command, int(FLINK_CMD_LOGIN));
    const uint32_t first_token =
        uint32_t(events(FLINK_CMD_SET_STREAMS)[0].message.value("UserToken").toDouble());
    // Unlike the very first login, which sends 0, the login after a reconnect presents the token
    // of the session before it.
    EXPECT_EQ(uint32_t(second[0].message.value("UserToken").toDouble()), first_token);
    EXPECT_EQ(second[1].command, int(FLINK_CMD_SET_STREAMS));
    const QJsonObject cfg =
        second[1].message.value("Data").toObject().value("StreamConfig").toArray()[0].toObject();
    EXPECT_EQ(cfg.value("Channel").toInt(), 1);
    EXPECT_EQ(cfg.value("StreamSerial").toInt(), 2); // re-sent with its new_serial flag
    // The journal covers both sessions, so one entry means that the pause went out on the first
    // and was not repeated.
    EXPECT_EQ(events(FLINK_CMD_PAUSE).size(), 1u);
    // Frames of the second connection arrive.
    sink.clear();
    // The sink has just been emptied of what came earlier, so the frames counted here arrived
    // after the stream set was sent again.
    EXPECT_TRUE(wait_until(
        [&] {
            return sink.count([](const got_frame &f) {
                return f.channel == 1 && f.stream == FLINK_STREAM_AUDIO;
            }) > 3;
        },
        5000));
}

// One fault of the recorder around login and the client's answer to it: either it logs in on its
// first session, or it drops the connection and opens another. A null message means that the log
// is not checked.
struct login_fault_case
{
    const char *name;
    recorder_fault fault;
    bool logs_in;        // the client reaches SESSION_LOGGED_IN
    const char *message; // expected log line
};

// googletest finds this overload by the argument's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const login_fault_case &c, std::ostream *os)
{
    *os << c.name;
}

class FlinkClientLoginFault : public stream_test,
                              public ::testing::WithParamInterface<login_fault_case>
{
};

TEST_P(FlinkClientLoginFault, IsHandledAsItShould)
{
    const login_fault_case &c = GetParam();
    ASSERT_TRUE(start_recorder(with_faults({c.fault})));
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(sink.callback(), nullptr);
    if (c.message) {
        // The client works on its own threads, so the line is polled for. On a time-out the
        // captured log is printed to show what happened instead.
        ASSERT_TRUE(wait_until([&] { return log_capture::contains(c.message); }, 5000))
            << log_capture::lines().join("\n").toStdString();
    }
    if (c.logs_in) {
        EXPECT_TRUE(
            wait_until([&] { return client->status() == flink_client::SESSION_LOGGED_IN; }, 5000));
        // Still one session: the fault was tolerated, not cured by reconnecting.
        EXPECT_EQ(sessions(), 1);
    } else {
        // A reset and a new connection about a second later.
        EXPECT_TRUE(wait_until([&] { return sessions() >= 2; }, 5000));
    }
}

// The two sizes sit on either side of the limit: 32768 is still accepted and 32769 is the first
// refused. A missing NUL is the one fault here that both leaves a log line and lets the login go
// on.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlinkClientLoginFault,
    ::testing::Values(
        login_fault_case{"RefusedLogin", recorder_fault::refuse_login, false, "Login failed."},
        login_fault_case{"MessageOf32768Accepted", recorder_fault::msg_32768, true, nullptr},
        login_fault_case{"MessageOf32769Refused", recorder_fault::msg_32769, false,
                         "Too big size 32769 not support."},
        login_fault_case{"MissingNulForced", recorder_fault::no_nul, true,
                         "No end tag at the end of the string."},
        login_fault_case{"BadStartCode", recorder_fault::bad_start_code, false,
                         "Invalid start code 0x44434241."}),
    [](const ::testing::TestParamInfo<login_fault_case> &info) { return info.param.name; });

TEST_F(FlinkClient, ConnectThatNeverCompletesTimesOutAndIsRetried)
{
    ASSERT_TRUE(start_recorder(with_faults({recorder_fault::no_accept})));
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    // The port is known only once the recorder runs, so the text is built after start_recorder().
    // Two such lines prove a retry, since one would only show the first time-out.
    const QString text = QString("Connect to 127.0.0.1:%1 timeout.").arg(recorder.port());
    ASSERT_TRUE(wait_until([&] { return log_capture::count(text) >= 2; }, 10000))
        << log_capture::lines().join("\n").toStdString();
    EXPECT_NE(client->status(), flink_client::SESSION_LOGGED_IN);
}

// Runs the recorder as a separate program instead of in the test's process. The fixture is not
// used, so the log capture and the login data are set up by hand.
TEST(RecorderProgram, ServesTheClientOnTheAnnouncedPort)
{
    log_capture::install();
    QProcess recorder;
    recorder.start(QString(LUMI_RECORDER_PROGRAM), {"--port", "0", "--channels", "4", "--journal"});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    QByteArray out;
    int port = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            recorder.waitForReadyRead(100); // no event loop runs here
            out += recorder.readAllStandardOutput();
            const int at = out.indexOf("stream protocol on 127.0.0.1:");
            // Output may arrive in pieces. Without waiting for the line's end, a port of 54321
            // could be read as 54 when the rest is still on its way.
            if (at < 0 || out.indexOf('\n', at) < 0)
                return false;
            // 29 is the length of the text searched for. With the text at 0 and the line's end at
            // 34, the five characters from 29 on are the port.
            port = out.mid(at + 29, out.indexOf('\n', at) - at - 29).toInt();
            return true;
        },
        10000))
        << out.toStdString();
    ASSERT_GT(port, 0);
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = port;
    login.ChnNum = 4;
    device_login::set(login);
    {
        // The inner block ends the client before the program's output is collected. The sink is
        // declared first and so outlives the client that calls it.
        frame_sink sink;
        flink_tcp_client client(flink_client::STREAM_MODE_LIVE);
        client.set_frame_callback(sink.callback(), nullptr);
        client.post_request(flink_request(FLINK_CMD_SET_STREAMS, {{3, FLINK_MASK_SUB}}, true));
        EXPECT_TRUE(wait_until([&] { return sink.frames().size() > 10; }, 10000));
        for (const got_frame &f : sink.frames()) {
            EXPECT_EQ(f.channel, 3u);
            EXPECT_EQ(f.hdr.codec_id, KUVO_CODEC_H265); // odd channels are H.265
        }
    }
    // The journal comes through standard output, so it is drained before the program is killed.
    // The loop ends once half a second passes with nothing new.
    while (recorder.waitForReadyRead(500))
        out += recorder.readAllStandardOutput();
    out += recorder.readAllStandardOutput();
    recorder.kill();
    recorder.waitForFinished(5000);
    EXPECT_TRUE(out.contains("journal session=1 message {\"Command\":5"));
}

TEST(RecorderProgram, ExplainsItsOptionsAndRefusesUnknownOnes)
{
    const auto help = test_support::run(QString(LUMI_RECORDER_PROGRAM), {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.contains("--fault NAME"));
    // A single fault name taken from the help, so the text must spell out the values that --fault
    // takes and not just the option.
    EXPECT_TRUE(help.out.contains("lose-first-fragment"));
    const auto bad = test_support::run(QString(LUMI_RECORDER_PROGRAM), {"--fault", "nonsense"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_TRUE(bad.err.contains("Unknown fault nonsense"));
}

// --help only explains: with the ports it would take held by another
// program, it still answers and opens none of them.
struct help_row
{
    const char *name;
    QStringList args; // "PORT": the held port
};

void PrintTo(const help_row &row, std::ostream *os)
{
    *os << row.name;
}

class RecorderProgramHelp : public ::testing::TestWithParam<help_row>
{
};

TEST_P(RecorderProgramHelp, OpensNothing)
{
    // Listens until the test returns, so the port stays taken for the program's whole run.
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, 0));
    QStringList args = GetParam().args;
    // The match is case-sensitive: "--api-port=PORT" becomes, say, "--api-port=40001", while the
    // lower-case "port" in the option's name stays.
    for (QString &a : args)
        a.replace("PORT", QString::number(held.serverPort()));
    const auto help = test_support::run(QString(LUMI_RECORDER_PROGRAM), args);
    EXPECT_EQ(help.exit_code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--fault NAME"));
    EXPECT_FALSE(help.out.contains("recorder api port"));
    // The same words announce the port in a normal run, where ServesTheClientOnTheAnnouncedPort
    // searches for them.
    EXPECT_FALSE(help.out.contains("stream protocol on"));
}

// --help stands first in one row and last in the others, so a program that acted on each option as
// it read it would try the held port before reaching the help.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecorderProgramHelp,
    ::testing::Values(help_row{"ApiPortHeld", {"--help", "--api-port=PORT"}},
                      help_row{"ApiPortHeldHelpLast", {"--api-port=PORT", "--help"}},
                      help_row{"StreamPortHeld", {"--port", "PORT", "--help"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FlinkClient, KeepsTheSeekTimeAsPlayTimeOnlyWhenItFitsAnInt)
{
    ASSERT_TRUE(start_recorder());
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_PLAYBACK);
    client->set_frame_callback(sink.callback(), nullptr);
    flink_request fits(FLINK_CMD_SEEK, {}, true);
    // 1767254400 lies below the int limit of 2147483647, so it can be kept as the play time.
    fits.data.insert("SeekTime", qint64(1767254400));
    client->post_request(fits);
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_SEEK).size() == 1; }, 5000));
    EXPECT_EQ(client->play_time(), 1767254400);
    flink_request too_big(FLINK_CMD_SEEK, {}, true);
    // 2 to the power of 40 is 1099511627776, far beyond an int.
    too_big.data.insert("SeekTime", qint64(1) << 40);
    client->post_request(too_big);
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_SEEK).size() == 2; }, 5000));
    // The earlier seek left 1767254400 here, so 0 shows that an oversized time clears the play
    // time instead of leaving the old one or a truncated one.
    EXPECT_EQ(client->play_time(), 0);
    // The request itself still carries the full value. It is read as a double, which is exact for
    // whole numbers up to 2 to the power of 53, because toInt() would give 0.
    EXPECT_EQ(qint64(events(FLINK_CMD_SEEK)[1]
                         .message.value("Data")
                         .toObject()
                         .value("SeekTime")
                         .toDouble()),
              qint64(1) << 40);
}
