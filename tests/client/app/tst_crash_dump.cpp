#include <support/test_support.h>

#include <QDir>
#include <QFileInfo>
#include <QRegExp>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Copies the probe into a fresh folder, so its log/ folder is its own.
QString fresh_probe(const QTemporaryDir &dir)
{
    const QString target = dir.path() + "/app_probe";
    QFile::copy(test_support::program_path("app_probe"), target);
    return target;
}

QStringList dumps_in(const QString &dir)
{
    return QDir(dir + "/log").entryList({"C00000000-*.dmp"}, QDir::Files);
}

struct crash_case
{
    const char *mode;
    int signal;
    const char *must_contain;
};

class CrashDump : public ::testing::TestWithParam<crash_case>
{
};

} // namespace

TEST_P(CrashDump, RealCrashLeavesADumpAndEndsBySignal)
{
    QTemporaryDir dir;
    const QString probe = fresh_probe(dir);
    const auto r = test_support::run(probe, {GetParam().mode});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.crashed);
    EXPECT_EQ(r.exit_code, GetParam().signal); // QProcess gives the signal of a crash

    const QStringList dumps = dumps_in(dir.path());
    ASSERT_EQ(dumps.size(), 1) << r.err.constData();
    // Name: C, eight zeros, time, pid and tid.
    EXPECT_TRUE(QRegExp("C00000000-\\d{8}-\\d{6}-\\d+-\\d+\\.dmp").exactMatch(dumps.first()))
        << dumps.first().toStdString();
    const QByteArray dump = test_support::read_file(dir.path() + "/log/" + dumps.first());
    EXPECT_TRUE(dump.contains("signal: " + QByteArray::number(GetParam().signal)));
    EXPECT_TRUE(dump.contains(GetParam().must_contain)) << dump.left(400).constData();
    EXPECT_TRUE(dump.contains("backtrace:"));
    EXPECT_TRUE(dump.contains("memory map:"));
    EXPECT_TRUE(dump.contains("app_probe")); // the map names the program
    // The path went to the debugger output.
    EXPECT_TRUE(r.err.contains(dumps.first().toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashDump,
                         ::testing::Values(crash_case{"segv", SIGSEGV, "fault address: 0x10"},
                                           crash_case{"exception", SIGABRT,
                                                      "exception: probe exception"},
                                           crash_case{"abort", SIGABRT, "(SIGABRT)"}),
                         [](const auto &info) { return std::string(info.param.mode); });

TEST(CrashDumpUnderDebugger, NoDumpIsWritten)
{
    if (QStandardPaths::findExecutable("strace").isEmpty())
        GTEST_SKIP() << "strace not installed";
    QTemporaryDir dir;
    const QString probe = fresh_probe(dir);
    const auto r = test_support::run("strace", {"-o", "/dev/null", probe, "segv"});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(dumps_in(dir.path()).isEmpty());
    // It still ended by the signal (strace passes the status on).
    EXPECT_TRUE(r.crashed || r.exit_code != 0);
}
