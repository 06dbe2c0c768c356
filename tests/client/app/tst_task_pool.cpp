#include <client/common/system_util.h>
#include <client/common/task_pool.h>

#include <support/test_support.h>

#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// One pool for every test of the process, as the program has: idle workers
// sleep on the one process-wide condition, so with a second pool a wake-up
// could reach the other pool's worker and leave the task waiting. Never
// destroyed (its threads run for ever).
task_pool *new_pool()
{
    static task_pool *pool = new task_pool(10, 4);
    return pool;
}

struct recorder
{
    QMutex mutex;
    std::vector<uint64_t> starts;
    std::vector<std::string> order;

    void note(const char *name = nullptr)
    {
        QMutexLocker lock(&mutex);
        starts.push_back(system_util::now_ms());
        if (name)
            order.push_back(name);
    }
    size_t count()
    {
        QMutexLocker lock(&mutex);
        return starts.size();
    }
};

// Short periodic tasks on a 20 ms grid, as the stream connections of a view:
// each run notes when and on which worker it ran, and sets the interval to
// the next grid point (half a step at least).
class grid_tasks
{
public:
    static constexpr uint64_t kGridMs = 20;
    struct run
    {
        uint64_t at;
        Qt::HANDLE worker;
    };

    grid_tasks(task_pool *pool, int count) : m_pool(pool)
    {
        for (int i = 0; i < count; ++i) {
            m_tasks.push_back(pool->add_task(
                [this](void *, unsigned &interval) { return on_run(interval); }, nullptr, "grid"));
        }
        for (task_handle t : m_tasks)
            pool->start_task(t, unsigned(kGridMs), 0);
    }
    ~grid_tasks()
    {
        for (task_handle t : m_tasks)
            m_pool->remove_task(t);
    }
    void stop()
    {
        for (task_handle t : m_tasks)
            m_pool->stop_task(t);
    }
    std::vector<run> runs()
    {
        QMutexLocker lock(&m_mutex);
        return m_runs;
    }
    size_t run_count()
    {
        QMutexLocker lock(&m_mutex);
        return m_runs.size();
    }
    // The workers that ran each grid step, by step.
    std::map<uint64_t, std::set<Qt::HANDLE>> workers_of_steps()
    {
        std::map<uint64_t, std::set<Qt::HANDLE>> steps;
        for (const run &r : runs())
            steps[r.at / kGridMs].insert(r.worker);
        return steps;
    }
    size_t step_count() { return workers_of_steps().size(); }

private:
    task_ret on_run(unsigned &interval)
    {
        const uint64_t now = system_util::now_ms();
        {
            QMutexLocker lock(&m_mutex);
            m_runs.push_back({now, QThread::currentThreadId()});
        }
        interval = unsigned(kGridMs - now % kGridMs);
        if (interval < kGridMs / 2)
            interval += unsigned(kGridMs);
        return TASK_CONTINUE;
    }

    task_pool *m_pool;
    std::vector<task_handle> m_tasks;
    QMutex m_mutex;
    std::vector<run> m_runs;
};

} // namespace

TEST(TaskPool, RunsAtItsIntervalFromStartToStart)
{
    task_pool *pool = new_pool();
    recorder rec;
    std::vector<uint64_t> ends; // guarded by rec.mutex
    task_handle t = pool->add_task(
        [&](void *, unsigned &) {
            rec.note();
            QThread::msleep(5);
            QMutexLocker lock(&rec.mutex);
            ends.push_back(system_util::now_ms());
            return TASK_CONTINUE;
        },
        nullptr, "every20");
    ASSERT_EQ(pool->start_task(t, 20, 0), 0);
    constexpr size_t kPeriods = 20;
    ASSERT_TRUE(test_support::wait_until([&] { return rec.count() > kPeriods; }, 5000));
    pool->stop_task(t);
    QMutexLocker lock(&rec.mutex);
    // Periods of 20 ms, measured from start to start: a next run that starts
    // before this run's end + 20 ms, which a count from the end never gives.
    // A loaded machine starts a run late often enough that neither the sum
    // of the periods nor most of them show it.
    std::vector<uint64_t> periods;
    int from_start = 0;
    for (size_t i = 1; i <= kPeriods; ++i) {
        periods.push_back(rec.starts[i] - rec.starts[i - 1]);
        if (rec.starts[i] < ends[i - 1] + 20)
            ++from_start;
    }
    std::sort(periods.begin(), periods.end());
    // And no run comes early.
    EXPECT_GE(periods[periods.size() / 2], 20u) << "median period";
    EXPECT_GE(from_start, 1) << "periods counted from the start";
}

