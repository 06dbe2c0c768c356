/*
 * Turns a page's data object into a playback query: times are parsed, channel numbers are made
 * 0-based and filtered, and the whole is judged at the end. The fields are filled even when read()
 * returns false, so the result must be checked before they are used.
 */
#include "playback_start_data.h"

#include <QJsonArray>

#include <algorithm>

QDateTime parsePlaybackTime(const QString &text)
{
    if (text.size() != 14)
        return QDateTime();
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QDateTime();
    }
    const QDate date = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(text.mid(8), QStringLiteral("hhmmss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // UTC has no gaps: a local time that daylight saving skips stays as given.
    return QDateTime(date, time, Qt::UTC);
}

bool playback_start_data::read(const QJsonObject &data, int chnNum, int playbackNum)
{
    query.start = parsePlaybackTime(data.value("StartTime").toString());
    query.end = parsePlaybackTime(data.value("EndTime").toString());
    query.trig_type = data.value("TrigType").toInt(0);
    seekTime = data.value("SeekTime").toVariant().toLongLong();
    channels.clear();
    const QJsonArray chns = data.value("Chns").toArray();
    for (const QJsonValue &v : chns) {
        // Only accepted channels count against playbackNum; bad or repeated numbers use up no
        // place.
        if (int(channels.size()) >= playbackNum)
            break;
        // A 0 wraps to the largest unsigned value, so one comparison checks both ends: with chnNum
        // 16, page numbers 1 to 16 pass as 0 to 15.
        const unsigned chn = unsigned(v.toInt(9999) - 1);
        if (chn >= unsigned(std::max(0, chnNum)))
            continue;
        // A channel has one tile: a second one would stay black.
        if (std::find(channels.begin(), channels.end(), int(chn)) != channels.end())
            continue;
        channels.push_back(int(chn));
    }
    return query.trig_type != 0 && !channels.empty() && query.start.isValid() &&
           query.end.isValid() && query.start < query.end;
}
