/*
 * Runs one RTSP connection, from its requests to the RTP packets it sends. Incoming bytes are
 * split into requests, which handle dispatches, and interleaved packets, which may carry talk
 * audio. DESCRIBE or the first SETUP fixes the plan and its tracks, SETUP gives a track its
 * transport, and PLAY starts the clock that later sending is measured against. A 10 ms timer then
 * sends whatever is due, either recorded frames merged by time or looped live media. PAUSE keeps
 * the state, while TEARDOWN clears the plan so that the connection can set up another stream.
 */
#include "rtsp_session.h"

#include "rtsp_jpeg.h"
#include "rtsp_request.h"
#include "rtsp_rtp.h"
#include "rtsp_server.h"
#include "rtsp_talk_store.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cmath>

namespace {

constexpr int kTickMs = 10;
// With 12 bytes of RTP, 8 of UDP and 20 of IPv4 header a full packet is 1440 bytes, which fits an
// Ethernet frame of 1500 without IP fragmentation.
constexpr int kMaxPayload = 1400;
constexpr qint64 kPacedQueueLimit = 1 << 20;  // paced: wait while the peer lags this much
constexpr qint64 kFastQueueLimit = 256 << 10; // as fast as TCP takes: keep this much queued
// Bounds the work of one call, so that the event loop gets back to reading requests even when the
// peer takes data quickly.
constexpr int kMaxFramesPerTick = 400;
// Milliseconds per live picture and audio block: 25 a second, which is 3600 ticks of the 90 kHz
// video clock or 320 samples at 8 kHz.
constexpr qint64 kPeriod = 40;
const QByteArray kBackChannelTag = "www.onvif.org/ver20/backchannel";
const QByteArray kReplayTag = "onvif-replay";

const char *reason_of(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 454:
        return "Session Not Found";
    case 455:
        return "Method Not Valid in This State";
    case 457:
        return "Invalid Range";
    case 461:
        return "Unsupported Transport";
    case 500:
        return "Internal Server Error";
    case 551:
        return "Option not supported";
    default:
        return "Error";
    }
}

// "clock=20261216T101500.250Z-..." as ms since the epoch; -1 without a clock start.
qint64 range_clock_start(const QByteArray &range)
{
    // The fraction may follow a dot or a comma and the Z may be missing, but the dash after the
    // start is required. What comes after the dash is not read.
    static const QRegularExpression re("clock\\s*=\\s*(\\d{8}T\\d{6})(?:[.,](\\d{1,3}))?Z?\\s*-");
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(range));
    if (!m.hasMatch())
        return -1;
    QDateTime t = QDateTime::fromString(m.captured(1), "yyyyMMddTHHmmss");
    if (!t.isValid())
        return -1;
    // fromString yields local time. This keeps the digits and relabels them as UTC, where a
    // conversion would shift them by the zone offset.
    t.setTimeSpec(Qt::UTC);
    const QString frac = m.captured(2);
    // The digits are a decimal fraction, so they are padded on the right: "5" becomes 500 ms and
    // "25" becomes 250 ms.
    const int ms = frac.isEmpty() ? 0 : (frac + "00").left(3).toInt();
    return t.toMSecsSinceEpoch() + ms;
}

// Keeps the milliseconds, so that a client can tell from the PLAY reply exactly where playback
// stands.
QByteArray clock_text(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyyMMddTHHmmss.zzzZ").toLatin1();
}

// "a-b" after name= in a Transport text; false without it.
bool port_pair(const QByteArray &transport, const QByteArray &name, int *a, int *b)
{
    // A single port stands for a pair: client_port=5000 gives 5000 and 5001. A lone 65535 would
    // need 65536 as its partner and is refused by the range check.
    const QRegularExpression re(QString::fromLatin1(name) + "=(\\d+)(?:-(\\d+))?");
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(transport));
    if (!m.hasMatch())
        return false;
    *a = m.captured(1).toInt();
    *b = m.captured(2).isEmpty() ? *a + 1 : m.captured(2).toInt();
    return *a >= 0 && *a <= 65535 && *b >= 0 && *b <= 65535;
}

// Blank entries are dropped, so a missing Require header gives an empty list and asks for nothing.
QList<QByteArray> tags_of(const QByteArray &require)
{
    QList<QByteArray> tags;
    for (const QByteArray &t : require.split(',')) {
        if (!t.trimmed().isEmpty())
            tags << t.trimmed();
    }
    return tags;
}

QByteArray metadata_xml(uint32_t n, qint64 now_ms)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
           "<tt:Event><wsnt:NotificationMessage "
           "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\"><wsnt:Message><tt:Message "
           "UtcTime=\"" +
           QDateTime::fromMSecsSinceEpoch(now_ms, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1() +
           "\"><tt:Data><tt:SimpleItem Name=\"Sequence\" Value=\"" + QByteArray::number(n) +
           "\"/></tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage></tt:Event>"
           "</tt:MetadataStream>";
}

} // namespace

