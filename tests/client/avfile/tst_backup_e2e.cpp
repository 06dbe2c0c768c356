// End to end, as a new user would: the launcher service starts the client
// program bound to a stand-in browser window on an X server of the test's
// own; through the service's command endpoint the page logs in to the
// stand-in recorder (a program of its own, with its RTSP side), chooses a
// backup folder and exports recordings; every file is then read back with
// ffprobe and decoded with ffmpeg, and its frame counts are compared with the
// stand-in's journal of the frames it sent.
#include "media_fixture.h"
#include "service_fixture.h"
#include "shell_support.h"

#include <support/test_support.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include <sys/statvfs.h>

namespace {

// The range every export asks for, in local time as the page sends it.
const char kStart[] = "20260301080000";

QString range_end(int seconds)
{
    return QDateTime::fromString(kStart, "yyyyMMddhhmmss")
        .addSecs(seconds)
        .toString("yyyyMMddhhmmss");
}

// Frames the stand-in sent for one channel, from its first key frame on and
// without logo frames: what a file of that channel must hold.
struct sent_counts
{
    int video = 0;
    int audio = 0;
};

std::map<int, sent_counts> journal_counts(const QString &path)
{
    std::map<int, sent_counts> counts;
    std::map<int, bool> keyed;
    static const QRegularExpression line(
        R"(ch=(\d+) stream=(\d+) type=(\d+) no=\d+ time=\S+ len=\d+ logo=(\d))");
    for (const QByteArray &raw : test_support::read_file(path).split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch() || m.captured(4) == "1")
            continue;
        const int ch = m.captured(1).toInt();
        const int stream = m.captured(2).toInt();
        const int type = m.captured(3).toInt();
        if (stream != 2 && (type == 1 || type == 18 || type == 24))
            keyed[ch] = true;
        if (!keyed[ch])
            continue;
        if (stream == 2)
            ++counts[ch].audio;
        else
            ++counts[ch].video;
    }
    return counts;
}

struct file_facts
{
    QString video_tag; // avc1 or hvc1
    QString audio_tag; // alaw or ulaw
    int audio_rate = 0;
    int video_frames = 0;
    int audio_frames = 0;
    QSet<QString> sizes; // picture sizes decoded
    QByteArray decode_errors;
};

file_facts read_file_facts(const QString &file)
{
    file_facts f;
    const QJsonObject p = media_fixture::probe(file);
    for (const QJsonValue &v : p.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type") == "video") {
            f.video_tag = s.value("codec_tag_string").toString();
            f.video_frames += s.value("nb_frames").toString().toInt();
        } else if (s.value("codec_type") == "audio") {
            f.audio_tag = s.value("codec_tag_string").toString();
            f.audio_rate = s.value("sample_rate").toString().toInt();
            f.audio_frames += s.value("nb_frames").toString().toInt();
        }
    }
    const auto r = test_support::run("ffprobe",
                                     {"-v", "error", "-select_streams", "v", "-show_entries",
                                      "frame=width,height", "-of", "csv=p=0", file},
                                     60000);
    for (const QByteArray &l : r.out.split('\n'))
        if (!l.trimmed().isEmpty())
            f.sizes.insert(QString::fromLatin1(l.trimmed()));
    f.decode_errors = media_fixture::decode_errors(file);
    return f;
}

