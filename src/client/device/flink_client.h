#pragma once

#include "flink_ready_set.h"
#include "flink_request.h"
#include "flink_resume_plan.h"
#include "flink_types.h"

#include <client/common/task_pool.h>

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

// One connection of the recorder's stream protocol: login, JSON command
// messages and their replies, heartbeat and time-outs, and the stream
// packets that the transport subclasses read and reassemble. A scheduler
// task drives it; every socket operation is non-blocking and happens on that
// task's worker.
class flink_client
{
public:
    enum session_status {
        SESSION_NOT_CONNECT = 0,
        SESSION_CONNECTING = 1,
        SESSION_CONNECTED = 2,
        SESSION_LOGIN_SENT = 3,
        SESSION_LOGGED_IN = 4,
        SESSION_ERROR = 5,
    };

    enum { TRANS_UDP = 0, TRANS_TCP = 1 };
    enum { STREAM_MODE_LIVE = 1, STREAM_MODE_PLAYBACK = 2 };

    flink_client(int trans_protocol, int stream_mode);
    virtual ~flink_client();
    flink_client(const flink_client &) = delete;
    flink_client &operator=(const flink_client &) = delete;

    void set_frame_callback(const flink_frame_callback &callback, void *user_data);
    // Set before any request is posted, as the frame callback.
    void set_replay_callback(const flink_replay_callback &callback, void *user_data);
    bool post_request(const flink_request &request);
    flink_replay_state replay_state() const { return flink_replay_state(m_replay_state.load()); }

    int play_time() const { return m_play_time.load(std::memory_order_relaxed); }
    // Stream thread: the recording time in seconds of a picture handed to
    // the view. A replay resumes from the last one, whether the page asked
    // for the position or not.
    void note_shown_time(uint32_t sec) { m_shown_time.store(int(sec), std::memory_order_relaxed); }
    int status() const { return m_session_status.load(); }
    uint32_t user_token() const { return m_user_token.load(); }
    int trans_protocol() const { return m_TransProtocol; }
    // Bytes of input the connection keeps between its runs: at most the
    // start of one packet or message.
    size_t kept_input_bytes() const { return m_rx_kept.load(std::memory_order_relaxed); }
    int stream_mode() const { return m_StreamMode; }

    task_ret on_task(void *user, unsigned &interval_ms);

protected:
    // Handles the stream packet at the front of what the message socket
    // delivered (size bytes from data, at least its start code): true with
    // used = its length when it was complete; false when it is incomplete
    // (used 0, wait for more) or the connection failed. It may take several
    // packets at once (used covers them) and may rewrite what it took.
    virtual bool recv_stream(uint8_t *data, uint32_t size, uint32_t &used) = 0;
    // Updates the transport's per-channel state for a stream set and tells
    // what to announce to the device per channel.
    virtual flink_stream_config_map apply_streams(uint32_t local_ipv4, const flink_stream_map &map,
                                                  bool new_serial) = 0;
    // A Command 4 goes out: the connection expects no stream any more.
    virtual void drop_streams() = 0;

    // Subclass destructors call this first, so no task run reaches a
    // half-destroyed object.
    void stop_session_task();

    void set_error() { m_session_status.store(SESSION_ERROR); }

    const int m_TransProtocol;
    const int m_StreamMode;
    int m_sockfd = -1;
    uint32_t m_local_ipv4 = 0; // network order
    flink_frame_callback m_frame_cb;
    void *m_user_data = nullptr;
    std::atomic<uint32_t> m_user_token{0};

private:
    void connect_step();
    void poll_connect();
    void login_step();
    void send_requests();
    void receive_step();
    void take_run_buffer();
    void keep_run_rest();
    void reset_session();

    bool create_socket();
    void take_local_address();
    void watch_socket();
    void unwatch_socket();
    bool socket_readable(bool fresh);
    bool read_socket();
    void quick_ack();
    void handle_input(uint64_t now);
    bool read_message(const uint8_t *data, uint32_t size, uint32_t &used);
    bool send_request(flink_request request);
    bool send_message(const QByteArray &json);
    static QJsonArray build_stream_config(const flink_stream_config_map &configs);

    void set_replay_state(flink_replay_state state);

    std::atomic<int> m_session_status{SESSION_NOT_CONNECT};
    flink_resume_plan m_plan; // what a reset asks for again
    flink_replay_callback m_replay_cb;
    void *m_replay_user = nullptr;
    std::atomic<int> m_replay_state{FLINK_REPLAY_PLAYING};
    bool m_resume_pending = false;   // the re-sent Command 3 awaits its reply
    uint64_t m_connect_start_ms = 0; // when the pending connect began
    uint64_t m_last_send_time = 0;
    uint64_t m_last_input_time = 0;
    int m_message_id = 0;
    // "MessageId" of the last request that set the position: a progress
    // answer to an earlier query tells a position from before that jump.
    int m_seek_message_id = -1;
    int m_progress_unanswered = 0; // Command 11 queries sent on this connection, not answered
    int m_progress_stale = 0;      // of those, sent before the last seek
    std::atomic<int> m_play_time{0};
    std::atomic<int> m_shown_time{0}; // 0: no picture since the last seek
    task_handle m_session_task = nullptr;
    QList<flink_request> m_request_list;
    QMutex m_mutex; // guards m_request_list and m_plan
    QString m_peer_text;
    int m_peer_port = 0;
    // What the socket delivered and no handler took yet: one large read per
    // run into the worker's buffer, packets and messages cut from memory.
    // The buffer is the worker's for the run only; what a run leaves (the
    // start of a packet or message whose rest has not come) waits in
    // m_rx_left for the next one.
    uint8_t *m_rx = nullptr;
    uint32_t m_rx_size = 0;
    uint32_t m_rx_begin = 0;
    uint32_t m_rx_end = 0;
    std::vector<uint8_t> m_rx_left;
    std::atomic<size_t> m_rx_kept{0}; // m_rx_left's capacity, for other threads
    // The last read filled the buffer: more is waiting, no need to ask.
    bool m_rx_more = false;
    // The socket's place in the process's readiness set; unused (fd -1) when
    // it could not be watched there and the socket is polled instead.
    flink_ready_set::entry m_ready;
    // A login or stream set went out and no stream packet came since: the
    // device may wait for our acknowledgement before it goes on.
    bool m_handshake = false;
};