rtsp_session::rtsp_session(rtsp_server *server, QTcpSocket *socket, int id)
    : QObject(server), m_server(server), m_socket(socket), m_id(id)
{
    // The socket arrives as a child of the listening server; taking it over ties its lifetime to
    // the session.
    m_socket->setParent(this);
    m_clock.start();
    // The lower bound makes the number fill eight hex digits, and the text can be read back as an
    // unsigned 32-bit number, which session_header relies on.
    m_session_id =
        QByteArray::number(QRandomGenerator::global()->bounded(0x10000000u, 0x7FFFFFFFu), 16)
            .toUpper();
    connect(m_socket, &QTcpSocket::readyRead, this, &rtsp_session::on_ready_read);
    connect(m_socket, &QTcpSocket::disconnected, this, &rtsp_session::close_session);
    // Without rate control the queue is refilled as soon as TCP has taken some of it, instead of
    // waiting for the next tick.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (!m_rate_control && m_playing)
            tick_recording();
    });
    m_tick = new QTimer(this);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &rtsp_session::on_tick);
    m_tick->start(kTickMs);
}

rtsp_session::~rtsp_session() = default;

void rtsp_session::close_session()
{
    // abort can emit disconnected, which is connected to this method, so the flag is set first to
    // stop a second pass.
    if (m_closed)
        return;
    m_closed = true;
    m_tick->stop();
    m_socket->abort();
    // Deferred because callers such as the loop in on_ready_read still use the object after this
    // returns.
    deleteLater();
}

void rtsp_session::on_ready_read()
{
    m_in.append(m_socket->readAll());
    // Every kind of input counts as a sign of life for the session timeout, interleaved packets
    // included.
    m_last_input_ms = m_clock.elapsed();
    // One read may hold several requests and packets, or end in the middle of one; a partial one
    // stays in m_in until more arrives. m_closed is tested each round because a request may close
    // the session.
    while (!m_closed) {
        rtsp_input in = rtsp_take_input(m_in);
        if (in.kind == rtsp_input::NEED_MORE)
            return;
        if (in.kind == rtsp_input::BAD) {
            qWarning("RTSP session %d: input that is not RTSP, closing.", m_id);
            close_session();
            return;
        }
        if (in.kind == rtsp_input::PACKET) {
            for (const track &t : qAsConst(m_tracks)) {
                if (t.set_up && t.desc.kind == rtsp_track_desc::BACK && t.transport == track::TCP &&
                    t.channel == in.channel)
                    on_back_packet(in.packet);
            }
            continue; // RTCP and other channels are dropped
        }
        handle(in.request);
    }
}

