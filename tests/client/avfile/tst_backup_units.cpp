// The export module's own rules, with a journal writer in place of the MP4
// writer: start data, URL and file names, the frame callback's checks, file
// splits, write failures and progress.
#include "backup_frames.h"
#include "recording_writer.h"

#include <client/avfile/DownloadFile.h>
#include <client/avfile/avfile_backup.h>
#include <client/common/module_command.h>
#include <client/common/task_pool.h>
#include <client/common/user_config.h>
#include <client/rtsp/Kuvo_RTSPClient.h>

#include <support/message_capture.h>
#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

using namespace backup_test;

namespace {

// Text that does not match the pattern gives an invalid QDateTime rather than an error, so a
// mistyped literal is noticed only by a later comparison.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), "yyyyMMddhhmmss");
}

// ---- Start data ----------------------------------------------------------

struct start_row
{
    const char *name;
    QJsonObject data;
    bool ok;
    // Read only for rows with ok true; refused rows carry an empty list and a type of 0 as
    // fillers.
    QList<int> chns;
    int type;
};

class StartData : public ::testing::TestWithParam<start_row>
{
};

TEST_P(StartData, IsReadAsThePageMeantIt)
{
    const start_row &row = GetParam();
    backup_param p;
    // The 16 is the channel limit: 17 and 999 are dropped from the rows that have them, and a row
    // left with no channel is refused.
    EXPECT_EQ(DownloadFile::read_start_data(row.data, 16, &p), row.ok);
    if (row.ok) {
        EXPECT_EQ(p.chns, row.chns);
        EXPECT_EQ(p.rec_inquiry_type, row.type);
        // The expected times are parsed from the row's own JSON, so a row states them once. The
        // type is stated apart because it can change on the way: 8 becomes 0x7FFF7FF8, while 3
        // stays 3.
        EXPECT_EQ(p.start, at(row.data.value("StartTime").toString().toLatin1()));
        EXPECT_EQ(p.stop, at(row.data.value("EndTime").toString().toLatin1()));
    }
}

// Times go in as text and channels as a raw JSON array, so a row can hold text that is no date or
// entries that are no number.
QJsonObject start_data(const char *start, const char *end, int trig, const QJsonArray &chns)
{
    return QJsonObject{{"StartTime", start}, {"EndTime", end}, {"TrigType", trig}, {"Chns", chns}};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartData,
    ::testing::Values(start_row{"TrigType8TakesAllTypes",
                                start_data("20260101080000", "20260101090000", 8, {1}),
                                true,
                                {1},
                                0x7FFF7FF8},
                      start_row{"TrigType3StaysAsItIs",
                                start_data("20260101080000", "20260101090000", 3, {1, 2}),
                                true,
                                {1, 2},
                                3},
                      start_row{"TrigType0IsRefused",
                                start_data("20260101080000", "20260101090000", 0, {1}),
                                false,
                                {},
                                0},
                      start_row{"ChannelsAboveTheLoginsCountAreDropped",
                                start_data("20260101080000", "20260101090000", 1, {1, 2, 999}),
                                true,
                                {1, 2},
                                1},
                      start_row{
                          "NegativeAndNonNumberChannelsAreDropped",
                          start_data("20260101080000", "20260101090000", 1, {-1, "x", 2.5, 4}),
                          true,
                          {4},
                          1},
                      start_row{"ChannelZeroIsNoChannel",
                                start_data("20260101080000", "20260101090000", 1, {0, 3}),
                                true,
                                {3},
                                1},
                      start_row{"OnlyChannelZeroIsRefused",
                                start_data("20260101080000", "20260101090000", 1, {0}),
                                false,
                                {},
                                0},
                      start_row{"OnlyInvalidChannelsAreRefused",
                                start_data("20260101080000", "20260101090000", 1, {17, 999}),
                                false,
                                {},
                                0},
                      start_row{"EqualTimesAreRefused",
                                start_data("20260101080000", "20260101080000", 1, {1}),
                                false,
                                {},
                                0},
                      start_row{"StopBeforeStartIsRefused",
                                start_data("20260101090000", "20260101080000", 1, {1}),
                                false,
                                {},
                                0},
                      start_row{"StartThatDoesNotParseIsRefused",
                                start_data("yesterday", "20260101090000", 1, {1}),
                                false,
                                {},
                                0},
                      start_row{"StopThatDoesNotParseIsRefused",
                                start_data("20260101080000", "20261301090000", 1, {1}),
                                false,
                                {},
                                0},
                      start_row{"MissingTimesAreRefused",
                                QJsonObject{{"TrigType", 1}, {"Chns", QJsonArray{1}}},
                                false,
                                {},
                                0}),
    [](const ::testing::TestParamInfo<start_row> &info) { return std::string(info.param.name); });

