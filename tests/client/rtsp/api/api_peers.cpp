/*
 * Runs RTSP servers as child processes for the client tests: a Python script and the lumi_recorder
 * program. Each constructor blocks until the child prints its port or the start time runs out, and
 * the URLs are built from that port, so they are of use only after a successful start. The script
 * reports requests on its output, while the recorder writes them to files in a temporary folder
 * that are read afresh on each call. Destructors kill a child that still runs. The free functions
 * at the end build recording URLs and seek positions from one shared start time.
 */
#include "api_peers.h"

#include "support/test_support.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

GstPeer::GstPeer(const QString &media, const QString &codec, int port, const QStringList &extra)
{
    m_proc.setProgram("/usr/bin/python3");
    m_proc.setArguments(QStringList{RTSP_SERVER_SCRIPT, "--media", media, "--codec", codec,
                                    "--port", QString::number(port)} +
                        extra);
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start();
    if (!m_proc.waitForStarted(kPeerStart))
        return;
    QElapsedTimer t;
    t.start();
    // Ends once the port is known, the script exits or the time is up. Waiting only when no full
    // line is buffered avoids a needless 100 ms pause for output already received.
    while (m_port == 0 && m_proc.state() == QProcess::Running && t.elapsed() < kPeerStart) {
        if (!m_proc.canReadLine())
            m_proc.waitForReadyRead(100);
        ReadLines();
    }
}

GstPeer::~GstPeer()
{
    Kill();
}

// May be called by a test and again by the destructor; the state check makes the second call do
// nothing. Waiting lets the process end before its QProcess is destroyed.
void GstPeer::Kill()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(kPeerWait);
    }
}

QByteArray GstPeer::Url() const
{
    return "rtsp://127.0.0.1:" + QByteArray::number(m_port) + "/stream";
}

int GstPeer::Count(const QString &method)
{
    // Gives pending output 10 ms to arrive, as no event loop is needed to read it. The count
    // covers all requests since the start and matches the whole text, not a prefix.
    m_proc.waitForReadyRead(10);
    ReadLines();
    return m_requests.count(method);
}

void GstPeer::ReadLines()
{
    // A half-received line stays buffered for the next call. "PORT 5541" sets the port to 5541,
    // and "REQUEST PLAY" adds "PLAY" to the list.
    while (m_proc.canReadLine()) {
        QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
        else if (line.startsWith("REQUEST "))
            m_requests << line.mid(8);
    }
}

StandIn::StandIn(const QStringList &extra)
{
    // Port 0 lets the system pick free ports, so that parallel runs don't collide.
    QStringList args{"--port",
                     "0",
                     "--rtsp-port",
                     "0",
                     "--api-port=0",
                     "--rtsp-journal",
                     m_dir.filePath("journal"),
                     "--rtsp-requests",
                     m_dir.filePath("requests"),
                     "--rtsp-frame-dump",
                     m_dir.filePath("frames")};
    args << extra;
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    // A file, so that a failure can tell why the stand-in did not start.
    m_proc.setStandardErrorFile(m_dir.filePath("stderr"));
    m_proc.start(test_support::program_path("lumi_recorder"), args);
    if (!m_proc.waitForStarted(kPeerStart))
        return;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kPeerStart && m_proc.state() == QProcess::Running) {
        m_proc.waitForReadyRead(100);
        // Output may arrive in pieces, so it is collected, and the line is read only once its
        // newline is there; otherwise a port such as 5541 could be cut to 55.
        out += m_proc.readAllStandardOutput();
        int at = out.indexOf("lumi_recorder: RTSP on ");
        int end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > 0) {
            QByteArray line = out.mid(at, end - at);
            // The port follows the last colon, since the line has earlier ones.
            m_port = line.mid(line.lastIndexOf(':') + 1).trimmed().toInt();
            return;
        }
    }
}

StandIn::~StandIn()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(kPeerWait);
    }
}

std::string StandIn::Errors()
{
    const std::string state = test_support::process_state(m_proc);
    return "stand-in " + state + "; its stderr:\n" +
           test_support::read_file(m_dir.filePath("stderr")).toStdString();
}

QByteArray StandIn::Url(const QByteArray &path) const
{
    return "rtsp://127.0.0.1:" + QByteArray::number(m_port) + path;
}

QByteArray StandIn::Requests() const
{
    return test_support::read_file(m_dir.filePath("requests"));
}

QList<QByteArray> StandIn::Requests(const QByteArray &method) const
{
    QList<QByteArray> out;
    // Pieces are separated by '#', and the first line of each is dropped. The space after the
    // method keeps a longer word with the same beginning from matching.
    for (const QByteArray &r : Requests().split('#')) {
        int line = r.indexOf("\r\n");
        QByteArray text = line < 0 ? QByteArray() : r.mid(line + 2);
        if (text.startsWith(method + ' '))
            out << text;
    }
    return out;
}

QByteArray StandIn::FrameDump() const
{
    return test_support::read_file(m_dir.filePath("frames"));
}

QList<QMap<QByteArray, QByteArray>> StandIn::Journal() const
{
    QList<QMap<QByteArray, QByteArray>> lines;
    for (const QByteArray &line : test_support::read_file(m_dir.filePath("journal")).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QMap<QByteArray, QByteArray> fields;
        for (const QByteArray &f : line.split(' ')) {
            int eq = f.indexOf('=');
            // Splits at the first '=', so "a=x=y" gives "x=y" for "a". Words without a key are
            // skipped, and a repeated key keeps its last value.
            if (eq > 0)
                fields.insert(f.left(eq), f.mid(eq + 1));
        }
        lines << fields;
    }
    return lines;
}

// Noon in local time, so the formatted text is 20260610120000 in whatever zone the test runs.
static qint64 range_start()
{
    return QDateTime(QDate(2026, 6, 10), QTime(12, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

static QByteArray local_text(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString("yyyyMMddHHmmss").toLatin1();
}

// For 60 seconds the range runs from 20260610120000 to 20260610120100.
QByteArray recording_path(int channel, int seconds)
{
    qint64 start = range_start();
    return "/recording_comb?ch=" + QByteArray::number(channel) +
           "&stream=0&start=" + local_text(start) +
           "&stop=" + local_text(start + seconds * 1000LL) + "&rec_inquiry_type=3&playback_mode=1";
}

// Packs the time into 12 bytes: year in bytes 0 and 1, month to second in 2 to 6, milliseconds in
// 8 to 11, numbers in the machine's byte order. Byte 7 stays zero from the fill. An offset of 90
// gives 12:01:30 and 250 ms.
QByteArray seek_position(int secondsAfterStart)
{
    QDateTime t =
        QDateTime::fromMSecsSinceEpoch(range_start() + secondsAfterStart * 1000LL, Qt::LocalTime);
    QByteArray b(12, 0);
    uint16_t year = static_cast<uint16_t>(t.date().year());
    memcpy(b.data(), &year, 2);
    b[2] = char(t.date().month());
    b[3] = char(t.date().day());
    b[4] = char(t.time().hour());
    b[5] = char(t.time().minute());
    b[6] = char(t.time().second());
    uint32_t ms = 250;
    memcpy(b.data() + 8, &ms, 4);
    return b;
}

QString media_clip(const QString &codec)
{
    return QString(RTSP_MEDIA_DIR) + "/ch0_main." + codec;
}
