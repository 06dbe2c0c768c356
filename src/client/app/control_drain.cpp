#include "control_drain.h"

#include "LocalServer.h"
#include "WebSocketServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace {

// True when nothing is left to send.
bool flush_all()
{
    bool done = true;
    if (LocalServer *local = LocalServer::instance())
        done = local->flushConnections() && done;
    if (WebSocketServer *ws = WebSocketServer::instance())
        done = ws->flushConnections() && done;
    return done;
}

void drain_here(int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    // A socket whose peer reads slowly takes its bytes in turns; no event
    // loop runs here, so no new request starts during the ending.
    while (!flush_all() && timer.elapsed() < timeout_ms)
        QThread::msleep(5);
}

} // namespace

void drain_control_connections(int timeout_ms)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        drain_here(timeout_ms);
        return;
    }
    // The GUI thread may be the one that is stuck (a watchdog ending): the
    // wait is bounded, and the call finds its semaphore alive whenever it
    // runs.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        app,
        [done, timeout_ms] {
            drain_here(timeout_ms);
            done->release();
        },
        Qt::QueuedConnection);
    done->tryAcquire(1, timeout_ms + 100);
}