// ---- URL and file names --------------------------------------------------

TEST(BackupUrl, NamesTheChannelRangeAndTypeOfTheRecording)
{
    device_login_info login;
    login.DeviceIp = QHostAddress("192.168.1.20");
    login.RtspPort = 8554;
    backup_param p;
    // Two channels and index 1, so the URL must say ch=12. Using the index itself would give ch=1,
    // and using the first channel ch=3.
    p.chns = {3, 12};
    // The type goes into the URL in decimal: 0x7FFF7FF8 is 2147450872.
    p.rec_inquiry_type = 0x7FFF7FF8;
    p.start = at("20260102030405");
    p.stop = at("20260102131415");
    EXPECT_EQ(avfile_backup::make_url(login, p, 1),
              "rtsp://192.168.1.20:8554/recording_comb?ch=12&stream=0&start=20260102030405"
              "&stop=20260102131415&rec_inquiry_type=2147450872&playback_mode=1");
}

TEST(BackupFilePath, IsNamedAfterRangeAndTimeBelowTheChannelsFolder)
{
    QTemporaryDir dir;
    // The time of day is an argument, so the whole name can be compared: 09:08:07 becomes 090807
    // and channel 7 becomes CH07. The call also has to make the channel's folder, which the last
    // check looks for.
    const QString path = avfile_backup::make_file_path(dir.path(), 7, at("20260102030405"),
                                                       at("20260102131415"), QTime(9, 8, 7));
    EXPECT_EQ(path, dir.path() + "/CH07/20260102030405-20260102131415-090807.mp4");
    EXPECT_TRUE(QFileInfo(dir.path() + "/CH07").isDir());
}

TEST(BackupFilePath, NeverReplacesAFileThatIsThere)
{
    QTemporaryDir dir;
    const QDateTime s = at("20260102030405"), e = at("20260102131415");
    const QString first = avfile_backup::make_file_path(dir.path(), 1, s, e, QTime(9, 8, 7));
    // The test creates the file itself, with content, so that a later truncation or replacement
    // would show when it is read back.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("finished");
    f.close();

    test_support::message_capture log;
    const QString second = avfile_backup::make_file_path(dir.path(), 1, s, e, QTime(9, 8, 7));
    EXPECT_EQ(second, dir.path() + "/CH01/20260102030405-20260102131415-090807_1.mp4");
    EXPECT_EQ(test_support::read_file(first), "finished");
    EXPECT_TRUE(log.of(QtWarningMsg).contains(first + " already exists."));

    // An empty file is enough to take a name: nothing is written to _1, and the next call must
    // still go on to _2.
    QFile g(second);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();
    EXPECT_EQ(avfile_backup::make_file_path(dir.path(), 1, s, e, QTime(9, 8, 7)),
              dir.path() + "/CH01/20260102030405-20260102131415-090807_2.mp4");
}

// ---- The frame callback --------------------------------------------------

