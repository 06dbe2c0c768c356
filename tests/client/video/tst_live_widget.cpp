// The live view over the stand-in recorder: the page's commands, layouts and
// paging, stream masks, rights, the toolbar and snapshots.
#include "live_fixture.h"

#include <client/common/kuvo_frame_hdr.h>
#include <client/common/user_auth.h>
#include <client/common/user_config.h>
#include <client/video/LiveWidget.h>
#include <client/video/SmartDrawer.h>
#include <client/video/VideoWnd.h>
#include <client/video/WndToolBar.h>
#include <client/widgets/PushButton.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <functional>
#include <ostream>

using namespace live_test;

namespace {

// Keeps the order of the tiles, so comparing the result checks which tile a channel is in and not
// just that it is shown.
std::vector<int> tileChannels(const std::vector<VideoWnd *> &tiles)
{
    std::vector<int> out;
    for (VideoWnd *t : tiles)
        out.push_back(t->chn());
    return out;
}

// Gives consecutive channels: range(12, 4) is 12, 13, 14, 15, and a count of 0 gives an empty
// list.
std::vector<int> range(int first, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + i);
    return out;
}

// Masks for channels first.. of a layout whose tiles all take the sub stream.
std::map<unsigned, unsigned> subMasks(const std::vector<int> &channels)
{
    // The keys are exactly the given channels, so comparing whole maps also fails when a channel
    // outside the layout is still being streamed.
    std::map<unsigned, unsigned> m;
    for (int c : channels)
        m[unsigned(c)] = 2;
    return m;
}

class LiveView : public live_view_test
{
protected:
    // The view comes up with 16 tiles, so that count needs no command. The ASSERT leaves only this
    // helper; the calling test continues after it.
    void startWith(int splitNum)
    {
        command(CMD_START);
        if (splitNum != 16)
            command(CMD_SET_SPLIT_NUM, {{"SplitNum", splitNum}});
        ASSERT_TRUE(live->isStarted());
    }
    // The event is delivered before the call returns, so focus and toolbar can be checked on the
    // next line.
    void click(VideoWnd *tile) { QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10)); }
};

} // namespace

TEST_F(LiveView, StartShowsEveryChannelInItsTileAndAnswersPeerFormat)
{
    const QJsonObject reply = command(CMD_START);
    // The default of -1 keeps a missing or non-numeric Result from passing as 0, the success
    // value.
    EXPECT_EQ(reply.value("Result").toInt(-1), 0);
    EXPECT_TRUE(reply.value("Data").isObject());
    EXPECT_EQ(reply.value("Command").toInt(), CMD_START);
    EXPECT_EQ(tileChannels(shownTiles()), range(0, 16));
    EXPECT_TRUE(waitMasks([](const auto &m) { return m == subMasks(range(0, 16)); }));
    EXPECT_TRUE(waitPictures());
    for (VideoWnd *tile : shownTiles())
        EXPECT_GT(labelPixels(tile), 0) << "label of tile " << tile->wndIdx();
}

TEST_F(LiveView, UnknownCommandGetsAnEmptyObject)
{
    // The reply has no fields at all, not even a Result with an error; the log line is the only
    // trace of the refusal.
    EXPECT_TRUE(command(CMD_SEEK).isEmpty());
    EXPECT_EQ(logCount("Unknow cmd 203."), 1);
}

TEST_F(LiveView, StopClosesTheTilesAndStartResumes)
{
    startWith(4);
    ASSERT_TRUE(waitPictures());
    EXPECT_EQ(command(CMD_STOP).value("Result").toInt(-1), 0);
    EXPECT_FALSE(live->isStarted());
    // Goes through every tile, not just the shown ones: after a stop none may keep a play port,
    // and a negative port means none is open.
    for (VideoWnd *tile : live->wnds())
        EXPECT_LT(tile->playPort(), 0);
    // A repeated stop or start is only logged. The two starts below must give one "Already
    // started." line, since the first of them really starts the view again.
    command(CMD_STOP);
    EXPECT_EQ(logCount("Already stoped."), 1);
    command(CMD_START);
    command(CMD_START);
    EXPECT_EQ(logCount("Already started."), 1);
    // The four-tile layout set before the stop is still in force; a restart does not fall back to
    // 16.
    EXPECT_EQ(tileChannels(shownTiles()), range(0, 4));
    EXPECT_TRUE(waitPictures());
    // Masks reach only a running service.
    EXPECT_EQ(logCount("Not start."), 0);
}

