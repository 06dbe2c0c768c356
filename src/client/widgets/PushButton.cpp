#include "PushButton.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QToolTip>

PushButton::PushButton(QWidget *parent) : QPushButton(parent) {}

bool PushButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), toolTip(), this);
        event->accept();
        return true;
    case QEvent::Enter:
        // The application sends the tooltip event only after its wake-up
        // delay; entering the button shows the tip at once instead.
        if (!toolTip().isEmpty())
            QToolTip::showText(static_cast<QEnterEvent *>(event)->globalPos(), toolTip(), this);
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}
