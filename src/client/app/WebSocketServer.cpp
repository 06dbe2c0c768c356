/*
 * Accepts the page's WebSockets on two loopback ports, one plain and one with TLS. Plain
 * connections go straight to a QWebSocketServer; for TLS a bare TCP listener passes on
 * descriptors, the handshake is run here, and the encrypted socket is then given to a second
 * QWebSocketServer. Both paths check the Origin against the one page origin and meet in accept,
 * which wraps the socket in a WebSocketConnection. Until setPageOrigin has supplied a usable
 * origin, WebSockets are refused on both ports.
 */
#include "WebSocketServer.h"

#include "LocalServer.h"
#include "WebSocketConnection.h"
#include "log_head.h"
#include "pem_shape.h"
#include <client/common/process_end.h>
#include <client/common/system_util.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <unistd.h>

namespace {

WebSocketServer *self = nullptr;

// Largest TLS file read; the pair is a few kB.
constexpr qint64 kMaxTlsFile = 1024 * 1024;

static_assert(WebSocketServer::kMaxMessage == LocalServer::kMaxRequest,
              "a page's WebSocket takes what the local socket takes");

} // namespace

// The wss port: hands each accepted descriptor to the server, which starts
// its TLS handshake.
class WebSocketServer::TlsListener : public QTcpServer
{
public:
    explicit TlsListener(WebSocketServer *owner) : QTcpServer(owner), mOwner(owner) {}

protected:
    // Replaces Qt's own handling, so no QTcpSocket is made and nothing is queued as pending. The
    // owner must give the descriptor to a socket or close it.
    void incomingConnection(qintptr descriptor) override { mOwner->takeSecureSocket(descriptor); }

private:
    WebSocketServer *mOwner;
};

WebSocketServer::WebSocketServer(QObject *parent) : QObject(parent)
{
    LUMI_ASSERT(self == NULL);
    self = this;
}

// Not meant to be reached: the server is to last as long as the process.
WebSocketServer::~WebSocketServer()
{
    assert_fail("!\"Nerver call.\"");
}

WebSocketServer *WebSocketServer::instance()
{
    return self;
}

// The path is relative to the executable and ends in a slash, so callers append the bare file
// name.
QString WebSocketServer::ssl_dir()
{
    return system_util::instance()->exe_dir() + "/../resource/" + "/ssl/";
}

bool WebSocketServer::startWs()
{
    if (mWsServer) {
        qCritical("Ws server already started.");
        return false;
    }
    mWsServer = new QWebSocketServer("Ws Server", QWebSocketServer::NonSecureMode, this);
    LUMI_ASSERT(mWsServer != NULL);
    connect(mWsServer, &QWebSocketServer::newConnection, this, &WebSocketServer::acceptWs);
    // The server reads the verdict as soon as its signal returns, so the slot must run inside the
    // emission; a queued call would answer too late.
    connect(mWsServer, &QWebSocketServer::originAuthenticationRequired, this,
            &WebSocketServer::checkOrigin, Qt::DirectConnection);
    // Port 0 lets the system pick a free one, which wsPort() then reports.
    if (!mWsServer->listen(QHostAddress::LocalHost, 0))
        return false;
    qDebug("Websocket server listen on localhost:%d.", int(mWsServer->serverPort()));
    return true;
}

// Listening comes last, so the port does not open when a file is missing or has no PEM block of
// the expected kind; wssPort() then stays 0.
bool WebSocketServer::startWss()
{
    if (mWssListener) {
        qCritical("Wss server already started.");
        return false;
    }
    // The port listens from here on; the TLS library, the certificate and
    // the secure server are made by the first connection (a page that uses
    // ws only never maps them).
    mWssListener = new TlsListener(this);
    LUMI_ASSERT(mWssListener != NULL);
    QFile cert(ssl_dir() + "self.crt");
    QFile key(ssl_dir() + "self.key");
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    // The bytes are kept for secureServer(), which parses them at the first connection, so files
    // changed on disk later have no effect on this run.
    mCertPem = cert.read(kMaxTlsFile);
    mKeyPem = key.read(kMaxTlsFile);
    cert.close();
    key.close();
    // Files that do not parse would give a port on which no handshake
    // succeeds; better no wss at all.
    if (!pem_has_block(mCertPem, {"CERTIFICATE"}) ||
        !pem_has_block(mKeyPem, {"RSA PRIVATE KEY", "PRIVATE KEY"})) {
        qCritical().noquote() << "Invalid certificate or key in" << ssl_dir();
        return false;
    }
    if (!mWssListener->listen(QHostAddress::LocalHost, 0))
        return false;
    qDebug("Wss server listen on localhost:%d.", int(mWssListener->serverPort()));
    return true;
}

