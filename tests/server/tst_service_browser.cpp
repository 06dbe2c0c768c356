// End to end, as a user sees it: Chromium under an X server of the test's
// own opens a page of the web folder; the page starts a client through the
// service and places its window over the browser.
#include "service_fixture.h"

#include <support/test_support.h>
#include <support/x_server.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using XDisplay = test_support::x_server;

struct x_window
{
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// A top-level window of the display whose tree line matches pattern, with
// its absolute position.
x_window find_window(const QString &display, const QString &pattern)
{
    x_window w;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    const auto r = test_support::run("xwininfo", {"-root", "-tree"}, 10000, env);
    static const QRegularExpression geometry(
        R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    for (const QByteArray &raw : r.out.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.contains(pattern))
            continue;
        const auto m = geometry.match(line);
        if (!m.hasMatch() || m.captured(1).toInt() <= 1)
            continue;
        w.found = true;
        w.width = m.captured(1).toInt();
        w.height = m.captured(2).toInt();
        w.x = m.captured(3).toInt();
        w.y = m.captured(4).toInt();
        return w;
    }
    return w;
}

// Chromium on a display with a profile of its own, ended with the object.
class chromium_browser
{
public:
    chromium_browser(const QString &program, const QString &display, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program,
                        test_support::chromium_quiet_arguments(m_profile.path()) + arguments);
    }
    ~chromium_browser()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
        // Chromium leaves read-only files in its profile.
        test_support::run("chmod", {"-R", "u+w", m_profile.path()});
    }
    bool started() { return m_process.waitForStarted(10000); }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

TEST(ServiceBrowser, PageStartsPlacesAndStopsAClientInChromium)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "no chromium";
    XDisplay x;
    ASSERT_FALSE(x.display().isEmpty());

    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUMI_TEST_FIXTURES) + "/e2e_page.html",
                            install.webDir() + "/e2e_page.html"));
    install.setEnv("DISPLAY", x.display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install.startAndWait());

    chromium_browser browser(chromium, x.display(),
                             {"--window-position=50,40", "--window-size=900,700",
                              "http://127.0.0.1:10021/e2e_page.html"});
    ASSERT_TRUE(browser.started());

    // The page asks for /done-<ClientId>-<Result> when it is through.
    static const QRegularExpression done(R"(done-([0-9A-F]{32})-(-?\d+))");
    QRegularExpressionMatch m;
    const bool finished = test_support::wait_until(
        [&] {
            m = done.match(install.log());
            return m.hasMatch();
        },
        40000);
    ASSERT_TRUE(finished) << install.log().toStdString();
    EXPECT_EQ(m.captured(2), "0");
    const QString id = m.captured(1);

    const x_window page = find_window(x.display(), "Lumiscope E2E Page");
    ASSERT_TRUE(page.found);
    x_window client;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            client = find_window(x.display(), "\"LumiscopeClient\")");
            return client.found && client.width == 320 && client.height == 240;
        },
        10000));
    EXPECT_EQ(client.x, page.x + 10);
    EXPECT_EQ(client.y, page.y + 20);

    // The page's kept-alive connections hold none of the listener's two
    // handlers: the stop is answered at its first try.
    QJsonObject stop{{"Command", 2}, {"ClientId", id}};
    EXPECT_EQ(install.command(stop).value("Result").toInt(-9), 0);
    EXPECT_TRUE(test_support::wait_until(
        [&] { return !find_window(x.display(), "\"LumiscopeClient\")").found; }, 10000));
}

