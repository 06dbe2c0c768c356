#pragma once

#include <QJsonObject>

// The page's 1-based "Channel" of a start command as a 0-based channel; a
// missing one gives 9998, which no recorder has.
int startChannel(const QJsonObject &data);