TEST(TaskPool, CallbackChangesItsInterval)
{
    task_pool *pool = new_pool();
    recorder rec;
    task_handle t = pool->add_task(
        [&](void *, unsigned &interval) {
            rec.note();
            interval = 300;
            return TASK_CONTINUE;
        },
        nullptr, "slower");
    pool->start_task(t, 10, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return rec.count() >= 3; }, 3000));
    pool->stop_task(t);
    QMutexLocker lock(&rec.mutex);
    EXPECT_GE(rec.starts[1] - rec.starts[0], 300u);
    EXPECT_GE(rec.starts[2] - rec.starts[1], 300u);
}

TEST(TaskPool, FirstDelayAndUserPointer)
{
    task_pool *pool = new_pool();
    std::atomic<uint64_t> first{0};
    int marker = 0;
    std::atomic<void *> seen{nullptr};
    const uint64_t started = system_util::now_ms();
    task_handle t = pool->add_task(
        [&](void *user, unsigned &) {
            if (!first)
                first = system_util::now_ms();
            seen = user;
            return TASK_STOP;
        },
        &marker, "delayed");
    pool->start_task(t, 10, 300);
    ASSERT_TRUE(test_support::wait_until([&] { return first != 0; }, 3000));
    EXPECT_GE(first - started, 300u);
    EXPECT_EQ(seen.load(), &marker);
    pool->remove_task(t);
}

TEST(TaskPool, StopReturnsAfterTheRunningCallAndStopsFurtherCalls)
{
    task_pool *pool = new_pool();
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    task_handle t = pool->add_task(
        [&](void *, unsigned &) {
            inside = true;
            ++calls;
            QThread::msleep(200);
            inside = false;
            return TASK_CONTINUE;
        },
        nullptr, "long");
    pool->start_task(t, 10, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return inside.load(); }, 2000));
    pool->stop_task(t);
    EXPECT_FALSE(inside.load());
    const int after_stop = calls;
    QThread::msleep(150);
    EXPECT_EQ(calls.load(), after_stop);

    // Started again, it runs again with the same handle.
    pool->start_task(t, 10, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return calls > after_stop; }, 2000));
    pool->remove_task(t);
}

TEST(TaskPool, RemoveWhileRunningWaitsAndNeverCallsAgain)
{
    task_pool *pool = new_pool();
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    task_handle t = pool->add_task(
        [&](void *, unsigned &) {
            inside = true;
            ++calls;
            QThread::msleep(150);
            inside = false;
            return TASK_CONTINUE;
        },
        nullptr, "removed");
    pool->start_task(t, 1, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return inside.load(); }, 2000));
    pool->remove_task(t);
    EXPECT_FALSE(inside.load());
    const int after = calls;
    QThread::msleep(100);
    EXPECT_EQ(calls.load(), after);
}

TEST(TaskPool, TaskStopParksUntilStartedAgain)
{
    task_pool *pool = new_pool();
    std::atomic<int> calls{0};
    task_handle t = pool->add_task(
        [&](void *, unsigned &) {
            ++calls;
            return TASK_STOP;
        },
        nullptr, "once");
    pool->start_task(t, 10, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return calls == 1; }, 2000));
    QThread::msleep(100);
    EXPECT_EQ(calls.load(), 1);
    pool->start_task(t, 10, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return calls == 2; }, 2000));
    pool->remove_task(t);
}

TEST(TaskPool, FourRunAtOnceAndTheFifthWaits)
{
    task_pool *pool = new_pool();
    std::atomic<int> running{0}, peak{0}, done{0};
    std::vector<task_handle> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(pool->add_task(
            [&](void *, unsigned &) {
                int now = ++running;
                int p = peak;
                while (now > p && !peak.compare_exchange_weak(p, now)) {
                }
                QThread::msleep(200);
                --running;
                ++done;
                return TASK_STOP;
            },
            nullptr, "busy"));
    }
    const uint64_t start = system_util::now_ms();
    for (task_handle t : tasks)
        pool->start_task(t, 10, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return done == 5; }, 3000));
    const uint64_t took = system_util::now_ms() - start;
    EXPECT_EQ(peak.load(), 4);
    EXPECT_GE(took, 400u); // the fifth started only when one of the four ended
    for (task_handle t : tasks)
        pool->remove_task(t);
}

