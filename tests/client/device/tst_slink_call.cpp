// Calls of the recorder's API over real HTTP on loopback, against the
// stand-in recorder running in its own thread.
#include "tst_slink_support.h"

#include <client/device/slink.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include <QRegularExpression>
#include <QThread>
#include <ostream>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QJsonObject kUntouched{{"untouched", true}};

// The channel is zero-based here and goes out one higher: ptz_request(1) is sent as "Ch" 2 and
// counted in the recorder's state at Channels[1].
slink_request ptz_request(int channel)
{
    slink_request req("frmPTZControl", 1, channel);
    req.data = {{"Cmd", 21}, {"IsStop", 0}, {"Speed", 5}};
    return req;
}

// Flattens each record to "page status" in recorded order, so one list comparison checks the
// number, the order and the outcome of the requests. A surplus retry fails it just as a missing
// one does.
QStringList pages_and_statuses(const QVector<api_request_record> &records)
{
    QStringList out;
    for (const api_request_record &r : records)
        out << QString("%1 %2").arg(r.page).arg(r.status);
    return out;
}

} // namespace

TEST(SlinkRequest, BodyCarriesTypeOneBasedChannelAndData)
{
    // Page, type, channel: the 4 comes out as "Type" and channel 2 as "Ch" 3.
    slink_request req("frmPTZCruise", 4, 2);
    req.data = {{"CruisePath", 3}, {"Run", 1}};
    const QByteArray body = slink::build_body(req);
    // The comparison is byte for byte, with indentation and final newline. The key order comes
    // from QJsonObject, which keeps its keys sorted, not from the order in which they were set.
    EXPECT_EQ(body, QByteArray("{\n    \"Ch\": 3,\n    \"Data\": {\n        \"CruisePath\": 3,\n"
                               "        \"Run\": 1\n    },\n    \"Type\": 4\n}\n"));
}

TEST(SlinkRequest, UrlNamesThePageOnTheDevice)
{
    EXPECT_EQ(slink::page_url(QHostAddress("192.0.2.7"), 80, "frmNetDevCFG").toString(),
              QString("http://192.0.2.7:80/digest/frmNetDevCFG"));
    // An IPv6 host needs the brackets, or its own colons could not be told from the one before the
    // port.
    EXPECT_EQ(slink::page_url(QHostAddress("2001:db8::1"), 8080, "frmPTZTrack").toString(),
              QString("http://[2001:db8::1]:8080/digest/frmPTZTrack"));
}

using SlinkCall = SlinkApiTest;

// With no challenge kept yet, a call costs two posts: a bare one that collects the 401 and its
// challenge, then the same page again with the digest.
TEST_F(SlinkCall, AnswersTheChallengeAndReturnsTheData)
{
    QJsonObject data = kUntouched;
    ASSERT_TRUE(slink::instance()->request(slink_request("frmNetDevCFG", 0, 0), data));
    EXPECT_EQ(data.value("NetChannelList").toArray().size(), 4);

    const QVector<api_request_record> records = server().requests();
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].authorization.isEmpty());
    EXPECT_EQ(records[0].status, 401);
    EXPECT_EQ(records[1].status, 200);
    EXPECT_EQ(records[1].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(records[1].type, 0);
    EXPECT_EQ(records[1].ch, 1);

    // The nonce, cnonce and response differ from run to run, so only their length and digit case
    // are pinned. The uri is the bare page name, without the /digest/ part of the URL, and qop and
    // nc stand without quotes.
    const QRegularExpression shape(
        "^X-Digest username=\"admin\", realm=\"Lumi Recorder\", qop=auth, "
        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", uri=\"frmNetDevCFG\", "
        "nonce=\"[0-9a-f]{32}\", nc=00000001, cnonce=\"[0-9A-F]{16}\", "
        "response=\"[0-9a-f]{32}\"$");
    EXPECT_TRUE(shape.match(QString::fromUtf8(records[1].authorization)).hasMatch())
        << records[1].authorization.toStdString();
}

