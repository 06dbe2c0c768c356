#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

// A session bus of the test's own, with the accessibility bus it starts on
// demand and accessibility switched on; ends what it started.
class private_session_bus
{
public:
    // home: when given, the bus and the services it starts (settings
    // daemons among them) keep their files below it, not in the user's.
    explicit private_session_bus(const QString &home = QString());
    ~private_session_bus();
    private_session_bus(const private_session_bus &) = delete;
    private_session_bus &operator=(const private_session_bus &) = delete;

    // Empty when the bus did not start or accessibility could not be
    // switched on.
    const QString &address() const { return m_address; }
    // The folder the accessibility bus puts its socket in: programs on
    // this bus run with it as XDG_RUNTIME_DIR.
    QString runtimeDir() const { return m_runtime.path(); }

private:
    QTemporaryDir m_runtime;
    QProcess m_daemon;
    QString m_address;
    uint m_launcher = 0;
};

} // namespace test_support
