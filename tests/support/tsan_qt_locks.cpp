// Lock annotations for ThreadSanitizer around Qt 5's locks, loaded in front
// of Qt (LD_PRELOAD) into the programs of a thread-sanitized build.
//
// QMutex, QReadWriteLock, QSemaphore and QWaitCondition lock and wake through
// futexes inside the uninstrumented Qt library, so ThreadSanitizer sees no
// order between the threads that use them and reports every access they
// guard. Each exported entry point is defined here under Qt's own symbol: it
// tells ThreadSanitizer what the call does (the annotations Qt 6 carries
// itself) and calls Qt's function, found behind this library.
//
// What stays unseen: QBasicMutex's inline fast path (an atomic exchange in
// the caller's code, which ThreadSanitizer does see as an atomic on the
// mutex's address), Qt's calls to its own locks inside the library, which
// bind to Qt's definitions and never come here, and its plugins' calls, which
// come here but are not annotated.
//
// The annotation functions are weak: a program without ThreadSanitizer that
// inherits the preload (a peer the tests start) finds none of them, and every
// wrapper then only forwards.
#include "tsan_qt_next.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void __tsan_mutex_create(void *addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_pre_lock(void *addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_lock(void *addr, unsigned flags, int recursion) __attribute__((weak));
int __tsan_mutex_pre_unlock(void *addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_unlock(void *addr, unsigned flags) __attribute__((weak));
}

namespace {

// The flags of <sanitizer/tsan_interface.h>, kept here so that the library
// builds without the sanitizer's headers.
constexpr unsigned kLinkerInit = 1u << 0;
constexpr unsigned kWriteReentrant = 1u << 1;
constexpr unsigned kReadReentrant = 1u << 2;
constexpr unsigned kReadLock = 1u << 3;
constexpr unsigned kTryLock = 1u << 4;
constexpr unsigned kTryLockFailed = 1u << 5;
constexpr unsigned kRecursiveLock = 1u << 6;
constexpr unsigned kRecursiveUnlock = 1u << 7;

// A lock's making tells ThreadSanitizer only its kind, without an access to
// its memory: a lock made by one thread and first taken by another is often
// ordered only inside Qt (a global static of Qt's), which it cannot see. Its
// end is not annotated for the same reason; ThreadSanitizer forgets a lock
// when its memory is freed.
constexpr unsigned kCreated = kLinkerInit;

// Whether a call comes from Qt's own code: its libraries and its plugins.
// Their calls to each other's locks (Qt Network, Qt D-Bus or a bearer plugin
// locking a mutex of Qt Core) guard objects that Qt hands over inside itself,
// unseen; annotating those locks alone would report their making and their
// first lock as a race, or an unlock of a lock taken inside Qt as an unlock
// of an unlocked one. Plugins are loaded late, so each call site is looked
// up when it is first seen and its verdict kept (lock-free: these atomics are
// not instrumented, and a lock here would order threads for ThreadSanitizer).
bool qt_code(const void *at)
{
    Dl_info info;
    if (!dladdr(at, &info) || !info.dli_fname)
        return false;
    return std::strstr(info.dli_fname, "/libQt5") || std::strstr(info.dli_fname, "/qt5/plugins/");
}

constexpr size_t kSites = size_t(1) << 14;
std::atomic<uintptr_t> g_site[kSites];
std::atomic<uint8_t> g_verdict[kSites]; // 0 not yet known, 1 Qt, 2 not Qt

bool called_from_qt(const void *caller)
{
    const auto at = reinterpret_cast<uintptr_t>(caller);
    size_t slot = (at * 0x9E3779B97F4A7C15ull) >> 50;
    for (size_t probe = 0; probe < 64; ++probe, slot = (slot + 1) % kSites) {
        uintptr_t seen = g_site[slot].load(std::memory_order_acquire);
        if (seen == at) {
            const uint8_t v = g_verdict[slot].load(std::memory_order_acquire);
            if (v)
                return v == 1;
            break;
        }
        if (seen != 0)
            continue;
        const bool qt = qt_code(caller);
        if (g_site[slot].compare_exchange_strong(seen, at, std::memory_order_acq_rel) ||
            seen == at) {
            g_verdict[slot].store(qt ? 1 : 2, std::memory_order_release);
            return qt;
        }
    }
    return qt_code(caller);
}

// Whether the wrapper running on this thread was called from Qt itself.
thread_local bool t_from_qt = false;

class from_caller
{
public:
    explicit from_caller(const void *caller) : m_was(t_from_qt)
    {
        t_from_qt = called_from_qt(caller);
    }
    ~from_caller() { t_from_qt = m_was; }

private:
    bool m_was;
};

bool annotating()
{
    return __tsan_mutex_pre_lock != nullptr && !t_from_qt;
}

using tsan_qt::next;

#define QT_NEXT(type, symbol) static const auto real = next<type>(symbol)

// QDeadlineTimer's layout: passed on by value exactly as the caller gave it.
struct deadline
{
    int64_t t1;
    unsigned t2;
    unsigned type;
};

// Locks a thread holds, each with how often: plain arrays, since the
// preload must not allocate inside a lock call.
template <int N>
struct held_set
{
    struct entry
    {
        void *lock;
        int count;
    };
    entry slots[N];

