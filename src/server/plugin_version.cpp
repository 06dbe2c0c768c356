/*
 * Holds the reported version and replaces its built-in default from a JSON file. A missing,
 * unopenable or unparsable file, or a "Version" that is no string or too long, leaves the default
 * in place. plugin_version is a plain global without a lock; main loads it before it starts the
 * listeners.
 */
#include "plugin_version.h"

#include <client/common/system_util.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdio>

QString plugin_version = QStringLiteral("3.0.0.1");

QString version_file_path()
{
    return system_util::instance()->exe_dir() + "/../resource/" + "version.json";
}

namespace {

// Longer than any version a page shows; the text goes into every reply.
constexpr int kMaxVersionLength = 64;

void take_version(const QJsonObject &file)
{
    // A file without the key empties the version instead of keeping the default. A file whose top
    // level is an array ends here too, as object() is then empty.
    if (!file.contains("Version")) {
        plugin_version.clear();
        return;
    }
    const QJsonValue value = file.value("Version");
    if (value.isString() && value.toString().size() <= kMaxVersionLength) {
        plugin_version = value.toString();
        return;
    }
    qWarning("load version failed: \"Version\" is not a text of at most %d characters, "
             "the default is used",
             kMaxVersionLength);
}

} // namespace

bool load_version()
{
    QFile file(version_file_path());
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError)
                qDebug("load version failed");
            else
                take_version(doc.object());
        } else {
            qDebug("load version failed");
        }
    } else {
        qDebug("version.json");
    }
    qDebug() << "Plugin version:" << plugin_version;
    // Runtime errors go to standard error; there are no message boxes.
    setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}
