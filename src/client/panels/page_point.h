#pragma once

#include <client/overlay/ratio_point.h>

#include <QJsonArray>
#include <QJsonValue>
#include <QVector>

// A point of the page's JSON, [x, y] fractions of the picture, on
// denominator 1000 (pageFraction); a missing coordinate reads as 0.
ratio_point pagePoint(const QJsonValue &xy);
// [x, y] as doubles, 0 for a zero denominator.
QJsonArray pagePointJson(const ratio_point &p);
// Every element of the array as a point.
QVector<ratio_point> pagePoints(const QJsonArray &list);
