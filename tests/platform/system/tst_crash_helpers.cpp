/*
 * Checks two helpers of the crash handler against Qt: the local time text against QDateTime, and
 * directory creation against QDir.
 */
#include <platform/system/crash_handler.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CrashHelpers, LocalTimeMatchesTheLibraryClock)
{
    // The handler-safe formatter uses the offset read when the filter was
    // installed.
    platform::install_crash_filter(nullptr);
    // 15 characters of yyyyMMdd-hhmmss and the terminator.
    char text[16];
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString before = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
        platform::format_local_time_raw(text);
        const QString after = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
        // Equal readings on both sides prove that the second did not change during the call;
        // otherwise the try is repeated.
        if (before == after) {
            EXPECT_EQ(QString::fromLatin1(text), before);
            return;
        }
    }
    FAIL() << "clock kept changing second";
}

TEST(CrashHelpers, MakeDirsCreatesEveryLevel)
{
    QTemporaryDir tmp;
    const QString deep = tmp.path() + "/a/b/c/";
    EXPECT_TRUE(platform::make_dirs_raw(deep.toUtf8().constData()));
    EXPECT_TRUE(QDir(deep).exists());
    // Existing directories must count as success.
    EXPECT_TRUE(platform::make_dirs_raw(deep.toUtf8().constData())); // exists already
}