void rtsp_session::reply(const rtsp_request &r, int status, const headers &extra,
                         const QByteArray &body, const QByteArray &type)
{
    if (m_closed)
        return;
    QByteArray text = "RTSP/1.0 " + QByteArray::number(status) + " " + reason_of(status) + "\r\n";
    const int cseq = r.cseq();
    // A request without a usable CSeq gets its 400 reply without that header.
    if (cseq >= 0) {
        const int sent = m_server->options().has(rtsp_fault::wrong_cseq) ? cseq + 1 : cseq;
        text += "CSeq: " + QByteArray::number(sent) + "\r\n";
    }
    text += "Server: Lumi Recorder\r\n";
    text += "Date: " +
            QDateTime::currentDateTimeUtc().toString("ddd, dd MMM yyyy HH:mm:ss").toLatin1() +
            " GMT\r\n";
    // Each extra header is passed without its line end, which is added here.
    for (const QByteArray &h : extra)
        text += h + "\r\n";
    if (!body.isEmpty()) {
        if (!type.isEmpty())
            text += "Content-Type: " + type + "\r\n";
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    text += "\r\n" + body;
    m_socket->write(text);
}

// Parameters after the semicolon are ignored, so "1A2B3C4D;timeout=60" matches 1A2B3C4D. A missing
// header passes unless it is required. An id that is present matches only while something is set
// up, so it stops working after TEARDOWN.
bool rtsp_session::session_matches(const rtsp_request &r, bool required) const
{
    QByteArray s = r.header("Session");
    const int semi = s.indexOf(';');
    if (semi >= 0)
        s = s.left(semi);
    s = s.trimmed();
    if (s.isEmpty())
        return !required;
    return m_setups > 0 && s == m_session_id;
}

QByteArray rtsp_session::session_header(bool first_setup) const
{
    QByteArray id = m_session_id;
    // This fault alters the id only in the replies to later SETUPs, since the other callers pass
    // true. With the mask, 10000000 turns into 4A5A5A5A, while session_matches still expects the
    // first id.
    if (!first_setup && m_server->options().has(rtsp_fault::other_session))
        id = QByteArray::number(m_session_id.toUInt(nullptr, 16) ^ 0x5A5A5A5Au, 16).toUpper();
    QByteArray h = "Session: " + id;
    if (m_server->options().timeout_s > 0)
        h += ";timeout=" + QByteArray::number(m_server->options().timeout_s);
    return h;
}

void rtsp_session::handle(const rtsp_request &r)
{
    m_server->log_request(m_id, r.raw);
    // The order of the checks decides the status: a missing CSeq comes before a method that is not
    // offered, and that before a failed login.
    if (r.cseq() < 0) {
        reply(r, 400);
        return;
    }
    const rtsp_options &opt = m_server->options();
    // OPTIONS passes both this check and the login, so a client can learn the methods before it
    // has authenticated.
    if (r.method != "OPTIONS" && !opt.public_methods.contains(QString::fromLatin1(r.method))) {
        reply(r, 405, {"Allow: " + opt.public_methods.join(", ").toLatin1()});
        return;
    }
    if (r.method != "OPTIONS" && !m_server->auth().accepts(r)) {
        reply(r, 401, {"WWW-Authenticate: " + m_server->auth().challenge()});
        return;
    }
    if (r.method == "OPTIONS") {
        headers h{"Public: " + opt.public_methods.join(", ").toLatin1()};
        // A wrong or missing session is no error here; the reply merely leaves out the Session
        // header.
        if (session_matches(r, true))
            h << session_header(true);
        reply(r, 200, h);
    } else if (r.method == "DESCRIBE") {
        on_describe(r);
    } else if (r.method == "SETUP") {
        on_setup(r);
    } else if (r.method == "PLAY") {
        on_play(r);
    } else if (r.method == "PAUSE") {
        on_pause(r);
    } else if (r.method == "TEARDOWN") {
        on_teardown(r);
    } else if (r.method == "GET_PARAMETER" || r.method == "SET_PARAMETER") {
        // Serves as a keep-alive: it works without a Session header, but a wrong id gives 454.
        // Parameters in the body are not acted on.
        if (!session_matches(r, false)) {
            reply(r, 454);
            return;
        }
        reply(r, 200, m_setups > 0 ? headers{session_header(true)} : headers{});
    } else if (r.method == "KUVOCOMB_ADDCH" || r.method == "KUVOCOMB_DECCH") {
        on_channels(r, r.method == "KUVOCOMB_ADDCH");
    } else {
        // Reached by a method that the options list as public but that has no handler above.
        reply(r, 405, {"Allow: " + opt.public_methods.join(", ").toLatin1()});
    }
}

// Returns 0 or the RTSP status to reply with. The target and the Require tags are checked on every
// call, but the plan is replaced only while no track is set up.
int rtsp_session::make_plan(const rtsp_request &r)
{
    rtsp_target target;
    const int status = rtsp_parse_target(r.uri, m_server->channels(), &target);
    if (status != 0)
        return status;
    // The picture list is checked here because tick_live takes a remainder by its size.
    if (target.video == "jpeg" && m_server->jpeg(target.stream).isEmpty())
        return 404;
    const QList<QByteArray> tags = tags_of(r.header("Require"));
    bool back = false;
    for (const QByteArray &tag : tags) {
        // A tag counts only with its own kind of target: the back channel for talk, replay for a
        // recording. One tag that does not fit refuses the whole request.
        if (tag == kBackChannelTag && target.kind == rtsp_target::TALK)
            back = true;
        else if (!(tag == kReplayTag && target.kind == rtsp_target::RECORDING))
            return 551;
    }
    if (m_setups > 0)
        return 0; // the set-up stream stays
    QByteArray base;
    rtsp_track_of(r.uri, &base);
    // Control addresses are built as base plus "/trackID=N", so a slash left at the end would be
    // doubled.
    while (base.endsWith('/'))
        base.chop(1);
    m_target = target;
    m_base = base;
    m_plan =
        rtsp_plan(target, m_server->hevc_for(target.channel), m_server->ulaw_for(target.channel),
                  back, m_server->options().multicast_group.toLatin1());
    m_tracks.clear();
    for (const rtsp_track_desc &d : qAsConst(m_plan.tracks)) {
        track t;
        t.desc = d;
        t.ssrc = QRandomGenerator::global()->generate();
        // RTP streams start at random numbers. Starting below 30000 leaves more than 35000 packets
        // before the 16-bit sequence wraps, and the 28-bit timestamp base leaves about 12 hours at
        // 90 kHz before that does.
        t.sequence = uint16_t(QRandomGenerator::global()->bounded(1, 30000));
        t.ts_base = QRandomGenerator::global()->generate() & 0x0FFFFFFF;
        m_tracks << t;
    }
    m_have_plan = true;
    return 0;
}

void rtsp_session::on_describe(const rtsp_request &r)
{
    const int status = make_plan(r);
    if (status == 551) {
        reply(r, 551, {"Unsupported: " + r.header("Require")});
        return;
    }
    if (status != 0) {
        reply(r, status);
        return;
    }
    // After a SETUP this describes the plan already in use, even if the request names another
    // valid target.
    const QByteArray sdp = rtsp_make_sdp(m_plan, m_target, m_server->media(), m_base,
                                         m_server->options().host.toLatin1());
    reply(r, 200, {"Content-Base: " + m_base + "/"}, sdp, "application/sdp");
}

bool rtsp_session::bind_pair(track &t)
{
    // RTP needs an even port with RTCP on the next one. The system offers a free port: 50000 is
    // kept if 50001 can be bound too, while an odd offer or a taken neighbour leads to another
    // try. If even the first bind fails, the address itself is unusable and trying again would not
    // help.
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto *rtp = new QUdpSocket(this);
        if (!rtp->bind(QHostAddress(m_server->options().host), 0)) {
            delete rtp;
            return false;
        }
        const uint16_t p = rtp->localPort();
        if (p % 2 == 0 && p < 65535) {
            auto *rtcp = new QUdpSocket(this);
            if (rtcp->bind(QHostAddress(m_server->options().host), p + 1)) {
                t.rtp = rtp;
                t.rtcp = rtcp;
                t.server_port = p;
                return true;
            }
            delete rtcp;
        }
        delete rtp;
    }
    return false;
}

