#pragma once

#include <QSet>
#include <QTcpServer>

class HttpConnection;
class HttpConnectionHandlerPool;
class HttpRequestHandler;
class QSettings;

// A TCP server that reads every accepted connection in its own thread and
// hands each complete request to its pool of connection threads.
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
    // On the listener's own thread, where the set changes.
    int connectionCount() const { return mConnections.size(); }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // With the descriptors running short, the connection that has idled
    // longest without sending anything gives way.
    void closeLongestIdle();

    const QSettings *mSettings;
    HttpRequestHandler *mRequestHandler;
    HttpConnectionHandlerPool *mPool = nullptr;
    QSet<HttpConnection *> mConnections;
    int mMaxConnections;
};
