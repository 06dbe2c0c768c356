#include "HttpConnection.h"

#include "HttpConnectionHandlerPool.h"
#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpRequestHandler.h"

#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

#include <chrono>

namespace {

// What Qt reads ahead of the parser while a request is being served; the
// kernel's buffer holds the rest, so a peer sending while it waits is
// slowed down instead of filling memory.
const qint64 kReadAhead = 256 * 1024;
// Answers not yet taken by a peer that keeps sending requests: beyond this
// no further request is read until the peer reads.
const qint64 kMaxUnsent = 4 * 1024 * 1024;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

HttpConnection::HttpConnection(HttpConnectionHandlerPool *pool, QObject *parent)
    : QObject(parent), mPool(pool), mConfig(pool->config()), mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &HttpConnection::onTimeout);
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::start(qintptr socketDescriptor)
{
    QSslSocket *ssl = nullptr;
    if (const QSslConfiguration *config = mPool->sslConfiguration()) {
        ssl = new QSslSocket(this);
        ssl->setSslConfiguration(*config);
        mSocket = ssl;
    } else {
        mSocket = new QTcpSocket(this);
    }
    if (!mSocket->setSocketDescriptor(socketDescriptor)) {
        qCritical("HttpConnectionHandler: cannot initialize socket: %s",
                  qPrintable(mSocket->errorString()));
        return false;
    }
    // Small replies must not wait for the peer's delayed acknowledgement.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(mSocket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(mSocket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    connect(mSocket, &QTcpSocket::bytesWritten, this, [this] {
        if (!mWriteBlocked || mSocket->bytesToWrite() > kMaxUnsent / 2)
            return;
        mWriteBlocked = false;
        if (mState != State::Reading)
            return;
        mSocket->setReadBufferSize(0);
        mBuffer += mSocket->readAll();
        processBuffer();
    });
    connect(mSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (mSocket->state() != QAbstractSocket::ConnectedState)
            onDisconnected();
    });
    if (ssl) {
        // A peer that fails the handshake only loses its own connection.
        connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [this] { mSocket->abort(); });
        ssl->startServerEncryption();
    }
    mRequest.reset(new HttpRequest(mConfig.limits));
    mIdleSinceMs = nowMs();
    mTimer->start(mConfig.readTimeout);
    return true;
}

void HttpConnection::onReadyRead()
{
    if (mState == State::Serving || mDead || mWriteBlocked)
        return; // read once the answer is out
    if (mState == State::Closing) {
        // Whatever the peer still sends after a refusal is dropped.
        mSocket->readAll();
        return;
    }
    const QByteArray data = mSocket->readAll();
    if (data.isEmpty())
        return;
    // The timer bounds a whole request, from its first byte: a peer that
    // trickles bytes cannot hold the connection for ever.
    if (!mRequestStarted) {
        mRequestStarted = true;
        mTimer->start(mConfig.readTimeout);
    }
    mBuffer += data;
    processBuffer();
}

void HttpConnection::processBuffer()
{
    while (mState == State::Reading && !mBuffer.isEmpty()) {
        if (mSocket->bytesToWrite() > kMaxUnsent) {
            mWriteBlocked = true;
            mSocket->setReadBufferSize(kReadAhead);
            return;
        }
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
        mTimer->stop();
        const bool keepAlive = mRequest->isKeepAlive();
        HttpReply reply;
        if (!keepAlive)
            reply.setHeader("Connection", "close");
        if (mPool->requestHandler()->serviceAtOnce(*mRequest, reply)) {
            if (!reply.hasSentLastPart())
                reply.write(QByteArray(), true);
            if (!sendReply(reply.takeOutput(), keepAlive))
                return;
            continue;
        }
        mState = State::Serving;
        // Bytes that come meanwhile wait in a bounded buffer.
        mSocket->setReadBufferSize(kReadAhead);
        std::unique_ptr<HttpRequest> request(std::move(mRequest));
        mPool->submit(this, std::move(request), keepAlive);
        return;
    }
}

void HttpConnection::served(const QByteArray &bytes, bool keepAlive)
{
    if (mState != State::Serving)
        return;
    if (mDead) {
        finish();
        return;
    }
    if (sendReply(bytes, keepAlive))
        processBuffer();
}

bool HttpConnection::sendReply(const QByteArray &bytes, bool keepAlive)
{
    mSocket->write(bytes);
    mSocket->flush();
    if (!keepAlive) {
        mState = State::Closing;
        mSocket->disconnectFromHost();
        // A peer that never reads the rest cannot keep the connection.
        mTimer->start(qMin(mConfig.readTimeout, 5000));
        return false;
    }
    startNextRequest();
    return true;
}

void HttpConnection::startNextRequest()
{
    mState = State::Reading;
    mSocket->setReadBufferSize(0);
    mRequest.reset(new HttpRequest(mConfig.limits));
    // What came while the request was served announces itself no more.
    mBuffer += mSocket->readAll();
    mRequestStarted = !mBuffer.isEmpty();
    mIdleSinceMs = nowMs();
    mTimer->start(mConfig.readTimeout);
}

void HttpConnection::refused()
{
    if (mState != State::Serving)
        return;
    if (mDead) {
        finish();
        return;
    }
    qWarning("HttpConnectionHandler: no connection thread free, request refused");
    closeAfterRaw(kHttpRaw503);
}

void HttpConnection::closeAfterRaw(const char *raw)
{
    mState = State::Closing;
    mSocket->setReadBufferSize(0);
    mSocket->write(raw);
    if (mPool->usesSsl()) {
        mSocket->disconnectFromHost();
        mTimer->start(qMin(mConfig.readTimeout, 5000));
        return;
    }
    // Closing at once while the peer still sends its body would reset the
    // connection and lose the answer: close only our side, drain the rest
    // and let the peer close.
    auto halfClose = [this] {
        if (mSocket->bytesToWrite() == 0)
            ::shutdown(int(mSocket->socketDescriptor()), SHUT_WR);
    };
    connect(mSocket, &QTcpSocket::bytesWritten, this, halfClose);
    mSocket->flush();
    halfClose();
    mTimer->start(qMin(mConfig.readTimeout, 5000));
}

void HttpConnection::closeIdle()
{
    mSocket->abort();
    finish();
}

void HttpConnection::onTimeout()
{
    // An idle keep-alive connection, a request that never completes, or a
    // closing peer that does not finish.
    if (mState == State::Serving) {
        mDead = true;
        mSocket->abort();
        return;
    }
    mSocket->abort();
    finish();
}

void HttpConnection::onDisconnected()
{
    if (mState == State::Serving) {
        mDead = true;
        return;
    }
    finish();
}

void HttpConnection::finish()
{
    if (mFinished)
        return;
    mFinished = true;
    mTimer->stop();
    mSocket->disconnect(this);
    mSocket->abort();
    emit ended(this);
    deleteLater();
}
