#include "process_end.h"

#include "log_writer.h"

#include <platform/system/exit_files.h>

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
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
std::atomic<pthread_t> g_ending_thread{};

// The last steps of every ending: nothing here may wait for anything.
[[noreturn]] void finish(int code)
{
    if (log_writer *w = log_writer::global())
        w->flush();
    fflush(stdout);
    fflush(stderr);
    platform::remove_exit_files();
    _exit(code);
}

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
        g_ending_thread = pthread_self();
        qDebug("Process end, exit code %d.", code);
        std::vector<std::function<void()>> to_run;
        {
            std::lock_guard<std::mutex> lock(hooks_mutex());
            to_run = hooks();
        }
        for (auto it = to_run.rbegin(); it != to_run.rend(); ++it)
            (*it)();
        finish(code);
    }
    // A hook of this very ending that ends the process again (its display
    // went away under it) must not wait for itself: the rest is skipped.
    if (pthread_equal(g_ending_thread.load(), pthread_self()))
        finish(code);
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
