#pragma once

#include <client/overlay/ratio_point.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSize>
#include <QVector>

// A page point [x, W, y, H] (integers), at x/W across and y/H down. False
// when W or H is 0 (also a missing or non-integer one): such a point has no
// place in the picture. reference gets (W, H).
bool quadPointFromJson(const QJsonValue &quad, ratio_point *point, QSize *reference);

// [int(W * x + 0.5), W, int(H * y + 0.5), H] for the point's fractions x, y.
QJsonArray quadPointToJson(const ratio_point &point, const QSize &reference);

// [{"Area": [[x, W, y, H], ...]}, ...], one object per area.
QJsonArray quadAreasToJson(const QVector<QVector<ratio_point>> &areas, const QSize &reference);
