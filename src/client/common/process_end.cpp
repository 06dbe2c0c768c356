#include "process_end.h"

#include "log_writer.h"

#include <platform/system/exit_files.h>

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

std::mutex &hooks_mutex()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::vector<std::function<void()>> &hooks()
{
    static auto *h = new std::vector<std::function<void()>>;
    return *h;
}

std::atomic<int> g_assert_ending{int(assert_ending::exit_zero)};
std::atomic<bool> g_ending{false};

} // namespace

void process_end_add_hook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(hooks_mutex());
    hooks().push_back(std::move(hook));
}

void set_assert_ending(assert_ending ending)
{
    g_assert_ending = int(ending);
}

void process_end(int code)
{
    // A second ending (a hook that asserts, two threads at once) must not
    // run the hooks again; the first one finishes the job.
    if (!g_ending.exchange(true)) {
        qDebug("Process end, exit code %d.", code);
        std::vector<std::function<void()>> to_run;
        {
            std::lock_guard<std::mutex> lock(hooks_mutex());
            to_run = hooks();
        }
        for (auto it = to_run.rbegin(); it != to_run.rend(); ++it)
            (*it)();
        if (log_writer *w = log_writer::global())
            w->flush();
        fflush(stdout);
        fflush(stderr);
        platform::remove_exit_files();
        _exit(code);
    }
    for (;;)
        pause();
}

void assert_fail(const char *condition)
{
    qCritical("ASSERT!\n >Condition: %s", condition);
    if (g_assert_ending == int(assert_ending::abort)) {
        if (log_writer *w = log_writer::global())
            w->flush();
        abort();
    }
    process_end(0);
}