class BackupEndToEnd : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (HasFailure() && install) {
            // The export's own lines tell why.
            QByteArray lines;
            for (const QByteArray &l : clientLog().split('\n'))
                if (l.contains("ackup") || l.contains("RTSP") || l.contains("Kuvo") ||
                    l.contains("file") || l.contains("failed"))
                    lines += l + '\n';
            std::cerr << "client log:\n"
                      << lines.right(20000).toStdString() << "\n"
                      << "recorder:\n"
                      << recorderOut.right(3000).toStdString() << "\n";
        }
        if (install && !clientId.isEmpty())
            install->command(QJsonObject{{"Command", 2}, {"ClientId", clientId}}, port);
        install.reset();
        browser.reset();
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(5000);
        }
        if (smallDisk)
            test_support::run("umount", {"-l", backupDir()});
    }

    // backupDir() becomes a disk of its own of that size (a tmpfs; needs
    // root). False when it cannot be made.
    bool mountSmallDisk(int kib)
    {
        if (!QDir().mkpath(backupDir()))
            return false;
        const test_support::run_result r =
            test_support::run("mount", {"-t", "tmpfs", "-o", QString("size=%1k,mode=0700").arg(kib),
                                        "lumi-export", backupDir()});
        smallDisk = r.finished && r.exit_code == 0;
        return smallDisk;
    }

    // Fills the disk below backupDir() until about keep bytes are left.
    void fillDiskLeaving(qint64 keep)
    {
        struct statvfs st = {};
        ASSERT_EQ(statvfs(QFile::encodeName(backupDir()).constData(), &st), 0);
        qint64 fill = qint64(st.f_bavail) * qint64(st.f_frsize) - keep;
        QFile filler(backupDir() + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'f');
        while (fill > 0) {
            const qint64 n = filler.write(block.constData(), qMin<qint64>(fill, block.size()));
            if (n <= 0)
                break;
            fill -= n;
        }
        filler.close();
    }

    // The stand-in with channels 1 and 3 in H.264 and 2 and 4 in H.265,
    // A-law on 1 and 2, u-law on 3 and 4.
    void startRecorder(const QStringList &extra = {})
    {
        recorder.setProcessChannelMode(QProcess::MergedChannels);
        recorder.start(test_support::program_path("lumi_recorder"),
                       QStringList{"--port", "0", "--channels", "4", "--codec", "mixed",
                                   "--media-dir", BACKUP_E2E_MEDIA_DIR, "--rtsp-port", "0",
                                   "--rtsp-auth", "digest", "--api-user=admin",
                                   "--api-password=rec-pass", "--rtsp-audio", "mixed",
                                   "--rtsp-journal", journal()} +
                           extra);
        ASSERT_TRUE(recorder.waitForStarted(10000));
        static const QRegularExpression rtspLine(R"(RTSP on [\d.]+:(\d+))");
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                recorder.waitForReadyRead(20);
                recorderOut += recorder.readAll();
                const auto m = rtspLine.match(QString::fromUtf8(recorderOut));
                if (m.hasMatch())
                    rtspPort = m.captured(1).toInt();
                return m.hasMatch();
            },
            10000))
            << recorderOut.toStdString();
    }

    // The service and, through it, one client logged in to the stand-in,
    // exporting into backupDir().
    void startClient()
    {
        ASSERT_TRUE(x.ok());
        browser.reset(new shell_test::fake_browser(x.display(), "Chrome_WidgetWin_1",
                                                   "Camera page - Chromium",
                                                   "Chrome_RenderWidgetHostHWND"));
        ASSERT_TRUE(browser->ok());
        install.reset(
            new service_install(QStringLiteral(BACKUP_E2E_STAGED_BIN_DIR) + "/LumiscopeClient"));
        ASSERT_TRUE(install->valid());
        install->setEnv("DISPLAY", x.display());
        install->setEnv("QT_QPA_PLATFORM", "xcb");
        install->start();
        // Another run may hold the first port: the service says which it took.
        static const QRegularExpression listening(R"(Listening on port (\d+))");
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                const auto m = listening.match(install->log());
                if (m.hasMatch())
                    port = quint16(m.captured(1).toInt());
                return m.hasMatch() && port_answers(port);
            },
            15000))
            << install->log().toStdString();

        const QJsonObject started = install->command(
            QJsonObject{{"Command", 1},
                        {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}},
            port);
        ASSERT_EQ(started.value("Result").toInt(-9), 0)
            << QJsonDocument(started).toJson().toStdString();
        clientId = started.value("Data").toObject().value("ClientId").toString();
        ASSERT_EQ(clientId.size(), 32);

        const QJsonObject login =
            command(QJsonObject{{"Command", 3},
                                {"Data", QJsonObject{{"UserName", "admin"},
                                                     {"Password", "rec-pass"},
                                                     {"DeviceIp", "127.0.0.1"},
                                                     {"RtspPort", rtspPort},
                                                     {"ChnNum", 4}}}});
        ASSERT_EQ(login.value("Result").toInt(-9), 0);
        ASSERT_TRUE(QDir().mkpath(backupDir()));
        const QJsonObject set = command(
            QJsonObject{{"Command", 7}, {"Data", QJsonObject{{"BackupPath", backupDir()}}}});
        ASSERT_EQ(set.value("Result").toInt(-9), 0);
    }

    QJsonObject command(QJsonObject request)
    {
        request.insert("ClientId", clientId);
        return install->command(request, port);
    }

    QJsonObject backup(int code, const QJsonObject &data = {})
    {
        return command(QJsonObject{{"Command", code}, {"Module", 100}, {"Data", data}});
    }

    QJsonObject startData(int seconds, const QJsonArray &chns)
    {
        return QJsonObject{{"StartTime", kStart},
                           {"EndTime", range_end(seconds)},
                           {"TrigType", 8},
                           {"Chns", chns}};
    }

    // Polls the progress until the export reports its end; every answer in
    // order. Empty when it did not end within timeout_ms.
    QList<QPair<int, int>> waitForEnd(int last_chn, int timeout_ms)
    {
        QList<QPair<int, int>> seen;
        const bool ended = test_support::wait_until(
            [&] {
                const QJsonObject d = backup(208).value("Data").toObject();
                const QPair<int, int> p(d.value("Chn").toInt(-1), d.value("Progress").toInt(-1));
                if (seen.isEmpty() || seen.last() != p)
                    seen << p;
                QThread::msleep(200);
                return p == qMakePair(last_chn, 100);
            },
            timeout_ms);
        return ended ? seen : QList<QPair<int, int>>();
    }

    // Polls the progress until it answers a failure; that answer, or an
    // empty object when none came within timeout_ms.
    QJsonObject waitForFailure(int timeout_ms)
    {
        QJsonObject failed;
        test_support::wait_until(
            [&] {
                const QJsonObject reply = backup(208);
                if (reply.value("Result").toInt(0) == -1)
                    failed = reply;
                QThread::msleep(200);
                return !failed.isEmpty();
            },
            timeout_ms);
        return failed;
    }

    QStringList files(int chn) const
    {
        QStringList out;
        QDir d(backupDir() + QString::asprintf("/CH%02d", chn));
        for (const QString &name : d.entryList({"*.mp4"}, QDir::Files, QDir::Name))
            out << d.filePath(name);
        return out;
    }

    QByteArray clientLog() const
    {
        QByteArray text;
        for (const QFileInfo &f :
             QDir(install->binDir() + "/log").entryInfoList({"C*.log"}, QDir::Files))
            text += test_support::read_file(f.filePath());
        return text;
    }

    QString journal() const { return work.path() + "/journal.txt"; }
    QString backupDir() const { return work.path() + "/backup"; }

    test_support::x_server x;
    std::unique_ptr<shell_test::fake_browser> browser;
    std::unique_ptr<service_install> install;
    QTemporaryDir work;
    QProcess recorder;
    QByteArray recorderOut;
    int rtspPort = 0;
    quint16 port = 0;
    QString clientId;
    bool smallDisk = false;
};

