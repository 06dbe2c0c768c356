#pragma once

#include <QProcess>
#include <QStringList>

// GStreamer's ONVIF RTSP server (talk_onvif_server.py) on a system-chosen
// port, keeping the decoded back-channel samples in a file. Killed with the
// object.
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
    void kill();
    QString errors();

private:
    void read_lines();

    QProcess m_proc;
    int m_port = 0;
    QStringList m_requests;
};
