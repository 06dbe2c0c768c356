/*
 * Supplies the fixed border style and a font size that follows the canvas height.
 */
#include "paint_style.h"

#include <algorithm>

QColor wndBorderColor()
{
    return QColor(0, 210, 250);
}

int wndBorderWidth()
{
    return 2;
}

int osdFontPixelSize(const QSize &canvas)
{
    // Height 500 gives 25, while 300 gives 15, raised to 20, and 1080 gives 54, cut to 30.
    return std::clamp(canvas.height() / 20, 20, 30);
}
