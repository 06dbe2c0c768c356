// End to end, as a new user sees it: Chromium under an X server of the
// test's own opens a page that starts a client through the service, logs in
// to the stand-in recorder (a program of its own, stream and API side) and
// starts the live view; the rest goes through the service, and what shows is
// read back from grabs of the root window.
#include "e2e_browser_session.h"
#include "e2e_desktop.h"

#include <support/test_support.h>

#include <QThread>

using namespace e2e_test;

namespace {

class LiveEndToEnd : public browser_session_test
{
protected:
    QString pageName() const override { return "e2e_live.html"; }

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
    QThread::msleep(500);
    test_support::run("xdotool", {"click", "--repeat", "2", "--delay", "100", "1"}, 10000, env);
    EXPECT_TRUE(showsChannels({1}))
        << codesText(lastCodes) << " four: " << codesText(cellCodes(window(), channelRange(0, 4)));
    QThread::msleep(500);
    test_support::run("xdotool", {"click", "--repeat", "2", "--delay", "100", "1"}, 10000, env);
    EXPECT_TRUE(showsChannels(channelRange(0, 4))) << codesText(lastCodes);

    EXPECT_EQ(live(101).value("Result").toInt(-9), 0);
}
