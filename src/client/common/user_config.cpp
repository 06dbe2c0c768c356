#include "user_config.h"

#include "settings_folder.h"
#include "system_util.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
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
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            report_unreadable(file.errorString());
        return QJsonObject();
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError) {
        report_unreadable(error.errorString() + " at byte " + QString::number(error.offset));
        return QJsonObject();
    }
    if (!doc.isObject()) {
        report_unreadable("not a JSON object");
        return QJsonObject();
    }
    QMutexLocker lock(&m_report_lock);
    m_reported.clear();
    return doc.object();
}

void user_config::report_unreadable(const QString &why) const
{
    // Every getter reads the file: one line per state of the file, not per read.
    const QFileInfo info(file_path());
    const QString state = QString::number(info.size()) + ' ' +
                          QString::number(info.lastModified().toMSecsSinceEpoch()) + ' ' + why;
    QMutexLocker lock(&m_report_lock);
    if (state == m_reported)
        return;
    m_reported = state;
    qCritical().noquote() << "User settings file" << file_path()
                          << "could not be read (" + why + "), the defaults are used.";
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
    for (const char *key : {"BackupPath", "PicturePath"}) {
        const QJsonValue value = data.value(key);
        if (!value.isString())
            continue;
        const QString fault = settings_folder_fault(value.toString());
        if (!fault.isEmpty()) {
            qCritical().noquote() << "Refused user config" << key
                                  << "(" + fault + "), the settings stay as they were.";
            return false;
        }
    }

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
    const QByteArray text = QJsonDocument(stored).toJson(QJsonDocument::Indented);
    // Qt's commit() renames the new file over the old one even when the
    // buffered bytes could not be written out at its close (a full disk),
    // so the write is flushed and checked first.
    if (file.write(text) != text.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit(); // removes the unfinished file
        qCritical().noquote() << "Save user config" << file_path() << "failed:" << why;
        return false;
    }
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