// Short periodic tasks that fall due together, as the stream connections of
// a view do on their 20 ms grid: one worker wakes and runs them one after
// the other, rather than every worker waking for its share of them.
TEST(TaskPool, ShortTasksDueTogetherShareOneWorkersWakeUp)
{
    task_pool *pool = new_pool();
    grid_tasks grid(pool, 8);
    // The first runs tell the pool that these tasks are short.
    ASSERT_TRUE(test_support::wait_until([&] { return grid.step_count() >= 4; }, 3000));
    const size_t first_step = grid.step_count();
    const uint64_t wakeups0 = pool->wakeups();
    ASSERT_TRUE(
        test_support::wait_until([&] { return grid.step_count() >= first_step + 30; }, 5000));
    const uint64_t wakeups = pool->wakeups() - wakeups0;
    grid.stop();
    const auto steps = grid.workers_of_steps();
    int counted = 0, one_worker = 0;
    size_t index = 0;
    for (const auto &step : steps) {
        // Skip the first steps and the last, which the stop may cut short.
        if (index++ < first_step || index == steps.size())
            continue;
        ++counted;
        if (step.second.size() == 1)
            ++one_worker;
    }
    // A run that a loaded machine holds back for a few ms counts as long and
    // calls in a second worker now and then; most steps need one.
    EXPECT_GE(one_worker, counted * 2 / 3) << one_worker << " of " << counted << " steps";
    // About one wake-up a step, not one for each task that ran in it.
    EXPECT_LE(wakeups, uint64_t(2 * counted + 4)) << "wake-ups over " << counted << " steps";
}

// A worker held back past the due time of short runs, as a loaded machine
// holds one back, runs them itself once it comes: a worker it called in would
// wake as late and find them done.
TEST(TaskPool, WorkerThatWokeLateForShortRunsCallsInNoOther)
{
    constexpr int kTasks = 8;
    constexpr int kRounds = 8;
    constexpr uint64_t kLateMs = 8;
    task_pool *pool = new_pool();
    grid_tasks grid(pool, kTasks);
    const auto wait_for_runs = [&](size_t count) {
        // Finer than wait_until's steps, so the count ends with the step.
        for (int i = 0; i < 5000 && grid.run_count() < count; ++i)
            QThread::msleep(1);
        return grid.run_count() >= count;
    };
    // The first runs tell the pool that these tasks are short.
    ASSERT_TRUE(wait_for_runs(4 * kTasks));
    uint64_t wakeups = 0;
    int alone = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Between the steps, once this step's runs are over (or soon after).
        while (system_util::now_ms() % grid_tasks::kGridMs < grid_tasks::kGridMs / 4)
            QThread::msleep(1);
        const size_t runs0 = grid.run_count();
        const uint64_t wakeups0 = pool->wakeups();
        {
            // No worker comes back from its wait while the lock is held for
            // writing: the next step's keeper comes kLateMs late.
            QWriteLocker hold(&task_wake_lock());
            const uint64_t now = system_util::now_ms();
            const uint64_t next = now - now % grid_tasks::kGridMs + grid_tasks::kGridMs;
            QThread::msleep(unsigned(next + kLateMs - now));
        }
        // The late step, and the next one, which comes on time.
        ASSERT_TRUE(wait_for_runs(runs0 + 2 * kTasks)) << "round " << round;
        wakeups += pool->wakeups() - wakeups0;
        const std::vector<grid_tasks::run> runs = grid.runs();
        std::set<Qt::HANDLE> workers;
        for (size_t i = runs0; i < runs0 + kTasks; ++i)
            workers.insert(runs[i].worker);
        if (workers.size() == 1)
            ++alone;
    }
    // One wake-up for each of the two steps; a run held back for a few ms on
    // a loaded machine counts as long and calls in a second worker now and
    // then. Calling in workers for the late step took five or more.
    EXPECT_LE(wakeups, uint64_t(kRounds * 5 / 2)) << "wake-ups over " << kRounds << " rounds";
    EXPECT_GE(alone, kRounds * 3 / 4) << alone << " of " << kRounds << " late steps on one worker";
}

// Long runs that fall due together still spread over the four workers: a
// run that took long calls another worker for what comes due meanwhile.
TEST(TaskPool, LongPeriodicRunsStillRunFourAtOnce)
{
    task_pool *pool = new_pool();
    std::atomic<int> running{0}, later_peak{0};
    std::vector<std::atomic<int>> runs(5);
    std::vector<task_handle> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(pool->add_task(
            [&, i](void *, unsigned &) {
                const int now = ++running;
                // From the third run of a task on, its starts come from the
                // table alone, not from start_task's wake-ups.
                if (++runs[size_t(i)] >= 3) {
                    int p = later_peak;
                    while (now > p && !later_peak.compare_exchange_weak(p, now)) {
                    }
                }
                QThread::msleep(30);
                --running;
                return TASK_CONTINUE;
            },
            nullptr, "long"));
    }
    for (task_handle t : tasks)
        pool->start_task(t, 20, 0);
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            return std::all_of(runs.begin(), runs.end(),
                               [](const std::atomic<int> &r) { return r.load() >= 8; });
        },
        10000));
    for (task_handle t : tasks)
        pool->remove_task(t);
    EXPECT_EQ(later_peak.load(), 4);
}

