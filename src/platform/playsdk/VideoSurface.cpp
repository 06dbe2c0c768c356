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
    m_slot->width = tile->width();
    m_slot->height = tile->height();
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
        image = m_slot->image;
    }
    if (image.isNull())
        return;
    QPainter p(this);
    // A picture made for the previous size is stretched until the next one.
    p.drawImage(rect(), image);
}

} // namespace playsdk
