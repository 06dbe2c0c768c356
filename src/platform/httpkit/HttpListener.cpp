#include "HttpListener.h"

#include "HttpConnection.h"
#include "HttpConnectionHandlerPool.h"
#include "HttpKitConfig.h"

#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Open connections allowed: three quarters of the descriptor limit, the
// rest left for files, local sockets and the clients' pipes.
int connectionLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 4096;
    return int(qBound<rlim_t>(16, limit.rlim_cur * 3 / 4, 1 << 20));
}

} // namespace

HttpListener::HttpListener(const QSettings *settings, HttpRequestHandler *requestHandler,
                           QObject *parent)
    : QTcpServer(parent), mSettings(settings), mRequestHandler(requestHandler),
      mMaxConnections(connectionLimit())
{
    qRegisterMetaType<qintptr>("tSocketDescriptor");
    // Out of descriptors, Qt stops accepting: resume once some are free.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        closeLongestIdle();
        QTimer::singleShot(50, this, [this] { resumeAccepting(); });
    });
}

HttpListener::~HttpListener()
{
    close();
    // The threads first: none may hand an answer to a connection being
    // deleted.
    delete mPool;
    mPool = nullptr;
    const QSet<HttpConnection *> connections = mConnections;
    mConnections.clear();
    qDeleteAll(connections);
}

bool HttpListener::listenWithRetry()
{
    if (!mPool)
        mPool = new HttpConnectionHandlerPool(mSettings, mRequestHandler);
    const QString host = mSettings->value("host").toString();
    const quint16 port = quint16(mSettings->value("port").toUInt());
    const QHostAddress address =
        host.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(host);
    for (int i = 0; i < 5; ++i) {
        const quint16 p = quint16(port + i);
        if (listen(address, p)) {
            // Qt listens with a backlog of 50: a burst of pages beyond it
            // would wait for the peers' SYN retries, a second or more.
            ::listen(int(socketDescriptor()), SOMAXCONN);
            qDebug("HttpListener: Listening on port %i", int(serverPort()));
            break;
        }
        qCritical("HttpListener: Cannot bind on port %i: %s", int(p), qPrintable(errorString()));
    }
    return isListening();
}

void HttpListener::incomingConnection(qintptr socketDescriptor)
{
    if (!mPool) {
        ::close(int(socketDescriptor));
        return;
    }
    if (mConnections.size() >= mMaxConnections)
        closeLongestIdle();
    auto *connection = new HttpConnection(mPool, nullptr);
    if (!connection->start(socketDescriptor)) {
        delete connection;
        ::close(int(socketDescriptor));
        return;
    }
    mConnections.insert(connection);
    connect(connection, &HttpConnection::ended, this,
            [this](HttpConnection *c) { mConnections.remove(c); });
}

void HttpListener::closeLongestIdle()
{
    HttpConnection *oldest = nullptr;
    for (HttpConnection *c : qAsConst(mConnections)) {
        if (c->isIdle() && (!oldest || c->idleSinceMs() < oldest->idleSinceMs()))
            oldest = c;
    }
    if (oldest)
        oldest->closeIdle();
}
