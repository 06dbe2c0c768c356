#pragma once

#include <QJsonObject>
#include <QObject>

// The user rights of the last rights command: "TalkAuth" and "ChnList" (one
// object per channel with "PlayAuth", "CaptureAuth", "PtzAuth"). Written on
// the GUI thread; readers on any thread get a whole copy.
class user_auth
{
public:
    static QJsonObject get();
    static void set(const QJsonObject &rights);
};

// Tells the modules that the rights changed. The shell forwards its own
// notice here, so a module needs nothing from the shell to hear it.
class user_auth_notice : public QObject
{
    Q_OBJECT
public:
    static user_auth_notice *instance();

signals:
    void changed();

private:
    user_auth_notice() = default;
};