void rtsp_session::on_setup(const rtsp_request &r)
{
    // Later SETUPs may leave out the session id, but a wrong one is refused.
    if (m_setups > 0 && !session_matches(r, false)) {
        reply(r, 454);
        return;
    }
    // A client may skip DESCRIBE, in which case the first SETUP makes the plan from its own URL.
    if (!m_have_plan) {
        const int status = make_plan(r);
        if (status == 551) {
            reply(r, 551, {"Unsupported: " + r.header("Require")});
            return;
        }
        if (status != 0) {
            reply(r, status);
            return;
        }
    }
    int index = rtsp_track_of(r.uri);
    // A URL without a trackID takes the first track not yet set up, so repeated SETUPs on the base
    // URL walk through the tracks. When none is left the reply is 404.
    if (index < 0) {
        for (int i = 0; i < m_tracks.size() && index < 0; ++i) {
            if (!m_tracks[i].set_up)
                index = i;
        }
    }
    if (index < 0 || index >= m_tracks.size()) {
        reply(r, 404);
        return;
    }
    track &t = m_tracks[index];
    // Only the client's first choice is looked at; alternatives after a comma are not tried. A
    // missing header ends in the last branch and gives 461 for want of a port.
    const QByteArray transport = r.header("Transport").split(',').first();
    const bool odd = m_server->options().has(rtsp_fault::odd_ports);
    // The fault shifts only numbers in the answer. The track itself keeps the requested channel or
    // port, so media does not arrive where the answer says.
    const int shift = odd ? 1 : 0;
    QByteArray answer;
    int a = 0, b = 0;
    // Tested before the others because the UDP form, "RTP/AVP", is the beginning of this text. The
    // channel has to fit the single byte it gets in the interleaved frame.
    if (transport.contains("RTP/AVP/TCP")) {
        if (!port_pair(transport, "interleaved", &a, &b) || a > 255) {
            reply(r, 461);
            return;
        }
        t.transport = track::TCP;
        t.channel = a;
        answer = "RTP/AVP/TCP;unicast;interleaved=" + QByteArray::number(a + shift) + "-" +
                 QByteArray::number(b + shift);
    } else if (transport.contains("multicast")) {
        // The plan has a group only for a live target that asks for multicast, and the back
        // channel flows from a single client, so neither other case can be served.
        if (m_plan.multicast_group.isEmpty() || t.desc.kind == rtsp_track_desc::BACK) {
            reply(r, 461);
            return;
        }
        // A repeated SETUP of the track keeps the sockets it already has.
        if (!t.rtp && !bind_pair(t)) {
            reply(r, 500);
            return;
        }
        // A TTL of 1 keeps the packets on the local network, as the answer and the SDP say.
        // Loopback lets a client on the same machine receive them.
        t.rtp->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
        t.rtp->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        t.transport = track::MULTICAST;
        t.peer = QHostAddress(QString::fromLatin1(m_plan.multicast_group));
        t.peer_port = t.desc.multicast_port;
        const QByteArray p = QByteArray::number(t.peer_port + shift);
        const QByteArray q = QByteArray::number(t.peer_port + 1 + shift);
        answer = "RTP/AVP;multicast;destination=" + m_plan.multicast_group + ";port=" + p + "-" +
                 q + ";client_port=" + p + "-" + q +
                 ";server_port=" + QByteArray::number(t.server_port) + "-" +
                 QByteArray::number(t.server_port + 1) + ";ttl=1";
    } else {
        if (!port_pair(transport, "client_port", &a, &b) || a == 0) {
            reply(r, 461);
            return;
        }
        if (!t.rtp && !bind_pair(t)) {
            reply(r, 500);
            return;
        }
        t.transport = track::UDP;
        // Media goes to the host at the other end of the RTSP connection; a destination named in
        // the Transport header is not read.
        t.peer = m_socket->peerAddress();
        t.peer_port = uint16_t(a);
        if (t.desc.kind == rtsp_track_desc::BACK) {
            connect(t.rtp, &QUdpSocket::readyRead, this,
                    [this, index] { on_udp_input(&m_tracks[index]); });
        }
        // The reports have to be taken even though they are ignored, because QUdpSocket does not
        // signal new datagrams while an earlier one is left unread.
        connect(t.rtcp, &QUdpSocket::readyRead, t.rtcp, [s = t.rtcp] {
            while (s->hasPendingDatagrams())
                s->receiveDatagram(); // receiver reports are not looked at
        });
        answer = "RTP/AVP;unicast;client_port=" + QByteArray::number(a + shift) + "-" +
                 QByteArray::number(b + shift) +
                 ";server_port=" + QByteArray::number(t.server_port + shift) + "-" +
                 QByteArray::number(t.server_port + 1 + shift);
    }
    // Padded to eight hex digits: 0xAB12 is sent as 0000AB12.
    answer += ";ssrc=" + QByteArray::number(t.ssrc, 16).rightJustified(8, '0').toUpper();
    t.set_up = true;
    // Taken before the count goes up, as the first SETUP is the one that hands out the real id.
    // The count is of successful SETUPs, so setting up one track twice adds two.
    const bool first = m_setups == 0;
    ++m_setups;
    if (t.desc.kind == rtsp_track_desc::BACK && !m_talk)
        m_talk =
            std::make_unique<rtsp_talk_store>(m_server->options().talk_dir, m_id, m_plan.channel);
    headers h{"Transport: " + answer};
    if (!m_server->options().has(rtsp_fault::no_session))
        h << session_header(first);
    reply(r, 200, h);
}

