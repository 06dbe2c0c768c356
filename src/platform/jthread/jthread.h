#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace jthread {

// A thread object: Start() runs Thread() on a new thread and returns once the
// body has called ThreadStarted() (or has ended), so a starter knows the body
// runs. The body must call ThreadStarted() first thing.
class JThread
{
public:
    JThread() = default;
    virtual ~JThread();
    JThread(const JThread &) = delete;
    JThread &operator=(const JThread &) = delete;

    // 0, or -1 when a thread of this object still runs or cannot be made.
    int Start();
    bool IsRunning() const;
    // Waits for the ended thread's resources; call only from another thread.
    void Join();
    // True when the calling thread is this object's thread.
    bool IsSelf() const;

protected:
    virtual void *Thread() = 0;
    void ThreadStarted();

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    // Joins take the thread out of m_thread under the lock and wait outside
    // it; m_id answers IsSelf() meanwhile, from any thread (a watchdog may
    // restart a client while its closer asks).
    std::thread m_thread;
    std::thread::id m_id;
    bool m_running = false;
    bool m_startedSignal = false;
};

} // namespace jthread
