/*
 * Works in the view's coordinates and converts to global ones only at the end; without a tile the
 * view's top left corner serves.
 */
#include "toolbar_placement.h"

#include <QRect>
#include <QWidget>

#include <algorithm>

QPoint toolBarPosition(const QWidget *view, const QWidget *tile, QSize bar)
{
    if (!tile)
        return view->mapToGlobal(QPoint(0, 0));
    const QRect r(tile->mapTo(view, QPoint(0, 0)), tile->size());
    int x = r.x() + (r.width() - bar.width()) / 2;
    // The whole bar stays inside the view.
    x = std::min(x, view->width() - bar.width());
    // Applied last, so a bar wider than the view starts at its left edge.
    x = std::max(x, 0);
    int y;
    if (r.y() + r.height() + bar.height() <= view->height())
        y = r.y() + r.height();
    else if (bar.height() * 10 < r.height() && bar.width() < r.width())
        y = r.y() + r.height() - 2 * bar.height();
    else
        y = r.y() - bar.height();
    return view->mapToGlobal(QPoint(x, y));
}
