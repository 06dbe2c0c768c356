#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QSharedPointer>
#include <QString>

class ClientLink;
class QEventLoop;
class QThread;

// One client process and the thread in which it is started and ended.
// Commands are relayed through its link, in the caller's thread. Calls of
// startProcess from other threads run in the client's thread as blocking
// queued calls; destroy can also be posted without waiting.
class Client : public QObject
{
    Q_OBJECT
public:
    explicit Client(QObject *parent = nullptr);

    Q_INVOKABLE bool startProcess(const QJsonObject &reqData, QJsonObject &respData);
    // Ends the process (SIGTERM, then a kill when it is still there after a
    // bounded wait; the local socket it leaves behind is removed) and ends
    // the thread; the client is deleted afterwards. wait: return only
    // once done; else it is only posted, for callers that must never wait
    // for a client.
    Q_INVOKABLE void destroy(bool wait = true);
    // Set once the start succeeded.
    QSharedPointer<ClientLink> link() const { return mLink; }

    // The client program: its file name in the service's own folder.
    static QString programPath();

signals:
    void processQuit();

private slots:
    void onThreadFinished();
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processError(QProcess::ProcessError error);
    void onStartupReply();
    void onStartTimeout();
    void onStartEnded();

private:
    void finishStart(bool result);
    void endStartWait(bool result);

    QProcess *mProcess = nullptr;
    QThread *mThread;
    QString mLocalServerName;
    // Where the service's ending finds the process and its socket.
    int mEndingSlot = -1;
    QSharedPointer<ClientLink> mLink;

    // State of the wait for the ready report.
    QEventLoop *mStartLoop = nullptr;
    QByteArray mStartOutput;
    QJsonObject mStartReply;
    bool mStartResult = false;
};
