#pragma once

#include "panel_fixture.h"

#include <client/overlay/ratio_point.h>

#include <QJsonDocument>

#include <string>

class PaintController;
class RegionDrawerWidget;

namespace panel_test {

// A direction rule's panel (retrograde, virtual line) over the stand-in
// recorder, previewing channel 1 on 640 x 360.
class direction_panel_test : public panel_test_base
{
protected:
    void startPanel(int type);

    // A real pointer's click: it moves there, presses and releases.
    void leftClick(const QPoint &p);
    void rightClick(const QPoint &p);

    PaintController *paint() const;
    RegionDrawerWidget *drawer() const;

    // The picture point of a text or line unit, "(x, y)" in thousandths;
    // "none" for an id that has no unit.
    std::string textAt(int id) const;
    std::string lineOf(int id) const;
};

// Pixel of a picture fraction on the 640 x 360 preview.
QPoint at(double fx, double fy);
QJsonObject parseJson(const char *text);
std::string pointText(const ratio_point &p);
std::string jsonText(const QJsonObject &o);

} // namespace panel_test
