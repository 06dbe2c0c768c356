#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <utility>

// Qt's log messages in a test. Header only, so that fuzz targets and
// programs without the test support library take it too.
namespace test_support {

// Keeps the messages Qt logs while it lives, from any thread, instead of
// printing them (or besides, with pass_on). The newest capture takes them;
// its end hands them back to the one before, or to the handler before.
class message_capture
{
public:
    // Runs in the logging thread for each message once it is kept, outside
    // the capture's lock (a test may hold a thread there).
    using listener = std::function<void(QtMsgType, const QString &)>;

    explicit message_capture(bool pass_on = false, listener then = {})
        : m_pass_on(pass_on), m_then(std::move(then))
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_outer = current();
        current() = this;
        m_previous = qInstallMessageHandler(&message_capture::handler);
    }
    ~message_capture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        qInstallMessageHandler(m_previous);
        current() = m_outer;
    }
    message_capture(const message_capture &) = delete;
    message_capture &operator=(const message_capture &) = delete;

    // Every message, oldest first.
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList out;
        for (const auto &entry : m_entries)
            out << entry.second;
        return out;
    }
    // The messages of one level, oldest first.
    QStringList of(QtMsgType type) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList out;
        for (const auto &entry : m_entries) {
            if (entry.first == type)
                out << entry.second;
        }
        return out;
    }
    QStringList criticals() const { return of(QtCriticalMsg); }
    // Messages that contain the text.
    int count(const QString &text) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        int n = 0;
        for (const auto &entry : m_entries)
            n += entry.second.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString &text) const { return count(text) > 0; }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_entries.clear();
    }

    // One capture for the rest of the process, never destroyed: threads
    // that outlive the test program's main() may still log into it.
    static message_capture &process_wide()
    {
        static message_capture *capture = new message_capture;
        return *capture;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        listener then;
        QtMessageHandler pass_on = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            message_capture *c = current();
            if (!c)
                return;
            c->m_entries.append({type, text});
            then = c->m_then;
            if (c->m_pass_on)
                pass_on = c->m_previous;
        }
        if (pass_on)
            pass_on(type, context, text);
        if (then)
            then(type, text);
    }
    // Never destroyed, like process_wide()'s capture that uses them.
    static std::mutex &mutex()
    {
        static std::mutex *m = new std::mutex;
        return *m;
    }
    static message_capture *&current()
    {
        static message_capture *c = nullptr;
        return c;
    }

    const bool m_pass_on;
    const listener m_then;
    message_capture *m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<QPair<QtMsgType, QString>> m_entries;
};

// Drops every message Qt logs from here on (a fuzz target's inputs would
// drown its run in them).
inline void quiet_messages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace test_support
