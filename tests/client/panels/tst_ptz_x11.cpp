// The PTZ dialog as a new user reaches it, under a private Xvfb: the page's
// command starts the live view over the stand-in recorder (stream and API
// side), and a real pointer opens the dialog from the tile's toolbar, holds
// a direction, expands the dialog and sets a preset.
#include "live_fixture.h"

#include <client/app/MainWidget.h>
#include <client/common/device_login.h>
#include <client/device/slink.h>
#include <client/panels/PtzAdvancedWidget.h>
#include <client/panels/PtzBaseWidget.h>
#include <client/panels/PtzControlWidget.h>
#include <client/panels/PtzPresetWidget.h>
#include <client/panels/ptz_dialog_runner.h>
#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <client/video/WndToolBar.h>
#include <client/video/modal_dialogs.h>
#include <client/widgets/LineEdit.h>
#include <client/widgets/PushButton.h>

#include <recorder_api_server.h>
#include <recorder_api_thread.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace live_test;

namespace {

QStringList at(const QWidget *w)
{
    const QPoint p = w->mapToGlobal(w->rect().center());
    return {"mousemove", QString::number(p.x()), QString::number(p.y())};
}

// xdotool runs without blocking the event loop, since the dialog runs its
// own modal loop while the pointer works on it.
class pointer
{
public:
    ~pointer()
    {
        if (mProc && mProc->state() != QProcess::NotRunning) {
            mProc->kill();
            mProc->waitForFinished(2000);
        }
    }
    void run(const QStringList &args)
    {
        mProc.reset(new QProcess);
        mProc->start("xdotool", args);
    }
    bool idle() const { return !mProc || mProc->state() == QProcess::NotRunning; }
    bool ok() const
    {
        return idle() && mProc && mProc->exitStatus() == QProcess::NormalExit &&
               mProc->exitCode() == 0;
    }

private:
    std::unique_ptr<QProcess> mProc;
};

class PtzX11 : public live_view_test
{
protected:
    void SetUp() override
    {
        recorder_api_options o;
        o.channels = 16;
        ASSERT_TRUE(mApi.start(o));
        LiveWidget::setPtzDialogRunner(&runPtzDialog);
        live_view_test::SetUp();
        live->move(100, 0);
        ASSERT_TRUE(slink::instance()->poll_once());
    }
    void TearDown() override
    {
        closeModalDialogs();
        live_view_test::TearDown();
        LiveWidget::setPtzDialogRunner(nullptr);
    }
    void adjustLogin(device_login_info &login) const override
    {
        login.HttpPort = mApi.port();
        login.UserName = "admin";
        login.Password = "admin";
    }
    QJsonObject channelState(int chn) const
    {
        return mApi.server()->state().value("Channels").toArray().at(chn).toObject();
    }
    QJsonObject presetMap(int chn) const
    {
        QJsonObject m;
        for (const QJsonValue &v : channelState(chn).value("PresetList").toArray())
            m.insert(QString::number(v.toObject().value("No").toInt()), v.toObject().value("Name"));
        return m;
    }
    QVector<api_request_record> controls() const
    {
        QVector<api_request_record> out;
        for (const api_request_record &r : mApi.server()->requests())
            if (r.status != 401 && r.page == "frmPTZControl")
                out << r;
        return out;
    }

