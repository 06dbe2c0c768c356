/*
 * Checks the log writer with its client and its service profile on real folders: the text of a
 * line, the file it goes to, when a new file starts and which files a clean-up deletes. Formatting
 * and writing are separate calls, so the format rows need no folder, while the file tests hand
 * ready-made text to write() and read the bytes back. Small helpers list logs by prefix, put dates
 * into names and create empty files. The last three tests copy a probe program into a temporary
 * folder and run it, because its log folder appears beside the copy.
 */
#include <client/common/log_writer.h>

#include <support/test_support.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Gives bare file names, so callers put the folder in front again. The ".log" ending keeps dumps
// out of the count, and a missing folder gives an empty list.
QStringList logs_in(const QString &dir, const QString &prefix)
{
    QStringList files = QDir(dir).entryList({prefix + "*.log"}, QDir::Files, QDir::Name);
    return files;
}

struct format_case
{
    const char *name;
    bool service;
    QtMsgType type;
    const char *function;
    int line;
    const char *message;
    const char *expected; // after the time field
};

class LogLineFormat : public ::testing::TestWithParam<format_case>
{
};

} // namespace

// The time field comes from the clock inside format_line(), so the second may change during the
// call. The test reads the clock on both sides and takes either time: with 101010 before and
// 101011 after, a line with either one passes.
TEST_P(LogLineFormat, MatchesByteForByte)
{
    const format_case &c = GetParam();
    // The folder is empty because this test only formats and never writes.
    log_writer w(c.service ? log_writer::service_profile() : log_writer::client_profile(), "");
    QMessageLogContext ctx(nullptr, c.line, c.function, nullptr);
    const QString before = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    const QString line = w.format_line(c.type, ctx, QString::fromUtf8(c.message));
    const QString after = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    const QString expected_before = "[C][" + before + "]" + QString::fromUtf8(c.expected);
    const QString expected_after = "[C][" + after + "]" + QString::fromUtf8(c.expected);
    EXPECT_TRUE(line == expected_before || line == expected_after) << line.toStdString();
}

