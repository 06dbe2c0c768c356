// Two threads that share one value, ordered by one of Qt's locks (or by
// nothing, "race"): what ThreadSanitizer reports of them tells whether it sees
// that lock. Built only in a thread-sanitized build.
//   tsan_qt_locks_probe
//   mutex|recursive|rwlock|semaphore|condition|thread|queued|deleted|pooled|race
#include <QCoreApplication>
#include <QMutex>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr int kRounds = 2000;
long g_value = 0; // the shared value, written by both threads

// Both threads run `step` kRounds times at once.
void side_by_side(const std::function<void()> &step)
{
    auto run = [&] {
        for (int i = 0; i < kRounds; ++i)
            step();
    };
    std::thread other(run);
    run();
    other.join();
}

int mutex()
{
    QMutex m;
    side_by_side([&] {
        QMutexLocker lock(&m);
        ++g_value;
    });
    return g_value == 2 * kRounds ? 0 : 1;
}

int recursive()
{
    QRecursiveMutex m;
    side_by_side([&] {
        QMutexLocker outer(&m);
        QMutexLocker inner(&m);
        ++g_value;
    });
    return g_value == 2 * kRounds ? 0 : 1;
}

int rwlock()
{
    QReadWriteLock l;
    bool never_seen = false; // written by neither thread: both only read
    side_by_side([&] {
        {
            QWriteLocker w(&l);
            ++g_value;
        }
        QReadLocker r(&l);
        if (g_value <= 0)
            never_seen = true;
    });
    return g_value == 2 * kRounds && !never_seen ? 0 : 1;
}

// One thread hands the value over to the other through a semaphore.
int semaphore()
{
    QSemaphore filled, emptied(1);
    std::thread consumer([&] {
        for (int i = 0; i < kRounds; ++i) {
            filled.acquire();
            --g_value;
            emptied.release();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        emptied.acquire();
        g_value += 2;
        filled.release();
    }
    consumer.join();
    return g_value == kRounds ? 0 : 1;
}

// The same hand-over through a mutex and a wait condition.
int condition()
{
    QMutex m;
    QWaitCondition changed;
    bool full = false;
    std::thread consumer([&] {
        for (int i = 0; i < kRounds; ++i) {
            QMutexLocker lock(&m);
            while (!full)
                changed.wait(&m);
            --g_value;
            full = false;
            changed.wakeAll();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        QMutexLocker lock(&m);
        while (full)
            changed.wait(&m);
        g_value += 2;
        full = true;
        changed.wakeAll();
    }
    consumer.join();
    return g_value == kRounds ? 0 : 1;
}

// A QThread's work, taken over once wait() saw it end.
class writer : public QThread
{
    void run() override
    {
        for (int i = 0; i < kRounds; ++i)
            ++g_value;
    }
};

int thread()
{
    for (int i = 0; i < 4; ++i) {
        writer w;
        w.start();
        // wait() after the end: Qt answers from its own flag then (a wait
        // that blocks is ordered through the C library's condition).
        while (!w.isFinished())
            QThread::msleep(5);
        if (!w.wait())
            return 1;
        g_value -= kRounds;
    }
    return g_value == 0 ? 0 : 1;
}

// A functor queued to an object of another thread's event loop.
int queued()
{
    QThread loop;
    loop.start();
    auto *target = new QObject;
    target->moveToThread(&loop);
    QSemaphore done;
    for (int i = 0; i < 50; ++i) {
        ++g_value;
        QMetaObject::invokeMethod(
            target,
            [&] {
                ++g_value;
                done.release();
            },
            Qt::QueuedConnection);
        done.acquire();
    }
    target->deleteLater();
    loop.quit();
    loop.wait();
    return g_value == 100 ? 0 : 1;
}

// An object its thread used last, handed to the main thread to be deleted
// there when the thread ends, its QThread with it.
class handed : public QObject
{
public:
    ~handed() override { g_value -= m_value; }
    long m_value = 0;
};

int deleted()
{
    auto *worker = new QThread;
    auto *object = new handed;
    object->moveToThread(worker);
    QObject::connect(
        worker, &QThread::finished, object,
        [worker, object] {
            for (int i = 0; i < kRounds; ++i)
                ++object->m_value;
            worker->deleteLater();
            object->moveToThread(QCoreApplication::instance()->thread());
            object->deleteLater();
        },
        Qt::DirectConnection);
    QObject::connect(object, &QObject::destroyed, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    g_value = kRounds;
    worker->start();
    worker->quit();
    QCoreApplication::exec();
    return g_value == 0 ? 0 : 1;
}

// Tasks handed to a thread of a QThreadPool, as a QRunnable and as a
// function; each tells its end back through an atomic of its own, which
// ThreadSanitizer sees.
class pooled_task : public QRunnable
{
public:
    explicit pooled_task(std::atomic<int> *done) : m_done(done) {}
    void run() override
    {
        ++g_value;
        m_done->fetch_add(1, std::memory_order_release);
    }

private:
    std::atomic<int> *m_done;
};

int pooled()
{
    QThreadPool pool;
    pool.setMaxThreadCount(1); // one thread for every task: only the hand-over orders them
    std::atomic<int> done{0};
    const auto waitFor = [&](int n) {
        while (done.load(std::memory_order_acquire) < n)
            std::this_thread::yield();
    };
    for (int i = 0; i < 50; ++i) {
        ++g_value;
        pool.start(new pooled_task(&done));
        waitFor(2 * i + 1);
        ++g_value;
        pool.start([&] {
            ++g_value;
            done.fetch_add(1, std::memory_order_release);
        });
        waitFor(2 * i + 2);
    }
    pool.waitForDone();
    return g_value == 200 ? 0 : 1;
}

// No order at all: a real race, which must still be reported.
int race()
{
    side_by_side([] { ++g_value; });
    return 0;
}

struct mode
{
    const char *name;
    int (*run)();
};

const mode kModes[] = {{"mutex", &mutex},         {"recursive", &recursive},
                       {"rwlock", &rwlock},       {"semaphore", &semaphore},
                       {"condition", &condition}, {"thread", &thread},
                       {"queued", &queued},       {"deleted", &deleted},
                       {"pooled", &pooled},       {"race", &race}};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const mode &m : kModes) {
        if (argc == 2 && std::strcmp(argv[1], m.name) == 0)
            return m.run();
    }
    std::fprintf(stderr,
                 "usage: tsan_qt_locks_probe "
                 "mutex|recursive|rwlock|semaphore|condition|thread|queued|deleted|pooled|race\n");
    return 2;
}
