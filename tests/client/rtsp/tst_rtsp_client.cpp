// A client's conversation with a scripted peer on a loopback port: the
// request script, authorization, and what the reading side must survive.
#include "rtsp_fixture_server.h"
#include "rtsp_test_events.h"

#include "client/rtsp/CRtspClient.h"
#include "client/rtsp/rtsp_base64.h"
#include "client/rtsp/rtsp_digest.h"
#include "client/rtsp/rtsp_string.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kWait = 10000; // tells a freeze from an answer

const char kSdp[] = "v=0\r\n"
                    "o=- 1 1 IN IP4 127.0.0.1\r\n"
                    "s=Session\r\n"
                    "t=0 0\r\n"
                    "a=control:*\r\n"
                    "m=video 0 RTP/AVP 96\r\n"
                    "a=rtpmap:96 H264/90000\r\n"
                    "a=control:trackID=1\r\n"
                    "m=audio 0 RTP/AVP 0\r\n"
                    "a=rtpmap:0 PCMU/8000\r\n"
                    "a=control:trackID=2\r\n";

std::string method_of(const std::string &req)
{
    return req.substr(0, req.find(' '));
}

std::string request_line(const std::string &req)
{
    return req.substr(0, req.find("\r\n"));
}

// A server that plays along with every request.
std::string play_along(const std::string &req, const std::string &sdp = kSdp,
                       const std::string &before = "")
{
    std::string cseq = header_value(req, "CSeq");
    std::string m = method_of(req);
    if (m == "OPTIONS")
        return before +
               rtsp_reply(200, cseq,
                          "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n");
    if (m == "DESCRIBE")
        return before +
               rtsp_reply(
                   200, cseq,
                   "Content-Type: application/sdp\r\nContent-Base: rtsp://127.0.0.1/base/\r\n",
                   sdp);
    if (m == "SETUP")
        return before + rtsp_reply(200, cseq,
                                   "Transport: " + header_value(req, "Transport") +
                                       "\r\nSession: 12345678;timeout=30\r\n");
    return before + rtsp_reply(200, cseq, "Session: 12345678\r\n");
}

struct ClientRun
{
    RtspTestEvents events;
    CRtspClient client;

    int Open(const std::string &url, const char *user = nullptr, const char *password = nullptr,
             int transport = RTSP_TRANSPORT_TCP)
    {
        client.SetHandle(0x100);
        client.SetCallback(&RtspTestEvents::Callback, &events);
        int r = client.Open(url.c_str(), transport, user, password);
        if (r == 0)
            client.Start();
        return r;
    }
};

std::string url_of(const RtspFixtureServer &s, const std::string &path = "/live/ch1")
{
    return "rtsp://127.0.0.1:" + std::to_string(s.Port()) + path;
}

TEST(RtspClientScript, RunsOptionsDescribeSetupPlayThenTearsDown)
{
    RtspFixtureServer server([](int, const std::string &req) { return play_along(req); });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(server) + "/"), 0);
    ASSERT_TRUE(server.WaitForRequests(5, kWait));
    ASSERT_TRUE(run.events.WaitEvent(RTSP_EVENT_CONNECTED, kWait) == 0);
    run.client.Stop();
    ASSERT_TRUE(server.WaitForRequests(6, kWait));
    auto reqs = server.Requests();
    std::string u = url_of(server);
    const char *lines[] = {"OPTIONS ", "DESCRIBE ", "SETUP ", "SETUP ", "PLAY ", "TEARDOWN "};
    std::string targets[] = {
        u, u, "rtsp://127.0.0.1/base/trackID=1", "rtsp://127.0.0.1/base/trackID=2", u, u};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(reqs[static_cast<size_t>(i)]);
        EXPECT_EQ(request_line(reqs[static_cast<size_t>(i)]), lines[i] + targets[i] + " RTSP/1.0");
        EXPECT_EQ(header_value(reqs[static_cast<size_t>(i)], "CSeq"), std::to_string(i + 1));
        EXPECT_EQ(header_value(reqs[static_cast<size_t>(i)], "User-Agent"),
                  "LibVLC/2.0.3 (LIVE555 Streaming Media v2011.12.23)");
        EXPECT_EQ(header_value(reqs[static_cast<size_t>(i)], "Authorization"), "");
    }
    EXPECT_EQ(header_value(reqs[1], "Accept"), "application/sdp");
    EXPECT_EQ(header_value(reqs[2], "Transport"), "RTP/AVP/TCP;unicast;interleaved=0-1");
    EXPECT_EQ(header_value(reqs[2], "Session"), "");
    EXPECT_EQ(header_value(reqs[3], "Transport"), "RTP/AVP/TCP;unicast;interleaved=2-3");
    EXPECT_EQ(header_value(reqs[3], "Session"), "12345678");
    EXPECT_EQ(header_value(reqs[4], "Session"), "12345678");
    EXPECT_EQ(header_value(reqs[5], "Session"), "12345678");
    EXPECT_EQ(run.events.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
}

