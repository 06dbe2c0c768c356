#pragma once

#include "HttpKitConfig.h"

#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>

class HttpConnection;
class HttpConnectionHandler;
class HttpRequest;
class HttpRequestHandler;
class QSettings;

// The connection threads of one listener and the queue of complete
// requests they serve. Connections are read in the listener's thread; only
// a request that has fully arrived takes a thread, so a silent or slow peer
// holds none. At most "maxThread" threads serve at once, not counting those
// waiting inside an HttpWaitScope; threads are made on demand and trimmed
// to "minThread" every "cleanupInterval". A request that finds no thread
// within "queueWait" ms is answered with the raw 503. With "sslKeyFile"
// and "sslCertFile" set, every connection of the listener is encrypted.
class HttpConnectionHandlerPool : public QObject
{
    Q_OBJECT
public:
    HttpConnectionHandlerPool(const QSettings *settings, HttpRequestHandler *requestHandler);
    ~HttpConnectionHandlerPool() override;

    const HttpKitConfig &config() const { return mConfig; }
    HttpRequestHandler *requestHandler() const { return mRequestHandler; }
    // Null for plain HTTP.
    const QSslConfiguration *sslConfiguration() const
    {
        return mUseSsl ? &mSslConfiguration : nullptr;
    }
    bool usesSsl() const { return mUseSsl; }

    // In the listener's thread: queues a complete request of the connection,
    // which gets served() or refused() back in its thread and stays alive
    // until then.
    void submit(HttpConnection *connection, std::unique_ptr<HttpRequest> request, bool keepAlive);
    // Connection threads that run.
    int handlerCount() const;
    // Requests waiting for a thread.
    int queuedCount() const;

    // A connection thread's loop; returns when the pool stops or trims it.
    void serveQueue(HttpConnectionHandler *self);
    // The thread's pool while it serves a request, for HttpWaitScope.
    static HttpConnectionHandlerPool *current();
    void waitBegins();
    void waitEnds();

private slots:
    void cleanup();
    void refuseStale();

private:
    struct Job
    {
        HttpConnection *connection;
        std::shared_ptr<HttpRequest> request;
        bool keepAlive;
        qint64 queuedAtMs;
    };

    void loadSslConfig();
    // Under mMutex: wakes or makes threads for what the queue holds.
    void dispatchLocked();
    void serve(Job &job);

    HttpKitConfig mConfig;
    HttpRequestHandler *mRequestHandler;
    QTimer mCleanupTimer;
    QTimer mStaleTimer;
    QSslConfiguration mSslConfiguration;
    bool mUseSsl = false;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Job> mQueue;
    std::list<std::unique_ptr<HttpConnectionHandler>> mHandlers;
    int mRunning = 0; // threads not ended
    int mIdle = 0;    // threads not serving: waiting for a job or starting
    int mActive = 0;  // threads serving, not inside a wait scope
    bool mStop = false;
};
