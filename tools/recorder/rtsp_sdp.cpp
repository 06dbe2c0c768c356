/*
 * Decides which tracks a stream offers and writes the text that describes them to a client.
 * rtsp_plan turns a parsed target and the channel's codec choices into an ordered track list, and
 * rtsp_make_sdp prints one media section per entry. The position in that list becomes the trackID
 * of the control line, so the order has to stay as planned. The parameter sets in the text come
 * from the first picture of the clip that the session looks up the same way when it plays.
 */
#include "rtsp_sdp.h"

#include "recorder_media.h"
#include "rtsp_rtp.h"
#include "rtsp_target.h"

#include <QDateTime>

namespace {

// Whole seconds only: 10:15:00.250 is written as 101500Z, with the milliseconds dropped.
QByteArray clock_text(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyyMMddTHHmmssZ").toLatin1();
}

// The parameter sets of a clip's first picture.
void parameter_sets(const recorder_clip &clip, bool hevc, QByteArray *vps, QByteArray *sps,
                    QByteArray *pps)
{
    // The clip must hold at least one frame, since first() needs a non-empty list. A set that is
    // not found leaves its output as the caller passed it; a repeated one replaces the earlier.
    for (const QByteArray &nal : annexb_units(clip.frames.first().data)) {
        if (nal.isEmpty())
            continue;
        // H.265 keeps the type in bits 1 to 6 of the first byte, H.264 in the low five bits: 0x40
        // gives 32 (VPS) and 0x67 gives 7 (SPS).
        const int type = hevc ? (uint8_t(nal[0]) >> 1) & 0x3F : uint8_t(nal[0]) & 0x1F;
        if (hevc ? type == 32 : false)
            *vps = nal;
        else if (type == (hevc ? 33 : 7))
            *sps = nal;
        else if (type == (hevc ? 34 : 8))
            *pps = nal;
    }
}

QByteArray video_fmtp(const rtsp_track_desc &t, const recorder_clip &clip)
{
    QByteArray vps, sps, pps;
    parameter_sets(clip, t.hevc, &vps, &sps, &pps);
    const QByteArray pt = QByteArray::number(t.payload_type);
    if (t.hevc)
        return "a=fmtp:" + pt + " sprop-vps=" + vps.toBase64() + ";sprop-sps=" + sps.toBase64() +
               ";sprop-pps=" + pps.toBase64() + "\r\n";
    QByteArray line = "a=fmtp:" + pt + " packetization-mode=1";
    // The three bytes after the NAL header are profile, constraint flags and level, so 67 42 C0 1E
    // gives 42c01e. A shorter unit leaves the field out.
    if (sps.size() >= 4)
        line += ";profile-level-id=" + sps.mid(1, 3).toHex();
    line += ";sprop-parameter-sets=" + sps.toBase64() + "," + pps.toBase64();
    // The Pxh variant's decoder configuration follows the parameter sets.
    if (t.video == "pxh")
        line += ";config=" + sps.toHex() + ";";
    return line + "\r\n";
}

} // namespace

