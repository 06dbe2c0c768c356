// A call of the recorder's API made on the GUI thread: the user's clicks wait
// until it is over, and no second call runs inside it. The probe runs in a
// child process on an X server of its own, where a click is real X input.
#include "tst_slink_support.h"

#include <client/device/slink.h>

#include <support/test_support.h>
#include <support/x_server.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

using test_support::wait_until;

namespace {

slink_request ptz_request()
{
    slink_request req("frmPTZControl", 1, 0);
    req.data = {{"Cmd", 21}, {"IsStop", 0}, {"Speed", 5}};
    return req;
}

// A dialog-like window that makes a call and closes itself on a click.
class probe_window : public QWidget
{
public:
    probe_window()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setGeometry(100, 100, 200, 200);
    }

    struct outcome
    {
        bool ok = false;
        bool alive_after = false;    // the window still existed when the call returned
        bool clicked_during = false; // the click ran before the call returned
    };

    outcome call()
    {
        QPointer<probe_window> self(this);
        QJsonObject data;
        outcome o;
        o.ok = slink::instance()->request(ptz_request(), data);
        o.alive_after = !self.isNull();
        o.clicked_during = clicked_at.load() != 0;
        return o;
    }

    std::atomic<qint64> clicked_at{0};
    QElapsedTimer clock;

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        clicked_at = clock.elapsed() + 1;
        close();
    }
};

} // namespace

// Runs only as the child of the test below, on its X server.
class SlinkGuiProbe : public SlinkApiTest
{
};

TEST_F(SlinkGuiProbe, DISABLED_ClickDuringACall)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    server().set_stall_ms(800); // each of the two posts of the call
    auto *window = new probe_window;
    QPointer<probe_window> guard(window);
    window->show();
    ASSERT_TRUE(wait_until(
        [&] {
            QCoreApplication::processEvents();
            return window->windowHandle() && window->windowHandle()->isExposed();
        },
        5000));
    window->clock.start();

    // While the call waits: a real click on the window, then a second call.
    bool nested_ok = true;
    qint64 nested_ms = -1;
    QTimer::singleShot(200, [] {
        QProcess::execute("xdotool", {"mousemove", "150", "150", "click", "1"});
    });
    QTimer::singleShot(600, [&] {
        QElapsedTimer t;
        t.start();
        QJsonObject data;
        nested_ok = slink::instance()->request(ptz_request(), data);
        nested_ms = t.elapsed();
    });
    QElapsedTimer clock;
    clock.start();
    const probe_window::outcome o = window->call();
    const qint64 call_ms = clock.elapsed();

    EXPECT_TRUE(o.ok);
    EXPECT_GE(call_ms, 1500); // the stand-in held both posts
    EXPECT_TRUE(o.alive_after);
    EXPECT_FALSE(o.clicked_during);
    // The second call was refused at once instead of running inside the first.
    EXPECT_FALSE(nested_ok);
    EXPECT_GE(nested_ms, 0);
    EXPECT_LT(nested_ms, 200);
    EXPECT_EQ(server().requests().size(), 2);

    // The click comes afterwards: the window closes and goes.
    EXPECT_TRUE(wait_until(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            return guard.isNull();
        },
        5000));
}

// The GUI thread's call first waits for another thread's call to end.
TEST_F(SlinkGuiProbe, DISABLED_ClickWhileWaitingForAnotherThread)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    server().set_stall_ms(800);
    auto *window = new probe_window;
    QPointer<probe_window> guard(window);
    window->show();
    ASSERT_TRUE(wait_until(
        [&] {
            QCoreApplication::processEvents();
            return window->windowHandle() && window->windowHandle()->isExposed();
        },
        5000));
    window->clock.start();
    std::unique_ptr<QThread> other(QThread::create([] {
        QJsonObject data;
        slink::instance()->request(ptz_request(), data);
    }));
    other->start();
    ASSERT_TRUE(wait_until([&] { return server().requests().size() >= 1; }, 5000));
    QTimer::singleShot(200, [] {
        QProcess::execute("xdotool", {"mousemove", "150", "150", "click", "1"});
    });
    const probe_window::outcome o = window->call();
    ASSERT_TRUE(other->wait(10000));
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(o.alive_after);
    EXPECT_FALSE(o.clicked_during);
    EXPECT_EQ(server().max_in_flight(), 1);
    EXPECT_TRUE(wait_until(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            return guard.isNull();
        },
        5000));
}

TEST(SlinkGuiWait, UserInputWaitsUntilTheCallReturns)
{
    test_support::x_server x;
    ASSERT_TRUE(x.ok());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.display());
    // The probe draws nothing with OpenGL: without it no GL driver is loaded,
    // whose blocks kept past its unloading at exit LeakSanitizer could no
    // longer tell from ours.
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    const auto run = test_support::run(
        QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=SlinkGuiProbe.*"}, 30000, env);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 2 tests.")) << run.out.toStdString();
}
