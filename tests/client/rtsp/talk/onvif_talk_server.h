#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>

// GStreamer's ONVIF RTSP server (talk_onvif_server.py) on a system-chosen
// port, keeping the decoded back-channel samples in a file and counting the
// camera sound it sends. Killed with the object.
class onvif_talk_server
{
public:
    // law: the back channel's G.711, "pcmu" or "pcma".
    onvif_talk_server(const QString &out_path, double tone_hz = 440.0, const QString &law = "pcmu");
    ~onvif_talk_server();

    int port() const { return m_port; }
    // Requests seen so far ("DESCRIBE", "SETUP", ...).
    QStringList requests();
    // Runs the caller's events while it waits.
    bool wait_request(const QString &method, int count, int timeout_ms);
    // Camera sound packets (320 G.711 bytes each) the server has sent so far,
    // as far as its output has been read: at least every one that was sent
    // before a request it reported.
    int audio_sent();
    // Runs the caller's events while it waits.
    bool wait_audio_sent(int count, int timeout_ms);
    void kill();
    QString errors();

private:
    void read_lines();
    bool wait_until(const std::function<bool()> &done, int timeout_ms);

    QProcess m_proc;
    int m_port = 0;
    QStringList m_requests;
    int m_audio_sent = 0;
};
