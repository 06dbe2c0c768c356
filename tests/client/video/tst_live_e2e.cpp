// End to end, as a new user sees it: Chromium under an X server of the
// test's own opens a page that starts a client through the service, logs in
// to the stand-in recorder (a program of its own, stream and API side) and
// starts the live view; the rest goes through the service, and what shows is
// read back from grabs of the root window.
#include "e2e_browser_session.h"
#include "e2e_desktop.h"

#include <client/video/WndToolBar.h>
#include <client/widgets/PushButton.h>

#include <support/test_support.h>

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QThread>

using namespace e2e_test;

namespace {

// Where the capture button sits in a toolbar with the live view's buttons
// for this login: PTZ, analytics, capture and sound.
QPoint captureButtonCenter()
{
    WndToolBar model(nullptr);
    model.cancelZoomBtn->setVisible(false);
    model.talkingBtn->setVisible(false);
    model.driveAwayBtn->setVisible(false);
    model.ptzCtlBtn->setVisible(true);
    model.smartBtn->setVisible(true);
    model.captureBtn->setVisible(true);
    model.audioBtn->setVisible(true);
    model.layout()->setGeometry(QRect(QPoint(0, 0), model.size()));
    return model.captureBtn->geometry().center();
}

class LiveEndToEnd : public browser_session_test
{
protected:
    QString pageName() const override { return "e2e_live.html"; }
    QStringList pageFiles() const override { return {"e2e_client.js"}; }

    void SetUp() override
    {
        browser_session_test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(pageResult, 0);
    }

    QJsonObject live(int code, const QJsonObject &data = {}) { return command(code, 0, data); }
};

} // namespace

TEST_F(LiveEndToEnd, PageStartsTheLiveViewAndTheServiceDrivesIt)
{
    ASSERT_TRUE(showsChannels(channelRange(0, 16))) << codesText(lastCodes);

    struct
    {
        int splitNum;
        std::vector<int> channels;
    } layouts[] = {{4, channelRange(0, 4)},
                   {6, channelRange(0, 6)},
                   {9, channelRange(0, 9)},
                   {1, {0}},
                   {36, {0}}}; // refused: the layout stays
    for (const auto &l : layouts) {
        EXPECT_EQ(live(200, {{"SplitNum", l.splitNum}}).value("Result").toInt(-9), 0);
        EXPECT_TRUE(showsChannels(l.channels)) << l.splitNum << ": " << codesText(lastCodes);
    }

    live(200, {{"SplitNum", 4}});
    live(201);
    EXPECT_TRUE(showsChannels(channelRange(4, 4))) << codesText(lastCodes);
    live(202);
    live(202);
    EXPECT_TRUE(showsChannels(channelRange(12, 4))) << codesText(lastCodes);
    live(201);
    EXPECT_TRUE(showsChannels(channelRange(0, 4))) << codesText(lastCodes);

    // The labels go; the pictures stay (the labels themselves are checked
    // on the offscreen platform: the clips' red bars look alike).
    EXPECT_EQ(live(209, {{"Visible", false}}).value("Result").toInt(-9), 0);
    EXPECT_TRUE(showsChannels(channelRange(0, 4))) << codesText(lastCodes);

    // A double click on the second tile shows it alone, another one brings
    // the four back.
    const QRect w = clientWindow(x.display());
    const QString px = QString::number(w.x() + w.width() * 3 / 4);
    const QString py = QString::number(w.y() + w.height() / 4);
    const QProcessEnvironment env = displayEnv(x.display());
    test_support::run("xdotool", {"mousemove", px, py}, 10000, env);
    // On a loaded machine the two clicks may reach the X server further apart
    // than a double click allows (they then only select the tile): the user
    // would click again, and so does the test, up to three times.
    const auto doubleClickShows = [&](const std::vector<int> &channels) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QThread::msleep(500);
            test_support::run("xdotool", {"click", "--repeat", "2", "--delay", "100", "1"}, 10000,
                              env);
            if (showsChannels(channels, 8000))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(doubleClickShows({1}))
        << codesText(lastCodes) << " four: " << codesText(cellCodes(window(), channelRange(0, 4)));
    EXPECT_TRUE(doubleClickShows(channelRange(0, 4))) << codesText(lastCodes);

    // A click on the first tile shows the toolbar under it, and its capture
    // button writes a snapshot of the tile's channel.
    QThread::msleep(700);
    test_support::run("xdotool",
                      {"mousemove", QString::number(w.x() + w.width() / 4),
                       QString::number(w.y() + w.height() / 4), "click", "1"},
                      10000, env);
    QRect bar;
    ASSERT_TRUE(waitAlive(
        [&] {
            for (const QRect &r : clientWindows(x.display()))
                if (r.size() == QSize(400, 50))
                    bar = r;
            return !bar.isEmpty();
        },
        5000));
    EXPECT_EQ(bar.topLeft(), QPoint(w.x() + (w.width() / 2 - 400) / 2, w.y() + w.height() / 2));
    const QPoint capture = bar.topLeft() + captureButtonCenter();
    test_support::run(
        "xdotool",
        {"mousemove", QString::number(capture.x()), QString::number(capture.y()), "click", "1"},
        10000, env);
    const QDir folder(install->binDir() + "/picture/CH01");
    QImage snapshot;
    EXPECT_TRUE(waitAlive(
        [&] {
            for (const QFileInfo &f : folder.entryInfoList({"*.jpg"}, QDir::Files))
                if (snapshot.load(f.filePath(), "JPEG"))
                    return true;
            return false;
        },
        10000))
        << folder.path().toStdString();
    EXPECT_FALSE(snapshot.isNull());

    EXPECT_EQ(live(101).value("Result").toInt(-9), 0);
}