TEST_F(SlinkCall, WrongPasswordIsRefusedAndNeverLogged)
{
    const QString secret = "Wr0ng-S3cret!";
    // Same recorder and user as before, so the password alone is what gets refused.
    set_login(m_api.port(), "admin", secret);
    message_capture log;
    QJsonObject data = kUntouched;
    EXPECT_FALSE(slink::instance()->request(ptz_request(0), data));
    EXPECT_EQ(data, kUntouched);

    // The first 401 is the challenge, the second the refusal of the answer; there is no third
    // attempt.
    EXPECT_EQ(pages_and_statuses(server().requests()),
              QStringList({"frmPTZControl 401", "frmPTZControl 401"}));
    // Shows that the failure was logged at all; with an empty log the loop below would pass
    // without checking anything.
    EXPECT_TRUE(log.contains("status_code: 401"));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    // The refused command must not have been carried out either.
    EXPECT_EQ(server().state()["Channels"].toArray()[0].toObject()["PtzCommands"].toInt(), 0);
}

TEST_F(SlinkCall, LoginTextCannotAddHeaderLines)
{
    // A line break copied into the authorization value would end that header and turn the rest of
    // the user name into a header of its own.
    set_login(m_api.port(), "admin\r\nX-Injected: 1", "admin");
    QJsonObject data;
    // The result is left unchecked, because this test is about what arrived at the recorder.
    slink::instance()->request(ptz_request(0), data);
    const QVector<api_request_record> records = server().requests();
    // Two records mean that the post carrying the user name is among those examined; the bare
    // first one alone would prove nothing.
    ASSERT_EQ(records.size(), 2);
    for (const api_request_record &r : records) {
        EXPECT_FALSE(r.has_header("X-Injected"));
        EXPECT_FALSE(r.authorization.contains('\r'));
        EXPECT_FALSE(r.authorization.contains('\n'));
    }
}

// A 403 is handled apart from a 401: the call logs in through frmUserLogin and then sends the
// refused post again.
TEST_F(SlinkCall, ExpiredSessionLogsInOnceAndRepeatsOnce)
{
    server().expire_session();
    QJsonObject data = kUntouched;
    EXPECT_TRUE(slink::instance()->request(ptz_request(1), data));
    // The challenge of the first post serves the login and the repeat too.
    EXPECT_EQ(pages_and_statuses(server().requests()),
              QStringList({"frmPTZControl 401", "frmPTZControl 403", "frmUserLogin 200",
                           "frmPTZControl 200"}));
    EXPECT_EQ(server().logins(), 1);
    // The login goes out with type 0 and "Ch" 1, although the command it interrupts is for channel
    // 1, which is "Ch" 2.
    EXPECT_EQ(server().requests()[2].type, 0);
    EXPECT_EQ(server().requests()[2].ch, 1);
    // The command was posted three times but may count once, for the post that was answered with
    // 200.
    EXPECT_EQ(server().state()["Channels"].toArray()[1].toObject()["PtzCommands"].toInt(), 1);
}

// Lets the session end by its own lifetime of one second, where other tests force the end with
// expire_session().
class SlinkShortSession : public SlinkApiTest
{
protected:
    recorder_api_options options() const override
    {
        recorder_api_options o;
        o.session_s = 1;
        return o;
    }
};

TEST_F(SlinkShortSession, SessionRunningOutNeedsOneLogin)
{
    QJsonObject data;
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    // The session is still live at the first call, so a login counted later can only come from the
    // expiry.
    EXPECT_EQ(server().logins(), 0);
    QThread::msleep(1200); // let the session's lifetime pass
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    EXPECT_EQ(server().logins(), 1);
}

// The login's HTTP status is 200 even though the login is refused, as the refusal is in the
// reply's body. Judging by the status alone would lead to a pointless repeat of the command.
TEST_F(SlinkCall, RefusedReLoginEndsTheCallWithoutARepeat)
{
    server().expire_session();
    server().set_fault("frmUserLogin", api_fault::result_fail);
    QJsonObject data = kUntouched;
    EXPECT_FALSE(slink::instance()->request(ptz_request(0), data));
    // The refused login's reply must not end up in the data of the command's caller.
    EXPECT_EQ(data, kUntouched);
    EXPECT_EQ(pages_and_statuses(server().requests()),
              QStringList({"frmPTZControl 401", "frmPTZControl 403", "frmUserLogin 200"}));
}

