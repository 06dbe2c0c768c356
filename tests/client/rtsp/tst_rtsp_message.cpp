// Cutting messages into tokens, and reading SDP, SETUP replies and challenges.
#include "client/rtsp/RtspMessage.h"
#include "client/rtsp/rtsp_auth_challenge.h"
#include "client/rtsp/rtsp_defs.h"
#include "client/rtsp/rtsp_payload_table.h"
#include "client/rtsp/rtsp_sdp.h"
#include "client/rtsp/rtsp_setup_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds written-out RTSP replies to the message cutter and to the readers built on it, and checks
// the values they return. This helper cuts a text with rtsp_split_stream() and hands over the
// first message, or null when none was found; the tests then ask that message for lines and
// tokens, or pass it to the SDP, SETUP or challenge reader. Those three readers are driven by
// tables, where a row holds the input and the expected result, and for SDP and SETUP a reason of 0
// means accepted. Single tests cover details that would not fit the columns.
std::unique_ptr<RtspMessage> first_message(const std::string &text, int pure = 0)
{
    RtspMessageList list = rtsp_split_stream(text.data(), text.size(), pure);
    return list.empty() ? nullptr : std::move(list.front());
}

TEST(RtspMessageCut, TokensLinesAndQuotes)
{
    auto m = first_message(
        "RTSP/1.0 401 Unauthorized\r\nCSeq:   7\r\n"
        "WWW-Authenticate: Digest realm=\"GStreamer RTSP Server\", nonce=\"ab cd\"\r\n\r\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->StatusCode(), 401);
    EXPECT_EQ(m->CSeq(), 7);
    // The status line, CSeq and the challenge count; the empty line that ends the header doesn't.
    EXPECT_EQ(m->LineCount(), 3);
    // Spaces inside quotes don't separate tokens, so the realm with its two spaces is one token
    // and the line has four. The comma stays attached to the token in front of it.
    EXPECT_EQ(m->TokenCount(2), 4);
    EXPECT_STREQ(m->Token(2, 2), "realm=\"GStreamer RTSP Server\",");
    EXPECT_STREQ(m->Token(2, 3), "nonce=\"ab cd\"");
    // The arguments after the text are line, token and length. Case is ignored. Length 0 compares
    // the whole token, so "WWW" fails there, while length 3 compares just the first three
    // characters and matches.
    EXPECT_EQ(m->TokenEquals("www-authenticate:", 2, 0, 0), 0);
    EXPECT_EQ(m->TokenEquals("WWW", 2, 0, 3), 0);
    EXPECT_EQ(m->TokenEquals("WWW", 2, 0, 0), -1);
    EXPECT_EQ(m->TokenEquals("x", 9, 0, 0), -1);
    // The search stays inside the given token: "RTSP" is part of the realm in token 2, while
    // "nonce" stands in token 3 and isn't found from here.
    EXPECT_NE(m->FindInToken("RTSP", 2, 2), nullptr);
    EXPECT_EQ(m->FindInToken("nonce", 2, 2), nullptr);
    EXPECT_EQ(m->Token(0, 9), nullptr);
    EXPECT_FALSE(m->HasBody());
}

TEST(RtspMessageCut, AsManyLinesAndTokensAsTheMessageHas)
{
    std::string text = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
    for (int i = 0; i < 50; ++i)
        text += "X-Line-" + std::to_string(i) + ":" + std::string(" t") + std::string(30, ' ') +
                "a b c d e f g h i j k l m n o p q r s t u v w x y z\r\n";
    auto m = first_message(text + "\r\n");
    ASSERT_TRUE(m);
    // The status line, CSeq and the 50 lines added above.
    EXPECT_EQ(m->LineCount(), 52);
    // The header name, "t" and 26 letters make 28, so "z" has index 27. The run of 30 spaces
    // counts as one separator and yields no empty tokens.
    EXPECT_EQ(m->TokenCount(51), 28);
    EXPECT_STREQ(m->Token(51, 27), "z");
}

TEST(RtspMessageCut, BodyFollowsTheEmptyLineWithContentLength)
{
    auto m = first_message("RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 9\r\n\r\nv=0\r\no=-\r\n");
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->HasBody());
    EXPECT_EQ(std::string(m->Body(), static_cast<size_t>(m->BodyLength())), "v=0\r\no=-\r\n");
}

