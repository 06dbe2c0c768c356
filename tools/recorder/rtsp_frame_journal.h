#pragma once

#include <QFile>
#include <QString>

struct rtsp_recorded_frame;

// One line per recorder frame sent on a recording stream, appended to a
// file and flushed at once, so tests compare what arrived with what was sent:
// "session=S ch=C stream=N type=T no=F time=SEC.USEC len=L logo=0|1".
class rtsp_frame_journal
{
public:
    explicit rtsp_frame_journal(const QString &path);
    void add(int session, int channel, const rtsp_recorded_frame &frame);

private:
    QFile m_file;
};
