// The stand-in's RTSP conversation: logins, the Public list, the session
// and its timeout, refused requests and the faults it commits on request.
#include "rtsp_peer.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Runs the recorder program once per test with chosen flags, talks RTSP to it over TCP and
// compares status codes and headers with what those flags call for. Each test checks started()
// before it opens an rtsp_client, since the port is 0 when the program did not come up. Most
// behaviours are tables: a row struct holds the flags, the request and the expected status, and
// one TEST_P body plays the row. Tests that need a playing stream go through start(), which does
// DESCRIBE, SETUP and PLAY and leaves the id for later Session headers in session_id. The helpers
// at the top build login answers and recording paths.
QByteArray md5_hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Takes the text between the quotes after name=, so realm="X" gives X. A missing parameter gives
// an empty result, because a failed match captures nothing. The name goes into the pattern as it
// is, so it must hold no regular expression characters, and the first place where it fits wins.
QByteArray quoted(const QByteArray &header, const QByteArray &name)
{
    const QRegularExpression re(QString::fromLatin1(name) + "=\"([^\"]*)\"");
    return re.match(QString::fromLatin1(header)).captured(1).toLatin1();
}

// Builds the whole header line for the digest form without qop: MD5 of ha1:nonce:ha2, where ha1
// covers user, realm and password and ha2 covers method and uri. The answer therefore fits one
// method and one uri, and the uri must be the very text used in the request. Realm and nonce come
// from the server's challenge, so a refused request has to come first.
QByteArray digest_answer(const QByteArray &challenge, const QByteArray &method,
                         const QByteArray &uri, const QByteArray &user, const QByteArray &password)
{
    const QByteArray realm = quoted(challenge, "realm");
    const QByteArray nonce = quoted(challenge, "nonce");
    const QByteArray ha1 = md5_hex(user + ":" + realm + ":" + password);
    const QByteArray ha2 = md5_hex(method + ":" + uri);
    return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
           nonce + "\", uri=\"" + uri + "\", response=\"" + md5_hex(ha1 + ":" + nonce + ":" + ha2) +
           "\"";
}

// The range is start_ms to start_ms + seconds, both written as local time to the second. With
// seconds = 10 the stop text lies ten seconds after the start; with 0 both texts are equal, which
// gives the empty range one of the URL rows needs. The product seconds * 1000 is computed as int,
// so keep seconds below about two million.
QByteArray recording_path(int channel, qint64 start_ms, int seconds)
{
    return "/recording_comb?ch=" + QByteArray::number(channel) +
           "&stream=0&start=" + local_time_text(start_ms) +
           "&stop=" + local_time_text(start_ms + seconds * 1000) +
           "&rec_inquiry_type=3&playback_mode=1";
}

// One login attempt: the flags of the program, what the client answers with, and the status
// expected before and after that answer.
struct auth_case
{
    const char *name;
    QStringList args;
    const char *scheme; // "", "Basic" or "Digest": what the client answers with
    QByteArray user;
    QByteArray password;
    int first_status;
    int answered_status;
};

class RecorderRtspAuth : public ::testing::TestWithParam<auth_case>
{
};

TEST_P(RecorderRtspAuth, DescribeAnswersTheLogin)
{
    const auth_case &c = GetParam();
    stand_in s(c.args);
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_01");
    const rtsp_reply first = client.request("DESCRIBE", url);
    EXPECT_EQ(first.status, c.first_status);
    // Without a challenge there is nothing to answer, so for such a row the test ends here and
    // answered_status is not looked at.
    if (first.status != 401)
        return;
    const QByteArray challenge = first.header("www-authenticate");
    QByteArray answer;
    // The scheme comes from the row and not from the challenge, so a row can answer a Digest
    // challenge with Basic and expect to be refused.
    if (QByteArray(c.scheme) == "Basic")
        answer = "Authorization: Basic " + (c.user + ":" + c.password).toBase64();
    else
        answer = digest_answer(challenge, "DESCRIBE", url, c.user, c.password);
    // Sent on the same connection and with the same url that went into the digest; another url
    // would change ha2 and spoil the answer.
    const rtsp_reply second = client.request("DESCRIBE", url, {answer});
    EXPECT_EQ(second.status, c.answered_status);
    if (second.status == 200) {
        // A session description in SDP starts with its version line, v=0.
        EXPECT_TRUE(second.body.startsWith("v=0\r\n"));
    }
}