// Generous bounds that tell a stuck export from a slow one: the replay comes
// as fast as the connection takes it, and each channel ends 10 s after its
// last frame.
// A range the stand-in takes far longer to send than any test waits.
const int kLongRange = 6 * 3600;

int exportBound(int channels, int seconds)
{
    return channels * (seconds + 10) * 1000 + 60000;
}

TEST_F(BackupEndToEnd, FourChannelsOfBothCodecsAndLawsBecomeOneFileEach)
{
    startRecorder();
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    const int seconds = 4;
    ASSERT_EQ(backup(100, startData(seconds, {1, 2, 3, 4})).value("Result").toInt(-9), 0);
    const QList<QPair<int, int>> seen = waitForEnd(4, exportBound(4, seconds));
    ASSERT_FALSE(seen.isEmpty());

    // Progress names the channels in order and rises within each.
    int chn = 0, last = -1;
    for (const auto &p : seen) {
        ASSERT_GE(p.first, chn);
        if (p.first != chn)
            last = -1;
        chn = p.first;
        if (p != qMakePair(4, 100)) {
            EXPECT_GE(p.second, last);
            EXPECT_LE(p.second, 99);
        }
        last = p.second;
    }

    const std::map<int, sent_counts> sent = journal_counts(journal());
    const QString video[] = {"avc1", "hvc1", "avc1", "hvc1"};
    const QString audio[] = {"alaw", "alaw", "ulaw", "ulaw"};
    for (int c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        const QStringList f = files(c);
        ASSERT_EQ(f.size(), 1);
        const file_facts facts = read_file_facts(f.first());
        EXPECT_EQ(facts.video_tag, video[c - 1]);
        EXPECT_EQ(facts.audio_tag, audio[c - 1]);
        EXPECT_EQ(facts.audio_rate, 8000);
        ASSERT_TRUE(sent.count(c));
        EXPECT_EQ(facts.video_frames, sent.at(c).video);
        EXPECT_EQ(facts.audio_frames, sent.at(c).audio);
        EXPECT_GE(facts.video_frames, seconds * 25 - 1);
        EXPECT_EQ(facts.decode_errors, QByteArray());
    }
}

