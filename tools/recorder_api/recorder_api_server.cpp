/*
 * Serves one HTTP request per connection and closes it after the reply. Socket data gathers in a
 * buffer until a request parses; answer() then checks, in order, path, method, digest, session,
 * page, JSON body and configured fault before the page's state handles it, and send() writes the
 * result at once or after the stall. Settings, nonces, session and records are shared with callers
 * in other threads under one mutex, while the counters are atomics. That mutex is not recursive,
 * so the private helpers that answer() calls rely on the lock it already holds.
 */
#include "recorder_api_server.h"

#include "api_digest_check.h"
#include "api_http_request.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QByteArray kHashNames[] = {"S-HASH", "C-HASH", "X-HASH"};
// The 257th nonce pushes out the oldest one. A request that still uses a dropped nonce counts as
// unknown and gets a plain challenge, not a stale one.
constexpr int kNonceMemory = 256;

qint64 monotonic_ms()
{
    // Function-local static initialization is thread-safe, and the timer is never freed, so it
    // stays usable during shutdown. Times count from the first call and mean nothing outside this
    // process.
    static QElapsedTimer *clock = [] {
        auto *t = new QElapsedTimer;
        t->start();
        return t;
    }();
    return clock->elapsed();
}

QByteArray random_hex(int words)
{
    QByteArray out;
    // Each 32-bit word is padded to eight digits, so 0x1a2b becomes "00001a2b" and the length is
    // fixed: four words give 32 characters.
    for (int i = 0; i < words; ++i)
        out +=
            QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    return out;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Internal Server Error";
    }
}

QByteArray json_body(int result, const QJsonObject &data)
{
    return QJsonDocument(QJsonObject{{"Result", result}, {"Data", data}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// The first matching header wins, whatever its case. An absent header and an empty one both give
// an empty value; has_header() tells them apart.
QByteArray api_request_record::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool api_request_record::has_header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Channel settings with an index beyond the configured channels are skipped. The session is
// created here so that hashes exist before the first login; no lock is needed, as no other thread
// can know the object yet.
recorder_api_server::recorder_api_server(const recorder_api_options &options, QObject *parent)
    : QObject(parent), m_options(options), m_state(options.channels)
{
    m_stall_ms.store(options.stall_ms);
    for (const api_channel_setting &s : options.channel_settings)
        if (s.index < m_state.channel_count()) {
            m_state.channel(s.index).protocol_type = s.protocol_type;
            m_state.channel(s.index).conn_state = s.conn_state;
        }
    new_session();
}

recorder_api_server::~recorder_api_server() = default;

bool recorder_api_server::start()
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &recorder_api_server::on_new_connection);
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(m_options.port)))
        return false;
    // Read back from the socket because port 0 lets the system choose. Until this point port()
    // returns 0.
    m_port.store(m_server->serverPort());
    return true;
}

void recorder_api_server::set_stall_ms(int ms)
{
    m_stall_ms.store(ms);
}

void recorder_api_server::expire_session()
{
    // Takes effect on the next request that passes the digest check: it gets 403 unless it is a
    // login, which opens a new session.
    QMutexLocker lock(&m_mutex);
    m_session_expired = true;
}

void recorder_api_server::set_fault(const QString &page, api_fault fault)
{
    QMutexLocker lock(&m_mutex);
    // Replaces the page's earlier fault; api_fault::none restores normal answers.
    m_options.faults.insert(page, fault);
}

void recorder_api_server::set_channel(int index, int protocol_type, int conn_state)
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_state.channel_count())
        return;
    m_state.channel(index).protocol_type = protocol_type;
    m_state.channel(index).conn_state = conn_state;
}

void recorder_api_server::set_password(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    // Issued nonces stay valid, but the next digest is computed with the new password, so a client
    // still using the old one is challenged again.
    m_options.password = password;
}

void recorder_api_server::set_realm(const QString &realm)
{
    QMutexLocker lock(&m_mutex);
    m_options.realm = realm;
}

void recorder_api_server::set_opaque(const QString &opaque)
{
    QMutexLocker lock(&m_mutex);
    m_options.opaque = opaque;
}

QVector<api_request_record> recorder_api_server::requests() const
{
    QMutexLocker lock(&m_mutex);
    // A copy of its own, made under the lock: a shared one would be copied by
    // the reader's first non-const access outside the lock while the server's
    // thread appends to the same block.
    QVector<api_request_record> copy(m_records);
    copy.detach();
    return copy;
}

void recorder_api_server::clear_requests()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

QByteArray recorder_api_server::session_hash(const QByteArray &name) const
{
    // Lookup is case-sensitive, unlike HTTP header names: "S-HASH" finds a value, "s-hash" gives
    // an empty one.
    QMutexLocker lock(&m_mutex);
    return m_hashes.value(name);
}