TEST(RtspClientScript, AudioBeforeVideoSetsAudioUpFirst)
{
    std::string sdp = "v=0\r\nm=audio 0 RTP/AVP 8\r\na=control:a\r\nm=video 0 RTP/AVP 96\r\n"
                      "a=rtpmap:96 H265/90000\r\na=control:v\r\n";
    RtspFixtureServer server([&](int, const std::string &req) { return play_along(req, sdp); });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(server)), 0);
    ASSERT_TRUE(server.WaitForRequests(5, kWait));
    auto reqs = server.Requests();
    EXPECT_EQ(request_line(reqs[2]), "SETUP rtsp://127.0.0.1/base/a RTSP/1.0");
    EXPECT_EQ(request_line(reqs[3]), "SETUP rtsp://127.0.0.1/base/v RTSP/1.0");
    EXPECT_STREQ(run.client.Script(), "odavAtp");
}

// What a server may put on the connection besides its replies.
struct NoiseCase
{
    const char *name;
    std::function<std::string(const std::string &req)> answer;
};

class RtspClientReading : public testing::TestWithParam<NoiseCase>
{
};

TEST_P(RtspClientReading, KeepsTheScriptGoing)
{
    RtspFixtureServer server([&](int, const std::string &req) { return GetParam().answer(req); });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(server)), 0);
    ASSERT_TRUE(server.WaitForRequests(5, kWait));
    EXPECT_EQ(method_of(server.Requests()[4]), "PLAY");
    ASSERT_TRUE(testing_wait([&] { return run.client.Playing(); }));
    run.client.Stop();
    EXPECT_EQ(run.events.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
}

std::string big_sdp()
{
    std::string s = kSdp;
    for (int i = 0; i < 60; ++i)
        s += "a=x-filler:" + std::string(40, 'a' + i % 26) + "\r\n";
    return s;
}

std::string packet(int channel, size_t n)
{
    std::string p = {'$', static_cast<char>(channel), static_cast<char>(n >> 8),
                     static_cast<char>(n & 0xFF)};
    return p + std::string(n, '\x80');
}

const NoiseCase kNoise[] = {
    {"DollarInsideAHeader",
     [](const std::string &req) {
         std::string r = play_along(req);
         return r.insert(r.find("\r\n") + 2, "X-Note: $12 and $\r\n");
     }},
    {"FullSizeInterleavedPacketBetweenReplies",
     [](const std::string &req) {
         return play_along(req, kSdp, method_of(req) == "DESCRIBE" ? packet(1, 65535) : "");
     }},
    {"EmptyInterleavedPacket",
     [](const std::string &req) {
         return play_along(req, kSdp, method_of(req) == "DESCRIBE" ? packet(1, 0) : "");
     }},
    {"ServerRequestWithAReplyInItsBody",
     [](const std::string &req) {
         // Read as a reply, the body would answer the DESCRIBE without an SDP.
         std::string body = "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n";
         std::string request =
             "SET_PARAMETER rtsp://127.0.0.1/x RTSP/1.0\r\nCSeq: 77\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body;
         return play_along(req, kSdp, method_of(req) == "DESCRIBE" ? request : "");
     }},
    {"ReplyBeyond2048Bytes", [](const std::string &req) { return play_along(req, big_sdp()); }},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspClientReading, testing::ValuesIn(kNoise),
                         [](const auto &info) { return std::string(info.param.name); });

// Authorization refused or asked for in several ways.
struct AuthCase
{
    const char *name;
    const char *user;
    const char *password;
    // Reply to the request of that index, or "" to play along.
    std::function<std::string(int index, const std::string &cseq)> refuse;
    int reason; // of the end; 0 when the client plays
    int requests_before_end;
};

class RtspClientAuth : public testing::TestWithParam<AuthCase>
{
};

std::string unauthorized(const std::string &cseq, const std::string &challenge)
{
    return rtsp_reply(401, cseq,
                      challenge.empty() ? "" : "WWW-Authenticate: " + challenge + "\r\n");
}

TEST_P(RtspClientAuth, EndsOrGoesOnAsTheServerSays)
{
    const AuthCase &c = GetParam();
    RtspFixtureServer server([&](int index, const std::string &req) {
        std::string r = c.refuse(index, header_value(req, "CSeq"));
        return r.empty() ? play_along(req) : r;
    });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(server), c.user, c.password), 0);
    if (c.reason) {
        EXPECT_EQ(run.events.WaitEvent(RTSP_EVENT_ENDED, kWait), c.reason);
        EXPECT_EQ(server.Requests().size(), static_cast<size_t>(c.requests_before_end));
    } else {
        ASSERT_TRUE(server.WaitForRequests(static_cast<size_t>(c.requests_before_end), kWait));
        ASSERT_TRUE(testing_wait([&] { return run.client.Playing(); }));
    }
    run.client.Stop();
}

