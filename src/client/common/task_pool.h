#pragma once

#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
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
    using table = std::multimap<uint64_t, task_handle>;
    using table_node = table::node_type;

    static task_pool *instance();

    // A pool of its own, for tests; the program uses instance().
    task_pool(int thread_count = 10, int run_count = 4);

    task_handle add_task(task_callback callback, void *user, const char *name);
    int start_task(task_handle task, uint32_t interval_ms, uint32_t first_delay_ms);
    void stop_task(task_handle task);
    void remove_task(task_handle task);

    // What a worker takes next, and how long it may sleep afterwards;
    // busy_since is when the worker last came back from its wait.
    task_handle take_due_task(uint32_t &wait_ms, uint64_t &wake_seq, uint64_t busy_since);
    // A worker puts back the task it ran; it looks at the table again before
    // it sleeps, so nobody else needs waking for it.
    void reschedule(task_handle task, uint64_t due);

    // Blocks the calling worker for at most wait_ms unless a task was inserted
    // since wake_seq was read.
    void wait_for_work(uint32_t wait_ms, uint64_t wake_seq);

    // How often a worker came back from its wait on task_wake_cond, woken or
    // timed out; for tests.
    uint64_t wakeups() const { return m_wakeups.load(std::memory_order_relaxed); }

    static const char *task_name(task_handle task);

protected:
    void run() override;

private:
    void insert_locked(task_handle task, uint64_t due);
    bool take_out_locked(task_handle task);
    // A task falls due at due: wakes one sleeping worker unless one will look
    // at the table by then anyway.
    void wake_for(uint64_t due);

    QMutex m_mutex; // guards m_tasks
    table m_tasks;
    std::vector<task_thread *> m_workers;
    int m_thread_count;
    int m_run_count;
    // Counts insertions, so a worker that computed its wait before an
    // insertion does not sleep through the wake-up meant for it.
    std::atomic<uint64_t> m_wake_seq{0};
    // Of the sleeping workers only one sleeps with a time-out, until the
    // earliest due time: the others sleep until called. This is its
    // deadline in ms of system_util::now_ms, kParked when none keeps time.
    // Tasks that come due together then wake one worker, which runs them
    // one after the other while they are short.
    std::atomic<uint64_t> m_keeper{kParked};
    std::atomic<uint64_t> m_wakeups{0};
};

// Process-wide lock and condition on which idle workers sleep.
QReadWriteLock &task_wake_lock();
QWaitCondition &task_wake_cond();

int start_task(task_handle task, uint32_t interval_ms, uint32_t first_delay_ms);
void stop_task(task_handle task);