TEST_F(BackupEndToEnd, ASizeChangeStaysInOneFileThatDecodesBothSizes)
{
    startRecorder({"--rtsp-size-change", "2"});
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(backup(100, startData(4, {2})).value("Result").toInt(-9), 0);
    ASSERT_FALSE(waitForEnd(2, exportBound(1, 4)).isEmpty());
    const QStringList f = files(2);
    ASSERT_EQ(f.size(), 1);
    const file_facts facts = read_file_facts(f.first());
    EXPECT_EQ(facts.sizes, (QSet<QString>{"640,360", "320,180"}));
    EXPECT_EQ(facts.video_frames, journal_counts(journal())[2].video);
    EXPECT_EQ(facts.decode_errors, QByteArray());
}

TEST_F(BackupEndToEnd, ACodecChangeGivesTwoFilesBothKept)
{
    startRecorder({"--rtsp-codec-change", "2"});
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(backup(100, startData(4, {1})).value("Result").toInt(-9), 0);
    ASSERT_FALSE(waitForEnd(1, exportBound(1, 4)).isEmpty());
    // Both files are made within the same second or two: the later never
    // replaces the earlier.
    const QStringList f = files(1);
    ASSERT_EQ(f.size(), 2);
    const file_facts first = read_file_facts(f[0]);
    const file_facts second = read_file_facts(f[1]);
    EXPECT_EQ(first.video_tag, "avc1");
    EXPECT_EQ(second.video_tag, "hvc1");
    EXPECT_EQ(first.video_frames + second.video_frames, journal_counts(journal())[1].video);
    EXPECT_GT(first.video_frames, 0);
    EXPECT_GT(second.video_frames, 0);
    EXPECT_EQ(first.decode_errors, QByteArray());
    EXPECT_EQ(second.decode_errors, QByteArray());
}

TEST_F(BackupEndToEnd, ADroppedConnectionLeavesAPlayableFileAndTheNextChannelFollows)
{
    startRecorder({"--rtsp-drop-after", "300"});
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(backup(100, startData(kLongRange, {1, 2})).value("Result").toInt(-9), 0);
    ASSERT_FALSE(waitForEnd(2, exportBound(2, 60)).isEmpty());
    const std::map<int, sent_counts> sent = journal_counts(journal());
    for (int c = 1; c <= 2; ++c) {
        SCOPED_TRACE(c);
        const QStringList f = files(c);
        ASSERT_EQ(f.size(), 1);
        const file_facts facts = read_file_facts(f.first());
        EXPECT_GT(facts.video_frames, 0);
        EXPECT_LT(facts.video_frames, kLongRange * 25);
        ASSERT_TRUE(sent.count(c));
        // Frames still queued in the stand-in when it cut the connection are
        // in its journal but never arrived.
        EXPECT_LE(facts.video_frames, sent.at(c).video);
        EXPECT_EQ(facts.decode_errors, QByteArray());
    }
    // The log says why each channel ended early.
    EXPECT_TRUE(clientLog().contains("Backup channel 1: RTSP session ended, reason"));
}

TEST_F(BackupEndToEnd, AStopMidChannelLeavesAFinishedFile)
{
    startRecorder();
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(backup(100, startData(kLongRange, {4, 1})).value("Result").toInt(-9), 0);
    // Some seconds of channel 3 have arrived.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const QJsonObject d = backup(208).value("Data").toObject();
            QThread::msleep(200);
            return d.value("Chn").toInt() == 4 && d.value("Progress").toInt() >= 1;
        },
        30000));
    ASSERT_EQ(backup(101).value("Result").toInt(-9), 0);
    EXPECT_EQ(backup(208).value("Data").toObject(), (QJsonObject{{"Chn", 1}, {"Progress", 100}}));
    const QStringList f = files(4);
    ASSERT_EQ(f.size(), 1);
    const file_facts facts = read_file_facts(f.first());
    EXPECT_EQ(facts.video_tag, "hvc1");
    EXPECT_EQ(facts.audio_tag, "ulaw");
    EXPECT_GE(facts.video_frames, 6 * 25);
    EXPECT_LT(facts.video_frames, kLongRange * 25);
    EXPECT_EQ(facts.decode_errors, QByteArray());
    EXPECT_TRUE(files(1).isEmpty());
}

