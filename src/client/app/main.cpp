#include "Application.h"
#include "LocalServer.h"
#include "RequestHandler.h"
#include "WebSocketServer.h"
#include "control_drain.h"
#include "display_ending.h"
#include "module_table.h"
#include <client/common/process_end.h>
#include <client/common/system_util.h>
#include <client/common/user_config.h>

#include <client/device/slink.h>
#include <client/panels/ptz_dialog_runner.h>
#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <platform/system/termination_signals.h>

namespace {

// A reply sent just before the ending (Command 2) must not die in a buffer.
constexpr int kDrainMs = 500;

void on_termination(int sig)
{
    qCritical("Signal %d, exit program.", sig);
    process_end(0);
}

} // namespace

int main(int argc, char *argv[])
{
    qDebug("Client process call.");
    if (argc < 2) {
        qCritical("argc %d, invalid!", argc);
        return -1;
    }
    system_util::instance()->system_init();
    // Before the local socket exists: a terminated client must take its
    // socket file with it.
    platform::install_termination_handler(&on_termination);

    qDebug("Construct Application");
    // The client draws at the desktop's scale (Xft.dpi on X11, as the
    // browsers do), also a fractional one.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    auto *app = new Application(argc, argv);
    qDebug("Construct Application end");
    qDebug("Desktop scale %g.", app->devicePixelRatio());
    // Qt's xcb platform has its display now, and its own handler of a broken
    // connection, which this replaces.
    install_display_ending();
    module_factory::set_table(program_module_table());
    LiveWidget::setPtzDialogRunner(&runPtzDialog);
    VideoWnd::setPictureFolderSource([] { return user_config::instance()->picture_path(); });

    slink::install();
    system_util::instance()->start_slink();

    auto *local = new LocalServer;
    if (!local->start()) {
        qCritical("LocalServer start failed.");
        delete local;
        delete app;
        return -1;
    }

    auto *ws = new WebSocketServer;
    const bool ws_ok = ws->startWs();
    const bool wss_ok = ws->startWss();
    if (!ws_ok && !wss_ok) {
        qCritical("Start ws and wss failed, exit program.");
        delete ws; // ends the process
    }

    process_end_add_hook([] { drain_control_connections(kDrainMs); });

    auto *handler = new RequestHandler;
    if (!handler->boot(QString::fromUtf8(argv[1]))) {
        qCritical("RequestHandler start failed.");
        delete handler;
        delete ws; // ends the process
    }

    qDebug("Start eventloop.");
    app->exec();
    assert_fail("!\"Exit QApplicaion.\"");
}
