#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>

// The user settings file "user.conf" in the "conf" folder below the
// executable's folder. Nothing is kept in memory: every getter reads the file.
class user_config
{
public:
    static user_config *instance();

    // For tests and tools: settings kept in another folder.
    explicit user_config(const QString &base_dir);

    QJsonObject load() const;
    QJsonObject get_all() const;
    // False (and a log line) when the file could not be written, or a folder
    // setting names no folder that could be used; the file then keeps what
    // it held.
    bool save(const QJsonObject &data);

    QString backup_path() const;
    QString picture_path() const;
    int default_live_wnd_num() const;
    int stream_trans_protocol() const;

    QString folder() const { return m_folder; }
    QString file_path() const { return m_folder + m_file_name; }

private:
    QString folder_value(const QJsonObject &stored, const QString &key,
                         const QString &fallback) const;
    void report_unreadable(const QString &why) const;

    QString m_base_dir;
    QString m_folder;
    QString m_file_name;
    // What the last "could not be read" line was about; readers run on
    // several threads.
    mutable QMutex m_report_lock;
    mutable QString m_reported;
};
