/*
 * Shows the slot's latest picture over the whole parent tile. The event filter sees the tile's
 * resizes and calls follow_tile, which stores the new size in the slot and tells its listener.
 * paintEvent paints black while the slot has no picture.
 */
#include "VideoSurface.h"

#include <QEvent>
#include <QPainter>

namespace playsdk {

VideoSurface::VideoSurface(QWidget *tile, std::shared_ptr<surface_slot> slot)
    : QWidget(tile), m_slot(std::move(slot))
{
    setObjectName("VideoSurface");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Every pixel is the picture's: nothing of the tile is painted beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    tile->installEventFilter(this);
    follow_tile();
    lower();
    show();
}

void VideoSurface::follow_tile()
{
    QWidget *tile = parentWidget();
    setGeometry(tile->rect());
    // Compared before the stores, so the listener runs only for a real change and finds the new
    // size already in the slot.
    const bool changed = m_slot->width != tile->width() || m_slot->height != tile->height();
    m_slot->width = tile->width();
    m_slot->height = tile->height();
    if (changed)
        m_slot->notify_resized();
}

bool VideoSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        follow_tile();
    return QWidget::eventFilter(watched, event);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QImage image;
    {
        std::lock_guard<std::mutex> lock(m_slot->mutex);
        // Copying a QImage only shares its pixels: the lock is brief and the drawing runs without
        // it.
        image = m_slot->image;
    }
    QPainter p(this);
    if (image.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    if (image.size() == size())
        p.drawImage(0, 0, image);
    else // made for the previous size: stretched until it is drawn anew
        p.drawImage(rect(), image);
}

} // namespace playsdk
