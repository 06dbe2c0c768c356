#include "pulse_daemon.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace {

QByteArray wav_bytes(const std::vector<int16_t> &samples)
{
    QByteArray b;
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t data = uint32_t(samples.size() * 2);
    b.append("RIFF");
    put(36 + data, 4);
    b.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    b.append("data");
    put(data, 4);
    for (int16_t s : samples)
        put(uint16_t(s), 2);
    return b;
}

} // namespace

pulse_daemon::pulse_daemon() = default;

pulse_daemon::~pulse_daemon()
{
    qunsetenv("PULSE_SERVER");
    qunsetenv("PULSE_SOURCE");
    for (QProcess *p : {&m_player, &m_reader, &m_daemon}) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

bool pulse_daemon::available()
{
    return !QStandardPaths::findExecutable("pulseaudio").isEmpty() &&
           !QStandardPaths::findExecutable("paplay").isEmpty() &&
           !QStandardPaths::findExecutable("parec").isEmpty();
}

bool pulse_daemon::start(QString *error)
{
    if (!m_dir.isValid())
        return false;
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = m_dir.filePath("native");
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("HOME", m_dir.path());
    m_env.insert("XDG_RUNTIME_DIR", m_dir.path());
    m_env.insert("PULSE_RUNTIME_PATH", m_dir.filePath("runtime"));
    m_env.insert("PULSE_STATE_PATH", m_dir.filePath("state"));
    m_env.insert("PULSE_SERVER", "unix:" + socket);
    m_daemon.setProcessEnvironment(m_env);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start("pulseaudio",
                   {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=false",
                    "--disable-shm=true", "--log-target=stderr", "-L",
                    "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
                    "module-null-sink sink_name=talk_tone rate=8000 channels=1"});
    if (!m_daemon.waitForStarted(5000))
        return false;
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(socket)) {
        if (t.elapsed() > 10000 || m_daemon.state() != QProcess::Running) {
            if (error)
                *error = QString::fromUtf8(m_daemon.readAll());
            return false;
        }
        QThread::msleep(20);
    }
    // The null sink renders in blocks of the lowest latency any of its
    // streams asks for, its monitor's included. A reader at a low one, there
    // before any player, keeps those blocks short: a capture opened later
    // gets its first samples at once, not with the next block of a second
    // or more, whatever latency the player runs at.
    const QString reader_log = m_dir.filePath("reader.log");
    m_reader.setProcessEnvironment(m_env);
    m_reader.setStandardOutputFile(QProcess::nullDevice());
    m_reader.setStandardErrorFile(reader_log);
    m_reader.start("parec", {"-v", "--device=talk_tone.monitor", "--latency-msec=20", "--raw",
                             "--format=s16le", "--rate=8000", "--channels=1"});
    if (!m_reader.waitForStarted(5000))
        return false;
    // The stream stands once parec says so.
    auto reader_says = [&reader_log] {
        QFile log(reader_log);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    t.restart();
    while (!reader_says().contains("Stream successfully created")) {
        if (t.elapsed() > 10000 || m_reader.state() != QProcess::Running) {
            if (error)
                *error = "parec: " + QString::fromUtf8(reader_says());
            return false;
        }
        QThread::msleep(20);
    }
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    qputenv("PULSE_SOURCE", "talk_tone.monitor");
    return true;
}

bool pulse_daemon::play(const std::vector<int16_t> &samples)
{
    const QString path = m_dir.filePath("tone.wav");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(wav_bytes(samples));
    f.close();
    m_player.setProcessEnvironment(m_env);
    // At two seconds' latency about one second of the tone waits in the
    // daemon: a player the loaded machine holds back still has it queued,
    // where with a tenth of a second the queue ran dry and the sink played
    // silence until the player came back.
    m_player.start("paplay", {"--device=talk_tone", "--latency-msec=2000", path});
    return m_player.waitForStarted(5000);
}

bool pulse_daemon::hold_player(int ms)
{
    const qint64 pid = m_player.processId();
    if (m_player.state() != QProcess::Running || pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    QThread::msleep(ulong(ms));
    return ::kill(pid_t(pid), SIGCONT) == 0;
}
