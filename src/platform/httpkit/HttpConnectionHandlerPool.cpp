/*
 * Runs complete requests on a bounded set of threads. submit() queues a job and dispatchLocked()
 * wakes or starts threads; these loop in serveQueue(), call the handler in serve() and post the
 * answer back to the connection's own thread. mMutex guards the queue and the counts mRunning,
 * mIdle and mActive, and is released while a request is served. A thread inside an HttpWaitScope
 * leaves mActive, so another can work in its place. Two timers refuse jobs queued too long and
 * join threads that have ended.
 */
#include "HttpConnectionHandlerPool.h"

#include "HttpConnection.h"
#include "HttpConnectionHandler.h"
#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpRequestHandler.h"
#include "HttpWaitScope.h"

#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>

#include <chrono>

namespace {

// Threads waiting in a wait scope beyond "maxThread": each wait is bounded
// (a client's reply, a client's start), this bounds how many pile up.
const int kMaxWaitingThreads = 64;

// Set by serveQueue() for its own thread, so current() is null on threads that are not the pool's;
// a wait scope there counts nothing.
thread_local HttpConnectionHandlerPool *tPool = nullptr;
thread_local int tWaitDepth = 0;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

HttpWaitScope::HttpWaitScope()
{
    HttpConnectionHandlerPool *pool = HttpConnectionHandlerPool::current();
    if (pool && tWaitDepth++ == 0) {
        mCounted = true;
        pool->waitBegins();
    }
}

HttpWaitScope::~HttpWaitScope()
{
    if (!mCounted)
        return;
    --tWaitDepth;
    HttpConnectionHandlerPool::current()->waitEnds();
}

HttpConnectionHandlerPool::HttpConnectionHandlerPool(const QSettings *settings,
                                                     HttpRequestHandler *requestHandler)
    : mConfig(HttpKitConfig::fromSettings(*settings)), mRequestHandler(requestHandler)
{
    loadSslConfig();
    connect(&mCleanupTimer, &QTimer::timeout, this, &HttpConnectionHandlerPool::cleanup);
    mCleanupTimer.start(mConfig.cleanupInterval);
    connect(&mStaleTimer, &QTimer::timeout, this, &HttpConnectionHandlerPool::refuseStale);
    // A tenth of the allowed wait, within 10 to 200 ms: 1000 gives 100, 5000 is capped at 200. The
    // timer is needed because no thread looks at the queue while all are busy.
    mStaleTimer.start(qBound(10, mConfig.queueWait / 10, 200));
}

HttpConnectionHandlerPool::~HttpConnectionHandlerPool()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Also keeps dispatchLocked() from starting threads, so the list taken below is complete.
        // A request already being served runs to its end before the join returns.
        mStop = true;
        mQueue.clear();
    }
    mWake.notify_all();
    // Joined outside the lock: a thread finishing a request takes it.
    std::list<std::unique_ptr<HttpConnectionHandler>> handlers;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        handlers.swap(mHandlers);
    }
    handlers.clear();
}

HttpConnectionHandlerPool *HttpConnectionHandlerPool::current()
{
    return tPool;
}

int HttpConnectionHandlerPool::handlerCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

int HttpConnectionHandlerPool::queuedCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mQueue.size());
}

void HttpConnectionHandlerPool::submit(HttpConnection *connection,
                                       std::unique_ptr<HttpRequest> request, bool keepAlive)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The time is taken under the lock, so the queue stays ordered by age; refuseStale() relies on
    // that.
    mQueue.push_back(
        Job{connection, std::shared_ptr<HttpRequest>(std::move(request)), keepAlive, nowMs()});
    dispatchLocked();
}

// Call with mMutex held. Idle threads are used first and only the shortfall is started: with a
// limit of 10, 8 active, 1 idle and 5 queued, 2 jobs may start, so one thread is made.
void HttpConnectionHandlerPool::dispatchLocked()
{
    if (mStop || mQueue.empty() || mActive >= mConfig.maxThreads)
        return;
    const int startable = qMin(int(mQueue.size()), mConfig.maxThreads - mActive);
    if (mIdle > 0)
        mWake.notify_all();
    // Waiting threads still run without being active, so mRunning may pass maxThreads, up to this
    // bound.
    for (int i = mIdle; i < startable && mRunning < mConfig.maxThreads + kMaxWaitingThreads; ++i) {
        // Counted before the thread exists; it then blocks on mMutex until the caller lets go.
        ++mRunning;
        ++mIdle;
        mHandlers.push_back(std::make_unique<HttpConnectionHandler>(this));
    }
}