TEST_F(BackupEndToEnd, AFolderThatCannotBeWrittenStopsTheExport)
{
    startRecorder();
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    // The channel's folder cannot be made: a file has its name.
    QFile blocker(backupDir() + "/CH01");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_EQ(backup(100, startData(30, {1, 2})).value("Result").toInt(-9), 0);
    // Well before channel 1's 30 s could have played out: a failure, at
    // channel 1 before any of it was written.
    const QJsonObject failed = waitForFailure(15000);
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_EQ(failed.value("Data").toObject(), (QJsonObject{{"Chn", 1}, {"Progress", 0}}));
    EXPECT_TRUE(files(2).isEmpty());
    EXPECT_EQ(journal_counts(journal()).count(2), 0u);
}

// A disk that fills during channel 3 of 1, 3 and 4: the export stops there,
// leaves no part file, and its progress tells the failure from a finished
// export: "Result" -1 with channel 3 and the percent it reached, also after
// the page's stop.
TEST_F(BackupEndToEnd, AFullDiskIsAnsweredAsAFailureNotAsTheEnd)
{
    if (!mountSmallDisk(4096))
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    startRecorder();
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    const int seconds = 8;
    ASSERT_EQ(backup(100, startData(seconds, {1, 3, 4})).value("Result").toInt(-9), 0);
    // Channel 1 is written whole; once channel 3 began, little room is left.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const QJsonObject d = backup(208).value("Data").toObject();
            QThread::msleep(100);
            return d.value("Chn").toInt() == 3;
        },
        exportBound(1, seconds)));
    fillDiskLeaving(256 * 1024);
    ASSERT_FALSE(HasFatalFailure());

    const QJsonObject failed = waitForFailure(exportBound(1, seconds));
    ASSERT_FALSE(failed.isEmpty())
        << "still answered: " << QJsonDocument(backup(208)).toJson().toStdString();
    const QJsonObject data = failed.value("Data").toObject();
    EXPECT_EQ(data.value("Chn").toInt(-1), 3);
    EXPECT_GE(data.value("Progress").toInt(-1), 0);
    EXPECT_LT(data.value("Progress").toInt(-1), 100);
    // The answer stays, also after the page's stop.
    EXPECT_EQ(backup(208), failed);
    ASSERT_EQ(backup(101).value("Result").toInt(-9), 0);
    EXPECT_EQ(backup(208), failed);

    const QStringList one = files(1);
    ASSERT_EQ(one.size(), 1);
    const file_facts facts = read_file_facts(one.first());
    EXPECT_EQ(facts.video_frames, journal_counts(journal())[1].video);
    EXPECT_EQ(facts.decode_errors, QByteArray());
    EXPECT_TRUE(files(3).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(backupDir() + "/CH04"));
    EXPECT_EQ(journal_counts(journal()).count(4), 0u);
    EXPECT_TRUE(clientLog().contains("Backup failed on channel 3 at "));
}

} // namespace

// The page ends its client through the service part-way into a long export:
// the file left behind plays, or there is none.
TEST_F(BackupEndToEnd, EndingTheClientMidExportLeavesAFileThatPlays)
{
    startRecorder();
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    // The stand-in sends a 10-minute range within a few seconds: a longer one
    // is still being written 3 s in.
    ASSERT_EQ(backup(100, startData(kLongRange, {1})).value("Result").toInt(-9), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return !files(1).isEmpty(); }, 30000));
    QThread::msleep(3000);
    // Still exporting: the file is not finished yet.
    const QJsonObject progress = backup(208).value("Data").toObject();
    ASSERT_EQ(progress.value("Chn").toInt(), 1);
    ASSERT_LT(progress.value("Progress").toInt(), 99);

    const QJsonObject ended =
        install->command(QJsonObject{{"Command", 2}, {"ClientId", clientId}}, port);
    EXPECT_EQ(ended.value("Result").toInt(-9), 0);
    clientId.clear();
    ASSERT_TRUE(install->waitForLog("processFinished: exitCode", 15000));
    EXPECT_TRUE(install->log().contains("processFinished: exitCode: 0, exitStatus 0."));

    for (const QString &file : files(1)) {
        const auto r = test_support::run("ffprobe",
                                         {"-v", "error", "-show_entries", "format=duration", "-of",
                                          "default=noprint_wrappers=1:nokey=1", file},
                                         60000);
        EXPECT_EQ(r.exit_code, 0) << file.toStdString() << ": " << r.err.toStdString();
        const double seconds = r.out.trimmed().toDouble();
        EXPECT_GT(seconds, 1.0) << file.toStdString() << ": " << r.out.toStdString();
        std::cout << "file left after the ending: " << QFileInfo(file).size() << " bytes, "
                  << seconds << " s\n";
    }
}