// Builds the secure server once and returns the same one afterwards. A failure is remembered too,
// so the files are not parsed again and callers get null.
QWebSocketServer *WebSocketServer::secureServer()
{
    if (mWssServer || mWssFailed)
        return mWssServer;
    const QSslCertificate certificate(mCertPem, QSsl::Pem);
    // Reads RSA keys only: a key of another kind gives a null key and ends in the failure below,
    // even if it passed the block check at the start.
    const QSslKey private_key(mKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, QByteArray());
    if (certificate.isNull() || private_key.isNull()) {
        qCritical().noquote() << "Invalid certificate or key in" << ssl_dir();
        // No handshake could succeed: take no more connections.
        mWssFailed = true;
        mWssListener->close();
        return nullptr;
    }
    QSslConfiguration config;
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::AnyProtocol);
    config.setLocalCertificate(certificate);
    config.setPrivateKey(private_key);
    // This server never listens itself; its sockets come through handleConnection() once they are
    // encrypted.
    mWssServer = new QWebSocketServer("Wss Server", QWebSocketServer::SecureMode, this);
    LUMI_ASSERT(mWssServer != NULL);
    mWssServer->setSslConfiguration(config);
    connect(mWssServer, &QWebSocketServer::newConnection, this, &WebSocketServer::acceptWss);
    connect(mWssServer, &QWebSocketServer::originAuthenticationRequired, this,
            &WebSocketServer::checkOrigin, Qt::DirectConnection);
    return mWssServer;
}

// Owns the descriptor until a socket has taken it, hence the explicit close when there is no
// server or the socket refuses it.
void WebSocketServer::takeSecureSocket(qintptr descriptor)
{
    QWebSocketServer *server = secureServer();
    auto *socket = new QSslSocket;
    if (!server || !socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    socket->setSslConfiguration(server->sslConfiguration());
    // A peer that never ends its TLS handshake does not keep the socket.
    auto *timer = new QTimer(socket);
    // The timer is a child of the socket, so it goes with it if the handshake fails first.
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // Before encryption nobody else owns the socket, so an error deletes it here.
    connect(socket, &QAbstractSocket::errorOccurred, this, [socket] {
        if (!socket->isEncrypted())
            socket->deleteLater();
    });
    // The secure server reads the WebSocket handshake and owns the socket
    // from then on.
    connect(socket, &QSslSocket::encrypted, this, [this, server, socket, timer] {
        // The timer must go before the handover, or it would abort a working connection later.
        // Dropping the socket's connections to this object also ends the error handler above,
        // leaving the server in sole charge.
        delete timer;
        socket->disconnect(this);
        server->handleConnection(socket);
    });
    if (server->handshakeTimeoutMS() >= 0)
        timer->start(server->handshakeTimeoutMS());
    // Started last, once the handlers and the time limit are in place.
    socket->startServerEncryption();
}

int WebSocketServer::wsPort() const
{
    return mWsServer && mWsServer->isListening() ? mWsServer->serverPort() : 0;
}

int WebSocketServer::wssPort() const
{
    return mWssListener && mWssListener->isListening() ? mWssListener->serverPort() : 0;
}

void WebSocketServer::setPageOrigin(const QString &origin)
{
    mPageOrigin = origin;
    // Comparing the origin with itself tests whether it is usable at all: only an empty one or
    // "null" fails.
    if (originAllowed(origin, origin))
        qDebug().noquote() << "WebSocket origin: " + log_head(origin);
    else
        qWarning("No page origin: WebSockets are refused.");
}

// Compares the whole string apart from letter case, so a different scheme, host or port is a
// different origin. A client that sends no Origin is refused as well, since the page's own is not
// empty at that point.
bool WebSocketServer::originAllowed(const QString &pageOrigin, const QString &origin)
{
    // "null" is what every sandboxed or file page sends: it names no page.
    if (pageOrigin.isEmpty() || pageOrigin == QLatin1String("null"))
        return false;
    return origin.compare(pageOrigin, Qt::CaseInsensitive) == 0;
}

void WebSocketServer::checkOrigin(QWebSocketCorsAuthenticator *authenticator)
{
    const bool allowed = originAllowed(mPageOrigin, authenticator->origin());
    authenticator->setAllowed(allowed);
    if (!allowed)
        qWarning().noquote() << "Refused WebSocket of origin \"" +
                                    log_head(authenticator->origin(), 256) + "\".";
}

// Each flush() is called before done is tested, so one busy connection does not keep the others
// from being flushed. Nothing waits here: false means bytes are left and the caller may try again.
bool WebSocketServer::flushConnections()
{
    bool done = true;
    for (WebSocketConnection *c :
         findChildren<WebSocketConnection *>(QString(), Qt::FindDirectChildrenOnly))
        done = c->flush() && done;
    return done;
}

void WebSocketServer::accept(QWebSocketServer *server)
{
    if (!server->hasPendingConnections()) {
        qDebug("Has no pending connections.");
        return;
    }
    QWebSocket *socket = server->nextPendingConnection();
    qDebug().noquote() << QString("Accept client: %1:%2.")
                              .arg(socket->peerAddress().toString())
                              .arg(socket->peerPort());
    // Set before the first frame is read: a larger one is never gathered.
    socket->setMaxAllowedIncomingFrameSize(kMaxMessage);
    // The frame limit alone would let a message grow through many small frames, so the whole
    // message is limited too.
    socket->setMaxAllowedIncomingMessageSize(kMaxMessage);
    // Not stored: as a child of this object it is found by flushConnections(), and it deletes
    // itself and its socket when the socket ends.
    new WebSocketConnection(socket, this);
}

void WebSocketServer::acceptWs()
{
    accept(mWsServer);
}

void WebSocketServer::acceptWss()
{
    accept(mWssServer);
}
