#include <client/common/system_util.h>
#include <client/common/task_pool.h>

#include <support/test_support.h>

#include <QDir>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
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

namespace {

// Voluntary context switches (each a sleep that ended in a wake-up) of this
// process's pool workers, the threads named "task_thread N".
long worker_wakeups()
{
    long total = 0;
    for (const QString &tid :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = "/proc/self/task/" + tid;
        if (!test_support::read_file(dir + "/comm").startsWith("task_thread"))
            continue;
        const QByteArray status = test_support::read_file(dir + "/status");
        const int at = status.indexOf("\nvoluntary_ctxt_switches:");
        if (at >= 0)
            total += status.mid(at + 26, status.indexOf('\n', at + 1) - at - 26).trimmed().toLong();
    }
    return total;
}

} // namespace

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
    const long wakeups0 = worker_wakeups();
    const int calls0 = calls;
    ASSERT_TRUE(test_support::wait_until([&] { return calls >= calls0 + 40; }, 10000));
    const long wakeups = worker_wakeups() - wakeups0;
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