rtsp_stream_plan rtsp_plan(const rtsp_target &target, bool hevc, bool ulaw, bool back_channel,
                           const QByteArray &multicast_group)
{
    rtsp_stream_plan plan;
    plan.channel = target.channel;
    plan.stream = target.stream;
    plan.ulaw = ulaw;
    // A recording has this one track whatever codec or audio law the channel uses, and keeps the
    // default clock of 90000.
    if (target.kind == rtsp_target::RECORDING) {
        rtsp_track_desc t;
        t.kind = rtsp_track_desc::COMB;
        t.payload_type = 110;
        t.encoding = "KuvoComb";
        plan.tracks << t;
        return plan;
    }
    rtsp_track_desc v;
    v.kind = rtsp_track_desc::VIDEO;
    // A format named in the target wins over the channel's codec. A pxh track ends up with hevc
    // false, so it is announced as H264 with payload type 96.
    v.video = target.video.isEmpty() ? QByteArray(hevc ? "h265" : "h264") : target.video.toLatin1();
    v.hevc = v.video == "h265";
    v.payload_type = v.video == "jpeg" ? 26 : v.hevc ? 98 : 96;
    v.encoding = v.video == "jpeg" ? "JPEG" : v.hevc ? "H265" : "H264";
    plan.tracks << v;
    QByteArray law = target.audio.toLatin1();
    if (law.isEmpty())
        law = ulaw ? "pcmu" : "pcma";
    if (law != "none") {
        rtsp_track_desc a;
        a.kind = rtsp_track_desc::AUDIO;
        a.payload_type = law == "pcmu" ? 0 : 8;
        a.encoding = law == "pcmu" ? "PCMU" : "PCMA";
        a.clock = 8000;
        plan.tracks << a;
        // The session picks its audio data by plan.ulaw, so it has to follow the announced law
        // when the target overrides the channel's setting.
        plan.ulaw = law == "pcmu";
    }
    if (target.kind == rtsp_target::TALK && back_channel) {
        rtsp_track_desc b;
        b.kind = rtsp_track_desc::BACK;
        b.payload_type = 0;
        b.encoding = "PCMU";
        b.clock = 8000;
        plan.tracks << b;
    }
    if (target.kind == rtsp_target::LIVE && target.meta) {
        rtsp_track_desc m;
        m.kind = rtsp_track_desc::META;
        m.payload_type = 107;
        m.encoding = "vnd.onvif.metadata";
        plan.tracks << m;
    }
    if (target.kind == rtsp_target::LIVE && target.multicast) {
        // For channel 3, stream 1, the second track gets 46000 + 32 + 8 + 2 = 46042. Channel 401
        // comes round to the ports of channel 1.
        plan.multicast_group = multicast_group;
        // Even ports per channel and track, away from the system's own range.
        for (int i = 0; i < plan.tracks.size(); ++i)
            plan.tracks[i].multicast_port =
                uint16_t(46000 + ((target.channel - 1) % 400) * 16 + target.stream * 8 + i * 2);
    }
    return plan;
}

QByteArray rtsp_make_sdp(const rtsp_stream_plan &plan, const rtsp_target &target,
                         const recorder_media &media, const QByteArray &base,
                         const QByteArray &host)
{
    QByteArray s = "v=0\r\n";
    s += "o=- " + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + " 1 IN IP4 " + host +
         "\r\n";
    s += "s=Lumi Recorder\r\nt=0 0\r\na=control:*\r\n";
    if (target.kind == rtsp_target::RECORDING)
        s += "a=range:clock=" + clock_text(target.start_ms) + "-" + clock_text(target.stop_ms) +
             "\r\n";
    for (int i = 0; i < plan.tracks.size(); ++i) {
        const rtsp_track_desc &t = plan.tracks[i];
        const char *media_name = t.kind == rtsp_track_desc::AUDIO || t.kind == rtsp_track_desc::BACK
                                     ? "audio"
                                 : t.kind == rtsp_track_desc::META ? "application"
                                                                   : "video";
        // The port is 0 for unicast, where the real ports are agreed in SETUP.
        s += QByteArray("m=") + media_name + " " + QByteArray::number(t.multicast_port) +
             " RTP/AVP " + QByteArray::number(t.payload_type) + "\r\n";
        if (!plan.multicast_group.isEmpty())
            s += "c=IN IP4 " + plan.multicast_group + "/1\r\n";
        s += "a=rtpmap:" + QByteArray::number(t.payload_type) + " " + t.encoding + "/" +
             QByteArray::number(t.clock) + "\r\n";
        if (t.kind == rtsp_track_desc::VIDEO && t.video != "jpeg") {
            const recorder_clip &clip =
                media.clip(plan.channel - 1, recorder_media::stream_kind(plan.stream),
                           t.hevc ? recorder_media::H265 : recorder_media::H264);
            s += video_fmtp(t, clip);
        }
        if (t.kind == rtsp_track_desc::VIDEO && target.kind == rtsp_target::LIVE) {
            const bool sub = plan.stream == 1;
            s += QByteArray("a=x-dimensions: ") + (sub ? "320 180" : "640 360") + "\r\n";
            s += "a=x-framerate: 25\r\n";
        }
        // The direction is given from the client's side: it sends on the back channel and receives
        // the other tracks.
        if (t.kind == rtsp_track_desc::BACK)
            s += "a=sendonly\r\n";
        else if (target.kind == rtsp_target::TALK)
            s += "a=recvonly\r\n";
        s += "a=control:" + base + "/trackID=" + QByteArray::number(i) + "\r\n";
    }
    return s;
}
