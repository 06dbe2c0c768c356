#include "x_server.h"

#include "test_support.h"

#include <QFile>
#include <QRandomGenerator>

namespace test_support {

namespace {

constexpr int kFirstNumber = 2000, kNumbers = 28000, kTries = 40;

bool number_taken(int number)
{
    return QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
           QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number));
}

} // namespace

x_server::x_server(const QString &screen, const QStringList &extra_arguments)
    : m_screen(screen), m_extra_arguments(extra_arguments)
{
    start();
}

void x_server::start()
{
    // The number is asked for explicitly so that the server takes its lock
    // file. With -displayfd alone Xvfb checks only its abstract socket,
    // which a server of a test in another network namespace does not share:
    // two servers then had one number, one socket file and one keymap file.
    int number = kFirstNumber + int(QRandomGenerator::global()->bounded(kNumbers));
    for (int attempt = 0; attempt < kTries && !ok(); ++attempt) {
        number = kFirstNumber + (number - kFirstNumber + 7) % kNumbers;
        if (!number_taken(number))
            start_on(number);
    }
}

bool x_server::start_on(int number)
{
    // -displayfd tells when the server accepts clients; -noreset keeps it
    // from starting over each time its last client leaves.
    QStringList arguments{":" + QString::number(number),
                          "-displayfd",
                          "1",
                          "-screen",
                          "0",
                          m_screen,
                          "-nolisten",
                          "tcp",
                          "-noreset"};
    arguments += m_extra_arguments;
    m_process.start("Xvfb", arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    QByteArray out;
    // A loaded machine may take seconds to start the server.
    wait_until(
        [&] {
            m_process.waitForReadyRead(50);
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        30000);
    m_printed = m_process.readAllStandardError();
    if (out.trimmed() == QByteArray::number(number)) {
        m_display = ":" + QString::number(number);
        return true;
    }
    // Another server took the number between the check and the start.
    m_process.kill();
    m_process.waitForFinished(2000);
    return false;
}

bool x_server::running()
{
    // Takes in an end that came since the last look.
    m_process.waitForFinished(0);
    return m_process.state() == QProcess::Running;
}

QString x_server::state()
{
    running();
    m_printed += m_process.readAllStandardError();
    return QString("Xvfb on %1 %2 (exit code %3); it printed: %4")
        .arg(m_display)
        .arg(m_process.state() == QProcess::Running ? "runs" : "does not run")
        .arg(m_process.exitCode())
        .arg(QString::fromUtf8(m_printed.right(2000)));
}

void x_server::restart()
{
    end();
    m_display.clear();
    m_printed.clear();
    start();
}

void x_server::end()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

x_server::~x_server()
{
    end();
}

} // namespace test_support