TEST(RtspMessageCut, StatusAndCSeqNeedTheirTokens)
{
    // The status code is the second token of a line that begins with RTSP. With that token
    // missing, or with HTTP in front, the answer is -1, and so it is for a CSeq header that is
    // absent or has no value.
    EXPECT_EQ(first_message("RTSP/1.0\r\nCSeq:\r\n\r\n")->StatusCode(), -1);
    EXPECT_EQ(first_message("RTSP/1.0\r\nCSeq:\r\n\r\n")->CSeq(), -1);
    EXPECT_EQ(first_message("HTTP/1.1 200 OK\r\n\r\n")->StatusCode(), -1);
    EXPECT_EQ(first_message("RTSP/1.0 200 OK\r\n\r\n")->CSeq(), -1);
    // Line ends and spaces alone make no message, not even an empty one.
    EXPECT_EQ(rtsp_split_stream("\r\n\r\n  ", 6, 0).size(), 0u);
}

// GStreamer 1.22's ONVIF server with an audio back channel, as it answered a
// DESCRIBE with the back-channel Require tag.
const char kOnvifSdp[] =
    "v=0\r\n"
    "o=- 6749381069346977121 1 IN IP4 127.0.0.1\r\n"
    "s=Session streamed with GStreamer\r\n"
    "i=rtsp-server\r\n"
    "t=0 0\r\n"
    "a=tool:GStreamer\r\n"
    "a=type:broadcast\r\n"
    "a=control:*\r\n"
    "a=range:npt=now-\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=framerate:25\r\n"
    "a=fmtp:96 "
    "packetization-mode=1;sprop-parameter-sets=Z0LAHtoCgL/lwEQAAAMABAAAAwDIPFi6gA==,aM48gA==;"
    "profile-level-id=42c01e;level-asymmetry-allowed=1\r\n"
    "a=control:stream=0\r\n"
    "a=ts-refclk:local\r\n"
    "a=mediaclk:sender\r\n"
    "a=ssrc:1312165824 cname:user2916592887@host-4c87532b\r\n"
    "a=x-onvif-track:VIDEO000\r\n"
    "a=recvonly\r\n"
    "m=audio 0 RTP/AVP 0\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "b=AS:64\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=control:stream=1\r\n"
    "a=ts-refclk:local\r\n"
    "a=mediaclk:sender\r\n"
    "a=ssrc:3523123997 cname:user2916592887@host-4c87532b\r\n"
    "a=x-onvif-track:AUDIO001\r\n"
    "a=recvonly\r\n"
    "m=audio 0 RTP/AVP 0\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=control:stream=2\r\n"
    "a=ssrc:938433457 cname:user2916592887@host-4c87532b\r\n"
    "a=x-onvif-track:AUDIO002\r\n"
    "a=sendonly\r\n";

// Content-Base ends in a slash here, while SdpRead expects it without one. Passing withLength =
// false leaves the length header out altogether, which the reader must tell apart from a length of
// 0.
std::string describe_reply(const std::string &sdp, bool withLength = true)
{
    std::string r = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\n"
                    "Content-Base: rtsp://127.0.0.1:8554/stream/\r\n";
    if (withLength)
        r += "Content-Length: " + std::to_string(sdp.size()) + "\r\n";
    return r + "\r\n" + sdp;
}

struct SdpCase
{
    const char *name;
    std::string reply;
    int transport;
    // Bits for the media the client means to set up. They decide whether a medium without a
    // multicast group matters.
    unsigned wanted;
    int reason;
    // expectations when reason is 0
    int video_pt, video_type;
    const char *video_control;
    bool audio, back;
    const char *back_control;
    bool audio_first;
    // Sizes in bytes after base64 decoding. The 36 characters of the H.264 SPS with two '=' at the
    // end give 9 * 3 - 2 = 25.
    size_t sps, pps, vps;
};

class SdpRead : public testing::TestWithParam<SdpCase>
{
};