struct split_row
{
    const char *name;
    int splitNum;
    int tiles;           // tiles shown afterwards
    // Only channel 0 needs a value of its own: the single view takes the main stream, mask 1,
    // while the other layouts take the sub stream, mask 2.
    unsigned firstMask;  // mask of channel 0
    const char *warning; // logged when the count is refused
};

class LiveSplit : public LiveView, public ::testing::WithParamInterface<split_row>
{
};

TEST_P(LiveSplit, ShowsThatManyTilesOrKeepsTheLayout)
{
    const split_row &row = GetParam();
    // Starting from 16 tiles makes a refusal visible: the layout must still have 16 tiles
    // afterwards, whereas an accepted count changes it.
    startWith(16);
    ASSERT_TRUE(waitPictures());
    // A refused count is answered with 0 as well, so a caller cannot tell from the reply; the
    // warning in the log is what shows it.
    EXPECT_EQ(command(CMD_SET_SPLIT_NUM, {{"SplitNum", row.splitNum}}).value("Result").toInt(-1),
              0);
    EXPECT_EQ(tileChannels(shownTiles()), range(0, row.tiles));
    if (row.warning) {
        EXPECT_EQ(logCount(row.warning), 1);
    }
    std::map<unsigned, unsigned> want = subMasks(range(0, row.tiles));
    // Overrides the one mask that differs between rows. For the single view the map is then {0:
    // 1}, which also requires that the other 15 streams are off.
    want[0] = row.firstMask;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
    EXPECT_TRUE(waitPictures());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LiveSplit,
    ::testing::Values(split_row{"Four", 4, 4, 2, nullptr}, split_row{"Six", 6, 6, 2, nullptr},
                      split_row{"Nine", 9, 9, 2, nullptr},
                      split_row{"OneTakesTheMainStream", 1, 1, 1, nullptr},
                      split_row{"ThirtySixAboveTheTiles", 36, 16, 2, "Invalid split num 36."},
                      split_row{"FiveUnsupported", 5, 16, 2, "Invalid split num 5."}),
    [](const auto &info) { return std::string(info.param.name); });

struct page_row
{
    const char *name;
    int splitNum;
    std::vector<int> commands;
    // The other channels follow from it, since every row here shows a full page: 12 with four
    // tiles means 12 to 15.
    int first; // first channel shown afterwards
};

class LivePaging : public LiveView, public ::testing::WithParamInterface<page_row>
{
};

TEST_P(LivePaging, PagesThroughTheChannels)
{
    const page_row &row = GetParam();
    startWith(row.splitNum);
    for (int c : row.commands)
        EXPECT_EQ(command(c).value("Result").toInt(-1), 0);
    EXPECT_EQ(tileChannels(shownTiles()), range(row.first, row.splitNum));
    EXPECT_TRUE(
        waitMasks([&](const auto &m) { return m == subMasks(range(row.first, row.splitNum)); }));
    EXPECT_TRUE(waitPictures());
}

