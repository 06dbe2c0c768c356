#pragma once

#include "RtspMessage.h"

#include <cstdint>
#include <string>
#include <vector>

// What a DESCRIBE reply and its SDP say about one medium.
struct SdpMedium
{
    bool present = false;
    std::string control;
    int payload_type = -1;
    int clock_rate = 0;
    int stream_type = -1;
    std::string multicast_group;
    int multicast_port = 0;
};

struct SdpInfo
{
    std::string content_base;
    SdpMedium video, audio, application, backchannel;
    bool application_seen = false; // an "m=application" line with a payload type
    std::vector<uint8_t> sps, pps, vps;
    std::string config; // ";config=" of the video fmtp
    int width = 0, height = 0, framerate = 0;
    bool audio_first = false;
};

// Media of a client, for the multicast check of the media set up.
enum { SDP_WANT_VIDEO = 1, SDP_WANT_AUDIO = 2 };

// Reads a 200 reply to DESCRIBE. Returns 0, or the reason the client stops
// with: 8 no SDP lines, 9 no body or no "v=0", 10 "m=application" without a
// payload type, 11 metadata without clock rate, 17 a medium set up over
// multicast without a multicast group.
int rtsp_parse_sdp(const RtspMessage &reply, int transport, unsigned wanted, SdpInfo *out);
