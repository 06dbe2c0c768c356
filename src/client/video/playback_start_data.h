#pragma once

#include <client/device/flink_playback_service.h>

#include <QJsonObject>

#include <vector>

// The query of a page's playback start, read from its data object.
struct playback_start_data
{
    flink_playback_query query;
    std::vector<int> channels; // 0-based, in query order, each once
    qint64 seekTime = 0;

    // False for a record type of 0, no usable channel, a time that does not
    // parse or a start not earlier than the end. Times keep the page's
    // digits: no time zone is applied, so none can shift or drop them.
    bool read(const QJsonObject &data, int chnNum, int playbackNum);
};

// A "yyyyMMddhhmmss" text as a time without zone; invalid when it is not one.
QDateTime parsePlaybackTime(const QString &text);
