#include "ratio_rect.h"

ratio_rect::ratio_rect(const QRect &r, const QSize &size)
    : x(r.x(), size.width()), y(r.y(), size.height()), w(r.width(), size.width()),
      h(r.height(), size.height())
{}

QRect ratio_rect::toRect(const QSize &size) const
{
    const double W = size.width();
    const double H = size.height();
    return QRect(clampedPixel(W * x.value()), clampedPixel(H * y.value()),
                 clampedPixel(W * w.value()), clampedPixel(H * h.value()));
}

int registerRatioRectMetaType()
{
    static const int id = qRegisterMetaType<ratio_rect>("ratio_rect");
    return id;
}

namespace {
// Queued calls that carry the type by name need it known before the first one.
const int registered_at_start = registerRatioRectMetaType();
} // namespace