const AuthCase kAuth[] = {
    {"BasicRefused", "admin", "wrong",
     [](int, const std::string &cseq) { return unauthorized(cseq, "Basic realm=\"cam\""); },
     RTSP_REASON_REFUSED, 1},
    {"NoChallenge", nullptr, nullptr,
     [](int, const std::string &cseq) { return unauthorized(cseq, ""); }, RTSP_REASON_REFUSED, 1},
    {"DigestRefusedWithTheSameNonce", "admin", "wrong",
     [](int, const std::string &cseq) {
         return unauthorized(cseq, "Digest realm=\"cam\", nonce=\"n1\"");
     },
     RTSP_REASON_REFUSED, 2},
    {"DigestRefusedWithANewNonce", "admin", "wrong",
     [](int i, const std::string &cseq) {
         return unauthorized(cseq, "Digest realm=\"cam\", nonce=\"n" + std::to_string(i) + "\"");
     },
     RTSP_REASON_REFUSED, 2},
    {"DigestAcceptedAfterTheChallenge", "admin", "secret",
     [](int i, const std::string &cseq) {
         return i == 0 ? unauthorized(cseq, "Digest realm=\"cam\", nonce=\"n1\"") : std::string();
     },
     0, 6},
    {"StaleNonceAnsweredOnce", "admin", "secret",
     [](int i, const std::string &cseq) {
         if (i == 0)
             return unauthorized(cseq, "Digest realm=\"cam\", nonce=\"n1\"");
         if (i == 3)
             return unauthorized(cseq, "Digest realm=\"cam\", nonce=\"n2\", stale=TRUE");
         return std::string();
     },
     0, 9},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspClientAuth, testing::ValuesIn(kAuth),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RtspClientAuthHeader, DigestNamesTheRequestUrlAlsoForSetup)
{
    RtspFixtureServer server([](int index, const std::string &req) {
        if (index == 0)
            return unauthorized(header_value(req, "CSeq"), "Digest realm=\"cam\", nonce=\"abc\"");
        return play_along(req);
    });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(server), "admin", "secret"), 0);
    ASSERT_TRUE(server.WaitForRequests(6, kWait));
    std::string setup = server.Requests()[3];
    ASSERT_EQ(method_of(setup), "SETUP");
    HASHHEX ha1, response;
    DigestCalcHA1("", "admin", "cam", "secret", "abc", "", ha1);
    DigestCalcResponse(ha1, "abc", "", "", "", "SETUP", url_of(server).c_str(), nullptr, response);
    EXPECT_EQ(header_value(setup, "Authorization"),
              "Digest username=\"admin\", realm=\"cam\", nonce=\"abc\", uri=\"" + url_of(server) +
                  "\", response=\"" + response + "\"");
}

std::string decode_basic(const std::string &header)
{
    std::string token = header.substr(header.find(' ') + 1);
    size_t n = 0;
    unsigned char *d = base64_decode(token.c_str(), token.size(), &n);
    std::string s(reinterpret_cast<char *>(d), n);
    rtsp_free(d);
    return s;
}

TEST(RtspClientAuthHeader, LongCredentialsGoOutWhole)
{
    std::string user(700, 'u');
    std::string password(700, 'p');
    RtspFixtureServer server([](int, const std::string &req) { return play_along(req); });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(server), user.c_str(), password.c_str()), 0);
    ASSERT_TRUE(server.WaitForRequests(2, kWait));
    EXPECT_EQ(decode_basic(header_value(server.Requests()[0], "Authorization")),
              user + ":" + password);
    EXPECT_EQ(method_of(server.Requests()[1]), "DESCRIBE");
}

TEST(RtspClientAuthHeader, UrlCredentialsServeAndStayOutOfTheRequestLine)
{
    RtspFixtureServer server([](int, const std::string &req) { return play_along(req); });
    ClientRun run;
    std::string url = "rtsp://admin:s3cret@127.0.0.1:" + std::to_string(server.Port()) + "/live";
    ASSERT_EQ(run.Open(url), 0);
    ASSERT_TRUE(server.WaitForRequests(1, kWait));
    std::string req = server.Requests()[0];
    EXPECT_EQ(request_line(req),
              "OPTIONS rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/live RTSP/1.0");
    EXPECT_EQ(decode_basic(header_value(req, "Authorization")), "admin:s3cret");
}

