/*
 * Hands pictures from the display thread to a VideoSurface on the GUI thread through a shared
 * surface_slot. buffer() gives out the back image, and present() swaps it into the slot under the
 * slot's mutex and posts a repaint. Posted calls hold the slot by shared pointer, so they may run
 * after the target is gone.
 */
#include "render_target_widget.h"

#include "VideoSurface.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

namespace playsdk {

std::shared_ptr<render_target> render_target_widget::create(Z7_WND wnd)
{
    QWidget *tile = QWidget::find(WId(wnd));
    if (!tile)
        return nullptr;
    auto slot = std::make_shared<surface_slot>();
    slot->surface = new VideoSurface(tile, slot);
    return std::shared_ptr<render_target>(new render_target_widget(slot));
}

render_target_widget::render_target_widget(std::shared_ptr<surface_slot> slot)
    : m_slot(std::move(slot))
{
    std::lock_guard<std::mutex> lock(m_slot->resized_mutex);
    m_slot->resized = [this] { damaged(); };
}

render_target_widget::~render_target_widget()
{
    {
        // The callback holds a bare this, so it is taken out before the object goes.
        std::lock_guard<std::mutex> lock(m_slot->resized_mutex);
        m_slot->resized = nullptr;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    auto slot = m_slot;
    auto drop = [slot] { delete slot->surface.data(); };
    // The widget has to be deleted on the GUI thread. From elsewhere the deletion is queued, and
    // the lambda's copy keeps the slot alive until then.
    if (QThread::currentThread() == app->thread())
        drop();
    else
        QMetaObject::invokeMethod(app, drop, Qt::QueuedConnection);
}

bool render_target_widget::size(int *w, int *h)
{
    *w = m_slot->width;
    *h = m_slot->height;
    return *w > 0 && *h > 0;
}

uint8_t *render_target_widget::buffer(int w, int h, int *stride)
{
    // After a swap this is the image shown before, perhaps still null or of an old size, so it is
    // checked for each picture.
    if (m_back.width() != w || m_back.height() != h)
        m_back = QImage(w, h, QImage::Format_RGB32);
    if (m_back.isNull())
        return nullptr;
    *stride = int(m_back.bytesPerLine());
    return m_back.bits(); // detaches should the GUI thread still hold it
}

bool render_target_widget::present()
{
    {
        std::lock_guard<std::mutex> lock(m_slot->mutex);
        std::swap(m_slot->image, m_back);
    }
    QCoreApplication *app = QCoreApplication::instance();
    // exchange() gives the old flag: with a repaint still pending, a new picture only replaces the
    // image. Three pictures before the GUI thread gets its turn cost one update.
    if (!app || m_slot->update_posted.exchange(true))
        return false;
    auto slot = m_slot;
    QMetaObject::invokeMethod(
        app,
        [slot] {
            // Cleared before update(), so a picture that comes from here on posts a repaint of its
            // own.
            slot->update_posted = false;
            if (slot->surface)
                slot->surface->update();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace playsdk
