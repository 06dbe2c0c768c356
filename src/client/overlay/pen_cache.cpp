#include "pen_cache.h"

#include <deque>

const QPen &penCache(const QColor &color, int width)
{
    // A deque keeps the references it handed out valid while it grows.
    static std::deque<QPen> pens;
    for (const QPen &pen : pens) {
        if (pen.color() == color && pen.width() == width)
            return pen;
    }
    pens.emplace_back(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pens.back();
}
