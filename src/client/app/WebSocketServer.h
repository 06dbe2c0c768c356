#pragma once

#include <QObject>
#include <QString>

class QWebSocketServer;

// The ws and wss servers on 127.0.0.1 at ports the system chooses. Never
// destroyed while the program runs.
class WebSocketServer : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketServer(QObject *parent = nullptr);
    ~WebSocketServer() override;

    static WebSocketServer *instance();

    bool startWs();
    bool startWss();
    int wsPort() const;
    int wssPort() const;

    // Writes what the open connections still hold without waiting; true
    // when nothing is left.
    bool flushConnections();

    // The folder of "self.crt" and "self.key".
    static QString ssl_dir();

private slots:
    void acceptWs();
    void acceptWss();

private:
    void accept(QWebSocketServer *server);

    QWebSocketServer *mWsServer = nullptr;
    QWebSocketServer *mWssServer = nullptr;
};
