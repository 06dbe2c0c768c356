#include "Client.h"

#include "ClientLink.h"
#include "client_endings.h"
#include "json_frame.h"

#include <client/common/process_end.h>
#include <client/common/system_util.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalServer>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#ifndef LUMI_CLIENT_EXE_NAME
#define LUMI_CLIENT_EXE_NAME "LumiscopeClient"
#endif

namespace {

const int kStartWaitMs = 30000;
// How long a client asked to end gets before it is killed: its own ending
// waits at most 1.5 s for an export's writer and 0.5 s for its replies.
const int kEndWaitMs = 3000;

bool onOtherThread(const QObject *o)
{
    return QThread::currentThread() != o->thread();
}

// The socket file of a client's local server. The name comes from the
// client's report: only a file directly in the temporary folder is ours to
// remove; anything else gives an empty path.
QByteArray socketFilePath(const QString &serverName)
{
    if (serverName.isEmpty())
        return QByteArray();
    const QString temp = QDir::cleanPath(QDir::tempPath());
    const QString path =
        QDir::cleanPath(serverName.startsWith('/') ? serverName : temp + "/" + serverName);
    if (QFileInfo(path).absolutePath() != temp)
        return QByteArray();
    return QFile::encodeName(path);
}

// What a client of ours leaves when it cannot remove it itself (killed,
// its X server gone).
void removeSocketFile(const QString &serverName)
{
    const QByteArray path = socketFilePath(serverName);
    struct stat st
    {
    };
    if (!path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.constData());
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
    if (mProcess->state() != QProcess::NotRunning)
        mEndingSlot = client_endings::add(mProcess->processId());
    mStartOutput.clear();
    mStartReply = QJsonObject();
    mStartResult = false;
    // A child that could not start or ended before its report has failed
    // its start: there is nothing to wait for.
    if (mProcess->state() == QProcess::NotRunning) {
        qCritical("Client process ended before its start-up reply.");
        finishStart(false);
        return false;
    }

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    mStartLoop = &loop;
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
    finishStart(mStartResult);
    if (mStartResult)
        respData = mStartReply;
    return mStartResult;
}

void Client::finishStart(bool result)
{
    if (result)
        mLink.reset(new ClientLink(mLocalServerName));
    qDebug().noquote() << QString("Client listen on local socket %1.").arg(mLocalServerName);
}

void Client::onStartEnded()
{
    if (!mStartLoop)
        return;
    // Whatever the child printed before it ended is read first.
    onStartupReply();
    if (!mStartLoop)
        return;
    qCritical("Client process ended before its start-up reply.");
    endStartWait(false);
}

void Client::endStartWait(bool result)
{
    mStartResult = result;
    if (mStartLoop)
        mStartLoop->quit();
    mStartLoop = nullptr;
}

void Client::onStartTimeout()
{
    if (!mStartLoop)
        return;
    qCritical("start process timeout, why?");
    endStartWait(false);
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
    QJsonParseError error;
    const QJsonDocument doc = frame.state == json_frame_state::complete
                                  ? QJsonDocument::fromJson(mStartOutput.left(frame.end), &error)
                                  : QJsonDocument();
    const QJsonObject obj = doc.object();
    if (frame.state != json_frame_state::complete || error.error != QJsonParseError::NoError ||
        !doc.isObject() || obj.isEmpty()) {
        qCritical("Load json failed.");
        endStartWait(false);
        return;
    }
    qDebug().noquote() << "Client response info:\n" +
                              QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Indented));
    mStartReply = obj;
    mLocalServerName = obj.value("LocalServerName").toString();
    client_endings::set_socket(mEndingSlot, socketFilePath(mLocalServerName));
    mProcess->closeReadChannel(QProcess::StandardOutput);
    endStartWait(true);
}

void Client::destroy(bool wait)
{
    if (onOtherThread(this)) {
        QMetaObject::invokeMethod(
            this, [this] { destroy(); },
            wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
        return;
    }
    if (mProcess) {
        const bool running = mProcess->state() != QProcess::NotRunning;
        if (running) {
            // An ordered ending first, as on the service's own shutdown: the
            // client sends its last replies and finishes the file it is
            // writing (an export's MP4 without its index does not play).
            mProcess->terminate();
            if (!mProcess->waitForFinished(kEndWaitMs))
                qWarning("Client did not end within %d ms, killed.", kEndWaitMs);
        }
        mProcess->close();
        // A killed client cannot remove its own socket file.
        if (running)
            removeSocketFile(mLocalServerName);
    }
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
    if (mLink)
        mLink->setProcessEnded();
    // The slot removes the socket it names before it is freed; a client
    // that ended before its report has none there.
    client_endings::remove(mEndingSlot);
    mEndingSlot = -1;
    // However it ended (killed, its display gone), its socket goes too.
    removeSocketFile(mLocalServerName);
    onStartEnded();
    emit processQuit();
}

void Client::processError(QProcess::ProcessError error)
{
    qDebug("processError: error: %d.", int(error));
    if (error == QProcess::FailedToStart)
        onStartEnded();
}
