/*
 * Creates the drawing target for a window on the GUI thread, whichever thread asks, and passes a
 * target's damage reports on to the callback registered with it. One mutex covers both replacing
 * that callback and calling it.
 */
#include "render_target.h"

#include "render_target_widget.h"
#include "render_target_xcb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

namespace playsdk {

namespace {

std::shared_ptr<render_target> make_on_gui_thread(Z7_WND wnd)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return render_target_xcb::create(wnd);
    return render_target_widget::create(wnd);
}

} // namespace

void render_target::on_damage(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_damage_mutex);
    m_damage = std::move(fn);
}

void render_target::damaged()
{
    // Held through the call: once on_damage() returns, the callback it replaced is neither running
    // nor called again. A callback that itself calls on_damage() would deadlock.
    std::lock_guard<std::mutex> lock(m_damage_mutex);
    if (m_damage)
        m_damage();
}

std::shared_ptr<render_target> make_render_target(Z7_WND wnd)
{
    if (wnd == 0 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    // A blocking queued call to the caller's own thread would deadlock, so the GUI thread goes
    // direct.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return make_on_gui_thread(wnd);
    // Widgets are looked up on the GUI thread only.
    std::shared_ptr<render_target> target;
    // Returns only after the lambda has run, which is why target can be captured by reference. The
    // GUI thread must not be waiting for the caller meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&target, wnd] { target = make_on_gui_thread(wnd); },
        Qt::BlockingQueuedConnection);
    return target;
}

} // namespace playsdk
