#pragma once

#include <QFile>
#include <QString>

struct rtsp_recorded_frame;

// One line per recorder frame sent on a recording stream, appended to a
// file and flushed at once, so tests compare what arrived with what was sent:
// "session=S ch=C stream=N type=T no=F time=SEC.USEC len=L logo=0|1";
// and, when asked, the frames' bytes (header and payload) back to back.
class rtsp_frame_journal
{
public:
    rtsp_frame_journal(const QString &path, const QString &dump_path);
    void add(int session, int channel, const rtsp_recorded_frame &frame);

private:
    QFile m_file;
    QFile m_dump;
};
