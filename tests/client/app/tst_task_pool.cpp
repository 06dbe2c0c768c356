#include <client/common/system_util.h>
#include <client/common/task_pool.h>

#include <support/test_support.h>

#include <QDir>
#include <QFile>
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

// How often the pool's workers went to sleep so far (and so were woken
// again): the voluntary context switches of the threads named after them.
uint64_t worker_sleeps()
{
    uint64_t sum = 0;
    QDir tasks("/proc/self/task");
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("task_thread"))
            continue;
        QFile status(tasks.filePath(tid + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                sum += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
        }
    }
    return sum;
}

} // namespace

TEST(TaskPool, RunsAtItsIntervalFromStartToStart)
{
    task_pool *pool = new_pool();
    recorder rec;
    task_handle t = pool->add_task(
        [&](void *, unsigned &) {
            rec.note();
            QThread::msleep(5);
            return TASK_CONTINUE;
        },
        nullptr, "every20");
    ASSERT_EQ(pool->start_task(t, 20, 0), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return rec.count() >= 11; }, 3000));
    pool->stop_task(t);
    QMutexLocker lock(&rec.mutex);
    // Ten periods of 20 ms, measured from start to start (not 25 ms).
    const uint64_t span = rec.starts[10] - rec.starts[0];
    EXPECT_GE(span, 200u);
    EXPECT_LT(span, 240u);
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
    constexpr int kTasks = 8;
    constexpr uint64_t kGridMs = 20;
    QMutex mutex;
    std::map<uint64_t, std::set<Qt::HANDLE>> threads_of_step; // grid step -> workers
    std::vector<task_handle> tasks;
    for (int i = 0; i < kTasks; ++i) {
        tasks.push_back(pool->add_task(
            [&](void *, unsigned &interval) {
                const uint64_t now = system_util::now_ms();
                {
                    QMutexLocker lock(&mutex);
                    threads_of_step[now / kGridMs].insert(QThread::currentThreadId());
                }
                // The next grid point, but half a step at least.
                interval = unsigned(kGridMs - now % kGridMs);
                if (interval < kGridMs / 2)
                    interval += unsigned(kGridMs);
                return TASK_CONTINUE;
            },
            nullptr, "grid"));
    }
    for (task_handle t : tasks)
        pool->start_task(t, 20, 0);
    // The first runs tell the pool that these tasks are short.
    const auto steps = [&] {
        QMutexLocker lock(&mutex);
        return threads_of_step.size();
    };
    ASSERT_TRUE(test_support::wait_until([&] { return steps() >= 4; }, 3000));
    const size_t first_step = steps();
    const uint64_t sleeps0 = worker_sleeps();
    ASSERT_TRUE(test_support::wait_until([&] { return steps() >= first_step + 30; }, 5000));
    const uint64_t sleeps = worker_sleeps() - sleeps0;
    for (task_handle t : tasks)
        pool->stop_task(t);
    QMutexLocker lock(&mutex);
    int counted = 0, one_worker = 0;
    size_t index = 0;
    for (const auto &step : threads_of_step) {
        // Skip the first steps and the last, which the stop may cut short.
        if (index++ < first_step || index == threads_of_step.size())
            continue;
        ++counted;
        if (step.second.size() == 1)
            ++one_worker;
    }
    // A loaded machine may hold a worker back long enough that another is
    // called in now and then; most steps need one.
    EXPECT_GE(one_worker, counted * 2 / 3) << one_worker << " of " << counted << " steps";
    // About one wake-up a step, not one for each task that ran in it.
    EXPECT_LE(sleeps, uint64_t(2 * counted + 4)) << "wake-ups over " << counted << " steps";
    for (task_handle t : tasks)
        pool->remove_task(t);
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
    const long wakeups0 = long(worker_sleeps());
    const int calls0 = calls;
    ASSERT_TRUE(test_support::wait_until([&] { return calls >= calls0 + 40; }, 10000));
    const long wakeups = long(worker_sleeps()) - wakeups0;
    const int runs = calls - calls0;
    for (task_handle t : tasks)
        pool->remove_task(t);
    // A few more for the start and the end of the count, and for a worker
    // that waits for the pool's lock while another holds it (the old way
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
