// What the stand-in keeps of the messages and frames it saw: for a reader in
// the same process a bounded run of the latest, in the program nothing (its
// --journal prints each one as it comes), so a long soak does not grow.
#include <recorder_frame_journal.h>
#include <recorder_runner.h>
#include <recorder_wire.h>

#include <support/test_support.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace wire = recorder_wire;

namespace {

// A message the stand-in journals before anything else (no login needed),
// carrying pad_bytes of text so that keeping it would show in memory.
QByteArray padded_message(int message_id, int pad_bytes)
{
    const QJsonObject message{{"Command", int(wire::cmd_heartbeat)},
                              {"MessageId", message_id},
                              {"Data", QJsonObject{{"Pad", QString(pad_bytes, QChar('x'))}}}};
    return wire::message(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// Sends messages first_id .. first_id + count - 1 in batches and reads every
// reply, so neither side's buffers hold more than a batch.
bool send_messages(QTcpSocket &socket, int first_id, int count, int pad_bytes)
{
    constexpr int kBatch = 100;
    QByteArray in;
    for (int sent = 0; sent < count;) {
        const int batch = std::min(kBatch, count - sent);
        QByteArray out;
        for (int i = 0; i < batch; ++i)
            out += padded_message(first_id + sent + i, pad_bytes);
        socket.write(out);
        if (!socket.waitForBytesWritten(10000) && socket.bytesToWrite() > 0)
            return false;
        sent += batch;
        for (int replies = 0; replies < batch;) {
            int used = 0;
            QByteArray text;
            const wire::read_status status = wire::read_message(in, &used, &text);
            if (status == wire::read_status::bad_header)
                return false;
            if (status == wire::read_status::done) {
                in.remove(0, used);
                ++replies;
                continue;
            }
            if (!socket.waitForReadyRead(10000))
                return false;
            in += socket.readAll();
        }
    }
    return true;
}

// Whether the kept ids are one run that ends at the newest.
bool newest_run(const std::vector<int> &ids, int newest)
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != newest - int(ids.size() - 1 - i))
            return false;
    return true;
}

struct kept_row
{
    const char *name;
    int capacity;
    int added;
};

void PrintTo(const kept_row &row, std::ostream *os)
{
    *os << row.name;
}

const kept_row kKeptRows[] = {
    {"NoneKept", 0, 40},
    {"AllBelowTheCapacity", 64, 40},
    {"LatestKeptAtTheCapacity", 16, 40},
};

// What a run of the given capacity keeps of added items: all below the
// capacity, else at least half of it and at most all of it.
void expect_kept(const kept_row &row, const std::vector<int> &ids)
{
    if (row.capacity == 0) {
        EXPECT_TRUE(ids.empty());
        return;
    }
    if (row.added <= row.capacity) {
        EXPECT_EQ(int(ids.size()), row.added);
    } else {
        EXPECT_LE(int(ids.size()), row.capacity);
        EXPECT_GE(int(ids.size()), row.capacity / 2);
    }
    EXPECT_TRUE(newest_run(ids, row.added)) << ids.size() << " kept";
}

class FrameJournalKeeps : public ::testing::TestWithParam<kept_row>
{
};

TEST_P(FrameJournalKeeps, TheLatestRecordsUpToItsCapacity)
{
    const kept_row &row = GetParam();
    recorder_frame_journal journal(false, row.capacity);
    for (int i = 1; i <= row.added; ++i) {
        recorder_frame_record r;
        r.frame_no = uint32_t(i);
        journal.add(r);
    }
    std::vector<int> ids;
    for (const recorder_frame_record &r : journal.records())
        ids.push_back(int(r.frame_no));
    expect_kept(row, ids);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameJournalKeeps, ::testing::ValuesIn(kKeptRows),
                         [](const auto &info) { return std::string(info.param.name); });

class EventJournalKeeps : public ::testing::TestWithParam<kept_row>
{
};

TEST_P(EventJournalKeeps, TheLatestMessagesUpToItsCapacity)
{
    const kept_row &row = GetParam();
    recorder_options options;
    options.port = 0;
    options.media_dir = LUMI_RECORDER_MEDIA_DIR;
    options.kept_events = row.capacity;
    recorder_runner recorder;
    QString error;
    ASSERT_TRUE(recorder.start(options, &error)) << error.toStdString();
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", recorder.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    ASSERT_TRUE(send_messages(socket, 1, row.added, 16));
    std::vector<int> ids;
    for (const recorder_event &e : recorder.server()->journal())
        if (e.kind == recorder_event::MESSAGE)
            ids.push_back(e.message.value("MessageId").toInt());
    expect_kept(row, ids);
    socket.abort();
    recorder.stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, EventJournalKeeps, ::testing::ValuesIn(kKeptRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Resident memory of a process in kB, -1 when unknown.
long rss_kb_of(qint64 pid)
{
    const QByteArray status = test_support::read_file(QString("/proc/%1/status").arg(pid));
    const QRegularExpressionMatch m =
        QRegularExpression("VmRSS:\\s+(\\d+) kB").match(QString::fromLatin1(status));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

struct program_row
{
    const char *name;
    QStringList args;
};

void PrintTo(const program_row &row, std::ostream *os)
{
    *os << row.name;
}

class RecorderProgramMemory : public ::testing::TestWithParam<program_row>
{
};

// 16000 messages of 2 KiB each: kept, they would take more than 32 MB.
TEST_P(RecorderProgramMemory, DoesNotGrowWithTheMessagesItGot)
{
    constexpr int kWarmUp = 500;
    constexpr int kMessages = 16000;
    constexpr int kPad = 2048;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out_path = dir.filePath("recorder.out");
    QProcess recorder;
    recorder.setStandardOutputFile(out_path);
    recorder.setStandardErrorFile(dir.filePath("recorder.err"));
    recorder.start(LUMI_RECORDER_PROGRAM,
                   QStringList{"--port", "0", "--channels", "1"} + GetParam().args);
    ASSERT_TRUE(recorder.waitForStarted(5000));
    int port = 0;
    const QRegularExpression announced("stream protocol on 127\\.0\\.0\\.1:(\\d+)\\n");
    test_support::wait_until(
        [&] {
            const QRegularExpressionMatch m =
                announced.match(QString::fromLatin1(test_support::read_file(out_path)));
            port = m.hasMatch() ? m.captured(1).toInt() : 0;
            return port > 0 || recorder.state() != QProcess::Running;
        },
        10000);
    QTcpSocket socket;
    if (port > 0)
        socket.connectToHost("127.0.0.1", quint16(port));
    const bool connected = port > 0 && socket.waitForConnected(5000);
    const bool warmed = connected && send_messages(socket, 1, kWarmUp, kPad);
    const long before = rss_kb_of(recorder.processId());
    const bool sent = warmed && send_messages(socket, kWarmUp + 1, kMessages, kPad);
    const long after = rss_kb_of(recorder.processId());
    socket.abort();
    recorder.kill();
    recorder.waitForFinished(5000);
    ASSERT_GT(port, 0) << test_support::read_file(out_path).toStdString();
    ASSERT_TRUE(sent);
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 8 * 1024) << before << " kB before, " << after << " kB after";
    if (GetParam().args.contains("--journal")) {
        // Printed, each one, though none is kept.
        const QByteArray out = test_support::read_file(out_path);
        EXPECT_EQ(out.count("journal session=1 message {\"Command\":2,"), kWarmUp + kMessages);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecorderProgramMemory,
                         ::testing::Values(program_row{"WithoutJournal", {}},
                                           program_row{"WithJournal", {"--journal"}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
