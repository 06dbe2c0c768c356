// The playback view over a stand-in recorder program on loopback, on the
// offscreen platform, where a grab of a tile shows the decoded picture.
#include <client/common/device_login.h>
#include <client/video/PlaybackWidget.h>
#include <client/video/VideoWnd.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Owns the recorder process for one benchmark run. The constructor blocks for up to 10 s on the
// start and 10 s more on the port line; when no port turns up, port() stays 0 and the caller has
// to check it.
class recorder_program
{
public:
    recorder_program()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With port 0 the system picks a free one, so the real number has to be read back from the
        // program's output.
        m_process.start(LUMI_RECORDER_PROGRAM,
                        {"--port", "0", "--channels", "4", "--media-dir", LUMI_RECORDER_MEDIA_DIR});
        m_process.waitForStarted(10000);
        static const QRegularExpression line(R"(stream protocol on [\d.]+:(\d+))");
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // The output is gathered across reads, since the line may arrive in pieces, and the whole
        // of it is searched again each time.
        while (t.elapsed() < 10000 && !m_port) {
            m_process.waitForReadyRead(100);
            out += m_process.readAll();
            const auto m = line.match(QString::fromUtf8(out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    ~recorder_program()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

bool whiteAt(const QImage &img, double fx, double fy)
{
    const QColor c = img.pixelColor(int(fx * img.width()), int(fy * img.height()));
    return c.red() > 160 && c.green() > 160 && c.blue() > 160;
}

// The frame index the stand-in drew into the picture (second row of its
// block code), -1 when none is seen.
int frameCode(const QImage &img)
{
    // The cell at 0.20 has to be white for a code to count. Without this check a black tile would
    // read as code 0, which is a valid frame.
    if (img.width() < 40 || img.height() < 40 || !whiteAt(img, 0.20, 0.64))
        return -1;
    // Six cells from left to right, highest bit first: black, white, white, black, black, white
    // gives 16 + 8 + 1 = 25.
    int v = 0;
    for (int k = 0; k < 6; ++k)
        v = v * 2 + (whiteAt(img, 0.30 + k * 0.1, 0.64) ? 1 : 0);
    return v;
}

QJsonObject command(PlaybackWidget *view, int code, const QJsonObject &data = {})
{
    return view->handleRequest(
        QJsonObject{{"Module", view->module()}, {"Command", code}, {"Data", data}});
}

// Keeps the event loop turning while time passes. The view lives on this thread, so a plain sleep
// would hold up its timers and repaints.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// A paused replay seeks to a second whose first picture carries another code
// than the one on screen; timed until that code shows.
void BM_SeekToFirstPicture(benchmark::State &state)
{
    // Declared before the view and so destroyed after it: the recorder still runs while the view
    // is torn down.
    recorder_program recorder;
    if (!recorder.port()) {
        state.SkipWithError("no recorder");
        return;
    }
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = recorder.port();
    login.HttpPort = 1;
    login.ChnNum = 4;
    login.LiveNum = 4;
    login.PlaybackNum = 4;
    device_login::set(login);
    // The plain view resumes after a seek.
    std::unique_ptr<PlaybackWidget> view(new PlaybackWidget(MODULE_PLAYBACK_PLAIN, nullptr));
    view->setGeometry(0, 0, 640, 360);
    view->show();
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0, 0), Qt::UTC);
    command(view.get(), 100,
            {{"StartTime", start.toString("yyyyMMddhhmmss")},
             {"EndTime", start.addSecs(600).toString("yyyyMMddhhmmss")},
             {"TrigType", 1},
             {"Chns", QJsonArray{1}}});
    VideoWnd *tile = view->wnds().front();
    pump(2000);
    qint64 offset = 10;
    for (auto _ : state) {
        command(view.get(), 204, {{"Pause", true}});
        pump(500);
        // Codes 0 to 24 lead to target 25, all others, -1 included, to target 0, so the paused
        // picture can't pass for the new one.
        const int shown = frameCode(tile->grab().toImage());
        // Each clip second starts at frame 0 (even seconds) or 25 (odd ones).
        const int target = shown >= 0 && shown < 25 ? 25 : 0;
        // Moves on by about 20 s and sets the parity the target needs: from 10, target 25 gives 31
        // (odd); from 31, target 0 gives 50 (even).
        offset += 20 + (target == 25 ? 1 : 0) - (offset % 2);
        QElapsedTimer t;
        t.start();
        command(view.get(), 203, {{"SeekTime", start.toSecsSinceEpoch() + offset}});
        bool seen = false;
        while (!seen && t.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            const int code = frameCode(tile->grab().toImage());
            // Five codes are accepted, 25 to 29 for target 25, so the seek still counts when the
            // very first picture falls between two grabs.
            seen = code >= target && code < target + 5;
        }
        state.SetIterationTime(t.elapsed() / 1000.0);
        if (!seen)
            state.SkipWithError("the new position showed no picture within 10 s");
    }
    command(view.get(), 101);
}
// Each repetition calls the function anew, with its own recorder and view, and times a single
// seek.
BENCHMARK(BM_SeekToFirstPicture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which loads its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