void rtsp_session::add_recording(int channel)
{
    // Recordings count channels from 0 and requests from 1. A channel that is already playing is
    // left alone, so it is not sent twice.
    for (const auto &rec : qAsConst(m_recordings)) {
        if (rec->channel() == channel - 1)
            return;
    }
    rtsp_recording::settings s;
    const rtsp_options &opt = m_server->options();
    s.hevc = m_server->hevc_for(channel);
    s.ulaw = m_server->ulaw_for(channel);
    s.stream = m_target.stream;
    s.size_change_s = opt.size_change_s;
    s.codec_change_s = opt.codec_change_s;
    s.logo_every = opt.logo_every;
    auto rec = std::make_shared<rtsp_recording>(m_server->media(), channel - 1, s,
                                                m_target.start_ms, m_target.stop_ms);
    // A channel added during playback joins at the current position, not at the start of the
    // range.
    rec->seek(m_position);
    m_recordings << rec;
}

rtsp_recording::mode rtsp_session::recording_mode() const
{
    rtsp_recording::mode m;
    m.backward = m_scale < 0;
    m.intra = m_intra;
    // Sound is sent only at normal forward speed with all frames; other speeds and intra-only play
    // leave it out.
    m.audio = m_scale == 1.0 && !m_intra;
    return m;
}

// Ties a recording position to a clock reading, from which tick_recording works out what is due.
// It has to be renewed whenever position or scale changes. PLAY after a pause does so too, which
// keeps the paused time from being caught up in a burst.
void rtsp_session::anchor()
{
    m_anchor_position = m_position;
    m_anchor_clock = m_clock.elapsed();
}

