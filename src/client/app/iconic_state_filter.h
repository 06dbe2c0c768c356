#pragma once

#include <QObject>

// Takes a minimised state a window manager gave one of the program's
// windows off it as the window shows again. The program never minimises a
// window of its own: a manager iconifies its windows together with the
// browser's window they belong to, and the toolkit keeps that state after
// the window is hidden. Shown with it, the window would be asked for
// iconified (_NET_WM_STATE_HIDDEN), and a manager that iconifies a window's
// owners with it (openbox) would minimise the browser under the user's
// click that showed a tool bar.
class iconic_state_filter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
