#include "Client.h"

#include "json_frame.h"

#include <client/app/process_end.h>
#include <client/app/system_util.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#ifndef LUMI_CLIENT_EXE_NAME
#define LUMI_CLIENT_EXE_NAME "LumiscopeClient"
#endif

namespace {

const int kStartWaitMs = 30000;
const int kConnectWaitMs = 10000;
const int kReplyWaitMs = 30000;

bool onOtherThread(const QObject *o)
{
    return QThread::currentThread() != o->thread();
}

} // namespace

Client::Client(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    qRegisterMetaType<QProcess::ProcessError>("QProcess::ProcessError");
    mThread = new QThread;
    // The thread object itself belongs to the main thread, which outlives
    // every client and deletes it once it finished.
    mThread->moveToThread(QCoreApplication::instance()->thread());
    moveToThread(mThread);
    connect(mThread, &QThread::finished, this, &Client::onThreadFinished, Qt::DirectConnection);
    mThread->start(QThread::InheritPriority);
}

QString Client::programPath()
{
    return system_util::instance()->exe_dir() + "/" + LUMI_CLIENT_EXE_NAME;
}

bool Client::startProcess(const QJsonObject &reqData, QJsonObject &respData)
{
    if (onOtherThread(this)) {
        bool result = false;
        QMetaObject::invokeMethod(
            this, [&] { result = startProcess(reqData, respData); }, Qt::BlockingQueuedConnection);
        return result;
    }
    const QString program = programPath();
    if (!QFileInfo::exists(program)) {
        qCritical().noquote() << program + " is not exist.";
        return false;
    }
    mProcess = new QProcess(this);
    connect(mProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Client::processFinished);
    connect(mProcess, &QProcess::errorOccurred, this, &Client::processError);
    // Nobody reads the client's standard error (it logs to its own file);
    // a pipe left unread would fill up and stall it.
    mProcess->setStandardErrorFile(QProcess::nullDevice());
    // The absolute path: a bare name would be looked up on PATH.
    mProcess->start(
        program,
        QStringList{QString::fromUtf8(QJsonDocument(reqData).toJson(QJsonDocument::Indented))},
        QIODevice::ReadWrite);
    mProcess->waitForStarted(kStartWaitMs);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    mStartLoop = &loop;
    mStartOutput.clear();
    mStartReply = QJsonObject();
    mStartResult = false;
    connect(&timer, &QTimer::timeout, this, &Client::onStartTimeout);
    connect(mProcess, &QProcess::readyReadStandardOutput, this, &Client::onStartupReply);
    timer.start(kStartWaitMs);
    // Output that came while the process was starting is not announced again.
    if (mProcess->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Client::onStartupReply, Qt::QueuedConnection);
    loop.exec();
    timer.stop();
    disconnect(mProcess, &QProcess::readyReadStandardOutput, this, &Client::onStartupReply);
    mStartLoop = nullptr;
    if (mStartResult)
        respData = mStartReply;
    qDebug().noquote() << QString("Client listen on local socket %1.").arg(mLocalServerName);
    return mStartResult;
}

void Client::onStartTimeout()
{
    if (!mStartLoop)
        return;
    mStartResult = false;
    qCritical("start process timeout, why?");
    mStartLoop->quit();
}

void Client::onStartupReply()
{
    if (!mStartLoop || !mProcess)
        return;
    mStartOutput += mProcess->readAllStandardOutput();
    // The report may come in several pieces; wait for the whole object.
    const json_frame frame = find_json_object_end(mStartOutput);
    if (frame.state == json_frame_state::incomplete)
        return;
    mStartLoop->quit();
    QJsonParseError error;
    const QJsonDocument doc = frame.state == json_frame_state::complete
                                  ? QJsonDocument::fromJson(mStartOutput.left(frame.end), &error)
                                  : QJsonDocument();
    const QJsonObject obj = doc.object();
    if (frame.state != json_frame_state::complete || error.error != QJsonParseError::NoError ||
        !doc.isObject() || obj.isEmpty()) {
        qCritical("Load json failed.");
        mStartResult = false;
        return;
    }
    qDebug().noquote() << "Client response info:\n" +
                              QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Indented));
    mStartReply = obj;
    mLocalServerName = obj.value("LocalServerName").toString();
    mProcess->closeReadChannel(QProcess::StandardOutput);
    mStartResult = true;
}

QString Client::doRequest(const QString &request)
{
    if (onOtherThread(this)) {
        QString reply;
        QMetaObject::invokeMethod(
            this, [&] { reply = doRequest(request); }, Qt::BlockingQueuedConnection);
        return reply;
    }
    LUMI_ASSERT(QThread::currentThread() == this->thread() && QThread::currentThread() == mThread);
    if (!mProcess) {
        qCritical("Process start failed, why call this.");
        return QString();
    }
    return sendToLocalServer(request);
}

QString Client::sendToLocalServer(const QString &request)
{
    QLocalSocket socket;
    socket.connectToServer(mLocalServerName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectWaitMs)) {
        qCritical("Connect failed.");
        return QString();
    }
    socket.write(request.toUtf8());
    socket.flush();

    QByteArray data;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool done = false;
    auto finish = [&] {
        done = true;
        loop.quit();
    };
    // The reply may come in several pieces: read until it is one whole
    // object; text that is not an object is passed on as it came.
    auto takeData = [&] {
        data += socket.readAll();
        if (!data.isEmpty() && find_json_object_end(data).state != json_frame_state::incomplete)
            finish();
    };
    auto ended = [&](const char *why) {
        if (done)
            return;
        data += socket.readAll();
        if (data.isEmpty())
            qCritical("%s", why);
        finish();
    };
    connect(&socket, &QLocalSocket::readyRead, &loop, takeData);
    connect(&socket, &QLocalSocket::disconnected, &loop, [&] { ended("disconnected."); });
    connect(&socket, &QLocalSocket::errorOccurred, &loop,
            [&](QLocalSocket::LocalSocketError) { ended("socket error."); });
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!done)
            qCritical("read timeout.");
        finish();
    });
    timer.start(kReplyWaitMs);
    if (socket.bytesAvailable() > 0)
        takeData();
    if (!done && socket.state() != QLocalSocket::ConnectedState)
        ended("disconnected.");
    if (!done)
        loop.exec();
    timer.stop();
    socket.disconnect(&loop);
    socket.abort();
    return QString::fromUtf8(data);
}

void Client::destroy()
{
    if (onOtherThread(this)) {
        QMetaObject::invokeMethod(
            this, [this] { destroy(); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (mProcess)
        mProcess->close();
    mThread->quit();
    qDebug() << "Thread finish client destroyed " << QThread::currentThread();
}

void Client::onThreadFinished()
{
    mThread->deleteLater();
    // Deleted by the main thread after it has handled processQuit: the
    // address is still this client's while the table is searched for it, so
    // it can never match a newer client built at the same address.
    moveToThread(QCoreApplication::instance()->thread());
    deleteLater();
    qDebug("Thread finish client destroyed.");
}

void Client::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qDebug("processFinished: exitCode: %d, exitStatus %d.", exitCode, int(exitStatus));
    emit processQuit();
}

void Client::processError(QProcess::ProcessError error)
{
    qDebug("processError: error: %d.", int(error));
}
