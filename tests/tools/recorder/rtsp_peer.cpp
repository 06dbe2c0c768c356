/*
 * Gives the recorder tests both ends of an RTSP conversation: stand_in runs the lumi_recorder
 * program as the server, and rtsp_client talks to it over one TCP connection. The client keeps
 * unread bytes in m_in; pump() adds to them and moves complete interleaved packets to m_packets,
 * while take_reply() takes replies from the same buffer, so stream order is kept. comb_frames()
 * later joins the collected packets into frames. Nothing needs an event loop, because each wait
 * blocks on the socket or process with a time limit.
 */
#include "rtsp_peer.h"

#include "support/test_support.h"

#include <QDateTime>
#include <QFile>

// The RTSP port is passed as 0 and the real one is read back from the program's output. If the
// program does not start, ends early or prints no such line within 15 seconds, m_rtsp_port is left
// untouched.
stand_in::stand_in(const QStringList &extra_args)
{
    QStringList args{"--port",        "0",
                     "--rtsp-port",   "0",
                     "--api-port=0",  "--rtsp-journal",
                     journal_path(),  "--rtsp-requests",
                     requests_path(), "--rtsp-talk-dir",
                     talk_dir()};
    args << extra_args;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Its warnings say why it closed a connection.
    m_process.setStandardErrorFile(stderr_path());
    m_process.start(test_support::program_path("lumi_recorder"), args);
    if (!m_process.waitForStarted(10000))
        return;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const int at = out.indexOf("lumi_recorder: RTSP on ");
        const int end = at < 0 ? -1 : out.indexOf('\n', at);
        // The line must be complete, or a port cut off in the middle would be taken for the whole
        // number. From a line ending in ":40123" the text after the last colon gives 40123.
        if (end > 0) {
            const QByteArray line = out.mid(at, end - at);
            m_rtsp_port = line.mid(line.lastIndexOf(':') + 1).trimmed().toInt();
            return;
        }
    }
}

stand_in::~stand_in()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

std::string stand_in::diagnostics()
{
    // A crash, too, ends every connection.
    const std::string state = test_support::process_state(m_process);
    return "\n--- stand-in " + state + "; its stderr:\n" +
           test_support::read_file(stderr_path()).toStdString() + "--- requests it received:\n" +
           test_support::read_file(requests_path()).replace("\r", "").toStdString();
}

// The path is appended as it stands, so it has to bring its own leading slash.
QByteArray stand_in::url(const QByteArray &path) const
{
    return "rtsp://127.0.0.1:" + QByteArray::number(m_rtsp_port) + path;
}

// Reads the file afresh at each call and turns each non-empty line into a map of its key=value
// words. The first equals sign splits, so "a=b=c" gives key "a" with value "b=c"; words without a
// key are dropped, and a repeated key keeps its last value.
QVector<QMap<QByteArray, QByteArray>> stand_in::journal() const
{
    QVector<QMap<QByteArray, QByteArray>> lines;
    for (const QByteArray &line : test_support::read_file(journal_path()).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QMap<QByteArray, QByteArray> fields;
        for (const QByteArray &f : line.split(' ')) {
            const int eq = f.indexOf('=');
            if (eq > 0)
                fields.insert(f.left(eq), f.mid(eq + 1));
        }
        lines << fields;
    }
    return lines;
}

// RTP sends the timestamp in bytes 4 to 7, highest byte first. The packet must hold at least 8
// bytes; this is not checked here.
uint32_t rtp_packet_in::timestamp() const
{
    const auto *b = reinterpret_cast<const uint8_t *>(data.constData());
    return (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
}

// Bit 0x10 of the first byte announces a header extension. 16 bytes are the fixed header of 12
// plus the extension's own 4, and 0 stands for no extension.
uint16_t rtp_packet_in::ext_profile() const
{
    if ((uint8_t(data[0]) & 0x10) == 0 || data.size() < 16)
        return 0;
    return uint16_t((uint8_t(data[12]) << 8) | uint8_t(data[13]));
}

QByteArray rtp_packet_in::ext_data() const
{
    if (ext_profile() == 0)
        return {};
    // The length counts 32-bit words without the extension's 4-byte header: a value of 2 means 8
    // bytes, starting at byte 16.
    const int words = (uint8_t(data[14]) << 8) | uint8_t(data[15]);
    return data.mid(16, words * 4);
}

QByteArray rtp_packet_in::payload() const
{
    // The low four bits count the 4-byte CSRC entries after the fixed header. With none of them
    // and an extension of 2 words, the payload starts at 12 + 4 + 8 = 24.
    int pos = 12 + 4 * (uint8_t(data[0]) & 0x0F);
    if ((uint8_t(data[0]) & 0x10) != 0)
        pos += 4 + 4 * ((uint8_t(data[pos + 2]) << 8) | uint8_t(data[pos + 3]));
    return data.mid(pos);
}

// Reads lowest byte first, unlike the RTP header fields: 78 56 34 12 gives 0x12345678. The caller
// makes sure that four bytes follow offset.
uint32_t comb_frame::u32(int offset) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(data.constData() + offset);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// A failed connection is not reported here; it shows later as an empty reply from request().
rtsp_client::rtsp_client(int port)
{
    m_socket.connectToHost("127.0.0.1", uint16_t(port));
    m_socket.waitForConnected(5000);
}

void rtsp_client::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(5000);
}

