#include "recorder_server.h"

#include "recorder_session.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

recorder_server::recorder_server(const recorder_options &options, const recorder_media &media,
                                 QObject *parent)
    : QObject(parent), m_options(options), m_media(media),
      m_start_ms(QDateTime::currentMSecsSinceEpoch()),
      m_frames(options.journal, options.kept_frames)
{}

recorder_server::~recorder_server()
{
    for (int fd : m_stuck_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool recorder_server::listen()
{
    if (m_options.has(recorder_fault::no_accept))
        return listen_never_accepting();
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress(m_options.host), m_options.port)) {
        qCritical("Listen on %s:%d failed: %s", qPrintable(m_options.host), int(m_options.port),
                  qPrintable(m_server->errorString()));
        return false;
    }
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &recorder_server::on_new_connection);
    return true;
}

// A listening socket whose queue is kept full and never accepted from: the
// kernel then drops further connection requests, so a connect stays pending.
bool recorder_server::listen_never_accepting()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_options.port);
    inet_pton(AF_INET, qPrintable(m_options.host), &addr.sin_addr);
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 0) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return false;
    }
    m_stuck_fds[0] = fd;
    m_port = ntohs(addr.sin_port);
    // One connection of our own fills the queue of length 0 (+1).
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    if (filler >= 0 && ::connect(filler, reinterpret_cast<sockaddr *>(&addr), len) == 0)
        m_stuck_fds[1] = filler;
    return true;
}

void recorder_server::on_new_connection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const int id = m_next_session++;
        recorder_event e;
        e.kind = recorder_event::CONNECTED;
        e.session = id;
        add_event(e);
        new recorder_session(this, socket, id);
    }
}

void recorder_server::close_sessions()
{
    for (recorder_session *session :
         findChildren<recorder_session *>(QString(), Qt::FindDirectChildrenOnly))
        session->close_session();
}

void recorder_server::add_event(const recorder_event &event)
{
    recorder_event e = event;
    e.ms = elapsed_ms();
    if (m_options.journal) {
        const char *kinds[] = {"connected", "message", "closed"};
        printf("journal session=%d %s %s\n", e.session, kinds[e.kind],
               e.kind == recorder_event::MESSAGE
                   ? QJsonDocument(e.message).toJson(QJsonDocument::Compact).constData()
                   : "");
        fflush(stdout);
    }
    const int capacity = m_options.kept_events;
    if (capacity <= 0)
        return;
    QMutexLocker lock(&m_mutex);
    // Long runs keep the newer half: bounded memory, recent events intact.
    if (m_journal.size() >= capacity)
        m_journal.remove(0, m_journal.size() - capacity / 2);
    m_journal.append(e);
}

QVector<recorder_event> recorder_server::journal() const
{
    QMutexLocker lock(&m_mutex);
    // A copy of its own, made under the lock: a shared one would be copied by
    // the reader's first non-const access outside the lock while this thread
    // appends to the same block.
    QVector<recorder_event> copy(m_journal);
    copy.detach();
    return copy;
}

qint64 recorder_server::elapsed_ms() const
{
    return QDateTime::currentMSecsSinceEpoch() - m_start_ms;
}

uint32_t recorder_server::new_token()
{
    // Positive 31-bit values travel as JSON integers without surprises.
    return QRandomGenerator::global()->bounded(1u, 0x7FFFFFFFu);
}
