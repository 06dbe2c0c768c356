#include "rtsp_talking.h"

#include <QtGlobal>

rtsp_talking *rtsp_talking::instance()
{
    static rtsp_talking talking;
    return &talking;
}

bool rtsp_talking::start(int channel)
{
    qWarning("Talk with chn %d not available.", channel);
    return false;
}

void rtsp_talking::stop()
{
    if (!m_started)
        return;
    m_started = false;
}
