/*
 * Gives a listener a thread of its own and starts, runs and deletes it there; the blocking calls
 * make the caller wait until each step is done.
 */
#include "HttpListenerThread.h"

#include "HttpListener.h"

#include <QThread>

HttpListenerThread::HttpListenerThread(const QString &name) : mThread(new QThread)
{
    mThread->setObjectName(name);
}

HttpListenerThread::~HttpListenerThread()
{
    // A blocking call into a thread that is not running would never return, so the listener is
    // then deleted here.
    if (mListener && mThread->isRunning()) {
        HttpListener *listener = mListener;
        QMetaObject::invokeMethod(
            listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    } else {
        delete mListener;
    }
    mThread->quit();
    mThread->wait();
    delete mThread;
}

bool HttpListenerThread::listen(HttpListener *listener)
{
    if (mListener)
        return mListener == listener && listener->isListening();
    mListener = listener;
    listener->moveToThread(mThread);
    mThread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        listener, [&] { listening = listener->listenWithRetry(); }, Qt::BlockingQueuedConnection);
    return listening;
}
