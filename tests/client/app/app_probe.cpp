// Test program: the client's process-wide start-up objects, then one action
// chosen by the first argument.
#include <client/app/watch_dog.h>
#include <client/common/pprocess_monitor.h>
#include <client/common/process_end.h>
#include <client/common/system_util.h>
#include <client/common/task_pool.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

[[gnu::noinline]] void crash_segv()
{
    // The address comes through a volatile, so the compiler cannot see it.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int *>(address) = 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const char *mode = argc > 1 ? argv[1] : "";
    qDebug("probe start %s", mode);
    if (!strcmp(mode, "segv")) {
        crash_segv();
    } else if (!strcmp(mode, "exception")) {
        throw std::runtime_error("probe exception");
    } else if (!strcmp(mode, "abort")) {
        abort();
    } else if (!strcmp(mode, "exe-dir")) {
        printf("%s\n%s\n", qPrintable(system_util::instance()->exe_dir()),
               qPrintable(system_util::instance()->exe_file_name()));
        return 0;
    } else if (!strcmp(mode, "watchdog")) {
        const unsigned timeout = argc > 2 ? unsigned(atoi(argv[2])) : 1500;
        watch_entry *e = watch_dog::instance()->add("Check user action", timeout);
        // Fed for a while, then left to expire.
        for (int i = 0; i < 5; ++i) {
            QThread::msleep(timeout / 3);
            watch_dog::instance()->feed(e);
        }
        qDebug("probe stops feeding");
        for (;;)
            QThread::msleep(1000);
    } else if (!strcmp(mode, "parent")) {
        system_util::instance()->system_init();
        printf("monitoring %d\n", pprocess_monitor::instance()->has_parent() ? 1 : 0);
        fflush(stdout);
        for (;;)
            QThread::msleep(1000);
    } else if (!strcmp(mode, "end-from-task")) {
        task_handle t = task_pool::instance()->add_task(
            [](void *, unsigned &) -> task_ret { process_end(7); }, nullptr, "ender");
        task_pool::instance()->start_task(t, 10, 0);
        for (;;)
            QThread::msleep(1000);
    } else if (!strcmp(mode, "log-at-exit")) {
        // Built after this thread's first message, so it is destroyed at exit
        // after the thread's own objects; its destructor still logs.
        static struct logs_at_exit
        {
            ~logs_at_exit() { qDebug("static destructor logs"); }
        } late;
        (void)late;
        return 0;
    } else if (!strcmp(mode, "lines")) {
        const int n = argc > 2 ? atoi(argv[2]) : 1;
        for (int i = 0; i < n; ++i)
            qDebug("line %d", i);
        return 0;
    }
    return 2;
}
