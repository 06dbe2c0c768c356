/*
 * Draws the overlay's units into an off-screen image, cuts the window's shape to what was drawn
 * and hands mouse input to the tile. Repaint requests, showing and changes of child widgets meet
 * in schedulePass(), which queues one runPass() for them. That pass redraws m_layer and sets the
 * mask, and paintEvent() then merely copies the layer. m_passWanted marks work still to be done,
 * m_passQueued a timer that has yet to fire.
 */
#include "VideoCanvas.h"

#include "canvas_coverage.h"

#include <client/overlay/PaintController.h>

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

VideoCanvas::VideoCanvas(QWidget *tile) : Widget(tile)
{
    setObjectName("VideoCanvas");
    // Only this window is native: its parents keep theirs as they are.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(20, 20);
    m_controller = new PaintController(this, QColor(0, 100, 0, 0));
    connect(m_controller, &PaintController::repaintRequested, this, &VideoCanvas::schedulePass);
    // The shape starts empty, so the canvas hides none of the video before its first pass.
    applyCoverage(QRegion());
}

VideoCanvas::~VideoCanvas()
{
    delete m_controller;
    m_controller = nullptr;
}

void VideoCanvas::schedulePass()
{
    m_passWanted = true;
    if (m_passQueued)
        return;
    m_passQueued = true;
    // A zero timer fires once control is back in the event loop, so a burst of requests costs one
    // pass. With this as context it does not fire after the canvas is gone.
    QTimer::singleShot(0, this, [this] {
        m_passQueued = false;
        runPass();
    });
}

void VideoCanvas::flushPass()
{
    if (m_passWanted)
        runPass();
}

void VideoCanvas::runPass()
{
    if (!m_controller)
        return;
    // m_passWanted stays true on this way out, so a later flushPass() still draws.
    if (!isVisible() || !updatesEnabled()) {
        // Nothing is drawn now, but removed units must not pile up.
        m_controller->purgeRemoved();
        return;
    }
    m_passWanted = false;
    // While this is set, eventFilter() ignores children that are moved or shown by the painting
    // itself; otherwise a pass could keep scheduling the next one.
    m_inPass = true;
    if (m_layer.size() != size())
        m_layer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    {
        // The block ends the painter before opaqueRegion() reads the image.
        QPainter painter(&m_layer);
        // Hard edges: the shape follows exactly the pixels that are drawn.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        m_controller->paintAll(&painter);
    }
    QRegion region = opaqueRegion(m_layer);
    // Child widgets are not in the layer, so their rectangles are added here; without that the
    // mask would cut them off.
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow() && !w->isHidden())
            region += w->geometry();
    }
    m_inPass = false;
    applyCoverage(region & rect());
    update();
}

void VideoCanvas::applyCoverage(const QRegion &region)
{
    m_coverage = region;
    // An empty mask would mean no mask at all: a rectangle off the window
    // leaves the shape empty instead.
    const QRegion mask = region.isEmpty() ? QRegion(-1, -1, 1, 1) : region;
    if (mask != this->mask())
        setMask(mask);
}

void VideoCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included, instead of blending them over what was
    // there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_layer.size() == size())
        painter.drawImage(0, 0, m_layer);
}

void VideoCanvas::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_controller->resize();
    m_controller->repaint();
}

void VideoCanvas::showEvent(QShowEvent *event)
{
    Widget::showEvent(event);
    schedulePass();
}

void VideoCanvas::childEvent(QChildEvent *event)
{
    Widget::childEvent(event);
    // The filter lets eventFilter() see the child move, resize, show or hide, each of which
    // changes the shape.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    if (event->removed())
        schedulePass();
}

bool VideoCanvas::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // A widget over the video needs its place in the shape.
        if (!m_inPass && watched->parent() == this)
            schedulePass();
        break;
    default:
        break;
    }
    // The event is only observed: the child still gets it.
    return Widget::eventFilter(watched, event);
}

// Takes only wheel and mouse events: whatever is not a wheel event is cast to QMouseEvent.
bool VideoCanvas::forwardToTile(QEvent *event)
{
    QWidget *tile = parentWidget();
    if (!tile)
        return false;
    // Shifts canvas coordinates to the tile's: with the canvas at (3, 4), a click at (10, 5)
    // reaches the tile as (13, 9). Window and screen positions are the same for both and are
    // passed unchanged.
    const QPointF offset = pos();
    if (event->type() == QEvent::Wheel) {
        auto *we = static_cast<QWheelEvent *>(event);
        QWheelEvent copy(we->position() + offset, we->globalPosition(), we->pixelDelta(),
                         we->angleDelta(), we->buttons(), we->modifiers(), we->phase(),
                         we->inverted(), we->source());
        QCoreApplication::sendEvent(tile, &copy);
        event->accept(); // the tile had it: no second delivery to the parent
        return true;
    }
    auto *me = static_cast<QMouseEvent *>(event);
    QMouseEvent copy(me->type(), me->localPos() + offset, me->windowPos(), me->screenPos(),
                     me->button(), me->buttons(), me->modifiers(), me->source());
    QCoreApplication::sendEvent(tile, &copy);
    event->accept();
    return true;
}

bool VideoCanvas::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (forwardToTile(event))
            return true;
        break;
    case QEvent::Close:
        // The canvas lives exactly as long as its tile.
        event->ignore();
        return true;
    default:
        break;
    }
    return Widget::event(event);
}