void HttpConnectionHandlerPool::serveQueue(HttpConnectionHandler *self)
{
    tPool = this;
    std::unique_lock<std::mutex> lock(mMutex);
    // Counted as idle from its making on (dispatchLocked), so a burst of
    // requests does not make a thread for each before the first one runs.
    for (;;) {
        // False means a full interval passed with neither a stop nor a job this thread may take.
        const bool woken =
            mWake.wait_for(lock, std::chrono::milliseconds(mConfig.cleanupInterval), [this] {
                return mStop || (!mQueue.empty() && mActive < mConfig.maxThreads);
            });
        if (mStop)
            break;
        if (!woken) {
            // Idle through a whole trim interval: beyond "minThread" it ends.
            if (mRunning > mConfig.minThreads)
                break;
            continue;
        }
        Job job = std::move(mQueue.front());
        mQueue.pop_front();
        --mIdle;
        ++mActive;
        // The handler may take long or open a wait scope, which locks mMutex itself.
        lock.unlock();
        serve(job);
        lock.lock();
        --mActive;
        ++mIdle;
        // This thread takes the next request itself; another idle one may
        // start too when a wait ended above the limit meanwhile.
        if (mQueue.size() > 1 && mIdle > 1)
            mWake.notify_one();
    }
    // Either way out of the loop leaves the thread counted as idle. The lock is held from the trim
    // check to here, so two threads cannot both end on the same count and go below minThreads.
    --mIdle;
    --mRunning;
    self->setEnded();
    tPool = nullptr;
}

void HttpConnectionHandlerPool::serve(Job &job)
{
    HttpConnection *connection = job.connection;
    // Catches a job that expired between two runs of the stale timer.
    if (nowMs() - job.queuedAtMs > mConfig.queueWait) {
        QMetaObject::invokeMethod(
            connection, [connection] { connection->refused(); }, Qt::QueuedConnection);
        return;
    }
    HttpReply reply;
    if (!job.keepAlive)
        reply.setHeader("Connection", "close");
    mRequestHandler->service(*job.request, reply);
    // A handler that did not finish its answer gets an empty last part, so the output is complete.
    if (!reply.hasSentLastPart())
        reply.write(QByteArray(), true);
    const QByteArray bytes = reply.takeOutput();
    const bool keepAlive = job.keepAlive;
    // The socket belongs to the connection's thread, so the answer is posted there. The connection
    // stays in Serving until then and does not end itself, even when the peer has gone.
    QMetaObject::invokeMethod(
        connection, [connection, bytes, keepAlive] { connection->served(bytes, keepAlive); },
        Qt::QueuedConnection);
}

void HttpConnectionHandlerPool::waitBegins()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Frees a place under maxThreads, which a queued job may take at once.
    --mActive;
    dispatchLocked();
}

void HttpConnectionHandlerPool::waitEnds()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Does not wait for a free place, so mActive can exceed the limit: 10 active, one waits,
    // another starts, the wait ends, 11. No further job is taken until the count is below 10.
    ++mActive;
}

void HttpConnectionHandlerPool::refuseStale()
{
    std::deque<Job> stale;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const qint64 limit = nowMs() - mConfig.queueWait;
        // The front is the oldest job, so the first one still in time ends the search.
        while (!mQueue.empty() && mQueue.front().queuedAtMs < limit) {
            stale.push_back(std::move(mQueue.front()));
            mQueue.pop_front();
        }
    }
    // Done without the lock, since refused() writes to the socket and may emit ended(). It is
    // called directly, so the pool must live in the connections' thread.
    for (Job &job : stale)
        job.connection->refused();
}

void HttpConnectionHandlerPool::cleanup()
{
    // Threads that ended after a trim are joined here, never by themselves.
    std::list<std::unique_ptr<HttpConnectionHandler>> ended;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mHandlers.begin(); it != mHandlers.end();) {
            if ((*it)->hasEnded()) {
                ended.push_back(std::move(*it));
                it = mHandlers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroying the handlers joins them, outside the lock; their loops are already over, so this
    // is short.
    ended.clear();
}

void HttpConnectionHandlerPool::loadSslConfig()
{
    if (mConfig.sslKeyFile.isEmpty() || mConfig.sslCertFile.isEmpty())
        return;
    QFile certFile(mConfig.sslCertFile);
    if (!certFile.open(QIODevice::ReadOnly)) {
        qCritical("HttpConnectionHandlerPool: cannot open sslCertFile %s",
                  qPrintable(mConfig.sslCertFile));
        return;
    }
    QSslCertificate certificate(&certFile, QSsl::Pem);
    certFile.close();
    QFile keyFile(mConfig.sslKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        qCritical("HttpConnectionHandlerPool: cannot open sslKeyFile %s",
                  qPrintable(mConfig.sslKeyFile));
        return;
    }
    // Expects an RSA key in PEM form; a key of another type comes out null and is reported below.
    QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    keyFile.close();
    if (certificate.isNull() || key.isNull()) {
        qCritical("HttpConnectionHandlerPool: cannot load the certificate or key %s %s",
                  qPrintable(mConfig.sslCertFile), qPrintable(mConfig.sslKeyFile));
        return;
    }
    mSslConfiguration = QSslConfiguration::defaultConfiguration();
    mSslConfiguration.setLocalCertificate(certificate);
    mSslConfiguration.setPrivateKey(key);
    mSslConfiguration.setPeerVerifyMode(mConfig.verifyPeer ? QSslSocket::VerifyPeer
                                                           : QSslSocket::VerifyNone);
    mSslConfiguration.setProtocol(QSsl::AnyProtocol);
    // Set last, once both certificate and key have loaded.
    mUseSsl = true;
}
