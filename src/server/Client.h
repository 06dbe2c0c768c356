#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>

class QEventLoop;
class QThread;

// One client process and the thread in which it is started, its commands are
// relayed and it is ended. Calls from other threads run in that thread as
// blocking queued calls, so the caller waits for the result.
class Client : public QObject
{
    Q_OBJECT
public:
    explicit Client(QObject *parent = nullptr);

    Q_INVOKABLE bool startProcess(const QJsonObject &reqData, QJsonObject &respData);
    Q_INVOKABLE QString doRequest(const QString &request);
    Q_INVOKABLE void destroy();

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

private:
    QString sendToLocalServer(const QString &request);

    QProcess *mProcess = nullptr;
    QThread *mThread;
    QString mLocalServerName;

    // State of the wait for the ready report.
    QEventLoop *mStartLoop = nullptr;
    QByteArray mStartOutput;
    QJsonObject mStartReply;
    bool mStartResult = false;
};
