#pragma once

#include <QJsonObject>
#include <QSizeF>

// {"Width": [v, s], "Height": [v, s]} as fractions of the picture: v / s in
// double, clamped into 0..1; 0 where s is 0 or missing.
QSizeF parseMinDetArea(const QJsonObject &minDetArea);
