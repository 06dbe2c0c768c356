#include "flink_client.h"

#include "flink_message.h"
#include "flink_message_reader.h"
#include "flink_stream_header.h"

#include <client/common/device_login.h>
#include <client/common/process_end.h>
#include <client/common/system_util.h>

#include <QJsonDocument>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSendBuffer = 131072;
constexpr int kTcpRecvBuffer = 1048576;
constexpr int kUdpRecvBuffer = 65536;
constexpr uint64_t kConnectTimeoutMs = 1040;
// The steady pace, and the quick one while a connect or the login answer is
// pending: a new stream set then needs no waits of the steady pace.
constexpr unsigned kIntervalMs = 20;
constexpr unsigned kHandshakeIntervalMs = 2;
constexpr uint64_t kHeartbeatSec = 4;
constexpr uint64_t kSilenceSec = 30;
// One read takes what a run finds: a quarter of the socket's buffer, and
// always room for the largest packet behind an incomplete one.
// A message connection without stream packets needs room for one message.
constexpr size_t kTcpRecvChunk = 262144;
constexpr size_t kUdpRecvChunk = 131072;
constexpr int kMaxReadsPerRun = 64;
static_assert(kTcpRecvChunk >= 2 * (FLINK_STREAM_HDR_SIZE + FLINK_STREAM_MAX_PAYLOAD),
              "an incomplete packet leaves room for a whole one");
static_assert(kUdpRecvChunk >= 2 * (FLINK_MESSAGE_HDR_SIZE + FLINK_MESSAGE_MAX_LEN),
              "an incomplete message leaves room for a whole one");

} // namespace

flink_client::flink_client(int trans_protocol, int stream_mode)
    : m_TransProtocol(trans_protocol), m_StreamMode(stream_mode), m_plan(stream_mode)
{
    m_last_send_time = system_util::now_sec();
    m_last_input_time = m_last_send_time;
    m_session_task = task_pool::instance()->add_task(
        [](void *user, unsigned &interval) {
            return static_cast<flink_client *>(user)->on_task(user, interval);
        },
        this, "flink_client");
    LUMI_ASSERT(m_session_task != NULL);
    task_pool::instance()->start_task(m_session_task, 40, 0);
}

flink_client::~flink_client()
{
    stop_session_task();
    task_pool::instance()->remove_task(m_session_task);
    m_session_task = nullptr;
    if (m_sockfd >= 0) {
        unwatch_socket();
        ::close(m_sockfd);
        m_sockfd = -1;
    }
    QMutexLocker lock(&m_mutex);
    m_request_list.clear();
}

void flink_client::stop_session_task()
{
    if (m_session_task)
        task_pool::instance()->stop_task(m_session_task);
}

void flink_client::set_frame_callback(const flink_frame_callback &callback, void *user_data)
{
    m_frame_cb = callback;
    m_user_data = user_data;
}

void flink_client::set_replay_callback(const flink_replay_callback &callback, void *user_data)
{
    m_replay_cb = callback;
    m_replay_user = user_data;
}

bool flink_client::post_request(const flink_request &request)
{
    QMutexLocker lock(&m_mutex);
    m_request_list.append(request);
    m_plan.note(request);
    return true;
}

void flink_client::set_replay_state(flink_replay_state state)
{
    if (m_replay_state.exchange(state) != state && m_replay_cb)
        m_replay_cb(state, m_replay_user);
}

namespace {

// The steady runs of every connection fall on one grid of the monotonic
// clock, kIntervalMs apart: the connections of a view come due together, so
// a worker's wake-up serves several of them in a row and one look at the
// readiness set serves them all. A run that started late waits for the next
// grid point but half an interval at least.
unsigned steady_interval()
{
    const unsigned phase = unsigned(system_util::now_ms() % kIntervalMs);
    const unsigned interval = kIntervalMs - phase;
    return interval < kIntervalMs / 2 ? interval + kIntervalMs : interval;
}

} // namespace

task_ret flink_client::on_task(void *, unsigned &interval_ms)
{
    interval_ms = steady_interval();
    connect_step();
    login_step();
    send_requests();
    const bool logged_in = m_session_status.load() == SESSION_LOGGED_IN;
    receive_step();
    // The login answer just came: the queued requests need not wait a run.
    if (!logged_in && m_session_status.load() == SESSION_LOGGED_IN)
        send_requests();
    const int state = m_session_status.load();
    if (state == SESSION_CONNECTING || state == SESSION_LOGIN_SENT)
        interval_ms = kHandshakeIntervalMs;
    if (state == SESSION_ERROR) {
        interval_ms = 1000;
        reset_session();
    }
    return TASK_CONTINUE;
}

