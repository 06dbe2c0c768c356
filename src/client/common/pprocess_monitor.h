#pragma once

#include "task_pool.h"

#include <platform/system/parent_process.h>

// Ends the process when the process that started it has ended.
class pprocess_monitor
{
public:
    static pprocess_monitor *instance();

    explicit pprocess_monitor(task_pool *pool);
    ~pprocess_monitor();

    bool start();
    task_ret on_task(unsigned &interval_ms);

    bool has_parent() const { return m_parent.is_open(); }

private:
    task_pool *m_pool;
    task_handle m_task = nullptr;
    platform::parent_process m_parent;
};
