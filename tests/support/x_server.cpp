#include "x_server.h"

#include "test_support.h"

namespace test_support {

x_server::x_server(const QString &screen)
{
    // The server writes the number of the display it took to stdout.
    m_process.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    if (!m_process.waitForStarted(5000))
        return;
    QByteArray out;
    wait_until(
        [&] {
            m_process.waitForReadyRead(50);
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        10000);
    const QByteArray number = out.trimmed();
    if (!number.isEmpty())
        m_display = ":" + QString::fromLatin1(number);
}

x_server::~x_server()
{
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

} // namespace test_support