bool flink_client::create_socket()
{
    const device_login_info login = device_login::get();
    const bool v6 = login.DeviceIp.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        qCritical("socket failed: %d.", errno);
        return false;
    }
    const int on = 1;
    const int sndbuf = kSendBuffer;
    const int rcvbuf = m_TransProtocol == TRANS_TCP ? kTcpRecvBuffer : kUdpRecvBuffer;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    // Each message leaves in one send: nothing to gain from holding one back
    // until the device acknowledged the one before.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof(sndbuf));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
    const int fl = fcntl(fd, F_GETFL, 0);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) {
        qCritical("socket failed: %d.", errno);
        ::close(fd);
        return false;
    }
    m_sockfd = fd;
    return true;
}

void flink_client::watch_socket()
{
    // Without a place in the set the socket is polled each run.
    flink_ready_set::instance().add(&m_ready, m_sockfd);
}

void flink_client::unwatch_socket()
{
    flink_ready_set::instance().remove(&m_ready);
}

void flink_client::take_local_address()
{
    m_local_ipv4 = 0;
    sockaddr_storage addr;
    socklen_t len = sizeof(addr);
    if (getsockname(m_sockfd, reinterpret_cast<sockaddr *>(&addr), &len) == 0 &&
        addr.ss_family == AF_INET)
        m_local_ipv4 = reinterpret_cast<sockaddr_in *>(&addr)->sin_addr.s_addr;
}

void flink_client::connect_step()
{
    if (m_sockfd < 0) {
        LUMI_ASSERT(m_session_status == SESSION_NOT_CONNECT);
        if (!create_socket()) {
            set_error();
            return;
        }
    }
    if (m_session_status.load() != SESSION_NOT_CONNECT) {
        if (m_session_status.load() == SESSION_CONNECTING)
            poll_connect();
        return;
    }

    const device_login_info login = device_login::get();
    m_peer_text = login.DeviceIp.toString();
    m_peer_port = login.FlinkPort;
    sockaddr_storage addr;
    memset(&addr, 0, sizeof(addr));
    socklen_t len = 0;
    if (login.DeviceIp.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *a6 = reinterpret_cast<sockaddr_in6 *>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(uint16_t(login.FlinkPort));
        const Q_IPV6ADDR ip = login.DeviceIp.toIPv6Address();
        memcpy(&a6->sin6_addr, ip.c, 16);
        len = sizeof(sockaddr_in6);
    } else {
        auto *a4 = reinterpret_cast<sockaddr_in *>(&addr);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(uint16_t(login.FlinkPort));
        a4->sin_addr.s_addr = htonl(login.DeviceIp.toIPv4Address());
        len = sizeof(sockaddr_in);
    }
    if (::connect(m_sockfd, reinterpret_cast<sockaddr *>(&addr), len) == 0) {
        m_session_status.store(SESSION_CONNECTED);
        take_local_address();
        watch_socket();
        qDebug("%s",
               qPrintable(
                   QString("Connect to %1:%2 just success.").arg(m_peer_text).arg(m_peer_port)));
    } else if (errno == EINPROGRESS || errno == EWOULDBLOCK) {
        m_connect_start_ms = system_util::now_ms();
        m_session_status.store(SESSION_CONNECTING);
    } else {
        qCritical("connect failed: %d.", errno);
        set_error();
    }
}

