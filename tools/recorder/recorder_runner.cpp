/*
 * Loads the media, then creates, uses and deletes the server on a thread of its own, because its
 * sockets and timers depend on the event loop of the thread they were made on. Both calls block
 * until that thread has done its part, so start() returns the real listen result.
 */
#include "recorder_runner.h"

#include <QMetaObject>

recorder_runner::~recorder_runner()
{
    stop();
}

bool recorder_runner::start(const recorder_options &options, QString *error)
{
    const QString dir =
        options.media_dir.isEmpty() ? recorder_media::default_dir() : options.media_dir;
    if (!m_media.load(dir, error))
        return false;
    if (options.sub_as_main)
        m_media.use_main_for_sub();
    m_thread.start();
    // A plain object on the new thread gives invokeMethod a target there before the server exists.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    bool ok = false;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            m_server = new recorder_server(options, m_media);
            ok = m_server->listen();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = "Listen failed.";
        stop();
    }
    return ok;
}

void recorder_runner::stop()
{
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            delete m_server;
            m_server = nullptr;
            delete m_context;
            m_context = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