// The callback runs with the mutex held, so it must not call the server's locking methods, such as
// state() or set_fault(); that would deadlock.
void recorder_api_server::edit_state(const std::function<void(recorder_api_state &)> &edit)
{
    QMutexLocker lock(&m_mutex);
    edit(m_state);
}

QJsonObject recorder_api_server::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.to_json();
}

// Replaces all three hashes and restarts the session clock. Once the server is in use, the caller
// must hold the mutex.
void recorder_api_server::new_session()
{
    for (const QByteArray &name : kHashNames)
        m_hashes.insert(name, random_hex(4));
    m_session_start_ms = monotonic_ms();
    m_session_expired = false;
}

void recorder_api_server::on_new_connection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Covers a client that leaves during a stall, whose request would otherwise stay in
            // flight for good. The socket is emitting this signal, hence deleteLater() instead of
            // a direct delete.
            request_done(socket);
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void recorder_api_server::request_done(QTcpSocket *socket)
{
    // Both send() and the disconnect handler get here for the same socket. Only the first call
    // finds the entry, so the counter drops once per request.
    if (m_pending.remove(socket))
        --m_in_flight;
}

void recorder_api_server::on_ready_read(QTcpSocket *socket)
{
    // The disconnect handler has already dropped this socket's buffer; indexing it here would
    // create a new entry that nothing removes.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (m_pending.contains(socket))
        return; // one request per connection; the rest is ignored

    api_http_request req;
    int consumed = 0;
    const http_parse_status st = parse_http_request(buffer, &req, &consumed);
    if (st == http_parse_status::incomplete)
        return;
    m_pending.insert(socket, true);
    const int now = ++m_in_flight;
    int seen = m_max_in_flight.load();
    // A failed exchange reloads seen, and the loop ends once the stored peak is at least now. A
    // plain store could overwrite a change made by reset_max_in_flight() in another thread.
    while (now > seen && !m_max_in_flight.compare_exchange_weak(seen, now)) {
    }

    response r;
    // A request that does not parse gets 400 and leaves no entry in requests().
    if (st == http_parse_status::bad) {
        r.status = 400;
        r.body = json_body(-1, {});
    } else {
        api_request_record record;
        record.headers = req.headers;
        record.authorization = req.header("Authorization");
        record.received_ms = monotonic_ms();
        r = answer(req, record);
        record.status = r.status;
        // answer() takes and releases the same mutex itself, so the lock may be taken only after
        // it returns. The record is complete before a stall begins, so a test can see a request
        // whose reply is still held back.
        QMutexLocker lock(&m_mutex);
        m_records.append(record);
    }

    const int stall = m_stall_ms.load();
    if (stall <= 0) {
        send(socket, r);
        return;
    }
    // The client may disconnect during the stall and its socket be deleted; the guard then becomes
    // null and the reply is dropped. With this as context, the timer does not fire after the
    // server is gone.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(stall, this, [this, guard, r] {
        if (guard)
            send(guard, r);
    });
}

// With a session nonce the one already issued is repeated; otherwise each challenge adds a new
// one. The per-nonce counters are removed with the nonce they belong to, so they cannot grow
// without bound.
recorder_api_server::response recorder_api_server::challenge(bool stale)
{
    if (m_options.session_nonce && !m_nonces.isEmpty())
        return challenge_with(m_nonces.last(), stale);
    const QString nonce = QString::fromLatin1(random_hex(4));
    m_nonces.append(nonce);
    while (m_nonces.size() > kNonceMemory) {
        m_last_nc.remove(m_nonces.first());
        m_nonce_uses.remove(m_nonces.first());
        m_nonces.removeFirst();
    }
    return challenge_with(nonce, stale);
}

recorder_api_server::response recorder_api_server::challenge_with(const QString &nonce, bool stale)
{
    response r;
    r.status = 401;
    QByteArray value = "X-Digest realm=" + quote_header_value(m_options.realm) +
                       ", qop=\"auth\", nonce=" + quote_header_value(nonce) +
                       ", opaque=" + quote_header_value(m_options.opaque);
    if (stale)
        value += ", stale=true";
    r.headers.append({"WWW-Authenticate", value});
    r.body = json_body(-1, {});
    return r;
}

