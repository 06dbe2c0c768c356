#pragma once

// RTP payload types with their media, clock rates and encoding names.
struct RtpPayloadInfo
{
    int payload_type;
    int media; // 0 audio, 1 video
    int clock_rate;
    char name[16];
};

extern const RtpPayloadInfo rtp_payload_table[28];

// The clock rate of a payload type; 90000 for a type the table lacks.
int payload_clock_rate(int payload_type);
