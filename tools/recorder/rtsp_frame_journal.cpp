/*
 * Appends recorded frames to up to two files, a text line to one and the raw bytes to the other.
 * The constructor opens whichever paths are not empty, and add() tests each file on its own, so
 * either output works without the other and a file that failed to open is skipped.
 */
#include "rtsp_frame_journal.h"

#include "rtsp_recording.h"

rtsp_frame_journal::rtsp_frame_journal(const QString &path, const QString &dump_path)
{
    if (!dump_path.isEmpty()) {
        m_dump.setFileName(dump_path);
        if (!m_dump.open(QIODevice::WriteOnly | QIODevice::Append))
            qWarning("Cannot write %s.", qPrintable(dump_path));
    }
    if (path.isEmpty())
        return;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        qWarning("Cannot write %s.", qPrintable(path));
}

void rtsp_frame_journal::add(int session, int channel, const rtsp_recorded_frame &frame)
{
    if (m_dump.isOpen()) {
        m_dump.write(frame.data);
        m_dump.flush();
    }
    if (!m_file.isOpen())
        return;
    // A time_ms of 5042 is written as 5.042000: the padding keeps the leading zero. The length
    // leaves out the 36-byte header.
    const QString line = QString("session=%1 ch=%2 stream=%3 type=%4 no=%5 time=%6.%7 len=%8 "
                                 "logo=%9\n")
                             .arg(session)
                             .arg(channel)
                             .arg(frame.stream)
                             .arg(frame.frame_type)
                             .arg(frame.frame_no)
                             .arg(frame.time_ms / 1000)
                             .arg((frame.time_ms % 1000) * 1000, 6, 10, QLatin1Char('0'))
                             .arg(frame.data.size() - 36)
                             .arg(frame.logo ? 1 : 0);
    m_file.write(line.toUtf8());
    m_file.flush();
}
