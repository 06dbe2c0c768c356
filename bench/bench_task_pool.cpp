// How fast an idle scheduler reacts: from start_task to the callback running
// on a sleeping worker, and the cost of a log line.
#include <client/common/log_writer.h>
#include <client/common/task_pool.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

static void BM_TaskStartToCall(benchmark::State &state)
{
    static task_pool *pool = new task_pool(10, 4);
    std::atomic<int> calls{0};
    task_handle t = pool->add_task(
        [&](void *, unsigned &) {
            calls.fetch_add(1, std::memory_order_release);
            return TASK_STOP;
        },
        nullptr, "bench");
    for (auto _ : state) {
        const int before = calls.load(std::memory_order_acquire);
        pool->start_task(t, 10, 0);
        while (calls.load(std::memory_order_acquire) == before)
            std::this_thread::yield();
    }
    pool->remove_task(t);
}
BENCHMARK(BM_TaskStartToCall)->UseRealTime();

static void BM_LogLine(benchmark::State &state)
{
    QTemporaryDir dir;
    log_writer w(log_writer::client_profile(), dir.path() + "/log/");
    QMessageLogContext ctx;
    for (auto _ : state)
        w.write(w.format_line(QtDebugMsg, ctx, QStringLiteral("Connect to 192.168.1.64:12321.")));
}
BENCHMARK(BM_LogLine);

BENCHMARK_MAIN();
