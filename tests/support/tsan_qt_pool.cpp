// ThreadSanitizer's view of Qt's thread pool (part of the library of
// tsan_qt_locks.cpp): QThreadPool::start() (QtConcurrent::run() too) hands
// the runnable to a pool thread through the pool's queue under Qt's own lock,
// so ThreadSanitizer sees no order between what the caller did before and
// what the runnable does.
// The runnable handed over is wrapped in one of our own: the caller releases
// the wrapper, the pool thread acquires it before it runs the caller's
// runnable. A wrapped runnable cannot be taken back from the queue by
// pointer (QThreadPool::tryTake(), or QFuture::waitForFinished() running a
// queued task itself): the caller then waits for a pool thread instead.
#include <QRunnable>
#include <QThreadPool>

#include "tsan_qt_next.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using tsan_qt::next;

class ordered_runnable : public QRunnable
{
public:
    explicit ordered_runnable(QRunnable *inner) : m_inner(inner)
    {
        setAutoDelete(true);
        __tsan_release(this);
    }
    ~ordered_runnable() override
    {
        // Never run (the pool was cleared): the pool would have deleted the
        // caller's runnable in its place.
        if (m_inner && m_inner->autoDelete())
            delete m_inner;
    }
    // Gives the caller's runnable back, not run.
    void giveBack() { m_inner = nullptr; }
    void run() override
    {
        __tsan_acquire(this);
        QRunnable *inner = m_inner;
        m_inner = nullptr;
        inner->run();
        if (inner->autoDelete())
            delete inner;
    }

private:
    QRunnable *m_inner;
};

class ordered_function : public QRunnable
{
public:
    explicit ordered_function(std::function<void()> f) : m_f(std::move(f))
    {
        setAutoDelete(true);
        __tsan_release(this);
    }
    void run() override
    {
        __tsan_acquire(this);
        m_f();
    }

private:
    std::function<void()> m_f;
};

bool annotated()
{
    return __tsan_acquire && __tsan_release;
}

} // namespace

void QThreadPool::start(QRunnable *runnable, int priority)
{
    static const auto real =
        next<void (*)(QThreadPool *, QRunnable *, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (!runnable || !annotated())
        return real(this, runnable, priority);
    real(this, new ordered_runnable(runnable), priority);
}

bool QThreadPool::tryStart(QRunnable *runnable)
{
    static const auto real =
        next<bool (*)(QThreadPool *, QRunnable *)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!runnable || !annotated())
        return real(this, runnable);
    auto *wrapper = new ordered_runnable(runnable);
    if (real(this, wrapper))
        return true;
    // Not taken: the caller keeps its runnable.
    wrapper->giveBack();
    delete wrapper;
    return false;
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto real =
        next<void (*)(QThreadPool *, QRunnable *, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (!functionToRun)
        return;
    if (!annotated()) {
        real(this, QRunnable::create(std::move(functionToRun)), priority);
        return;
    }
    real(this, new ordered_function(std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    static const auto real =
        next<bool (*)(QThreadPool *, QRunnable *)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!functionToRun)
        return false;
    QRunnable *runnable = annotated() ? new ordered_function(std::move(functionToRun))
                                      : QRunnable::create(std::move(functionToRun));
    if (real(this, runnable))
        return true;
    delete runnable;
    return false;
}
