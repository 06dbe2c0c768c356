/*
 * Clicks on a direction rule's panel and turns what it has drawn into short strings that tests can
 * compare. startPanel has to run first, since the clicks and the lookups all go through the panel
 * it creates.
 */
#include "direction_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/overlay/PaintController.h>
#include <client/overlay/WndLine.h>
#include <client/overlay/WndMsg.h>
#include <client/panels/RegionDrawerWidget.h>
#include <client/panels/RetrogradeWidget.h>
#include <client/panels/VirtualLineWidget.h>
#include <client/video/VideoWnd.h>

namespace panel_test {

void direction_panel_test::startPanel(int type)
{
    startRecorder(4);
    // A fatal failure in createModule only leaves that function. The wrapper ends this one too,
    // before startOn could use a panel that was never made.
    ASSERT_NO_FATAL_FAILURE(createModule(type, {&kRetrogradeModule, &kVirtualLineModule}));
    ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
}

void direction_panel_test::leftClick(const QPoint &p)
{
    moveTo(p, Qt::NoButton);
    press(p, Qt::LeftButton);
    release(p, Qt::LeftButton);
}

void direction_panel_test::rightClick(const QPoint &p)
{
    moveTo(p, Qt::NoButton);
    press(p, Qt::RightButton);
    release(p, Qt::RightButton);
}

PaintController *direction_panel_test::paint() const
{
    return panel->videoWnd()->paintController();
}

RegionDrawerWidget *direction_panel_test::drawer() const
{
    // Null when the panel is not a region drawer.
    return qobject_cast<RegionDrawerWidget *>(panel);
}

std::string direction_panel_test::textAt(int id) const
{
    // A unit of another kind fails the cast and also reads as "none".
    const auto *msg = dynamic_cast<const WndMsg *>(paint()->unit(id));
    return msg ? pointText(msg->topLeft()) : "none";
}

std::string direction_panel_test::lineOf(int id) const
{
    const auto *line = dynamic_cast<const WndLine *>(paint()->unit(id));
    return line ? pointText(line->p0()) + "-" + pointText(line->p1()) : "none";
}

QPoint at(double fx, double fy)
{
    // Adding 0.5 rounds to the nearest pixel: 0.333 of 640 is 213.12 and gives 213.
    return QPoint(int(fx * 640 + 0.5), int(fy * 360 + 0.5));
}

QJsonObject parseJson(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    // A parse error fails the test but does not end it; the caller goes on with an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

std::string pointText(const ratio_point &p)
{
    // Every point here is on denominator 1000.
    const auto axis = [](const ratio_value &v) {
        // Another denominator is written out, so 1/2 reads "1/2" and cannot pass for 500
        // thousandths.
        return v.den == 1000 ? std::to_string(v.num)
                             : std::to_string(v.num) + "/" + std::to_string(v.den);
    };
    return "(" + axis(p.x) + ", " + axis(p.y) + ")";
}

std::string jsonText(const QJsonObject &o)
{
    // QJsonObject keeps its keys sorted, so equal objects give equal text.
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace panel_test
