#pragma once

#include <client/common/device_login.h>
#include <recorder_api_server.h>
#include <recorder_api_thread.h>

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects every log message while it lives (from any thread).
class log_capture
{
public:
    log_capture()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&log_capture::handler);
    }
    ~log_capture()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return m_lines;
    }
    bool contains(const QString &text) const
    {
        for (const QString &l : lines())
            if (l.contains(text))
                return true;
        return false;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mutex());
        if (current())
            current()->m_lines << message;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static log_capture *&current()
    {
        static log_capture *c = nullptr;
        return c;
    }
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

inline void set_login(int port, const QString &user, const QString &password)
{
    device_login_info info;
    info.UserName = user;
    info.Password = password;
    info.DeviceIp = QHostAddress(QHostAddress::LocalHost);
    info.HttpPort = port;
    device_login::set(info);
}

// A stand-in API in its own thread, with the login pointing at it.
class SlinkApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_api.start(options()));
        set_login(m_api.port(), "admin", "admin");
    }
    virtual recorder_api_options options() const { return {}; }
    recorder_api_server &server() { return *m_api.server(); }

    recorder_api_thread m_api;
};
