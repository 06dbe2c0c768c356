/*
 * Starts a dbus-daemon as a child process, reads the bus address it prints, and switches
 * accessibility on by a call over that bus. The address is kept only once the call is answered, so
 * a failure at an earlier step leaves it empty. The destructor undoes this in order: connection,
 * daemon, then the launcher.
 */
#include "session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

#include <csignal>
#include <sys/types.h>

namespace test_support {

namespace {

const char kConnection[] = "test_session";

// Handles this thread's events between checks, so cond may depend on them. It is tried before the
// clock is read, so at least once even with a timeout of 0.
bool pump_until(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

private_session_bus::private_session_bus(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
    }
    // The accessibility bus launcher puts its socket there.
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    m_daemon.setProcessEnvironment(env);
    m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray out;
    // Output may come in pieces: the newline marks the address as complete, and a daemon that has
    // ended stops the wait early.
    pump_until(
        [&] {
            m_daemon.waitForReadyRead(50);
            out += m_daemon.readAllStandardOutput();
            return out.contains('\n') || m_daemon.state() == QProcess::NotRunning;
        },
        10000);
    const QString address = QString::fromUtf8(out.trimmed());
    if (address.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::connectToBus(address, kConnection);
    QDBusMessage set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                      "org.freedesktop.DBus.Properties", "Set");
    set.setArguments({QString("org.a11y.Status"), QString("IsEnabled"),
                      QVariant::fromValue(QDBusVariant(true))});
    const QDBusMessage reply = bus.call(set, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        m_address = address;
        // The launcher is no child of this object's QProcess, so its pid is kept for the
        // destructor; 0 means there is none to wait for.
        m_launcher = bus.interface()->servicePid("org.a11y.Bus").value();
    }
}

private_session_bus::~private_session_bus()
{
    QDBusConnection::disconnectFromBus(kConnection);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    // The launcher ends its bus and registry when the session bus goes.
    if (m_launcher > 0) {
        // With pid 4321 this waits until /proc/4321 is gone, at most about 5 s, before SIGKILL.
        const bool gone =
            pump_until([&] { return !QFile::exists(QString("/proc/%1").arg(m_launcher)); }, 5000);
        if (!gone)
            ::kill(pid_t(m_launcher), SIGKILL);
    }
}

} // namespace test_support
