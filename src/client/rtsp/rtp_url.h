#pragma once

#include <cstdint>
#include <string>

constexpr int kRtpMaxStreams = 4;

// What an "rtp://" address says:
//   rtp://[remote-host[:remote-port]@][bind-address]:bind-port[?options]
// with the options dir=, ptype=, rtcp=, streamtype=a,b, payloadtype=a,b,
// ssrc=hex,hex, lport=a-b,c-d, rport=, sock_fds= and passivemode=.
struct RtpUrlOptions
{
    std::string remote_host;
    int remote_port = 0;
    std::string bind_address;
    int bind_port = -1; // -1: none
    int dir = 0;
    int ptype = 0;
    int rtcp = 0;
    bool passive_mode_given = false;
    int passive_mode = 0;
    int stream_count = 0;
    int stream_type[kRtpMaxStreams] = {-1, -1, -1, -1};
    int payload_type[kRtpMaxStreams] = {-1, -1, -1, -1};
    uint32_t ssrc[kRtpMaxStreams] = {};
    bool ssrc_given[kRtpMaxStreams] = {};
    int lport[kRtpMaxStreams][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    int rport[kRtpMaxStreams][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    int sock_fds[kRtpMaxStreams][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    bool sockets_given = false;
};

// Reads an rtp:// address (the scheme in either case); 0, or -1 for an
// address that is not one: no "rtp://", a "?" before the "@", no ":" where a
// port must follow, a port above 65535, a host longer than 255 characters.
int parse_rtp_url(const char *url, RtpUrlOptions *out);