// Returns whether new bytes came in, not whether a packet was completed. A reply at the front of
// m_in stops the unpacking, and packets behind it stay there until take_reply() has removed it.
bool rtsp_client::pump(int timeout_ms)
{
    // Bytes already buffered are tested first, because waitForReadyRead() waits for new ones and
    // could time out with data at hand.
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeout_ms))
        return false;
    m_in += m_socket.readAll();
    // Interleaved packets at the front are taken off as they complete.
    while (m_in.size() >= 4 && m_in[0] == '$') {
        // The frame is '$', a channel byte and a two-byte length, highest byte first. A length of
        // 16 therefore takes 20 bytes off the buffer.
        const int len = (uint8_t(m_in[2]) << 8) | uint8_t(m_in[3]);
        if (m_in.size() < 4 + len)
            break;
        m_packets.append({uint8_t(m_in[1]), m_in.mid(4, len)});
        m_in.remove(0, 4 + len);
    }
    return true;
}

// Leaves m_in and out alone until headers and body are there in full, so it can be called again
// after each pump().
bool rtsp_client::take_reply(rtsp_reply *out)
{
    if (m_in.isEmpty() || m_in[0] == '$')
        return false;
    const int end = m_in.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    rtsp_reply r;
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    r.status = first.size() >= 2 ? first[1].toInt() : 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                             lines[i].mid(colon + 1).trimmed());
    }
    // Without the header this is 0 and the reply ends at the blank line. With end at 100 and a
    // body of 50, 154 bytes are needed.
    const int body = r.header("content-length").toInt();
    if (m_in.size() < end + 4 + body)
        return false;
    r.body = m_in.mid(end + 4, body);
    m_in.remove(0, end + 4 + body);
    *out = r;
    return true;
}

// Takes the first reply that arrives as the answer without comparing CSeq, so only one request may
// be open at a time. A timeout or a closed connection gives an empty reply.
rtsp_reply rtsp_client::request(const QByteArray &method, const QByteArray &url,
                                const QList<QByteArray> &headers, int timeout_ms)
{
    QByteArray text = method + " " + url + " RTSP/1.0\r\nCSeq: " + QByteArray::number(++m_cseq) +
                      "\r\nUser-Agent: lumi test\r\n";
    for (const QByteArray &h : headers)
        text += h + "\r\n";
    text += "\r\n";
    send(text);
    QElapsedTimer t;
    t.start();
    rtsp_reply r;
    while (t.elapsed() < timeout_ms) {
        if (take_reply(&r))
            return r;
        // A pump() without data is normal while the server is working; only together with a lost
        // connection does it end the wait.
        if (!pump(50) && m_socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    return {};
}

// The condition is tested before any reading, so packets already collected can satisfy it at once.
bool rtsp_client::read_until(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        if (!pump(20) && m_socket.state() != QAbstractSocket::ConnectedState)
            return cond();
    }
    return true;
}

bool rtsp_client::wait_closed(int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeout_ms) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return true;
        // Reading goes on while waiting: it lets the socket notice the close, and keeps what the
        // server sent before it.
        pump(20);
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

// m_joined remembers how far earlier calls came, so each packet is joined once, while the result
// holds all frames finished so far. This relies on m_packets only growing at its end.
QVector<comb_frame> rtsp_client::comb_frames()
{
    for (; m_joined < m_packets.size(); ++m_joined) {
        const rtp_packet_in &p = m_packets[m_joined];
        if (p.ext_profile() != 0xC4DB)
            continue;
        const QByteArray ext = p.ext_data();
        const uint8_t flags = uint8_t(ext[0]);
        const int channel = uint8_t(ext[2]) | (uint8_t(ext[3]) << 8);
        // One unfinished frame is kept for each channel, so packets of different channels may
        // alternate without mixing their data.
        comb_frame &f = m_partial[channel];
        // 0x40 marks a frame's first packet and 0x80 its last; flags of 0xC0 make one packet a
        // whole frame. A first packet discards whatever was left unfinished on its channel.
        if (flags & 0x40) {
            f = comb_frame();
            f.channel = channel;
            f.stream = uint8_t(ext[1]);
        }
        f.data += p.payload();
        if (flags & 0x80) {
            // f refers into m_partial, so it has to be copied out before its entry is removed.
            m_frames << f;
            m_partial.remove(channel);
        }
    }
    return m_frames;
}

// Goes through DESCRIBE, one SETUP for each track and PLAY, and returns PLAY's reply, or an empty
// one as soon as an earlier step is not answered with 200.
rtsp_reply rtsp_client::start(const QByteArray &url, const QList<QByteArray> &describe_headers,
                              const QList<QByteArray> &play_headers, int tracks)
{
    const rtsp_reply d = request("DESCRIBE", url, describe_headers);
    if (d.status != 200)
        return {};
    for (int i = 0; i < tracks; ++i) {
        // Each track gets a pair of interleaved channels: track 0 uses 0-1, track 1 uses 2-3.
        QList<QByteArray> h{"Transport: RTP/AVP/TCP;unicast;interleaved=" +
                            QByteArray::number(2 * i) + "-" + QByteArray::number(2 * i + 1)};
        if (!session_id.isEmpty())
            h << "Session: " + session_id;
        const rtsp_reply s = request("SETUP", url + "/trackID=" + QByteArray::number(i), h);
        if (s.status != 200)
            return {};
        // The first SETUP reply names the session, and later requests carry it so that all tracks
        // belong to the same one.
        if (session_id.isEmpty())
            session_id = s.session();
    }
    QList<QByteArray> h{"Session: " + session_id};
    h << play_headers;
    return request("PLAY", url, h);
}

// Gives 14 digits in local time; the value of test_range_start() becomes "20260610120000".
QByteArray local_time_text(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString("yyyyMMddHHmmss").toLatin1();
}

qint64 test_range_start()
{
    // Noon of a fixed day in local time: no clock change near it anywhere.
    return QDateTime(QDate(2026, 6, 10), QTime(12, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}
