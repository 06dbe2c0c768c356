/*
 * Holds what one client connection must remember between socket and timer events: unread input,
 * the target and plan for its URL, its tracks, and the progress of the play. Sequence numbers,
 * SSRC and timestamp bases sit in each track, while the play flags and the clock belong to the
 * session as a whole. Recordings keep a position with an anchor; live and talk streams keep a
 * start time and sent counts instead. No member is a lock, so the handlers have to run on one
 * thread.
 */
#pragma once

#include "rtsp_recording.h"
#include "rtsp_sdp.h"
#include "rtsp_target.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>

#include <memory>

class QTcpSocket;
class QTimer;
class QUdpSocket;
class rtsp_server;
class rtsp_talk_store;
struct rtp_piece;
struct rtsp_request;

// One RTSP connection of the stand-in: its requests, the one session on it
// and the RTP it sends (and, on a back channel, receives).
class rtsp_session : public QObject
{
    Q_OBJECT
public:
    rtsp_session(rtsp_server *server, QTcpSocket *socket, int id);
    // Has to be defined where rtsp_talk_store is a complete type, because destroying the
    // unique_ptr to it needs the full class and this header only forward-declares it.
    ~rtsp_session() override;

private:
    struct track
    {
        rtsp_track_desc desc;
        bool set_up = false;
        enum { TCP, UDP, MULTICAST } transport = TCP;
        int channel = -1; // interleaved RTP channel
        QHostAddress peer;
        uint16_t peer_port = 0;
        QUdpSocket *rtp = nullptr;
        QUdpSocket *rtcp = nullptr;
        uint16_t server_port = 0;
        // RTP sequence numbers are 16 bits wide, so 65535 is followed by 0; the unsigned type
        // gives that wrap by itself.
        uint16_t sequence = 0;
        uint32_t ssrc = 0;
        uint32_t ts_base = 0;
    };
    using headers = QList<QByteArray>;

    void on_ready_read();
    void handle(const rtsp_request &r);
    void reply(const rtsp_request &r, int status, const headers &extra = {},
               const QByteArray &body = {}, const QByteArray &type = {});
    bool session_matches(const rtsp_request &r, bool required) const;
    // Being const, it cannot assign m_session_id, so an id that the header is to carry must be set
    // before the call.
    QByteArray session_header(bool first_setup) const;
    int make_plan(const rtsp_request &r);

    void on_describe(const rtsp_request &r);
    void on_setup(const rtsp_request &r);
    void on_play(const rtsp_request &r);
    void on_pause(const rtsp_request &r);
    void on_teardown(const rtsp_request &r);
    void on_channels(const rtsp_request &r, bool add);
    bool bind_pair(track &t);
    // A pointer to an element of m_tracks is good only while that vector neither grows nor
    // detaches, so add no tracks while one is held.
    void on_udp_input(track *t);
    void on_back_packet(const QByteArray &packet);

    void on_tick();
    void tick_recording();
    void tick_live();
    void send_frame_pieces(track &t, uint32_t timestamp, const QVector<rtp_piece> &pieces);
    void send_rtp(track &t, uint32_t timestamp, const rtp_piece &piece);
    void add_recording(int channel);
    rtsp_recording::mode recording_mode() const;
    void anchor();
    void close_session();

    rtsp_server *m_server;
    QTcpSocket *m_socket;
    const int m_id;
    QByteArray m_in;
    QTimer *m_tick = nullptr;
    QElapsedTimer m_clock;
    qint64 m_last_input_ms = 0;
    bool m_closed = false;

    bool m_have_plan = false;
    rtsp_target m_target;
    rtsp_stream_plan m_plan;
    QByteArray m_base; // request URL of the stream, without a track suffix
    QVector<track> m_tracks;
    QByteArray m_session_id;
    int m_setups = 0;

    bool m_playing = false;
    bool m_paused = false;
    bool m_ended = false;
    bool m_drop_armed = false;

    // Recording: the channels being played and where the play is.
    QList<std::shared_ptr<rtsp_recording>> m_recordings;
    qint64 m_position = 0;
    double m_scale = 1.0;
    bool m_rate_control = true;
    bool m_intra = false;
    qint64 m_anchor_position = 0;
    qint64 m_anchor_clock = 0;

    // Live and talk: frames sent since PLAY.
    qint64 m_live_start = 0;
    // Starts at -1 because 0 is itself a possible clock reading.
    qint64 m_live_paused_at = -1;
    uint32_t m_video_sent = 0;
    uint32_t m_audio_sent = 0;
    uint32_t m_meta_sent = 0;
    uint32_t m_key_no = 0;
    std::unique_ptr<rtsp_talk_store> m_talk;
};