void rtsp_session::on_play(const rtsp_request &r)
{
    const rtsp_options &opt = m_server->options();
    // The connection ends without any reply to PLAY.
    if (opt.has(rtsp_fault::close)) {
        close_session();
        return;
    }
    if (!session_matches(r, true)) {
        reply(r, 454);
        return;
    }
    bool any = false;
    for (const track &t : qAsConst(m_tracks))
        any = any || t.set_up;
    if (!any) {
        reply(r, 455);
        return;
    }
    headers h{session_header(true)};
    // m_playing stays true during a pause, so a PLAY that resumes or changes speed is not a first
    // one and keeps the position.
    const bool first = !m_playing;
    if (m_target.kind == rtsp_target::RECORDING) {
        if (first) {
            m_position = m_target.start_ms;
            add_recording(m_target.channel);
        }
        if (r.has_header("Range")) {
            const qint64 start = range_clock_start(r.header("Range"));
            // A range without a clock start is ignored. A start outside the recording is moved to
            // its nearer end, and since seeking may bring frames back into reach, the ended mark
            // is cleared.
            if (start >= 0) {
                m_position = qBound(m_target.start_ms, start, m_target.stop_ms);
                for (const auto &rec : qAsConst(m_recordings))
                    rec->seek(m_position);
                m_ended = false;
            }
        }
        if (r.has_header("Scale")) {
            bool ok = false;
            const double scale = r.header("Scale").toDouble(&ok);
            if (!ok || scale == 0 || std::fabs(scale) > 64) {
                reply(r, 400);
                return;
            }
            // On a change of direction the next frame lies on the other side of the current
            // position, so each recording is placed there again. A range that had played out one
            // way can have frames the other way.
            if ((scale < 0) != (m_scale < 0)) {
                for (const auto &rec : qAsConst(m_recordings))
                    rec->seek(m_position);
                m_ended = false;
            }
            m_scale = scale;
            h << "Scale: " + QByteArray::number(scale, 'f', 1);
        }
        // Any value but "no" means paced. Like the scale, the setting lasts for later PLAYs that
        // do not name it.
        if (r.has_header("Rate-Control")) {
            m_rate_control = r.header("Rate-Control").toLower() != "no";
            h << QByteArray("Rate-Control: ") + (m_rate_control ? "yes" : "no");
        }
        // A prefix test, so that a value with an interval, such as "intra/4000", also counts.
        if (r.has_header("Frames"))
            m_intra = r.header("Frames").toLower().startsWith("intra");
        else if (first)
            m_intra = false;
        h << "Range: clock=" + clock_text(m_position) + "-" + clock_text(m_target.stop_ms);
        // Comes after the range and scale handling, because it records the position they leave
        // behind.
        anchor();
    } else if (first) {
        // Live time counts from the first PLAY, so picture 0 is due at once.
        m_live_start = m_clock.elapsed();
    } else if (m_paused && m_live_paused_at >= 0) {
        // Live goes on from now; the pause is left out of the frame clock.
        m_live_start += m_clock.elapsed() - m_live_paused_at;
    }
    m_live_paused_at = -1;
    QByteArray info = "RTP-Info: ";
    bool first_info = true;
    for (int i = 0; i < m_tracks.size(); ++i) {
        const track &t = m_tracks[i];
        // The client sends the back channel itself, so there is no next packet of ours to
        // announce. For the others, t.sequence is the number the next packet will carry.
        if (!t.set_up || t.desc.kind == rtsp_track_desc::BACK)
            continue;
        info += (first_info ? "url=" : ",url=") + m_base + "/trackID=" + QByteArray::number(i) +
                ";seq=" + QByteArray::number(t.sequence) +
                ";rtptime=" + QByteArray::number(t.ts_base);
        first_info = false;
    }
    if (!first_info)
        h << info;
    // Written before playing is switched on, so that on an interleaved connection the reply comes
    // ahead of the first media packet.
    reply(r, 200, h);
    m_playing = true;
    m_paused = false;
    // A negative delay turns this off and drop_channel 0 stands for any channel. The timer is
    // armed once, so later PLAYs do not put the drop off.
    if (opt.drop_after_ms >= 0 && !m_drop_armed &&
        (opt.drop_channel == 0 || opt.drop_channel == m_target.channel)) {
        m_drop_armed = true;
        QTimer::singleShot(opt.drop_after_ms, this, &rtsp_session::close_session);
    }
}

void rtsp_session::on_pause(const rtsp_request &r)
{
    if (!session_matches(r, true)) {
        reply(r, 454);
        return;
    }
    if (!m_playing) {
        reply(r, 455);
        return;
    }
    m_paused = true;
    // A second PAUSE keeps the first time, otherwise part of the pause would count as played. With
    // a pause at 1000 ms and PLAY at 4000 ms, on_play moves the start 3000 ms later and the frame
    // count goes on unbroken. Recordings use anchor instead.
    if (m_target.kind != rtsp_target::RECORDING && m_live_paused_at < 0)
        m_live_paused_at = m_clock.elapsed();
    reply(r, 200, {session_header(true)});
}

void rtsp_session::on_teardown(const rtsp_request &r)
{
    if (!session_matches(r, true)) {
        reply(r, 454);
        return;
    }
    reply(r, 200, {session_header(true)});
    m_playing = false;
    m_recordings.clear();
    for (track &t : m_tracks)
        t.set_up = false;
    // With the count at 0 the id is no longer accepted, and with the plan gone the next DESCRIBE
    // or SETUP may choose another target. The connection stays open.
    m_setups = 0;
    m_have_plan = false;
}

void rtsp_session::on_channels(const rtsp_request &r, bool add)
{
    if (!session_matches(r, true)) {
        reply(r, 454);
        return;
    }
    if (m_target.kind != rtsp_target::RECORDING || !m_playing) {
        reply(r, 455);
        return;
    }
    const QList<QByteArray> numbers = r.header("Channel-Number").split(';');
    for (const QByteArray &text : numbers) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        // Entries that are not a number or not a channel are skipped, and the request still
        // succeeds: "2;x;3" acts on 2 and 3.
        if (!ok || n < 1 || n > m_server->channels())
            continue;
        if (add) {
            add_recording(n);
        } else {
            for (int i = 0; i < m_recordings.size(); ++i) {
                // The index steps back after a removal because the next entry has moved into this
                // place.
                if (m_recordings[i]->channel() == n - 1)
                    m_recordings.removeAt(i--);
            }
        }
    }
    // An added channel may still have frames after the others have finished. If nothing is left,
    // the next tick sets the mark again.
    m_ended = false;
    reply(r, 200, {session_header(true)});
}

