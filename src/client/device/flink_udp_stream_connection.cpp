/*
 * Receives one channel's datagrams on a non-blocking UDP socket and delivers the frames they make
 * up. The constructor opens the socket and starts the task; once a callback is set, on_task()
 * drains the socket, and each datagram goes through check_datagram() and then the gate. on_task()
 * holds m_mutex meanwhile, so set_stream() cannot change token or channel halfway through a
 * datagram, and the frame callback runs under that lock. handle_datagram() itself takes no lock.
 */
#include "flink_udp_stream_connection.h"

#include <client/common/process_end.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// 512 KiB, to hold what arrives between two runs of the task.
constexpr int kRecvBuffer = 524288;
// Above the largest UDP payload over IPv4, so recv() cuts no datagram short.
constexpr uint32_t kDatagramMax = 65536;
} // namespace

flink_udp_stream_connection::flink_udp_stream_connection(uint32_t local_ipv4)
    : m_local_ipv4(local_ipv4), m_gate(flink_gate_scope::one_channel, 1), m_datagram(kDatagramMax)
{
    // The socket takes every stream its channel sends.
    m_gate.set_stream_mask(m_channel, ~0u);
    create_socket();
    m_task = task_pool::instance()->add_task(
        [](void *user, unsigned &interval) {
            return static_cast<flink_udp_stream_connection *>(user)->on_task(user, interval);
        },
        this, "flink_udp_stream_connection");
    LUMI_ASSERT(m_task != NULL);
    // Comes last: from here on_task() may run on another thread and needs the socket, the gate and
    // the buffer.
    task_pool::instance()->start_task(m_task, 30, 0);
}

flink_udp_stream_connection::~flink_udp_stream_connection()
{
    // The task reads from m_sockfd, so it goes before the descriptor is closed and its number can
    // be given to another file.
    task_pool::instance()->stop_task(m_task);
    task_pool::instance()->remove_task(m_task);
    m_task = nullptr;
    if (m_sockfd >= 0)
        ::close(m_sockfd);
    m_sockfd = -1;
}

bool flink_udp_stream_connection::create_socket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        qCritical("socket failed: %d.", errno);
        return false;
    }
    const int rcvbuf = kRecvBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
    const int fl = fcntl(fd, F_GETFL, 0);
    // on_task() reads until nothing is left; a blocking socket would hold its worker, and m_mutex
    // with it, in recv().
    fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    // Stored unconverted, so the constructor's address must already be in network byte order. Port
    // 0 lets the kernel choose a free port, which bound_address() reads back.
    addr.sin_addr.s_addr = m_local_ipv4;
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        qCritical("bind failed: %d.", errno);
        ::close(fd);
        return false;
    }
    m_sockfd = fd;
    QString ip;
    uint16_t port = 0;
    bound_address(ip, port);
    qDebug("Udp stream server work on %s:%d success.", qPrintable(ip), int(port));
    return true;
}

bool flink_udp_stream_connection::bound_address(QString &ipv4, uint16_t &port) const
{
    ipv4.clear();
    port = 0;
    if (m_sockfd < 0)
        return false;
    sockaddr_in addr;
    socklen_t len = sizeof(addr);
    if (getsockname(m_sockfd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text));
    ipv4 = QString::fromLatin1(text);
    port = ntohs(addr.sin_port);
    return true;
}

void flink_udp_stream_connection::set_frame_callback(const flink_frame_callback &callback,
                                                     void *user_data)
{
    QMutexLocker lock(&m_mutex);
    m_frame_cb = callback;
    m_user_data = user_data;
}

void flink_udp_stream_connection::set_stream(uint32_t user_token, uint32_t channel,
                                             uint32_t stream_mask, bool new_serial)
{
    QMutexLocker lock(&m_mutex);
    // A new serial alone leaves the sequence check and the gate's channel as they are; only a
    // changed token or channel restarts them.
    if (new_serial)
        m_gate.next_serial();
    m_stream_mask = stream_mask;
    if (user_token != m_user_token || channel != m_channel) {
        m_user_token = user_token;
        m_channel = channel;
        // 0 stands for no packet yet, so the first sequence number under the new token is not
        // compared.
        m_last_received_sequence = 0;
        m_gate.restart(channel);
    }
}

task_ret flink_udp_stream_connection::on_task(void *, unsigned &interval_ms)
{
    if (m_sockfd < 0) {
        qCritical("m_sockfd %d invalid, close socket.", m_sockfd);
        return TASK_STOP;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_frame_cb) {
        qCritical("Why not set frame callback.");
        return TASK_CONTINUE;
    }
    // Set before reading, so the next run comes 30 ms later whether or not data arrived.
    interval_ms = 30;
    for (;;) {
        const ssize_t got = ::recv(m_sockfd, m_datagram.data(), m_datagram.size(), 0);
        // Ends the run when the queue is empty or recv() fails; later datagrams wait for the next
        // run.
        if (got <= 0)
            break;
        handle_datagram(m_datagram.data(), uint32_t(got));
    }
    return TASK_CONTINUE;
}

void flink_udp_stream_connection::handle_datagram(const uint8_t *data, uint32_t len)
{
    flink_stream_header hdr;
    if (!check_datagram(data, len, hdr))
        return;
    const flink_gate_result r = m_gate.pass(hdr, data + FLINK_STREAM_HDR_SIZE);
    if (r.verdict == flink_gate_verdict::frame && m_frame_cb)
        m_frame_cb(r.frame, r.channel, r.stream, m_user_data);
}

bool flink_udp_stream_connection::check_datagram(const uint8_t *data, uint32_t len,
                                                 flink_stream_header &hdr)
{
    if (!data || len < FLINK_STREAM_HDR_SIZE) {
        qCritical("Invalid data %p len %d.", static_cast<const void *>(data), int(len));
        return false;
    }
    memcpy(&hdr, data, sizeof(hdr));
    if (hdr.start_code != FLINK_STREAM_START_CODE) {
        qCritical("Invalid start code %#x.", hdr.start_code);
        return false;
    }
    // A datagram carries exactly one packet; anything else is not trusted.
    if (len != FLINK_STREAM_HDR_SIZE + hdr.payload_length) {
        qCritical("Datagram len %d, payload_length %d, drop.", int(len), int(hdr.payload_length));
        return false;
    }
    // Drops packets still arriving for an earlier token, before they touch the sequence or the
    // gate.
    if (hdr.user_token != m_user_token) {
        qCritical("user token not match %d %d.", int(hdr.user_token), int(m_user_token));
        return false;
    }
    // A gap is only logged and the packet still goes to the gate: 10 then 12 is reported, 65535
    // then 0 is not, because the numbers wrap.
    if (m_last_received_sequence != 0 &&
        !flink_sequence_follows(m_last_received_sequence, hdr.sequence))
        qCritical("Sequence not continous last[%d] current[%d].", int(m_last_received_sequence),
                  int(hdr.sequence));
    m_last_received_sequence = hdr.sequence;
    return true;
}
