#include "user_config.h"

#include "system_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtDebug>

#include <climits>

user_config *user_config::instance()
{
    static user_config self(system_util::instance()->exe_dir());
    return &self;
}

user_config::user_config(const QString &base_dir)
    : m_base_dir(base_dir), m_folder(base_dir + "/conf/"), m_file_name("user.conf")
{}

QJsonObject user_config::load() const
{
    QFile file(file_path());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    file.close();
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString user_config::folder_value(const QJsonObject &stored, const QString &key,
                                  const QString &fallback) const
{
    const QString value = stored.value(key).toString();
    if (!value.isEmpty() && QFileInfo(value).isDir())
        return value;
    return fallback;
}

QJsonObject user_config::get_all() const
{
    const QJsonObject stored = load();
    QJsonObject all;
    all.insert("BackupPath", folder_value(stored, "BackupPath", m_base_dir + "/backup"));
    all.insert("PicturePath", folder_value(stored, "PicturePath", m_base_dir + "/picture"));
    const QJsonValue trans = stored.value("StreamTransProtocol");
    all.insert("StreamTransProtocol", !(trans.isDouble() && trans.toDouble() == 0));
    const QJsonValue wnd = stored.value("DefaultLiveWndNum");
    int wnd_num = 16;
    if (wnd.isDouble()) {
        const double d = wnd.toDouble();
        wnd_num = d >= INT_MIN && d <= INT_MAX ? int(d) : 16;
    }
    all.insert("DefaultLiveWndNum", wnd_num);
    return all;
}

bool user_config::save(const QJsonObject &data)
{
    QJsonObject stored = load();
    for (auto it = data.begin(); it != data.end(); ++it)
        stored.insert(it.key(), it.value());

    if (!QDir(m_folder).exists())
        QDir().mkpath(m_folder);

    // Written beside and renamed over the old file, so a reader or a crash
    // never meets a half-written file, and a failed write leaves the old
    // settings as they were.
    QSaveFile file(file_path());
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << "Save user config" << file_path()
                              << "failed:" << file.errorString();
        return false;
    }
    file.write(QJsonDocument(stored).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCritical().noquote() << "Save user config" << file_path()
                              << "failed:" << file.errorString();
        return false;
    }
    return true;
}

QString user_config::backup_path() const
{
    return get_all().value("BackupPath").toString();
}

QString user_config::picture_path() const
{
    return get_all().value("PicturePath").toString();
}

int user_config::default_live_wnd_num() const
{
    return get_all().value("DefaultLiveWndNum").toInt();
}

int user_config::stream_trans_protocol() const
{
    // The stream services only take TCP, whatever the file says.
    return 1;
}
