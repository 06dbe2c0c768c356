/*
 * Walks the object tree depth first, through non-widget objects too, queueing a new event per
 * widget.
 */
#include "relayout_event.h"

#include <QCoreApplication>
#include <QObject>

void postRelayoutEvent(QObject *root)
{
    if (!root)
        return;
    if (root->isWidgetType())
        QCoreApplication::postEvent(root, new QEvent(RELAYOUT_EVENT));
    for (QObject *child : root->children())
        postRelayoutEvent(child);
}
