// Snapshots of tiles fed with real H.264 frames through the playback SDK.
#include "client/video/VideoWnd.h"
#include "client/video/snapshot_path.h"
#include "tile_fixture.h"
#include <client/common/user_config.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tile_test;
using playsdk_test::wait_events;

namespace {

// A tile of its own with a channel, an open port and a feeder.
struct fed_tile
{
    // The feeder is created but not started, so a test can arm a snapshot before any picture
    // exists. The log is attached from the beginning and misses no outcome.
    fed_tile(int wndIdx, int chn, const QString &colour)
        : tile(wndIdx, 0, nullptr), log(&tile), feeder(&tile, colourClip(colour))
    {
        // What the program's main hands the tiles.
        VideoWnd::setPictureFolderSource([] { return user_config::instance()->picture_path(); });
        // Deliberately not the clip's 320 x 240, so a snapshot taken at the size of the widget
        // would be noticed.
        tile.resize(320, 180);
        tile.show();
        tile.setChn(chn);
        tile.openStream();
    }
    ~fed_tile()
    {
        // Feeding stops before the port is closed. The files go last, because closing can still
        // add an outcome to the log; failed outcomes have no path to remove.
        feeder.stop();
        tile.closeStream(true);
        for (const auto &o : log.outcomes) {
            if (!o.second.isEmpty())
                QFile::remove(o.second);
        }
    }
    bool displaying()
    {
        // An open port is not enough: the tests need a frame that has been shown before they arm a
        // snapshot.
        playsdk_inspect::port_stats s;
        return playsdk_inspect::stats(tile.playPort(), &s) && s.frames_displayed > 0;
    }

    // The order matters: log and feeder are built with a pointer to the tile, and being declared
    // after it they are destroyed before it.
    VideoWnd tile;
    snapshot_log log;
    clip_feeder feeder;
};

// Channels count from 0 and folders from 1, so channel 4 maps to CH05.
QString channelFolder(int chn)
{
    return user_config::instance()->picture_path() + QString::asprintf("/CH%02d", chn + 1);
}

TEST(Snapshot, WritesAJpegOfThePictureSizeInTheChannelFolder)
{
    fed_tile t(0, 4, "blue");
    t.feeder.start();
    ASSERT_TRUE(wait_events([&] { return t.displaying(); }));
    bool existedAtSignal = false;
    QObject::connect(&t.tile, &VideoWnd::snapshotFinished, [&](bool, const QString &path) {
        // Checked inside the signal itself; looking at the file later would not show whether it
        // was already written when the signal came.
        existedAtSignal = QFileInfo(path).size() > 0;
    });
    t.tile.armSnapshot();
    ASSERT_TRUE(wait_events([&] { return !t.log.outcomes.empty(); }, 10000));
    ASSERT_TRUE(t.log.outcomes[0].first);
    const QString path = t.log.outcomes[0].second;
    EXPECT_TRUE(existedAtSignal);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(channelFolder(4)).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(".jpg"));
    QImage jpeg;
    ASSERT_TRUE(jpeg.load(path, "JPEG"));
    EXPECT_EQ(jpeg.size(), QSize(320, 240));
    // JPEG and the video coding both shift colours a little, hence the wide tolerance.
    EXPECT_TRUE(playsdk_test::near(jpeg.pixelColor(160, 120), QColor(0, 0, 255), 40));
}

TEST(Snapshot, TwoInARowGiveTwoFiles)
{
    fed_tile t(0, 6, "green");
    t.feeder.start();
    ASSERT_TRUE(wait_events([&] { return t.displaying(); }));
    t.tile.armSnapshot();
    // The first outcome has to be in before arming again, since two requests that are both pending
    // count as one. The two files may well fall into the same second and must still get different
    // names.
    ASSERT_TRUE(wait_events([&] { return t.log.outcomes.size() == 1; }, 10000));
    t.tile.armSnapshot();
    ASSERT_TRUE(wait_events([&] { return t.log.outcomes.size() == 2; }, 10000));
    EXPECT_TRUE(t.log.outcomes[0].first);
    EXPECT_TRUE(t.log.outcomes[1].first);
    EXPECT_NE(t.log.outcomes[0].second, t.log.outcomes[1].second);
    EXPECT_TRUE(QFile::exists(t.log.outcomes[0].second));
    EXPECT_TRUE(QFile::exists(t.log.outcomes[1].second));
}

