/*
 * Runs the server on a dedicated event-loop thread: the caller constructs it, then start and
 * deletion are queued across and waited for.
 */
#include "recorder_api_thread.h"

#include "recorder_api_server.h"

#include <QMetaObject>
#include <QThread>

recorder_api_thread::recorder_api_thread() = default;

recorder_api_thread::~recorder_api_thread()
{
    if (!m_thread)
        return;
    // Must precede quit(): without a running event loop, this blocking call would never return.
    if (m_server)
        QMetaObject::invokeMethod(
            m_server, [s = m_server] { delete s; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool recorder_api_thread::start(const recorder_api_options &options)
{
    if (m_thread)
        return false;
    m_thread = new QThread;
    m_thread->start();
    m_server = new recorder_api_server(options);
    m_server->moveToThread(m_thread);
    bool ok = false;
    // Blocking keeps the captured reference to ok valid until the lambda has written it.
    QMetaObject::invokeMethod(
        m_server, [this, &ok] { ok = m_server->start(); }, Qt::BlockingQueuedConnection);
    return ok;
}

int recorder_api_thread::port() const
{
    return m_server ? m_server->port() : 0;
}