// Without --api-user and --api-password the accepted login is admin/admin. DigestRefused sends
// that right login and still expects 401, because of --rtsp-refuse-digest; BasicToDigest has the
// right password too but the wrong scheme.
INSTANTIATE_TEST_SUITE_P(
    Logins, RecorderRtspAuth,
    ::testing::Values(
        auth_case{"NoneNeeded", {}, "", "", "", 200, 200},
        auth_case{"BasicRight", {"--rtsp-auth", "basic"}, "Basic", "admin", "admin", 401, 200},
        auth_case{"BasicWrong", {"--rtsp-auth", "basic"}, "Basic", "admin", "nimda", 401, 401},
        auth_case{"DigestRight", {"--rtsp-auth", "digest"}, "Digest", "admin", "admin", 401, 200},
        auth_case{"DigestWrong", {"--rtsp-auth", "digest"}, "Digest", "admin", "x", 401, 401},
        auth_case{"DigestOwnUser",
                  {"--rtsp-auth", "digest", "--api-user=op", "--api-password=s3cret"},
                  "Digest",
                  "op",
                  "s3cret",
                  401,
                  200},
        auth_case{"DigestRefused",
                  {"--rtsp-auth", "digest", "--rtsp-refuse-digest"},
                  "Digest",
                  "admin",
                  "admin",
                  401,
                  401},
        auth_case{"BasicToDigest", {"--rtsp-auth", "digest"}, "Basic", "admin", "admin", 401, 401}),
    [](const ::testing::TestParamInfo<auth_case> &i) { return std::string(i.param.name); });

