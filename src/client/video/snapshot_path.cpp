/*
 * Claims a name by creating its file: NewOnly tests and creates in one step, so two snapshots of
 * the same second get different names.
 */
#include "snapshot_path.h"

#include <QDir>
#include <QFile>

QString claimSnapshotFile(const QString &pictureDir, int chn, const QDateTime &when)
{
    const QString folder = pictureDir + "/" + QString::asprintf("CH%02d", chn + 1);
    if (!QDir().mkpath(folder))
        return QString();
    const QString base = folder + "/" + when.toString("yyyyMMddhhmmss");
    // Bounded: a folder with this many files of one second is broken anyway.
    for (int n = 0; n < 10000; ++n) {
        const QString path = n == 0 ? base + ".jpg" : base + QString("_%1.jpg").arg(n);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // No file there means the name was not taken, so trying further numbers would not help.
        if (!file.exists())
            return QString();
    }
    return QString();
}
