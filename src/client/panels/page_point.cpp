/*
 * Converts points between the page's JSON pairs and ratio points. Reading truncates to
 * thousandths, so 0.1239 is written back as 0.123.
 */
#include "page_point.h"

#include "page_fraction.h"

ratio_point pagePoint(const QJsonValue &xy)
{
    const QJsonArray a = xy.toArray();
    return ratio_point(pageFraction(a.at(0)), pageFraction(a.at(1)));
}

QJsonArray pagePointJson(const ratio_point &p)
{
    return QJsonArray{p.x.value(), p.y.value()};
}

QVector<ratio_point> pagePoints(const QJsonArray &list)
{
    QVector<ratio_point> points;
    points.reserve(list.size());
    for (const QJsonValue &v : list)
        points.append(pagePoint(v));
    return points;
}
