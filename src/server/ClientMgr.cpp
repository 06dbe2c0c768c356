#include "ClientMgr.h"

#include "Client.h"
#include "ClientLink.h"
#include "password_mask.h"
#include "plugin_version.h"

#include <client/common/process_end.h>
#include <platform/httpkit/HttpWaitScope.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

namespace {

const int kConnectWaitMs = 10000;
const int kReplyWaitMs = 30000;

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

QString ClientMgr::handleRequest(const QString &request, const QString &origin)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCritical().noquote() << QString("Parse json failed: %1").arg(loggable_request(request));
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
        qCritical().noquote() << QString("Invalid command: %1").arg(loggable_request(request));
        reply.remove("Data");
        return toText(reply);
    }

    QJsonObject data;
    if (command == CMD_GET_VERSION) {
        qDebug().noquote() << QString("Recv request %1.").arg(loggable_request(request));
        reply["Result"] = 0;
        data["Version"] = plugin_version;
    } else if (command == CMD_START_CLIENT) {
        qDebug().noquote() << QString("Recv request %1.").arg(loggable_request(request));
        // A start waits for the client's report, up to its start time-out.
        HttpWaitScope waiting;
        reply["Result"] = startClient(req.value("Data").toObject(), data, origin);
    } else if (command == CMD_DESTROY_CLIENT) {
        Client *client = nullptr;
        {
            QWriteLocker lock(&mLock);
            qDebug("destroy client");
            client = mClients.take(req.value("ClientId").toString());
        }
        if (!client) {
            qDebug("Cann't find client ID.");
        } else {
            reply["Result"] = 0;
            // Out of the table nobody else reaches it: it is ended here,
            // outside the lock.
            HttpWaitScope waiting;
            client->destroy();
        }
    } else {
        const QString id = req.value("ClientId").toString();
        QSharedPointer<ClientLink> link;
        qDebug() << "Try read lock: " << QThread::currentThread();
        {
            QReadLocker lock(&mLock);
            qDebug() << "Read lock: " << QThread::currentThread();
            if (Client *client = mClients.value(id))
                link = client->link();
        }
        if (!link) {
            qDebug("Cann't find client ID.");
        } else {
            // Outside the lock: a slow client holds up only its own page. A
            // client may take long (a dialog open): the wait frees its
            // connection thread for other pages.
            ClientLink::Result relayed;
            {
                HttpWaitScope waiting;
                relayed = link->relay(request, kConnectWaitMs, kReplyWaitMs);
            }
            if (relayed.outcome == ClientLink::Outcome::Replied && !relayed.reply.isEmpty())
                return relayed.reply;
            // No reply. Only a client whose process ended or whose server
            // refuses the connection is dead; a slow one (a dialog open)
            // lives on.
            if (relayed.outcome == ClientLink::Outcome::Refused || link->processEnded())
                removeClient(id, link);
        }
    }
    reply["Data"] = data;
    const QString text = toText(reply);
    qDebug().noquote() << loggable_request(text);
    return text;
}

int ClientMgr::startClient(const QJsonObject &reqData, QJsonObject &respData, const QString &origin)
{
    if (reqData.isEmpty()) {
        qCritical("reqData is empty, invalid.");
        return -1;
    }
    // The origin is the header's, never one the page put in its data.
    QJsonObject boot = reqData;
    boot.remove("Origin");
    if (!origin.isEmpty())
        boot["Origin"] = origin;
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
    if (!client->startProcess(boot, reply)) {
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

void ClientMgr::removeClient(const QString &id, const QSharedPointer<ClientLink> &link)
{
    Client *client = nullptr;
    {
        QWriteLocker lock(&mLock);
        qDebug("destroy client");
        auto it = mClients.find(id);
        // Only the client the relay went to, not a newer one under the id.
        if (it != mClients.end() && it.value()->link() == link) {
            client = it.value();
            mClients.erase(it);
        }
    }
    if (client)
        client->destroy();
}

void ClientMgr::onClientQuit()
{
    QObject *quit = sender();
    Client *found = nullptr;
    qDebug() << "Try write lock: " << QThread::currentThread();
    {
        QWriteLocker lock(&mLock);
        qDebug() << "Write lock: " << QThread::currentThread();
        qDebug("Remove client %p, client num %d.", static_cast<void *>(quit), int(mClients.size()));
        for (auto it = mClients.begin(); it != mClients.end(); ++it) {
            if (it.value() == quit) {
                found = it.value();
                mClients.erase(it);
                break;
            }
        }
    }
    if (!found) {
        qDebug("Cann't find client %p.", static_cast<void *>(quit));
        return;
    }
    qDebug("find client %p.", static_cast<void *>(quit));
    // The main thread accepts every connection: it only posts the ending.
    found->destroy(false);
}
