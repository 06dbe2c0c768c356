#include "WebSocketConnection.h"

#include "RequestHandler.h"
#include "client_id.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

WebSocketConnection::WebSocketConnection(QWebSocket *socket, QObject *parent)
    : QObject(parent), mSocket(socket)
{
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<QAbstractSocket::SocketState>();
    connect(mSocket, &QWebSocket::disconnected, this, [this] {
        qCritical("client disconnected.");
        deleteLater();
    });
    connect(mSocket, &QWebSocket::textMessageReceived, this,
            &WebSocketConnection::textMessageReceived);
    connect(mSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                qCritical("socket error: %d.", int(error));
                deleteLater();
            });
    mKeepalive = mSocket->requestUrl().toString().contains("keepalive");
    if (mKeepalive) {
        mKeepaliveTimer = new QTimer(this);
        connect(mKeepaliveTimer, &QTimer::timeout, this, &WebSocketConnection::sendKeepalive);
        mKeepaliveTimer->start(3000);
    }
}

WebSocketConnection::~WebSocketConnection()
{
    mSocket->disconnect(this);
    mSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    mSocket->deleteLater();
    qDebug("call.");
}

bool WebSocketConnection::flush()
{
    if (mSocket->state() != QAbstractSocket::ConnectedState)
        return true;
    mSocket->flush();
    return mSocket->bytesToWrite() == 0;
}

void WebSocketConnection::textMessageReceived(const QString &message)
{
    const QJsonObject request = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString reply =
        RequestHandler::instance() ? RequestHandler::instance()->process(message) : QString();
    // The page's keepalive is not answered on a WebSocket.
    const QJsonValue command = request.value("Command");
    if (command.isDouble() && command.toDouble() == 5)
        return;
    mSocket->sendTextMessage(reply);
}

void WebSocketConnection::sendKeepalive()
{
    const QJsonObject message{
        {"Command", 5},
        {"ClientId", client_id::get()},
        {"MessageId", mMessageId++},
    };
    mSocket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented)));
}
