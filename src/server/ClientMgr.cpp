#include "ClientMgr.h"

#include "Client.h"
#include "password_mask.h"
#include "plugin_version.h"

#include <client/app/process_end.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

namespace {

enum {
    CMD_INVALID = -1,
    CMD_GET_VERSION = 0,
    CMD_START_CLIENT = 1,
    CMD_DESTROY_CLIENT = 2,
};

QString toText(const QJsonObject &obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Indented));
}

} // namespace

ClientMgr *ClientMgr::instance()
{
    static ClientMgr *self = nullptr;
    if (!self) {
        LUMI_ASSERT(qApp->thread() == QThread::currentThread());
        self = new ClientMgr;
    }
    return self;
}

ClientMgr::ClientMgr() = default;

ClientMgr::~ClientMgr()
{
    assert_fail("!\"Never call.\"");
}

QString ClientMgr::handleRequest(const QString &request)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCritical().noquote() << QString("Parse json failed: %1").arg(mask_password(request));
        QJsonObject reply;
        reply["Result"] = -1;
        return toText(reply);
    }
    const QJsonObject req = doc.object();
    QJsonObject reply = req;
    reply["Result"] = -1;
    const QJsonValue cmdValue = req.value("Command");
    const int command = cmdValue.isDouble() ? cmdValue.toInt(CMD_INVALID) : CMD_INVALID;

    if (command == CMD_INVALID) {
        qCritical().noquote() << QString("Invalid command: %1").arg(mask_password(request));
        reply.remove("Data");
        return toText(reply);
    }

    QJsonObject data;
    if (command == CMD_GET_VERSION) {
        qDebug().noquote() << QString("Recv request %1.").arg(mask_password(request));
        reply["Result"] = 0;
        data["Version"] = plugin_version;
    } else if (command == CMD_START_CLIENT) {
        qDebug().noquote() << QString("Recv request %1.").arg(mask_password(request));
        reply["Result"] = startClient(req.value("Data").toObject(), data);
    } else if (command == CMD_DESTROY_CLIENT) {
        QWriteLocker lock(&mLock);
        qDebug("destroy client");
        auto it = mClients.find(req.value("ClientId").toString());
        if (it == mClients.end()) {
            qDebug("Cann't find client ID.");
        } else {
            reply["Result"] = 0;
            it.value()->destroy();
            mClients.erase(it);
        }
    } else {
        const QString id = req.value("ClientId").toString();
        QString relayed;
        bool found = false;
        qDebug() << "Try read lock: " << QThread::currentThread();
        {
            QReadLocker lock(&mLock);
            qDebug() << "Read lock: " << QThread::currentThread();
            auto it = mClients.constFind(id);
            if (it != mClients.constEnd()) {
                found = true;
                relayed = it.value()->doRequest(request);
            }
        }
        if (!found) {
            qDebug("Cann't find client ID.");
        } else if (!relayed.isEmpty()) {
            return relayed;
        } else {
            // No reply: the client is taken as dead.
            QWriteLocker lock(&mLock);
            qDebug("destroy client");
            auto it = mClients.find(id);
            if (it != mClients.end()) {
                it.value()->destroy();
                mClients.erase(it);
            }
        }
    }
    reply["Data"] = data;
    const QString text = toText(reply);
    qDebug().noquote() << mask_password(text);
    return text;
}

int ClientMgr::startClient(const QJsonObject &reqData, QJsonObject &respData)
{
    if (reqData.isEmpty()) {
        qCritical("reqData is empty, invalid.");
        return -1;
    }
    QMutexLocker startLock(&mStartLock);
    int clientNum = 0;
    qDebug() << "Try read lock: " << QThread::currentThread();
    {
        QReadLocker lock(&mLock);
        qDebug() << "Read lock: " << QThread::currentThread();
        clientNum = mClients.size();
    }
    if (clientNum > 2) {
        qCritical("clientNum overflow clientNum %d.", clientNum);
        return -2;
    }
    auto *client = new Client;
    connect(client, &Client::processQuit, this, &ClientMgr::onClientQuit, Qt::QueuedConnection);
    QJsonObject reply;
    if (!client->startProcess(reqData, reply)) {
        client->destroy();
        qCritical("startProcess failed clientNum %d.", clientNum);
        return -1;
    }
    const QJsonValue idValue = reply.value("ClientId");
    const QString id = idValue.toString();
    qDebug() << "Try write lock: " << QThread::currentThread();
    QWriteLocker lock(&mLock);
    qDebug() << "Write lock: " << QThread::currentThread();
    // A report without an identifier, or with one already in the table,
    // would leave a running client nobody can reach or stop: refuse it.
    if (!idValue.isString() || id.isEmpty() || mClients.contains(id)) {
        lock.unlock();
        qCritical().noquote() << QString("Client id \"%1\" is invalid or in use.").arg(id);
        client->destroy();
        return -1;
    }
    mClients.insert(id, client);
    lock.unlock();
    respData = reply;
    qDebug() << "respData: " << reply;
    return 0;
}

void ClientMgr::onClientQuit()
{
    QObject *client = sender();
    qDebug() << "Try write lock: " << QThread::currentThread();
    QWriteLocker lock(&mLock);
    qDebug() << "Write lock: " << QThread::currentThread();
    qDebug("Remove client %p, client num %d.", static_cast<void *>(client), int(mClients.size()));
    for (auto it = mClients.begin(); it != mClients.end(); ++it) {
        if (it.value() == client) {
            qDebug("find client %p.", static_cast<void *>(client));
            Client *c = it.value();
            mClients.erase(it);
            c->destroy();
            return;
        }
    }
    qDebug("Cann't find client %p.", static_cast<void *>(client));
}
