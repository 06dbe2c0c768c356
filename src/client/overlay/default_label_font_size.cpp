/*
 * Returns a constant; the ignored canvas parameter lets it serve as a FontSizeFunction.
 */
#include "default_label_font_size.h"

int defaultLabelFontSize(const QSize &)
{
    return 20;
}
