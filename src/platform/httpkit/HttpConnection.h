#pragma once

#include "HttpKitConfig.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class HttpConnectionHandlerPool;
class HttpRequest;
class QTcpSocket;
class QTimer;

// One accepted connection, read in its listener's thread: bytes are parsed
// as they come, and only a complete request goes to the pool's threads (or
// is answered at once when the handler can). Between requests and while
// one arrives it holds no thread. The connection ends when the peer closes
// it or asks for it to be closed, when it stays idle for "readTimeout", or
// when one request takes longer than that to arrive.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(HttpConnectionHandlerPool *pool, QObject *parent);
    ~HttpConnection() override;

    // False when the descriptor cannot be taken; the caller deletes it then.
    bool start(qintptr socketDescriptor);
    // Nothing of a request has arrived and none is being served: the one
    // to close first when too many connections are open.
    bool isIdle() const { return mState == State::Reading && !mRequestStarted && !mDead; }
    qint64 idleSinceMs() const { return mIdleSinceMs; }
    void closeIdle();

    // From the pool, in this connection's thread.
    void served(const QByteArray &bytes, bool keepAlive);
    void refused();

signals:
    // Emitted once, just before the connection deletes itself.
    void ended(HttpConnection *connection);

private:
    enum class State { Reading, Serving, Closing };

    void onReadyRead();
    void onDisconnected();
    void onTimeout();
    void processBuffer();
    // Sends an answer; true when the connection reads on for the next one.
    bool sendReply(const QByteArray &bytes, bool keepAlive);
    void startNextRequest();
    void closeAfterRaw(const char *raw);
    void finish();

    HttpConnectionHandlerPool *mPool;
    const HttpKitConfig &mConfig;
    QTcpSocket *mSocket = nullptr;
    QTimer *mTimer;
    std::unique_ptr<HttpRequest> mRequest;
    QByteArray mBuffer;
    State mState = State::Reading;
    // Bytes of the request being read have arrived.
    bool mRequestStarted = false;
    // The peer went away while a request was being served: the connection
    // ends once the pool hands the answer back.
    bool mDead = false;
    bool mFinished = false;
    // The peer does not take its answers: reading waits until it does.
    bool mWriteBlocked = false;
    qint64 mIdleSinceMs = 0;
};
