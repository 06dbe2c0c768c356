/*
 * Keeps one process-wide identifier behind a mutex; get hands out a copy, so callers use it
 * without the lock.
 */
#include "client_id.h"

#include <QMutex>

namespace {

QMutex &id_mutex()
{
    // Never deleted, so threads still running at exit find it alive.
    static QMutex *m = new QMutex;
    return *m;
}

QString &id_data()
{
    static QString *d = new QString;
    return *d;
}

} // namespace

QString client_id::get()
{
    QMutexLocker lock(&id_mutex());
    return id_data();
}

void client_id::set(const QString &id)
{
    QMutexLocker lock(&id_mutex());
    id_data() = id;
}

QString client_id::make(uint32_t random, uint64_t time_sec, const void *object)
{
    // The low half of the time comes first: 0x100000002 prints as 0000000200000001.
    return QString::asprintf("%08X%08X%08X%08X", random, uint32_t(time_sec),
                             uint32_t(time_sec >> 32), uint32_t(uintptr_t(object)));
}
