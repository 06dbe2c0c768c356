#pragma once

#include <client/common/module_command.h>
#include <client/device/flink_types.h>
#include <recorder_runner.h>

#include <QEvent>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ConfigWidget;
class PluginModule;
struct module_descriptor;

namespace panel_test {

// The factory rows of the panels.
std::vector<const module_descriptor *> panelModules();

bool waitEvents(const std::function<bool()> &cond, int timeout_ms);

// Log lines of every thread, captured from Qt's message functions.
void installLogCapture();
int logCount(const QString &text);
void clearLog();

// One module of a given type over a stand-in recorder with 16 channels in
// the test's process, every right granted; its panel 640 x 360 inside a
// shown top-level window.
class panel_test_base : public ::testing::Test
{
protected:
    void TearDown() override;

    void startRecorder(int channels = 16);
    void setLoginChannels(int channels);
    // The module of a type from the panels' factory rows, or from the rows
    // given.
    void createModule(int type);
    void createModule(int type, const std::vector<const module_descriptor *> &table);
    // Deletes the window with the module, as a logout does.
    void destroyModule();

    QJsonObject command(int code, const QJsonObject &data = {});
    QJsonObject startOn(int chn) { return command(CMD_START, QJsonObject{{"Channel", chn}}); }
    QJsonObject config() { return command(CMD_GET_CONFIG).value("Data").toObject(); }

    // Mouse input on the preview tile, in panel pixels, carrying the held
    // buttons as a real pointer does.
    void press(const QPoint &p, Qt::MouseButton button);
    void moveTo(const QPoint &p, Qt::MouseButtons held);
    void release(const QPoint &p, Qt::MouseButton button);
    // Mouse input straight to a widget, in its own coordinates.
    static void sendToWidget(QWidget *target, QEvent::Type type, const QPoint &local,
                             Qt::MouseButton button, Qt::MouseButtons held);
    void drag(const QPoint &from, const QPoint &to, Qt::MouseButton button);

    // Stream mask per channel the recorder was last asked for, over all
    // sessions (a stopped session carries none).
    std::map<unsigned, unsigned> recorderMasks() const;
    bool waitMasks(const std::map<unsigned, unsigned> &want, int timeout_ms = 10000);
    int recorderStops() const;

    void setRights(const QJsonObject &rights);
    static QJsonObject allRights(int channels);

    int mType = -1;
    QSize panelSize = QSize(640, 360);
    recorder_runner recorder;
    std::unique_ptr<QWidget> window;
    PluginModule *module = nullptr;
    ConfigWidget *panel = nullptr;
};

} // namespace panel_test
