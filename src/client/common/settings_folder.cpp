#include "settings_folder.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>

namespace {

// Text that lost characters on its way (invalid UTF-8 read as U+FFFD, a lone
// UTF-16 surrogate) or that no file name may hold names no folder of the
// user's.
bool damaged(const QString &path)
{
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c.unicode() == 0 || c == QChar::ReplacementCharacter)
            return true;
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

QString settings_folder_fault(const QString &path)
{
    if (path.isEmpty())
        return QString(); // the default folder
    if (damaged(path))
        return QStringLiteral("not valid text for a path");
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= PATH_MAX)
        return QStringLiteral("a path of %1 bytes, at most %2").arg(name.size()).arg(PATH_MAX - 1);
    for (const QByteArray &part : name.split('/')) {
        if (part.size() > NAME_MAX)
            return QStringLiteral("a name of %1 bytes, at most %2").arg(part.size()).arg(NAME_MAX);
    }
    struct stat st;
    if (::stat(name.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("not a folder");
        return QString();
    }
    if (errno == ENOENT)
        return QString(); // made later, it is taken from then on
    return QString::fromLocal8Bit(std::strerror(errno));
}
