#include "gui_wait_meter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The GUI thread's sleeps shorter than this are taken as waits as they are.
constexpr qint64 kWeighedSleepNs = 20 * 1000000LL;
// A probe of the bystander that slept this long was held.
constexpr qint64 kStopNs = 2 * 1000000LL;

// The scheduler's account of the calling thread: time run on a CPU and time
// spent runnable but waiting for one, in ns; false when the kernel keeps none.
// Read without the heap, so that the bystander's probe is only its own.
bool threadCpuTimes(qint64 &running, qint64 &runnable)
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    char *end = nullptr;
    running = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    char *rest = end;
    runnable = std::strtoll(rest, &end, 10);
    return end != rest;
}

} // namespace

gui_wait_meter::gui_wait_meter()
{
    m_clock.start();
    m_known = threadCpuTimes(m_running, m_runnable);
    connect(&m_timer, &QTimer::timeout, this, &gui_wait_meter::tick);
    m_timer.start(10);
    m_bystander = std::thread([this] { runBystander(); });
}

gui_wait_meter::~gui_wait_meter()
{
    finish();
}

void gui_wait_meter::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    qint64 running = 0, runnable = 0;
    m_known = m_known && threadCpuTimes(running, runnable);
    const qint64 gap = now - m_last;
    const qint64 asleep = gap - (running - m_running) - (runnable - m_runnable);
    m_maxGapNs = std::max(m_maxGapNs, gap);
    m_maxAsleepNs = std::max(m_maxAsleepNs, asleep);
    if (asleep >= kWeighedSleepNs)
        m_sleeps.push_back({m_last, now, asleep});
    else
        m_maxWaitNs = std::max(m_maxWaitNs, asleep);
    m_last = now;
    m_running = running;
    m_runnable = runnable;
}

void gui_wait_meter::runBystander()
{
    while (!m_end.load()) {
        qint64 running0 = 0, runnable0 = 0, running1 = 0, runnable1 = 0;
        bool known = threadCpuTimes(running0, runnable0);
        const qint64 begin = m_clock.nsecsElapsed();
        pthread_setname_np(pthread_self(), "wait bystander");
        void *volatile block = std::malloc(64);
        std::free(block);
        const qint64 end = m_clock.nsecsElapsed();
        known = known && threadCpuTimes(running1, runnable1);
        // Its times span the probe and more: what it slept is not overstated.
        const qint64 asleep = (end - begin) - (running1 - running0) - (runnable1 - runnable0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!known) {
                m_bystanderKnown = false;
                return;
            }
            if (asleep >= kStopNs)
                m_stops.push_back({begin, end, asleep});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

qint64 gui_wait_meter::stoppedWithin(const span &s) const
{
    qint64 stopped = 0;
    for (const span &stop : m_stops) {
        const qint64 overlap = std::min(s.end, stop.end) - std::max(s.begin, stop.begin);
        if (overlap > 0)
            stopped += std::min(overlap, stop.asleep);
    }
    return stopped;
}

qint64 gui_wait_meter::stoppedMs(qint64 begin, qint64 end) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return stoppedWithin({begin, end, 0}) / 1000000;
}

void gui_wait_meter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    m_end = true;
    m_bystander.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_known = m_known && m_bystanderKnown;
    for (const span &stop : m_stops)
        m_maxStopNs = std::max(m_maxStopNs, stop.asleep);
    for (const span &s : m_sleeps)
        m_maxWaitNs = std::max(m_maxWaitNs, s.asleep - std::min(s.asleep, stoppedWithin(s)));
}
