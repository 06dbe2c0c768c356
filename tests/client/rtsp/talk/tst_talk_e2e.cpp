// End to end, as a new user talks: Chromium under an X server of the test's
// own opens a page that starts a client through the service, logs in to the
// stand-in recorder program with talk supported and granted, and starts the
// live view; a real pointer focuses a tile and clicks its talk button, and
// later clicks it again. The stand-in keeps what its back channel received:
// the client's capture file, sample for sample as G.711 u-law carries it.
#include "e2e_browser_session.h"
#include "e2e_desktop.h"

#include <client/video/WndToolBar.h>
#include <client/widgets/PushButton.h>
#include <platform/sound/g711.h>

#include <support/test_support.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <cstring>
#include <vector>

using namespace e2e_test;

namespace {

class TalkEndToEnd : public browser_session_test
{
protected:
    QString pageName() const override { return "e2e_talk.html"; }
    QStringList recorderArgs() const override
    {
        return {"--rtsp-port",     "0",
                "--rtsp-talk-dir", talkDir.path(),
                "--rtsp-requests", talkDir.filePath("requests.txt")};
    }
    QString pageQuery() const override
    {
        static const QRegularExpression rtspLine(R"(RTSP on [\d.]+:(\d+))");
        int port = 0;
        test_support::wait_until(
            [&] {
                const auto m = rtspLine.match(QString::fromUtf8(recorderOutput()));
                port = m.hasMatch() ? m.captured(1).toInt() : 0;
                return port != 0;
            },
            10000);
        return QString("rtsp=%1").arg(port);
    }

    void SetUp() override
    {
        ASSERT_TRUE(talkDir.isValid());
        // Two seconds of a gliding tone: only one shift of the received
        // samples against it matches them.
        for (int i = 0; i < 16000; ++i) {
            const double f = 300.0 + 600.0 * i / 16000;
            source.push_back(int16_t(std::lround(9000 * std::sin(2 * M_PI * f * i / 8000))));
        }
        const QString path = talkDir.filePath("microphone.raw");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(source.data()), qint64(source.size() * 2));
        f.close();
        // The service hands its environment to the client it starts.
        qputenv("LUMI_CAPTURE_FILE", path.toUtf8());
        browser_session_test::SetUp();
        qunsetenv("LUMI_CAPTURE_FILE");
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(pageResult, 0);
    }

    QString requests() const
    {
        return QString::fromUtf8(test_support::read_file(talkDir.filePath("requests.txt")));
    }

    std::vector<int16_t> received() const
    {
        std::vector<int16_t> s;
        const QStringList files = QDir(talkDir.path()).entryList({"talk-*-ch01.s16"}, QDir::Files);
        if (files.size() != 1)
            return s;
        const QByteArray b = test_support::read_file(talkDir.filePath(files[0]));
        s.resize(size_t(b.size() / 2));
        // An empty vector's data() may be null, which memcpy must never get.
        if (!s.empty())
            std::memcpy(s.data(), b.constData(), s.size() * 2);
        return s;
    }

    // The toolbar under the focused tile: the client program's window of
    // the toolbar's size.
    QRect toolBarWindow() const
    {
        const auto r = test_support::run(
            "xdotool", {"search", "--onlyvisible", "--classname", "LumiscopeClient"}, 10000,
            displayEnv(x.display()));
        for (const QByteArray &id : r.out.split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            const auto g = test_support::run(
                "xdotool", {"getwindowgeometry", "--shell", QString::fromUtf8(id.trimmed())}, 10000,
                displayEnv(x.display()));
            QRect rect;
            for (const QByteArray &line : g.out.split('\n')) {
                const QList<QByteArray> kv = line.split('=');
                if (kv.size() != 2)
                    continue;
                const int v = kv[1].trimmed().toInt();
                if (kv[0] == "X")
                    rect.moveLeft(v);
                else if (kv[0] == "Y")
                    rect.moveTop(v);
                else if (kv[0] == "WIDTH")
                    rect.setWidth(v);
                else if (kv[0] == "HEIGHT")
                    rect.setHeight(v);
            }
            if (rect.size() == WndToolBar(nullptr).size())
                return rect;
        }
        return QRect();
    }

