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
constexpr int kRecvBuffer = 524288;
constexpr uint32_t kDatagramMax = 65536;
} // namespace

flink_udp_stream_connection::flink_udp_stream_connection(uint32_t local_ipv4)
    : m_local_ipv4(local_ipv4), m_datagram(kDatagramMax)
{
    create_socket();
    m_task = task_pool::instance()->add_task(
        [](void *user, unsigned &interval) {
            return static_cast<flink_udp_stream_connection *>(user)->on_task(user, interval);
        },
        this, "flink_udp_stream_connection");
    LUMI_ASSERT(m_task != NULL);
    task_pool::instance()->start_task(m_task, 30, 0);
}

flink_udp_stream_connection::~flink_udp_stream_connection()
{
    task_pool::instance()->stop_task(m_task);
    task_pool::instance()->remove_task(m_task);
    m_task = nullptr;
    if (m_sockfd >= 0)
        ::close(m_sockfd);
    m_sockfd = -1;
    m_frame_buffer.release();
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
    fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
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
    if (new_serial)
        ++m_stream_serial;
    m_stream_mask = stream_mask;
    if (user_token != m_user_token || channel != m_channel) {
        m_user_token = user_token;
        m_channel = channel;
        m_last_accepted_sequence = 0;
        m_last_received_sequence = 0;
        m_last_accepted_stream = 0;
        m_frame_buffer.reset();
        memset(m_last_frames, 0, sizeof(m_last_frames));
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
    interval_ms = 30;
    for (;;) {
        const ssize_t got = ::recv(m_sockfd, m_datagram.data(), m_datagram.size(), 0);
        if (got <= 0)
            break;
        handle_datagram(m_datagram.data(), uint32_t(got));
    }
    return TASK_CONTINUE;
}

void flink_udp_stream_connection::handle_datagram(const uint8_t *data, uint32_t len)
{
    if (check_packet(data, len))
        dispatch_packet(data);
}

bool flink_udp_stream_connection::check_packet(const uint8_t *data, uint32_t len)
{
    if (!data || len < FLINK_STREAM_HDR_SIZE) {
        qCritical("Invalid data %p len %d.", static_cast<const void *>(data), int(len));
        return false;
    }
    flink_stream_header hdr;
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
    if (hdr.user_token != m_user_token) {
        qCritical("user token not match %d %d.", int(hdr.user_token), int(m_user_token));
        return false;
    }
    if (m_last_received_sequence != 0 &&
        !flink_sequence_follows(m_last_received_sequence, hdr.sequence))
        qCritical("Sequence not continous last[%d] current[%d].", int(m_last_received_sequence),
                  int(hdr.sequence));
    m_last_received_sequence = hdr.sequence;
    const unsigned channel = flink_packet_channel(hdr.stream_flags);
    if (channel != m_channel) {
        qCritical("Invalid channel %d, current chn %d.", int(channel), int(m_channel));
        return false;
    }
    if (hdr.stream_serial != uint16_t(m_stream_serial)) {
        qCritical("Invalid stream_serial %d, current stream_serial %d.", int(hdr.stream_serial),
                  int(uint16_t(m_stream_serial)));
        return false;
    }
    const unsigned stream = flink_packet_stream(hdr.stream_flags);
    if (stream >= FLINK_STREAM_COUNT)
        return false;
    const bool first = flink_packet_first(hdr.stream_flags);
    if (!first) {
        if (!flink_sequence_follows(m_last_accepted_sequence, hdr.sequence)) {
            qCritical("Last sequence %d, current sequence %d.", int(m_last_accepted_sequence),
                      int(hdr.sequence));
            return false;
        }
        // All streams of the channel share this socket: a fragment joins
        // only a frame of its own stream.
        if (stream != m_last_accepted_stream) {
            qCritical("Last stream id %d, current stream id %d.", int(m_last_accepted_stream),
                      int(stream));
            return false;
        }
        return true;
    }
    if (hdr.payload_length < KUVO_FRAME_HDR_SIZE) {
        qCritical("Invalid payload_length %d.", int(hdr.payload_length));
        return false;
    }
    kuvo_frame_hdr frame;
    memcpy(&frame, data + FLINK_STREAM_HDR_SIZE, sizeof(frame));
    if (frame.start_code != KUVO_FRAME_STARTCODE) {
        qCritical("Invalid start_code %#x.", frame.start_code);
        return false;
    }
    const kuvo_frame_hdr &last = m_last_frames[stream];
    if (frame.frame_no == last.frame_no + 1 || stream > FLINK_STREAM_SUB ||
        kuvo_is_key_frame(frame.frame_type))
        return true;
    qWarning("stream[%d], last recv fno[%d] sequence[%d] ftype[%d], current fno[%d] sequence[%d] "
             "ftype[%d] drop.",
             int(stream), int(last.frame_no), int(m_last_accepted_sequence), int(last.frame_type),
             int(frame.frame_no), int(hdr.sequence), int(frame.frame_type));
    return false;
}

void flink_udp_stream_connection::dispatch_packet(const uint8_t *data)
{
    const auto *hdr = reinterpret_cast<const flink_stream_header *>(data);
    const uint8_t *payload = data + FLINK_STREAM_HDR_SIZE;
    const auto stream = flink_stream_id(flink_packet_stream(hdr->stream_flags));
    const bool first = flink_packet_first(hdr->stream_flags);
    const bool last = flink_packet_last(hdr->stream_flags);
    const uint16_t sequence = hdr->sequence;
    const kuvo_frame_hdr *frame = nullptr;
    if (first && last) {
        // Whatever frame was half built cannot go on: its next fragment
        // would have to follow this packet, which is another frame's.
        m_frame_buffer.reset();
        const auto *whole = reinterpret_cast<const kuvo_frame_hdr *>(payload);
        if (uint64_t(hdr->payload_length) != uint64_t(KUVO_FRAME_HDR_SIZE) + whole->frame_len) {
            qCritical("frame_len %u does not match payload_length %d, drop.", whole->frame_len,
                      int(hdr->payload_length));
            m_last_accepted_sequence = sequence;
            m_last_accepted_stream = stream;
            return;
        }
        frame = whole;
    } else {
        const uint32_t flags =
            (first ? flink_frame_buffer::FIRST : 0) | (last ? flink_frame_buffer::LAST : 0);
        if (!m_frame_buffer.append(payload, hdr->payload_length, flags)) {
            m_frame_buffer.reset();
            return;
        }
        if (!last) {
            m_last_accepted_sequence = sequence;
            m_last_accepted_stream = stream;
            return;
        }
        frame = m_frame_buffer.data();
    }
    if (m_frame_cb)
        m_frame_cb(frame, m_channel, stream, m_user_data);
    m_last_frames[stream] = *frame;
    m_frame_buffer.reset();
    m_last_accepted_sequence = sequence;
    m_last_accepted_stream = stream;
}
