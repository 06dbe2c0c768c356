/*
 * Keeps a list of deadlines and checks them from a periodic pool task. An owner calls add once,
 * feed before each timeout runs out, and remove when it goes. The mutex guards the list and its
 * entries between the owners' threads and the task.
 */
#include "watch_dog.h"

#include <client/common/process_end.h>
#include <client/common/system_util.h>

#include <cstring>

watch_dog *watch_dog::instance()
{
    // Never destroyed: its task may be the one ending the process.
    static watch_dog *self = new watch_dog(task_pool::instance());
    return self;
}

watch_dog::watch_dog(task_pool *pool) : m_pool(pool)
{
    m_task = m_pool->add_task([this](void *, unsigned &interval) { return check(interval); }, this,
                              "watch dog");
    LUMI_ASSERT(m_task != NULL);
    m_pool->start_task(m_task, 1000, 0);
}

watch_dog::~watch_dog()
{
    // The task goes before the entries because check walks them.
    m_pool->remove_task(m_task);
    for (watch_entry *e : m_entries)
        delete e;
}

watch_entry *watch_dog::add(const char *name, uint32_t timeout_ms)
{
    auto *node = new watch_entry;
    LUMI_ASSERT(node != NULL);
    node->timeout = timeout_ms;
    node->deadline = system_util::now_ms() + timeout_ms;
    // The array starts zeroed and at most 31 characters are copied, so a longer name is cut but
    // still terminated.
    if (name)
        strncpy(node->name, name, sizeof(node->name) - 1);
    QMutexLocker lock(&m_mutex);
    m_entries.push_back(node);
    return node;
}

void watch_dog::remove(watch_entry *handle)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (*it == handle) {
            delete *it;
            m_entries.erase(it);
            return;
        }
    }
}

// The handle is only compared with the listed pointers, so an unknown one is logged without being
// read. An entry with a 3000 ms timeout fed at 52000 gets the deadline 55000, and check treats it
// as expired from 55000 on.
void watch_dog::feed(watch_entry *handle)
{
    QMutexLocker lock(&m_mutex);
    for (watch_entry *e : m_entries) {
        if (e == handle) {
            e->deadline = system_util::now_ms() + e->timeout;
            return;
        }
    }
    qCritical("Invalid handle %p.", static_cast<void *>(handle));
}

task_ret watch_dog::check(unsigned &)
{
    const uint64_t now = system_util::now_ms();
    QMutexLocker lock(&m_mutex);
    for (watch_entry *e : m_entries) {
        if (e->deadline <= now) {
            qCritical("User '%s' expire, exit program.", e->name);
            // Released before the process is ended, so ending code that calls feed or remove does
            // not block on this mutex.
            lock.unlock();
            assert_fail("0");
        }
    }
    return TASK_CONTINUE;
}
