#include "task_pool.h"

#include "system_util.h"
#include "task_entry.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>

QReadWriteLock &task_wake_lock()
{
    static auto *lock = new QReadWriteLock(QReadWriteLock::NonRecursive);
    return *lock;
}

QWaitCondition &task_wake_cond()
{
    static auto *cond = new QWaitCondition;
    return *cond;
}

task_pool *task_pool::instance()
{
    // Never destroyed: its threads run until the process ends.
    static task_pool *pool = new task_pool(10, 4);
    return pool;
}

task_pool::task_pool(int thread_count, int run_count)
    : m_thread_count(thread_count), m_run_count(run_count)
{
    for (int i = 0; i < m_thread_count; ++i) {
        auto *worker = new task_thread(this);
        worker->setObjectName(QStringLiteral("task_thread %1").arg(i));
        m_workers.push_back(worker);
    }
    for (int i = 0; i < m_run_count && i < m_thread_count; ++i)
        m_workers[size_t(i)]->start(QThread::InheritPriority);
    start(QThread::InheritPriority);
}

void task_pool::run()
{
    // The pool's own thread does no scheduling work; it sleeps without
    // waking (nothing ever signals this condition).
    QMutex mutex;
    QWaitCondition never;
    QMutexLocker lock(&mutex);
    for (;;)
        never.wait(&mutex);
}

const char *task_pool::task_name(task_handle task)
{
    return task ? task->name : "";
}

void task_pool::wake_one()
{
    QWriteLocker lock(&task_wake_lock());
    ++m_wake_seq;
    task_wake_cond().wakeOne();
}

void task_pool::insert_locked(task_handle task, uint64_t due)
{
    task->due = due;
    // Among equal due times the newest entry comes first.
    m_tasks.emplace_hint(m_tasks.lower_bound(due), due, task);
}

bool task_pool::take_out_locked(task_handle task)
{
    auto range = m_tasks.equal_range(task->due);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == task) {
            m_tasks.erase(it);
            return true;
        }
    }
    return false;
}

task_handle task_pool::add_task(task_callback callback, void *user, const char *name)
{
    auto *task = new task_entry;
    task->callback = std::move(callback);
    task->user = user;
    if (name)
        strncpy(task->name, name, sizeof(task->name) - 1);
    task->state = task_entry::WAITING;
    {
        QMutexLocker lock(&m_mutex);
        insert_locked(task, kParked);
    }
    wake_one();
    return task;
}

int task_pool::start_task(task_handle task, uint32_t interval_ms, uint32_t first_delay_ms)
{
    if (!task) {
        qCritical("Invalid pram.");
        return -1;
    }
    stop_task(task);
    task->interval = interval_ms;
    {
        QMutexLocker task_lock(&task->mutex);
        QMutexLocker lock(&m_mutex);
        take_out_locked(task);
        task->flags = 0;
        task->state = task_entry::WAITING;
        insert_locked(task, system_util::now_ms() + first_delay_ms);
    }
    wake_one();
    return 0;
}

void task_pool::stop_task(task_handle task)
{
    if (!task) {
        qCritical("Invalid param.");
        return;
    }
    {
        QMutexLocker task_lock(&task->mutex);
        task->flags |= task_entry::STOPPED;
        QMutexLocker lock(&m_mutex);
        if (take_out_locked(task)) {
            task->flags = 0;
            task->state = task_entry::WAITING;
            insert_locked(task, kParked);
            lock.unlock();
            task_lock.unlock();
            wake_one();
            return;
        }
    }
    // A worker holds it. It parks the task because of the stopped flag; wait
    // until it is back in the table.
    qDebug("task is running, wait for it end.");
    for (;;) {
        QThread::msleep(10);
        QMutexLocker task_lock(&task->mutex);
        QMutexLocker lock(&m_mutex);
        if (task->state == task_entry::WAITING && take_out_locked(task)) {
            // Back in the table; make sure it is parked.
            task->flags = 0;
            insert_locked(task, kParked);
            break;
        }
    }
    qDebug("task run end.");
}

void task_pool::remove_task(task_handle task)
{
    if (!task) {
        qCritical("Invalid pram.");
        return;
    }
    bool taken = false;
    {
        QMutexLocker task_lock(&task->mutex);
        task->flags |= task_entry::DELETING;
        QMutexLocker lock(&m_mutex);
        taken = take_out_locked(task);
    }
    while (!taken) {
        QThread::msleep(10);
        QMutexLocker task_lock(&task->mutex);
        if (task->state == task_entry::REMOVED)
            break;
        // A worker may have put it back before it saw the flag.
        QMutexLocker lock(&m_mutex);
        taken = take_out_locked(task);
    }
    delete task;
}