// With 16 channels in four tiles the pages start at 0, 4, 8 and 12, so the fourth step forward is
// back at 0 and a step back from 0 lands on 12. Nine tiles do not divide 16: the second page would
// start at 9 with only seven channels left, so it starts at 16 - 9 = 7 and ends at channel 15.
INSTANTIATE_TEST_SUITE_P(
    Rows, LivePaging,
    ::testing::Values(page_row{"NextPage", 4, {CMD_NEXT_PAGE}, 4},
                      page_row{"NextWrapsToTheStart",
                               4,
                               {CMD_NEXT_PAGE, CMD_NEXT_PAGE, CMD_NEXT_PAGE, CMD_NEXT_PAGE},
                               0},
                      page_row{"PrevWrapsToTheLastPage", 4, {CMD_PREV_PAGE}, 12},
                      page_row{"NextAndBack", 4, {CMD_NEXT_PAGE, CMD_NEXT_PAGE, CMD_PREV_PAGE}, 4},
                      page_row{"NineNextEndsAtTheLastChannel", 9, {CMD_NEXT_PAGE}, 7}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LiveView, DoubleClickTogglesTheSingleView)
{
    startWith(4);
    QTest::mouseDClick(live->wnds()[2], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(tileChannels(shownTiles()), std::vector<int>{2});
    // Alone in the view, the channel changes from the sub stream to the main stream, so its mask
    // goes from 2 to 1 and the other three channels drop out.
    EXPECT_TRUE(waitMasks([](const auto &m) { return m == std::map<unsigned, unsigned>{{2, 1}}; }));
    EXPECT_TRUE(waitPictures());
    // The single view uses the first tile whatever channel it shows, so the way back is a double
    // click on tile 0, which now holds channel 2.
    QTest::mouseDClick(live->wnds()[0], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(tileChannels(shownTiles()), range(0, 4));
    EXPECT_TRUE(waitMasks([](const auto &m) { return m == subMasks(range(0, 4)); }));
    EXPECT_TRUE(waitPictures());
}

TEST_F(LiveView, LabelsFollowCommand209)
{
    startWith(16);
    ASSERT_GT(labelPixels(live->wnds()[0]), 0);
    command(CMD_SET_OSD_VISIBLE, {{"Visible", false}});
    for (VideoWnd *tile : shownTiles())
        EXPECT_EQ(labelPixels(tile), 0) << "tile " << tile->wndIdx();
    // A new layout must not bring the labels back: the setting belongs to the view and outlasts a
    // change of the tile count.
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 4}});
    for (VideoWnd *tile : shownTiles())
        EXPECT_EQ(labelPixels(tile), 0) << "tile " << tile->wndIdx();
    // Anything but a JSON boolean reads as false.
    command(CMD_SET_OSD_VISIBLE, {{"Visible", 1}});
    EXPECT_EQ(labelPixels(live->wnds()[0]), 0);
    command(CMD_SET_OSD_VISIBLE, {{"Visible", true}});
    EXPECT_GT(labelPixels(live->wnds()[0]), 0);
}

TEST_F(LiveView, ClickShowsTheToolbarUnderTheTile)
{
    startWith(4);
    VideoWnd *tile = live->wnds()[0];
    click(tile);
    EXPECT_EQ(live->focusedWndIdx(), 0);
    WndToolBar *bar = live->toolBar();
    ASSERT_TRUE(bar->isVisible());
    const QRect tileRect(tile->mapToGlobal(QPoint(0, 0)), tile->size());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the bar begins on the
    // first row below the tile.
    EXPECT_EQ(bar->pos().y(), tileRect.bottom() + 1);
    // Repeats the integer division used for centring. When the widths differ by an odd number the
    // result is rounded, so another way of centring could be off by one pixel.
    EXPECT_EQ(bar->pos().x(), tileRect.x() + (tileRect.width() - bar->width()) / 2);
    EXPECT_TRUE(bar->smartBtn->isVisible());
    EXPECT_TRUE(bar->talkingBtn->isVisible());
    EXPECT_TRUE(bar->ptzCtlBtn->isVisible());
}

TEST_F(LiveView, ToolbarStaysInsideTheModule)
{
    startWith(1);
    // One tile filling the module: the bar goes inside the tile near its
    // bottom, centred, never beyond the module's edges.
    click(live->wnds()[0]);
    WndToolBar *bar = live->toolBar();
    ASSERT_TRUE(bar->isVisible());
    const QRect module(live->mapToGlobal(QPoint(0, 0)), live->size());
    EXPECT_TRUE(module.contains(bar->geometry())) << "bar outside the module";
    live->resize(300, 720); // narrower than the bar
    QApplication::processEvents();
    // The second click makes the bar take its position anew for the resized module. As the bar is
    // wider than 300 pixels it cannot fit, and its left edge then has to sit on the module's left
    // edge.
    click(live->wnds()[0]);
    EXPECT_EQ(bar->pos().x(), live->mapToGlobal(QPoint(0, 0)).x());
}

