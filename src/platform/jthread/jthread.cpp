#include "jthread.h"

namespace jthread {

JThread::~JThread()
{
    // A derived destructor must have ended the body already; the thread is
    // joined here so no std::thread is destroyed while joinable.
    Join();
}

int JThread::Start()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_running)
        return -1;
    if (m_thread.joinable()) {
        lock.unlock();
        m_thread.join();
        lock.lock();
    }
    m_running = true;
    m_startedSignal = false;
    try {
        m_thread = std::thread(&JThread::Run, this);
    } catch (...) {
        m_running = false;
        return -1;
    }
    m_cond.wait(lock, [this] { return m_startedSignal || !m_running; });
    return 0;
}

bool JThread::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void JThread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool JThread::IsSelf() const
{
    return m_thread.get_id() == std::this_thread::get_id();
}

void JThread::ThreadStarted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_startedSignal = true;
    m_cond.notify_all();
}

void JThread::Run()
{
    Thread();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_cond.notify_all();
}

} // namespace jthread
