#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

// The stand-in recorder run as a program of its own, with a private folder
// for its files and system-chosen ports; ended with the object.
class stand_in
{
public:
    explicit stand_in(const QStringList &extra_args);
    ~stand_in();

    bool started() const { return m_rtsp_port != 0; }
    int rtsp_port() const { return m_rtsp_port; }
    QString dir() const { return m_dir.path(); }
    QString journal_path() const { return m_dir.path() + "/journal.txt"; }
    QString requests_path() const { return m_dir.path() + "/requests.txt"; }
    QString talk_dir() const { return m_dir.path() + "/talk"; }
    QString stderr_path() const { return m_dir.path() + "/stderr.txt"; }
    // Whether the program still runs, what it wrote to its standard error
    // so far and the requests it received: for the message of a failed check.
    std::string diagnostics();
    QByteArray url(const QByteArray &path) const;
    // The journal's lines, each as its key=value fields.
    QVector<QMap<QByteArray, QByteArray>> journal() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_rtsp_port = 0;
};

struct rtsp_reply
{
    int status = -1;                      // -1: no reply (closed or timed out)
    QMap<QByteArray, QByteArray> headers; // names lower-case
    QByteArray body;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The session id without its parameters.
    QByteArray session() const { return header("session").split(';').first(); }
};

struct rtp_packet_in
{
    int channel = 0;
    QByteArray data; // the RTP packet
    uint8_t payload_type() const { return uint8_t(data[1]) & 0x7F; }
    bool marker() const { return (uint8_t(data[1]) & 0x80) != 0; }
    uint16_t sequence() const { return uint16_t((uint8_t(data[2]) << 8) | uint8_t(data[3])); }
    uint32_t timestamp() const;
    uint16_t ext_profile() const;
    QByteArray ext_data() const;
    QByteArray payload() const;
};

// A recorder frame joined from combined-stream pieces.
struct comb_frame
{
    int channel = 0;
    int stream = 0;
    QByteArray data; // header and payload
    uint32_t u32(int offset) const;
    uint32_t frame_type() const { return u32(4); }
    uint32_t frame_no() const { return u32(8); }
    qint64 time_ms() const { return qint64(u32(12)) * 1000 + u32(16) / 1000; }
    uint32_t frame_len() const { return u32(20); }
    uint16_t width() const { return uint16_t(u32(24) & 0xFFFF); }
    uint16_t height() const { return uint16_t(u32(24) >> 16); }
    uint8_t codec() const { return uint8_t(data[28]); }
    bool logo() const { return data[29] == 24 && data[30] == 71 && data[31] == 57; }
};

// A plain RTSP client over one blocking TCP connection: requests with
// replies, interleaved packets kept as they arrive.
class rtsp_client
{
public:
    explicit rtsp_client(int port);
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    rtsp_reply request(const QByteArray &method, const QByteArray &url,
                       const QList<QByteArray> &headers = {}, int timeout_ms = 10000);
    // Sends raw bytes (an interleaved packet, say).
    void send(const QByteArray &bytes);
    // Reads packets until cond holds or timeout_ms passed; false on time-out.
    bool read_until(const std::function<bool()> &cond, int timeout_ms);
    // True when the server closed the connection within timeout_ms.
    bool wait_closed(int timeout_ms);

    int next_cseq() const { return m_cseq + 1; }
    QVector<rtp_packet_in> &packets() { return m_packets; }
    // Joins the combined-stream pieces among the packets taken so far.
    QVector<comb_frame> comb_frames();

    // DESCRIBE, SETUP of every track over interleaved channels 2n, 2n+1,
    // PLAY; the PLAY reply (status -1 when an earlier step failed).
    rtsp_reply start(const QByteArray &url, const QList<QByteArray> &describe_headers = {},
                     const QList<QByteArray> &play_headers = {}, int tracks = 1);
    QByteArray session_id;

private:
    bool pump(int timeout_ms);
    bool take_reply(rtsp_reply *out);

    QTcpSocket m_socket;
    QByteArray m_in;
    int m_cseq = 0;
    QVector<rtp_packet_in> m_packets;
    int m_joined = 0;
    QMap<int, comb_frame> m_partial;
    QVector<comb_frame> m_frames;
};

// "yyyyMMddhhmmss" of local time ms.
QByteArray local_time_text(qint64 ms);
// A range start on a whole second in local time, far from any clock change.
qint64 test_range_start();
