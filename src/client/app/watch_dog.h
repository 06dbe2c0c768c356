#pragma once

#include <client/common/task_pool.h>

#include <QMutex>

#include <cstdint>
#include <list>

struct watch_entry
{
    char name[32] = {0};
    uint64_t deadline = 0;
    uint32_t timeout = 0;
};

// Named deadlines that their owners renew; a passed deadline ends the
// process.
class watch_dog
{
public:
    static watch_dog *instance();

    // A watchdog on a pool of its own, for tests; the program uses instance().
    explicit watch_dog(task_pool *pool);
    ~watch_dog();

    watch_entry *add(const char *name, uint32_t timeout_ms);
    void feed(watch_entry *handle);
    // Ends the watch of an owner that goes; an unknown handle is ignored.
    void remove(watch_entry *handle);

    // The task: ends the process when an entry has expired.
    task_ret check(unsigned &interval_ms);

private:
    task_pool *m_pool;
    task_handle m_task = nullptr;
    std::list<watch_entry *> m_entries;
    QMutex m_mutex;
};
