// The motion grid's drawing and its life across hides.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/panels/MdWidget.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace panel_test {
namespace {

class MdGrid : public panel_test_base
{
protected:
    void SetUp() override
    {
        startRecorder(4);
        createModule(MODULE_MD);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
        md = qobject_cast<MdWidget *>(panel);
        ASSERT_NE(md, nullptr);
    }
    // Text that is not valid JSON becomes an empty object here, so the panel would get a load
    // without "Scope".
    void load(const char *json)
    {
        command(CMD_SET_CONFIG, QJsonDocument::fromJson(QByteArray(json)).object());
    }
    MdWidget *md = nullptr;
};

TEST_F(MdGrid, DrawsOnlySetCells)
{
    load(R"({"Scope": [[1, 0], [0, 1, 1]]})");
    // Counts the ones in both rows, 1 + 2.
    EXPECT_EQ(md->drawnCells(), 3);
    command(CMD_CLEAR);
    EXPECT_EQ(md->drawnCells(), 0);
    // The short row is padded to the grid's three columns.
    command(CMD_FULL_AREA);
    // Two rows of three cells. Without the padding the fill would reach only the five cells that
    // were loaded.
    EXPECT_EQ(md->drawnCells(), 6);
}

TEST_F(MdGrid, HidingThePanelDropsTheGrid)
{
    load(R"({"Scope": [[1, 0], [0, 1]]})");
    panel->setVisible(false);
    panel->setVisible(true);
    // Showing the panel again does not bring the grid back: the page has to load it anew.
    EXPECT_EQ(config(), (QJsonObject{{"Scope", QJsonArray()}}));
    EXPECT_EQ(md->drawnCells(), 0);
}

// The cells come from a loaded "Scope" alone. With none there is nothing for a drag or a fill to
// set, and neither makes a grid of its own.
TEST_F(MdGrid, MouseWithoutGridChangesNothing)
{
    drag(QPoint(10, 10), QPoint(600, 300), Qt::LeftButton);
    command(CMD_FULL_AREA);
    EXPECT_EQ(config(), (QJsonObject{{"Scope", QJsonArray()}}));
}

} // namespace
} // namespace panel_test