void rtsp_session::on_udp_input(track *t)
{
    while (t->rtp && t->rtp->hasPendingDatagrams()) {
        const QByteArray packet = t->rtp->receiveDatagram().data();
        // Talk audio over UDP does not pass through on_ready_read, so it has to renew the session
        // timeout here.
        m_last_input_ms = m_clock.elapsed();
        on_back_packet(packet);
    }
}

void rtsp_session::on_back_packet(const QByteArray &packet)
{
    rtp_header_view v;
    if (!m_talk || !rtp_parse(packet, &v))
        return;
    // Only the two G.711 payload types are stored: 0 is PCMU and 8 is PCMA.
    if (v.payload_type != 0 && v.payload_type != 8)
        return;
    m_talk->add(v.payload_type, v.sequence, v.timestamp, v.payload);
}

void rtsp_session::on_tick()
{
    if (m_closed)
        return;
    const int timeout = m_server->options().timeout_s;
    // Allows one second beyond the announced timeout: with 60 s the session closes once more than
    // 61000 ms have passed without input. Connections with nothing set up are not timed out.
    if (m_server->options().expire && timeout > 0 && m_setups > 0 &&
        m_clock.elapsed() - m_last_input_ms > timeout * 1000 + 1000) {
        qWarning("RTSP session %d: no request within the session timeout, closing.", m_id);
        close_session();
        return;
    }
    if (!m_playing || m_paused || m_server->options().has(rtsp_fault::silence))
        return;
    if (m_target.kind == rtsp_target::RECORDING)
        tick_recording();
    else
        tick_live();
}

// Every packet takes the next sequence number of its track. The timestamp is relative to the
// track's random base, and the unsigned sum wraps at 32 bits as RTP expects.
void rtsp_session::send_rtp(track &t, uint32_t timestamp, const rtp_piece &piece)
{
    const QByteArray packet =
        rtp_build(uint8_t(t.desc.payload_type), t.sequence++, t.ts_base + timestamp, t.ssrc, piece);
    if (t.transport == track::TCP) {
        // An interleaved frame is '$', the channel and the length in two bytes, high byte first: a
        // packet of 1412 bytes gives 05 84.
        QByteArray framed(4, '\0');
        framed[0] = '$';
        framed[1] = char(t.channel);
        framed[2] = char((packet.size() >> 8) & 0xFF);
        framed[3] = char(packet.size() & 0xFF);
        framed.append(packet);
        m_socket->write(framed);
    } else if (t.rtp) {
        t.rtp->writeDatagram(packet, t.peer, t.peer_port);
    }
}

// The pieces share one timestamp, by which a receiver knows they belong to the same frame.
void rtsp_session::send_frame_pieces(track &t, uint32_t timestamp, const QVector<rtp_piece> &pieces)
{
    for (const rtp_piece &p : pieces)
        send_rtp(t, timestamp, p);
}

void rtsp_session::tick_recording()
{
    // bytesWritten calls this directly, without the checks in on_tick, so pause and the silence
    // fault have to be tested here as well.
    if (m_closed || !m_playing || m_paused || m_ended ||
        m_server->options().has(rtsp_fault::silence) || m_tracks.isEmpty() || !m_tracks[0].set_up)
        return;
    const qint64 limit = m_rate_control ? kPacedQueueLimit : kFastQueueLimit;
    const rtsp_recording::mode mode = recording_mode();
    // Where playback should be by now: 500 ms after the anchor, scale 2 gives the anchor position
    // plus 1000 ms and scale -1 gives it minus 500 ms.
    const qint64 target =
        m_anchor_position + qint64(double(m_clock.elapsed() - m_anchor_clock) * m_scale);
    track &t = m_tracks[0];
    for (int sent = 0; sent < kMaxFramesPerTick; ++sent) {
        // Checked before every frame, so the queue goes over the limit by at most one frame. What
        // is not sent stays in the recordings for a later call.
        if (m_socket->bytesToWrite() > limit)
            return;
        std::shared_ptr<rtsp_recording> best;
        qint64 best_time = -1;
        // Merges the channels by time: the earliest next frame goes first, or the latest when
        // playing backward. On equal times the recording added first wins, because the comparison
        // is strict.
        for (const auto &rec : qAsConst(m_recordings)) {
            const qint64 time = rec->peek(mode);
            if (time < 0)
                continue;
            if (!best || (mode.backward ? time > best_time : time < best_time)) {
                best = rec;
                best_time = time;
            }
        }
        if (!best) {
            // The range is played out: nothing more is sent.
            m_ended = true;
            return;
        }
        // The best frame is not due yet, so no other is. It has only been peeked at and is found
        // again on a later tick.
        if (m_rate_control && (mode.backward ? best_time < target : best_time > target))
            return;
        const rtsp_recorded_frame frame = best->take(mode);
        // The position follows the last frame sent; resuming, changing direction and adding a
        // channel all start from it.
        m_position = frame.time_ms;
        const int channel = best->channel() + 1;
        // 90 ticks per millisecond from the start of the range: a frame 10 s in gets 900000.
        // Playing backward therefore gives falling timestamps.
        const uint32_t ts = uint32_t((frame.time_ms - m_target.start_ms) * 90);
        send_frame_pieces(t, ts, rtp_pack_kuvocomb(frame.data, channel, frame.stream, kMaxPayload));
        m_server->log_frame(m_id, channel, frame);
    }
}