// The service rows expect the function twice, as in "[int g()][int g()][7]", where a client line
// has it once. The placeholder rows guard against building the line with chained arg() calls,
// which would take a "%1" inside the message for a place to fill; it must come out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineFormat,
    ::testing::Values(
        format_case{"ClientDebug", false, QtDebugMsg, nullptr, 0, "hello", "[Debug][][0]:hello\n"},
        format_case{"ClientWarning", false, QtWarningMsg, nullptr, 0, "w", "[Warning][][0]:w\n"},
        format_case{"ClientCritical", false, QtCriticalMsg, nullptr, 0, "c", "[Critical][][0]:c\n"},
        format_case{"ClientFatal", false, QtFatalMsg, nullptr, 0, "f", "[Fatal][][0]:f\n"},
        format_case{"ClientInfo", false, QtInfoMsg, nullptr, 0, "i", "[Info][][0]:i\n"},
        format_case{"ClientContext", false, QtDebugMsg, "void f()", 42, "x",
                    "[Debug][void f()][42]:x\n"},
        format_case{"ClientPlaceholder", false, QtDebugMsg, nullptr, 0, "a %1 b %2",
                    "[Debug][][0]:a %1 b %2\n"},
        format_case{"ClientUtf8", false, QtDebugMsg, nullptr, 0, "登录 ok",
                    "[Debug][][0]:登录 ok\n"},
        format_case{"ServiceDebug", true, QtDebugMsg, nullptr, 0, "hello",
                    "[Debug][][][0]:hello\n"},
        format_case{"ServiceContext", true, QtWarningMsg, "int g()", 7, "y",
                    "[Warning][int g()][int g()][7]:y\n"},
        format_case{"ServicePlaceholder", true, QtCriticalMsg, nullptr, 0, "%1%6",
                    "[Critical][][][0]:%1%6\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LogWriter, FileHasCrLfLinesAndTheClientName)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/deep/log/"; // parents missing: the client creates them
    log_writer w(log_writer::client_profile(), dir);
    w.write("[C][x][Debug][][0]:one\n");
    // A message with a line break inside: both breaks must become CR LF, not just the one at the
    // end.
    w.write("[C][x][Debug][][0]:ASSERT!\n >Condition: 0\n");
    const QStringList files = logs_in(dir, "C");
    ASSERT_EQ(files.size(), 1);
    // The name is the prefix, at least eight digits, the date and the time. exactMatch() covers
    // the whole name, so an extra part before ".log" would fail.
    EXPECT_TRUE(QRegExp("C\\d{8,}-\\d{8}-\\d{6}\\.log").exactMatch(files.first()))
        << files.first().toStdString();
    EXPECT_EQ(test_support::read_file(dir + files.first()),
              QByteArray("[C][x][Debug][][0]:one\r\n[C][x][Debug][][0]:ASSERT!\r\n >Condition: "
                         "0\r\n"));
}

// The service makes its log folder only when the parent is there. With "a" missing, the write is
// dropped and not even "a" appears; with just "log" missing, the folder is made and the line is
// kept.
TEST(LogWriter, ServiceCreatesOnlyTheLastFolderLevel)
{
    QTemporaryDir tmp;
    log_writer missing_parent(log_writer::service_profile(), tmp.path() + "/a/log/");
    missing_parent.write("lost\n");
    EXPECT_FALSE(QDir(tmp.path() + "/a").exists());
    EXPECT_EQ(missing_parent.line_count(), 1); // counted though lost

    log_writer ok(log_writer::service_profile(), tmp.path() + "/log/");
    ok.write("kept\n");
    const QStringList files = logs_in(tmp.path() + "/log/", "S");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(test_support::read_file(tmp.path() + "/log/" + files.first()), "kept\r\n");
}

// The limit is passed by one line before the file changes: with a limit of 100, writes 1 to 101 go
// to the first file and write 102 opens the second. Both files may open within the same second, so
// the names must differ by more than their time.
TEST(LogWriter, RollsOverAfterTheLineLimit)
{
    for (bool service : {false, true}) {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log/";
        const log_profile p =
            service ? log_writer::service_profile() : log_writer::client_profile();
        log_writer w(p, dir);
        for (int i = 0; i < p.line_limit + 1; ++i)
            w.write("l\n");
        EXPECT_EQ(logs_in(dir, QString(QChar(p.prefix))).size(), 1);
        // Kept before the next write, since current_file_name() then names the new file. It is a
        // full path, read below without the folder in front.
        const QString first = w.current_file_name();
        w.write("next\n"); // line limit + 2 opens a second file
        EXPECT_NE(w.current_file_name(), first);
        EXPECT_EQ(test_support::read_file(w.current_file_name()), "next\r\n");
        EXPECT_EQ(test_support::read_file(first).count('\n'), p.line_limit + 1);
    }
}

// A few long lines (a request body logged whole) start a new file by size
// before the line limit is near.
TEST(LogWriter, RollsOverAfterTheSizeLimit)
{
    for (bool service : {false, true}) {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log/";
        const log_profile p =
            service ? log_writer::service_profile() : log_writer::client_profile();
        // Keeps the amount this test writes to disk within bounds, as the number of lines below
        // grows with the limit.
        ASSERT_LT(p.size_limit, 64 * 1024 * 1024);
        log_writer w(p, dir);
        const QString line = QString(1024 * 1024, 'x') + "\n";
        // Enough to overflow one file whatever the limit: 8 MiB would give 11 lines of a little
        // over 1 MiB each, more than the limit plus one line.
        const int lines = int(p.size_limit / (1024 * 1024)) + 3;
        for (int i = 0; i < lines; ++i)
            w.write(line);
        const QStringList files = logs_in(dir, QString(QChar(p.prefix)));
        EXPECT_GE(files.size(), 2);
        // A file may pass the limit by the one line that crosses it. The extra byte is the CR
        // added on writing, which line.size() does not count.
        for (const QString &f : files)
            EXPECT_LE(QFileInfo(dir + f).size(), p.size_limit + line.size() + 1) << f.toStdString();
    }
}

namespace {

// "{today}" and "{old}" in a name stand for today's date and an earlier one.
QString dated(const char *name)
{
    // Rows carry tokens instead of fixed dates, because a fixed date would count as an earlier day
    // on the next day's run. A name without tokens comes back unchanged.
    QString n = QString::fromUtf8(name);
    n.replace("{today}", QDate::currentDate().toString("yyyyMMdd"));
    n.replace("{old}", QDate::currentDate().addDays(-1).toString("yyyyMMdd"));
    return n;
}

// Creates an empty file; the folder must exist already. A failed ASSERT here leaves only this
// helper, so the calling test is marked as failed but runs on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

struct clean_up_row
{
    const char *name;
    bool service; // whose clean-up runs
    const char *file;
    bool kept;
};

// Lets GoogleTest show a row by its name in messages instead of dumping the bytes of the struct.
inline void PrintTo(const clean_up_row &row, std::ostream *os)
{
    *os << row.name;
}

class LogCleanUp : public ::testing::TestWithParam<clean_up_row>
{
};

} // namespace

// Each row puts a single file beside a subfolder, runs one profile's clean-up and looks at what is
// left.
TEST_P(LogCleanUp, DeletesOnlyItsOwnFilesOfEarlierDays)
{
    const clean_up_row &row = GetParam();
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/log/";
    QDir().mkpath(dir + "sub");
    const QString file = dated(row.file);
    touch(dir + file);
    log_writer(row.service ? log_writer::service_profile() : log_writer::client_profile(), dir)
        .clean_up();
    EXPECT_EQ(QFile::exists(dir + file), row.kept) << file.toStdString();
    EXPECT_TRUE(QDir(dir + "sub").exists()); // folders are left alone
}

// A file goes only if everything fits: the profile's own prefix, at least eight digits, an earlier
// date and a known ending. "C00000001-{old}-101010.log" goes, but "C1-{old}-101010.log" has too
// few digits and ".log.gz" ends differently, so both stay. Neither profile touches the other's
// files.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogCleanUp,
    ::testing::Values(
        clean_up_row{"ClientLogOfToday", false, "C00000001-{today}-101010.log", true},
        clean_up_row{"ClientDumpOfToday", false, "C00000000-{today}-101010-1-2.dmp", true},
        clean_up_row{"ClientLogOfEarlierDay", false, "C00000001-{old}-101010.log", false},
        clean_up_row{"ClientLongAddressLog", false, "C140737488355328-{old}-101010.log", false},
        clean_up_row{"ClientRolledOverLog", false, "C00000001-{old}-101010-2.log", false},
        clean_up_row{"ClientDumpOfEarlierDay", false, "C00000000-{old}-101010-1-2.dmp", false},
        clean_up_row{"ServiceLogSeenByClient", false, "S00000001-{old}-101010.log", true},
        clean_up_row{"ServiceDumpSeenByClient", false, "S00000000-{old}-101010-1-2.dmp", true},
        clean_up_row{"ForeignFile", false, "notes.txt", true},
        clean_up_row{"ForeignFileWithOldDate", false, "backup-{old}.log", true},
        clean_up_row{"ClientLikeButOtherEnding", false, "C00000001-{old}-101010.log.gz", true},
        clean_up_row{"ClientLikeShortAddress", false, "C1-{old}-101010.log", true},
        clean_up_row{"ServiceLogOfEarlierDay", true, "S00000001-{old}-101010.log", false},
        clean_up_row{"ServiceDumpOfEarlierDay", true, "S00000000-{old}-101010-1-2.dmp", false},
        clean_up_row{"ServiceLogOfToday", true, "S00000001-{today}-101010.log", true},
        clean_up_row{"ClientLogSeenByService", true, "C00000001-{old}-101010.log", true},
        clean_up_row{"ForeignFileSeenByService", true, "notes.txt", true}),
    [](const ::testing::TestParamInfo<clean_up_row> &info) {
        return std::string(info.param.name);
    });

