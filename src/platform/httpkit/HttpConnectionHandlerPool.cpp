#include "HttpConnectionHandlerPool.h"

#include "HttpConnectionHandler.h"

#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>

HttpConnectionHandlerPool::HttpConnectionHandlerPool(const QSettings *settings,
                                                     HttpRequestHandler *requestHandler)
    : mConfig(HttpKitConfig::fromSettings(*settings)), mRequestHandler(requestHandler)
{
    loadSslConfig();
    connect(&mCleanupTimer, &QTimer::timeout, this, &HttpConnectionHandlerPool::cleanup);
    mCleanupTimer.start(mConfig.cleanupInterval);
}

HttpConnectionHandlerPool::~HttpConnectionHandlerPool()
{
    QMutexLocker lock(&mMutex);
    qDeleteAll(mPool);
    mPool.clear();
}

int HttpConnectionHandlerPool::handlerCount() const
{
    QMutexLocker lock(&mMutex);
    return mPool.size();
}

HttpConnectionHandler *HttpConnectionHandlerPool::getConnectionHandler()
{
    QMutexLocker lock(&mMutex);
    for (HttpConnectionHandler *h : qAsConst(mPool)) {
        if (h->tryTake())
            return h;
    }
    if (mPool.size() < mConfig.maxThreads) {
        auto *h = new HttpConnectionHandler(mConfig, mRequestHandler,
                                            mUseSsl ? &mSslConfiguration : nullptr);
        h->tryTake();
        mPool.append(h);
        return h;
    }
    // All taken: a connection that only idles between requests (as a
    // browser keeps them) must not shut out a new one.
    for (HttpConnectionHandler *h : qAsConst(mPool)) {
        if (h->tryTakeOver())
            return h;
    }
    return nullptr;
}

void HttpConnectionHandlerPool::cleanup()
{
    QMutexLocker lock(&mMutex);
    // Busy is only ever set under this mutex, so an idle handler stays idle
    // while it is taken down.
    int idle = 0;
    for (auto it = mPool.begin(); it != mPool.end();) {
        HttpConnectionHandler *h = *it;
        if (!h->isBusy() && ++idle > mConfig.minThreads) {
            it = mPool.erase(it);
            delete h;
            continue;
        }
        ++it;
    }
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
    mUseSsl = true;
}
