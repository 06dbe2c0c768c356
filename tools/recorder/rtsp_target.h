#pragma once

#include <QByteArray>
#include <QString>

// What a request URL names on the stand-in:
//   /recording_comb?ch=C&stream=S&start=T&stop=T&rec_inquiry_type=N&playback_mode=1
//     the combined recording of channel C (1-based), times "yyyyMMddhhmmss" in local time;
//   /audioback/ch_NN/type_g711u   the talk stream of channel NN (1-based);
//   /live/ch_NN[/main|/sub][?video=h264|h265|jpeg|pxh&audio=pcmu|pcma|none&meta=1&multicast=1]
//     a live stream (video and audio default to the channel's own).
// A SETUP URL is one of these followed by "/trackID=N".
struct rtsp_target
{
    enum kind_t { NONE, RECORDING, TALK, LIVE };
    kind_t kind = NONE;
    int channel = 0; // 1-based
    int stream = 0;  // 0 main, 1 sub
    qint64 start_ms = 0;
    qint64 stop_ms = 0;
    int rec_inquiry_type = 0;
    QString video; // empty: the channel's codec
    QString audio; // empty: the channel's law
    bool meta = false;
    bool multicast = false;
};

// 0 when the URL names a stream of a device with that many channels, else
// the status to answer (400 malformed, 404 no such stream).
int rtsp_parse_target(const QByteArray &uri, int channels, rtsp_target *out);

// The N of a trailing "/trackID=N" (-1 without one); base gets the URL without it.
int rtsp_track_of(const QByteArray &uri, QByteArray *base = nullptr);
