// The service's process-wide set-up that must exist before main.
#include <client/common/log_writer.h>
#include <client/common/process_end.h>

namespace {

struct server_statics
{
    server_statics()
    {
        log_writer::init(log_writer::service_profile());
        set_assert_ending(assert_ending::abort);
    }
};

const server_statics statics;

} // namespace