TEST_F(LiveView, AudioAddsBitTwoToThatChannelOnly)
{
    startWith(4);
    ASSERT_TRUE(waitMasks([](const auto &m) { return m == subMasks(range(0, 4)); }));
    click(live->wnds()[1]);
    live->toolBar()->audioBtn->click();
    EXPECT_TRUE(live->toolBar()->audioBtn->isChecked());
    std::map<unsigned, unsigned> want = subMasks(range(0, 4));
    // The sub stream's 2 and the audio bit 4 make 6; the masks of the other three channels must
    // stay at 2.
    want[1] = 2 | 4;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
    // Audio on another tile moves it there.
    click(live->wnds()[3]);
    // The toolbar now stands for tile 3, which has no sound yet. The sound of channel 1 is still
    // on at this point and ends only when audio is switched on here.
    EXPECT_FALSE(live->toolBar()->audioBtn->isChecked());
    live->toolBar()->audioBtn->click();
    want[1] = 2;
    want[3] = 2 | 4;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
    // A click on the tile that has the sound turns it off altogether; it does not go back to
    // channel 1.
    live->toolBar()->audioBtn->click();
    EXPECT_TRUE(waitMasks([](const auto &m) { return m == subMasks(range(0, 4)); }));
}

TEST_F(LiveView, SmartAddsBitThreeToThatChannelOnly)
{
    startWith(4);
    click(live->wnds()[2]);
    live->toolBar()->smartBtn->click();
    EXPECT_TRUE(live->toolBar()->smartBtn->isChecked());
    std::map<unsigned, unsigned> want = subMasks(range(0, 4));
    // The analytics bit 8 is added to the stream bit, giving 10. Unlike a change of layout, this
    // leaves the choice of stream alone.
    want[2] = 2 | 8;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
    live->toolBar()->smartBtn->click();
    EXPECT_TRUE(waitMasks([](const auto &m) { return m == subMasks(range(0, 4)); }));
}

TEST_F(LiveView, ChannelWithoutPlayRightShowsNothingUntilRestored)
{
    startWith(4);
    ASSERT_TRUE(waitPictures());
    VideoWnd *tile = live->wnds()[3];
    QJsonObject rights = allRights(16);
    QJsonArray list = rights.value("ChnList").toArray();
    // Capture and PTZ rights stay granted, so the capture and PTZ buttons found disabled below can
    // only be so because of the missing play right.
    list[3] = QJsonObject{{"PlayAuth", false}, {"CaptureAuth", true}, {"PtzAuth", true}};
    rights["ChnList"] = list;
    setRights(rights);

    std::map<unsigned, unsigned> want = subMasks(range(0, 4));
    // The channel keeps its sub stream bit and gets the top bit on top of it, so it stays in the
    // map instead of disappearing from it.
    want[3] = 0x80000002u;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
    // Frames already on their way may still land; then none.
    QTest::qWait(500);
    const uint64_t before = framesIn(tile);
    const uint64_t otherBefore = framesIn(live->wnds()[0]);
    QTest::qWait(1000);
    EXPECT_EQ(framesIn(tile), before);
    // The neighbour must go on receiving frames; otherwise a recorder that had stopped sending
    // altogether would satisfy the check above too.
    EXPECT_GT(framesIn(live->wnds()[0]), otherBefore);

    click(tile);
    WndToolBar *bar = live->toolBar();
    EXPECT_FALSE(bar->smartBtn->isEnabled());
    EXPECT_FALSE(bar->audioBtn->isEnabled());
    EXPECT_FALSE(bar->captureBtn->isEnabled());
    EXPECT_FALSE(bar->ptzCtlBtn->isEnabled());
    // The actions check the right themselves too: neither changes a mask.
    EXPECT_EQ(live->streamMasks(), want);
    // Called directly because the disabled buttons would swallow a click, and so the check inside
    // the action would never be reached.
    live->toggleAudio();
    EXPECT_EQ(live->streamMasks(), want);
    EXPECT_FALSE(bar->audioBtn->isChecked());
    live->toggleSmart();
    EXPECT_EQ(live->streamMasks(), want);
    EXPECT_FALSE(bar->smartBtn->isChecked());
    // Compares what the recorder holds with what the view wants: the refused actions must not have
    // sent a mask either.
    EXPECT_EQ(recorderMasks(), want);

    setRights(allRights(16));
    // A shown toolbar follows the rights at once.
    EXPECT_TRUE(bar->audioBtn->isEnabled());
    EXPECT_TRUE(bar->captureBtn->isEnabled());
    EXPECT_TRUE(waitMasks([](const auto &m) { return m == subMasks(range(0, 4)); }));
    const uint64_t shown = framesDisplayed(tile);
    // Waits for more than five new pictures, so that a single late one does not count as the
    // channel being back.
    EXPECT_TRUE(waitEvents([&] { return framesDisplayed(tile) > shown + 5; }, 10000));
}

