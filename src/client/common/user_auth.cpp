/*
 * Keeps one process-wide rights object behind a mutex; set() replaces it whole and does not emit
 * changed().
 */
#include "user_auth.h"

#include <QMutex>

namespace {

QMutex &auth_mutex()
{
    // Never destroyed, so threads still running at exit can lock it.
    static QMutex *m = new QMutex;
    return *m;
}

QJsonObject &auth_data()
{
    static QJsonObject *d = new QJsonObject;
    return *d;
}

} // namespace

QJsonObject user_auth::get()
{
    QMutexLocker lock(&auth_mutex());
    // The copy is made before the lock is released.
    return auth_data();
}

void user_auth::set(const QJsonObject &rights)
{
    QMutexLocker lock(&auth_mutex());
    auth_data() = rights;
}

user_auth_notice *user_auth_notice::instance()
{
    // Never destroyed: modules may disconnect from it at process exit.
    static user_auth_notice *notice = new user_auth_notice;
    return notice;
}
