#pragma once

#include "watch_dog.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// Shell command codes of the "Command" key.
enum shell_command {
    CMD_DESTROY = 2,
    CMD_LOGIN = 3,
    CMD_LOGOUT = 4,
    CMD_KEEPALIVE = 5,
    CMD_GET_USER_CONFIG = 6,
    CMD_SET_USER_CONFIG = 7,
    CMD_CHOOSE_DIRECTORY = 8,
    CMD_USER_AUTH = 210,
    CMD_FULL_SCREEN = 300,
    CMD_SET_VISIBLE = 301,
    CMD_SET_GEOMETRY = 302,
    CMD_UNKNOWN = 1002,
};

struct device_login_info;

// The single entry point of every control command, whichever channel
// brought it; also the boot.
class RequestHandler : public QObject
{
    Q_OBJECT
public:
    explicit RequestHandler(QObject *parent = nullptr);
    ~RequestHandler() override;

    static RequestHandler *instance();

    QString process(const QString &text);
    QJsonObject dispatch(const QJsonObject &request);
    bool login(const QJsonObject &data);
    void logout();
    void setWindowRect(const QJsonObject &data);
    bool boot(const QString &argument);

    bool loggedIn() const { return mLoggedIn; }

    // The login data a login "Data" object gives, defaults and limits applied.
    static device_login_info read_login(const QJsonObject &data);

signals:
    void userAuthChanged();

private:
    QJsonObject chooseDirectory(const QJsonObject &data);

    bool mLoggedIn = false;
    watch_entry *mWatch = nullptr;
};
