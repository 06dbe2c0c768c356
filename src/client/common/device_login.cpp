/*
 * Keeps one login record behind one mutex; get() copies it out and set() replaces it under the
 * lock, so fields never mix.
 */
#include "device_login.h"

#include <QMutex>

namespace {

QMutex &login_mutex()
{
    static QMutex *m = new QMutex;
    return *m;
}

device_login_info &login_data()
{
    static device_login_info *d = new device_login_info;
    return *d;
}

} // namespace

device_login_info device_login::get()
{
    QMutexLocker lock(&login_mutex());
    return login_data();
}

void device_login::set(const device_login_info &info)
{
    QMutexLocker lock(&login_mutex());
    login_data() = info;
}
