// A 4 x 4 grid of fed tiles on the offscreen platform, read back by grabbing
// each tile (video and overlay) and each canvas (overlay only).
#include "client/overlay/PaintController.h"
#include "client/overlay/paint_style.h"
#include "client/video/VideoCanvas.h"
#include "client/video/VideoWnd.h"
#include "tile_fixture.h"

#include <QGridLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace tile_test;
using playsdk_test::wait_events;

namespace {

// One clip colour per grid column: tile i uses entry i % 4, so tiles side by side differ and a
// picture in the wrong tile shows up.
const char *const kColours[4] = {"blue", "green", "yellow", "white"};

class TileGridOffscreen : public ::testing::Test
{
protected:
    // Lays out and shows all sixteen tiles first, then gives each its channel and label, opens its
    // stream and only then starts its feeder. At 640 x 360 a tile measures 160 x 90.
    void SetUp() override
    {
        auto *grid = new QGridLayout(&top);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        for (int i = 0; i < 16; ++i) {
            auto *t = new VideoWnd(i, 0, &top);
            grid->addWidget(t, i / 4, i % 4);
            tiles.push_back(t);
        }
        top.resize(640, 360);
        top.show();
        for (int i = 0; i < 16; ++i) {
            tiles[i]->setChn(i);
            tiles[i]->setOsdVisible(true);
            tiles[i]->openStream();
            feeders.push_back(std::make_unique<clip_feeder>(tiles[i], colourClip(kColours[i % 4])));
            feeders.back()->start();
        }
    }
    void TearDown() override
    {
        // The feeders hold pointers to the tiles, so they go before the streams they feed are
        // closed. The tiles themselves belong to the top widget.
        feeders.clear();
        for (VideoWnd *t : tiles)
            t->closeStream(true);
    }
    // The expected colour comes from a reference decode of the same clip, not from the colour's
    // name, so losses in encoding do not count as errors. The first pixel stands for the whole
    // picture; its bytes are in blue, green, red order.
    QColor decoded(int i)
    {
        const QByteArray bgrx = playsdk_test::reference_last_picture(colourClip(kColours[i % 4]));
        return QColor(uint8_t(bgrx[2]), uint8_t(bgrx[1]), uint8_t(bgrx[0]));
    }
    bool tileShows(int i, QString *why)
    {
        const QImage img = tiles[i]->grab().toImage();
        const QColor want = decoded(i);
        // For a 160 x 90 tile these are 80,45 then 1,1 then 158,45 then 80,87: the middle, places
        // near the edges, and a spot at the bottom to the right of the label area.
        const QPoint probes[] = {QPoint(img.width() / 2, img.height() / 2), QPoint(1, 1),
                                 QPoint(img.width() - 2, img.height() / 2),
                                 QPoint(80, img.height() - 3)};
        for (const QPoint &p : probes) {
            if (!playsdk_test::near(img.pixelColor(p), want, 40)) {
                *why = QString("tile %1 at %2,%3: %4")
                           .arg(i)
                           .arg(p.x())
                           .arg(p.y())
                           .arg(img.pixelColor(p).name());
                return false;
            }
        }
        // The label is recognised by at least 15 reddish pixels in the bottom left 50 x 30.
        if (countNear(img, QRect(0, img.height() - 30, 50, 30), QColor(255, 0, 0)) < 15) {
            *why = QString("tile %1 has no label").arg(i);
            return false;
        }
        return true;
    }

    // Parent of all the tiles; the list below holds plain pointers that do not own them.
    QWidget top;
    std::vector<VideoWnd *> tiles;
    std::vector<std::unique_ptr<clip_feeder>> feeders;
};

TEST_F(TileGridOffscreen, EachTileShowsItsPictureWithItsLabel)
{
    QString why;
    // The text is rewritten at each failed try, so a timeout reports the last mismatch.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(wait_events([&] { return tileShows(i, &why); }, 15000)) << why.toStdString();
}

TEST_F(TileGridOffscreen, CanvasHoldsOnlyItsUnits)
{
    QString why;
    // Waits until the label has been drawn, since before that the canvas could have no coverage to
    // check.
    ASSERT_TRUE(wait_events([&] { return tileShows(3, &why); }, 15000)) << why.toStdString();
    VideoCanvas *canvas = tiles[3]->canvas();
    const QRegion covered = canvas->coverage();
    EXPECT_FALSE(covered.isEmpty());
    // The canvas must leave the middle of the video free; with only a label its region is a low
    // strip, under 40 pixels of the tile's 90.
    EXPECT_FALSE(covered.contains(QPoint(canvas->width() / 2, canvas->height() / 2)));
    EXPECT_LT(covered.boundingRect().height(), 40);
    const QImage overlay = canvas->grab().toImage();
    EXPECT_GE(countNear(overlay, QRect(0, overlay.height() - 30, 50, 30), QColor(255, 0, 0)), 15);
}

TEST_F(TileGridOffscreen, FocusBorderFramesTheVideo)
{
    QString why;
    ASSERT_TRUE(wait_events([&] { return tileShows(5, &why); }, 15000)) << why.toStdString();
    tiles[5]->setFocusBorder(true, true);
    // Both outermost columns must have the border colour while the middle still shows the video,
    // so a border that fills the tile fails.
    auto framed = [&] {
        const QImage img = tiles[5]->grab().toImage();
        return playsdk_test::near(img.pixelColor(0, img.height() / 2), wndBorderColor(), 20) &&
               playsdk_test::near(img.pixelColor(img.width() - 1, img.height() / 2),
                                  wndBorderColor(), 20) &&
               playsdk_test::near(img.pixelColor(img.width() / 2, img.height() / 2), decoded(5),
                                  40);
    };
    EXPECT_TRUE(wait_events(framed, 5000));
    // tileShows probes one pixel in from the left, top and right edges, so it passes again only
    // once the video is back there.
    tiles[5]->setFocusBorder(false, false);
    VideoCanvas *canvas = tiles[5]->canvas();
    // Whether the canvas's last pass still held the border tells a pass not
    // run from a picture drawn elsewhere.
    EXPECT_TRUE(wait_events([&] { return tileShows(5, &why); }, 5000))
        << why.toStdString() << "; canvas visible " << canvas->isVisible() << ", updates "
        << canvas->updatesEnabled()
        << ", its shape holds 1,1: " << canvas->coverage().contains(QPoint(1, 1));
}

} // namespace
