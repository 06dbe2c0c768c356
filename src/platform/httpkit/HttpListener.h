#pragma once

#include <QTcpServer>

class HttpConnectionHandlerPool;
class HttpRequestHandler;
class QSettings;

// A TCP server that hands every accepted connection to its pool of
// connection threads; with none free it answers a raw 503 itself.
class HttpListener : public QTcpServer
{
    Q_OBJECT
public:
    // Keeps the settings and the handler; listening starts with
    // listenWithRetry().
    HttpListener(const QSettings *settings, HttpRequestHandler *requestHandler,
                 QObject *parent = nullptr);
    ~HttpListener() override;

    // Listens on "host" and the first free port of "port" to "port" + 4.
    bool listenWithRetry();
    HttpConnectionHandlerPool *pool() const { return mPool; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    const QSettings *mSettings;
    HttpRequestHandler *mRequestHandler;
    HttpConnectionHandlerPool *mPool = nullptr;
};
