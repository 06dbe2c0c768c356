#include "slink.h"

#include <client/common/device_login.h>
#include <client/common/process_end.h>
#include <client/common/system_util.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// A header value as received, without anything that could end the line
// when it is echoed.
QString header_text(const QByteArray &value)
{
    QByteArray out;
    for (const char c : value)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            out += c;
    return QString::fromUtf8(out);
}

// A call in progress on this thread.
thread_local bool t_in_call = false;

class call_scope
{
public:
    call_scope() { t_in_call = true; }
    ~call_scope() { t_in_call = false; }
    call_scope(const call_scope &) = delete;
    call_scope &operator=(const call_scope &) = delete;
};

bool on_gui_thread()
{
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString device_host(const QHostAddress &ip)
{
    const QString text = ip.toString();
    return ip.protocol() == QAbstractSocket::IPv6Protocol ? "[" + text + "]" : text;
}

} // namespace

slink *slink::instance()
{
    LUMI_ASSERT(qApp != NULL);
    // Never destroyed: the thread may still run when the process ends.
    static slink *self = new slink;
    return self;
}

void slink::install()
{
    system_util::set_slink_starter([] { instance()->start(QThread::InheritPriority); });
}

slink::slink() = default;

slink::~slink() = default;

QByteArray slink::build_body(const slink_request &req)
{
    QJsonObject body = req.head;
    body.insert("Data", req.data);
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

QUrl slink::page_url(const QHostAddress &ip, int port, const QString &page)
{
    return QUrl(QString("http://%1:%2/digest/%3").arg(device_host(ip)).arg(port).arg(page));
}

slink_challenge slink::parse_auth_challenge(const QByteArray &value)
{
    return parse_slink_challenge(value);
}

void slink::lock_call()
{
    if (!on_gui_thread()) {
        m_call_mutex.lock();
        return;
    }
    // The GUI thread keeps painting and serving its sockets while another
    // thread's call ends; clicks and keys wait until this call is over.
    while (!m_call_mutex.tryLock(5))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool slink::request(const slink_request &req, QJsonObject &data)
{
    if (t_in_call) {
        qCritical("Call of %s refused: another call runs on this thread.", qPrintable(req.page));
        return false;
    }
    const call_scope scope;
    lock_call();
    int status = 0;
    QJsonObject reply;
    bool sent = send(req, status, reply);
    if (!sent && status == 403 && login())
        sent = send(req, status, reply);
    m_call_mutex.unlock();
    if (!sent)
        return false;
    data = reply.value("Data").toObject();
    return reply.value("Result").toInt(-1) == 0;
}

bool slink::send(const slink_request &req, int &status, QJsonObject &reply)
{
    const device_login_info login = device_login::get();
    const QString owner = QString("%1|%2|%3|%4")
                              .arg(login.DeviceIp.toString())
                              .arg(login.HttpPort)
                              .arg(login.UserName, login.Password);
    if (owner != m_challenge_owner) {
        m_challenge = slink_challenge();
        m_challenge_owner = owner;
        m_count_nc = true;
    }
    QString error;
    // Taken in this send: refused again, the credentials are wrong.
    bool fresh = false;
    // The kept nonce was refused as it stands, with no new one offered.
    bool reused_refused = false;
    if (!m_challenge.valid()) {
        slink_challenge challenge;
        if (post(req, status, reply, false, challenge, error))
            return true;
        if (status != 401)
            return false;
        // The expected first challenge: nothing to log.
        m_challenge = challenge;
        m_nc = 0;
        fresh = true;
    }
    // A recorder that takes the nonce again only with nc 00000001 is sent
    // that on every call once it has shown it.
    if (!m_count_nc)
        m_nc = 0;
    for (;;) {
        const bool counted = m_nc > 0; // this request reuses the nonce with a higher nc
        slink_challenge challenge;
        if (post(req, status, reply, true, challenge, error)) {
            if (fresh && reused_refused)
                m_count_nc = false;
            return true;
        }
        if (status != 401)
            return false;
        // A new nonce or a stale one: the recorder asks for a new challenge,
        // answered once. The same nonce refused after a reuse may refuse only
        // the count: one request with nc 00000001 tells. Refused again, or
        // refused at the first request of a nonce, means the credentials.
        const bool renewed =
            challenge.valid() && (challenge.stale || challenge.nonce != m_challenge.nonce);
        const bool recount = challenge.valid() && !renewed && counted;
        if (fresh || !(renewed || recount)) {
            m_challenge = slink_challenge();
            qCritical().noquote() << "Post error:" << error << "status_code:" << status;
            return false;
        }
        reused_refused = recount;
        m_challenge = challenge;
        m_nc = 0;
        fresh = true;
    }
}

bool slink::login()
{
    const slink_request req("frmUserLogin", 0, 0);
    int status = 0;
    QJsonObject reply;
    if (!send(req, status, reply)) {
        qCritical("Login failed.");
        return false;
    }
    return reply.value("Result").toInt(-1) == 0;
}

bool slink::post(const slink_request &req, int &status, QJsonObject &reply, bool authorize,
                 slink_challenge &challenge, QString &error)
{
    // The loop first: it gives a thread that Qt did not start an event
    // dispatcher for the timer and the network reply.
    QEventLoop loop;
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy); // the recorder is reached directly

    const device_login_info login = device_login::get();
    QNetworkRequest request(page_url(login.DeviceIp, login.HttpPort, req.page));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (authorize) {
        const QString nc = QString::asprintf("%08x", ++m_nc);
        QRandomGenerator *rng = QRandomGenerator::global();
        const QString cnonce = QString::asprintf("%08X%08X", rng->generate(), rng->generate());
        request.setRawHeader("Authorization", system_util::digest_authorization(
                                                  login.UserName, login.Password, m_challenge.realm,
                                                  m_challenge.qop, m_challenge.opaque, req.page,
                                                  m_challenge.nonce, nc, cnonce, "POST")
                                                  .toUtf8());
    }
    const struct
    {
        const char *name;
        QString &value;
    } hashes[] = {{"S-HASH", m_s_hash}, {"C-HASH", m_c_hash}, {"X-HASH", m_x_hash}};
    {
        QMutexLocker lock(&m_data_mutex);
        for (const auto &h : hashes)
            if (!h.value.isEmpty())
                request.setRawHeader(h.name, h.value.toUtf8());
    }

    std::unique_ptr<QNetworkReply> r(manager.post(request, build_body(req)));
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(r.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(post_timeout_ms);
    if (!r->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    {
        QMutexLocker lock(&m_data_mutex);
        for (const auto &h : hashes)
            if (r->hasRawHeader(h.name))
                h.value = header_text(r->rawHeader(h.name));
    }
    if (status == 401)
        challenge = parse_auth_challenge(r->rawHeader("WWW-Authenticate"));

    bool result = false;
    if (!r->isFinished()) {
        // Timed out: no message, and the unfinished reply is dropped.
        r->abort();
    } else if (r->error() != QNetworkReply::NoError) {
        error = r->errorString();
        if (status != 401)
            qCritical().noquote() << "Post error:" << error << "status_code:" << status;
    } else {
        const QJsonDocument doc = QJsonDocument::fromJson(r->readAll());
        reply = doc.object();
        result = !reply.isEmpty();
    }
    return result;
}

QJsonObject slink::channel_info(int channel)
{
    QMutexLocker lock(&m_data_mutex);
    const QJsonArray list = m_device_cfg.value("NetChannelList").toArray();
    if (channel < 0 || channel >= list.size()) {
        qCritical("chn %d, channel_list %d.", channel, static_cast<int>(list.size()));
        return {};
    }
    return list.at(channel).toObject();
}

int slink::channel_protocol_type(int channel)
{
    return channel_info(channel).value("ProtocolType").toInt(25);
}

QJsonObject slink::device_config()
{
    QMutexLocker lock(&m_data_mutex);
    return m_device_cfg;
}

QJsonArray slink::channel_list()
{
    QMutexLocker lock(&m_data_mutex);
    return m_device_cfg.value("NetChannelList").toArray();
}

bool slink::poll_once()
{
    const slink_request req("frmNetDevCFG", 0, 0);
    QJsonObject cfg;
    if (!request(req, cfg))
        return false;
    QMutexLocker lock(&m_data_mutex);
    m_device_cfg = cfg;
    return true;
}

void slink::run()
{
    for (;;) {
        poll_once();
        QMutexLocker lock(&m_sleep_mutex);
        if (!m_stop)
            m_sleep_cond.wait(&m_sleep_mutex, poll_interval_ms);
        if (m_stop)
            break;
    }
}

void slink::stop()
{
    {
        QMutexLocker lock(&m_sleep_mutex);
        m_stop = true;
        m_sleep_cond.wakeAll();
    }
    wait();
    QMutexLocker lock(&m_sleep_mutex);
    m_stop = false;
}
