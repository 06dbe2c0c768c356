// ThreadSanitizer's view of Qt's queued calls (part of the library of
// tsan_qt_locks.cpp): a functor queued with QMetaObject::invokeMethod, or a
// signal queued to a slot on another thread, reaches the receiver's thread
// through Qt's event queue under Qt's own lock, so ThreadSanitizer sees no
// order between what the caller did before and what the call does.
// A queued functor is wrapped in a slot object of our own: the caller
// releases it, its call and its destruction acquire it (Qt drops its
// reference count inside the library, on either thread). A signal releases
// one address for every signal (activate() does not say where its queued
// calls go), which the receiver's thread acquires when it takes a queued call
// (QEvent::MetaCall) in QObject::event(). A signal thus orders more than it
// would alone: what a thread did before any signal it sent is ordered with
// what any receiver does after taking any queued call.
// An object's deleteLater() releases the object, which the thread that
// deletes it acquires when it takes the deletion (QEvent::DeferredDelete) in
// QObject::event() and, for a class of Qt's own, when it is destroyed.
// Not seen: a queued signal's call on a receiver whose class is Qt's own (its
// event() binds inside Qt), and Qt's own posts.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "tsan_qt_unchecked.h"

#include "tsan_qt_next.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using tsan_qt::next;

// The address every signal releases.
char g_signals;

void sent(void *receiver)
{
    if (!__tsan_release)
        return;
    if (receiver)
        __tsan_release(receiver);
    __tsan_release(&g_signals);
}

void taken(QObject *receiver, QEvent *e)
{
    if (!__tsan_acquire || (e->type() != QEvent::MetaCall && e->type() != QEvent::DeferredDelete))
        return;
    __tsan_acquire(receiver);
    __tsan_acquire(&g_signals);
}

// The caller's functor, ordered after everything the caller did before it
// queued the functor.
class ordered_slot : public QtPrivate::QSlotObjectBase
{
public:
    explicit ordered_slot(QtPrivate::QSlotObjectBase *inner)
        : QtPrivate::QSlotObjectBase(&ordered_slot::impl), m_inner(inner)
    {
        __tsan_release(this);
    }

private:
    static void impl(int which, QtPrivate::QSlotObjectBase *base, QObject *receiver, void **args,
                     bool *ret)
    {
        auto *self = static_cast<ordered_slot *>(base);
        switch (which) {
        case Destroy:
            __tsan_acquire(self);
            self->m_inner->destroyIfLastRef();
            delete self;
            break;
        case Call:
            __tsan_acquire(self);
            self->m_inner->call(receiver, args);
            __tsan_release(self);
            break;
        case Compare:
            *ret = false;
            break;
        }
    }

    QtPrivate::QSlotObjectBase *m_inner;
};

} // namespace

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot,
                                   Qt::ConnectionType type, void *ret)
{
    static const auto real =
        next<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
            "ConnectionTypeEPv");
    if (slot && __tsan_release)
        slot = new ordered_slot(slot);
    return real(object, slot, type, ret);
}

void QMetaObject::activate(QObject *sender, const QMetaObject *m, int index, void **argv)
{
    static const auto real = next<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    sent(nullptr);
    real(sender, m, index, argv);
}

void QMetaObject::activate(QObject *sender, int offset, int index, void **argv)
{
    static const auto real =
        next<void (*)(QObject *, int, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    sent(nullptr);
    real(sender, offset, index, argv);
}

void QMetaObject::activate(QObject *sender, int index, void **argv)
{
    static const auto real =
        next<void (*)(QObject *, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    sent(nullptr);
    real(sender, index, argv);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    static const auto real = next<void (*)(QObject *, QEvent *, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    sent(receiver);
    real(receiver, event, priority);
}

void QObject::deleteLater()
{
    static const auto real = next<void (*)(QObject *)>("_ZN7QObject11deleteLaterEv");
    if (__tsan_release) {
        // Made before the release, so that its own memory is ordered too;
        // direct, as destroyed() is sent on the deleting thread before Qt
        // frees the object's connections. Made unchecked: the object's own
        // thread may be destroying it meanwhile, and frees the slot object
        // in an order only Qt's locks keep.
        QObject *self = this;
        {
            tsan_qt::unchecked_scope unchecked;
            connect(
                this, &QObject::destroyed, this, [self] { __tsan_acquire(self); },
                Qt::DirectConnection);
        }
        __tsan_release(this);
    }
    real(this);
}

bool QObject::event(QEvent *e)
{
    static const auto real = next<bool (*)(QObject *, QEvent *)>("_ZN7QObject5eventEP6QEvent");
    taken(this, e);
    return real(this, e);
}

bool QCoreApplication::event(QEvent *e)
{
    static const auto real =
        next<bool (*)(QObject *, QEvent *)>("_ZN16QCoreApplication5eventEP6QEvent");
    taken(this, e);
    return real(this, e);
}
