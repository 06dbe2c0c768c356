#pragma once

#include "recorder_media.h"
#include "recorder_options.h"
#include "rtsp_auth.h"
#include "rtsp_frame_journal.h"
#include "rtsp_jpeg.h"
#include "rtsp_options.h"

#include <QFile>
#include <QObject>

class QTcpServer;

// The stand-in recorder's RTSP side: the combined recording stream, the
// talk stream with its audio back channel and live streams, over TCP
// interleaved, UDP or multicast RTP; one session per connection.
class rtsp_server : public QObject
{
    Q_OBJECT
public:
    rtsp_server(const rtsp_options &options, const recorder_options &stream_options,
                const recorder_media &media, QObject *parent = nullptr);
    ~rtsp_server() override;

    // Loads the JPEG pictures (a stream without them offers no JPEG form) and listens.
    bool listen();
    uint16_t port() const { return m_port; }

    const rtsp_options &options() const { return m_options; }
    const recorder_media &media() const { return m_media; }
    const rtsp_auth &auth() const { return m_auth; }
    int channels() const { return m_stream_options.channels; }
    bool hevc_for(int channel) const; // 1-based
    bool ulaw_for(int channel) const; // 1-based
    // The JPEG pictures of a size (0 main, 1 sub); empty when none were made.
    const QVector<jpeg_parts> &jpeg(int stream) const { return m_jpeg[stream == 1 ? 1 : 0]; }

    void log_request(int session, const QByteArray &raw);
    void log_frame(int session, int channel, const struct rtsp_recorded_frame &frame);

private:
    void on_new_connection();

    const rtsp_options m_options;
    const recorder_options m_stream_options;
    const recorder_media &m_media;
    rtsp_auth m_auth;
    rtsp_frame_journal m_journal;
    QFile m_requests;
    QVector<jpeg_parts> m_jpeg[2];
    QTcpServer *m_server = nullptr;
    uint16_t m_port = 0;
    int m_next_session = 1;
};
