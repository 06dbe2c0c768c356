#include "log_writer.h"

#include "crash_dump.h"
#include "system_util.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

log_writer *g_writer = nullptr;

} // namespace

QString &log_dir()
{
    static QString *dir = new QString;
    return *dir;
}

const char *log_level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug";
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Critical";
    case QtFatalMsg:
        return "Fatal";
    case QtInfoMsg:
        return "Info";
    }
    return "Debug";
}

log_profile log_writer::client_profile()
{
    return log_profile{'C', false, 100000, true, 16 * 1024 * 1024};
}

log_profile log_writer::service_profile()
{
    return log_profile{'S', true, 10000, false, 8 * 1024 * 1024};
}

QString log_writer::local_stamp()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t now = ts.tv_sec;
    // Qt's local time calls tzset(), which looks at /etc/localtime each
    // time; localtime_r() keeps the zone it read last.
    static std::atomic<long long> zone_minute{-1};
    long long seen = zone_minute.load(std::memory_order_relaxed);
    if (seen != now / 60 && zone_minute.compare_exchange_strong(seen, now / 60))
        tzset();
    // Plain bytes, no destructor: a static destructor or a thread that is
    // ending may still log after this thread's objects are gone.
    thread_local time_t last = -1;
    thread_local long long last_minute = -1;
    thread_local char text[32];
    thread_local int text_len = 0;
    if (now != last || last_minute != zone_minute.load(std::memory_order_relaxed)) {
        tm local{};
        localtime_r(&now, &local);
        text_len = int(strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
        last = now;
        last_minute = zone_minute.load(std::memory_order_relaxed);
    }
    return QString::fromLatin1(text, text_len);
}

log_writer::log_writer(const log_profile &profile, const QString &dir)
    : m_profile(profile), m_dir(dir)
{}

log_writer::~log_writer()
{
    delete m_file;
}

void log_writer::init(const log_profile &profile)
{
    log_dir() = system_util::instance()->exe_dir() + "/log/";
    // Never destroyed: messages may come from threads that outlive static
    // destruction.
    g_writer = new log_writer(profile, log_dir());
    g_writer->clean_up();
    install_crash_filter(profile, log_dir());
    qInstallMessageHandler(&log_writer::message_handler);
}

log_writer *log_writer::global()
{
    return g_writer;
}

void log_writer::message_handler(QtMsgType type, const QMessageLogContext &context,
                                 const QString &message)
{
    log_writer *w = g_writer;
    const log_profile profile = w ? w->profile() : client_profile();
    QString line;
    if (w) {
        line = w->format_line(type, context, message);
    } else {
        log_writer tmp(profile, QString());
        line = tmp.format_line(type, context, message);
    }
    QByteArray bytes = line.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    fflush(stderr);
    if (w)
        w->write(line);
}

QString log_writer::format_line(QtMsgType type, const QMessageLogContext &context,
                                const QString &message) const
{
    const QString time = local_stamp();
    const QString level = QString::fromLatin1(log_level_name(type));
    const QString function = context.function ? QString::fromUtf8(context.function) : QString();
    const QString line = QString::number(context.line);
    // One pass over the template, so placeholders inside the message stay.
    if (m_profile.function_twice)
        return QStringLiteral("[C][%1][%2][%3][%4][%5]:%6\n")
            .arg(time, level, function, function, line, message);
    return QStringLiteral("[C][%1][%2][%3][%4]:%5\n").arg(time, level, function, line, message);
}

void log_writer::open_new_file()
{
    delete m_file;
    m_file = nullptr;
    QDir dir(m_dir);
    if (!dir.exists()) {
        if (m_profile.make_parents)
            QDir().mkpath(m_dir);
        else
            QDir().mkdir(m_dir);
    }
    const QString stem = m_dir + QChar::fromLatin1(m_profile.prefix) +
                         QString::asprintf("%08llu-", (unsigned long long)quintptr(this)) +
                         QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    // A roll-over within the same second would get the same name and
    // truncate the file just filled; number the later files instead.
    QString name = stem + ".log";
    for (int n = 1; QFile::exists(name); ++n)
        name = stem + QString("-%1.log").arg(n);
    auto *file = new QFile(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete file;
        return;
    }
    m_file = file;
}

void log_writer::write(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    if (m_line_count > m_profile.line_limit || m_file_bytes > m_profile.size_limit) {
        m_line_count = 0;
        m_file_bytes = 0;
        open_new_file();
    } else if (!m_file) {
        open_new_file();
    }
    if (m_file) {
        // The file is a text file with CR LF line ends on every platform.
        QByteArray bytes = line.toUtf8();
        bytes.replace("\n", "\r\n");
        m_file->write(bytes);
        m_file->flush();
        m_file_bytes += bytes.size();
    }
    ++m_line_count;
}

QString log_writer::file_date(const QString &name) const
{
    // The names this program gives its logs (a numbered roll-over within a
    // second included) and its dumps; the date field is captured.
    const QString prefix = QRegularExpression::escape(QString(QChar::fromLatin1(m_profile.prefix)));
    static const QString forms = QStringLiteral("^%1(?:\\d{8,}-(\\d{8})-\\d{6}(?:-\\d+)?\\.log|"
                                                "00000000-(\\d{8})-\\d{6}-\\d+-\\d+\\.dmp)$");
    const QRegularExpressionMatch m = QRegularExpression(forms.arg(prefix)).match(name);
    if (!m.hasMatch())
        return QString();
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

void log_writer::clean_up()
{
    QDir dir(m_dir);
    if (m_dir.isEmpty() || !dir.exists())
        return;
    const QStringList files =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    const bool remove_all = m_dir.contains("KuvoLumiscope");
    // The folder is shared: the other program's logs (open ones among them)
    // and anything else put there are not ours to delete.
    for (const QString &name : files) {
        const QString date = file_date(name);
        if (date.isEmpty())
            continue;
        if (remove_all || date != today)
            dir.remove(name);
    }
}

void log_writer::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_file)
        m_file->flush();
}

QString log_writer::current_file_name() const
{
    QMutexLocker lock(&m_mutex);
    return m_file ? m_file->fileName() : QString();
}

int log_writer::line_count() const
{
    QMutexLocker lock(&m_mutex);
    return m_line_count;
}
