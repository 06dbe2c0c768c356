#pragma once

#include "task_pool.h"

#include <QMutex>

#include <cstdint>

struct task_entry
{
    enum state_t { CREATED = 0, WAITING = 1, RUNNING = 2, REMOVED = 3 };
    enum flag_t { STOPPED = 4, DELETING = 8 };

    task_callback callback;
    void *user = nullptr;
    char name[32] = {0};
    unsigned interval = 100;
    uint64_t due = task_pool::kParked; // guarded by the pool mutex
    int state = CREATED;               // guarded by the task mutex
    int flags = 0;                     // guarded by the task mutex
    // The last run took long enough to keep its worker from the tasks that
    // fall due meanwhile; true until the first run tells. Written by the
    // worker before the entry goes back into the table, read under the pool
    // mutex.
    bool slow = true;
    // The entry's node of the task table while it is out of it, so putting
    // it back after a run allocates nothing; guarded by the pool mutex.
    task_pool::table_node node;
    QMutex mutex;
};