TEST(Snapshot, ArmingTwiceBeforeAPictureWritesOneFile)
{
    fed_tile t(0, 7, "yellow");
    t.tile.armSnapshot();
    t.tile.armSnapshot();
    t.feeder.start();
    ASSERT_TRUE(wait_events([&] { return !t.log.outcomes.empty(); }, 10000));
    // The condition cannot come true, so this just runs events for half a second to give a second
    // outcome the chance to appear.
    wait_events([] { return false; }, 500);
    ASSERT_EQ(t.log.outcomes.size(), 1u);
    EXPECT_TRUE(t.log.outcomes[0].first);
}

TEST(Snapshot, FailsWhenNoPictureComes)
{
    // The feeder is left unstarted. The pending snapshot has to give up by itself within the 8
    // seconds and report an empty path.
    fed_tile t(0, 8, "red");
    t.tile.armSnapshot();
    ASSERT_TRUE(wait_events([&] { return !t.log.outcomes.empty(); }, 8000));
    EXPECT_FALSE(t.log.outcomes[0].first);
    EXPECT_TRUE(t.log.outcomes[0].second.isEmpty());
}

TEST(Snapshot, FailsAtOnceWithoutPortOrChannel)
{
    // Each tile lacks one thing: the first has a channel but no open stream, the second the
    // reverse. The one-second limit tells an immediate refusal from a snapshot that waits for a
    // picture and gives up.
    VideoWnd noPort(0, 0, nullptr);
    noPort.setChn(3);
    snapshot_log a(&noPort);
    noPort.armSnapshot();
    VideoWnd noChannel(1, 0, nullptr);
    noChannel.openStream();
    snapshot_log b(&noChannel);
    noChannel.armSnapshot();
    ASSERT_TRUE(wait_events([&] { return !a.outcomes.empty() && !b.outcomes.empty(); }, 1000));
    EXPECT_FALSE(a.outcomes[0].first);
    EXPECT_FALSE(b.outcomes[0].first);
    noChannel.closeStream(true);
}

// The folder a test hands the tiles, and the settings' folder back at the end.
QString &handedFolder()
{
    // The folder travels through this static because the lambda handed to setPictureFolderSource
    // captures nothing.
    static QString folder;
    return folder;
}

struct folder_source_guard
{
    // Runs on a failed ASSERT too, which returns from the test early; otherwise later tiles would
    // keep using this test's folder.
    ~folder_source_guard()
    {
        VideoWnd::setPictureFolderSource([] { return user_config::instance()->picture_path(); });
    }
};

TEST(Snapshot, GoesToTheFolderTheTileIsHanded)
{
    fed_tile t(0, 10, "blue");
    folder_source_guard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    handedFolder() = dir.path();
    // Must come after fed_tile is built, as its constructor sets the source back to the settings'
    // folder.
    VideoWnd::setPictureFolderSource([] { return handedFolder(); });
    t.feeder.start();
    ASSERT_TRUE(wait_events([&] { return t.displaying(); }));
    t.tile.armSnapshot();
    ASSERT_TRUE(wait_events([&] { return !t.log.outcomes.empty(); }, 10000));
    ASSERT_TRUE(t.log.outcomes[0].first);
    EXPECT_EQ(QFileInfo(t.log.outcomes[0].second).absolutePath(),
              QFileInfo(dir.path() + "/CH11").absoluteFilePath());
}

