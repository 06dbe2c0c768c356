/*
 * Computes zoom and drag one axis at a time in doubles and floats, then stores the result in
 * thousandths.
 */
#include "zoom_rect.h"

#include <algorithm>

namespace {

// The steps round each intermediate to single precision, as the shown part
// has always been computed.
struct axis_step
{
    float pos;
    float size;
};

// The two factors add up to 1, which keeps the picture point under the cursor in place until a
// limit applies. Zooming in on 0..1 with the cursor at 0.5 gives position 0.0625 and size 0.875.
axis_step scaleAxis(double pos, double size, double cursor, double posFactor, double sizeFactor)
{
    const float raw = float(pos + size * cursor * posFactor);
    const float clamped = std::clamp(raw, 0.0f, 1.0f);
    const float scaled = float(std::max(0.008, size * sizeFactor));
    // The far edge wins over the 0.008 minimum, so position plus size stays within 1.
    const float final = std::min(1.0f - clamped, scaled);
    return {clamped, final};
}

ratio_value stored(float v)
{
    // The cast drops the fraction: 0.0625 is stored as 62/1000.
    return ratio_value(int32_t(v * 1000.0f), 1000);
}

ratio_rect scaleRect(const ratio_rect &z, const ratio_point &p, double posFactor, double sizeFactor)
{
    const axis_step x = scaleAxis(z.x.value(), z.w.value(), p.x.value(), posFactor, sizeFactor);
    const axis_step y = scaleAxis(z.y.value(), z.h.value(), p.y.value(), posFactor, sizeFactor);
    return ratio_rect(stored(x.pos), stored(y.pos), stored(x.size), stored(y.size));
}

float moveAxis(double pos, double size, double press, double cursor)
{
    const float moved = float(pos + press - cursor);
    // The last position at which the part still fits: 0.125 for size 0.875.
    const float far = float(1.0 - size);
    if (moved < 0.0f)
        return 0.0f;
    if (moved > far)
        return far;
    return moved;
}

} // namespace

ratio_rect zoomInRatioRect(const ratio_rect &zoom, const ratio_point &cursor)
{
    return scaleRect(zoom, cursor, 0.125, 0.875);
}

ratio_rect zoomOutRatioRect(const ratio_rect &zoom, const ratio_point &cursor)
{
    return scaleRect(zoom, cursor, -1.0 / 7.0, 8.0 / 7.0);
}

ratio_rect moveRatioRect(const ratio_rect &zoom, const ratio_point &press,
                         const ratio_point &cursor)
{
    const float x = moveAxis(zoom.x.value(), zoom.w.value(), press.x.value(), cursor.x.value());
    const float y = moveAxis(zoom.y.value(), zoom.h.value(), press.y.value(), cursor.y.value());
    return ratio_rect(stored(x), stored(y), zoom.w, zoom.h);
}
