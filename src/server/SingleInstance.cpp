#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only this user can write to: nobody else can make, hold or
// replace a file in it.
bool isPrivateFolder(const QString &path)
{
    struct stat st
    {
    };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

SingleInstance::SingleInstance(const QString &key) : mKey(key) {}

SingleInstance::~SingleInstance()
{
    if (mFd >= 0)
        ::close(mFd);
}

QString SingleInstance::lockFilePath() const
{
    // One lock per user: in a shared temporary folder (/tmp) another user
    // could hold the file and keep the program from starting, so there it
    // goes to the user's runtime folder, which Qt keeps private.
    const QString name = QString("%1-%2.lock").arg(mKey).arg(::getuid());
    const QString temp = QDir::tempPath();
    if (isPrivateFolder(temp))
        return temp + "/" + name;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime))
        return runtime + "/" + name;
    return temp + "/" + name;
}

bool SingleInstance::create()
{
    if (mFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFilePath());
    // Never through a link someone put in the lock's place.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    return true;
}
