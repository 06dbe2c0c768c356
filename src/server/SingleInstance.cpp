#include "SingleInstance.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString &key) : mKey(key) {}

SingleInstance::~SingleInstance()
{
    if (mFd >= 0)
        ::close(mFd);
}

QString SingleInstance::lockFilePath() const
{
    return QDir::tempPath() + "/" + mKey + ".lock";
}

bool SingleInstance::create()
{
    if (mFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFilePath());
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) // made by another user: a read-only descriptor still locks
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    return true;
}
