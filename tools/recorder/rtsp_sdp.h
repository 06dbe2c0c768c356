#pragma once

#include <QByteArray>
#include <QVector>

class recorder_media;
struct rtsp_target;

// One medium that a stream offers.
struct rtsp_track_desc
{
    enum kind_t { COMB, VIDEO, AUDIO, META, BACK };
    kind_t kind = VIDEO;
    int payload_type = 96;
    QByteArray encoding; // "H264", "H265", "JPEG", "KuvoComb", "PCMU", ...
    int clock = 90000;
    QByteArray video; // h264, h265, pxh, jpeg (video tracks)
    bool hevc = false;
    uint16_t multicast_port = 0;
};

// The settings a stream is made with, resolved from its URL and the channel.
struct rtsp_stream_plan
{
    QVector<rtsp_track_desc> tracks; // trackID = index
    int channel = 0;                 // 1-based
    int stream = 0;
    bool ulaw = false;
    QByteArray multicast_group; // empty: unicast only
};

// The tracks of a target: the combined recording track; or video, camera
// audio and (with the back-channel Require) the back channel for talk; or
// video, audio and metadata for live.
rtsp_stream_plan rtsp_plan(const rtsp_target &target, bool hevc, bool ulaw, bool back_channel,
                           const QByteArray &multicast_group);

// The session description: each track's control is base + "/trackID=N".
QByteArray rtsp_make_sdp(const rtsp_stream_plan &plan, const rtsp_target &target,
                         const recorder_media &media, const QByteArray &base,
                         const QByteArray &host);
