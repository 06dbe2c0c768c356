/*
 * Builds an export's playback URL and its MP4 file names, with times in one shared form; it opens
 * no file, but looks for taken names and makes the channel folder.
 */
#include "avfile_backup.h"

#include <client/common/process_end.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// Names tried for one file before the export gives up on the folder.
constexpr int kMaxNameTries = 1000;

// 07:08:09 on 5 March 2024 becomes 20240305070809.
QString time_text(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), c.hour(),
                             c.minute(), c.second());
}

} // namespace

// idx is a position in param.chns, not a channel number; the URL carries the channel found there.
QString avfile_backup::make_url(const device_login_info &login, const backup_param &param, int idx)
{
    LUMI_ASSERT(idx >= 0 && idx < param.chns.size());
    return QString("rtsp://%1:%2/recording_comb?ch=%3&stream=%4&start=%5&stop=%6"
                   "&rec_inquiry_type=%7&playback_mode=%8")
        .arg(login.DeviceIp.toString())
        .arg(login.RtspPort)
        .arg(param.chns.at(idx))
        .arg(0)
        .arg(time_text(param.start))
        .arg(time_text(param.stop))
        .arg(param.rec_inquiry_type)
        .arg(1);
}

// An empty result means that no name was free, which start_file() takes like a failed open.
QString avfile_backup::make_file_path(const QString &backup_dir, int chn, const QDateTime &start,
                                      const QDateTime &stop, const QTime &now)
{
    const QString folder = backup_dir + "/" + QString::asprintf("CH%02d/", chn);
    const QString stem = folder + time_text(start) + "-" + time_text(stop) + "-" +
                         QString::asprintf("%02d%02d%02d", now.hour(), now.minute(), now.second());
    QString path = stem + ".mp4";
    if (QFileInfo::exists(path)) {
        qWarning().noquote() << path + " already exists.";
        // A finished file of an earlier split or export is kept: the new one
        // takes the first free numbered name.
        path.clear();
        // With x.mp4 taken, x_1.mp4 is tried first, then x_2.mp4 and so on up to x_1000.mp4.
        for (int n = 1; n <= kMaxNameTries; ++n) {
            const QString candidate = stem + QString("_%1.mp4").arg(n);
            if (!QFileInfo::exists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty())
            return QString();
    } else {
        // A failure here shows only when the writer opens the path. The branch above needs no
        // folder made, since a file is already in it.
        QDir().mkpath(folder);
    }
    qDebug().noquote() << "Backup file: " + path;
    return path;
}