TEST(Snapshot, FailsAtOnceWithoutAFolder)
{
    fed_tile t(0, 11, "green");
    folder_source_guard guard;
    t.feeder.start();
    // With a picture on show, port and channel are in order and the folder is the one thing that
    // can make the snapshot fail.
    ASSERT_TRUE(wait_events([&] { return t.displaying(); }));
    // Two ways of having no folder: no source at all, and a source that returns an empty path. The
    // plus turns the lambda into a function pointer.
    for (VideoWnd::picture_folder_fn source :
         {VideoWnd::picture_folder_fn(nullptr), +[] { return QString(); }}) {
        VideoWnd::setPictureFolderSource(source);
        t.log.outcomes.clear();
        t.tile.armSnapshot();
        ASSERT_TRUE(wait_events([&] { return !t.log.outcomes.empty(); }, 1000));
        EXPECT_FALSE(t.log.outcomes[0].first);
        EXPECT_TRUE(t.log.outcomes[0].second.isEmpty());
    }
}

TEST(Snapshot, ClosingTheStreamEndsAPendingSnapshot)
{
    fed_tile t(0, 9, "white");
    t.tile.armSnapshot();
    t.tile.closeStream(false);
    // Checked without running events first, so the outcome has to be delivered within closeStream.
    ASSERT_EQ(t.log.outcomes.size(), 1u);
    EXPECT_FALSE(t.log.outcomes[0].first);
}

TEST(Snapshot, TilesOfTheSameIndexInTwoViewsBothLand)
{
    // Both tiles have index 0 and are armed together. Folder and colour then show that neither got
    // the other's picture or lost its own.
    fed_tile live(0, 10, "blue");
    fed_tile playback(0, 11, "red");
    live.feeder.start();
    playback.feeder.start();
    ASSERT_TRUE(wait_events([&] { return live.displaying() && playback.displaying(); }));
    live.tile.armSnapshot();
    playback.tile.armSnapshot();
    ASSERT_TRUE(wait_events(
        [&] { return !live.log.outcomes.empty() && !playback.log.outcomes.empty(); }, 10000));
    ASSERT_TRUE(live.log.outcomes[0].first);
    ASSERT_TRUE(playback.log.outcomes[0].first);
    EXPECT_TRUE(live.log.outcomes[0].second.contains("/CH11/"));
    EXPECT_TRUE(playback.log.outcomes[0].second.contains("/CH12/"));
    QImage a(live.log.outcomes[0].second), b(playback.log.outcomes[0].second);
    EXPECT_TRUE(playsdk_test::near(a.pixelColor(10, 10), QColor(0, 0, 255), 40));
    EXPECT_TRUE(playsdk_test::near(b.pixelColor(10, 10), QColor(255, 0, 0), 40));
}

TEST(SnapshotFile, NamesOfOneSecondGetANumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDateTime when(QDate(2024, 3, 9), QTime(7, 5, 2));
    const QString folder = dir.path() + "/CH03/";
    // No file is written between the calls, so claiming must itself take the name for the next
    // call to move on to _1 and _2. A new second or another channel starts again without a number.
    EXPECT_EQ(claimSnapshotFile(dir.path(), 2, when), folder + "20240309070502.jpg");
    EXPECT_EQ(claimSnapshotFile(dir.path(), 2, when), folder + "20240309070502_1.jpg");
    EXPECT_EQ(claimSnapshotFile(dir.path(), 2, when), folder + "20240309070502_2.jpg");
    EXPECT_EQ(claimSnapshotFile(dir.path(), 2, when.addSecs(1)), folder + "20240309070503.jpg");
    EXPECT_EQ(claimSnapshotFile(dir.path(), 35, when), dir.path() + "/CH36/20240309070502.jpg");
}

TEST(SnapshotFile, UnwritableFolderGivesNoPath)
{
    QTemporaryDir dir;
    // A plain file stands where the folder for channel 0 would have to be made. This also fails
    // for an administrator, whom missing write permission might not stop.
    QFile blocker(dir.path() + "/CH01");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(claimSnapshotFile(dir.path(), 0, QDateTime::currentDateTime()).isEmpty());
}

} // namespace
