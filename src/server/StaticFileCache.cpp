/*
 * Answers look-ups of web files from memory where it can. lookup returns an entry checked less
 * than a second ago as it is; otherwise resolve maps the path to a real file and its stat values,
 * and lookup then keeps the entry if path, time and size are unchanged or reads the file anew.
 * mCachedBytes must equal the sum of the stored bodies' sizes, so each insert, erase and clear of
 * mEntries adjusts it too.
 */
#include "StaticFileCache.h"

#include "HttpHandler.h"
#include "MimeTypeTable.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Files up to this size are kept; the web folder's pages are far smaller.
const qint64 kMaxCachedFile = 512 * 1024;
const qint64 kMaxCachedTotal = 32 * 1024 * 1024;
const int kMaxEntries = 1024;
const qint64 kRecheckMs = 1000;

// A steady clock: setting the system time neither stretches nor skips a recheck.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray realPath(const QByteArray &path)
{
    char buf[PATH_MAX];
    if (!::realpath(path.constData(), buf))
        return QByteArray();
    return QByteArray(buf);
}

} // namespace

StaticFileCache::StaticFileCache(const QString &webRoot) : mRoot(QDir::cleanPath(webRoot)) {}

bool StaticFileCache::resolve(const QString &rest, Entry &entry) const
{
    const QString named = HttpHandler::webFilePath(mRoot, rest);
    if (named.isEmpty())
        return false;
    // Resolved every time: a link may be changed to point elsewhere.
    const QByteArray root = realPath(QFile::encodeName(mRoot));
    if (root.isEmpty())
        return false;
    QString file = named;
    QByteArray real = realPath(QFile::encodeName(file));
    struct stat st
    {
    };
    if (real.isEmpty() || ::stat(real.constData(), &st) != 0)
        return false;
    // A folder is replaced by its index.html, and st is filled again, so the checks below judge
    // that file and not the folder.
    if (S_ISDIR(st.st_mode)) {
        file = named + "/index.html";
        real = realPath(QFile::encodeName(file));
        if (real.isEmpty() || ::stat(real.constData(), &st) != 0)
            return false;
    }
    // A link inside the folder that points out of it is not served.
    if (!S_ISREG(st.st_mode) || !real.startsWith(root + '/'))
        return false;
    entry.file.path = file;
    entry.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entry.size = qint64(st.st_size);
    return true;
}

StaticFileCache::File StaticFileCache::lookup(const QString &rest)
{
    const qint64 now = nowMs();
    auto it = mEntries.find(rest);
    if (it != mEntries.end() && now - it->checkedAtMs < kRecheckMs)
        return it->file;

    Entry fresh;
    // A miss is not stored, so a file added later is found at the next look-up.
    if (!resolve(rest, fresh)) {
        if (it != mEntries.end()) {
            mCachedBytes -= it->file.body.size();
            mEntries.erase(it);
        }
        return File();
    }
    if (it != mEntries.end() && it->file.path == fresh.file.path && it->mtimeNs == fresh.mtimeNs &&
        it->size == fresh.size) {
        it->checkedAtMs = now;
        return it->file;
    }
    QFile f(fresh.file.path);
    fresh.file.found = true;
    fresh.file.type = contentTypeFor(fresh.file.path);
    if (f.open(QIODevice::ReadOnly))
        fresh.file.body = f.readAll();
    fresh.checkedAtMs = now;
    if (it != mEntries.end()) {
        mCachedBytes -= it->file.body.size();
        mEntries.erase(it);
    }
    if (fresh.size <= kMaxCachedFile) {
        // Entries are not evicted one by one: with 1024 held, the next new one empties the cache
        // and is then stored alone.
        if (mEntries.size() >= kMaxEntries || mCachedBytes + fresh.size > kMaxCachedTotal) {
            mEntries.clear();
            mCachedBytes = 0;
        }
        mCachedBytes += fresh.file.body.size();
        mEntries.insert(rest, fresh);
    }
    return fresh.file;
}
