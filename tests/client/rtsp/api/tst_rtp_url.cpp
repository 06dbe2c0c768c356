// The rtp:// address reader: the address forms, the options and what it
// refuses.
#include "client/rtsp/rtp_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks parse_rtp_url in two ways: a table of whole addresses, each with its expected parts or
// refusal, and single tests for the option list after the question mark. Each case parses into a
// fresh RtpUrlOptions and compares its fields, so no state passes from one case to the next. The
// option tests cover how comma-separated lists are matched to streams by position, and what
// happens to surplus or unreadable entries.
struct UrlCase
{
    const char *name;
    const char *url;
    // 0 for an accepted address, -1 for a refused one; the columns after it are compared only for
    // 0.
    int result;
    const char *remoteHost;
    int remotePort;
    const char *bindAddress;
    int bindPort;
};

class RtpUrlParse : public testing::TestWithParam<UrlCase>
{
};

TEST_P(RtpUrlParse, GivesTheAddressParts)
{
    const UrlCase &c = GetParam();
    RtpUrlOptions o;
    // Fatal on a mismatch, because the parts below mean nothing when the address was judged
    // wrongly.
    ASSERT_EQ(parse_rtp_url(c.url, &o), c.result);
    if (c.result != 0)
        return;
    EXPECT_EQ(o.remote_host, c.remoteHost);
    EXPECT_EQ(o.remote_port, c.remotePort);
    EXPECT_EQ(o.bind_address, c.bindAddress);
    EXPECT_EQ(o.bind_port, c.bindPort);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtpUrlParse,
    testing::Values(
        UrlCase{"RemoteAndBindPort", "rtp://10.1.1.1:5000@:6000", 0, "10.1.1.1", 5000, "", 6000},
        UrlCase{"UpperCaseScheme", "RTP://10.1.1.1:5000@:6000", 0, "10.1.1.1", 5000, "", 6000},
        UrlCase{"BindAddress", "rtp://h:1@127.0.0.1:7000", 0, "h", 1, "127.0.0.1", 7000},
        UrlCase{"OnlyAfterAt", "rtp://host@0.0.0.0:8000", 0, "", 0, "0.0.0.0", 8000},
        UrlCase{"EmptyRemotePort", "rtp://h:@:6000", 0, "h", 0, "", 6000},
        UrlCase{"NoBindPortDigits", "rtp://h:5@:x", 0, "h", 5, "", -1},
        UrlCase{"WithoutAt", "rtp://10.0.0.2:5004", 0, "10.0.0.2", 5004, "", -1},
        UrlCase{"WithoutAtEmptyHost", "rtp://:5004?ptype=1", 0, "", 5004, "", -1},
        UrlCase{"OptionsAfterBindPort", "rtp://h:1@:6000?dir=1", 0, "h", 1, "", 6000},
        UrlCase{"NotRtp", "rtsp://h/x", -1, "", 0, "", 0}, UrlCase{"Empty", "", -1, "", 0, "", 0},
        UrlCase{"QuestionBeforeAt", "rtp://h?x=1@:6000", -1, "", 0, "", 0},
        UrlCase{"NoColonWithoutAt", "rtp://hostonly", -1, "", 0, "", 0},
        UrlCase{"PortTooLarge", "rtp://h:70000@:6000", -1, "", 0, "", 0},
        UrlCase{"BindPortTooLarge", "rtp://h:1@:99999", -1, "", 0, "", 0},
        UrlCase{"ManyDigits", "rtp://h:99999999999999999999@:1", -1, "", 0, "", 0},
        UrlCase{"HostTooLong",
                "rtp://"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaaaaaaaa:1@:2",
                -1, "", 0, "", 0}),
    [](const testing::TestParamInfo<UrlCase> &i) { return i.param.name; });

TEST(RtpUrlOptionsParse, ReadsEveryOptionPerStream)
{
    RtpUrlOptions o;
    ASSERT_EQ(parse_rtp_url("rtp://10.0.0.9:0@127.0.0.1:0?dir=2&ptype=1&rtcp=1&streamtype=0,3"
                            "&payloadtype=96,8&ssrc=abc123,ff&lport=0-1,2-3&rport=5000-5001,"
                            "5002&sock_fds=7-8,9-10&passivemode=1",
                            &o),
              0);
    EXPECT_EQ(o.dir, 2);
    EXPECT_EQ(o.ptype, 1);
    EXPECT_EQ(o.rtcp, 1);
    EXPECT_TRUE(o.passive_mode_given);
    // Two stream types give two streams; the other lists fill the same positions, so "96,8" gives
    // stream 0 type 96 and stream 1 type 8.
    ASSERT_EQ(o.stream_count, 2);
    EXPECT_EQ(o.stream_type[0], 0);
    EXPECT_EQ(o.stream_type[1], 3);
    EXPECT_EQ(o.payload_type[0], 96);
    EXPECT_EQ(o.payload_type[1], 8);
    // The value is read as hexadecimal without a prefix.
    EXPECT_EQ(o.ssrc[0], 0xabc123u);
    EXPECT_EQ(o.ssrc[1], 0xffu);
    EXPECT_EQ(o.lport[1][0], 2);
    EXPECT_EQ(o.lport[1][1], 3);
    EXPECT_EQ(o.rport[0][1], 5001);
    EXPECT_EQ(o.rport[1][0], 5002);
    EXPECT_EQ(o.rport[1][1], -1); // missing
    EXPECT_TRUE(o.sockets_given);
    EXPECT_EQ(o.sock_fds[0][0], 7);
    EXPECT_EQ(o.sock_fds[1][1], 10);
}

TEST(RtpUrlOptionsParse, TakesAtMostFourStreams)
{
    RtpUrlOptions o;
    ASSERT_EQ(parse_rtp_url("rtp://h:1@:2?streamtype=0,2,3,4,7,9", &o), 0);
    // Six types are given; 0, 2, 3 and 4 are kept, and 7 and 9 are dropped without refusing the
    // address.
    EXPECT_EQ(o.stream_count, 4);
    EXPECT_EQ(o.stream_type[3], 4);
}

TEST(RtpUrlOptionsParse, AnSsrcOfUpperCaseHexIsNotRead)
{
    RtpUrlOptions o;
    // The address is still accepted; the unread value shows in ssrc_given alone.
    ASSERT_EQ(parse_rtp_url("rtp://h:1@:2?streamtype=0&ssrc=ABC", &o), 0);
    EXPECT_FALSE(o.ssrc_given[0]);
}

} // namespace