// The table's tests register under the Logins/ prefix, so this plain TEST can share the suite name
// without a clash of fixtures.
TEST(RecorderRtspAuth, ChallengeNamesTheSchemeAndRealm)
{
    stand_in s({"--rtsp-auth", "digest"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const rtsp_reply r = client.request("DESCRIBE", s.url("/live/ch_01"));
    ASSERT_EQ(r.status, 401);
    EXPECT_TRUE(r.header("www-authenticate").startsWith("Digest "));
    EXPECT_EQ(quoted(r.header("www-authenticate"), "realm"), "Lumi Recorder");
    // digest_answer hashes the nonce, so a challenge without one could not be answered properly.
    EXPECT_FALSE(quoted(r.header("www-authenticate"), "nonce").isEmpty());
}

// One method under one Public list: whether OPTIONS names it and what a request with it then
// returns.
struct public_case
{
    const char *name;
    QStringList args;
    QByteArray method;
    bool listed;
    int status; // of that method with the session
};

class RecorderRtspPublic : public ::testing::TestWithParam<public_case>
{
};

// Checks the list against the behaviour: a method left out of --rtsp-public must be missing from
// the OPTIONS reply and also be refused with 405 when sent.
TEST_P(RecorderRtspPublic, ListsAndServesOnlyItsMethods)
{
    const public_case &c = GetParam();
    stand_in s(c.args);
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_01");
    const rtsp_reply options = client.request("OPTIONS", url);
    ASSERT_EQ(options.status, 200);
    QList<QByteArray> listed;
    // Entries may have a space after the comma, and contains() compares whole entries, so " PAUSE"
    // would not count as "PAUSE" without the trim.
    for (const QByteArray &m : options.header("public").split(','))
        listed << m.trimmed();
    EXPECT_EQ(listed.contains(c.method), c.listed) << options.header("public").toStdString();
    ASSERT_EQ(client.start(url, {}, {}, 2).status, 200);
    // The request names the right session, so a refusal comes from the method and not from a
    // missing session (454).
    const rtsp_reply r = client.request(c.method, url, {"Session: " + client.session_id});
    EXPECT_EQ(r.status, c.status);
}

// Leaves out GET_PARAMETER alone; the WithoutGetSet row shows that SET_PARAMETER still works then.
const QStringList kNoGet{"--rtsp-public",
                         "OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN,SET_PARAMETER,PAUSE"};
// Leaves out SET_PARAMETER and PAUSE, so one list serves three rows: two refusals and a
// GET_PARAMETER that must go on working.
const QStringList kNoSetNoPause{"--rtsp-public", "OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN,"
                                                 "GET_PARAMETER"};

INSTANTIATE_TEST_SUITE_P(
    Methods, RecorderRtspPublic,
    ::testing::Values(public_case{"AllGet", {}, "GET_PARAMETER", true, 200},
                      public_case{"AllSet", {}, "SET_PARAMETER", true, 200},
                      public_case{"AllPause", {}, "PAUSE", true, 200},
                      public_case{"WithoutGet", kNoGet, "GET_PARAMETER", false, 405},
                      public_case{"WithoutGetSet", kNoGet, "SET_PARAMETER", true, 200},
                      public_case{"WithoutSet", kNoSetNoPause, "SET_PARAMETER", false, 405},
                      public_case{"WithoutPause", kNoSetNoPause, "PAUSE", false, 405},
                      public_case{"WithoutSetGet", kNoSetNoPause, "GET_PARAMETER", true, 200}),
    [](const ::testing::TestParamInfo<public_case> &i) { return std::string(i.param.name); });

TEST(RecorderRtspSession, SetupGivesTheChosenTimeout)
{
    stand_in s({"--rtsp-timeout", "37"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_02");
    ASSERT_EQ(client.request("DESCRIBE", url).status, 200);
    const rtsp_reply r = client.request("SETUP", url + "/trackID=0",
                                        {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"});
    ASSERT_EQ(r.status, 200);
    // Reads the whole header, since session() cuts off everything from the first semicolon and
    // would lose the timeout.
    EXPECT_TRUE(r.header("session").endsWith(";timeout=37")) << r.header("session").toStdString();
    EXPECT_EQ(r.header("transport").split(';').first(), "RTP/AVP/TCP");
}

// After PLAY the client sends no request, so the one-second timeout runs out. The 15 seconds are
// only an upper limit for a slow machine; the wait ends as soon as the connection closes.
TEST(RecorderRtspSession, SilentClientIsDroppedAfterTheTimeout)
{
    stand_in s({"--rtsp-timeout", "1", "--rtsp-expire"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    ASSERT_EQ(client.start(s.url("/live/ch_01"), {}, {"Rate-Control: yes"}).status, 200);
    EXPECT_TRUE(client.wait_closed(15000));
}

// The counterpart without --rtsp-expire: the timeout is still set to 1 second, but passing it must
// not end the connection. The wait of 3.5 seconds covers it more than three times.
TEST(RecorderRtspSession, SilentClientStaysWithoutExpiry)
{
    stand_in s({"--rtsp-timeout", "1"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    ASSERT_EQ(client.start(s.url("/live/ch_01")).status, 200);
    EXPECT_FALSE(client.wait_closed(3500));
}

TEST(RecorderRtspSession, KeepAlivesHoldTheSession)
{
    stand_in s({"--rtsp-timeout", "1", "--rtsp-expire"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_01");
    ASSERT_EQ(client.start(url).status, 200);
    // Eight rounds of about half a second make roughly four seconds, several times the timeout,
    // while each pause stays well under it. Fewer rounds or longer pauses would weaken the test or
    // let the session expire.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(client.request("GET_PARAMETER", url, {"Session: " + client.session_id}).status,
                  200);
        // The condition never holds, so this is a pause of 500 ms that goes on taking in the
        // stream's packets.
        client.read_until([] { return false; }, 500);
    }
    EXPECT_TRUE(client.connected());
}

// A request sent to a session that is already playing, and how that request names the session.
struct session_case
{
    const char *name;
    QByteArray method;
    QByteArray session; // "" none, "*" the right one
    int status;
};

class RecorderRtspSessionCheck : public ::testing::TestWithParam<session_case>
{
};

TEST_P(RecorderRtspSessionCheck, RequestsNameTheirSession)
{
    const session_case &c = GetParam();
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url(recording_path(1, test_range_start(), 5));
    ASSERT_EQ(client.start(url).status, 200);
    // The right id is known only after start(), so the row holds "*" in its place. An empty
    // session sends no Session header at all, which is a different case from a wrong id.
    QList<QByteArray> h;
    if (!c.session.isEmpty())
        h << "Session: " + (c.session == "*" ? client.session_id : c.session);
    EXPECT_EQ(client.request(c.method, url, h).status, c.status);
}

// 454 is RTSP's Session Not Found. GET_PARAMETER is the exception among these rows: it may leave
// the session out and get 200, but a wrong id is still refused. PLAY and KUVOCOMB_ADDCH must name
// it.
INSTANTIATE_TEST_SUITE_P(
    Sessions, RecorderRtspSessionCheck,
    ::testing::Values(session_case{"PlayRight", "PLAY", "*", 200},
                      session_case{"PlayMissing", "PLAY", "", 454},
                      session_case{"PlayOther", "PLAY", "0BADF00D", 454},
                      session_case{"PauseOther", "PAUSE", "0BADF00D", 454},
                      session_case{"GetParameterOther", "GET_PARAMETER", "0BADF00D", 454},
                      session_case{"GetParameterNone", "GET_PARAMETER", "", 200},
                      session_case{"AddChannelsMissing", "KUVOCOMB_ADDCH", "", 454},
                      session_case{"TeardownOther", "TEARDOWN", "0BADF00D", 454},
                      session_case{"TeardownRight", "TEARDOWN", "*", 200}),
    [](const ::testing::TestParamInfo<session_case> &i) { return std::string(i.param.name); });

struct url_case
{
    const char *name;
    QByteArray path;
    int status;
};

class RecorderRtspUrl : public ::testing::TestWithParam<url_case>
{
};

// The device has 8 channels here, so in the rows channel 8 is the last valid one and 9 is just
// past the end.
TEST_P(RecorderRtspUrl, DescribeAnswersTheUrl)
{
    stand_in s({"--channels", "8"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    EXPECT_EQ(client.request("DESCRIBE", s.url(GetParam().path)).status, GetParam().status);
}

// The rows tell two refusals apart: 404 for a channel, codec or path that does not exist, and 400
// for a recording whose range cannot be used. RecordingEmptyRange has equal start and stop;
// RecordingBadTime has a start of 10 digits where 14 are needed.
INSTANTIATE_TEST_SUITE_P(
    Urls, RecorderRtspUrl,
    ::testing::Values(
        url_case{"Recording", recording_path(8, test_range_start(), 10), 200},
        url_case{"RecordingChannelPastTheDevice", recording_path(9, test_range_start(), 10), 404},
        url_case{"RecordingChannelZero", recording_path(0, test_range_start(), 10), 404},
        url_case{"RecordingEmptyRange", recording_path(1, test_range_start(), 0), 400},
        url_case{"RecordingBadTime",
                 "/recording_comb?ch=1&stream=0&start=2026061012&stop=20260610120100"
                 "&rec_inquiry_type=3&playback_mode=1",
                 400},
        url_case{"Talk", "/audioback/ch_08/type_g711u", 200},
        url_case{"TalkOtherLaw", "/audioback/ch_01/type_g726", 404},
        url_case{"TalkChannelPastTheDevice", "/audioback/ch_09/type_g711u", 404},
        url_case{"LiveSub", "/live/ch_03/sub", 200},
        url_case{"LiveUnknownCodec", "/live/ch_03?video=vp8", 404},
        url_case{"Unknown", "/nothing/here", 404}),
    [](const ::testing::TestParamInfo<url_case> &i) { return std::string(i.param.name); });

// A Require tag the server does not know must fail the request with 551, and the Unsupported
// header must name the tag so that the client can tell which one was refused.
TEST(RecorderRtspRequire, UnknownTagIsRefusedWithUnsupported)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const rtsp_reply r =
        client.request("DESCRIBE", s.url("/live/ch_01"), {"Require: com.example.nothing"});
    EXPECT_EQ(r.status, 551);
    EXPECT_EQ(r.header("unsupported"), "com.example.nothing");
}

TEST(RecorderRtspInput, NonRtspTextClosesTheConnection)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(client.wait_closed(10000));
    // A second connection shows that the bad input ended only its own connection and the program
    // still serves others.
    rtsp_client again(s.rtsp_port());
    EXPECT_EQ(again.request("OPTIONS", s.url("/live/ch_01")).status, 200);
}

// A fault and the check for it. The check gets the client, the replies to the first and second
// SETUP, and the CSeq the second request was sent with.
struct fault_case
{
    const char *name;
    QByteArray fault;
    std::function<void(rtsp_client &, const rtsp_reply &, const rtsp_reply &, int)> check;
};

class RecorderRtspFault : public ::testing::TestWithParam<fault_case>
{
};

// Two SETUPs (video and audio of a live stream); the check gets both replies
// and the CSeq of the second.
TEST_P(RecorderRtspFault, RepliesCarryTheFault)
{
    stand_in s({"--rtsp-fault", GetParam().fault});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url("/live/ch_01");
    ASSERT_EQ(client.request("DESCRIBE", url).status, 200);
    const rtsp_reply first = client.request("SETUP", url + "/trackID=0",
                                            {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"});
    // Must be read before the second SETUP, as request() moves the counter on. DESCRIBE is 1 and
    // the first SETUP 2, so this is 3, and the wrong-cseq row then expects 4 in the reply.
    const int cseq = client.next_cseq();
    QList<QByteArray> h{"Transport: RTP/AVP/TCP;unicast;interleaved=2-3"};
    // Under no-session the first reply has no id; the header is then left out instead of being
    // sent empty.
    if (!first.session().isEmpty())
        h << "Session: " + first.session();
    const rtsp_reply second = client.request("SETUP", url + "/trackID=1", h);
    GetParam().check(client, first, second, cseq);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecorderRtspFault,
    ::testing::Values(
        fault_case{"WrongCSeq", "wrong-cseq",
                   [](rtsp_client &, const rtsp_reply &, const rtsp_reply &b, int cseq) {
                       EXPECT_EQ(b.header("cseq").toInt(), cseq + 1);
                   }},
        fault_case{"NoSession", "no-session",
                   [](rtsp_client &, const rtsp_reply &a, const rtsp_reply &, int) {
                       EXPECT_EQ(a.status, 200);
                       EXPECT_FALSE(a.headers.contains("session"));
                   }},
        fault_case{"OtherSession", "other-session",
                   [](rtsp_client &, const rtsp_reply &a, const rtsp_reply &b, int) {
                       EXPECT_FALSE(a.session().isEmpty());
                       EXPECT_FALSE(b.session().isEmpty());
                       // The second SETUP named the first reply's session, so a correct server
                       // would have repeated that id.
                       EXPECT_NE(a.session(), b.session());
                   }},
        fault_case{"OddPorts", "odd-ports",
                   [](rtsp_client &, const rtsp_reply &a, const rtsp_reply &b, int) {
                       // The client asked for 0-1 and 2-3; both pairs come back moved up by one,
                       // which puts the first channel of each pair on an odd number. The
                       // semicolons on both sides keep 1-2 from matching inside a longer number
                       // such as 1-20.
                       EXPECT_TRUE(a.header("transport").contains(";interleaved=1-2;"));
                       EXPECT_TRUE(b.header("transport").contains(";interleaved=3-4;"));
                   }},
        fault_case{"None", "wrong-cseq",
                   [](rtsp_client &, const rtsp_reply &a, const rtsp_reply &, int) {
                       // The fault leaves the rest of the reply whole.
                       EXPECT_EQ(a.status, 200);
                       EXPECT_TRUE(a.header("transport").contains(";interleaved=0-1;"));
                   }}),
    [](const ::testing::TestParamInfo<fault_case> &i) { return std::string(i.param.name); });

// PLAY is answered with 200 and the connection stays open, but no media follows. This is how a
// stalled stream looks to a client, as opposed to a closed one.
TEST(RecorderRtspFault, SilenceSendsNothingAfterPlay)
{
    stand_in s({"--rtsp-fault", "silence"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    ASSERT_EQ(client.start(s.url("/live/ch_01"), {}, {}, 2).status, 200);
    // Reads for the full 1.5 seconds; without it the packet list could be empty just because
    // nobody had read from the socket.
    client.read_until([] { return false; }, 1500);
    EXPECT_TRUE(client.packets().isEmpty());
    EXPECT_TRUE(client.connected());
}

TEST(RecorderRtspFault, CloseEndsTheConnectionAtPlay)
{
    stand_in s({"--rtsp-fault", "close"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    // PLAY gets no reply, which start() reports as -1; the next line confirms that the connection
    // was really closed and the client did not merely time out.
    EXPECT_EQ(client.start(s.url("/live/ch_01")).status, -1);
    EXPECT_TRUE(client.wait_closed(10000));
}

// Two clients play different channels of one program, and the drop is limited to channel 2.
TEST(RecorderRtspFault, DropChannelSparesTheOtherChannels)
{
    stand_in s({"--rtsp-drop-after", "300", "--rtsp-drop-channel", "2"});
    ASSERT_TRUE(s.started());
    rtsp_client spared(s.rtsp_port());
    rtsp_client dropped(s.rtsp_port());
    ASSERT_EQ(spared.start(s.url(recording_path(1, test_range_start(), 60))).status, 200);
    ASSERT_EQ(dropped.start(s.url(recording_path(2, test_range_start(), 60))).status, 200);
    EXPECT_TRUE(dropped.wait_closed(15000));
    // The spared client started first, so by now it has played longer than the dropped one; if the
    // drop applied to it as well, it would be closed by the end of this extra second.
    EXPECT_FALSE(spared.wait_closed(1000));
}

TEST(RecorderRtspFault, DropAfterClosesAPlayingStream)
{
    stand_in s({"--rtsp-drop-after", "700"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    ASSERT_EQ(client.start(s.url(recording_path(1, test_range_start(), 60))).status, 200);
    // Comes before comb_frames(), which joins only the packets taken so far; waiting for the close
    // is what reads them in.
    EXPECT_TRUE(client.wait_closed(15000));
    EXPECT_FALSE(client.comb_frames().isEmpty()); // frames came before the drop
}

} // namespace
