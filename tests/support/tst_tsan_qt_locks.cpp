// The Qt lock annotations under ThreadSanitizer: with them preloaded, a value
// shared under each of Qt's locks (or handed over by a QThread's end, a queued call, a deletion
// by another thread or a thread pool) draws no report while an unguarded one still does; without
// them, ThreadSanitizer reports the guarded value too (it sees nothing of Qt's locks).
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// ThreadSanitizer's exit status when it reported something.
constexpr int kReported = 66;

struct lock_row
{
    const char *mode;
    bool annotated;
    bool reported;
};

void PrintTo(const lock_row &row, std::ostream *os)
{
    *os << row.mode << (row.annotated ? " annotated" : " bare");
}

class TsanQtLocks : public ::testing::TestWithParam<lock_row>
{
};

TEST_P(TsanQtLocks, ReportsExactlyTheAccessesNoLockOrders)
{
    const lock_row &row = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The probe's reports come back on its error output, not in the report
    // folder of the run around this test; the project's suppressions hold.
    env.insert("TSAN_OPTIONS",
               QString("exitcode=%1:suppressions=%2").arg(kReported).arg(LUMI_TSAN_SUPPRESSIONS));
    if (row.annotated)
        env.insert("LD_PRELOAD", LUMI_TSAN_QT_LOCKS);
    else
        env.remove("LD_PRELOAD");
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(LUMI_TSAN_QT_LOCKS_PROBE, {row.mode});
    ASSERT_TRUE(probe.waitForFinished(120000)) << "the probe did not end";
    const QByteArray out = probe.readAll();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << out.toStdString();
    if (row.reported) {
        EXPECT_EQ(probe.exitCode(), kReported) << out.toStdString();
        EXPECT_TRUE(out.contains("WARNING: ThreadSanitizer: data race")) << out.toStdString();
    } else {
        EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.contains("ThreadSanitizer")) << out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locks, TsanQtLocks,
    ::testing::Values(lock_row{"mutex", true, false}, lock_row{"recursive", true, false},
                      lock_row{"rwlock", true, false}, lock_row{"semaphore", true, false},
                      lock_row{"condition", true, false}, lock_row{"thread", true, false},
                      lock_row{"queued", true, false}, lock_row{"deleted", true, false},
                      lock_row{"pooled", true, false}, lock_row{"race", true, true},
                      lock_row{"thread", false, true}, lock_row{"queued", false, true},
                      lock_row{"deleted", false, true}, lock_row{"pooled", false, true},
                      lock_row{"mutex", false, true}, lock_row{"rwlock", false, true},
                      lock_row{"semaphore", false, true}, lock_row{"race", false, true}),
    [](const auto &info) {
        return std::string(info.param.mode) + (info.param.annotated ? "Annotated" : "Bare");
    });

} // namespace
