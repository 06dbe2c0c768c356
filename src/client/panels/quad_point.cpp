/*
 * Converts page points between JSON and thousandths of the picture. Reading also yields the
 * reference size, and the writers need such a size to turn the fractions back into integers.
 */
#include "quad_point.h"

#include "quotient_thousandths.h"

bool quadPointFromJson(const QJsonValue &quad, ratio_point *point, QSize *reference)
{
    // A value that is no array, or has fewer than four entries, yields zeros here and so fails the
    // size check below.
    const QJsonArray values = quad.toArray();
    const int x = values.at(0).toInt(0);
    const int w = values.at(1).toInt(0);
    const int y = values.at(2).toInt(0);
    const int h = values.at(3).toInt(0);
    // A reference of no size, or of a negative one, measures nothing.
    if (w <= 0 || h <= 0)
        return false;
    *point = ratio_point(quotientThousandths(x, w), quotientThousandths(y, h));
    *reference = QSize(w, h);
    return true;
}

QJsonArray quadPointToJson(const ratio_point &point, const QSize &reference)
{
    const int w = reference.width();
    const int h = reference.height();
    // Adding 0.5 before the cut rounds to the nearest integer: 0.335 of a width of 704 is 235.84
    // and gives 236.
    return QJsonArray{int(w * point.x.value() + 0.5), w, int(h * point.y.value() + 0.5), h};
}

QJsonArray quadAreasToJson(const QVector<QVector<ratio_point>> &areas, const QSize &reference)
{
    QJsonArray list;
    for (const QVector<ratio_point> &area : areas) {
        QJsonArray points;
        for (const ratio_point &p : area)
            points.append(quadPointToJson(p, reference));
        list.append(QJsonObject{{"Area", points}});
    }
    return list;
}