void flink_client::poll_connect()
{
    fd_set wfds, efds;
    FD_ZERO(&wfds);
    FD_ZERO(&efds);
    FD_SET(m_sockfd, &wfds);
    FD_SET(m_sockfd, &efds);
    timeval tv = {0, 0};
    const int ready = select(m_sockfd + 1, nullptr, &wfds, &efds, &tv);
    if (ready < 0) {
        qCritical("Select error: %d.", errno);
        set_error();
        return;
    }
    if (ready == 0) {
        if (system_util::now_ms() - m_connect_start_ms > kConnectTimeoutMs) {
            qWarning(
                "%s",
                qPrintable(QString("Connect to %1:%2 timeout.").arg(m_peer_text).arg(m_peer_port)));
            set_error();
        }
        return;
    }
    int err = 0;
    socklen_t len = sizeof(err);
    if (FD_ISSET(m_sockfd, &efds)) {
        getsockopt(m_sockfd, SOL_SOCKET, SO_ERROR, &err, &len);
        qCritical("exception socket err %d.", err);
        set_error();
        return;
    }
    if (!FD_ISSET(m_sockfd, &wfds)) {
        qCritical("why.");
        set_error();
        return;
    }
    if (getsockopt(m_sockfd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        qCritical("write socket err %d.", err ? err : errno);
        set_error();
        return;
    }
    m_session_status.store(SESSION_CONNECTED);
    take_local_address();
    watch_socket();
    qDebug("%s", qPrintable(QString("Connection is ready, connect to %1:%2 success.")
                                .arg(m_peer_text)
                                .arg(m_peer_port)));
}

void flink_client::login_step()
{
    if (m_session_status.load() != SESSION_CONNECTED)
        return;
    flink_request login(FLINK_CMD_LOGIN);
    login.data.insert("StreamMode", m_StreamMode);
    login.data.insert("TransProtocol", m_TransProtocol);
    if (send_request(login)) {
        m_session_status.store(SESSION_LOGIN_SENT);
        m_handshake = true;
    }
}

void flink_client::send_requests()
{
    if (m_session_status.load() != SESSION_LOGGED_IN)
        return;
    // Most runs find nothing queued: they take no list (and allocate none).
    QList<flink_request> taken;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_request_list.isEmpty())
            taken.swap(m_request_list);
        LUMI_ASSERT(m_request_list.isEmpty());
    }
    const uint64_t now = system_util::now_sec();
    for (const flink_request &request : qAsConst(taken)) {
        if (!send_request(request))
            return; // the rest of the batch is lost with the connection
        m_last_send_time = now;
    }
    if (now - m_last_send_time > kHeartbeatSec) {
        send_request(flink_request(FLINK_CMD_HEARTBEAT));
        m_last_send_time = now;
    }
}

bool flink_client::send_request(flink_request request)
{
    request.head.insert("UserToken", qint64(m_user_token.load()));
    const int message_id = m_message_id++;
    request.head.insert("MessageId", message_id);
    const int command = request.command();
    if (command == FLINK_CMD_PLAYBACK || command == FLINK_CMD_SET_STREAMS ||
        command == FLINK_CMD_SEEK) {
        const flink_stream_config_map configs =
            apply_streams(m_local_ipv4, request.streams, request.new_serial);
        request.data.insert("StreamConfig", build_stream_config(configs));
        m_handshake = true;
    } else if (command == FLINK_CMD_STOP) {
        drop_streams();
    }
    request.head.insert("Data", request.data);
    if (request.data.contains("SeekTime")) {
        const qint64 seek = request.data.value("SeekTime").toVariant().toLongLong();
        m_play_time.store(seek >= INT32_MIN && seek <= INT32_MAX ? int(seek) : 0);
        m_shown_time.store(0, std::memory_order_relaxed); // until a picture from there comes
        m_seek_message_id = message_id;
        // Replies come in order: the next this many Progress replies answer
        // queries made before the seek.
        m_progress_stale = m_progress_unanswered;
    }
    if (!send_message(QJsonDocument(request.head).toJson(QJsonDocument::Indented)))
        return false;
    if (command == FLINK_CMD_LOGIN || command == FLINK_CMD_PLAYBACK ||
        command == FLINK_CMD_SET_STREAMS || command == FLINK_CMD_SEEK)
        quick_ack();
    if (command == FLINK_CMD_PROGRESS)
        ++m_progress_unanswered;
    return true;
}

QJsonArray flink_client::build_stream_config(const flink_stream_config_map &configs)
{
    QJsonArray array;
    for (const auto &entry : configs) {
        QJsonObject item;
        item.insert("Channel", int(entry.first));
        item.insert("StreamMask", qint64(entry.second.stream_mask));
        item.insert("StreamSerial", qint64(entry.second.stream_serial));
        item.insert("IPV4",
                    QString::fromLatin1(entry.second.IPV4, int(strnlen(entry.second.IPV4, 16))));
        item.insert("Port", int(entry.second.port));
        array.append(item);
    }
    return array;
}