TEST_P(SdpRead, FindsTheMediaOrTheReason)
{
    const SdpCase &c = GetParam();
    auto m = first_message(c.reply);
    ASSERT_TRUE(m);
    SdpInfo sdp;
    ASSERT_EQ(rtsp_parse_sdp(*m, c.transport, c.wanted, &sdp), c.reason);
    // Rows with a reason stop here, so their remaining columns are fillers that nothing compares.
    if (c.reason)
        return;
    EXPECT_EQ(sdp.content_base, "rtsp://127.0.0.1:8554/stream");
    EXPECT_TRUE(sdp.video.present);
    EXPECT_EQ(sdp.video.payload_type, c.video_pt);
    EXPECT_EQ(sdp.video.stream_type, c.video_type);
    EXPECT_EQ(sdp.video.control, c.video_control);
    // The AudioFirst row has no rtpmap line for its video, so there the rate has to follow from
    // payload type 26.
    EXPECT_EQ(sdp.video.clock_rate, 90000);
    EXPECT_EQ(sdp.audio.present, c.audio);
    EXPECT_EQ(sdp.backchannel.present, c.back);
    EXPECT_EQ(sdp.backchannel.control, c.back_control);
    EXPECT_EQ(sdp.audio_first, c.audio_first);
    EXPECT_EQ(sdp.sps.size(), c.sps);
    EXPECT_EQ(sdp.pps.size(), c.pps);
    EXPECT_EQ(sdp.vps.size(), c.vps);
}

// The VPS is split over two literals, which the compiler joins again; nothing may be put between
// them. The sets decode to 24, 42 and 7 bytes, as the H265ParameterSets row expects.
const char kH265Sdp[] =
    "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n"
    "a=fmtp:96 "
    "sprop-vps=QAEMAf//"
    "AWAAAAMAkAAAAwAAAwBdlZgJ;sprop-sps=QgEBAWAAAAMAkAAAAwAAAwBdoAUCAXHy5ZWaSTK4BAAAAwAEAAADAGQg;"
    "sprop-pps=RAHBcrRiQA==\r\na=control:stream=0\r\n";

std::string long_sdp()
{
    // More lines than any fixed table, with the back channel last.
    std::string s = kOnvifSdp;
    // Finds the first audio section, so the filler lengthens the video section and both audio
    // sections move behind it.
    size_t cut = s.find("m=audio");
    std::string filler;
    for (int i = 0; i < 40; ++i)
        filler += "a=x-filler" + std::to_string(i) + ":1\r\n";
    return s.insert(cut, filler);
}

