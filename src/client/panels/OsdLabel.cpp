/*
 * Keeps each box in two spaces, reference units and panel pixels, with mRefRect as the value that
 * lasts. A load enters through setReferenceGeometry, which stores the rectangle and derives the
 * pixels; a drag enters through moveClamped, which places the pixels and derives the reference
 * position back. The size of videoWnd is the scale both ways, so after a resize the pixels have to
 * be derived again.
 */
#include "OsdLabel.h"

#include <client/common/process_end.h>

#include <QMouseEvent>

#include <algorithm>
#include <climits>

namespace {

// Products of page values and pixel sizes can pass the int range: 64 bits.
qint64 scale(int value, int to, int from)
{
    // Multiplying first keeps the precision; the division then drops the fraction: 100 of 352 on a
    // panel 500 wide is 50000 / 352 = 142.
    return qint64(value) * to / from;
}

int saturate(qint64 v)
{
    return int(std::max<qint64>(INT_MIN, std::min<qint64>(INT_MAX, v)));
}

} // namespace

OsdLabel::OsdLabel(int refWidth, int refHeight, QWidget *videoWnd, QWidget *parent)
    : Label(parent), refWidth(refWidth), refHeight(refHeight), videoWnd(videoWnd)
{
    LUMI_ASSERT(videoWnd != NULL);
    setObjectName("OsdLabel");
    setStyleSheet(QString("border:3px solid rgb(255, 170, 0); background:rgba(%1, %2, %3, %4); "
                          "color:red")
                      .arg(0)
                      .arg(100)
                      .arg(0)
                      .arg(0));
}

QRect OsdLabel::toReference(const QRect &pixels) const
{
    const int W = videoWnd->width();
    const int H = videoWnd->height();
    if (W <= 0 || H <= 0)
        return mRefRect;
    return QRect(saturate(scale(pixels.x(), refWidth, W)),
                 saturate(scale(pixels.y(), refHeight, H)),
                 saturate(scale(pixels.width(), refWidth, W)),
                 saturate(scale(pixels.height(), refHeight, H)));
}

QRect OsdLabel::fromReference(const QRect &reference) const
{
    const int W = videoWnd->width();
    const int H = videoWnd->height();
    const qint64 pw = scale(reference.width(), W, refWidth);
    const qint64 ph = scale(reference.height(), H, refHeight);
    // The limit to 0 comes last, so a box wider than the panel, where W - pw is negative, starts
    // at the left edge.
    const qint64 px =
        std::max<qint64>(0, std::min<qint64>(scale(reference.x(), W, refWidth), W - pw));
    const qint64 py =
        std::max<qint64>(0, std::min<qint64>(scale(reference.y(), H, refHeight), H - ph));
    return QRect(saturate(px), saturate(py), saturate(pw), saturate(ph));
}

void OsdLabel::moveClamped(const QRect &pixels)
{
    const int W = videoWnd->width();
    const int H = videoWnd->height();
    const int x = std::max(0, std::min(pixels.x(), W - pixels.width()));
    const int y = std::max(0, std::min(pixels.y(), H - pixels.height()));
    setGeometry(x, y, pixels.width(), pixels.height());
    // A panel of no size has no reference to map to: the box keeps its own.
    // A move changes the place only: the size mapped back from truncated
    // pixels would shrink by a unit at a scale that is not a whole number.
    if (W > 0 && H > 0) {
        const QRect moved = toReference(geometry());
        // With a width of 100 shown as 142 pixels of 500, mapping back would give 142 * 352 / 500
        // = 99.
        mRefRect = QRect(moved.topLeft(), mRefRect.isNull() ? moved.size() : mRefRect.size());
    }
}

void OsdLabel::dragFromPress(const QPoint &cursor, const QPoint &pressPos)
{
    // The label moves under the cursor, so pressPos stays valid for the whole drag.
    moveClamped(QRect(pos() + cursor - pressPos, size()));
}

void OsdLabel::dragFromLast(const QPoint &cursor, QPoint *lastPos)
{
    const QPoint topLeft = pos() + cursor - *lastPos;
    *lastPos = cursor;
    moveClamped(QRect(topLeft, size()));
}

void OsdLabel::setReferenceGeometry(const QRect &reference)
{
    // Stored as given: only the pixels are clamped.
    mRefRect = reference;
    setGeometry(fromReference(reference));
}

void OsdLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void OsdLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void OsdLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
