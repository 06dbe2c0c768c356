/*
 * Queues settings under m_lock and numbers them, so that each caller can wait for its own: Request
 * sleeps until m_done reaches the number it drew from m_queued. The reading thread calls
 * ReaderStarted first, as its id is recorded there, then ApplyWaiting between passes and
 * ReaderEnded last.
 */
#include "VideoStreamChange.h"

#include <chrono>

void VideoStreamChange::Request(const VideoStreamSettings &s)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_reader) {
        // Nobody reads the session: the change is made here, and the mutex
        // orders it before a reader that starts later.
        m_apply(s);
        return;
    }
    m_queue.push_back(s);
    uint64_t mine = ++m_queued;
    m_waiting.store(true, std::memory_order_release);
    // Only this thread raises m_done, so waiting here would just run into the timeout.
    if (std::this_thread::get_id() == m_readerId)
        return;
    m_applied.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                       [&] { return m_done >= mine || !m_reader; });
}

void VideoStreamChange::ReaderStarted()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_reader = true;
    m_readerId = std::this_thread::get_id();
}

void VideoStreamChange::ApplyWaiting()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ApplyWaitingLocked();
}

void VideoStreamChange::ReaderEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ApplyWaitingLocked();
        m_reader = false;
        m_readerId = std::thread::id();
    }
    m_applied.notify_all();
}

void VideoStreamChange::ApplyWaitingLocked()
{
    if (m_queue.empty())
        return;
    while (!m_queue.empty()) {
        // Runs with m_lock held, so m_apply must not call Request or it would deadlock.
        m_apply(m_queue.front());
        m_queue.pop_front();
        ++m_done;
    }
    m_waiting.store(false, std::memory_order_release);
    m_applied.notify_all();
}
