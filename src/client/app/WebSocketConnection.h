#pragma once

#include <QObject>

class QTimer;
class QWebSocket;

// One accepted WebSocket: each text message is a request answered with one
// text message, except the keepalive command. A socket opened on a URL
// containing "keepalive" also gets a keepalive message every 3000 ms.
class WebSocketConnection : public QObject
{
    Q_OBJECT
public:
    WebSocketConnection(QWebSocket *socket, QObject *parent);
    ~WebSocketConnection() override;

    // Writes what the socket still holds without waiting; true when
    // nothing is left.
    bool flush();

public slots:
    void textMessageReceived(const QString &message);
    void sendKeepalive();

private:
    // The socket disconnected or failed: the connection is deleted later,
    // once no request of it is being handled.
    void end();
    void handleMessage(const QString &message);

    QWebSocket *mSocket;
    bool mKeepalive = false;
    int mMessageId = 0;
    QTimer *mKeepaliveTimer = nullptr;
    int mHandling = 0;   // requests taken and not yet handled
    bool mEnded = false; // the socket is gone
};
