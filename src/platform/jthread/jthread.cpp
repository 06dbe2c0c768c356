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
        std::thread ended = std::move(m_thread);
        lock.unlock();
        ended.join();
        lock.lock();
        if (m_running || m_thread.joinable())
            return -1;
        // A joined thread's id may be given to another thread later.
        m_id = {};
    }
    m_running = true;
    m_startedSignal = false;
    try {
        m_thread = std::thread(&JThread::Run, this);
    } catch (...) {
        m_running = false;
        return -1;
    }
    m_id = m_thread.get_id();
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
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_id == std::this_thread::get_id())
        return;
    std::thread ended = std::move(m_thread);
    lock.unlock();
    ended.join();
    lock.lock();
    // A joined thread's id may be given to another thread later.
    if (!m_thread.joinable())
        m_id = {};
}

bool JThread::IsSelf() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_id == std::this_thread::get_id();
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
