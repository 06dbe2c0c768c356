#pragma once

#include <QJsonObject>

// The user rights of the last rights command: "TalkAuth" and "ChnList" (one
// object per channel with "PlayAuth", "CaptureAuth", "PtzAuth"). Written on
// the GUI thread; readers on any thread get a whole copy.
class user_auth
{
public:
    static QJsonObject get();
    static void set(const QJsonObject &rights);
};
