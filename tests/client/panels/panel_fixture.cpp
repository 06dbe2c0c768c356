/*
 * Runs one panel in the test's own process against a recorder started by the fixture. A test calls
 * startRecorder, then createModule, and from there sends commands and mouse events to the panel.
 * What the client asked of the recorder is read back from the recorder's journal, and its log from
 * a capture shared by the whole process. The login, the rights and the module table are shared as
 * well, so they are set again for each test.
 */
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/device_login.h>
#include <client/common/module_factory.h>
#include <client/common/user_auth.h>
#include <client/device/flink_message.h>
#include <client/panels/ConfigWidget.h>
#include <client/video/VideoWnd.h>

#include <client/panels/AbsentWidget.h>
#include <client/panels/EncodeWidget.h>
#include <client/panels/HumanoidWidget.h>
#include <client/panels/InvasionWidget.h>
#include <client/panels/LensWidget.h>
#include <client/panels/MdWidget.h>
#include <client/panels/MosaicWidget.h>
#include <client/panels/MultiOsdWidget.h>
#include <client/panels/OsdWidget.h>
#include <client/panels/PlateWidget.h>
#include <client/panels/PvpWidget.h>
#include <client/panels/RetrogradeWidget.h>
#include <client/panels/ScanCodeWidget.h>
#include <client/panels/StayWidget.h>
#include <client/panels/VHideWidget.h>
#include <client/panels/VLostWidget.h>
#include <client/panels/ViolationWidget.h>
#include <client/panels/VirtualLineWidget.h>
#include <support/message_capture.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMouseEvent>
#include <QThread>