TEST_F(LiveView, RightsNoticeReachesTheViewWithoutTheShell)
{
    startWith(4);
    QJsonObject rights = allRights(16);
    QJsonArray list = rights.value("ChnList").toArray();
    // An entry without the capture and PTZ fields is enough here, since the test looks at the
    // stream masks alone.
    list[2] = QJsonObject{{"PlayAuth", false}};
    rights["ChnList"] = list;
    // What the shell's rights command does, without the shell.
    user_auth::set(rights);
    emit user_auth_notice::instance()->changed();
    std::map<unsigned, unsigned> want = subMasks(range(0, 4));
    want[2] = 0x80000002u;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
}

TEST_F(LiveView, LostPlayRightOfAnotherChannelKeepsTheSound)
{
    startWith(4);
    click(live->wnds()[1]);
    live->toolBar()->audioBtn->click();
    QJsonObject rights = allRights(16);
    QJsonArray list = rights.value("ChnList").toArray();
    list[2] = QJsonObject{{"PlayAuth", false}};
    rights["ChnList"] = list;
    setRights(rights);
    std::map<unsigned, unsigned> want = subMasks(range(0, 4));
    // Channel 1 keeps its audio bit while channel 2 gets the top bit: applying new rights must not
    // rebuild the masks from the layout alone.
    want[1] = 2 | 4;
    want[2] = 0x80000002u;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
    EXPECT_TRUE(live->toolBar()->audioBtn->isChecked());
}

TEST_F(LiveView, TalkThatCannotStartLeavesTheButtonUncheckedAndTheSoundOn)
{
    // A capture device that cannot open, whatever sound the machine has.
    const QByteArray file = qgetenv("LUMI_CAPTURE_FILE");
    const QByteArray device = qgetenv("LUMI_CAPTURE_DEVICE");
    qunsetenv("LUMI_CAPTURE_FILE");
    qputenv("LUMI_CAPTURE_DEVICE", "lumi_no_such_capture_device");
    // Runs on every way out of the test, including a failed ASSERT. A null array means the
    // variable was not set, so it is removed again instead of being left behind as an empty one.
    const auto restore = qScopeGuard([&] {
        file.isNull() ? qunsetenv("LUMI_CAPTURE_FILE") : qputenv("LUMI_CAPTURE_FILE", file);
        device.isNull() ? qunsetenv("LUMI_CAPTURE_DEVICE") : qputenv("LUMI_CAPTURE_DEVICE", device);
    });
    startWith(4);
    click(live->wnds()[1]);
    WndToolBar *bar = live->toolBar();
    bar->audioBtn->click();
    bar->talkingBtn->click();
    EXPECT_FALSE(bar->talkingBtn->isChecked());
    EXPECT_EQ(QToolTip::text(), QString("开启语音对讲失败"));
    // The failed attempt must leave the sound as it was before the click, both on the button and
    // in the mask checked below.
    EXPECT_TRUE(bar->audioBtn->isChecked());
    std::map<unsigned, unsigned> want = subMasks(range(0, 4));
    want[1] = 2 | 4;
    EXPECT_TRUE(waitMasks([&](const auto &m) { return m == want; }));
}

