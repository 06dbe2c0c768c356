/*
 * Gives each slink test its own recorder API and points the client's shared login at it. The
 * server starts first, because its port is known only then; a derived fixture shapes it by
 * overriding options().
 */
#pragma once

#include <client/common/device_login.h>
#include <recorder_api_server.h>
#include <recorder_api_thread.h>
#include <support/message_capture.h>

#include <gtest/gtest.h>

#include <QStringList>

using test_support::message_capture;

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
        // Called from SetUp and not from a constructor, where a derived override of options()
        // would not be reached yet.
        ASSERT_TRUE(m_api.start(options()));
        set_login(m_api.port(), "admin", "admin");
    }
    virtual recorder_api_options options() const { return {}; }
    recorder_api_server &server() { return *m_api.server(); }

    recorder_api_thread m_api;
};
