// The client's process-wide objects that must exist before main, built here
// in this order at static initialisation of the program.
#include "log_writer.h"
#include "task_pool.h"

namespace {

struct client_statics
{
    client_statics()
    {
        log_writer::init(log_writer::client_profile());
        task_wake_lock();
        task_wake_cond();
    }
};

const client_statics statics;

} // namespace
