#pragma once

#include <QMutex>
#include <QString>
#include <QtGlobal>

class QFile;

// What differs between the client's and the service's logs.
struct log_profile
{
    char prefix = 'C';           // file names of logs and dumps
    bool function_twice = false; // six-field line with the function name twice
    int line_limit = 100000;     // a new file after more lines than this
    bool make_parents = true;    // create missing parent folders of the log folder
    // A new file, too, once the file holds more bytes than this: a few
    // long lines must not make one huge file.
    qint64 size_limit = 16 * 1024 * 1024;
};

// The one log writer of a program: every message of Qt's message functions
// goes to standard error (the debugger output here) and to a log file in the
// log folder, with a new file after the line limit.
class log_writer
{
public:
    static log_profile client_profile();
    static log_profile service_profile();

    log_writer(const log_profile &profile, const QString &dir);
    ~log_writer();
    log_writer(const log_writer &) = delete;
    log_writer &operator=(const log_writer &) = delete;

    // Sets up the program's writer before main: the log folder below the
    // executable's folder, the start-up clean-up, the crash filter and the
    // message handler.
    static void init(const log_profile &profile);
    static log_writer *global();
    static void message_handler(QtMsgType type, const QMessageLogContext &context,
                                const QString &message);

    QString format_line(QtMsgType type, const QMessageLogContext &context,
                        const QString &message) const;
    void write(const QString &line);
    void clean_up();
    void flush();

    const log_profile &profile() const { return m_profile; }
    const QString &dir() const { return m_dir; }
    QString current_file_name() const;
    int line_count() const;

    // The local time as "yyyyMMdd-hhmmss" for log lines and file names. The
    // time zone is read again once a minute (a changed zone file or DST),
    // not on every line.
    static QString local_stamp();

private:
    void open_new_file();
    // The date field of a log or dump name of this program; empty for
    // any other file.
    QString file_date(const QString &name) const;

    const log_profile m_profile;
    const QString m_dir;
    mutable QMutex m_mutex;
    int m_line_count = 0;
    qint64 m_file_bytes = 0;
    QFile *m_file = nullptr;
};

// The executable's folder followed by "/log/".
QString &log_dir();

const char *log_level_name(QtMsgType type);