// Here the login gets an HTTP error instead of a readable refusal. The log then names both the
// failed login and the 403 that made it necessary.
TEST_F(SlinkCall, LoginWithoutAReplyIsLogged)
{
    server().expire_session();
    server().set_fault("frmUserLogin", api_fault::status_500);
    message_capture log;
    QJsonObject data = kUntouched;
    EXPECT_FALSE(slink::instance()->request(ptz_request(0), data));
    EXPECT_EQ(data, kUntouched);
    EXPECT_TRUE(log.contains("Login failed."));
    EXPECT_TRUE(log.contains("status_code: 403"));
    // Challenge, 403 and login: the command is not repeated after them.
    EXPECT_EQ(server().requests().size(), 3);
}

TEST_F(SlinkCall, HashHeadersAreEchoedOnLaterPosts)
{
    QJsonObject data;
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    const QByteArray c_hash = server().session_hash("C-HASH");
    // Without this check an absent header and an empty hash would compare equal, and the loop
    // below would pass for nothing.
    ASSERT_FALSE(c_hash.isEmpty());
    // Drops the posts made before the hashes were known, so the loop sees only those that have to
    // carry them.
    server().clear_requests();

    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    // Another page and type, to show that the hashes belong to the session and not to one page.
    ASSERT_TRUE(slink::instance()->request(slink_request("frmPTZTrack", 2, 0), data));
    const QVector<api_request_record> later = server().requests();
    ASSERT_EQ(later.size(), 2); // answered at the first send
    for (const api_request_record &r : later)
        for (const QByteArray name : {"S-HASH", "C-HASH", "X-HASH"})
            EXPECT_EQ(r.header(name), server().session_hash(name)) << name.toStdString();

    // A login gives new values; the posts after it carry those.
    server().expire_session();
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    // If the login kept the old value, the last check could not tell a renewed hash from a stale
    // one.
    ASSERT_NE(server().session_hash("C-HASH"), c_hash);
    server().clear_requests();
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    for (const api_request_record &r : server().requests())
        EXPECT_EQ(r.header("C-HASH"), server().session_hash("C-HASH"));
}

