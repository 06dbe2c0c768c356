#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Longest times the GUI thread went without running its timers: in all,
// asleep, and waiting. A wait for the recorder is sleep; painting the tiles,
// or a loaded machine's scheduler holding the thread back, is not, and may
// alone keep the timers back for a second under a sanitizer.
//
// Nor is a stop of the whole process. While ThreadSanitizer's runtime works
// out a race report, also one that it then suppresses, it holds its thread
// registry's lock and other threads' trace locks and reads both stacks from
// its symbolizer process: seconds at a load of 30, and the GUI thread,
// freeing memory or starting a thread meanwhile, sleeps until it is done. A
// bystander thread that names itself (which takes that registry's lock) and
// frees a block every millisecond is held by such a stop too: the GUI
// thread's sleep that the bystander slept through as well is not counted as
// a wait of the GUI thread.
class gui_wait_meter : public QObject
{
public:
    gui_wait_meter();
    ~gui_wait_meter() override;

    // Ends the measuring; the figures below hold from here.
    void finish();

    // False when the kernel keeps no scheduler times of the threads.
    bool known() const { return m_known; }
    qint64 maxGapMs() const { return m_maxGapNs / 1000000; }
    qint64 maxAsleepMs() const { return m_maxAsleepNs / 1000000; }
    // Asleep outside the process's stops.
    qint64 maxWaitMs() const { return m_maxWaitNs / 1000000; }
    // The longest stop the bystander slept through.
    qint64 maxStopMs() const { return m_maxStopNs / 1000000; }

    // A moment of the meter's clock, and how long the process was stopped
    // between two of them.
    qint64 now() const { return m_clock.nsecsElapsed(); }
    qint64 stoppedMs(qint64 begin, qint64 end) const;

private:
    // A stretch of time, in ns of m_clock, and how much of it the thread
    // slept.
    struct span
    {
        qint64 begin = 0;
        qint64 end = 0;
        qint64 asleep = 0;
    };
    void tick();
    void runBystander();
    // The bystander's sleep within s.
    qint64 stoppedWithin(const span &s) const;

    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_known = false;
    bool m_finished = false;
    qint64 m_last = 0;
    qint64 m_running = 0;
    qint64 m_runnable = 0;
    std::vector<span> m_sleeps; // the GUI thread's longer ones
    qint64 m_maxGapNs = 0;
    qint64 m_maxAsleepNs = 0;
    qint64 m_maxWaitNs = 0;
    qint64 m_maxStopNs = 0;

    mutable std::mutex m_mutex; // m_stops, m_bystanderKnown
    std::vector<span> m_stops;
    bool m_bystanderKnown = true;
    std::atomic<bool> m_end{false};
    std::thread m_bystander;
};
