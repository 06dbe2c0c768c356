/*
 * Divides each pair in double, so [5, 20] gives 0.25 and [30, 20] is capped at 1.
 */
#include "parse_min_det_area.h"

#include <QJsonArray>

#include <algorithm>

namespace {

double fraction(const QJsonValue &pair)
{
    const QJsonArray values = pair.toArray();
    // toInt falls back to 0 for a number that is not whole.
    const int v = values.at(0).toInt(0);
    const int s = values.at(1).toInt(0);
    if (s == 0)
        return 0.0;
    return std::min(std::max(double(v) / double(s), 0.0), 1.0);
}

} // namespace

QSizeF parseMinDetArea(const QJsonObject &minDetArea)
{
    return QSizeF(fraction(minDetArea.value("Width")), fraction(minDetArea.value("Height")));
}