int recorder_api_server::check_authorization(const QByteArray &value, const QString &page,
                                             const QByteArray &path)
{
    QMap<QString, QString> p;
    if (value.isEmpty() || !parse_digest_authorization(value, &p))
        return 1;
    const QString uri = p.value("uri");
    const QString nonce = p.value("nonce");
    // The uri may be the bare page name or the full path, for example "frmPTZCruise" or
    // "/digest/frmPTZCruise". The digest is computed over whichever form was sent.
    if (p.value("username") != m_options.user || p.value("realm") != m_options.realm ||
        p.value("opaque") != m_options.opaque || p.value("qop") != "auth" ||
        !m_nonces.contains(nonce) || (uri != page && uri != QString::fromUtf8(path)))
        return 1;
    const QString expected =
        expected_digest_response(m_options.user, m_options.realm, m_options.password, "POST", uri,
                                 nonce, p.value("nc"), p.value("cnonce"), p.value("qop"));
    if (p.value("response") != expected)
        return 1;
    // Digest with qop: "nc" counts the requests sent with one nonce.
    bool ok = false;
    const QString nc_text = p.value("nc");
    // Anything but eight hex digits becomes 0, which both modes refuse: a session nonce needs
    // exactly 1, a counted one must exceed the last value taken. After 00000003, 00000005 passes
    // and 00000003 does not; gaps are allowed.
    const quint32 nc = nc_text.size() == 8 ? nc_text.toUInt(&ok, 16) : 0;
    if (m_options.session_nonce ? nc != 1 : (!ok || nc <= m_last_nc.value(nonce, 0)))
        return 1;
    // Reached only with a correct digest, so stale is told only to a client that knows the
    // password. With nonce_uses 2, two requests pass and the third gets a stale challenge.
    if (m_options.nonce_uses > 0 && m_nonce_uses.value(nonce, 0) >= m_options.nonce_uses)
        return 2;
    // Counted only on acceptance, so a refused request does not use up its nc. A request later
    // answered with 403 or 404 has used it.
    m_last_nc.insert(nonce, nc);
    m_nonce_uses[nonce] += 1;
    return 0;
}

recorder_api_server::response recorder_api_server::answer(const api_http_request &req,
                                                          api_request_record &record)
{
    response r;
    const QByteArray prefix = "/digest/";
    if (!req.path.startsWith(prefix)) {
        r.status = 404;
        r.body = json_body(-1, {});
        return r;
    }
    const QString page = QString::fromUtf8(req.path.mid(prefix.size()));
    record.page = page;

    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
    const QJsonObject body = doc.object();
    // A missing or non-integer field becomes -1. The record is filled before any check of method
    // or digest, so refused requests show their content too.
    record.type = body.value("Type").toInt(-1);
    record.ch = body.value("Ch").toInt(-1);
    record.data = body.value("Data").toObject();

    QMutexLocker lock(&m_mutex);
    if (req.method != "POST") {
        r.status = 405;
        r.body = json_body(-1, {});
        return r;
    }
    if (const int refused = check_authorization(req.header("Authorization"), page, req.path))
        return challenge(refused == 2);

    // The limit must be exceeded: with session_s 1, a request at 1000 ms passes and one at 1001 ms
    // finds the session expired. A login takes the branch below and clears the flag again.
    if (m_options.session_s > 0 &&
        monotonic_ms() - m_session_start_ms > qint64(m_options.session_s) * 1000)
        m_session_expired = true;
    if (page == "frmUserLogin") {
        // Happens before the body and fault checks, so a login answered with a fault still counts
        // and still changes the hashes.
        new_session();
        ++m_logins;
    } else if (m_session_expired) {
        r.status = 403;
        r.body = json_body(-1, {});
        return r;
    }

    for (const QByteArray &name : kHashNames)
        r.headers.append({name, m_hashes.value(name)});

    if (!m_state.has_page(page)) {
        r.status = 404;
        r.body = json_body(-1, {});
        return r;
    }
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        r.status = 400;
        r.body = json_body(-1, {});
        return r;
    }
    // Faults apply only to known pages with a valid JSON object as body, after digest and session
    // have passed. They replace the handler, so the page's state does not change.
    switch (m_options.faults.value(page, api_fault::none)) {
    case api_fault::result_fail:
        r.body = json_body(-1, {{"Reason", "refused by the stand-in"}});
        return r;
    case api_fault::empty_body:
        r.body = "{}";
        return r;
    case api_fault::not_json:
        r.body = "<html>not json</html>";
        return r;
    case api_fault::status_500:
        r.status = 500;
        r.body = json_body(-1, {});
        return r;
    case api_fault::none:
        break;
    }
    const api_result result = m_state.handle(page, record.type, record.ch, record.data);
    r.body = json_body(result.result, result.data);
    return r;
}

void recorder_api_server::send(QTcpSocket *socket, const response &r)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += r.body;
    // write() only queues the bytes; disconnectFromHost() lets them go out before the connection
    // closes.
    socket->write(out);
    request_done(socket);
    socket->disconnectFromHost();
}
