/*
 * Converts pixel positions to thousandths and back. The way in truncates, so pixel 960 of 1920
 * gives 500/1000; the way back adds a half before clampedPixel() truncates, which rounds positive
 * positions.
 */
#include "ratio_point.h"

namespace {

ratio_value axis(int pos, int extent)
{
    if (extent == 0)
        return ratio_value(0, 1000);
    return ratio_value(int32_t(double(pos) / double(extent) * 1000.0), 1000);
}

} // namespace

ratio_point ratio_point::fromPixels(const QPoint &pos, const QSize &size)
{
    return ratio_point(axis(pos.x(), size.width()), axis(pos.y(), size.height()));
}

QPoint ratioPointToPixel(const ratio_point &p, const QSize &size)
{
    return QPoint(clampedPixel(size.width() * p.x.value() + 0.5),
                  clampedPixel(size.height() * p.y.value() + 0.5));
}