// Bytes that end right at an unreadable page, so reading one byte past them
// faults.
class guarded_bytes
{
public:
    // Maps two pages, locks the second and puts the bytes at the end of the first: with pages of
    // 4096 bytes, 35 bytes begin at offset 4061. The bytes must fit into one page, or their start
    // would lie before the mapping.
    explicit guarded_bytes(const QByteArray &bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_size = 2 * page;
        m_base = static_cast<char *>(
            mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // The copy below ends with the last byte of the first page, so locking the second page
        // beforehand does not get in its way.
        mprotect(m_base + page, page, PROT_NONE);
        m_data = m_base + page - bytes.size();
        memcpy(m_data, bytes.constData(), size_t(bytes.size()));
    }
    // Both pages come from one mmap call, so one munmap over the whole size gives them back,
    // whatever their protection.
    ~guarded_bytes() { munmap(m_base, m_size); }
    char *data() const { return m_data; }

private:
    char *m_base = nullptr;
    char *m_data = nullptr;
    size_t m_size = 0;
};

// An export started on a pool of its own, its channel loop running, with a
// journal writer and settings in a private folder.
class RunningBackup : public ::testing::Test
{
protected:
    // The settings must exist before the export, which gets a plain pointer to them. The wait at
    // the end makes channel 3 the current one before a test feeds frames. An assertion that fails
    // here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config.reset(new user_config(dir.path()));
        backup.reset(
            new avfile_backup(task_pool::instance(), new recording_writer(journal), config.get()));
        backup_param p;
        // Two channels let a test tell an export that ended at channel 3 from one that went on to
        // 5. The range of one hour, 3600 s, is what the progress test takes its percentages from.
        p.chns = {3, 5};
        p.rec_inquiry_type = 1;
        p.start = at("20260101080000");
        p.stop = at("20260101090000");
        ASSERT_TRUE(backup->start(p));
        // The first channel is under way once its URL was made.
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                for (const QString &m : log.of(QtDebugMsg))
                    if (m.startsWith("Backup url: "))
                        return true;
                return false;
            },
            10000));
    }
    // Ends the export while the journal, the settings and the log are still there, since the
    // fixture's members are destroyed only after this.
    void TearDown() override { backup.reset(); }

    // Calls the callback directly on the test's thread, with the export as the last argument. The
    // frame is taken by value: data() detaches the copy, so a shared frame such as kAudio cannot
    // be changed through it. Tests read the journal right afterwards, so the callback has to write
    // before it returns.
    void feed(QByteArray frame)
    {
        avfile_backup::rtsp_frame_callback(0x100, 7, 0, frame.data(), frame.size(), backup.get());
    }
    // The lock is needed because the export also works on a pool thread. The number counts
    // attempts, so an open that fails is in it too.
    int opened()
    {
        std::lock_guard<std::mutex> lock(journal->mutex);
        return journal->opened.size();
    }
    // Gives a copy made under the lock, so the comparison afterwards runs on data that no longer
    // changes. The values are frame types: 1 or 24 for a key frame, 9 for a P frame, 8 for audio.
    std::vector<uint32_t> written()
    {
        std::lock_guard<std::mutex> lock(journal->mutex);
        return journal->written;
    }

    // Built in this order and destroyed in reverse: the log listens before the export begins, and
    // the export, last in the list, comes after everything it is given.
    test_support::message_capture log;
    QTemporaryDir dir;
    std::unique_ptr<user_config> config;
    std::shared_ptr<writer_journal> journal = std::make_shared<writer_journal>();
    std::unique_ptr<avfile_backup> backup;
};

struct callback_row
{
    const char *name;
    // Passed as the callback's second argument: the tests use 0 for event records and 7 for
    // frames.
    int kind;
    QByteArray bytes;
    bool logged; // the "start_code ..." line
};

class FrameCallback : public RunningBackup, public ::testing::WithParamInterface<callback_row>
{
};

TEST_P(FrameCallback, TakesOnlyWholeFrames)
{
    const callback_row &row = GetParam();
    feed(key_frame()); // a file is open, so a frame taken would show
    // With the guard page behind the bytes, a check that reads a header or payload beyond the
    // given size ends in a fault. From an ordinary heap buffer such a read could pass unnoticed.
    guarded_bytes bytes(row.bytes);
    avfile_backup::rtsp_frame_callback(0x100, row.kind, 0, bytes.data(), row.bytes.size(),
                                       backup.get());
    // The one entry is the opening key frame; a second would mean that the row's bytes were taken
    // as a frame.
    EXPECT_EQ(written().size(), 1u);
    bool logged = false;
    for (const QString &m : log.criticals())
        logged = logged || m.startsWith("start_code ");
    EXPECT_EQ(logged, row.logged);
}

