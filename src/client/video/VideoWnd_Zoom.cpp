// Digital zoom of a tile with the wheel and by dragging.
#include "VideoWnd.h"

#include "platform/playsdk/z7_play_sdk.h"
#include "zoom_rect.h"

#include <QMouseEvent>
#include <QWheelEvent>

// Wheel, drag and reset all come through here. Without a port m_zoom and the barcodes still
// follow, but the SDK call, the cursor and zoomStatusChanged are left out.
void VideoWnd::setZoom(const ratio_rect &zoom)
{
    if (!m_zoomable)
        return;
    m_zoom = zoom;
    updateBarcodeVisibility();
    const int port = mPlayPort.load(std::memory_order_relaxed);
    if (port < 0)
        return;
    const bool zoomed = isZoomed();
    // The SDK gets the rectangle in thousandths of width and height: the lower right quarter goes
    // out as about 500, 500, 500, 500.
    const QRect q = zoom.toRect(QSize(1000, 1000));
    Z7_MP4Play_LocalZoom(port, zoomed ? 1 : 0, q.left(), q.top(), q.width(), q.height());
    setTileCursor(zoomed ? Qt::OpenHandCursor : Qt::ArrowCursor);
    emit zoomStatusChanged();
}

void VideoWnd::resetZoom()
{
    setZoom(ratio_rect::whole());
}

bool VideoWnd::isZoomed() const
{
    return m_zoom != ratio_rect::whole();
}

void VideoWnd::wheelEvent(QWheelEvent *event)
{
    // A tile without a channel ignores the mouse: this handler and those below return before the
    // base class sees the event.
    if (chn() == -1)
        return;
    // Only the vertical wheel zooms; a sideways scroll is no zoom step.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        Widget::wheelEvent(event);
        return;
    }
    const ratio_point p(event->position().toPoint(), size());
    setZoom(delta > 0 ? zoomInRatioRect(m_zoom, p) : zoomOutRatioRect(m_zoom, p));
    // Set again because setZoom() returns before its own cursor step when the tile has no port.
    setTileCursor(isZoomed() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    event->accept();
}

void VideoWnd::mousePressEvent(QMouseEvent *event)
{
    if (chn() == -1)
        return;
    if (event->button() == Qt::LeftButton) {
        if (isZoomed())
            setTileCursor(Qt::ClosedHandCursor);
        m_pressPoint = ratio_point(event->pos(), size());
    }
    Widget::mousePressEvent(event);
}

void VideoWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (chn() == -1)
        return;
    if (event->button() == Qt::LeftButton && isZoomed())
        setTileCursor(Qt::OpenHandCursor);
    Widget::mouseReleaseEvent(event);
}

void VideoWnd::mouseMoveEvent(QMouseEvent *event)
{
    if (chn() == -1)
        return;
    if (isZoomed()) {
        const ratio_point cursor(event->pos(), size());
        setZoom(moveRatioRect(m_zoom, m_pressPoint, cursor));
        // The cursor becomes the start of the next step. Otherwise a drag from 0.2 over 0.3 to 0.4
        // would apply its first 0.1 twice.
        m_pressPoint = cursor;
    }
    Widget::mouseMoveEvent(event);
}

void VideoWnd::enterEvent(QEvent *event)
{
    if (chn() == -1)
        return;
    setTileCursor(isZoomed() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    Widget::enterEvent(event);
}

void VideoWnd::leaveEvent(QEvent *event)
{
    if (chn() == -1)
        return;
    setTileCursor(Qt::ArrowCursor);
    Widget::leaveEvent(event);
}