namespace panel_test {

// The table that createModule uses when it is given none. A panel type that is absent here ends
// such a test with "no module of type".
std::vector<const module_descriptor *> panelModules()
{
    return {&kEncodeModule,     &kLensModule,       &kMosaicModule,   &kMdModule,
            &kHumanoidModule,   &kOsdModule,        &kMultiOsdModule, &kVLostModule,
            &kVHideModule,      &kScanCodeModule,   &kAbsentModule,   &kStayModule,
            &kInvasionModule,   &kViolationModule,  &kPvpModule,      &kPlateModule,
            &kRetrogradeModule, &kVirtualLineModule};
}

// Runs the event loop on the calling thread while it waits, so timers, queued signals and layouts
// make progress. The condition is tested first: if it already holds, no event is processed. The
// short sleep keeps the wait from using a whole core.
bool waitEvents(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void installLogCapture()
{
    // Never destroyed: a stream thread may still log while the program ends.
    test_support::message_capture::process_wide();
}

int logCount(const QString &text)
{
    // Counts from the last clearLog, which startRecorder calls, so the messages of earlier tests
    // do not add up.
    return test_support::message_capture::process_wide().count(text);
}

void clearLog()
{
    test_support::message_capture::process_wide().clear();
}

void panel_test_base::startRecorder(int channels)
{
    // The capture is in place before the recorder starts, so messages from its start are counted
    // too.
    installLogCapture();
    clearLog();
    recorder_options o;
    // The system picks a free port; setLoginChannels reads it back, which is why the recorder has
    // to be running by then.
    o.port = 0;
    o.channels = channels;
    o.media_dir = LUMI_RECORDER_MEDIA_DIR;
    QString error;
    ASSERT_TRUE(recorder.start(o, &error)) << error.toStdString();
    setLoginChannels(channels);
    setRights(allRights(channels));
}

void panel_test_base::setLoginChannels(int channels)
{
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = recorder.port();
    login.HttpPort = 1; // no API here: its calls fail at once
    login.ChnNum = channels;
    login.LiveNum = channels;
    device_login::set(login);
}

void panel_test_base::createModule(int type)
{
    createModule(type, panelModules());
}

void panel_test_base::createModule(int type, const std::vector<const module_descriptor *> &table)
{
    mType = type;
    // The table is replaced for the whole process and stays until the next call, so it is set
    // before find looks up the type.
    module_factory::set_table(table);
    const module_descriptor *row = module_factory::find(type);
    ASSERT_NE(row, nullptr) << "no module of type " << type;
    window.reset(new QWidget);
    auto *layout = new QHBoxLayout(window.get());
    // Without margins the panel fills the window, so resizing the window to panelSize gives the
    // panel exactly that size.
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *widget = nullptr;
    module = row->create(type, &widget);
    ASSERT_NE(widget, nullptr);
    panel = qobject_cast<ConfigWidget *>(widget);
    ASSERT_NE(panel, nullptr);
    layout->addWidget(widget);
    window->resize(panelSize);
    window->show();
    // The layout takes effect through events after show, and mouse positions in the tests count on
    // the final size.
    ASSERT_TRUE(waitEvents([&] { return panel->size() == panelSize; }, 5000));
}

void panel_test_base::destroyModule()
{
    // The window owns the panel; hiding it first stops a running preview.
    if (window)
        window->hide();
    window.reset();
    // The panel went with its window. setRights tests this pointer, so it must not be left
    // dangling.
    panel = nullptr;
    module = nullptr;
}

void panel_test_base::TearDown()
{
    // The panel goes first, so that a running preview can end while the recorder is still there to
    // hear of it.
    destroyModule();
    recorder.stop();
}

QJsonObject panel_test_base::command(int code, const QJsonObject &data)
{
    return module->handleRequest(QJsonObject{{"Module", mType}, {"Command", code}, {"Data", data}});
}

namespace {

// Positions are given in the parent's coordinates and converted, so a test need not know where the
// video window lies. With the target at (10, 20) in its parent, (50, 60) becomes (40, 40).
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &panelPos, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QWidget *parent = target->parentWidget();
    const QPoint local = parent ? target->mapFrom(parent, panelPos) : panelPos;
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Unlike sendMouse, this takes the position in the target's own coordinates and converts nothing.
void panel_test_base::sendToWidget(QWidget *target, QEvent::Type type, const QPoint &local,
                                   Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void panel_test_base::press(const QPoint &p, Qt::MouseButton button)
{
    // Qt counts the pressed button among those held during a press, but no longer during its
    // release; a move names no button of its own and only reports what is held.
    sendMouse(panel->videoWnd(), QEvent::MouseButtonPress, p, button, button);
}

void panel_test_base::moveTo(const QPoint &p, Qt::MouseButtons held)
{
    sendMouse(panel->videoWnd(), QEvent::MouseMove, p, Qt::NoButton, held);
}

void panel_test_base::release(const QPoint &p, Qt::MouseButton button)
{
    sendMouse(panel->videoWnd(), QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}

void panel_test_base::drag(const QPoint &from, const QPoint &to, Qt::MouseButton button)
{
    press(from, button);
    const int steps = 4;
    // Multiplying before dividing makes the fourth move end exactly on the target. From (0, 0) to
    // (100, 40) the moves are (25, 10), (50, 20), (75, 30) and (100, 40).
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * i / steps, button);
    release(to, button);
}

// Replays the journal from its start to find which streams are requested now. Each session keeps
// its latest stream setting until it stops or closes, and the result maps channels to their masks
// over the sessions that are left.
std::map<unsigned, unsigned> panel_test_base::recorderMasks() const
{
    std::map<int, std::map<unsigned, unsigned>> bySession;
    for (const recorder_event &e : recorder.server()->journal()) {
        if (e.kind == recorder_event::CLOSED) {
            bySession.erase(e.session);
            continue;
        }
        if (e.kind != recorder_event::MESSAGE)
            continue;
        if (e.command == FLINK_CMD_STOP) {
            bySession.erase(e.session);
        } else if (e.command == FLINK_CMD_SET_STREAMS) {
            std::map<unsigned, unsigned> &m = bySession[e.session];
            // A stream setting replaces the one before it, so a channel missing from the new list
            // must not survive.
            m.clear();
            const QJsonArray list =
                e.message.value("Data").toObject().value("StreamConfig").toArray();
            for (const QJsonValue &v : list) {
                const QJsonObject o = v.toObject();
                // Read as a double because toInt gives 0 for a number beyond the int range, such
                // as a mask with bit 31 set.
                m[unsigned(o.value("Channel").toInt())] =
                    unsigned(o.value("StreamMask").toDouble());
            }
        }
    }
    std::map<unsigned, unsigned> all;
    for (const auto &s : bySession)
        for (const auto &c : s.second)
            all[c.first] = c.second;
    return all;
}

bool panel_test_base::waitMasks(const std::map<unsigned, unsigned> &want, int timeout_ms)
{
    // The maps must match exactly: an extra channel keeps the wait going, and a channel with mask
    // 0 is not the same as no channel.
    return waitEvents([&] { return recorderMasks() == want; }, timeout_ms);
}

int panel_test_base::recorderStops() const
{
    int n = 0;
    // Counts stop messages only; a session that closes without one does not add to the number.
    for (const recorder_event &e : recorder.server()->journal())
        n += e.kind == recorder_event::MESSAGE && e.command == FLINK_CMD_STOP ? 1 : 0;
    return n;
}

QJsonObject panel_test_base::allRights(int channels)
{
    QJsonArray list;
    for (int i = 0; i < channels; ++i)
        list.append(QJsonObject{{"PlayAuth", true}, {"CaptureAuth", true}, {"PtzAuth", true}});
    return QJsonObject{{"TalkAuth", true}, {"ChnList", list}};
}

void panel_test_base::setRights(const QJsonObject &rights)
{
    // The rights are stored before the panel is told to refresh. With no panel yet, as in
    // startRecorder, they are only stored.
    user_auth::set(rights);
    if (panel)
        panel->refreshPlayAuth();
}

} // namespace panel_test
