// The client's process-wide objects that must exist before main, built here
// in this order at static initialisation of the program.
#include "client_id.h"
#include "std_streams.h"
#include <client/common/device_login.h>
#include <client/common/log_writer.h>
#include <client/common/split_nums.h>
#include <client/common/task_pool.h>
#include <client/common/user_auth.h>

#include <QtCore/qresource.h>

// Outside any namespace: the resource functions are global symbols.
static void register_resources()
{
    Q_INIT_RESOURCE(client_resources);
    Q_INIT_RESOURCE(client_language);
}

namespace {

struct client_statics
{
    client_statics()
    {
        detach_std_streams();
        supportedSplitNums();
        user_auth::get();
        device_login::get();
        client_id::get();
        log_writer::init(log_writer::client_profile());
        task_wake_lock();
        task_wake_cond();
        register_resources();
    }
};

const client_statics statics;

} // namespace
