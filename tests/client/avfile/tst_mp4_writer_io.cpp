// A writer tells a frame it refused (the file stays whole) from a file it
// can no longer write (the export must end that file).
#include "client/avfile/avfile_backup.h"
#include "client/avfile/avfile_writer.h"
#include "media_fixture.h"
#include "support/message_capture.h"
#include "support/test_support.h"
#include <client/common/task_pool.h>
#include <client/common/user_config.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <sys/resource.h>

using namespace media_fixture;

namespace {

std::vector<uint8_t> frame(uint32_t type, uint8_t codec, const QByteArray &payload, uint32_t no)
{
    kuvo_frame_hdr hdr{};
    hdr.start_code = KUVO_FRAME_STARTCODE;
    hdr.frame_type = type;
    hdr.frame_no = no;
    hdr.frame_len = uint32_t(payload.size());
    hdr.width = 320;
    hdr.height = 240;
    hdr.codec_id = codec;
    hdr.timestamp = no * 3600;
    std::vector<uint8_t> bytes(sizeof hdr + size_t(payload.size()));
    std::memcpy(bytes.data(), &hdr, sizeof hdr);
    std::memcpy(bytes.data() + sizeof hdr, payload.constData(), size_t(payload.size()));
    return bytes;
}

struct io_row
{
    const char *name;
    bool dev_full; // the file is /dev/full, which takes no byte
    // Feeds frames; returns the last write's result.
    std::function<bool(avfile_writer *, const std::vector<video_frame> &)> feed;
    bool io_failed;
};

void PrintTo(const io_row &r, std::ostream *os)
{
    *os << r.name;
}

bool write(avfile_writer *w, const std::vector<uint8_t> &f)
{
    return w->write_frame(reinterpret_cast<const kuvo_frame_hdr *>(f.data()));
}

// A slice of n bytes without a start code inside.
QByteArray big_slice(int n)
{
    QByteArray s("\x00\x00\x00\x01\x41", 5);
    s.append(QByteArray(n, '\x55'));
    return s;
}

const io_row kRows[] = {
    {"PFrameFirstIsRefused", false,
     [](avfile_writer *w, const std::vector<video_frame> &v) {
         return write(w, frame(KUVO_FRAME_P, KUVO_CODEC_H264, v[1].annexb, 1));
     },
     false},
    {"CodecChangeIsRefused", false,
     [](avfile_writer *w, const std::vector<video_frame> &v) {
         write(w, frame(KUVO_FRAME_I, KUVO_CODEC_H264, v[0].annexb, 0));
         return write(w, frame(KUVO_FRAME_P, KUVO_CODEC_H265, v[1].annexb, 1));
     },
     false},
    {"FullDiskIsAnIoFailure", true,
     [](avfile_writer *w, const std::vector<video_frame> &v) {
         bool ok = write(w, frame(KUVO_FRAME_I, KUVO_CODEC_H264, v[0].annexb, 0));
         // More than the file's buffer, so the device is really written.
         for (uint32_t i = 1; ok && i < 64; ++i)
             ok = write(w, frame(KUVO_FRAME_P, KUVO_CODEC_H264, big_slice(256 * 1024), i));
         return ok;
     },
     true},
};

class Mp4WriterIo : public ::testing::TestWithParam<io_row>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_h264 = encode_video(s_dir->path(), "src", "libx264", 320, 240, 4, {"-g", "10"});
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QTemporaryDir *s_dir;
    static std::vector<video_frame> s_h264;
};

QTemporaryDir *Mp4WriterIo::s_dir = nullptr;
std::vector<video_frame> Mp4WriterIo::s_h264;

TEST_P(Mp4WriterIo, TellsARefusalFromAFailedFile)
{
    ASSERT_EQ(s_h264.size(), 4u);
    QTemporaryDir dir;
    // A link to the device, so a removal at close could only take the link.
    const QString path = dir.filePath("out.mp4");
    if (GetParam().dev_full) {
        ASSERT_TRUE(QFile::link("/dev/full", path));
    }
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    ASSERT_TRUE(w->open(path.toUtf8().constData()));
    EXPECT_FALSE(GetParam().feed(w, s_h264));
    EXPECT_EQ(w->io_failed(), GetParam().io_failed);
    w->close();
    EXPECT_FALSE(w->io_failed());
    avfile_writer::destroy(w);
}