TEST(TaskPool, NameIsCutTo31Characters)
{
    task_pool *pool = new_pool();
    const char *name = "0123456789012345678901234567890123456789";
    task_handle t = pool->add_task([](void *, unsigned &) { return TASK_STOP; }, nullptr, name);
    EXPECT_EQ(std::string(task_pool::task_name(t)), std::string(name, 31));
    pool->remove_task(t);
}

TEST(TaskPool, NullHandlesAreRefused)
{
    task_pool *pool = new_pool();
    EXPECT_EQ(pool->start_task(nullptr, 10, 0), -1);
    pool->stop_task(nullptr);
    pool->remove_task(nullptr);
}

TEST(TaskPool, NoWakeUpIsLostUnderManyRestarts)
{
    // Many short restarts of parked tasks race the workers' sleeps; every
    // start must lead to a call soon.
    task_pool *pool = new_pool();
    std::atomic<int> calls{0};
    task_handle t = pool->add_task(
        [&](void *, unsigned &) {
            ++calls;
            return TASK_STOP;
        },
        nullptr, "restarted");
    for (int i = 1; i <= 300; ++i) {
        pool->start_task(t, 10, 0);
        ASSERT_TRUE(test_support::wait_until([&] { return calls >= i; }, 1000)) << i;
    }
    pool->remove_task(t);
}

struct wake_row
{
    const char *name;
    std::vector<unsigned> intervals; // of the tasks started together
};

class TaskPoolWakeups : public testing::TestWithParam<wake_row>
{
};

TEST_P(TaskPoolWakeups, IdleWorkersWakeOnceForEachRun)
{
    // Each due time has one worker sleeping for it; the others sleep until
    // woken, so no worker wakes to find nothing to do, and the worker that
    // takes a run does not wake another to watch what follows.
    task_pool *pool = new_pool();
    std::atomic<int> calls{0};
    std::vector<task_handle> tasks;
    for (unsigned interval : GetParam().intervals) {
        tasks.push_back(pool->add_task(
            [&](void *, unsigned &) {
                ++calls;
                return TASK_CONTINUE;
            },
            nullptr, "counted"));
        ASSERT_EQ(pool->start_task(tasks.back(), interval, 0), 0);
    }
    ASSERT_TRUE(test_support::wait_until([&] { return calls >= 6; }, 3000));
    const long wakeups0 = long(pool->wakeups());
    const int calls0 = calls;
    ASSERT_TRUE(test_support::wait_until([&] { return calls >= calls0 + 40; }, 10000));
    const long wakeups = long(pool->wakeups()) - wakeups0;
    const int runs = calls - calls0;
    for (task_handle t : tasks)
        pool->remove_task(t);
    // A few more for the start and the end of the count, and for a second
    // worker that a run held back on a loaded machine calls in (the old way
    // took four wake-ups a run, a hand-over of the watch two).
    EXPECT_LE(wakeups, runs + runs / 4 + 4) << runs << " runs";
}

INSTANTIATE_TEST_SUITE_P(Rows, TaskPoolWakeups,
                         testing::Values(wake_row{"OneTask", {25}},
                                         // The program's idle pair: the parent
                                         // monitor and the watchdog, faster.
                                         wake_row{"FrequentAndRare", {20, 150}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TaskPool, TaskComesDueWhileAnotherRunsLongAndStillRuns)
{
    // The worker that takes a long run leaves the next due time to another.
    task_pool *pool = new_pool();
    std::atomic<int> quick_calls{0};
    std::atomic<bool> long_started{false}, long_saw_quick{false};
    task_handle quick = pool->add_task(
        [&](void *, unsigned &) {
            ++quick_calls;
            return TASK_CONTINUE;
        },
        nullptr, "quick");
    task_handle slow = pool->add_task(
        [&](void *, unsigned &) {
            long_started = true;
            const int from = quick_calls;
            long_saw_quick =
                test_support::wait_until([&] { return quick_calls >= from + 5; }, 5000);
            return TASK_STOP;
        },
        nullptr, "slow");
    ASSERT_EQ(pool->start_task(quick, 20, 0), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return quick_calls >= 2; }, 3000));
    ASSERT_EQ(pool->start_task(slow, 1000, 0), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return long_started.load(); }, 3000));
    pool->stop_task(slow); // returns once its run ended
    EXPECT_TRUE(long_saw_quick);
    pool->remove_task(quick);
    pool->remove_task(slow);
}
