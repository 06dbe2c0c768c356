/*
 * Accepts RTSP connections and holds what the sessions share: options, media, login check, JPEG
 * pictures and logs. listen has to run first, as it loads the pictures and opens the listening
 * socket. Each connection then gets a session object, which reads the shared data through the
 * server and reports its requests and recorded frames back to it.
 */
#include "rtsp_server.h"

#include "rtsp_session.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

rtsp_auth::kind_t auth_kind(const QString &name)
{
    return name == "basic"    ? rtsp_auth::BASIC
           : name == "digest" ? rtsp_auth::DIGEST
                              : rtsp_auth::NONE;
}

} // namespace

// The media is kept by reference and has to outlive the server.
rtsp_server::rtsp_server(const rtsp_options &options, const recorder_options &stream_options,
                         const recorder_media &media, QObject *parent)
    : QObject(parent), m_options(options), m_stream_options(stream_options), m_media(media),
      m_auth(auth_kind(options.auth), options.user, options.password, options.realm,
             options.refuse_digest),
      m_journal(options.journal_file, options.frame_dump_file)
{
    if (!options.requests_file.isEmpty()) {
        m_requests.setFileName(options.requests_file);
        if (!m_requests.open(QIODevice::WriteOnly | QIODevice::Append))
            qWarning("Cannot write %s.", qPrintable(options.requests_file));
    }
}

rtsp_server::~rtsp_server() = default;

bool rtsp_server::listen()
{
    const char *names[2] = {"live_main.mjpeg", "live_sub.mjpeg"};
    for (int i = 0; i < 2; ++i) {
        QFile f(m_options.media_dir + "/" + names[i]);
        // A missing file leaves the list empty, and JPEG targets of that size are then answered
        // with 404.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &picture : jpeg_split(f.readAll())) {
            jpeg_parts parts;
            if (jpeg_read(picture, &parts))
                m_jpeg[i] << parts;
        }
    }
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &rtsp_server::on_new_connection);
    if (!m_server->listen(QHostAddress(m_options.host), uint16_t(m_options.port)))
        return false;
    // With port 0 the system picks the port, so the real one is read back here.
    m_port = m_server->serverPort();
    return true;
}

bool rtsp_server::hevc_for(int channel) const
{
    const QString &codec = m_stream_options.codec;
    // Mixed gives the even channels H.265: channel 2 yields (2 - 1) % 2 = 1.
    return codec == "h265" || (codec == "mixed" && ((channel - 1) % 2) == 1);
}

bool rtsp_server::ulaw_for(int channel) const
{
    // Mixed changes every two channels: 1 and 2 use A-law, 3 and 4 u-law. With a mixed codec, four
    // channels thus cover every pairing.
    if (m_options.audio == "mixed")
        return ((channel - 1) / 2) % 2 == 1;
    if (m_options.audio.isEmpty())
        return m_stream_options.ulaw;
    return m_options.audio == "ulaw";
}

void rtsp_server::log_request(int session, const QByteArray &raw)
{
    if (m_stream_options.journal) {
        printf("lumi_recorder: rtsp session %d:\n%s", session, raw.constData());
        fflush(stdout);
    }
    if (m_requests.isOpen()) {
        m_requests.write("### session " + QByteArray::number(session) + "\r\n" + raw);
        m_requests.flush();
    }
}

void rtsp_server::log_frame(int session, int channel, const rtsp_recorded_frame &frame)
{
    m_journal.add(session, channel, frame);
}

void rtsp_server::on_new_connection()
{
    // One signal can stand for several waiting connections. Sessions are children of the server
    // and delete themselves when they close.
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new rtsp_session(this, socket, m_next_session++);
}
