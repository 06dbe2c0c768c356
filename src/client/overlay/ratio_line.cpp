/*
 * Expands a fractional rectangle into its edges, horizontal ones running left to right and
 * vertical ones top to bottom. Right and bottom are summed in doubles first, so each corner
 * coordinate is truncated just once.
 */
#include "ratio_line.h"

QVector<ratio_line> ratioRectToLines(const ratio_rect &r)
{
    const double left = r.x.value();
    const double top = r.y.value();
    const double right = left + r.w.value();
    const double bottom = top + r.h.value();
    const ratio_point tl(ratioThousandths(left), ratioThousandths(top));
    const ratio_point tr(ratioThousandths(right), ratioThousandths(top));
    const ratio_point bl(ratioThousandths(left), ratioThousandths(bottom));
    const ratio_point br(ratioThousandths(right), ratioThousandths(bottom));
    return {ratio_line(tl, tr), ratio_line(bl, br), ratio_line(tl, bl), ratio_line(tr, br)};
}
