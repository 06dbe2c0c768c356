#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The web folder's files as served: a path below the folder is resolved
// (symbolic links included) and must stay inside it; a folder stands for
// its index.html. Small files are kept in memory and their modification
// time is looked at no more than once a second. Not thread-safe: one
// thread (the listener's) uses it.
class StaticFileCache
{
public:
    struct File
    {
        bool found = false;
        QString path; // the file served, as named below the folder
        QByteArray type;
        QByteArray body;
    };

    explicit StaticFileCache(const QString &webRoot);

    // rest: the path below the folder, without leading slashes.
    File lookup(const QString &rest);

private:
    struct Entry
    {
        File file;
        qint64 mtimeNs = -1;
        qint64 size = -1;
        qint64 checkedAtMs = 0;
    };

    // Fills file.path, and the stat fields, when rest names a regular file
    // inside the folder.
    bool resolve(const QString &rest, Entry &entry) const;

    const QString mRoot;
    QByteArray mRealRoot;
    QHash<QString, Entry> mEntries;
    qint64 mCachedBytes = 0;
};
