#include "pprocess_monitor.h"

#include "process_end.h"

pprocess_monitor *pprocess_monitor::instance()
{
    // Never destroyed: its task may be the one ending the process.
    static pprocess_monitor *self = new pprocess_monitor(task_pool::instance());
    return self;
}

pprocess_monitor::pprocess_monitor(task_pool *pool) : m_pool(pool)
{
    m_task = m_pool->add_task([this](void *, unsigned &interval) { return on_task(interval); },
                              this, "pprocess monitor");
    LUMI_ASSERT(m_task != NULL);
}

pprocess_monitor::~pprocess_monitor()
{
    m_pool->remove_task(m_task);
}

bool pprocess_monitor::start()
{
    // A parent that is gone or cannot be opened leaves the monitor idle.
    m_parent.open();
    m_pool->start_task(m_task, 100, 0);
    return true;
}

task_ret pprocess_monitor::on_task(unsigned &interval_ms)
{
    interval_ms = 100;
    if (m_parent.has_ended())
        assert_fail("!\"Parent process quit, exit program\"");
    return TASK_CONTINUE;
}