    void add(void *l)
    {
        entry *free_slot = nullptr;
        for (entry &h : slots) {
            if (h.lock == l) {
                ++h.count;
                return;
            }
            if (!h.lock && !free_slot)
                free_slot = &h;
        }
        if (free_slot)
            *free_slot = {l, 1};
    }
    bool contains(const void *l) const
    {
        for (const entry &h : slots)
            if (h.lock == l)
                return true;
        return false;
    }
    // Forgets one holding of l; false when l was not held.
    bool take(const void *l)
    {
        for (entry &h : slots) {
            if (h.lock == l) {
                if (--h.count == 0)
                    h.lock = nullptr;
                return true;
            }
        }
        return false;
    }
};

// The locks this thread holds with their locking annotated: an unlock is
// annotated exactly when its lock was. The caller is told by the return
// address, and a function of Qt's that ends in an unlock jumps to it (a tail
// call), leaving its own caller's address, ours, for a lock Qt took unseen.
thread_local held_set<64> t_held;

void lock(void *m, unsigned flags)
{
    if (annotating())
        __tsan_mutex_pre_lock(m, flags);
}

void locked(void *m, unsigned flags)
{
    if (!annotating())
        return;
    __tsan_mutex_post_lock(m, flags, 0);
    if (!(flags & kTryLockFailed))
        t_held.add(m);
}

// Whether the unlock is annotated: the lock's was.
bool unlock(void *m, unsigned flags)
{
    if (!__tsan_mutex_pre_unlock || !t_held.contains(m))
        return false;
    __tsan_mutex_pre_unlock(m, flags);
    return true;
}

void unlocked(void *m, unsigned flags, bool annotated)
{
    if (!annotated)
        return;
    t_held.take(m);
    __tsan_mutex_post_unlock(m, flags);
}

// The read locks this thread holds, so that an unlock knows which kind it
// ends (a recursive lock's state does not say).
thread_local held_set<32> t_reads;

// The kind of lock a wait on a read-write lock gives up and takes back.
unsigned wait_flags(void *l)
{
    return t_reads.contains(l) ? kReadLock : 0;
}

// A condition wait gives the lock up and takes it back inside Qt. A write
// lock or a mutex is given up whole however often this thread holds it; a
// read lock once (ThreadSanitizer counts no recursion of those).
// Its answer is negative when the lock's locking was not annotated.
int release_for_wait(void *m, unsigned flags)
{
    if (!annotating() || !t_held.contains(m))
        return -1;
    const unsigned whole = flags & kReadLock ? 0 : kRecursiveUnlock;
    const int recursion = __tsan_mutex_pre_unlock(m, flags | whole);
    __tsan_mutex_post_unlock(m, flags);
    return recursion;
}

void retake_after_wait(void *m, unsigned flags, int recursion)
{
    if (recursion < 0)
        return;
    const unsigned whole = flags & kReadLock ? 0 : kRecursiveLock;
    __tsan_mutex_pre_lock(m, flags);
    __tsan_mutex_post_lock(m, flags | whole, recursion);
}

} // namespace

extern "C" {

// QMutex::QMutex(QMutex::RecursionMode)
void _ZN6QMutexC1ENS_13RecursionModeE(void *self, int mode)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *, int), "_ZN6QMutexC1ENS_13RecursionModeE");
    real(self, mode);
    if (annotating())
        __tsan_mutex_create(self, kCreated | (mode ? kWriteReentrant : 0));
}
void _ZN6QMutexC2ENS_13RecursionModeE(void *self, int mode)
    __attribute__((alias("_ZN6QMutexC1ENS_13RecursionModeE")));