const SdpCase kSdps[] = {
    {"GStreamerOnvifBackChannel", describe_reply(kOnvifSdp), RTSP_TRANSPORT_TCP, 3, 0, 96,
     RTSP_STREAM_H264, "stream=0", true, true, "stream=2", false, 25, 4, 0},
    {"MoreThan31Lines", describe_reply(long_sdp()), RTSP_TRANSPORT_TCP, 3, 0, 96, RTSP_STREAM_H264,
     "stream=0", true, true, "stream=2", false, 25, 4, 0},
    {"H265ParameterSets", describe_reply(kH265Sdp), RTSP_TRANSPORT_UDP, 3, 0, 96, RTSP_STREAM_H265,
     "stream=0", false, false, "", false, 42, 7, 24},
    {"AudioFirst",
     describe_reply("v=0\r\nm=audio 0 RTP/AVP 8\r\nm=video 0 RTP/AVP 26\r\na=control:v\r\n"),
     RTSP_TRANSPORT_UDP, 3, 0, 26, RTSP_STREAM_JPEG, "v", true, false, "", true, 0, 0, 0},
    {"DynamicPcmuIsNoAudio",
     describe_reply(
         "v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/8000\r\nm=video 0 RTP/AVP 96\r\n"
         "a=rtpmap:96 H264/90000\r\n"),
     RTSP_TRANSPORT_UDP, 3, 0, 96, RTSP_STREAM_H264, "", false, false, "", false, 0, 0, 0},
    {"MulticastGroupOfAMediumNotSetUp",
     describe_reply(
         "v=0\r\nm=video 5000 RTP/AVP 96\r\nc=IN IP4 239.1.2.3/16\r\na=rtpmap:96 H264/90000\r\n"
         "m=audio 5002 RTP/AVP 0\r\nc=IN IP4 10.0.0.1\r\n"),
     RTSP_TRANSPORT_MULTICAST, SDP_WANT_VIDEO, 0, 96, RTSP_STREAM_H264, "", true, false, "", false,
     0, 0, 0},
    {"MulticastGroupMissingForAudio",
     describe_reply(
         "v=0\r\nm=video 5000 RTP/AVP 96\r\nc=IN IP4 239.1.2.3/16\r\na=rtpmap:96 H264/90000\r\n"
         "m=audio 5002 RTP/AVP 0\r\nc=IN IP4 10.0.0.1\r\n"),
     RTSP_TRANSPORT_MULTICAST, 3, RTSP_REASON_MULTICAST, 0, 0, "", false, false, "", false, 0, 0,
     0},
    {"NoBody", describe_reply("", false), RTSP_TRANSPORT_TCP, 3, RTSP_REASON_SDP_BODY, 0, 0, "",
     false, false, "", false, 0, 0, 0},
    {"EmptyBody", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 0\r\n\r\n", RTSP_TRANSPORT_TCP, 3,
     RTSP_REASON_SDP_LINES, 0, 0, "", false, false, "", false, 0, 0, 0},
    {"NotVersion0", describe_reply("v=1\r\nm=video 0 RTP/AVP 96\r\n"), RTSP_TRANSPORT_TCP, 3,
     RTSP_REASON_SDP_BODY, 0, 0, "", false, false, "", false, 0, 0, 0},
    {"ApplicationWithoutPayloadType", describe_reply("v=0\r\nm=application 0 RTP/AVP\r\n"),
     RTSP_TRANSPORT_TCP, 3, RTSP_REASON_SDP_APP_PT, 0, 0, "", false, false, "", false, 0, 0, 0},
    {"MetadataWithoutClockRate",
     describe_reply("v=0\r\nm=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata\r\n"),
     RTSP_TRANSPORT_TCP, 3, RTSP_REASON_SDP_META_RATE, 0, 0, "", false, false, "", false, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, SdpRead, testing::ValuesIn(kSdps),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SdpExtras, PxhDimensionsFrameRateAndConfig)
{
    auto m = first_message(
        describe_reply("v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                       "a=fmtp:96 sprop-parameter-sets=Z0IAKA==,aM4=;config=abc123;x=1\r\n"
                       "a=x-dimensions: 1920 1080\r\na=x-framerate: 25\r\n"));
    SdpInfo sdp;
    ASSERT_EQ(rtsp_parse_sdp(*m, RTSP_TRANSPORT_TCP, 3, &sdp), 0);
    // The value ends at the next semicolon, so "x=1" is not part of it.
    EXPECT_EQ(sdp.config, "abc123");
    EXPECT_EQ(sdp.width, 1920);
    EXPECT_EQ(sdp.height, 1080);
    EXPECT_EQ(sdp.framerate, 25);
    // "Z0IAKA==" decodes to 67 42 00 28 and "aM4=" to 68 CE. The low five bits of the first bytes
    // are 7 and 8, the H.264 types for SPS and PPS.
    EXPECT_EQ(sdp.sps, (std::vector<uint8_t>{0x67, 0x42, 0x00, 0x28}));
    EXPECT_EQ(sdp.pps, (std::vector<uint8_t>{0x68, 0xce}));
}

TEST(SdpExtras, NonBase64ParameterSetsAreLeftOut)
{
    auto m =
        first_message(describe_reply("v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                     "a=fmtp:96 sprop-parameter-sets=Z0I!AKA==,aM4=\r\n"));
    SdpInfo sdp;
    ASSERT_EQ(rtsp_parse_sdp(*m, RTSP_TRANSPORT_TCP, 3, &sdp), 0);
    // The '!' spoils the first set alone: it is left empty, the one behind the comma is still
    // decoded, and the reader still returns 0.
    EXPECT_TRUE(sdp.sps.empty());
    EXPECT_EQ(sdp.pps.size(), 2u);
}

struct SetupCase
{
    const char *name;
    const char *headers;
    int transport;
    // What the client asked for: the first channel over TCP, the first client port over UDP.
    int port;
    bool first;
    // The session known before this reply; an empty string means there is none yet.
    const char *stored;
    int reason;
    const char *session;
    // -1 stands for a value the reply didn't give. first_number is the first of the pair the reply
    // names, a channel or a client port depending on the transport.
    int timeout, first_number, server_port;
};

class SetupReplyRead : public testing::TestWithParam<SetupCase>
{
};

TEST_P(SetupReplyRead, ChecksSessionAndPorts)
{
    const SetupCase &c = GetParam();
    // The headers of a row have to end in a line end, because the "\r\n" added here is meant to be
    // the empty line.
    auto m = first_message(std::string("RTSP/1.0 200 OK\r\nCSeq: 3\r\n") + c.headers + "\r\n");
    SetupRequestState req;
    req.transport = c.transport;
    req.port = c.port;
    req.first_setup = c.first;
    req.stored_session = c.stored;
    SetupReply r;
    EXPECT_EQ(rtsp_parse_setup_reply(*m, req, &r), c.reason);
    // Compared for refused replies as well, unlike in SdpRead: the reader fills in what it found
    // even when it returns a reason.
    EXPECT_EQ(r.session, c.session);
    EXPECT_EQ(r.timeout, c.timeout);
    EXPECT_EQ(r.first, c.first_number);
    EXPECT_EQ(r.server_port, c.server_port);
}

// Over TCP the server may choose other channels, so 4-5 is taken although 2 was asked for, but the
// first must be even and the second must follow it: 1-2 and 0-3 are refused, a single 2 is fine.
// Over UDP the client port must be the one asked for, so 6972 fails against 6970, while multicast
// ports aren't compared. The session counts on the first SETUP: it must be there and agree with a
// stored one. With first = false a reply without any session passes.
const SetupCase kSetups[] = {
    {"InterleavedWithTimeout",
     "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 12345678;timeout=30\r\n",
     RTSP_TRANSPORT_TCP, 0, true, "", 0, "12345678", 30, 0, -1},
    {"InterleavedOtherChannelsTaken",
     "Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\nSession: abc\r\n", RTSP_TRANSPORT_TCP, 2,
     true, "", 0, "abc", -1, 4, -1},
    {"InterleavedSingleNumber", "Transport: RTP/AVP/TCP;interleaved=2\r\nSession: abc\r\n",
     RTSP_TRANSPORT_TCP, 2, true, "", 0, "abc", -1, 2, -1},
    {"TimeoutInALaterToken",
     "Session: abc ; timeout=45\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n", RTSP_TRANSPORT_TCP,
     0, true, "", 0, "abc", 45, 0, -1},
    {"UdpPorts",
     "Transport: RTP/AVP;unicast;client_port=6970-6971;server_port=5000-5001;ssrc=1\r\nSession: "
     "s\r\n",
     RTSP_TRANSPORT_UDP, 6970, true, "", 0, "s", -1, 6970, 5000},
    {"UdpOtherClientPort",
     "Transport: RTP/AVP;unicast;client_port=6972-6973;server_port=5000-5001\r\nSession: s\r\n",
     RTSP_TRANSPORT_UDP, 6970, true, "", RTSP_REASON_TRANSPORT, "s", -1, 6972, 5000},
    {"OddChannel", "Transport: RTP/AVP/TCP;interleaved=1-2\r\nSession: s\r\n", RTSP_TRANSPORT_TCP,
     0, true, "", RTSP_REASON_TRANSPORT, "s", -1, 1, -1},
    {"PairNotFollowing", "Transport: RTP/AVP/TCP;interleaved=0-3\r\nSession: s\r\n",
     RTSP_TRANSPORT_TCP, 0, true, "", RTSP_REASON_TRANSPORT, "s", -1, 0, -1},
    {"NoTransport", "Session: s\r\n", RTSP_TRANSPORT_TCP, 0, true, "", RTSP_REASON_TRANSPORT, "s",
     -1, -1, -1},
    {"NoSession", "Transport: RTP/AVP/TCP;interleaved=0-1\r\n", RTSP_TRANSPORT_TCP, 0, true, "",
     RTSP_REASON_SESSION, "", -1, 0, -1},
    {"OtherSession", "Transport: RTP/AVP/TCP;interleaved=0-1\r\nSession: b\r\n", RTSP_TRANSPORT_TCP,
     0, true, "a", RTSP_REASON_SESSION, "b", -1, 0, -1},
    {"LaterSetupIgnoresTheSession", "Transport: RTP/AVP/TCP;interleaved=2-3\r\n",
     RTSP_TRANSPORT_TCP, 2, false, "a", 0, "", -1, 2, -1},
    {"MulticastPortsNotCompared",
     "Transport: RTP/AVP;multicast;client_port=5000-5001\r\nSession: m\r\n",
     RTSP_TRANSPORT_MULTICAST, 6970, true, "", 0, "m", -1, 5000, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, SetupReplyRead, testing::ValuesIn(kSetups),
                         [](const auto &info) { return std::string(info.param.name); });

struct ChallengeCase
{
    const char *name;
    const char *headers;
    bool digest;
    const char *realm;
    const char *nonce;
    bool stale;
};

class ChallengeRead : public testing::TestWithParam<ChallengeCase>
{
};

TEST_P(ChallengeRead, TakesRealmAndNonce)
{
    const ChallengeCase &c = GetParam();
    auto m =
        first_message(std::string("RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n") + c.headers + "\r\n");
    AuthChallenge ch;
    // Fills ch from the message. The NoHeader row shows what is left without a challenge: no
    // digest, no stale flag and empty strings.
    rtsp_parse_challenge(*m, &ch);
    EXPECT_EQ(ch.digest, c.digest);
    EXPECT_EQ(ch.realm, c.realm);
    EXPECT_EQ(ch.nonce, c.nonce);
    EXPECT_EQ(ch.stale, c.stale);
}

// Digest wins even when a Basic challenge comes first, and the realm is then the Digest one. The
// value of stale is read without regard to case. In UnclosedQuote the realm runs on to the next
// quote, which is the one after "nonce=", so it becomes "abc, nonce=" and no nonce is left.
// HeaderNameIsWhole keeps a longer header name that merely ends in WWW-Authenticate from being
// taken for it.
const ChallengeCase kChallenges[] = {
    {"GStreamer",
     "WWW-Authenticate: Digest realm=\"GStreamer RTSP Server\", nonce=\"01deb5a8cc0a8fcb\"\r\n",
     true, "GStreamer RTSP Server", "01deb5a8cc0a8fcb", false},
    {"BasicThenDigest",
     "WWW-Authenticate: Basic realm=\"x\"\r\nWWW-Authenticate: Digest realm=\"y\", nonce=\"n\", "
     "stale=TRUE\r\n",
     true, "y", "n", true},
    {"BasicOnly", "WWW-Authenticate: Basic realm=\"cam\"\r\n", false, "cam", "", false},
    {"NoHeader", "Server: x\r\n", false, "", "", false},
    {"UnclosedQuote", "WWW-Authenticate: Digest realm=\"abc, nonce=\"n\r\n", true,
     "abc, nonce=", "", false},
    {"HeaderNameIsWhole", "X-WWW-Authenticate: Digest realm=\"a\", nonce=\"b\"\r\n", false, "", "",
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, ChallengeRead, testing::ValuesIn(kChallenges),
                         [](const auto &info) { return std::string(info.param.name); });

// Types 0, 8, 10 and 26 have fixed clock rates in the RTP audio/video profile. Types 97 and 120
// lie in the dynamic range, where an rtpmap normally gives the rate, so the values expected for
// them are this table's own choice.
TEST(PayloadTable, ClockRates)
{
    EXPECT_EQ(payload_clock_rate(0), 8000);
    EXPECT_EQ(payload_clock_rate(8), 8000);
    EXPECT_EQ(payload_clock_rate(10), 44100);
    EXPECT_EQ(payload_clock_rate(26), 90000);
    EXPECT_EQ(payload_clock_rate(97), 8000);
    EXPECT_EQ(payload_clock_rate(120), 90000);
}

} // namespace