// Changes this one field in a copy, so that the row has a single reason to be refused.
QByteArray with_start_code(QByteArray frame, uint32_t code)
{
    header(frame)->start_code = code;
    return frame;
}

// The payload keeps its size; only the length that the header claims changes.
QByteArray with_length(QByteArray frame, uint32_t len)
{
    header(frame)->frame_len = len;
    return frame;
}

// The two event rows hold the same 32 zero bytes and differ only in kind: 0 passes without a log
// line, 7 is treated as a broken frame. The said lengths 65 and 63 miss the payload in both
// directions, so a check for "too short" alone would fail one of the rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameCallback,
    ::testing::Values(callback_row{"FourBytes", 7, QByteArray("\x00\x00\x01\xab", 4), true},
                      callback_row{"HeaderCutShort", 7, key_frame().left(35), true},
                      callback_row{"EventRecord", 0, QByteArray(32, '\0'), false},
                      callback_row{"EventSizedDataOfAnotherKind", 7, QByteArray(32, '\0'), true},
                      callback_row{"PayloadShorterThanSaid", 7, with_length(key_frame(), 65), true},
                      callback_row{"PayloadLongerThanSaid", 7, with_length(key_frame(), 63), true},
                      callback_row{"OtherStartCode", 7,
                                   with_start_code(key_frame(), KUVO_META_STARTCODE), true}),
    [](const ::testing::TestParamInfo<callback_row> &info) {
        return std::string(info.param.name);
    });

TEST_F(RunningBackup, TheLogTellsWhyASessionEnded)
{
    // Only code and value are set, so the 4 in the expected line comes from the event, while the
    // channel number has to come from the export's own state.
    RtspEvent ended{};
    ended.code = RTSP_EVENT_ENDED;
    ended.value = 4;
    avfile_backup::rtsp_frame_callback(0x100, 0, 0, &ended, sizeof ended, backup.get());
    EXPECT_TRUE(log.of(QtWarningMsg).contains("Backup channel 3: RTSP session ended, reason 4."));
}

// ---- Files and frames ----------------------------------------------------

struct split_row
{
    const char *name;
    std::vector<QByteArray> frames;
    int files;
    // Frame types in the order the writer took them, over all files of the row; where a file ended
    // shows only in the count above.
    std::vector<uint32_t> written;
};

class FileSplits : public RunningBackup, public ::testing::WithParamInterface<split_row>
{
};

// All frames of a row go to one export in the row's order, so an open file and its codec carry
// over from one frame to the next.
TEST_P(FileSplits, FollowKeyFramesAndCodecs)
{
    for (const QByteArray &f : GetParam().frames)
        feed(f);
    EXPECT_EQ(opened(), GetParam().files);
    EXPECT_EQ(written(), GetParam().written);
}

// Only the mark changes, not type or codec. The last frame of the logo row is an H265 key frame,
// which would start a second file without the mark; the row's one file shows that it is dropped
// before it can split anything.
QByteArray logo(QByteArray frame)
{
    header(frame)->logo_mark[0] = 24;
    header(frame)->logo_mark[1] = 71;
    header(frame)->logo_mark[2] = 57;
    return frame;
}

const QByteArray kAudio = make_frame(KUVO_FRAME_AUDIO, 0, 0, 0, 1000, 320);

