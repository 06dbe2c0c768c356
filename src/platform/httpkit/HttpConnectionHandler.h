#pragma once

#include "HttpKitConfig.h"

#include <QObject>
#include <QSslConfiguration>

#include <atomic>
#include <memory>

class HttpRequestHandler;
class QThread;
class QTcpSocket;
class QTimer;

typedef qintptr tSocketDescriptor;

// Serves one connection at a time in a thread of its own: reads requests,
// hands each complete one to the request handler and keeps the connection
// for the next request until the peer closes it, asks for it to be closed,
// stays idle for "readTimeout" or takes longer than that for one request.
class HttpConnectionHandler : public QObject
{
    Q_OBJECT
public:
    // ssl: null for plain HTTP.
    HttpConnectionHandler(const HttpKitConfig &config, HttpRequestHandler *handler,
                          const QSslConfiguration *ssl);
    ~HttpConnectionHandler() override;

    // The pool's side, under its own lock: a free handler is taken for a
    // new connection; one whose connection idles between requests can be
    // taken over, its idle connection closed for the new one.
    bool isBusy() const { return mState.load() != Free; }
    bool tryTake() { return moveState(Free, Working); }
    bool tryTakeOver();

public slots:
    void handleConnection(tSocketDescriptor socketDescriptor);

private slots:
    void read();
    void readTimeout();
    void disconnected();
    void shutdown();

private:
    enum State { Free, Working, Idle, TakenOver };
    bool moveState(State from, State to) { return mState.compare_exchange_strong(from, to); }
    void connectionEnded();

    void processBuffer();
    void closeAfterReply();
    void closeAfterRaw(const char *raw);
    void releaseSocket();

    const HttpKitConfig mConfig;
    HttpRequestHandler *mHandler;
    const bool mUseSsl;
    QSslConfiguration mSsl;
    QThread *mThread;
    QTcpSocket *mSocket = nullptr;
    QTimer *mReadTimer;
    std::unique_ptr<HttpRequest> mRequest;
    QByteArray mBuffer;
    bool mClosing = false;
    // Bytes of the request being read have arrived.
    bool mRequestStarted = false;
    std::atomic<State> mState{Free};
    // When the connection last became idle, in ms of the monotonic clock.
    std::atomic<qint64> mIdleSince{0};
};