INSTANTIATE_TEST_SUITE_P(Rows, Mp4WriterIo, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<io_row> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// The file may grow to 1 MiB only, as on a disk that is full: once a write
// fails, the moov cannot be written either; the file is removed and close
// says so.
TEST(Mp4WriterFullDisk, AFileWithoutItsMoovIsAFailureAndIsRemoved)
{
    QTemporaryDir src;
    std::vector<video_frame> v = encode_video(src.path(), "src", "libx264", 320, 240, 2, {});
    ASSERT_EQ(v.size(), 2u);
    QTemporaryDir dir;
    const QString path = dir.filePath("full.mp4");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    bool opened = w->open(path.toUtf8().constData());
    bool ok = opened && write(w, frame(KUVO_FRAME_I, KUVO_CODEC_H264, v[0].annexb, 0));
    uint32_t n = 1;
    for (; ok && n < 64; ++n)
        ok = write(w, frame(KUVO_FRAME_P, KUVO_CODEC_H264, big_slice(64 * 1024), n));
    const bool failed = w->io_failed();
    const bool closed = w->close();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    avfile_writer::destroy(w);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(ok);
    EXPECT_LT(n, 64u);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace

namespace {

// Keeps the export's task out while the test, standing in for the channel's
// RTSP thread, feeds frames: in the program the task closes the RTSP handle,
// which ends that thread, before it touches what the frames change. The task
// is held at its next message; the feeding thread's own messages pass.
class task_gate
{
public:
    task_gate() : m_log(false, [this](QtMsgType, const QString &) { hold(); }) {}
    ~task_gate() { open(); }
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_feeder = QThread::currentThread();
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_feeder = nullptr;
        m_cond.notify_all();
    }
    bool logged(const QString &prefix) const
    {
        for (const QString &line : m_log.lines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }

private:
    void hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [&] { return !m_feeder || m_feeder == QThread::currentThread(); });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    QThread *m_feeder = nullptr;
    // Last, so that it stops taking messages before the gate goes.
    test_support::message_capture m_log;
};

// An export whose files may grow to 1 MiB only: the first file that cannot
// be finished ends the export as a failure, and no file is left behind,
// neither the one without its moov nor an empty one.
TEST(ExportFullDisk, EndsTheExportAndLeavesNoFile)
{
    QTemporaryDir src;
    std::vector<video_frame> v = encode_video(src.path(), "src", "libx264", 320, 240, 2, {});
    ASSERT_EQ(v.size(), 2u);
    QTemporaryDir dir;
    user_config config(dir.path());
    // Before the export: its task is ended before the gate goes.
    task_gate gate;
    avfile_backup backup(task_pool::instance(), avfile_writer::create(avfile_writer::TYPE_MP4),
                         &config);
    backup_param p;
    p.chns = {1, 2};
    p.rec_inquiry_type = 1;
    p.start = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    p.stop = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ASSERT_TRUE(backup.start(p));
    auto feed = [&](std::vector<uint8_t> f) {
        avfile_backup::rtsp_frame_callback(0x100, 2, 0, f.data(), int(f.size()), &backup);
    };
    // The first channel takes frames once its task made its URL.
    ASSERT_TRUE(test_support::wait_until([&] { return gate.logged("Backup url: "); }, 10000));
    gate.close();
    uint32_t no = 0;
    feed(frame(KUVO_FRAME_I, KUVO_CODEC_H264, v[0].annexb, no++));
    const bool began = QFileInfo(config.backup_path() + "/CH01").isDir();
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
    for (int i = 0; i < 64; ++i)
        feed(frame(KUVO_FRAME_P, KUVO_CODEC_H264, big_slice(64 * 1024), no++));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    gate.open();
    EXPECT_TRUE(began);
    EXPECT_TRUE(limited);
    // A failure, at channel 1: not the finished export's {2, 100}.
    EXPECT_TRUE(test_support::wait_until([&] { return backup.progress().failed; }, 5000));
    EXPECT_EQ(backup.progress().chn, 1);
    EXPECT_LT(backup.progress().percent, 100);
    EXPECT_TRUE(gate.logged("Backup channel 1: the file cannot be written, export stopped."));
    QStringList left;
    QDirIterator it(config.backup_path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo(config.backup_path() + "/CH02").exists());
    backup.stop();
}

} // namespace