// In a log folder below "KuvoLumiscope" the date does not protect the client's own files: logs and
// dumps of today go too. Files of the service and foreign ones still stay.
TEST(LogWriter, CleanUpEmptiesAKuvoLumiscopeFolderOfItsOwnFiles)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/KuvoLumiscope/log/";
    QDir().mkpath(dir);
    const QStringList own = {dated("C00000001-{today}-101010.log"),
                             dated("C00000000-{today}-101010-1-2.dmp")};
    // Listed in the order of the name sort, since the result is compared as a whole list.
    const QStringList others = {dated("S00000001-{today}-101010.log"), "notes.txt"};
    for (const QString &f : own + others)
        touch(dir + f);
    log_writer(log_writer::client_profile(), dir).clean_up();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), others);
}

// Here no test code calls clean_up(): starting the client program must by itself remove its old
// log and leave the rest.
TEST(LogWriter, AClientStartLeavesTheServiceLogAndForeignFiles)
{
    QTemporaryDir tmp;
    const QString probe = tmp.path() + "/app_probe";
    ASSERT_TRUE(QFile::copy(test_support::program_path("app_probe"), probe));
    const QString dir = tmp.path() + "/log/";
    QDir().mkpath(dir);
    const QString service_log = dated("S00000001-{old}-235959.log");
    const QString own_old = dated("C00000001-{old}-235959.log");
    touch(dir + service_log);
    touch(dir + own_old);
    touch(dir + "readme.txt");
    const auto r = test_support::run(probe, {"lines", "1"});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(QFile::exists(dir + service_log));
    EXPECT_TRUE(QFile::exists(dir + "readme.txt"));
    EXPECT_FALSE(QFile::exists(dir + own_old));
}