void rtsp_session::tick_live()
{
    // Holds back all tracks while a TCP peer lags; the counters stay put, and the loops below deal
    // with the backlog afterwards.
    if (m_socket->bytesToWrite() > kPacedQueueLimit)
        return;
    const qint64 elapsed = m_clock.elapsed() - m_live_start;
    // The number of pictures that should be out by now, counting the one at time 0: at 80 ms it is
    // 80 / 40 + 1 = 3.
    const uint32_t due = uint32_t(elapsed / kPeriod) + 1;
    const int channel = m_plan.channel - 1;
    for (track &t : m_tracks) {
        if (!t.set_up)
            continue;
        if (t.desc.kind == rtsp_track_desc::VIDEO) {
            const recorder_clip &clip =
                m_server->media().clip(channel, recorder_media::stream_kind(m_plan.stream),
                                       t.desc.hevc ? recorder_media::H265 : recorder_media::H264);
            // Pictures are never skipped (a skipped one would break its group);
            // a peer that lags only gets a bounded burst per tick.
            for (int burst = 0; m_video_sent < due && burst < 10; ++burst) {
                const int n = clip.frames.size();
                // The clip repeats endlessly while the count goes on, so timestamps keep rising
                // across the seam. The clip must not be empty, as its size is the divisor.
                const recorder_video_frame &f = clip.frames[int(m_video_sent % uint32_t(n))];
                const uint32_t ts = m_video_sent * 3600u;
                const uint32_t number = m_video_sent + 1;
                // Has to be set before packing, since the pxh trailer of a key frame names that
                // frame itself as the key of its group.
                if (f.key)
                    m_key_no = number;
                if (t.desc.video == "jpeg") {
                    const QVector<jpeg_parts> &pictures = m_server->jpeg(m_plan.stream);
                    const jpeg_parts &pic = pictures[int(m_video_sent % uint32_t(pictures.size()))];
                    send_frame_pieces(t, ts, rtp_pack_jpeg(pic, kMaxPayload));
                } else if (t.desc.video == "pxh")
                    send_frame_pieces(t, ts, rtp_pack_pxh(f.data, number, m_key_no, kMaxPayload));
                else
                    send_frame_pieces(t, ts, rtp_pack_h26x(f.data, t.desc.hevc, kMaxPayload));
                ++m_video_sent;
            }
        } else if (t.desc.kind == rtsp_track_desc::AUDIO) {
            // Unlike pictures, old sound is dropped after a stall: with 60 due and 30 sent, the
            // count jumps to 50 and 10 blocks (400 ms) go out. The timestamp jumps with it, so the
            // receiver sees the gap.
            if (due > m_audio_sent + 10)
                m_audio_sent = due - 10;
            const QByteArray &pcm = m_server->media().audio(channel, m_plan.ulaw);
            // G.711 has one byte per sample, so 320 bytes last 40 ms. A shorter rest at the end is
            // not played, and the data must hold at least one whole block.
            const uint32_t blocks = uint32_t(pcm.size() / 320);
            while (m_audio_sent < due) {
                rtp_piece p;
                p.payload = pcm.mid(int((m_audio_sent % blocks) * 320), 320);
                // Marks only the very first block, as RTP audio uses the marker for the start of a
                // stretch of sound.
                p.marker = m_audio_sent == 0;
                send_rtp(t, m_audio_sent * 320u, p);
                ++m_audio_sent;
            }
        } else if (t.desc.kind == rtsp_track_desc::META) {
            // Metadata is due every 200 ms, or 18000 ticks at 90 kHz. After a stall at most the
            // last five documents, one second's worth, are sent, and the Sequence value skips the
            // dropped ones.
            const uint32_t meta_due = uint32_t(elapsed / 200) + 1;
            if (meta_due > m_meta_sent + 5)
                m_meta_sent = meta_due - 5;
            while (m_meta_sent < meta_due) {
                const QByteArray xml =
                    metadata_xml(m_meta_sent, QDateTime::currentMSecsSinceEpoch());
                send_frame_pieces(t, m_meta_sent * 18000u, rtp_pack_chunks(xml, kMaxPayload));
                ++m_meta_sent;
            }
        }
    }
}