task_handle task_pool::take_due_task(uint32_t &wait_ms, uint64_t &wake_seq, uint64_t &watch)
{
    wait_ms = kWaitForever;
    const uint64_t now = system_util::now_ms();
    task_handle result = nullptr;
    bool wake_other = false;
    {
        QMutexLocker lock(&m_mutex);
        wake_seq = m_wake_seq.load();
        if (watch != kParked) {
            const auto it = m_watched.find(watch);
            if (it != m_watched.end())
                m_watched.erase(it);
            watch = kParked;
        }
        if (!m_tasks.empty() && m_tasks.begin()->first <= now) {
            result = m_tasks.begin()->second;
            m_tasks.erase(m_tasks.begin());
        }
        if (result) {
            // This worker is busy with its run, which may be long: the next
            // due time is another worker's, now or when it comes.
            if (!m_tasks.empty() && m_tasks.begin()->first != kParked) {
                const uint64_t due = m_tasks.begin()->first;
                wake_other = due <= now || m_watched.empty() || *m_watched.begin() > due;
            }
        } else if (!m_tasks.empty() && m_tasks.begin()->first <= now) {
            wait_ms = 0;
        } else {
            watch = first_unwatched_locked();
            if (watch != kParked) {
                m_watched.insert(watch);
                wait_ms = uint32_t(std::min<uint64_t>(watch - now, kWaitForever - 1));
            }
        }
    }
    if (wake_other)
        wake_one();
    return result;
}

uint64_t task_pool::first_unwatched_locked() const
{
    // A task is watched when a worker sleeps until a time after the task
    // before it and not after its own: that worker takes it. The first few
    // are enough; each worker that takes one hands on what follows it.
    bool first = true;
    uint64_t previous = 0;
    int looked = 0;
    for (auto it = m_tasks.begin(); it != m_tasks.end() && it->first != kParked; ++it) {
        if (looked++ == m_run_count)
            break;
        const auto w = first ? m_watched.begin() : m_watched.upper_bound(previous);
        if (w == m_watched.end() || *w > it->first)
            return it->first;
        first = false;
        previous = it->first;
    }
    return kParked;
}

void task_pool::reschedule(task_handle task, uint64_t due)
{
    QMutexLocker lock(&m_mutex);
    task->flags = 0;
    task->state = task_entry::WAITING;
    insert_locked(task, due);
}

void task_pool::wait_for_work(uint32_t wait_ms, uint64_t wake_seq)
{
    if (wait_ms == 0)
        return;
    QReadLocker lock(&task_wake_lock());
    // An insertion after the wait was computed: look at the table again.
    if (m_wake_seq.load() != wake_seq)
        return;
    if (wait_ms == kWaitForever)
        task_wake_cond().wait(&task_wake_lock());
    else
        task_wake_cond().wait(&task_wake_lock(), QDeadlineTimer(qint64(wait_ms)));
}

void task_thread::run()
{
    uint64_t watch = task_pool::kParked;
    for (;;) {
        uint32_t wait = task_pool::kWaitForever;
        uint64_t seq = 0;
        task_handle task = m_pool->take_due_task(wait, seq, watch);
        if (!task) {
            m_pool->wait_for_work(wait, seq);
            continue;
        }
        int flags;
        {
            QMutexLocker lock(&task->mutex);
            flags = task->flags;
            task->state = task_entry::RUNNING;
        }
        const uint64_t start = system_util::now_ms();
        task_ret ret = TASK_CONTINUE;
        if (!(flags & (task_entry::STOPPED | task_entry::DELETING)))
            ret = task->callback(task->user, task->interval);

        QMutexLocker lock(&task->mutex);
        if (task->flags & task_entry::DELETING)
            task->state = task_entry::REMOVED;
        else if (ret == TASK_STOP || (task->flags & task_entry::STOPPED))
            m_pool->reschedule(task, task_pool::kParked);
        else
            m_pool->reschedule(task, start + task->interval);
        // Back to the table at once: this task's next due time is watched
        // by this worker unless an earlier one is.
    }
}

int start_task(task_handle task, uint32_t interval_ms, uint32_t first_delay_ms)
{
    return task_pool::instance()->start_task(task, interval_ms, first_delay_ms);
}

void stop_task(task_handle task)
{
    task_pool::instance()->stop_task(task);
}