TEST(RtspClientEnd, RefusedConnectionEndsWithoutAReason)
{
    int port;
    {
        RtspFixtureServer gone([](int, const std::string &) { return std::string(); });
        port = gone.Port();
    }
    ClientRun run;
    ASSERT_EQ(run.Open("rtsp://127.0.0.1:" + std::to_string(port) + "/x"), 0);
    EXPECT_EQ(run.events.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
    EXPECT_EQ(run.events.WaitEvent(RTSP_EVENT_CONNECTED, 0), -1);
}

TEST(RtspClientEnd, ServerCloseIsReason4)
{
    // A reply that cannot be answered: the server goes away after DESCRIBE.
    auto server = std::make_unique<RtspFixtureServer>([](int index, const std::string &req) {
        return index < 1 ? play_along(req) : std::string();
    });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(*server)), 0);
    ASSERT_TRUE(server->WaitForRequests(2, kWait));
    server.reset();
    EXPECT_EQ(run.events.WaitEvent(RTSP_EVENT_ENDED, kWait), RTSP_REASON_CLOSED);
}

TEST(RtspClientEnd, CSeqMismatchIsReason6)
{
    RtspFixtureServer server([](int, const std::string &req) {
        return rtsp_reply(200, std::to_string(std::stoi(header_value(req, "CSeq")) + 1), "");
    });
    ClientRun run;
    ASSERT_EQ(run.Open(url_of(server)), 0);
    EXPECT_EQ(run.events.WaitEvent(RTSP_EVENT_ENDED, kWait), RTSP_REASON_CSEQ);
}

// Video, the camera's sound and an ONVIF back channel.
const std::string kTalkSdp = std::string(kSdp) + "a=recvonly\r\n"
                                                 "m=audio 0 RTP/AVP 0\r\n"
                                                 "a=rtpmap:0 PCMU/8000\r\n"
                                                 "a=control:trackID=3\r\n"
                                                 "a=sendonly\r\n";

// A talk session with the smallest receive buffer at the peer, so a few
// blocks fill its window; the peer stops reading for stall_ms while its
// packets still come, and the client sends twelve blocks and stops.
class RtspClientStop : public testing::Test
{
protected:
    RtspClientStop()
        : server([](int, const std::string &req) { return play_along(req, kTalkSdp); }, 1)
    {}

    void StopBehindAStall(int stall_ms)
    {
        run.client.SetOpenFlags(RTSP_OPEN_BACKCHANNEL);
        ASSERT_EQ(run.Open(url_of(server)), 0);
        // OPTIONS, DESCRIBE, three SETUPs and PLAY.
        ASSERT_TRUE(server.WaitForRequests(6, kWait));
        ASSERT_TRUE(test_support::wait_until([&] { return run.client.Playing(); }, kWait));
        server.StallReading(stall_ms);
        char block[320];
        memset(block, 0xff, sizeof block);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(run.client.Control(RTSP_CTRL_TALK_AUDIO, block, sizeof block, nullptr, 0), 0);
        run.client.Stop();
    }

    RtspFixtureServer server;
    ClientRun run;
};

// A camera that reads late while its packets still come: the stop's
// TEARDOWN must still reach it, not be thrown away by the close once the
// next packet arrives.
TEST_F(RtspClientStop, TeardownReachesAPeerThatReadsLate)
{
    // Well below the stop's bound for a peer that does not answer at all.
    StopBehindAStall(600);
    ASSERT_TRUE(server.WaitForRequests(7, kWait));
    EXPECT_EQ(method_of(server.Requests()[6]), "TEARDOWN");
}

// A camera that takes nothing more: the stop gives up on the TEARDOWN after
// its bound instead of waiting with it (the stall outlasts any test run).
TEST_F(RtspClientStop, PeerThatNeverReadsDoesNotHoldTheStop)
{
    StopBehindAStall(3600 * 1000);
    EXPECT_EQ(server.Requests().size(), 6u);
}

struct BadOpenCase
{
    const char *name;
    const char *url;
    const char *user;
};

class RtspClientOpen : public testing::TestWithParam<BadOpenCase>
{
};

TEST_P(RtspClientOpen, RefusesWhatCannotBeSent)
{
    CRtspClient c;
    EXPECT_EQ(c.Open(GetParam().url, RTSP_TRANSPORT_TCP, GetParam().user, "pw"), -1);
}

const BadOpenCase kBadOpens[] = {
    {"UserWithLineEnd", "rtsp://127.0.0.1/x", "admin\r\nX-Evil: 1"},
    {"UserWithQuote", "rtsp://127.0.0.1/x", "ad\"min"},
    {"OtherScheme", "http://127.0.0.1/x", nullptr},
    {"MixedCaseScheme", "Rtsp://127.0.0.1/x rtsp://", nullptr},
    {"NoAddress", "rtsp://255.255.255.255/x", nullptr},
    {"NoUrl", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspClientOpen, testing::ValuesIn(kBadOpens),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
