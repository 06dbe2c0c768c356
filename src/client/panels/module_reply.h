#pragma once

#include <QJsonObject>

// The reply every configuration module starts from: the request with
// "Result" 0 and an empty "Data" (the request's own "Data" is replaced).
QJsonObject moduleReply(const QJsonObject &request);

// The page's 1-based "Channel" of a start command as a 0-based channel; a
// missing one gives 9998, which no recorder has.
int startChannel(const QJsonObject &data);
