#pragma once

#include <QDateTime>
#include <QString>

// Makes "CH%02d" (chn + 1) below the picture folder and claims a new file
// there named after the time, "yyyyMMddhhmmss.jpg", or with "_1", "_2" ...
// before ".jpg" when that name is taken. The file is created empty, so no
// other snapshot can claim it; empty result when the folder or file cannot be
// made.
QString claimSnapshotFile(const QString &pictureDir, int chn, const QDateTime &when);
