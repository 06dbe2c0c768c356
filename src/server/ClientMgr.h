#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>

class Client;
class ClientLink;

// The service's command dispatcher and client table: turns each command
// text of "playcontrol" into a reply text, starts at most three clients,
// relays commands to them and stops them.
class ClientMgr : public QObject
{
    Q_OBJECT
public:
    // Created on first use, which must be in the main thread.
    static ClientMgr *instance();

    // Safe for concurrent calls from the connection threads. origin: the
    // request's Origin header; a client started by it takes WebSockets of
    // that origin alone.
    QString handleRequest(const QString &request, const QString &origin = QString());
    // 0 started, -1 failed, -2 three clients already run.
    int startClient(const QJsonObject &reqData, QJsonObject &respData,
                    const QString &origin = QString());

public slots:
    void onClientQuit();

private:
    ClientMgr();
    ~ClientMgr() override;

    // Takes the client out of the table, when it is still the one the link
    // belongs to, and ends it.
    void removeClient(const QString &id, const QSharedPointer<ClientLink> &link);

    QMap<QString, Client *> mClients;
    QReadWriteLock mLock;
    // Starts run one at a time: the count check and the insertion of one
    // start never interleave with another.
    QMutex mStartLock;
};
