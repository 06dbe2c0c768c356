#include "task_pool.h"

#include "system_util.h"
#include "task_entry.h"

#include <QDeadlineTimer>

#include <cstring>

namespace {

// A run this long (ms of system_util::now_ms) may keep its worker from tasks
// that fall due meanwhile: another worker is called to keep time.
constexpr uint64_t kSlowRunMs = 2;
// A table this far behind, with a worker that has run tasks this long since
// it woke, calls another worker for what is due. A worker that merely woke
// late on a loaded machine does not: the one it would call wakes as late, to
// find the short runs done.
constexpr uint64_t kBehindMs = 5;

} // namespace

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

void task_pool::wake_for(uint64_t due)
{
    QWriteLocker lock(&task_wake_lock());
    ++m_wake_seq;
    // A parked entry never falls due; a worker that keeps time until due or
    // earlier looks at the table by then. Under the write lock no worker is
    // between its decision to sleep and its sleep.
    if (due != kParked && m_keeper.load() > due)
        task_wake_cond().wakeOne();
}

void task_pool::insert_locked(task_handle task, uint64_t due)
{
    task->due = due;
    // Among equal due times the newest entry comes first.
    const auto hint = m_tasks.lower_bound(due);
    if (task->node.empty()) {
        m_tasks.emplace_hint(hint, due, task);
    } else {
        task->node.key() = due;
        m_tasks.insert(hint, std::move(task->node));
    }
}

bool task_pool::take_out_locked(task_handle task)
{
    auto range = m_tasks.equal_range(task->due);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == task) {
            task->node = m_tasks.extract(it);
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
    wake_for(kParked);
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
    uint64_t due;
    {
        QMutexLocker task_lock(&task->mutex);
        QMutexLocker lock(&m_mutex);
        take_out_locked(task);
        task->flags = 0;
        task->state = task_entry::WAITING;
        due = system_util::now_ms() + first_delay_ms;
        insert_locked(task, due);
    }
    wake_for(due);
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
            wake_for(kParked);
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

task_handle task_pool::take_due_task(uint32_t &wait_ms, uint64_t &wake_seq, uint64_t busy_since)
{
    wait_ms = kWaitForever;
    const uint64_t now = system_util::now_ms();
    task_handle result = nullptr;
    uint64_t helper_due = kParked;
    {
        QMutexLocker lock(&m_mutex);
        wake_seq = m_wake_seq.load();
        if (!m_tasks.empty() && m_tasks.begin()->first <= now) {
            result = m_tasks.begin()->second;
            result->node = m_tasks.extract(m_tasks.begin());
        }
        if (!m_tasks.empty()) {
            const uint64_t due = m_tasks.begin()->first;
            if (due <= now)
                wait_ms = 0;
            else if (due - now < kWaitForever)
                wait_ms = uint32_t(due - now);
            // Short runs that fall due together are run one after the other
            // by this worker. A run that may take long, or a table that this
            // worker's own runs leave behind, calls another worker for what
            // comes next.
            const bool behind = due + kBehindMs <= now && busy_since + kBehindMs <= now;
            if (result && due != kParked && (result->slow || behind))
                helper_due = due;
        }
    }
    if (helper_due != kParked)
        wake_for(helper_due);
    return result;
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
    // Keep time unless a sleeping worker already does until this deadline or
    // earlier; then sleep until called.
    uint64_t kept = kParked;
    if (wait_ms != kWaitForever) {
        const uint64_t deadline = system_util::now_ms() + wait_ms;
        uint64_t keeper = m_keeper.load();
        while (keeper > deadline) {
            if (m_keeper.compare_exchange_weak(keeper, deadline)) {
                kept = deadline;
                break;
            }
        }
    }
    if (kept == kParked)
        task_wake_cond().wait(&task_wake_lock());
    else
        task_wake_cond().wait(&task_wake_lock(), QDeadlineTimer(qint64(wait_ms)));
    m_wakeups.fetch_add(1, std::memory_order_relaxed);
    // Awake, this worker looks at the table before it sleeps again; a keeper
    // with an earlier deadline that took over stays.
    if (kept != kParked)
        m_keeper.compare_exchange_strong(kept, kParked);
}

void task_thread::run()
{
    uint64_t busy_since = system_util::now_ms();
    for (;;) {
        uint32_t wait = task_pool::kWaitForever;
        uint64_t seq = 0;
        task_handle task = m_pool->take_due_task(wait, seq, busy_since);
        if (task) {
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
            const uint64_t end = system_util::now_ms();

            QMutexLocker lock(&task->mutex);
            task->slow = end - start >= kSlowRunMs;
            if (task->flags & task_entry::DELETING) {
                task->state = task_entry::REMOVED;
            } else if (ret == TASK_STOP || (task->flags & task_entry::STOPPED)) {
                m_pool->reschedule(task, task_pool::kParked);
            } else {
                m_pool->reschedule(task, start + task->interval);
            }
            // The table again before any sleep: the next due time may be this
            // task's, and nobody else was woken for it.
            continue;
        }
        m_pool->wait_for_work(wait, seq);
        busy_since = system_util::now_ms();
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
