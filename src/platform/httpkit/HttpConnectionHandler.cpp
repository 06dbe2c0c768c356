#include "HttpConnectionHandler.h"

#include "HttpReply.h"
#include "HttpRequestHandler.h"

#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <chrono>

namespace {

// A connection between two requests of a busy peer idles for a moment
// only; taking it over then would close connections in use.
const qint64 kTakeOverAfterIdleMs = 500;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

HttpConnectionHandler::HttpConnectionHandler(const HttpKitConfig &config,
                                             HttpRequestHandler *handler,
                                             const QSslConfiguration *ssl)
    : mConfig(config), mHandler(handler), mUseSsl(ssl != nullptr),
      mSsl(ssl ? *ssl : QSslConfiguration())
{
    mThread = new QThread;
    mReadTimer = new QTimer(this);
    mReadTimer->setSingleShot(true);
    connect(mReadTimer, &QTimer::timeout, this, &HttpConnectionHandler::readTimeout);
    moveToThread(mThread);
    mThread->start();
}

HttpConnectionHandler::~HttpConnectionHandler()
{
    // Objects of the thread go in the thread; then the thread ends.
    QMetaObject::invokeMethod(this, "shutdown", Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    delete mThread;
}

void HttpConnectionHandler::shutdown()
{
    releaseSocket();
    delete mReadTimer;
    mReadTimer = nullptr;
}

bool HttpConnectionHandler::tryTakeOver()
{
    return mState.load() == Idle && nowMs() - mIdleSince.load() >= kTakeOverAfterIdleMs &&
           moveState(Idle, TakenOver);
}

void HttpConnectionHandler::handleConnection(tSocketDescriptor socketDescriptor)
{
    // Taken over: the idle connection gives way to the new one.
    releaseSocket();
    mBuffer.clear();
    mClosing = false;
    mRequestStarted = false;
    mRequest.reset(new HttpRequest(mConfig.limits));
    QSslSocket *ssl = nullptr;
    if (mUseSsl) {
        ssl = new QSslSocket(this);
        ssl->setSslConfiguration(mSsl);
        mSocket = ssl;
    } else {
        mSocket = new QTcpSocket(this);
    }
    if (!mSocket->setSocketDescriptor(socketDescriptor)) {
        qCritical("HttpConnectionHandler: cannot initialize socket: %s",
                  qPrintable(mSocket->errorString()));
        delete mSocket;
        mSocket = nullptr;
        mState.store(Free);
        return;
    }
    // Small replies must not wait for the peer's delayed acknowledgement.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(mSocket, &QTcpSocket::readyRead, this, &HttpConnectionHandler::read);
    connect(mSocket, &QTcpSocket::disconnected, this, &HttpConnectionHandler::disconnected);
    connect(mSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (mSocket && mSocket->state() != QAbstractSocket::ConnectedState)
            disconnected();
    });
    if (ssl) {
        // A peer that fails the handshake only loses its own connection.
        connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [this] { mSocket->abort(); });
        ssl->startServerEncryption();
    }
    // Not idle before its first request is served: only a kept-alive
    // connection can be taken over.
    mState.store(Working);
    mReadTimer->start(mConfig.readTimeout);
}

void HttpConnectionHandler::read()
{
    if (!mSocket)
        return;
    if (mClosing) {
        // Whatever the peer still sends after a refusal is dropped.
        mSocket->readAll();
        return;
    }
    const QByteArray data = mSocket->readAll();
    if (data.isEmpty())
        return;
    // A connection being taken over is closed next; what it sends is lost,
    // as on any idle connection the server closes.
    if (mState.load() == TakenOver || (mState.load() == Idle && !moveState(Idle, Working)))
        return;
    // The timer bounds a whole request, from its first byte: a peer that
    // trickles bytes cannot hold the connection for ever.
    if (!mRequestStarted) {
        mRequestStarted = true;
        mReadTimer->start(mConfig.readTimeout);
    }
    mBuffer += data;
    processBuffer();
}

void HttpConnectionHandler::processBuffer()
{
    while (mSocket && !mClosing && !mBuffer.isEmpty()) {
        qint64 used = 0;
        const HttpRequest::Status st = mRequest->feed(mBuffer.constData(), mBuffer.size(), &used);
        mBuffer.remove(0, int(used));
        if (st == HttpRequest::Status::Incomplete)
            return;
        if (st == HttpRequest::Status::TooLarge) {
            qWarning("HttpConnectionHandler: too much data received");
            closeAfterRaw(kHttpRaw413);
            return;
        }
        if (st == HttpRequest::Status::Bad) {
            qWarning("HttpConnectionHandler: bad request");
            closeAfterRaw(kHttpRaw400);
            return;
        }
        mReadTimer->stop();
        const bool keepAlive = mRequest->isKeepAlive();
        HttpReply reply(mSocket);
        if (!keepAlive)
            reply.setHeader("Connection", "close");
        mHandler->service(*mRequest, reply);
        if (!mSocket)
            return;
        if (!reply.hasSentLastPart())
            reply.write(QByteArray(), true);
        mRequest.reset(new HttpRequest(mConfig.limits));
        if (!keepAlive) {
            closeAfterReply();
            return;
        }
        // Idle until the next request; bytes already here have begun it.
        mRequestStarted = !mBuffer.isEmpty();
        if (!mRequestStarted) {
            mIdleSince.store(nowMs());
            moveState(Working, Idle);
        }
        mReadTimer->start(mConfig.readTimeout);
    }
}

void HttpConnectionHandler::closeAfterReply()
{
    // The socket finishes sending on its own while the handler is already
    // free: a peer that reconnects as soon as it saw the end must find it
    // free, not be refused.
    QTcpSocket *socket = mSocket;
    socket->disconnect(this);
    mSocket = nullptr;
    releaseSocket();
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never takes the rest does not keep it for ever.
    QTimer::singleShot(mConfig.readTimeout, socket, [socket] { socket->abort(); });
    connectionEnded();
    socket->disconnectFromHost();
}

void HttpConnectionHandler::closeAfterRaw(const char *raw)
{
    mClosing = true;
    mSocket->write(raw);
    if (mUseSsl) {
        mSocket->disconnectFromHost();
        return;
    }
    // Closing at once while the peer still sends its body would reset the
    // connection and lose the answer: close only our side, drain the rest
    // and let the peer close.
    auto halfClose = [this] {
        if (mSocket && mSocket->bytesToWrite() == 0)
            ::shutdown(int(mSocket->socketDescriptor()), SHUT_WR);
    };
    connect(mSocket, &QTcpSocket::bytesWritten, this, halfClose);
    mSocket->flush();
    halfClose();
    mReadTimer->start(qMin(mConfig.readTimeout, 5000));
}

void HttpConnectionHandler::readTimeout()
{
    if (!mSocket)
        return;
    // An idle keep-alive connection or a request that never completes.
    mClosing = true;
    mSocket->abort();
    disconnected();
}

void HttpConnectionHandler::disconnected()
{
    if (!mSocket)
        return;
    releaseSocket();
    connectionEnded();
}

void HttpConnectionHandler::connectionEnded()
{
    // A handler taken over keeps its claim: the new connection is on its way.
    if (!moveState(Working, Free))
        moveState(Idle, Free);
}

void HttpConnectionHandler::releaseSocket()
{
    if (mReadTimer)
        mReadTimer->stop();
    if (mSocket) {
        mSocket->disconnect(this);
        mSocket->abort();
        mSocket->deleteLater();
        mSocket = nullptr;
    }
    mRequest.reset();
    mBuffer.clear();
}