bool flink_client::send_message(const QByteArray &json)
{
    const QByteArray message = flink_build_message(json);
    const ssize_t sent =
        ::send(m_sockfd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    if (sent != ssize_t(message.size())) {
        qWarning("Want total_len %d send_len %d, errno %d.", int(message.size()), int(sent), errno);
        set_error();
        return false;
    }
    return true;
}

bool flink_client::socket_readable(bool fresh)
{
    if (m_ready.fd >= 0)
        return flink_ready_set::instance().readable(&m_ready, fresh);
    pollfd p = {};
    p.fd = m_sockfd;
    p.events = POLLIN;
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0) {
        if (errno == EINTR)
            return false;
        qCritical("poll failed: %d.", errno);
        set_error();
        return false;
    }
    // A hang-up or an error shows in the read that follows.
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

namespace {

// The receive buffer of the calling worker. A worker runs its connections one
// after the other, so each run reads into memory that the run before it
// touched a moment ago instead of into one buffer per connection that has
// gone cold since the connection's last run; and a view of many connections
// holds a buffer per worker, not per connection.
uint8_t *worker_buffer(size_t size)
{
    thread_local std::vector<uint8_t> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer.data();
}

} // namespace

void flink_client::take_run_buffer()
{
    const size_t size = m_TransProtocol == TRANS_TCP ? kTcpRecvChunk : kUdpRecvChunk;
    m_rx = worker_buffer(size);
    m_rx_size = uint32_t(size);
    m_rx_begin = 0;
    m_rx_end = uint32_t(m_rx_left.size());
    if (m_rx_end > 0)
        memcpy(m_rx, m_rx_left.data(), m_rx_end);
}

void flink_client::keep_run_rest()
{
    // Only the start of one packet or message is left, unless the
    // connection failed; then nothing of it is kept.
    if (m_session_status.load() == SESSION_ERROR)
        m_rx_begin = m_rx_end;
    m_rx_left.assign(m_rx + m_rx_begin, m_rx + m_rx_end);
    m_rx_kept.store(m_rx_left.capacity(), std::memory_order_relaxed);
    m_rx = nullptr;
    m_rx_size = 0;
    m_rx_begin = m_rx_end = 0;
}

bool flink_client::read_socket()
{
    if (m_rx_begin > 0) {
        // Only an incomplete packet or message is left: at most one of each.
        const uint32_t left = m_rx_end - m_rx_begin;
        if (left > 0)
            memmove(m_rx, m_rx + m_rx_begin, left);
        m_rx_begin = 0;
        m_rx_end = left;
    }
    const size_t room = m_rx_size - m_rx_end;
    const ssize_t got = ::recv(m_sockfd, m_rx + m_rx_end, room, 0);
    m_rx_more = false;
    // Dry until the next look says otherwise; cleared before the look that
    // a later run makes, so no input is missed.
    if (got < 0 || size_t(got) < room)
        m_ready.readable.store(false);
    if (got == 0) {
        qCritical("Peer closed.");
        set_error();
        return false;
    }
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return false;
        qCritical("recv_len %d.", int(got));
        set_error();
        return false;
    }
    m_rx_end += uint32_t(got);
    m_rx_more = size_t(got) == room;
    if (m_handshake)
        quick_ack();
    return true;
}

