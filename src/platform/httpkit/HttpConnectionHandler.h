#pragma once

#include <atomic>
#include <thread>

class HttpConnectionHandlerPool;

// One connection thread of a pool: serves the complete requests the pool
// queues, one at a time, until the pool stops it or it idled through a
// trim while more than "minThread" threads run.
class HttpConnectionHandler
{
public:
    explicit HttpConnectionHandler(HttpConnectionHandlerPool *pool);
    // Joins the thread; the pool has told it to stop.
    ~HttpConnectionHandler();
    HttpConnectionHandler(const HttpConnectionHandler &) = delete;
    HttpConnectionHandler &operator=(const HttpConnectionHandler &) = delete;

    bool hasEnded() const { return mEnded.load(); }
    void setEnded() { mEnded.store(true); }

private:
    // Before the thread, which reads it from its first moment.
    std::atomic<bool> mEnded{false};
    std::thread mThread;
};
