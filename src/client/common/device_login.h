#pragma once

#include <QHostAddress>
#include <QString>

// The login data of the page's last successful login.
struct device_login_info
{
    QString UserName;
    QString Password;
    QString SerialNo;
    QHostAddress DeviceIp;
    int ProductType = 0;
    int HttpPort = 0;
    int RtspPort = 0;
    int FlinkPort = 0;
    bool AccessByWAN = false;
    int ChnNum = 0;
    int LiveNum = 0;
    int PlaybackNum = 0;
    bool SupportTalking = false;
    bool SupportSmart = false;
};

// Process-wide login data: written by the login on the GUI thread, read by
// the stream, HTTP and RTSP threads. Readers get a consistent copy, never a
// half-written one.
class device_login
{
public:
    static device_login_info get();
    static void set(const device_login_info &info);
};
