#pragma once

#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

enum task_ret {
    TASK_CONTINUE = 0, // run again at (start of this run) + interval
    TASK_STOP = 1,     // park: no further runs until started again
};

// A task callback gets its user pointer and its interval in milliseconds; a
// value it stores there is the interval from then on.
using task_callback = std::function<task_ret(void *user, unsigned &interval_ms)>;

struct task_entry;
using task_handle = task_entry *;

class task_pool;

// One worker of the pool.
class task_thread : public QThread
{
public:
    explicit task_thread(task_pool *pool) : m_pool(pool) {}

protected:
    void run() override;

private:
    task_pool *m_pool;
};

// Runs periodic tasks on four worker threads, each task at the interval its
// callback sets, in order of due time.
class task_pool : public QThread
{
public:
    static constexpr uint64_t kParked = ~uint64_t(0);
    static constexpr uint32_t kWaitForever = ~uint32_t(0);

    static task_pool *instance();

    // A pool of its own, for tests; the program uses instance().
    task_pool(int thread_count = 10, int run_count = 4);

    task_handle add_task(task_callback callback, void *user, const char *name);
    int start_task(task_handle task, uint32_t interval_ms, uint32_t first_delay_ms);
    void stop_task(task_handle task);
    void remove_task(task_handle task);

    // What a worker takes next, and how long it may sleep afterwards. watch
    // is the due time the worker slept for (kParked: none) and becomes the
    // one it sleeps for now: only one worker sleeps for a due time, the
    // others until woken.
    task_handle take_due_task(uint32_t &wait_ms, uint64_t &wake_seq, uint64_t &watch);
    // Puts a task back after its run. The worker that ran it looks at the
    // table right after, so it wakes no other.
    void reschedule(task_handle task, uint64_t due);

    // Blocks the calling worker for at most wait_ms unless a task was inserted
    // since wake_seq was read.
    void wait_for_work(uint32_t wait_ms, uint64_t wake_seq);

    static const char *task_name(task_handle task);

protected:
    void run() override;

private:
    void insert_locked(task_handle task, uint64_t due);
    bool take_out_locked(task_handle task);
    // The due time an idle worker sleeps for: the first that no sleeping
    // worker takes (kParked: none).
    uint64_t first_unwatched_locked() const;
    void wake_one();

    QMutex m_mutex; // guards m_tasks and m_watched
    std::multimap<uint64_t, task_handle> m_tasks;
    // The due times that workers sleep for, one entry per sleeping worker: a
    // task due at or after the first of them needs no other worker awake.
    std::multiset<uint64_t> m_watched;
    std::vector<task_thread *> m_workers;
    int m_thread_count;
    int m_run_count;
    // Counts insertions, so a worker that computed its wait before an
    // insertion does not sleep through the wake-up meant for it.
    std::atomic<uint64_t> m_wake_seq{0};
};

// Process-wide lock and condition on which idle workers sleep.
QReadWriteLock &task_wake_lock();
QWaitCondition &task_wake_cond();

int start_task(task_handle task, uint32_t interval_ms, uint32_t first_delay_ms);
void stop_task(task_handle task);
