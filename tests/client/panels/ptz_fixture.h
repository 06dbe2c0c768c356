/*
 * Drives the PTZ dialog against a recorder API served inside the test process and looks at both
 * ends: the dialog's widgets, and the requests and channel state the server holds. SetUp starts
 * the server, logs in to its port, polls once and shows the main window. A test then calls
 * openDialog, which must come before the widget getters because they go through mDialog. onModal
 * is armed before the step that opens a modal window, since that step may block until the window
 * closes.
 */
#pragma once

// The PTZ dialog over a stand-in recorder API with 16 channels in the
// test's process, under a shown main window.

#include <client/app/MainWidget.h>
#include <client/common/device_login.h>
#include <client/device/slink.h>
#include <client/panels/CruiseCfgDialog.h>
#include <client/panels/PtzAdvancedWidget.h>
#include <client/panels/PtzBaseWidget.h>
#include <client/panels/PtzControlWidget.h>
#include <client/panels/PtzCruiseWidget.h>
#include <client/panels/PtzPresetWidget.h>
#include <client/panels/PtzTrailWidget.h>
#include <client/video/modal_dialogs.h>
#include <client/widgets/ComboBox.h>
#include <client/widgets/LineEdit.h>
#include <client/widgets/PushButton.h>

#include <recorder_api_server.h>
#include <recorder_api_thread.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ptz_test {

// Runs action on the next modal window that opens, so a test can drive a
// modal run; gives up after 10 s.
inline void onModal(std::function<void(QWidget *)> action)
{
    // Only a window that opens after this call counts: the one already
    // modal may be the dialog the test runs.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto *timer = new QTimer;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [timer, action, elapsed, before] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == before.data())
            modal = nullptr;
        // Keeps polling until a new modal window is up; after 10 s the timer ends itself without
        // running action.
        if (!modal && elapsed->elapsed() < 10000)
            return;
        // Stopped before action runs, since action may spin a nested event loop in which another
        // tick would call it again.
        timer->stop();
        timer->deleteLater();
        if (modal && action)
            action(modal);
    });
    timer->start(20);
}

class PtzTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recorder_api_options o;
        o.channels = 16;
        // Virtual, so a derived fixture can shape the recorder's channels before the server
        // starts.
        o.channel_settings = channelSettings();
        ASSERT_TRUE(mApi.start(o));
        device_login_info info;
        info.UserName = "admin";
        info.Password = "admin";
        info.DeviceIp = QHostAddress(QHostAddress::LocalHost);
        info.HttpPort = mApi.port();
        info.ChnNum = 16;
        info.ProductType = productType();
        device_login::set(info);
        ASSERT_TRUE(slink::instance()->poll_once());
        mMain.reset(new MainWidget);
        mMain->setAttribute(Qt::WA_DeleteOnClose, false);
        mMain->setGeometry(100, 80, 1600, 900);
        mMain->show();
    }
    void TearDown() override
    {
        // The dialog goes before the main window, and the login is cleared last, when neither
        // widget is left.
        mDialog.reset();
        mMain.reset();
        device_login::set({});
    }
    virtual int productType() const { return 0; }
    virtual QVector<api_channel_setting> channelSettings() const { return {}; }

    void openDialog(int chn)
    {
        // A second call builds the new dialog before the old one is deleted, as the argument is
        // evaluated ahead of reset.
        mDialog.reset(new PtzControlWidget(chn, 16, nullptr));
        mDialog->show();
        QApplication::processEvents();
    }
    PtzBaseWidget *base() const { return mDialog->baseWidget(); }
    PtzAdvancedWidget *advanced() const { return mDialog->advancedWidget(); }
    QPushButton *button(const QString &name) const
    {
        return base()->findChild<QPushButton *>(name);
    }
    QSlider *slider() const { return base()->findChild<QSlider *>(); }
    QComboBox *channelCombo() const { return base()->findChild<QComboBox *>(); }

    recorder_api_server &api() { return *mApi.server(); }
    QVector<api_request_record> requests(const QString &page, int type = -1)
    {
        QVector<api_request_record> out;
        // Requests answered with 401 are left out, so an authentication round does not add to the
        // count; a negative type matches every type.
        for (const api_request_record &r : api().requests())
            if (r.status != 401 && r.page == page && (type < 0 || r.type == type))
                out << r;
        return out;
    }
    QJsonObject channelState(int chn)
    {
        return api().state().value("Channels").toArray().at(chn).toObject();
    }

    recorder_api_thread mApi;
    std::unique_ptr<MainWidget> mMain;
    std::unique_ptr<PtzControlWidget> mDialog;
};

} // namespace ptz_test
