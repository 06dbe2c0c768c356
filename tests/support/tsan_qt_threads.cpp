// ThreadSanitizer's view of a QThread's end (part of the library of
// tsan_qt_locks.cpp): Qt 5 runs its threads detached and tells wait() that
// one has finished through its own mutex, so ThreadSanitizer sees nothing
// order what the thread did before it ended with what the waiter does after
// wait() returned (deleting the objects the thread used, most often).
// The thread releases its QThread's address when it emits finished(), after
// run() has returned; a wait() that saw the end acquires it.
#include <QThread>
#include <QVariant>

#include "tsan_qt_unchecked.h"

#include "tsan_qt_next.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using tsan_qt::next;

constexpr const char *kWatched = "_lumi_tsan_end_released";

} // namespace

void QThread::start(QThread::Priority priority)
{
    static const auto real =
        next<void (*)(QThread *, QThread::Priority)>("_ZN7QThread5startENS_8PriorityE");
    if (__tsan_release && !property(kWatched).isValid()) {
        setProperty(kWatched, true);
        QThread *self = this;
        // Direct: the slot runs on the ending thread itself, inside Qt's end
        // of the thread, before wait() can return. Unchecked: whichever thread
        // deletes the QThread frees the slot object.
        tsan_qt::unchecked_scope unchecked;
        connect(
            this, &QThread::finished, this, [self] { __tsan_release(self); }, Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real =
        next<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended && __tsan_acquire)
        __tsan_acquire(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = next<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended && __tsan_acquire)
        __tsan_acquire(this);
    return ended;
}