// In the second row the P frame and the audio find no open file and are dropped; the key frame
// then opens one, which gives {1, 9}. A new picture size with the same codec stays in one file, a
// new codec makes two. Types 3 and 32 are left out without closing the file.
INSTANTIATE_TEST_SUITE_P(
    Rows, FileSplits,
    ::testing::Values(
        split_row{"FirstKeyFrameOpensTheFile", {key_frame(), p_frame(), p_frame()}, 1, {1, 9, 9}},
        split_row{"PFramesBeforeTheFirstKeyFrameAreDropped",
                  {p_frame(), kAudio, key_frame(), p_frame()},
                  1,
                  {1, 9}},
        split_row{"KeyFrame24OpensTheFile",
                  {make_frame(24, KUVO_CODEC_H264, 640, 360, 1000), p_frame()},
                  1,
                  {24, 9}},
        split_row{"SizeChangeStaysInOneFile",
                  {key_frame(), p_frame(), key_frame(KUVO_CODEC_H264, 1001, 1280, 720)},
                  1,
                  {1, 9, 1}},
        split_row{"CodecChangeStartsASecondFile",
                  {key_frame(), p_frame(), key_frame(KUVO_CODEC_H265), p_frame(KUVO_CODEC_H265)},
                  2,
                  {1, 9, 1, 9}},
        split_row{"LogoFramesNeverReachTheFile",
                  {key_frame(), logo(p_frame()), p_frame(), logo(key_frame(KUVO_CODEC_H265))},
                  1,
                  {1, 9}},
        split_row{"FramesOfOtherTypesAreLeftOut",
                  {key_frame(), make_frame(3, KUVO_CODEC_H264, 640, 360, 1000),
                   make_frame(32, KUVO_CODEC_H264, 640, 360, 1000), p_frame()},
                  1,
                  {1, 9}},
        split_row{
            "AudioGoesIntoTheOpenFile", {kAudio, key_frame(), kAudio, p_frame()}, 1, {1, 8, 9}}),
    [](const ::testing::TestParamInfo<split_row> &info) { return std::string(info.param.name); });

TEST_F(RunningBackup, ARefusedFrameLeavesTheFileOpen)
{
    feed(key_frame());
    // A refusal concerns one frame and is no write failure: of the three frames fed, the middle
    // one is missing from the journal, and the file is neither closed nor begun again.
    journal->refuse = true;
    feed(p_frame());
    journal->refuse = false;
    feed(p_frame());
    EXPECT_EQ(opened(), 1);
    EXPECT_EQ(journal->closes, 0);
    EXPECT_EQ(written(), (std::vector<uint32_t>{1, 9}));
    EXPECT_FALSE(log.criticals().contains("Write failed."));
}

TEST_F(RunningBackup, AFailedWriteEndsTheFileUntilTheNextKeyFrame)
{
    feed(key_frame());
    // The P frame that fails closes the file at once. The next P frame finds none open and is
    // dropped although writing would work again, so the journal stays at {1}; the key frame opens
    // file two and the list grows to {1, 1, 9}.
    journal->disk_full = true;
    feed(p_frame());
    journal->disk_full = false;
    EXPECT_TRUE(log.criticals().contains("Write failed."));
    EXPECT_EQ(journal->closes, 1);
    feed(p_frame());
    EXPECT_EQ(written(), (std::vector<uint32_t>{1}));
    feed(key_frame());
    feed(p_frame());
    EXPECT_EQ(opened(), 2);
    EXPECT_EQ(written(), (std::vector<uint32_t>{1, 1, 9}));
}

// A full disk: the file after a failed one takes nothing either. The export
// ends as for a folder that cannot be made; no file is begun at each key frame.
TEST_F(RunningBackup, AWriteFailureThatPersistsEndsTheExport)
{
    feed(key_frame());
    journal->disk_full = true;
    feed(p_frame());
    // The second file does open, but its first frame fails as well, with no frame written since
    // the last failure. That separates this case from the test above, where writing works again by
    // the next key frame.
    feed(key_frame());
    EXPECT_EQ(opened(), 2);
    EXPECT_TRUE(
        log.criticals().contains("Backup channel 3: the file cannot be written, export stopped."));
    feed(key_frame());
    feed(key_frame());
    EXPECT_EQ(opened(), 2);
    EXPECT_TRUE(test_support::wait_until([&] { return backup->progress().failed; }, 5000));
    // The channel that failed, not the last one with 100: no finished export.
    EXPECT_EQ(backup->progress().chn, 3);
    EXPECT_LT(backup->progress().percent, 100);
    EXPECT_TRUE(log.of(QtWarningMsg).contains("Backup finish."));
    // Channel 5 never began.
    int urls = 0;
    // The bool counts as 0 or 1, so the sum is the number of channels for which a URL was made.
    for (const QString &m : log.of(QtDebugMsg))
        urls += m.startsWith("Backup url: ");
    EXPECT_EQ(urls, 1);
}

