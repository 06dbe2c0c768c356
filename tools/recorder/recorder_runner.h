#pragma once

#include "recorder_media.h"
#include "recorder_options.h"
#include "recorder_server.h"

#include <QThread>

// Runs a stand-in recorder on a thread of its own, so a test can run one in
// its process while its own thread waits.
class recorder_runner
{
public:
    recorder_runner() = default;
    ~recorder_runner();
    recorder_runner(const recorder_runner &) = delete;
    recorder_runner &operator=(const recorder_runner &) = delete;

    bool start(const recorder_options &options, QString *error = nullptr);
    void stop();

    uint16_t port() const { return m_server ? m_server->port() : 0; }
    recorder_server *server() const { return m_server; }
    const recorder_media &media() const { return m_media; }

private:
    recorder_media m_media;
    QThread m_thread;
    QObject *m_context = nullptr;
    recorder_server *m_server = nullptr;
};
