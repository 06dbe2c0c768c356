#include "LocalServer.h"

#include "RequestHandler.h"
#include "json_prefix.h"
#include "log_head.h"
#include <client/common/log_mask.h>
#include <client/common/process_end.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <platform/system/exit_files.h>
#include <platform/system/stale_sockets.h>

namespace {

LocalServer *self = nullptr;

// One connection carries one request. Its bytes are gathered until they are
// a whole JSON document (or can never become one), then answered whole.
class LocalConnection : public QObject
{
public:
    explicit LocalConnection(QLocalSocket *socket) : QObject(socket), mSocket(socket)
    {
        mTimer.setSingleShot(true);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            if (mBuffer.isEmpty()) {
                qCritical("timeout, why?");
                finish();
            } else {
                answer(); // what came is all there is; it gets the error reply
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, &LocalConnection::readRequest);
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            if (!mAnswered)
                finish();
        });
        mTimer.start(LocalServer::kRequestTimeoutMs);
        if (socket->bytesAvailable() > 0)
            readRequest();
    }

private:
    void readRequest()
    {
        if (mAnswered)
            return;
        mBuffer += mSocket->readAll();
        if (mBuffer.size() >= LocalServer::kMaxRequest || !json_incomplete(mBuffer))
            answer();
    }

    void answer()
    {
        mAnswered = true;
        mTimer.stop();
        const QString request = QString::fromUtf8(mBuffer);
        // A text that is no request is logged only in part.
        const bool whole = scan_json_text(mBuffer.constData(), size_t(mBuffer.size())) ==
                           json_text_state::complete;
        qDebug().noquote() << (whole ? masked_text(request) : log_head(masked_text(request)));
        const QString reply =
            RequestHandler::instance() ? RequestHandler::instance()->process(request) : QString();
        mSocket->write(reply.toUtf8());
        mSocket->flush();
        qDebug().noquote() << reply;
        // Closing waits for the written bytes to go out.
        finish();
    }

    void finish()
    {
        mTimer.stop();
        mSocket->disconnectFromServer();
        mSocket->deleteLater();
    }

    QLocalSocket *mSocket;
    QByteArray mBuffer;
    QTimer mTimer;
    bool mAnswered = false;
};

} // namespace

bool json_incomplete(const QByteArray &bytes)
{
    return scan_json_text(bytes.constData(), size_t(bytes.size())) == json_text_state::prefix;
}

LocalServer::LocalServer(QObject *parent) : QLocalServer(parent)
{
    LUMI_ASSERT(self == NULL);
    self = this;
    setSocketOptions(QLocalServer::UserAccessOption);
    connect(this, &QLocalServer::newConnection, this, &LocalServer::acceptConnection);
}

LocalServer::~LocalServer()
{
    self = nullptr;
}

LocalServer *LocalServer::instance()
{
    return self;
}

QString LocalServer::make_name(int random, uint64_t time_sec, const void *object)
{
    // The address is printed unsigned: a name of digits only.
    return QString::asprintf("%08d%08d%08d%08u", random, int32_t(uint32_t(time_sec)),
                             int32_t(uint32_t(time_sec >> 32)), uint32_t(uintptr_t(object)));
}

bool LocalServer::isServerName(const char *name)
{
    // make_name's form: digits, each field perhaps signed.
    size_t n = 0;
    for (; name[n]; ++n) {
        if (!((name[n] >= '0' && name[n] <= '9') || name[n] == '-') || n >= 48)
            return false;
    }
    return n >= 32;
}

int LocalServer::removeStaleServers(const QString &dir)
{
    const int removed = platform::remove_stale_sockets(QFile::encodeName(dir).constData(),
                                                       &LocalServer::isServerName, kStaleAgeSec);
    if (removed > 0)
        qWarning("Removed %d local sockets left by ended clients.", removed);
    return removed;
}

bool LocalServer::start()
{
    // Clients killed outside the service left their sockets in the folder
    // every client uses.
    removeStaleServers(QDir::tempPath());
    // Eight random decimal digits from the system's generator keep the
    // name at its usual length and unguessable.
    const QString name = make_name(int(QRandomGenerator::system()->bounded(100000000u)),
                                   uint64_t(QDateTime::currentSecsSinceEpoch()), this);
    if (!listen(name))
        return false;
    // Endings go through _exit, past this object's own clean-up: the socket
    // file is removed on the way out instead, signals and crashes included.
    platform::add_exit_file(QFile::encodeName(fullServerName()).constData());
    return true;
}

bool LocalServer::flushConnections()
{
    bool done = true;
    for (QLocalSocket *socket :
         findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (socket->state() == QLocalSocket::UnconnectedState)
            continue;
        socket->flush();
        done = done && socket->bytesToWrite() == 0;
    }
    return done;
}

void LocalServer::acceptConnection()
{
    if (!hasPendingConnections()) {
        qCritical("Has no pending connections.");
        return;
    }
    while (QLocalSocket *socket = nextPendingConnection())
        new LocalConnection(socket);
}
