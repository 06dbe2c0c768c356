#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

namespace panel_test {

// xdotool steps of a left-button drag from one point to another in steps
// moves, as a hand moves a real pointer.
inline QStringList dragSteps(const QPoint &from, const QPoint &to, int steps)
{
    QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown",
                     "1"};
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep"
             << "0.05";
    }
    args << "mouseup"
         << "1";
    return args;
}

} // namespace panel_test