// QRecursiveMutex::QRecursiveMutex()
void _ZN15QRecursiveMutexC1Ev(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN15QRecursiveMutexC1Ev");
    real(self);
    if (annotating())
        __tsan_mutex_create(self, kCreated | kWriteReentrant);
}
void _ZN15QRecursiveMutexC2Ev(void *self) __attribute__((alias("_ZN15QRecursiveMutexC1Ev")));

// QMutex::lock(); QMutexLocker and QRecursiveMutex lock through it too.
void _ZN6QMutex4lockEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN6QMutex4lockEv");
    lock(self, 0);
    real(self);
    locked(self, 0);
}

// QMutex::tryLock(int)
bool _ZN6QMutex7tryLockEi(void *self, int timeout)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, int), "_ZN6QMutex7tryLockEi");
    lock(self, kTryLock);
    const bool ok = real(self, timeout);
    locked(self, kTryLock | (ok ? 0 : kTryLockFailed));
    return ok;
}

// QMutex::unlock()
void _ZN6QMutex6unlockEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN6QMutex6unlockEv");
    const bool annotated = unlock(self, 0);
    real(self);
    unlocked(self, 0, annotated);
}

// QBasicMutex's slow paths, reached from its inline lock() and unlock()
// when the mutex is contended. The inline fast path is not annotated as a
// lock, so these only hand the order over: the unlocking thread releases
// the mutex's address, the thread woken acquires it.
// QBasicMutex::lockInternal()
void _ZN11QBasicMutex12lockInternalEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN11QBasicMutex12lockInternalEv");
    real(self);
    if (annotating())
        __tsan_acquire(self);
}

// QBasicMutex::lockInternal(int)
bool _ZN11QBasicMutex12lockInternalEi(void *self, int timeout)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, int), "_ZN11QBasicMutex12lockInternalEi");
    const bool ok = real(self, timeout);
    if (ok && annotating())
        __tsan_acquire(self);
    return ok;
}

// QBasicMutex::unlockInternal()
void _ZN11QBasicMutex14unlockInternalEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN11QBasicMutex14unlockInternalEv");
    if (annotating())
        __tsan_release(self);
    real(self);
}

// QReadWriteLock::QReadWriteLock(QReadWriteLock::RecursionMode)
void _ZN14QReadWriteLockC1ENS_13RecursionModeE(void *self, int mode)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *, int), "_ZN14QReadWriteLockC1ENS_13RecursionModeE");
    real(self, mode);
    if (annotating())
        __tsan_mutex_create(self, kCreated | (mode ? kWriteReentrant | kReadReentrant : 0));
}
void _ZN14QReadWriteLockC2ENS_13RecursionModeE(void *self, int mode)
    __attribute__((alias("_ZN14QReadWriteLockC1ENS_13RecursionModeE")));

// QReadWriteLock::lockForRead()
void _ZN14QReadWriteLock11lockForReadEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN14QReadWriteLock11lockForReadEv");
    lock(self, kReadLock);
    real(self);
    t_reads.add(self);
    locked(self, kReadLock);
}

// QReadWriteLock::tryLockForRead()
bool _ZN14QReadWriteLock14tryLockForReadEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *), "_ZN14QReadWriteLock14tryLockForReadEv");
    lock(self, kReadLock | kTryLock);
    const bool ok = real(self);
    if (ok)
        t_reads.add(self);
    locked(self, kReadLock | kTryLock | (ok ? 0 : kTryLockFailed));
    return ok;
}

// QReadWriteLock::tryLockForRead(int)
bool _ZN14QReadWriteLock14tryLockForReadEi(void *self, int timeout)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, int), "_ZN14QReadWriteLock14tryLockForReadEi");
    lock(self, kReadLock | kTryLock);
    const bool ok = real(self, timeout);
    if (ok)
        t_reads.add(self);
    locked(self, kReadLock | kTryLock | (ok ? 0 : kTryLockFailed));
    return ok;
}

// QReadWriteLock::lockForWrite()
void _ZN14QReadWriteLock12lockForWriteEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN14QReadWriteLock12lockForWriteEv");
    lock(self, 0);
    real(self);
    locked(self, 0);
}

// QReadWriteLock::tryLockForWrite()
bool _ZN14QReadWriteLock15tryLockForWriteEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *), "_ZN14QReadWriteLock15tryLockForWriteEv");
    lock(self, kTryLock);
    const bool ok = real(self);
    locked(self, kTryLock | (ok ? 0 : kTryLockFailed));
    return ok;
}

