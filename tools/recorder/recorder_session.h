#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QMap>
#include <QObject>

#include <cstdint>

class QTcpSocket;
class QTimer;
class QUdpSocket;
class recorder_server;

// One stream protocol connection of the stand-in: its messages, its live or
// recorded streams and the faults it was told to commit.
class recorder_session : public QObject
{
    Q_OBJECT
public:
    recorder_session(recorder_server *server, QTcpSocket *socket, int id);
    ~recorder_session() override;

    // Ends the connection as a peer's close does.
    void close_session();

private:
    struct stream_state
    {
        bool active = false;
        uint32_t frame_no = 0; // number of the next frame
        uint32_t sent = 0;     // live: frames sent since the stream started
        qint64 start_ms = 0;   // live: session clock at the start
        qint64 next_ms = 0;    // playback: recording time of the next frame
        bool fault_done = false;
    };
    struct channel_state
    {
        uint32_t mask = 0;
        uint32_t serial = 0;
        QHostAddress ip;
        uint16_t port = 0;
        uint16_t udp_sequence = 0;
        stream_state streams[4];
    };

    void on_ready_read();
    void handle_message(const QJsonObject &message);
    void reply(int command, int message_id, int result, const QJsonObject &data = {});
    void send_login_reply(int message_id);
    void apply_stream_config(const QJsonArray &config, bool replace);
    void align_playback_streams();
    void on_tick();
    void tick_live(qint64 now);
    void tick_playback(qint64 now);
    void send_frame(unsigned channel, unsigned stream, qint64 record_ms);
    QByteArray build_frame(unsigned channel, unsigned stream, uint32_t frame_no, qint64 record_ms,
                           bool live) const;
    void send_packet(channel_state &ch, const QByteArray &packet);
    void journal_frame(unsigned channel, unsigned stream, uint32_t frame_no, qint64 record_ms,
                       const QByteArray &frame);
    // A one-packet frame whose frame_len claims more than the packet holds.
    QByteArray bad_single_packet(uint32_t token, uint16_t serial, uint16_t sequence,
                                 unsigned channel, unsigned stream) const;
    bool hevc_for(unsigned channel) const;

    recorder_server *m_server;
    QTcpSocket *m_socket;
    const int m_id;
    QUdpSocket *m_udp = nullptr;
    QTimer *m_tick = nullptr;
    QElapsedTimer m_clock;
    QByteArray m_in;
    bool m_logged_in = false;
    bool m_silent = false;
    bool m_closed = false;
    uint32_t m_token = 0;
    int m_stream_mode = 1;
    int m_trans_protocol = 1;
    uint16_t m_tcp_sequence = 0;
    QMap<unsigned, channel_state> m_channels;

    // Playback: the requested range and where the play is, in ms since the epoch.
    bool m_playing = false;
    qint64 m_range_start = 0;
    qint64 m_range_end = 0;
    qint64 m_position = 0;
    qint64 m_pending_seek = -1;
    bool m_paused = false;
    int m_speed = 0;     // rate 2^speed
    int m_direction = 0; // 0 forward, 1 backward (key frames only)
    int m_steps = 0;
    qint64 m_last_tick = 0;
};
