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
                plugin_version = doc.object().value("Version").toString();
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
