// Endings of a client process by its watchdog and its parent monitor, seen
// from outside on a real probe process.
#include <support/test_support.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

QString fresh_probe(const QTemporaryDir &dir)
{
    const QString target = dir.path() + "/app_probe";
    QFile::copy(test_support::program_path("app_probe"), target);
    return target;
}

QByteArray log_text(const QString &dir)
{
    const QStringList files = QDir(dir + "/log").entryList({"C*.log"}, QDir::Files);
    return files.isEmpty() ? QByteArray() : test_support::read_file(dir + "/log/" + files.first());
}

} // namespace

TEST(WatchDog, PassedDeadlineEndsTheProcessWithCodeZero)
{
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    const auto r = test_support::run(fresh_probe(dir), {"watchdog", "900"}, 15000);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exit_code, 0);
    // Fed five times every 300 ms, then expired 900 ms later, seen within a
    // check period of 1000 ms.
    EXPECT_GE(timer.elapsed(), 1500 + 900);
    const QByteArray log = log_text(dir.path());
    EXPECT_TRUE(log.contains("[Critical][][0]:User 'Check user action' expire, exit program.\r\n"))
        << log.constData();
    EXPECT_TRUE(log.contains("[Critical][][0]:ASSERT!\r\n >Condition: 0\r\n"));
    EXPECT_LT(log.indexOf("probe stops feeding"), log.indexOf("expire, exit program"));
}

TEST(ParentMonitor, EndedParentEndsTheProcessWithCodeZero)
{
    QTemporaryDir dir;
    const QString probe = fresh_probe(dir);
    // A shell starts the probe, reports its pid and ends once the probe says
    // it watches its parent (at most 15 s): a parent gone before the probe
    // looked at it is no parent to watch.
    const QString script = QString("'%1' parent > '%2/out' 2>/dev/null & echo $!; "
                                   "i=0; while [ ! -s '%2/out' ] && [ $i -lt 300 ]; do "
                                   "sleep 0.05; i=$((i+1)); done")
                               .arg(probe, dir.path());
    const auto r = test_support::run("/bin/sh", {"-c", script});
    ASSERT_TRUE(r.finished);
    const long pid = r.out.trimmed().toLong();
    ASSERT_GT(pid, 0);

    // The probe is watching its parent, then it ends by itself.
    const bool ended = test_support::wait_until(
        [&] { return log_text(dir.path()).contains("Process end, exit code 0."); }, 3000);
    if (!ended)
        kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(ended) << log_text(dir.path()).constData();
    EXPECT_EQ(test_support::read_file(dir.path() + "/out"), "monitoring 1\n");
    const QByteArray log = log_text(dir.path());
    EXPECT_TRUE(log.contains("ASSERT!\r\n >Condition: !\"Parent process quit, exit program\""));
    EXPECT_TRUE(log.contains("system_init call end."));
}

TEST(ParentMonitor, LivingParentKeepsTheProcess)
{
    QTemporaryDir dir;
    QProcess p;
    p.start(fresh_probe(dir), {"parent"});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_FALSE(p.waitForFinished(700));
    p.kill();
    p.waitForFinished();
}

TEST(ProcessEnd, EndingFromATaskUsesItsCode)
{
    QTemporaryDir dir;
    const auto r = test_support::run(fresh_probe(dir), {"end-from-task"}, 5000);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_TRUE(log_text(dir.path()).contains("Process end, exit code 7."));
}
