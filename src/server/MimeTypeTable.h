#pragma once

#include <QByteArray>
#include <QString>

// The Content-Type for a file name by its suffix (case-sensitive); empty
// when the suffix is not known.
QByteArray contentTypeFor(const QString &fileName);
