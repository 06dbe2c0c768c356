#pragma once

#include "recorder_api_options.h"

class QThread;
class recorder_api_server;

// A stand-in API server running in a thread of its own, so a test can make
// blocking calls to it from any thread. Stops the server in the destructor.
class recorder_api_thread
{
public:
    recorder_api_thread();
    ~recorder_api_thread();
    recorder_api_thread(const recorder_api_thread &) = delete;
    recorder_api_thread &operator=(const recorder_api_thread &) = delete;

    // Starts the server; false when it cannot listen.
    bool start(const recorder_api_options &options = {});
    recorder_api_server *server() const { return m_server; }
    int port() const;

private:
    QThread *m_thread = nullptr;
    recorder_api_server *m_server = nullptr;
};
