// The service with the real client program, bound to a stand-in browser
// window on an X server of the test's own.
#include "service_fixture.h"

#include <support/test_support.h>
#include <support/x_server.h>

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using XServer = test_support::x_server;

class Browser
{
public:
    explicit Browser(const QString &display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        mProcess.setProcessEnvironment(env);
        mProcess.start(QStringLiteral(LUMI_TOOLS_BUILD_DIR) + "/fake-browser",
                       {"--class", "Chrome_WidgetWin_1", "--title", "Camera page - Chromium",
                        "--geometry", "800x600+100+80", "--child-class",
                        "Chrome_RenderWidgetHostHWND"});
        if (!mProcess.waitForStarted(5000))
            return;
        QByteArray out;
        test_support::wait_until(
            [&] {
                mProcess.waitForReadyRead(50);
                out += mProcess.readAllStandardOutput();
                return out.contains('\n') || mProcess.state() == QProcess::NotRunning;
            },
            10000);
        mReady = out.startsWith("ready ");
    }
    ~Browser()
    {
        mProcess.kill();
        mProcess.waitForFinished(3000);
    }
    bool ready() const { return mReady; }

private:
    QProcess mProcess;
    bool mReady = false;
};

TEST(ServiceRealClient, StartsRelaysToAndStopsTheClientProgram)
{
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server";
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());

    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    ASSERT_TRUE(install.valid());
    install.setEnv("DISPLAY", x.display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install.startAndWait());

    QJsonObject start{{"Command", 1},
                      {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}};
    const QJsonObject started = install.command(start);
    ASSERT_EQ(started.value("Result").toInt(-9), 0)
        << QJsonDocument(started).toJson().toStdString() << install.log().toStdString();
    const QJsonObject report = started.value("Data").toObject();
    const QString id = report.value("ClientId").toString();
    ASSERT_EQ(id.size(), 32);
    EXPECT_FALSE(report.value("LocalServerName").toString().isEmpty());

    // The login is a command of the client's own shell, relayed as it is.
    QJsonObject login{{"Command", 3},
                      {"ClientId", id},
                      {"Data", QJsonObject{{"UserName", "admin"},
                                           {"Password", "secret"},
                                           {"DeviceIp", "127.0.0.1"},
                                           {"HttpPort", 8080}}}};
    const QJsonObject loggedIn = install.command(login);
    EXPECT_EQ(loggedIn.value("Result").toInt(-9), 0)
        << QJsonDocument(loggedIn).toJson().toStdString();
    EXPECT_EQ(loggedIn.value("ClientId").toString(), id);
    EXPECT_FALSE(install.log().contains("secret"));

    QJsonObject stop{{"Command", 2}, {"ClientId", id}};
    EXPECT_EQ(install.command(stop).value("Result").toInt(-9), 0);
    EXPECT_TRUE(install.waitForLog("processFinished: exitCode"));
    EXPECT_EQ(install.command(login).value("Result").toInt(-9), -1);
}

TEST(ServiceRealClient, ClientEndsSoonAfterTheServiceIsKilled)
{
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server";
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());
    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    ASSERT_TRUE(install.valid());
    install.setEnv("DISPLAY", x.display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install.startAndWait());
    QJsonObject start{{"Command", 1},
                      {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}};
    ASSERT_EQ(install.command(start).value("Result").toInt(-9), 0);

    const qint64 service = install.process()->processId();
    const QList<qint64> children = child_pids(service);
    ASSERT_EQ(children.size(), 1);
    const qint64 client = children.first();
    ASSERT_TRUE(process_alive(client));
    install.kill();
    // The client watches its parent every 100 ms; allow for a loaded machine.
    EXPECT_TRUE(test_support::wait_until([&] { return !process_alive(client); }, 5000));
}

} // namespace
