/*
 * Turns a request URL into an rtsp_target, or into the status to answer. The track suffix is cut
 * off first, then the path selects one of three kinds, and each kind reads its own query items.
 * Results gather in a local target that is copied to the caller only on success, so after a 400 or
 * 404 the output is unchanged.
 */
#include "rtsp_target.h"

#include "option_reading.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

bool read_local_time(const QString &text, qint64 *ms)
{
    // The fixed length rules out shortened or extended times before parsing; a date that does not
    // exist, such as 20230230000000, fails the isValid() check after it.
    if (text.size() != 14)
        return false;
    QDateTime t = QDateTime::fromString(text, "yyyyMMddHHmmss");
    if (!t.isValid())
        return false;
    t.setTimeSpec(Qt::LocalTime);
    *ms = t.toMSecsSinceEpoch();
    return true;
}

} // namespace

int rtsp_track_of(const QByteArray &uri, QByteArray *base)
{
    static const QRegularExpression re("/trackID=(\\d{1,3})$");
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(uri));
    // Latin-1 maps each byte to one character, so the match offset is also a byte offset into uri.
    // A number of four digits does not match: the result is then -1 and base gets the whole URL.
    if (base)
        *base = m.hasMatch() ? uri.left(m.capturedStart()) : uri;
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int rtsp_parse_target(const QByteArray &uri_in, int channels, rtsp_target *out)
{
    QByteArray uri;
    // The suffix comes after the query, so it must go before the query is read. Otherwise
    // "?video=h264/trackID=1" would give the video name "h264/trackID=1" and end in 404.
    rtsp_track_of(uri_in, &uri);
    const int scheme = uri.indexOf("://");
    if (scheme < 0)
        return 400;
    const int slash = uri.indexOf('/', scheme + 3);
    const QString rest = slash < 0 ? QString("/") : QString::fromUtf8(uri.mid(slash));
    const int q = rest.indexOf('?');
    const QString path = q < 0 ? rest : rest.left(q);
    const QUrlQuery query(q < 0 ? QString() : rest.mid(q + 1));
    rtsp_target t;
    static const QRegularExpression talk_re("^/audioback/ch_(\\d{1,3})/type_([a-z0-9]+)/?$");
    static const QRegularExpression live_re("^/live/ch_(\\d{1,3})(/main|/sub)?/?$");
    QRegularExpressionMatch m;
    if (path == "/recording_comb" || path == "/recording_comb/") {
        t.kind = rtsp_target::RECORDING;
        if (!option_int(query.queryItemValue("ch"), 1, channels, t.channel))
            return 404;
        const QString stream = query.queryItemValue("stream");
        if (!stream.isEmpty() && !option_int(stream, 0, 1, t.stream))
            return 400;
        // An empty range is refused too: stop equal to start gives 400.
        if (!read_local_time(query.queryItemValue("start"), &t.start_ms) ||
            !read_local_time(query.queryItemValue("stop"), &t.stop_ms) || t.stop_ms <= t.start_ms)
            return 400;
        const QString type = query.queryItemValue("rec_inquiry_type");
        bool ok = true;
        t.rec_inquiry_type = type.isEmpty() ? 0 : type.toInt(&ok);
        if (!ok)
            return 400;
    } else if ((m = talk_re.match(path)).hasMatch()) {
        t.kind = rtsp_target::TALK;
        if (!option_int(m.captured(1), 1, channels, t.channel) || m.captured(2) != "g711u")
            return 404;
        t.audio = "pcmu";
    } else if ((m = live_re.match(path)).hasMatch()) {
        t.kind = rtsp_target::LIVE;
        if (!option_int(m.captured(1), 1, channels, t.channel))
            return 404;
        // Both "/main" and no suffix select stream 0.
        t.stream = m.captured(2) == "/sub" ? 1 : 0;
        t.video = query.queryItemValue("video");
        t.audio = query.queryItemValue("audio");
        // An absent name passes and stays empty. The comparison is case-sensitive, so "H264" gets
        // 404.
        if (!t.video.isEmpty() && t.video != "h264" && t.video != "h265" && t.video != "jpeg" &&
            t.video != "pxh")
            return 404;
        if (!t.audio.isEmpty() && t.audio != "pcmu" && t.audio != "pcma" && t.audio != "none")
            return 404;
        t.meta = query.queryItemValue("meta") == "1";
        t.multicast = query.queryItemValue("multicast") == "1";
    } else {
        return 404;
    }
    *out = t;
    return 0;
}