TEST_F(LiveView, PtzClickLogsThatItIsNotAvailable)
{
    startWith(4);
    click(live->wnds()[0]);
    // The button is enabled because the right is there. No dialog runner is set in this fixture,
    // so the click has nothing to open and only writes the log line.
    EXPECT_TRUE(live->toolBar()->ptzCtlBtn->isEnabled());
    live->toolBar()->ptzCtlBtn->click();
    EXPECT_EQ(logCount("PTZ control not available."), 1);
}

namespace {

// Notes whether the snapshot file existed when a tooltip first showed.
class tip_watch : public QObject
{
public:
    explicit tip_watch(QString folder) : m_folder(std::move(folder))
    {
        // A filter on the application sees the events of all its objects, which is needed because
        // the tooltip's label is created by Qt and cannot be reached from here.
        qApp->installEventFilter(this);
    }
    ~tip_watch() override { qApp->removeEventFilter(this); }

    bool shown = false;
    QString text;
    // Names of the jpeg files present at that moment; a file that was still empty has "empty:" put
    // before its name.
    QStringList filesAtShow;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The label's class is private to Qt, so it is recognised by its name. Only the first
        // showing counts: a later one would overwrite the list with files written in the meantime.
        if (!shown && event->type() == QEvent::Show && watched->inherits("QTipLabel")) {
            shown = true;
            text = QToolTip::text();
            filesAtShow = QDir(m_folder).entryList({"*.jpg"}, QDir::Files);
            for (QString &f : filesAtShow) {
                if (QFileInfo(m_folder + "/" + f).size() == 0)
                    f.prepend("empty:");
            }
        }
        // Lets the event go on to its receiver, so the tooltip behaves as it would without the
        // watch.
        return false;
    }

private:
    QString m_folder;
};

} // namespace

TEST_F(LiveView, SnapshotWritesTheJpegBeforeTheSuccessText)
{
    startWith(4);
    ASSERT_TRUE(waitPictures());
    // The folder carries the channel number counted from one: tile 2 shows channel 2, which is
    // CH03.
    const QString folder = user_config::instance()->picture_path() + "/CH03";
    // Cleared first, because the test expects exactly one file and one left by an earlier run
    // would be counted as well.
    QDir(folder).removeRecursively();
    click(live->wnds()[2]);
    tip_watch watch(folder);
    live->toolBar()->captureBtn->click();
    ASSERT_TRUE(waitEvents([&] { return watch.shown; }, 10000));
    EXPECT_EQ(watch.text, QString("抓图成功"));
    ASSERT_EQ(watch.filesAtShow.size(), 1);
    EXPECT_FALSE(watch.filesAtShow[0].startsWith("empty:"));
    const QImage jpeg(folder + "/" + watch.filesAtShow[0]);
    // An unreadable file would give a null image of size 0 x 0, so this also proves that the jpeg
    // was complete enough to decode.
    EXPECT_EQ(jpeg.size(), QSize(320, 180));
    QDir(folder).removeRecursively();
}

TEST_F(LiveView, WheelZoomHidesAnalyticsUntilCancelled)
{
    startWith(4);
    ASSERT_TRUE(waitPictures());
    VideoWnd *tile = live->wnds()[0];
    click(tile);
    WndToolBar *bar = live->toolBar();
    bar->smartBtn->click();
    ASSERT_TRUE(tile->smartDrawer()->isStarted());
    EXPECT_FALSE(bar->cancelZoomBtn->isVisible());

    const QPoint centre(tile->width() / 2, tile->height() / 2);
    // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user. The
    // centre is given both in tile and in screen coordinates, as the event requires.
    QWheelEvent wheel(centre, tile->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tile, &wheel);
    ASSERT_TRUE(tile->isZoomed());
    EXPECT_TRUE(bar->cancelZoomBtn->isVisible());
    // Only the drawing stops while zoomed. The request for analytics is kept, which is why
    // cancelling the zoom starts the drawer again without another click on the button.
    EXPECT_FALSE(tile->smartDrawer()->isStarted());

    bar->cancelZoomBtn->click();
    EXPECT_FALSE(tile->isZoomed());
    EXPECT_FALSE(bar->cancelZoomBtn->isVisible());
    EXPECT_TRUE(tile->smartDrawer()->isStarted());
}