    // Where the talk button sits in the toolbar, with the buttons the live
    // view shows for this login: the same layout code as in the client.
    static QPoint talkButtonCenter()
    {
        WndToolBar bar(nullptr);
        bar.cancelZoomBtn->setVisible(false);
        bar.smartBtn->setVisible(true);
        bar.talkingBtn->setVisible(true);
        bar.audioBtn->setVisible(true);
        bar.ptzCtlBtn->setVisible(true);
        bar.captureBtn->setVisible(true);
        bar.driveAwayBtn->setVisible(false);
        bar.layout()->activate();
        return bar.talkingBtn->geometry().center();
    }

    void pointTo(const QPoint &p)
    {
        test_support::run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())},
                          10000, displayEnv(x.display()));
    }

    void click(const QPoint &p)
    {
        pointTo(p);
        QThread::msleep(300);
        test_support::run("xdotool", {"click", "1"}, 10000, displayEnv(x.display()));
    }

    QTemporaryDir talkDir;
    std::vector<int16_t> source;
};

} // namespace

TEST_F(TalkEndToEnd, TalkButtonSendsTheMicrophoneUntilItIsClickedAgain)
{
    ASSERT_TRUE(showsChannels(channelRange(0, 4))) << codesText(lastCodes);
    const QRect w = clientWindow(x.display());
    const QPoint tile(w.x() + w.width() / 4, w.y() + w.height() / 4);
    click(tile);
    QRect bar;
    ASSERT_TRUE(waitAlive([&] { return !(bar = toolBarWindow()).isNull(); }, 10000));

    click(bar.topLeft() + talkButtonCenter());
    QElapsedTimer talkTime;
    talkTime.start();
    ASSERT_TRUE(waitAlive([&] { return requests().contains("PLAY rtsp://"); }, 15000))
        << requests().toStdString();
    QElapsedTimer played;
    played.start();
    // Off the toolbar, the pointer lets it hide itself. A toolbar still shown
    // when the tile is clicked again may hide between the look for it and
    // the click on its button, with the new showing still on its way: only
    // a toolbar shown anew by that click tells the button is there.
    pointTo(tile);
    ASSERT_TRUE(waitAlive([&] { return toolBarWindow().isNull(); }, 10000))
        << "the toolbar stays with the pointer off it";
    waitAlive([&] { return played.elapsed() >= 8000; }, 8000);
    click(tile);
    ASSERT_TRUE(waitAlive([&] { return !(bar = toolBarWindow()).isNull(); }, 10000));
    click(bar.topLeft() + talkButtonCenter());
    const double seconds = double(talkTime.elapsed()) / 1000.0;
    ASSERT_TRUE(waitAlive([&] { return requests().contains("TEARDOWN rtsp://"); }, 15000))
        << requests().toStdString();

    const QString req = requests();
    EXPECT_TRUE(req.contains(QRegularExpression(
        "DESCRIBE rtsp://127\\.0\\.0\\.1:\\d+/audioback/ch_01/type_g711u RTSP/1\\.0\\r\\n"
        "(?:[^\\r]+\\r\\n)*Require: www\\.onvif\\.org/ver20/backchannel\\r\\n")))
        << req.toStdString();
    EXPECT_TRUE(req.contains(
        QRegularExpression("SETUP [^\\r]+ RTSP/1\\.0\\r\\n(?:[^\\r]+\\r\\n)*Transport: "
                           "RTP/AVP/TCP;unicast;interleaved=6-7")))
        << req.toStdString();

    const std::vector<int16_t> got = received();
    ASSERT_GT(got.size(), 8000u) << "no back-channel samples";
    std::vector<int16_t> coded(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        coded[i] = sound::ulaw_to_linear(sound::linear_to_ulaw(source[i]));
    size_t best = 0;
    double bestScore = -1e300;
    for (size_t off = 0; off < coded.size(); ++off) {
        double score = 0;
        for (size_t i = 0; i < 8000; ++i)
            score += double(got[i]) * double(coded[(off + i) % coded.size()]);
        if (score > bestScore) {
            bestScore = score;
            best = off;
        }
    }
    size_t mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i)
        mismatches += got[i] != coded[(best + i) % coded.size()] ? 1 : 0;
    EXPECT_EQ(mismatches, 0u) << "of " << got.size();
    // The talk from the first click to the second, less the pointer's own
    // moves (well under 2% of it).
    EXPECT_NEAR(double(got.size()), seconds * 8000, seconds * 8000 * 0.02);
}
