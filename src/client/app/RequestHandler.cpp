/*
 * Turns JSON commands into actions on the client's window, its login data and its settings, and
 * starts the client. Text enters at process, which parses it and always answers with JSON;
 * dispatch then checks the login state, runs the shell commands and passes other codes on to
 * PluginController. A login brings back the window that a logout closed, so both go through the
 * controller as well as the login flag. boot comes before commands can do much: it binds the
 * controller to the browser, makes the client identifier and prints the ports for the starting
 * process.
 */
#include "RequestHandler.h"

#include "Application.h"
#include "LocalServer.h"
#include "PluginController.h"
#include "WebSocketServer.h"
#include "client_id.h"
#include "log_head.h"
#include <client/common/device_login.h>
#include <client/common/log_mask.h>
#include <client/common/process_end.h>
#include <client/common/split_nums.h>
#include <client/common/system_util.h>
#include <client/common/user_auth.h>
#include <client/common/user_config.h>

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

RequestHandler *self = nullptr;

// The fallback stands in for a missing key or a value that is not a JSON number, so the string
// "80" gives the fallback. A number that is not whole, such as 80.5, gives 0 instead, because
// toInt applies its own default.
int int_value(const QJsonObject &o, const char *key, int fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toInt() : fallback;
}

// Takes JSON true and false alone: 1 or "true" counts as not given and yields the fallback.
bool bool_value(const QJsonObject &o, const char *key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// An explicit 0 counts as not given; other values pass unchanged.
int port_or(int value, int fallback)
{
    return value == 0 ? fallback : value;
}

// Keeps a count within 1 to high. With high 36, 0 and -3 give 1, 9 stays 9 and 50 gives 36.
int clamp_count(int value, int high)
{
    return value <= 0 ? 1 : (value > high ? high : value);
}

QString indented(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

} // namespace

// One handler may exist at a time, since instance() hands out this one. The watch entry made here
// is the one process feeds with each request.
RequestHandler::RequestHandler(QObject *parent) : QObject(parent)
{
    LUMI_ASSERT(self == NULL);
    self = this;
    mWatch = watch_dog::instance()->add("Check user action", 30000);
    // The modules listen below the shell.
    connect(this, &RequestHandler::userAuthChanged, user_auth_notice::instance(),
            &user_auth_notice::changed);
}

RequestHandler::~RequestHandler()
{
    // From here instance() gives null, which WebSocketConnection checks for before it passes on a
    // queued message.
    self = nullptr;
}

RequestHandler *RequestHandler::instance()
{
    return self;
}

// The reply starts as a failure, so text that does not parse is answered with Result -1 alone.
// Valid JSON that is not an object, such as an array, becomes an empty request; dispatch finds no
// command in it and also answers -1.
QString RequestHandler::process(const QString &text)
{
    watch_dog::instance()->feed(mWatch);
    QJsonObject reply{{"Result", -1}};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Masked whole, then cut: a cut could split the key from its value.
    if (error.error != QJsonParseError::NoError)
        qCritical().noquote() << log_head(masked_text(text));
    else
        reply = dispatch(doc.isObject() ? doc.object() : QJsonObject());
    return indented(reply);
}

QJsonObject RequestHandler::dispatch(const QJsonObject &request)
{
    // The reply starts as a copy of the request, so keys the sender added come back with the
    // answer and can be used to match the two.
    QJsonObject reply = request;
    reply["Result"] = 0;
    const QJsonObject data = request.value("Data").toObject();
    const int command = int_value(request, "Command", CMD_UNKNOWN);

    // Comes before the login check, so the client can be ended while nobody is logged in.
    if (command == CMD_DESTROY) {
        qCritical("User destroy client, quit.");
        PluginController::instance()->quit();
        return reply;
    }
    // Nothing was done: the page must not read it as done.
    if (!mLoggedIn && command != CMD_LOGIN && command != CMD_KEEPALIVE) {
        qWarning("Not login.");
        reply["Result"] = -1;
        return reply;
    }

    QJsonObject result;
    QJsonObject module_reply;
    switch (command) {
    case CMD_LOGIN:
        reply["Result"] = login(data) ? 0 : -1;
        break;
    case CMD_LOGOUT:
        logout();
        break;
    case CMD_KEEPALIVE:
        break;
    case CMD_GET_USER_CONFIG:
        result = user_config::instance()->get_all();
        break;
    case CMD_SET_USER_CONFIG:
        if (!user_config::instance()->save(data))
            reply["Result"] = -1;
        break;
    case CMD_CHOOSE_DIRECTORY:
        // The dialog runs its own event loop, so other requests may be handled before this one
        // returns.
        result = chooseDirectory(data);
        break;
    case CMD_USER_AUTH:
        user_auth::set(data);
        emit userAuthChanged();
        break;
    case CMD_FULL_SCREEN:
        PluginController::instance()->setFullScreen(true);
        break;
    case CMD_SET_VISIBLE:
        PluginController::instance()->setVisible(bool_value(data, "Visible", false));
        break;
    case CMD_SET_GEOMETRY:
        setWindowRect(data);
        break;
    case CMD_UNKNOWN:
        qCritical("No command found or command is unknow.");
        reply["Result"] = -1;
        break;
    default:
        // The module gets the whole request, not just its Data, and a reply that is not empty
        // replaces the shell's reply entirely.
        module_reply = PluginController::instance()->dispatch(request);
        // An empty reply: no module of that type, no window, or a command
        // the module refused or does not know. Nothing was done.
        if (module_reply.isEmpty())
            reply["Result"] = -1;
        break;
    }
    // Overwrites the Data copied from the request, so a login's password is not sent back.
    // Commands without a result answer with an empty object.
    reply["Data"] = result;
    return module_reply.isEmpty() ? reply : module_reply;
}

// Missing fields get defaults and counts are limited before use. A request with HttpPort 0 and
// LiveNum 50 gives port 80 and a live count of 36, which fitSplitNum then adjusts. Names, password
// and address are not judged here; login refuses them when empty or null.
device_login_info RequestHandler::read_login(const QJsonObject &data)
{
    device_login_info info;
    info.UserName = data.value("UserName").toString();
    info.Password = data.value("Password").toString();
    info.SerialNo = data.value("SerialNo").toString();
    info.DeviceIp = system_util::instance()->resolve_host(data.value("DeviceIp").toString());
    info.ProductType = int_value(data, "ProductType", 0);
    info.HttpPort = port_or(int_value(data, "HttpPort", 80), 80);
    info.RtspPort = port_or(int_value(data, "RtspPort", 554), 554);
    info.FlinkPort = port_or(int_value(data, "FlinkPort", 12321), 12321);
    info.AccessByWAN = bool_value(data, "AccessByWAN", false);
    info.ChnNum = clamp_count(int_value(data, "ChnNum", 1), 196);
    // Clamped first, so fitSplitNum gets a value from 1 to 36 here and from 1 to 16 below.
    info.LiveNum = fitSplitNum(clamp_count(int_value(data, "LiveNum", 1), 36));
    info.PlaybackNum = fitSplitNum(clamp_count(int_value(data, "PlaybackNum", 1), 16));
    info.SupportTalking = bool_value(data, "SupportTalking", false);
    info.SupportSmart = bool_value(data, "SupportSmart", true);
    return info;
}

bool RequestHandler::login(const QJsonObject &data)
{
    qDebug().noquote() << "User login: " + indented(masked_object(data));
    // The new data is checked whole before it replaces the old: a failed
    // attempt must not leave a logged-in client with an empty password or
    // a null device address.
    const device_login_info info = read_login(data);
    if (info.UserName.isEmpty() || info.Password.isEmpty() || info.DeviceIp.isNull()) {
        qCritical().noquote() << "Login failed, Invalid param " + indented(masked_object(data));
        return false;
    }
    // A logout closed the window: it comes back with this login, and with
    // it the modules on their first command.
    if (!PluginController::instance()->reopen()) {
        qCritical("Login failed, the window cannot be opened again.");
        return false;
    }
    // Stored only after the checks and the reopening have passed. A login while already logged in
    // takes the same path, as reopen() is also true when no window was closed, and simply replaces
    // the data.
    device_login::set(info);
    mLoggedIn = true;
    Application::loadLanguage(int_value(data, "Language", 0));
    qDebug().noquote() << QString("User %1 login success.").arg(info.DeviceIp.toString());
    return true;
}

// The flag falls first, so commands that arrive while the window closes are already refused. The
// stored login data is not cleared here, and the log line below still reads it.
void RequestHandler::logout()
{
    mLoggedIn = false;
    PluginController::instance()->close();
    qDebug().noquote() << QString("User %1 logout.").arg(device_login::get().DeviceIp.toString());
}

void RequestHandler::setWindowRect(const QJsonObject &data)
{
    if (data.isEmpty()) {
        qCritical().noquote() << "No Data was found:" + indented(data);
        return;
    }
    // A missing position becomes -1, while a missing size becomes 0 and makes the request be
    // ignored. So X 10, Y 20, W 800 without H changes nothing.
    const QRect rect(int_value(data, "X", -1), int_value(data, "Y", -1), int_value(data, "W", 0),
                     int_value(data, "H", 0));
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The part of the viewport the page shows (without its scroll bars),
    // when it tells it.
    const QSize view(int_value(data, "ViewW", 0), int_value(data, "ViewH", 0));
    // Must precede setGeometry, which is what takes the view. Without a usable view an invalid
    // size is passed, meaning the whole viewport, so a view from an earlier request does not
    // linger.
    PluginController::instance()->setPageView(view.isValid() && !view.isEmpty() ? view : QSize());
    PluginController::instance()->setGeometry(rect);
}

QJsonObject RequestHandler::chooseDirectory(const QJsonObject &data)
{
    // A cancelled dialog gives an empty Directory; Result stays 0.
    const QString dir = QFileDialog::getExistingDirectory(
        nullptr, QString(), data.value("Directory").toString(), QFileDialog::ShowDirsOnly);
    // The token is handed back untouched, or as null when absent, so the key is present either
    // way.
    const QJsonValue token = data.value("UserToken");
    return QJsonObject{{"Directory", dir},
                       {"UserToken", token.isUndefined() ? QJsonValue(QJsonValue::Null) : token}};
}

// The order matters: the page origin is set before the ports are printed, so whoever reads the
// report finds the origin check ready. A failure returns false before anything is written to
// stdout.
bool RequestHandler::boot(const QString &argument)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(argument.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical().noquote() << "Invalid boot arg" + argument;
        return false;
    }
    const QJsonObject arg = doc.object();
    browser_query query;
    query.kind = int_value(arg, "Browser", 5);
    const QByteArray title = arg.value("Title").toString().toUtf8();
    // Copies at most one byte less than the array holds, so a longer title is cut. The sizeof
    // relies on title being an array and not a pointer.
    memcpy(query.title, title.constData(),
           size_t(std::min<int>(title.size(), int(sizeof(query.title)) - 1)));
    // Set by the service from the start request's Origin header, never by
    // the page's own data.
    if (WebSocketServer::instance())
        WebSocketServer::instance()->setPageOrigin(arg.value("Origin").toString());

    if (!PluginController::instance()->init(query)) {
        qCritical("create failed.");
        return false;
    }
    // The identifier is the only credential of a relayed command: its
    // random field comes from the system's generator, never from one that
    // is not seeded.
    client_id::set(client_id::make(QRandomGenerator::system()->generate(),
                                   uint64_t(QDateTime::currentSecsSinceEpoch()), this));

    // A port of 0 tells the reader that this server is not listening.
    const QJsonObject report{
        {"ClientId", client_id::get()},
        {"LocalServerName", LocalServer::instance() ? LocalServer::instance()->serverName() : ""},
        {"WsPort", WebSocketServer::instance() ? WebSocketServer::instance()->wsPort() : 0},
        {"WssPort", WebSocketServer::instance() ? WebSocketServer::instance()->wssPort() : 0},
    };
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);
    qDebug().noquote() << QString::fromUtf8(text);
    QFile out;
    // DontCloseHandle keeps stdout open after close(). The flush hands the report over at once,
    // since the client goes on running.
    if (out.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        out.write(text);
        out.flush();
        out.close();
    }
    return true;
}
