#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace test_support {

// An X server (Xvfb) of the test's own on a display it picks itself, ended
// with the object.
class x_server
{
public:
    explicit x_server(const QString &screen = QStringLiteral("1280x1024x24"),
                      const QStringList &extra_arguments = {});
    ~x_server();
    x_server(const x_server &) = delete;
    x_server &operator=(const x_server &) = delete;

    bool ok() const { return !m_display.isEmpty(); }
    // ":N", empty when the server did not start.
    const QString &display() const { return m_display; }
    // The server's process id, for tests that end it under their clients.
    qint64 pid() const { return m_process.processId(); }
    bool running();
    // Whether the server still runs and what it printed, for a test's
    // message when its display cannot be opened.
    QString state();
    // Ends the server and starts another, on a display of its own.
    void restart();

private:
    void start();
    void end();

    bool start_on(int number);

    QProcess m_process;
    QString m_screen;
    QStringList m_extra_arguments;
    QString m_display;
    QByteArray m_printed;
};

} // namespace test_support