// What can take the live view away while its PTZ dialog is open.
struct ptz_gone_row
{
    const char *name;
    // Gets the owning pointer itself, not the widget, so that a row can delete the view and leave
    // the fixture's pointer empty.
    std::function<void(std::unique_ptr<LiveWidget> &)> takeAway;
    // False when the row deletes the view; the fixture's pointer is then null and must not be used
    // any more.
    bool viewRemains;
};

void PrintTo(const ptz_gone_row &row, std::ostream *os)
{
    *os << row.name;
}

class LivePtzDialog : public LiveView, public ::testing::WithParamInterface<ptz_gone_row>
{
protected:
    void SetUp() override
    {
        LiveView::SetUp();
        // Stands in for the real dialog. It is shown, not run with exec(), so control returns to
        // the test, and it deletes itself on closing, so the view must not keep a plain pointer to
        // it.
        LiveWidget::setPtzDialogRunner([](int, int, QWidget *parent) -> QDialog * {
            auto *d = new QDialog(parent);
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->setWindowModality(Qt::ApplicationModal);
            d->show();
            return d;
        });
    }
    void TearDown() override
    {
        // The runner is static and outlives the view, so without this reset the tests that follow
        // would open this dialog too.
        LiveWidget::setPtzDialogRunner(nullptr);
        LiveView::TearDown();
    }
};

TEST_P(LivePtzDialog, IsClosedWhenItsViewGoes)
{
    startWith(4);
    click(live->wnds()[0]);
    ASSERT_TRUE(live->toolBar()->ptzCtlBtn->isEnabled());
    // The click returns with the dialog open: no nested loop runs it.
    live->toolBar()->ptzCtlBtn->click();
    // A QPointer turns null when the dialog is destroyed, which is how the test below tells a
    // deleted dialog from one that is merely hidden.
    QPointer<QDialog> dialog = live->ptzDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // A second click keeps the one dialog.
    live->toolBar()->ptzCtlBtn->click();
    EXPECT_EQ(live->ptzDialog(), dialog.data());

    GetParam().takeAway(live);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isNull());
    if (GetParam().viewRemains) {
        EXPECT_EQ(live->ptzDialog(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LivePtzDialog,
    ::testing::Values(
        // A logout deletes the module.
        ptz_gone_row{"ViewDeleted", [](std::unique_ptr<LiveWidget> &v) { v.reset(); }, false},
        // A Hide or a module change hides the view.
        ptz_gone_row{"ViewHidden", [](std::unique_ptr<LiveWidget> &v) { v->hide(); }, true},
        ptz_gone_row{"DialogClosedByItself",
                     [](std::unique_ptr<LiveWidget> &v) {
                         v->ptzDialog()->close();
                         QApplication::processEvents();
                         // Closing only schedules the deletion, and processEvents() called outside
                         // an event loop leaves deferred deletes waiting. Sending them here makes
                         // the dialog really go.
                         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                     },
                     true}),
    [](const auto &info) { return std::string(info.param.name); });

// Frames the view cannot place come with every frame: their line is written
// once a second, with the count left out.
TEST_F(LiveView, FramesOfAnUnknownChannelGiveOneLineASecond)
{
    startWith(4);
    kuvo_frame_hdr frame{};
    // With the start code set the header is recognisable as a frame, so it is channel 99 that the
    // frame is turned away for.
    frame.start_code = KUVO_FRAME_STARTCODE;
    // Lines written while starting must not count; only those from the loop below are measured.
    clearLog();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 300; ++i)
        LiveWidget::onFrame(&frame, 99, FLINK_STREAM_SUB, live.get());
    const int seconds = int(timer.elapsed() / 1000);
    const int lines = logCount("Invalid chn[99].");
    EXPECT_GE(lines, 1);
    // One line may come at the start and one after each full second: a loop of 2.3 seconds gives 2
    // + 1 = 3 at most, one of 0.4 seconds exactly one.
    EXPECT_LE(lines, seconds + 1);
}