// A file whose finishing fails (its moov not written) is a failure too.
TEST_F(RunningBackup, AFileThatCannotBeFinishedEndsTheExport)
{
    feed(key_frame());
    journal->close_fails = true;
    // Another codec splits the file: the first one cannot be finished.
    feed(make_frame(KUVO_FRAME_I, KUVO_CODEC_H265, 640, 360, 5000));
    // The old file is closed before a new one is opened, so a close that fails leaves the count at
    // 1.
    EXPECT_EQ(opened(), 1);
    EXPECT_TRUE(log.criticals().contains("Backup channel 3: closing the file failed."));
    EXPECT_TRUE(test_support::wait_until([&] { return backup->progress().failed; }, 5000));
    EXPECT_EQ(backup->progress().chn, 3);
    EXPECT_LT(backup->progress().percent, 100);
}

TEST_F(RunningBackup, AFileThatCannotBeOpenedEndsTheExport)
{
    journal->open_fails = true;
    feed(key_frame());
    feed(key_frame());
    // The journal counted the failed attempt. The second key frame must not lead to another one,
    // so the count stays at 1.
    EXPECT_EQ(opened(), 1);
    bool logged = false;
    for (const QString &m : log.criticals())
        logged = logged || (m.startsWith("open file ") && m.endsWith(" failed."));
    EXPECT_TRUE(logged);
    // The next run of the task (once a second) finishes it. The progress is
    // marked failed after the log line, so that is what is waited for.
    EXPECT_TRUE(test_support::wait_until([&] { return backup->progress().failed; }, 10000));
    EXPECT_TRUE(log.of(QtWarningMsg).contains("Backup finish."));
    const avfile_backup::progress_info p = backup->progress();
    EXPECT_TRUE(p.failed);
    EXPECT_EQ(p.chn, 3);
    EXPECT_EQ(p.percent, 0);
    // A stop afterwards leaves the failure as it is.
    backup->stop();
    // Stopping a healthy export reports the last channel with 100 percent. If stop did that here
    // as well, the failed export would look like a finished one.
    EXPECT_TRUE(backup->progress().failed);
    EXPECT_EQ(backup->progress().chn, 3);
}

TEST_F(RunningBackup, ProgressFollowsTheFramesTimesAndStaysBelow100)
{
    EXPECT_EQ(backup->progress().chn, 3);
    EXPECT_EQ(backup->progress().percent, 0);
    // The frame times are in seconds, set against the range of 3600 s. This P frame comes before
    // any key frame and opens no file, yet its time 5000 becomes the zero point; 1800 s later the
    // progress is 50.
    feed(make_frame(KUVO_FRAME_P, KUVO_CODEC_H264, 640, 360, 5000));
    feed(make_frame(KUVO_FRAME_I, KUVO_CODEC_H264, 640, 360, 5000 + 1800));
    EXPECT_EQ(backup->progress().percent, 50);
    // 3700 s of 3600 s would be 102 percent. The value is held at 99, because 100 is what a
    // finished export reports.
    feed(make_frame(KUVO_FRAME_P, KUVO_CODEC_H264, 640, 360, 5000 + 3700));
    EXPECT_EQ(backup->progress().percent, 99);
    // A time before the first frame's would give a negative share, which is reported as 0.
    feed(make_frame(KUVO_FRAME_P, KUVO_CODEC_H264, 640, 360, 4000));
    EXPECT_EQ(backup->progress().percent, 0);
}

TEST_F(RunningBackup, StopClosesTheFileAndReportsTheEnd)
{
    feed(key_frame());
    backup->stop();
    // Checked without waiting, so stop has to close the file before it returns. Channel 5 never
    // got a frame, but the end is reported as the last channel with 100 percent.
    EXPECT_EQ(journal->closes, 1);
    EXPECT_EQ(backup->progress().chn, 5);
    EXPECT_EQ(backup->progress().percent, 100);
    EXPECT_FALSE(backup->progress().failed);
    EXPECT_TRUE(log.of(QtDebugMsg).contains("Stop backup."));
}

