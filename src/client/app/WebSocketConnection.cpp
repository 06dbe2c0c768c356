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
        end();
    });
    connect(mSocket, &QWebSocket::textMessageReceived, this,
            &WebSocketConnection::textMessageReceived);
    connect(mSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                qCritical("socket error: %d.", int(error));
                end();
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

void WebSocketConnection::end()
{
    mEnded = true;
    // A request still being handled (a dialog's loop) is on the stack and
    // uses this object and its socket: they go once it has returned.
    if (mHandling == 0)
        deleteLater();
}

void WebSocketConnection::textMessageReceived(const QString &message)
{
    // Handled from the event loop, not inside the socket's own signal: a
    // request may run a nested loop (a dialog) in which the socket closes,
    // and the socket's frame reader must not be on the stack then.
    // Counted from here: the connection stays until every request it took
    // was handled, also when its page goes at once.
    ++mHandling;
    QMetaObject::invokeMethod(
        this, [this, message] { handleMessage(message); }, Qt::QueuedConnection);
}

void WebSocketConnection::handleMessage(const QString &message)
{
    const QJsonObject request = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString reply =
        RequestHandler::instance() ? RequestHandler::instance()->process(message) : QString();
    --mHandling;
    if (mEnded) {
        // The page went away while its request ran: nobody takes the reply.
        qWarning("WebSocket closed before its reply was sent, reply dropped.");
        if (mHandling == 0)
            deleteLater();
        return;
    }
    // The page's keepalive is not answered on a WebSocket.
    const QJsonValue command = request.value("Command");
    if (command.isDouble() && command.toDouble() == 5)
        return;
    mSocket->sendTextMessage(reply);
}

void WebSocketConnection::sendKeepalive()
{
    if (mEnded)
        return;
    const QJsonObject message{
        {"Command", 5},
        {"ClientId", client_id::get()},
        {"MessageId", mMessageId++},
    };
    mSocket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented)));
}
