#include "iconic_state_filter.h"

#include <QEvent>
#include <QWidget>

bool iconic_state_filter::eventFilter(QObject *watched, QEvent *event)
{
    // A window's show event comes before its native window is mapped.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->isWindow() && (w->windowState() & Qt::WindowMinimized))
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    return false;
}
