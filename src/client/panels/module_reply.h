#pragma once

#include <QJsonObject>

// The reply every configuration module starts from: the request with
// "Result" 0 and an empty "Data" (the request's own "Data" is replaced).
QJsonObject moduleReply(const QJsonObject &request);