TEST_F(SlinkCall, StalledRecorderTimesOutSilently)
{
    // Five times longer than the two seconds or so the call is expected to wait, so running into
    // the stall is easy to tell from a timeout.
    server().set_stall_ms(10000);
    message_capture log;
    QJsonObject data = kUntouched;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(slink::instance()->request(ptz_request(0), data));
    const qint64 elapsed = clock.elapsed();
    // The lower bound rules out a call that failed at once for another reason and never waited.
    EXPECT_GE(elapsed, 1900);
    // Far below the stall: the call gave up rather than waited for the answer.
    EXPECT_LT(elapsed, 9000);
    EXPECT_EQ(data, kUntouched);
    // A timeout is final: the post is not sent a second time.
    EXPECT_EQ(server().requests().size(), 1);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(SlinkCall, CallsFromManyThreadsRunOneAtATime)
{
    // Holds each request long enough for calls that overlap to show up as more than one in flight.
    server().set_stall_ms(100);
    constexpr int threads = 4, calls = 2;
    std::atomic<int> ok{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; ok is
        // shared by reference and therefore atomic.
        workers.emplace_back(QThread::create([&ok, t] {
            for (int i = 0; i < calls; ++i) {
                QJsonObject data;
                if (slink::instance()->request(ptz_request(t % 4), data))
                    ++ok;
            }
        }));
        workers.back()->start();
    }
    // The threads have to be over before ok is read and before the vector destroys their QThread
    // objects.
    for (auto &w : workers)
        ASSERT_TRUE(w->wait(60000));
    EXPECT_EQ(ok.load(), threads * calls);
    // 4 threads with 2 calls each give 8 answered posts, and the single 401 makes 9.
    EXPECT_EQ(server().requests().size(), threads * calls + 1); // one challenge for all
    EXPECT_EQ(server().max_in_flight(), 1);
}

// How a reply that arrived can still fail the call.
struct reply_fault_row
{
    // Also the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores; it must be unique within the table.
    const char *name;
    api_fault fault;
    bool data_replaced; // the reply's "Data" reaches the caller
    bool logged;        // a "Post error:" line
};

// GoogleTest finds this overload through the row's namespace. Without it a failing row would be
// printed as raw bytes.
void PrintTo(const reply_fault_row &row, std::ostream *os)
{
    *os << row.name;
}

// WithParamInterface adds GetParam() to a fixture that already has a base class; TestWithParam
// would bring in a second ::testing::Test.
class SlinkReplyFault : public SlinkApiTest, public ::testing::WithParamInterface<reply_fault_row>
{
};

TEST_P(SlinkReplyFault, FailsTheCall)
{
    const reply_fault_row row = GetParam();
    server().set_fault("frmBarcodePara", row.fault);
    message_capture log;
    QJsonObject data = kUntouched;
    EXPECT_FALSE(slink::instance()->request(slink_request("frmBarcodePara", 0, 0), data));
    // A refusal in well-formed JSON still hands over its "Data", so a false result does not by
    // itself mean that the caller's object is unchanged.
    if (row.data_replaced)
        EXPECT_EQ(data.value("Reason").toString(), QString("refused by the stand-in"));
    else
        EXPECT_EQ(data, kUntouched);
    // Compared in both directions: the rows with logged set to false also require that no such
    // line appears.
    EXPECT_EQ(log.contains("status_code: 500"), row.logged);
    EXPECT_EQ(server().requests().size(), 2); // no login, no repeat
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SlinkReplyFault,
    ::testing::Values(reply_fault_row{"ResultNotZero", api_fault::result_fail, true, false},
                      reply_fault_row{"EmptyJson", api_fault::empty_body, false, false},
                      reply_fault_row{"NotJson", api_fault::not_json, false, false},
                      reply_fault_row{"ServerError", api_fault::status_500, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Challenge texts that a naive split at spaces, commas or quotes gets wrong.
struct realm_row
{
    const char *name;
    // The text as it is meant, before any quoting for the header; the backslashes seen in the
    // table are C++ escapes, so the Backslash row's opaque is a single character.
    const char *realm;
    const char *opaque;
};

void PrintTo(const realm_row &row, std::ostream *os)
{
    *os << row.name;
}

class SlinkChallengeText : public SlinkApiTest, public ::testing::WithParamInterface<realm_row>
{
};

// The realm is part of the hashed text, so one character lost or changed while reading the
// challenge gives another response and a second 401 instead of the 200.
TEST_P(SlinkChallengeText, StillGivesTheRightDigest)
{
    // Has to come before the first call, since later calls reuse the challenge they already hold.
    server().set_realm(QString::fromUtf8(GetParam().realm));
    server().set_opaque(QString::fromUtf8(GetParam().opaque));
    QJsonObject data;
    EXPECT_TRUE(slink::instance()->request(ptz_request(0), data));
    EXPECT_EQ(pages_and_statuses(server().requests()),
              QStringList({"frmPTZControl 401", "frmPTZControl 200"}));
}

// In LooksLikeParameters the realm itself contains a quote followed by a nonce parameter. A parser
// that ignores the escape would end the realm at x and take "evil" as the nonce.
INSTANTIATE_TEST_SUITE_P(Rows, SlinkChallengeText,
                         ::testing::Values(realm_row{"Plain", "recorder", "abc"},
                                           realm_row{"Spaces", "Lumi  Recorder Main", "o p"},
                                           realm_row{"Commas", "Hall, East Wing,", "a,b"},
                                           realm_row{"Quotes", "Say \"hi\"", "q\"q"},
                                           realm_row{"Backslash", "C:\\rec\\", "\\"},
                                           realm_row{"LooksLikeParameters", "x\", nonce=\"evil",
                                                     "qop=auth-int"},
                                           realm_row{"Unicode", "录像机 一号", "不透明"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The scan-code poller calls once a second per shown channel: the challenge
// is kept, so each call is answered at its first send and nothing is logged.
TEST_F(SlinkCall, KeptChallengeAnswersEveryLaterCallAtOnce)
{
    message_capture log;
    constexpr int kChannels = 16, kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        // Sixteen shown channels are mapped onto channels 0 to 3 by the modulo below.
        for (int chn = 0; chn < kChannels; ++chn) {
            QJsonObject data;
            EXPECT_TRUE(
                slink::instance()->request(slink_request("frmBarcodePara", 0, chn % 4), data));
        }
    }
    const QVector<api_request_record> records = server().requests();
    // 16 channels in 3 rounds are 48 calls; the one challenge at the start makes it 49 requests.
    EXPECT_EQ(records.size(), kChannels * kRounds + 1);
    QStringList counts;
    // Starts at 1 because record 0 is the bare post that fetched the challenge and has no "nc".
    for (int i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].status, 200) << "request " << i;
        // A missing "nc" gives an empty capture, which still takes its place in the list and then
        // fails the comparison below.
        counts << QRegularExpression("nc=([0-9a-f]{8})")
                      .match(QString::fromUtf8(records[i].authorization))
                      .captured(1);
    }
    // "nc" counts the requests sent with the nonce.
    ASSERT_EQ(counts.size(), kChannels * kRounds);
    // The count is hexadecimal: the tenth request carries 0000000a and the last, the 48th,
    // 00000030. A decimal counter would pass only up to the ninth.
    for (int i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], QString::asprintf("%08x", i + 1));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    std::printf("%d calls: %d HTTP requests, %d log lines\n", kChannels * kRounds,
                int(records.size()), int(log.lines().size()));
}

// Another recorder, or another login, does not get the kept challenge.
TEST_F(SlinkCall, ChallengeIsKeptForOneLoginOnly)
{
    QJsonObject data;
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    // Recorder and client change together, so the new login is valid and the only question is
    // whether the old challenge is still used for it.
    server().set_password("other");
    set_login(m_api.port(), "admin", "other");
    server().clear_requests();
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    EXPECT_EQ(pages_and_statuses(server().requests()),
              QStringList({"frmPTZControl 401", "frmPTZControl 200"}));
    // The 401 alone would not settle it, as an old digest would be refused too; the empty header
    // shows that the kept challenge was not sent.
    EXPECT_TRUE(server().requests()[0].authorization.isEmpty());
}

// A nonce good for three requests makes renewal happen within a few calls.
class SlinkStaleNonce : public SlinkApiTest
{
protected:
    recorder_api_options options() const override
    {
        recorder_api_options o;
        o.nonce_uses = 3;
        return o;
    }
};

// A nonce that runs out is answered with "stale": one new challenge, taken
// at once, and nothing for the log.
TEST_F(SlinkStaleNonce, StaleNonceIsRenewedQuietly)
{
    message_capture log;
    // Seven calls split into 3 + 3 + 1 over three nonces, so renewal is seen twice; with the three
    // 401s that makes ten requests.
    for (int i = 0; i < 7; ++i) {
        QJsonObject data;
        EXPECT_TRUE(slink::instance()->request(ptz_request(i % 4), data)) << "call " << i;
    }
    // probe, 3 answered, stale + answered, 2 answered, stale + answered
    EXPECT_EQ(pages_and_statuses(server().requests()),
              QStringList({"frmPTZControl 401", "frmPTZControl 200", "frmPTZControl 200",
                           "frmPTZControl 200", "frmPTZControl 401", "frmPTZControl 200",
                           "frmPTZControl 200", "frmPTZControl 200", "frmPTZControl 401",
                           "frmPTZControl 200"}));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// The recorder refusing the kept nonce with the same nonce again is a
// refusal of the credentials, not a new challenge: no loop.
TEST_F(SlinkCall, PasswordChangedOnTheRecorderFailsWithOneLine)
{
    QJsonObject data;
    // Leaves a challenge behind that worked, so the next call starts with a digest instead of a
    // bare post.
    ASSERT_TRUE(slink::instance()->request(ptz_request(0), data));
    server().set_password("changed");
    server().clear_requests();
    message_capture log;
    EXPECT_FALSE(slink::instance()->request(ptz_request(0), data));
    // The kept nonce refused, then the new challenge refused too.
    EXPECT_EQ(pages_and_statuses(server().requests()),
              QStringList({"frmPTZControl 401", "frmPTZControl 401"}));
    // Two 401s arrive but one line is wanted, so the lines are counted and not merely searched
    // for.
    int lines = 0;
    for (const QString &l : log.lines())
        lines += l.contains("status_code: 401") ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

struct nonce_policy_row
{
    const char *name;
    bool session_nonce; // the recorder keeps one nonce and takes only nc 00000001
    // What the client logs in with; the recorder expects "admin" in each row.
    const char *password;
    bool ok;
    QStringList statuses; // of the HTTP requests of kNonceCalls calls
};

void PrintTo(const nonce_policy_row &row, std::ostream *os)
{
    *os << row.name;
}

// The status lists in the table below are written out for four calls and have to change with this
// number.
constexpr int kNonceCalls = 4;

class SlinkNoncePolicy : public SlinkApiTest, public ::testing::WithParamInterface<nonce_policy_row>
{
protected:
    recorder_api_options options() const override
    {
        recorder_api_options o;
        // GoogleTest sets the parameter before it creates the fixture, so the row can already be
        // read while the recorder's options are being chosen.
        o.session_nonce = GetParam().session_nonce;
        return o;
    }
};

// Every call succeeds as long as the credentials are right, whichever way
// the recorder counts its nonce; a wrong password fails each call with one
// line.
TEST_P(SlinkNoncePolicy, CallsSucceedUnlessTheCredentialsAreWrong)
{
    const nonce_policy_row row = GetParam();
    set_login(m_api.port(), "admin", row.password);
    message_capture log;
    for (int i = 0; i < kNonceCalls; ++i) {
        QJsonObject data;
        EXPECT_EQ(slink::instance()->request(ptz_request(i % 4), data), row.ok) << "call " << i;
    }
    const QVector<api_request_record> records = server().requests();
    EXPECT_EQ(pages_and_statuses(records), row.statuses);
    int lines = 0;
    for (const QString &l : log.lines())
        lines += l.contains("status_code: 401") ? 1 : 0;
    // A wrong password gives two 401s per call but one line, so 4 lines for 8 refusals. The strict
    // recorder's extra 401 must leave no line, since that call succeeds in the end.
    EXPECT_EQ(lines, row.ok ? 0 : kNonceCalls) << log.lines().join('\n').toStdString();
    int answered = 0;
    for (const api_request_record &r : records)
        answered += r.status == 200 ? 1 : 0;
    std::printf("%s: %d calls, %d HTTP requests, %d answered\n", row.name, kNonceCalls,
                int(records.size()), answered);
}

namespace {

// Writes the expected list in the form pages_and_statuses() produces, so the rows need to give
// only the numbers.
QStringList ptz_statuses(const QList<int> &statuses)
{
    QStringList out;
    for (const int s : statuses)
        out << QString("frmPTZControl %1").arg(s);
    return out;
}

} // namespace

// With a wrong password each of the 4 calls costs a challenge and a refused answer, hence eight
// 401s under either nonce policy.
INSTANTIATE_TEST_SUITE_P(
    Rows, SlinkNoncePolicy,
    ::testing::Values(
        // probe, then one request per call with a counted nc
        nonce_policy_row{"AcceptingRecorder", false, "admin", true,
                         ptz_statuses({401, 200, 200, 200, 200})},
        // probe, the first call; the second's counted nc refused and taken
        // again with nc 00000001; then one request per call
        nonce_policy_row{"StrictRecorder", true, "admin", true,
                         ptz_statuses({401, 200, 401, 200, 200, 200})},
        nonce_policy_row{"WrongPasswordAccepting", false, "wrong", false,
                         ptz_statuses({401, 401, 401, 401, 401, 401, 401, 401})},
        nonce_policy_row{"WrongPasswordStrict", true, "wrong", false,
                         ptz_statuses({401, 401, 401, 401, 401, 401, 401, 401})}),
    [](const auto &info) { return std::string(info.param.name); });

// The strict recorder is sent nc 00000001 on every request once it has
// refused a counted one.
TEST_F(SlinkCall, StrictRecorderIsSentTheFirstCountOnly)
{
    // The fixture's own recorder runs with its default options, so the strict one is started
    // separately and the login pointed at its port.
    recorder_api_thread strict;
    recorder_api_options o;
    o.session_nonce = true;
    ASSERT_TRUE(strict.start(o));
    set_login(strict.port(), "admin", "admin");
    for (int i = 0; i < kNonceCalls; ++i) {
        QJsonObject data;
        EXPECT_TRUE(slink::instance()->request(ptz_request(0), data)) << "call " << i;
    }
    QStringList counts;
    // Skips the opening challenge and the counted request that was refused, which may carry
    // another count.
    for (const api_request_record &r : strict.server()->requests())
        if (r.status == 200)
            counts << QRegularExpression("nc=([0-9a-f]{8})")
                          .match(QString::fromUtf8(r.authorization))
                          .captured(1);
    EXPECT_EQ(counts.size(), kNonceCalls);
    // filter() matches substrings, but a capture is exactly eight digits long, so a hit is the
    // whole count.
    EXPECT_EQ(counts.filter("00000001").size(), counts.size()) << counts.join(' ').toStdString();
}