TEST(LogWriter, AClientRunOpensOneFileWithItsFirstMessageFirst)
{
    QTemporaryDir tmp;
    const QString probe = tmp.path() + "/app_probe";
    ASSERT_TRUE(QFile::copy(test_support::program_path("app_probe"), probe));
    const auto r = test_support::run(probe, {"lines", "3"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    const QStringList files = logs_in(tmp.path() + "/log/", "C");
    ASSERT_EQ(files.size(), 1);
    // Splitting at LF leaves the CR on each line, which the checks below expect. Standard error
    // gets the same text with a bare LF.
    const QList<QByteArray> lines =
        test_support::read_file(tmp.path() + "/log/" + files.first()).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("[Debug][][0]:probe start lines\r")) << lines[0].constData();
    EXPECT_TRUE(lines[3].endsWith("]:line 2\r"));
    // The same lines went to standard error, nothing to standard output.
    EXPECT_TRUE(r.err.contains("[Debug][][0]:line 2\n"));
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(LogWriter, AMessageFromAStaticDestructorAtExitIsAWholeLine)
{
    QTemporaryDir tmp;
    const QString probe = tmp.path() + "/app_probe";
    ASSERT_TRUE(QFile::copy(test_support::program_path("app_probe"), probe));
    const auto r = test_support::run(probe, {"log-at-exit"});
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.crashed);
    const QStringList files = logs_in(tmp.path() + "/log/", "C");
    ASSERT_EQ(files.size(), 1);
    const QByteArray text = test_support::read_file(tmp.path() + "/log/" + files.first());
    // The run logs a few short lines, so a file of 4096 bytes or more would hold something besides
    // them.
    EXPECT_LT(text.size(), 4096) << "the file holds more than its lines";
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 3);
    const QRegExp line(R"(\[C\]\[\d{8}-\d{6}\]\[Debug\]\[\]\[0\]:static destructor logs\r)");
    // The text ends with LF, so the split gives an empty last piece and the last real line is the
    // one before it. That empty piece, checked below, proves that nothing follows the final line
    // break.
    EXPECT_TRUE(line.exactMatch(QString::fromUtf8(lines[lines.size() - 2])))
        << lines[lines.size() - 2].left(200).toStdString();
    EXPECT_TRUE(lines.last().isEmpty());
}
