/*
 * Swaps Qt's message handler for one that stores messages, and puts the former one back on
 * destruction. The store, the lock and the former handler are static and shared by all instances,
 * so captures must not overlap: a second one would empty the store and overwrite the saved
 * handler.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects the messages logged while it lives, from any thread, instead of
// printing them.
class MessageCapture
{
public:
    MessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        store().clear();
        previous() = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(previous()); }

    // The messages of one level, oldest first.
    QStringList of(QtMsgType type) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList out;
        for (const auto &entry : store()) {
            if (entry.first == type)
                out << entry.second;
        }
        return out;
    }
    QStringList criticals() const { return of(QtCriticalMsg); }

private:
    // Runs on whichever thread logs. It must not log itself, since the lock is not recursive.
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        store().push_back({type, text});
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    // Keeps its messages after a capture ends; the next constructor empties it.
    static QList<QPair<QtMsgType, QString>> &store()
    {
        static QList<QPair<QtMsgType, QString>> s;
        return s;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler p = nullptr;
        return p;
    }
};