TEST_F(RunningBackup, ASecondStartStopsTheFirst)
{
    feed(key_frame());
    backup_param p;
    p.chns = {9};
    p.rec_inquiry_type = 1;
    p.start = at("20260101080000");
    p.stop = at("20260101083000");
    // Starting over a running export succeeds. The single close belongs to the file of channel 3;
    // the new export has had no frame and so has no file yet.
    EXPECT_TRUE(backup->start(p));
    EXPECT_TRUE(log.of(QtWarningMsg).contains("Already started."));
    EXPECT_EQ(journal->closes, 1);
    EXPECT_EQ(backup->progress().chn, 9);
}

// A new start after a failed export clears the failure.
TEST_F(RunningBackup, AStartAfterAFailureReportsTheNewExport)
{
    journal->open_fails = true;
    feed(key_frame());
    // The old export must be marked as failed before the new start, or the checks below would not
    // show that a failure gets cleared.
    ASSERT_TRUE(test_support::wait_until([&] { return backup->progress().failed; }, 10000));
    journal->open_fails = false;
    backup_param p;
    p.chns = {9};
    p.rec_inquiry_type = 1;
    p.start = at("20260101080000");
    p.stop = at("20260101083000");
    EXPECT_TRUE(backup->start(p));
    // One snapshot serves the three checks, so they speak of the same moment.
    const avfile_backup::progress_info now = backup->progress();
    EXPECT_FALSE(now.failed);
    EXPECT_EQ(now.chn, 9);
    EXPECT_EQ(now.percent, 0);
}

// ---- The module's commands -------------------------------------------------

class BackupModule : public ::testing::Test
{
protected:
    // Extra is a key made up for the test; finding it in a reply shows that the reply carries over
    // what the request held.
    QJsonObject command(int code, const QJsonObject &data = {})
    {
        return module.handleRequest(
            QJsonObject{{"Module", 100}, {"Command", code}, {"Data", data}, {"Extra", "kept"}});
    }

    // The order matters: the settings need the folder, and the module needs the journal and the
    // settings, so it is built last and destroyed first.
    QTemporaryDir dir;
    user_config config{dir.path()};
    std::shared_ptr<writer_journal> journal = std::make_shared<writer_journal>();
    DownloadFile module{task_pool::instance(), new recording_writer(journal), &config};
};

TEST_F(BackupModule, ProgressBeforeAnyStartIsZero)
{
    const QJsonObject reply = command(CMD_GET_PROGRESS);
    // The default of -9 stands for a missing Result, which could otherwise pass as 0.
    EXPECT_EQ(reply.value("Result").toInt(-9), 0);
    EXPECT_EQ(reply.value("Extra").toString(), "kept");
    EXPECT_EQ(reply.value("Data").toObject(), (QJsonObject{{"Chn", 0}, {"Progress", 0}}));
}

TEST_F(BackupModule, StartDataThatDoesNotParseIsRefused)
{
    test_support::message_capture log;
    const QJsonObject reply =
        command(CMD_START, start_data("2026-01-01 08:00", "20260101090000", 1, {1}));
    EXPECT_EQ(reply.value("Result").toInt(-9), -1);
    // toObject() gives an empty object for a missing key too, so this says only that no data comes
    // back.
    EXPECT_EQ(reply.value("Data").toObject(), QJsonObject());
    bool logged = false;
    for (const QString &m : log.criticals())
        logged = logged || m.startsWith("Invalid quiry info:\n");
    EXPECT_TRUE(logged);
}

TEST_F(BackupModule, StopWithoutStartAnswersZero)
{
    EXPECT_EQ(command(CMD_STOP).value("Result").toInt(-9), 0);
}

TEST_F(BackupModule, OtherCommandsGetAnEmptyReply)
{
    // Empty means without the Extra key as well, unlike the reply to CMD_GET_PROGRESS. The second
    // request has no Command at all.
    EXPECT_TRUE(command(CMD_SET_SPLIT_NUM).isEmpty());
    EXPECT_TRUE(module.handleRequest(QJsonObject{{"Module", 100}}).isEmpty());
}

} // namespace
