#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace panel_test {

inline bool isRed(const QColor &c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

// Channel the stand-in drew into a picture: two rows of six blocks, the
// first of which carries the channel (see tools/recorder/make_media.sh).
inline int pictureChannel(const QImage &img, const QRect &area)
{
    auto white = [&](double fx, double fy) {
        const QColor c =
            img.pixelColor(area.x() + int(fx * area.width()), area.y() + int(fy * area.height()));
        return c.red() > 160 && c.green() > 160 && c.blue() > 160;
    };
    if (!white(0.20, 0.46))
        return -1;
    int v = 0;
    for (int k = 0; k < 6; ++k)
        v = v * 2 + (white(0.30 + k * 0.1, 0.46) ? 1 : 0);
    return v;
}

} // namespace panel_test