// The main page as the browser first shows it: the client finds no window
// named after the page yet and ends without its start-up reply, twice. The
// page asks again and goes on to the live view with the third client.
TEST(ServiceBrowser, MainPageAsksAgainForAClientRefusedAtFirst)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "no chromium";
    XDisplay x;
    ASSERT_FALSE(x.display().isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString starts = dir.path() + "/starts";
    const QString script = dir.path() + "/late_window_client";
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("#!/bin/sh\n"
                    "echo start >> '%1'\n"
                    "[ \"$(wc -l < '%1')\" -le 2 ] && exit 0\n"
                    "exec '%2' \"$@\"\n")
                .arg(starts, test_support::program_path("stub_client"))
                .toUtf8());
    f.close();
    service_install install(script);
    ASSERT_TRUE(install.valid());
    install.setEnv("DISPLAY", x.display());
    const QString requests = dir.path() + "/requests";
    install.setEnv("LUMI_STUB_REQUESTS", requests);
    ASSERT_TRUE(install.startAndWait());

    chromium_browser browser(chromium, x.display(),
                             {"http://127.0.0.1:10021/index.html?autostart=1"});
    ASSERT_TRUE(browser.started());

    // The login, the place, the show and the live view's start reach the
    // client, in the page's order.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return test_support::read_file(requests).startsWith("3\n302\n301\n100\n"); }, 40000))
        << test_support::read_file(requests).toStdString() << install.log().toStdString();
    EXPECT_EQ(test_support::read_file(starts).count('\n'), 3);
}

// The main page at a page zoom or a desktop scale (both are the page's
// devicePixelRatio): it tells its video region and the part of the
// viewport it shows in screen pixels, and starts its client under a title
// of its own.
struct scale_row
{
    const char *name;
    double ratio;
};

inline void PrintTo(const scale_row &row, std::ostream *os)
{
    *os << row.name;
}

class MainPageScale : public ::testing::TestWithParam<scale_row>
{
};

TEST_P(MainPageScale, PlacesInScreenPixelsUnderATitleOfItsOwn)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "no chromium";
    XDisplay x;
    ASSERT_FALSE(x.display().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    service_install install(test_support::program_path("stub_client"));
    ASSERT_TRUE(install.valid());
    install.setEnv("DISPLAY", x.display());
    const QString data = dir.path() + "/data";
    install.setEnv("LUMI_STUB_DATA", data);
    ASSERT_TRUE(install.startAndWait());

    const double k = GetParam().ratio;
    chromium_browser browser(chromium, x.display(),
                             {QString("--force-device-scale-factor=%1").arg(k),
                              "--window-size=1400,1000",
                              "http://127.0.0.1:10021/index.html?autostart=1"});
    ASSERT_TRUE(browser.started());
    QJsonObject place;
    QString boot;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            for (const QByteArray &line : test_support::read_file(data).split('\n')) {
                if (line.startsWith("boot "))
                    boot = QString::fromUtf8(line.mid(5));
                if (line.startsWith("302 "))
                    place = QJsonDocument::fromJson(line.mid(4)).object();
            }
            return !place.isEmpty();
        },
        40000))
        << test_support::read_file(data).toStdString() << install.log().toStdString();
    // The region is 960 x 540 CSS pixels, 10 from the viewport's left edge.
    // Its edges are rounded each: a pixel either way.
    EXPECT_NEAR(place.value("W").toInt(), 960 * k, 1.0);
    EXPECT_NEAR(place.value("H").toInt(), 540 * k, 1.0);
    EXPECT_NEAR(place.value("X").toInt(), 10 * k, 0.5);
    EXPECT_GT(place.value("ViewW").toInt(),
              place.value("X").toInt() + place.value("W").toInt() / 2);
    EXPECT_GT(place.value("ViewH").toInt(), 0);
    const QString title = QJsonDocument::fromJson(boot.toUtf8()).object().value("Title").toString();
    EXPECT_TRUE(
        QRegularExpression(R"(^Lumiscope live view \[[0-9a-f]{6}\]$)").match(title).hasMatch())
        << title.toStdString() << " in " << test_support::read_file(data).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ratios, MainPageScale,
                         ::testing::Values(scale_row{"Zoom150", 1.5}, scale_row{"Zoom67", 0.67},
                                           scale_row{"Scale2", 2.0}),
                         [](const ::testing::TestParamInfo<scale_row> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
