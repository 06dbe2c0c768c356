#include "HttpListener.h"

#include "HttpConnectionHandler.h"
#include "HttpConnectionHandlerPool.h"
#include "HttpKitConfig.h"

#include <QSettings>
#include <QTcpSocket>

HttpListener::HttpListener(const QSettings *settings, HttpRequestHandler *requestHandler,
                           QObject *parent)
    : QTcpServer(parent), mSettings(settings), mRequestHandler(requestHandler)
{
    qRegisterMetaType<tSocketDescriptor>("tSocketDescriptor");
}

HttpListener::~HttpListener()
{
    close();
    delete mPool;
}

bool HttpListener::listenWithRetry()
{
    if (!mPool)
        mPool = new HttpConnectionHandlerPool(mSettings, mRequestHandler);
    const QString host = mSettings->value("host").toString();
    const quint16 port = quint16(mSettings->value("port").toUInt());
    const QHostAddress address =
        host.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(host);
    for (int i = 0; i < 5; ++i) {
        const quint16 p = quint16(port + i);
        if (listen(address, p)) {
            qDebug("HttpListener: Listening on port %i", int(serverPort()));
            break;
        }
        qCritical("HttpListener: Cannot bind on port %i: %s", int(p), qPrintable(errorString()));
    }
    return isListening();
}

void HttpListener::incomingConnection(qintptr socketDescriptor)
{
    HttpConnectionHandler *handler = mPool ? mPool->getConnectionHandler() : nullptr;
    if (handler) {
        QMetaObject::invokeMethod(handler, "handleConnection", Qt::QueuedConnection,
                                  Q_ARG(tSocketDescriptor, socketDescriptor));
        return;
    }
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(kHttpRaw503);
    socket->disconnectFromHost();
}
