#pragma once

#include <QString>

class HttpListener;
class QThread;

// Runs one listener, the reading of all its connections and their TLS
// handshakes in a thread of its own: a flood of handshakes on one port
// costs the other port's answers nothing.
class HttpListenerThread
{
public:
    // The thread's name as the system shows it (at most 15 bytes).
    explicit HttpListenerThread(const QString &name);
    // Deletes the listener it runs, in its thread, then ends the thread.
    ~HttpListenerThread();
    HttpListenerThread(const HttpListenerThread &) = delete;
    HttpListenerThread &operator=(const HttpListenerThread &) = delete;

    // Takes the listener (no parent, not listening yet) into the thread and
    // calls its listenWithRetry() there; its result.
    bool listen(HttpListener *listener);

private:
    QThread *mThread;
    HttpListener *mListener = nullptr;
};
