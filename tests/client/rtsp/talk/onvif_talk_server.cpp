/*
 * Runs the Python server script as a child process and follows it through the lines it prints. The
 * constructor waits until the script has named its port; later calls read further lines and update
 * the request list and the audio count. No thread is involved: the state moves on just when a
 * method reads the output.
 */
#include "onvif_talk_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

onvif_talk_server::onvif_talk_server(const QString &out_path, double tone_hz, const QString &law)
{
    // The system's Python: the one with GStreamer's bindings.
    m_proc.setProgram("/usr/bin/python3");
    m_proc.setArguments({TALK_ONVIF_SERVER_SCRIPT, "--out", out_path, "--tone",
                         QString::number(tone_hz), "--law", law, "--count-audio"});
    // Keeps error text out of the lines that read_lines parses; errors() fetches it separately.
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start();
    if (!m_proc.waitForStarted(10000))
        return;
    QElapsedTimer t;
    t.start();
    // The port stays 0 if the script ends or prints none within 20 s, which is how a caller can
    // tell that the start failed.
    while (m_port == 0 && m_proc.state() == QProcess::Running && t.elapsed() < 20000) {
        m_proc.waitForReadyRead(100);
        read_lines();
    }
}

onvif_talk_server::~onvif_talk_server()
{
    kill();
}

void onvif_talk_server::kill()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    m_proc.kill();
    m_proc.waitForFinished(10000);
}

QString onvif_talk_server::errors()
{
    return QString::fromUtf8(m_proc.readAllStandardError());
}

QStringList onvif_talk_server::requests()
{
    m_proc.waitForReadyRead(0);
    read_lines();
    return m_requests;
}

bool onvif_talk_server::wait_request(const QString &method, int count, int timeout_ms)
{
    // Counts from the server's start, not from this call, and compares the whole text after
    // "REQUEST ".
    return wait_until([&] { return requests().count(method) >= count; }, timeout_ms);
}

int onvif_talk_server::audio_sent()
{
    // Called for its side effect of reading the pending output, which brings m_audio_sent up to
    // date.
    requests();
    return m_audio_sent;
}

bool onvif_talk_server::wait_audio_sent(int count, int timeout_ms)
{
    return wait_until([&] { return audio_sent() >= count; }, timeout_ms);
}

bool onvif_talk_server::wait_until(const std::function<bool()> &done, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // Checked after done(), so a condition already met counts even if the process has ended.
        if (t.elapsed() > timeout_ms || m_proc.state() != QProcess::Running)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_proc.waitForReadyRead(20);
    }
    return true;
}

void onvif_talk_server::read_lines()
{
    // An incomplete line stays buffered until its end arrives. REQUEST lines add to the list,
    // while an AUDIO line replaces the count, as it carries a running total.
    while (m_proc.canReadLine()) {
        const QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
        else if (line.startsWith("REQUEST "))
            m_requests << line.mid(8);
        else if (line.startsWith("AUDIO "))
            m_audio_sent = line.mid(6).toInt();
    }
}
