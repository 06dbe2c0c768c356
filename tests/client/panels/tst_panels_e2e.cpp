// End to end, as a new user meets a tamper-area page: the real client
// program bound to a browser window under an X server of the test's own,
// driven over its control channel (login, module 8 on channel 2, a loaded
// area) against the stand-in recorder program; a real pointer draws, 1001
// reads the area back and a grab of the screen shows it over the picture.
#include "drag_steps.h"
#include "page_e2e_fixture.h"
#include "picture_checks.h"

#include <support/test_support.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <iostream>

using namespace shell_test;

namespace {

const int kVHide = 8;

class VHidePageEndToEnd : public panel_test::panel_page_e2e
{
protected:
    VHidePageEndToEnd() : panel_page_e2e(kVHide, "Tamper page") {}
};

TEST_F(VHidePageEndToEnd, PageLoadsAnAreaPointerRedrawsItAndItIsSavedAndShown)
{
    ASSERT_NO_FATAL_FAILURE(openPage(2));
    module(
        1000,
        QJsonDocument::fromJson(R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0.2, "H": 0.2}})").object());

    QRect tile;
    ASSERT_NO_FATAL_FAILURE(waitPanelRect(&tile));

    // The channel's picture shows with the loaded area before the user draws.
    QImage screen;
    ASSERT_TRUE(pump_until(
        [&] {
            screen = grabRoot();
            return !screen.isNull() && panel_test::pictureChannel(screen, tile) == 1 &&
                   panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(128, 36)));
        },
        20000))
        << "no picture of channel 2";

    // The right button deletes the loaded area, the left one draws a new one.
    const QPoint loaded = tile.topLeft() + QPoint(128, 72);
    ASSERT_TRUE(xdotool(
        {"mousemove", QString::number(loaded.x()), QString::number(loaded.y()), "click", "3"}));
    const QPoint from = tile.topLeft() + QPoint(384, 216);
    const QPoint to = tile.topLeft() + QPoint(128, 108);
    ASSERT_TRUE(xdotool(panel_test::dragSteps(from, to, 8)));
    const QJsonObject drawn =
        QJsonDocument::fromJson(R"({"Area": {"X": 0.2, "Y": 0.3, "W": 0.4, "H": 0.3}})").object();
    QJsonObject got;
    EXPECT_TRUE(pump_until(
        [&] {
            got = module(1001).value("Data").toObject();
            return got == drawn;
        },
        10000))
        << QJsonDocument(got).toJson().constData();

    // The outline on screen (2 pixels on the band's edges), over the picture.
    ASSERT_TRUE(pump_until(
        [&] {
            screen = grabRoot();
            return !screen.isNull() &&
                   panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 108))) &&
                   panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(128, 160)));
        },
        10000))
        << "no red outline";
    EXPECT_FALSE(panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 160))));
    // Still channel 2's picture around it (read a few pixels aside: the
    // outline's left edge runs through the first block).
    EXPECT_EQ(panel_test::pictureChannel(screen, tile.translated(3, 0)), 1);
}

// A load sent as the page sends it, compact, timed until its reply.
QJsonObject timedLoad(shell_test::client_process &client, int module, const QJsonObject &data,
                      const char *what)
{
    const QByteArray text =
        QJsonDocument(QJsonObject{{"Command", 1000}, {"Module", module}, {"Data", data}})
            .toJson(QJsonDocument::Compact);
    QElapsedTimer t;
    t.start();
    const QJsonObject reply = parse_object(client.local_request(text, 30000));
    std::cout << what << " (" << text.size() << " bytes) answered in " << t.elapsed() << " ms\n";
    return reply;
}

// Hostile loads over the control channel: refused at once, and the client
// goes on answering (a grid drawn cell by cell used to hold the GUI thread
// until the watchdog ended the client).
class MdPageEndToEnd : public panel_test::panel_page_e2e
{
protected:
    MdPageEndToEnd() : panel_page_e2e(6, "Motion page") {}
};

TEST_F(MdPageEndToEnd, HostileGridIsRefusedAndTheClientLives)
{
    ASSERT_NO_FATAL_FAILURE(openPage(1));
    QJsonArray scope;
    for (int r = 0; r < 300; ++r) {
        QJsonArray row;
        for (int c = 0; c < 300; ++c)
            row.append(1);
        scope.append(row);
    }
    const QJsonObject refused = timedLoad(client, 6, QJsonObject{{"Scope", scope}}, "300x300 grid");
    EXPECT_EQ(refused.value("Result").toInt(-9), -1);
    EXPECT_EQ(module(1001).value("Data").toObject(), (QJsonObject{{"Scope", QJsonArray()}}));
    // A grid a recorder sends is taken.
    const QJsonObject grid{{"Scope", QJsonArray{QJsonArray{1, 0, 1}, QJsonArray{0, 1, 0}}}};
    EXPECT_EQ(module(1000, grid).value("Result").toInt(-9), 0);
    EXPECT_EQ(module(1001).value("Data").toObject(), grid);
}

class InvasionPageEndToEnd : public panel_test::panel_page_e2e
{
protected:
    InvasionPageEndToEnd() : panel_page_e2e(13, "Intrusion page") {}
};

TEST_F(InvasionPageEndToEnd, HostilePolygonIsRefusedAndTheClientLives)
{
    ASSERT_NO_FATAL_FAILURE(openPage(1));
    QJsonArray points;
    for (int i = 0; i < 100000; ++i)
        points.append(QJsonArray{double(i % 1000) / 1000, i < 50000 ? 0.1 : 0.9});
    const QJsonObject refused =
        timedLoad(client, 13,
                  QJsonObject{{"Version", 2}, {"Areas", QJsonArray{QJsonObject{{"Area", points}}}}},
                  "100000-point polygon");
    EXPECT_EQ(refused.value("Result").toInt(-9), -1);
    // Near the 4 MiB a page may send.
    QJsonArray more;
    for (int i = 0; i < 340000; ++i)
        more.append(QJsonArray{double(i % 1000) / 1000, i < 170000 ? 0.1 : 0.9});
    EXPECT_EQ(
        timedLoad(client, 13,
                  QJsonObject{{"Version", 2}, {"Areas", QJsonArray{QJsonObject{{"Area", more}}}}},
                  "340000-point polygon")
            .value("Result")
            .toInt(-9),
        -1);
    const QJsonObject triangle = QJsonDocument::fromJson(
                                     R"({"Version": 2, "Areas": [{"Area": [[0.1, 0.1], [0.9, 0.1],
                                         [0.5, 0.9]]}]})")
                                     .object();
    EXPECT_EQ(module(1000, triangle).value("Result").toInt(-9), 0);
    EXPECT_EQ(module(1001).value("Data").toObject().value("Areas").toArray().size(), 4);
}

} // namespace
