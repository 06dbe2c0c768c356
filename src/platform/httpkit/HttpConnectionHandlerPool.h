#pragma once

#include "HttpKitConfig.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

class HttpConnectionHandler;
class HttpRequestHandler;
class QSettings;

// The connection threads of one listener: made on demand up to "maxThread"
// and trimmed to "minThread" every "cleanupInterval". With "sslKeyFile" and
// "sslCertFile" set, every connection of the listener is encrypted.
class HttpConnectionHandlerPool : public QObject
{
    Q_OBJECT
public:
    HttpConnectionHandlerPool(const QSettings *settings, HttpRequestHandler *requestHandler);
    ~HttpConnectionHandlerPool() override;

    // A free handler, now marked busy, or else one whose connection idles
    // between requests, taken over; null when "maxThread" are working.
    HttpConnectionHandler *getConnectionHandler();
    int handlerCount() const;
    bool usesSsl() const { return mUseSsl; }

private slots:
    void cleanup();

private:
    void loadSslConfig();

    HttpKitConfig mConfig;
    HttpRequestHandler *mRequestHandler;
    QList<HttpConnectionHandler *> mPool;
    QTimer mCleanupTimer;
    mutable QMutex mMutex;
    QSslConfiguration mSslConfiguration;
    bool mUseSsl = false;
};
