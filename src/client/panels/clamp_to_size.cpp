/*
 * Limits each axis separately; the upper bound is inclusive, so x may equal the width.
 */
#include "clamp_to_size.h"

#include <algorithm>

QPoint clampToSize(const QPoint &point, const QSize &size)
{
    return QPoint(std::max(0, std::min(point.x(), size.width())),
                  std::max(0, std::min(point.y(), size.height())));
}
