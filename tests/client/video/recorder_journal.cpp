#include "recorder_journal.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace e2e_test {

std::vector<journal_line> parseJournal(const QByteArray &output)
{
    static const QRegularExpression message(R"(^journal session=(\d+) message (\{.*\})$)");
    // The number after no= is matched but not captured, so captures 5 and 6 are key and ms.
    static const QRegularExpression frame(
        R"(^journal session=(\d+) frame channel=(\d+) stream=(\d+) time=(-?\d+) no=\d+ key=(\d) ms=(\d+)$)");
    std::vector<journal_line> out;
    for (const QByteArray &raw : output.split('\n')) {
        const QString text = QString::fromUtf8(raw);
        if (!text.startsWith("journal "))
            continue;
        journal_line line;
        const auto f = frame.match(text);
        if (f.hasMatch()) {
            line.frame = true;
            line.session = f.captured(1).toInt();
            line.channel = f.captured(2).toUInt();
            line.stream = f.captured(3).toUInt();
            line.time_ms = f.captured(4).toLongLong();
            line.key = f.captured(5) == "1";
            line.ms = f.captured(6).toLongLong();
            out.push_back(line);
            continue;
        }
        const auto m = message.match(text);
        // A line with the journal prefix that fits neither pattern, such as one cut off in the
        // middle, is skipped.
        if (!m.hasMatch())
            continue;
        line.session = m.captured(1).toInt();
        line.message = QJsonDocument::fromJson(m.captured(2).toUtf8()).object();
        // Text that is not valid JSON gives an empty object, and so command -1.
        line.command = line.message.value("Command").toInt(-1);
        out.push_back(line);
    }
    return out;
}

int lastMessage(const std::vector<journal_line> &lines, int command,
                const std::function<bool(const QJsonObject &)> &cond)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        const journal_line &l = lines[size_t(i)];
        if (!l.frame && l.command == command && (!cond || cond(l.message)))
            return i;
    }
    return -1;
}

std::vector<journal_line> videoFramesAfter(const std::vector<journal_line> &lines, int index)
{
    std::vector<journal_line> out;
    for (size_t i = size_t(index + 1); i < lines.size(); ++i)
        if (lines[i].frame && lines[i].stream <= 1)
            out.push_back(lines[i]);
    return out;
}

} // namespace e2e_test