void flink_client::quick_ack()
{
    // Acknowledge at once: a device that holds back its next partial segment
    // until our acknowledgement comes would otherwise wait out the delayed
    // acknowledgement (40 ms) before a new stream's first frame. Sending a
    // request puts the kernel back into delaying, so this follows each
    // request that starts a stream and each read until the stream runs.
    const int on = 1;
    setsockopt(m_sockfd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

void flink_client::receive_step()
{
    const int state = m_session_status.load();
    if (state == SESSION_NOT_CONNECT || state == SESSION_CONNECTING || state == SESSION_ERROR)
        return;
    const uint64_t now = system_util::now_sec();
    // A socket with nothing to read gets no read: the readiness set tells,
    // unless the last read already showed that more is waiting. A full buffer
    // is read again at once, up to a bound that leaves the worker to the
    // other tasks. While an answer to the login or a stream set is awaited
    // the run looks for itself: a look shared with another connection's run
    // may be a little older.
    const bool fresh = m_handshake || state != SESSION_LOGGED_IN;
    if (m_rx_more || socket_readable(fresh)) {
        take_run_buffer();
        for (int reads = 0; reads < kMaxReadsPerRun; ++reads) {
            if (!read_socket())
                break;
            handle_input(now);
            if (!m_rx_more || m_session_status.load() == SESSION_ERROR)
                break;
        }
        keep_run_rest();
    }
    if (m_session_status.load() != SESSION_ERROR && now - m_last_input_time > kSilenceSec) {
        m_last_input_time = now;
        qCritical("So long time no response.");
        set_error();
    }
}

void flink_client::handle_input(uint64_t now)
{
    while (m_rx_end - m_rx_begin >= 4 && m_session_status.load() != SESSION_ERROR) {
        uint8_t *data = m_rx + m_rx_begin;
        const uint32_t size = m_rx_end - m_rx_begin;
        const uint32_t code = flink_read_u32(data);
        uint32_t used = 0;
        bool handled = false;
        if (code == FLINK_MESSAGE_START_CODE) {
            handled = read_message(data, size, used);
        } else if (code == FLINK_STREAM_START_CODE) {
            handled = recv_stream(data, size, used);
            if (handled)
                m_handshake = false;
        } else {
            qCritical("Invalid start code %#x.", code);
            set_error();
        }
        if (!handled)
            break;
        m_rx_begin += used;
        m_last_input_time = now;
    }
    if (m_rx_begin == m_rx_end)
        m_rx_begin = m_rx_end = 0;
}

bool flink_client::read_message(const uint8_t *data, uint32_t size, uint32_t &used)
{
    used = 0;
    const flink_message_read message = flink_read_message(data, size);
    if (message.status == flink_message_status::incomplete)
        return false;
    if (message.status == flink_message_status::too_long) {
        qCritical("Too big size %u not support.", message.length);
        set_error();
        return false;
    }
    used = message.used;
    if (message.missing_nul)
        qCritical("No end tag at the end of the string.\n");
    if (message.status == flink_message_status::not_json) {
        qCritical("Parse json failed.");
        set_error();
        return false;
    }
    const QJsonObject &reply = message.object;
    const int command = reply.value("Command").toInt(12);
    const int result = reply.value("Result").toInt(-1);
    if (command == FLINK_CMD_LOGIN) {
        if (result != 0) {
            qCritical("Login failed.");
            set_error();
            return false;
        }
        m_user_token.store(uint32_t(reply.value("UserToken").toVariant().toLongLong()));
        m_session_status.store(SESSION_LOGGED_IN);
        return true;
    }
    if (command == FLINK_CMD_PLAYBACK && m_resume_pending) {
        m_resume_pending = false;
        if (result != 0)
            qCritical("Replay not resumed, result %d.", result);
        set_replay_state(result == 0 ? FLINK_REPLAY_PLAYING : FLINK_REPLAY_FAILED);
    }
    if (command == FLINK_CMD_PROGRESS) {
        // A recorder need not echo "MessageId": where it does, the echo
        // tells; otherwise the count of queries made before the seek.
        const QJsonValue answered = reply.value("MessageId");
        const bool before_seek =
            answered.isDouble() ? answered.toInt() < m_seek_message_id : m_progress_stale > 0;
        if (m_progress_unanswered > 0)
            --m_progress_unanswered;
        if (m_progress_stale > 0)
            --m_progress_stale;
        if (before_seek) {
            qDebug("Progress asked before seek %d dropped.", m_seek_message_id);
            return true;
        }
    }
    if (command == FLINK_CMD_PROGRESS && result == 0) {
        const int progress = reply.value("Data").toObject().value("Progress").toInt(0);
        m_play_time.store(progress);
        qDebug("m_play_time %d.", progress);
    }
    return true;
}

void flink_client::reset_session()
{
    m_session_status.store(SESSION_NOT_CONNECT);
    // A new connection owes no replies.
    m_progress_unanswered = m_progress_stale = 0;
    if (m_sockfd >= 0) {
        unwatch_socket();
        ::close(m_sockfd);
        m_sockfd = -1;
        qDebug("Close socket.");
    }
    // What the closed connection left unread belongs to no new one.
    m_rx_left.clear();
    m_rx_begin = m_rx_end = 0;
    m_rx_more = false;
    m_handshake = false;
    bool replay = false;
    {
        QMutexLocker lock(&m_mutex);
        QList<flink_request> dropped;
        dropped.swap(m_request_list);
        // Where the view is: its last picture, else the last seek or Progress.
        const int shown = m_shown_time.load(std::memory_order_relaxed);
        m_request_list = m_plan.after_reset(dropped, shown != 0 ? shown : m_play_time.load());
        replay = m_plan.has_replay();
    }
    if (replay) {
        m_resume_pending = true;
        set_replay_state(FLINK_REPLAY_INTERRUPTED);
    }
}