// QReadWriteLock::tryLockForWrite(int)
bool _ZN14QReadWriteLock15tryLockForWriteEi(void *self, int timeout)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, int), "_ZN14QReadWriteLock15tryLockForWriteEi");
    lock(self, kTryLock);
    const bool ok = real(self, timeout);
    locked(self, kTryLock | (ok ? 0 : kTryLockFailed));
    return ok;
}

// QReadWriteLock::unlock()
void _ZN14QReadWriteLock6unlockEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN14QReadWriteLock6unlockEv");
    const unsigned flags = t_reads.take(self) ? kReadLock : 0;
    const bool annotated = unlock(self, flags);
    real(self);
    unlocked(self, flags, annotated);
}

// QSemaphore: a release hands the order to the thread whose acquire takes
// what it released.
// QSemaphore::acquire(int)
void _ZN10QSemaphore7acquireEi(void *self, int n)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *, int), "_ZN10QSemaphore7acquireEi");
    real(self, n);
    if (annotating())
        __tsan_acquire(self);
}

// QSemaphore::tryAcquire(int)
bool _ZN10QSemaphore10tryAcquireEi(void *self, int n)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, int), "_ZN10QSemaphore10tryAcquireEi");
    const bool ok = real(self, n);
    if (ok && annotating())
        __tsan_acquire(self);
    return ok;
}

// QSemaphore::tryAcquire(int, int)
bool _ZN10QSemaphore10tryAcquireEii(void *self, int n, int timeout)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, int, int), "_ZN10QSemaphore10tryAcquireEii");
    const bool ok = real(self, n, timeout);
    if (ok && annotating())
        __tsan_acquire(self);
    return ok;
}

// QSemaphore::release(int)
void _ZN10QSemaphore7releaseEi(void *self, int n)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *, int), "_ZN10QSemaphore7releaseEi");
    if (annotating())
        __tsan_release(self);
    real(self, n);
}

// QWaitCondition: the waiting thread gives its lock up inside Qt and has it
// again when the wait returns; a wake orders what the waker did before it
// with what the woken thread does after.
// QWaitCondition::wait(QMutex*, QDeadlineTimer)
bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void *self, void *m, deadline d)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, void *, deadline),
            "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    const int recursion = release_for_wait(m, 0);
    const bool woken = real(self, m, d);
    retake_after_wait(m, 0, recursion);
    if (woken && annotating())
        __tsan_acquire(self);
    return woken;
}

// QWaitCondition::wait(QMutex*, unsigned long)
bool _ZN14QWaitCondition4waitEP6QMutexm(void *self, void *m, unsigned long ms)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, void *, unsigned long), "_ZN14QWaitCondition4waitEP6QMutexm");
    const int recursion = release_for_wait(m, 0);
    const bool woken = real(self, m, ms);
    retake_after_wait(m, 0, recursion);
    if (woken && annotating())
        __tsan_acquire(self);
    return woken;
}

// QWaitCondition::wait(QReadWriteLock*, QDeadlineTimer)
bool _ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer(void *self, void *l, deadline d)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, void *, deadline),
            "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    const unsigned flags = wait_flags(l);
    const int recursion = release_for_wait(l, flags);
    const bool woken = real(self, l, d);
    retake_after_wait(l, flags, recursion);
    if (woken && annotating())
        __tsan_acquire(self);
    return woken;
}

// QWaitCondition::wait(QReadWriteLock*, unsigned long)
bool _ZN14QWaitCondition4waitEP14QReadWriteLockm(void *self, void *l, unsigned long ms)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(bool (*)(void *, void *, unsigned long), "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    const unsigned flags = wait_flags(l);
    const int recursion = release_for_wait(l, flags);
    const bool woken = real(self, l, ms);
    retake_after_wait(l, flags, recursion);
    if (woken && annotating())
        __tsan_acquire(self);
    return woken;
}

// QWaitCondition::wakeOne()
void _ZN14QWaitCondition7wakeOneEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN14QWaitCondition7wakeOneEv");
    if (annotating())
        __tsan_release(self);
    real(self);
}

// QWaitCondition::wakeAll()
void _ZN14QWaitCondition7wakeAllEv(void *self)
{
    const from_caller scope(__builtin_return_address(0));
    QT_NEXT(void (*)(void *), "_ZN14QWaitCondition7wakeAllEv");
    if (annotating())
        __tsan_release(self);
    real(self);
}

} // extern "C"