    recorder_api_thread mApi;
};

TEST_F(PtzX11, PointerMovesStopsAndSetsAPreset)
{
    ASSERT_EQ(command(CMD_START).value("Result").toInt(), 0);
    VideoWnd *tile = live->wnds()[0];
    ASSERT_TRUE(waitEvents([&] { return framesDisplayed(tile) > 0; }, 15000)) << "no picture";
    pointer xdo;
    xdo.run(at(tile) << "click"
                     << "1");
    WndToolBar *bar = live->toolBar();
    ASSERT_TRUE(waitEvents(
        [&] { return xdo.idle() && bar->isVisible() && bar->ptzCtlBtn->isEnabled(); }, 10000))
        << "no toolbar with PTZ on the tile";
    ASSERT_TRUE(xdo.ok());
    QTest::qWait(300);

    // Each step runs on every tick, in whichever loop runs, until it is done.
    PtzControlWidget *dialog = nullptr;
    bool moveSeen = false;
    auto presets = [&] { return dialog->advancedWidget()->presetWidget(); };
    // One xdotool run per action: "type" takes every word after it.
    bool started = false;
    auto act = [&](const QStringList &args) {
        if (!started) {
            xdo.run(args);
            started = true;
            return false;
        }
        if (!xdo.idle())
            return false;
        started = false;
        return true;
    };
    auto click = [&](QWidget *w) {
        return act(at(w) << "click"
                         << "1");
    };
    auto settled = [&] {
        // The window manager-less server maps and moves windows a little later.
        QTest::qWait(500);
        return true;
    };
    std::vector<std::pair<const char *, std::function<bool()>>> steps = {
        {"click ptzCtlBtn", [&] { return click(bar->ptzCtlBtn); }},
        {"dialog opens",
         [&] {
             dialog = qobject_cast<PtzControlWidget *>(QApplication::activeModalWidget());
             return dialog && dialog->isVisible() && dialog->width() == 500;
         }},
        {"dialog shown", settled},
        {"press btnTurnLeft",
         [&] {
             return act(at(dialog->baseWidget()->findChild<QPushButton *>("btnTurnLeft"))
                        << "mousedown"
                        << "1");
         }},
        {"moving left",
         [&] {
             moveSeen = channelState(0).value("PtzMoving").toInt() == 23;
             return moveSeen;
         }},
        {"release",
         [&] {
             return act({"sleep", "0.3", "mouseup", "1"});
         }},
        {"stopped",
         [&] { return controls().size() >= 2 && channelState(0).value("PtzMoving").toInt() == 0; }},
        {"unfold", [&] { return click(dialog->baseWidget()->detailBtn()); }},
        {"expanded", [&] { return dialog->width() == 1300 && presets()->isVisible(); }},
        {"expanded shown", settled},
        {"number",
         [&] {
             return act(at(presets()->numberEdit()) << "click"
                                                    << "1"
                                                    << "type"
                                                    << "5");
         }},
        {"name",
         [&] {
             return act(at(presets()->nameEdit()) << "click"
                                                  << "1"
                                                  << "type"
                                                  << "Door");
         }},
        {"set", [&] { return click(presets()->setBtn()); }},
        {"preset stored",
         [&] {
             return presetMap(0) == QJsonObject{{"5", "Door"}};
         }},
        // The recorder has the preset before the client has its answer: the
        // client still waits for it (and then for the list) in a loop of its
        // own, where this ticker runs too. Closing there would delete the
        // dialog under the waiting call.
        {"list shown",
         [&] {
             QTableWidgetItem *first = presets()->table()->item(0, 0);
             return first && first->text() == "5";
         }},
        {"close",
         [&] {
             closeModalDialogs();
             return true;
         }},
    };
    size_t step = 0;
    bool running = false;
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (running || step >= steps.size())
            return;
        if (clock.elapsed() > 40000) {
            ticker.stop();
            timedOut = true;
            closeModalDialogs();
            return;
        }
        // A step may wait in an event loop of its own: no re-entry.
        running = true;
        if (steps[step].second())
            ++step;
        running = false;
    });
    ticker.start(20);
    waitEvents([&] { return timedOut || step >= steps.size(); }, 50000);
    const bool done = step >= steps.size();
    ticker.stop();
    ASSERT_TRUE(done) << "stopped at: " << (step < steps.size() ? steps[step].first : "end");

    EXPECT_TRUE(moveSeen);
    const auto sent = controls();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].data.value("Cmd").toInt(), 23);
    EXPECT_EQ(sent[0].data.value("IsStop").toInt(), 0);
    EXPECT_EQ(sent[1].data.value("Cmd").toInt(), 23);
    EXPECT_EQ(sent[1].data.value("IsStop").toInt(), 1);
    EXPECT_EQ(sent[0].ch, 1);
    EXPECT_EQ(channelState(0).value("PtzMoving").toInt(), 0);
    EXPECT_EQ(presetMap(0), (QJsonObject{{"5", "Door"}}));
}

} // namespace
