#pragma once

#include <QProcess>
#include <QString>

namespace test_support {

// An X server (Xvfb) of the test's own on a display it picks itself, ended
// with the object.
class x_server
{
public:
    explicit x_server(const QString &screen = QStringLiteral("1280x1024x24"));
    ~x_server();
    x_server(const x_server &) = delete;
    x_server &operator=(const x_server &) = delete;

    bool ok() const { return !m_display.isEmpty(); }
    // ":N", empty when the server did not start.
    const QString &display() const { return m_display; }
    // The server's process id, for tests that end it under their clients.
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace test_support
