#include "VideoWnd.h"

#include "SmartDrawer.h"
#include "VideoCanvas.h"
#include "platform/playsdk/z7_play_sdk.h"
#include "snapshot_slot.h"
#include <client/common/relayout_event.h>
#include <client/common/system_util.h>

#include <client/overlay/BorderDrawer.h>
#include <client/overlay/OsdDrawer.h>
#include <client/overlay/PaintController.h>

#include <QEvent>
#include <QGuiApplication>

VideoWnd::VideoWnd(int wndIdx, int mode, QWidget *parent)
    : Widget(parent), m_wndIdx(wndIdx), m_mode(mode), m_zoomable(mode == 0 || mode == 1),
      m_nativeVideo(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    setObjectName("VideoWnd");
    setMinimumSize(20, 20);
    // The SDK draws into the tile's own window; its parents stay as they are.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    m_canvas = new VideoCanvas(this);
    m_canvas->setUpdatesEnabled(false);
    m_canvas->setGeometry(rect());
    m_osd = new OsdDrawer(m_canvas->paintController(), this);
    m_border = new BorderDrawer(m_canvas->paintController(), this);
    m_border->setFocusVisible(false, true);
    m_smart = new SmartDrawer(m_canvas->paintController(), this);
    m_lastVideoMs.store(system_util::now_ms(), std::memory_order_relaxed);
    m_noVideoTimer.setInterval(1000);
    connect(&m_noVideoTimer, &QTimer::timeout, this, &VideoWnd::checkNoVideo);
}

VideoWnd::~VideoWnd()
{
    snapshot_slot::entry pending;
    if (snapshot_slot::instance().takeByTile(this, &pending))
        releaseDisplayCallback(pending.port);
    // A tile that goes with its port still taken gives it back: otherwise
    // the port (and what it holds) stays in use for the process's life.
    const int port = mPlayPort.exchange(-1, std::memory_order_acq_rel);
    if (port >= 0)
        Z7_MP4Play_Stop(port);
    paintController()->removeUnits(m_barcodeIds);
    m_barcodeIds.clear();
    // Stopping the overlay removes its units while the canvas still exists.
    delete m_smart;
    m_smart = nullptr;
    delete m_border;
    m_border = nullptr;
    delete m_osd;
    m_osd = nullptr;
    delete m_canvas;
    m_canvas = nullptr;
}

PaintController *VideoWnd::paintController() const
{
    return m_canvas->paintController();
}

void VideoWnd::setChn(int chn)
{
    if (chn == m_chn.load(std::memory_order_relaxed))
        return;
    m_chn.store(chn, std::memory_order_relaxed);
    m_osd->setChannel(chn);
    m_osd->update();
}

void VideoWnd::setFocusBorder(bool visible, bool permanent)
{
    m_border->setFocusVisible(visible, permanent);
}

void VideoWnd::setOsdVisible(bool visible)
{
    if (visible == m_osd->isVisible())
        return;
    m_osd->setVisible(visible);
    m_osd->update();
}

void VideoWnd::setSmartVisible(bool visible)
{
    m_smartVisible = visible;
    if (visible) {
        m_smart->start();
        m_noVideoTimer.start();
    } else {
        m_smart->stop();
        m_noVideoTimer.stop();
    }
}

void VideoWnd::checkNoVideo()
{
    const uint64_t now = system_util::now_ms();
    const uint64_t last = lastVideoTime();
    const uint64_t d = now > last ? now - last : last - now;
    if (d > 2000 && m_smart->isStarted()) {
        // A stream without pictures must not keep stale analytics drawings.
        SmartDecoder *decoder = m_smart->decoder();
        decoder->clearFrameUnits();
        decoder->clearRuleUnits();
        decoder->clearMsgUnits(true);
        paintController()->repaint();
    }
}

void VideoWnd::setBarcodeRect(bool enabled, const ratio_rect &rect)
{
    PaintController *pc = paintController();
    pc->removeUnits(m_barcodeIds);
    m_barcodeIds.clear();
    if (enabled)
        m_barcodeIds = pc->addRect(rect, QColor(0, 255, 0), 2, Qt::DashLine);
    updateBarcodeVisibility();
    pc->repaint();
}

void VideoWnd::updateBarcodeVisibility()
{
    // Device coordinates of the whole picture: they do not match a zoomed one.
    paintController()->setUnitsVisible(m_barcodeIds, !isZoomed());
}

bool VideoWnd::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress)
        emit wndClicked(m_wndIdx);
    else if (type == QEvent::MouseButtonDblClick)
        emit wndDbClicked(m_wndIdx);
    else if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Move ||
             type == RELAYOUT_EVENT)
        placeCanvas();
    return Widget::event(event);
}

void VideoWnd::placeCanvas()
{
    // A child window: X moves it with the tile, only its size must follow.
    if (m_canvas->geometry() != rect())
        m_canvas->setGeometry(rect());
}

void VideoWnd::setSdkDraws(bool on)
{
    if (!m_nativeVideo || on == m_sdkDraws)
        return;
    // A paint of the toolkit would cover the picture, which the SDK draws
    // again by itself on every expose and resize.
    m_sdkDraws = on;
    setAttribute(Qt::WA_PaintOnScreen, on);
    setAttribute(Qt::WA_NoSystemBackground, on);
    if (!on)
        update();
}

QPaintEngine *VideoWnd::paintEngine() const
{
    return m_sdkDraws ? nullptr : Widget::paintEngine();
}

void VideoWnd::paintEvent(QPaintEvent *event)
{
    if (!m_sdkDraws)
        Widget::paintEvent(event);
}

void VideoWnd::setTileCursor(Qt::CursorShape shape)
{
    setCursor(shape);
    m_canvas->setCursor(shape);
}
