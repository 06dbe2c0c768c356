#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>
#include <vector>

// The stand-in's --journal lines, in the order it wrote them: the messages it
// received and the recorded frames it sent.
namespace e2e_test {

struct journal_line
{
    bool frame = false;
    int session = 0;
    QJsonObject message; // of a message line
    int command = -1;
    unsigned channel = 0; // of a frame line, and the rest
    unsigned stream = 0;
    qint64 time_ms = 0; // recording time
    bool key = false;
    qint64 ms = 0; // when sent, since the stand-in started
};

std::vector<journal_line> parseJournal(const QByteArray &output);
// Index of the last message line of that command that the condition
// accepts; -1 when none.
int lastMessage(const std::vector<journal_line> &lines, int command,
                const std::function<bool(const QJsonObject &)> &cond = {});
// Video frame lines (main or sub stream) after index, in order.
std::vector<journal_line> videoFramesAfter(const std::vector<journal_line> &lines, int index);

} // namespace e2e_test
