#include "display_ending.h"

#include <client/common/process_end.h>
#include <platform/playsdk/display_loss.h>
#include <platform/window/display_watch.h>

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

// How long the watch leaves the GUI thread to end the process itself (its
// ending can still send the queued replies) before it ends it alone.
constexpr auto kGuiEndingWait = std::chrono::milliseconds(2000);

QtMessageHandler g_next_handler = nullptr;
std::atomic<bool> g_lost{false};

[[noreturn]] void end_for_lost_display()
{
    if (!g_lost.exchange(true))
        qWarning("X server closed, exit!");
    // The drawing's own display connection and its thread go with the display.
    playsdk::display_lost();
    process_end(0);
}

void on_lost_by_watch()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { end_for_lost_display(); }, Qt::QueuedConnection);
    std::this_thread::sleep_for(kGuiEndingWait);
    end_for_lost_display();
}

// Qt logs its last words on a broken connection and then calls exit(1) on the
// same thread: that thread never goes back. Inside the message handler Qt
// keeps this thread's messages from the log, so the ending runs on a thread
// of its own.
void on_message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_next_handler)
        g_next_handler(type, context, message);
    if (type != QtWarningMsg || !platform::is_display_loss_message(message.toUtf8().constData()))
        return;
    std::thread([] { end_for_lost_display(); }).detach();
    for (;;)
        pause();
}

} // namespace

void install_display_ending()
{
    g_next_handler = qInstallMessageHandler(&on_message);
    platform::handle_display_io_errors(&end_for_lost_display);
    platform::watch_display(&on_lost_by_watch);
}
