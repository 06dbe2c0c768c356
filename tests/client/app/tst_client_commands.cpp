// The client program's control channel and shell commands, seen from its
// peers: a real client bound to the fake browser on an X server of the
// test's own, asked over its local socket, ws and wss.
#include "shell_support.h"

#include <support/test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSslError>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shell_test;

namespace {

QByteArray text_of(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// The origin of the page that started the client; the service passes it in
// the boot argument.
const char kPageOrigin[] = "http://page.example";

class ClientShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "no X server";
        browser =
            std::make_unique<fake_browser>(x.display(), "Chrome_WidgetWin_1",
                                           "Camera page - Chromium", "Chrome_RenderWidgetHostHWND");
        ASSERT_TRUE(browser->ok());
        ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Camera page","Origin":")" +
                                               QString(kPageOrigin) + "\"}"}));
        report = client.wait_report();
        ASSERT_FALSE(report.isEmpty()) << client.log().constData();
    }

    QJsonObject ask(const QJsonObject &request)
    {
        return parse_object(client.local_request(text_of(request)));
    }

    void login() { ASSERT_EQ(ask(login_request()).value("Result").toInt(-9), 0); }

    xvfb x;
    std::unique_ptr<fake_browser> browser;
    client_process client;
    QJsonObject report;
};

// A WebSocket client that keeps every message it receives; a page of the
// given origin (none: no Origin header, as a local tool sends).
struct ws_peer
{
    explicit ws_peer(const QString &origin = kPageOrigin) : socket(origin) {}

    QStringList messages;
    bool ended = false;
    // Last: its destructor still signals into the members above.
    QWebSocket socket;

    // Connected, or refused (false) once the attempt ended.
    bool open(const QString &url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &m) { messages << m; });
        QObject::connect(&socket, QOverload<const QList<QSslError> &>::of(&QWebSocket::sslErrors),
                         [this](const QList<QSslError> &) { socket.ignoreSslErrors(); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { ended = true; });
        QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         [this](QAbstractSocket::SocketError) { ended = true; });
        socket.open(QUrl(url));
        pump_until([&] { return socket.state() == QAbstractSocket::ConnectedState || ended; },
                   10000);
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    bool wait_closed(int timeout_ms)
    {
        return pump_until([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                          timeout_ms);
    }
    bool wait_messages(int count, int timeout_ms)
    {
        return pump_until([&] { return messages.size() >= count; }, timeout_ms);
    }
};

} // namespace

TEST_F(ClientShell, ReadyReportIsOneIndentedObjectWithTheFourKeys)
{
    const QByteArray out = client.standard_output();
    const QRegularExpression form(
        R"(^\{\n    "ClientId": "[0-9A-F]{32}",\n    "LocalServerName": "[0-9]{32,}",\n)"
        R"(    "WsPort": [1-9][0-9]*,\n    "WssPort": [1-9][0-9]*\n\}\n$)");
    EXPECT_TRUE(form.match(QString::fromUtf8(out)).hasMatch()) << out.constData();
    EXPECT_NE(report.value("WsPort").toInt(), report.value("WssPort").toInt());
    EXPECT_TRUE(client.log_contains("Bind main widget"));
}

TEST_F(ClientShell, LoggedInIdleClientHasMappedNeitherTheDecoderModuleNorFfmpeg)
{
    login();
    ASSERT_EQ(
        ask({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}}).value("Result").toInt(-9),
        0);
    // The playback SDK and its codec libraries come with the first port.
    const QByteArray maps = test_support::read_file(QString("/proc/%1/maps").arg(client.pid()));
    ASSERT_TRUE(maps.contains("libQt5Widgets"));
    for (const char *name : {"libZ7_PlaySDK", "libavcodec", "libavutil", "libswscale"})
        EXPECT_FALSE(maps.contains(name)) << name;
}

struct command_row
{
    const char *name;
    bool logged_in;
    const char *request;
    const char *reply; // the whole expected reply
};

inline void PrintTo(const command_row &row, std::ostream *os)
{
    *os << row.name;
}

class ShellCommand : public ClientShell, public ::testing::WithParamInterface<command_row>
{
};

TEST_P(ShellCommand, RepliesAsItsRowSays)
{
    if (GetParam().logged_in)
        login();
    const QByteArray reply = client.local_request(GetParam().request);
    if (QByteArray(GetParam().reply) == "{\"Result\": -1}") {
        EXPECT_EQ(reply, "{\n    \"Result\": -1\n}\n");
        return;
    }
    EXPECT_EQ(parse_object(reply), parse_object(GetParam().reply)) << reply.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShellCommand,
    ::testing::Values(
        command_row{"KeepaliveBeforeLogin", false, R"({"Command":5,"Extra":"x"})",
                    R"({"Command":5,"Extra":"x","Result":0,"Data":{}})"},
        command_row{"SettingsBeforeLoginRefused", false, R"({"Command":6,"Data":{}})",
                    R"({"Command":6,"Data":{},"Result":-1})"},
        command_row{"SetSettingsBeforeLoginRefused", false, R"({"Command":7,"Data":{"A":1}})",
                    R"({"Command":7,"Data":{"A":1},"Result":-1})"},
        command_row{"ModuleBeforeLoginRefused", false, R"({"Command":100,"Module":0})",
                    R"({"Command":100,"Module":0,"Result":-1})"},
        command_row{"NotJson", false, R"({"Command":3,)", R"({"Result": -1})"},
        command_row{"NotJsonAfterLogin", true, "hello", R"({"Result": -1})"},
        command_row{"NoCommandAfterLogin", true, R"({"ClientId":"A"})",
                    R"({"ClientId":"A","Result":-1,"Data":{}})"},
        command_row{"CommandNotANumber", true, R"({"Command":"6"})",
                    R"({"Command":"6","Result":-1,"Data":{}})"},
        command_row{"UnknownModuleType", true, R"({"Command":100,"Module":55,"Data":{"A":1}})",
                    R"({"Command":100,"Module":55,"Data":{},"Result":-1})"},
        command_row{"ModuleNumber999", true, R"({"Command":100,"Module":999})",
                    R"({"Command":100,"Module":999,"Data":{},"Result":-1})"},
        command_row{"ModuleNumberNegative", true, R"({"Command":100,"Module":-1})",
                    R"({"Command":100,"Module":-1,"Data":{},"Result":-1})"},
        command_row{"ModuleNumberAsText", true, R"({"Command":100,"Module":"0"})",
                    R"({"Command":100,"Module":"0","Data":{},"Result":-1})"},
        command_row{"ModuleNumberHuge", true, R"({"Command":100,"Module":1e20})",
                    R"({"Command":100,"Module":1e20,"Data":{},"Result":-1})"},
        command_row{"ModuleWithoutCommandNumber", true, R"({"Command":999,"Module":3})",
                    R"({"Command":999,"Module":3,"Data":{},"Result":-1})"},
        command_row{"EncodeRefusesSetConfiguration", true,
                    R"({"Command":1000,"Module":3,"Data":{"A":1}})",
                    R"({"Command":1000,"Module":3,"Data":{},"Result":-1})"},
        command_row{"EncodeStops", true, R"({"Command":101,"Module":3,"Data":{}})",
                    R"({"Command":101,"Module":3,"Data":{},"Result":0})"},
        command_row{"RetrogradeFullRegionOutsideVersion2", true,
                    R"({"Command":401,"Module":10,"Data":{}})",
                    R"({"Command":401,"Module":10,"Data":{},"Result":-1})"},
        command_row{"ModuleWithoutRow", true, R"({"Command":100,"Module":0})",
                    R"({"Command":100,"Module":0,"Data":{},"Result":0})"},
        command_row{"UserRights", true, R"({"Command":210,"Data":{"TalkAuth":true}})",
                    R"({"Command":210,"Data":{},"Result":0})"},
        command_row{"SetSettings", true, R"({"Command":7,"Data":{"DefaultLiveWndNum":4}})",
                    R"({"Command":7,"Data":{},"Result":0})"},
        command_row{"Visible", true, R"({"Command":301,"Data":{"Visible":true}})",
                    R"({"Command":301,"Data":{},"Result":0})"},
        command_row{"GeometryWithoutData", true, R"({"Command":302})",
                    R"({"Command":302,"Data":{},"Result":0})"},
        command_row{"Logout", true, R"({"Command":4})", R"({"Command":4,"Data":{},"Result":0})"},
        command_row{"LoginWithoutPassword", false,
                    R"({"Command":3,"Data":{"UserName":"a","DeviceIp":"10.0.0.1"}})",
                    R"({"Command":3,"Data":{},"Result":-1})"},
        command_row{
            "LoginWithBadAddress", false,
            R"({"Command":3,"Data":{"UserName":"a","Password":"p","DeviceIp":"no.such.host.invalid"}})",
            R"({"Command":3,"Data":{},"Result":-1})"}),
    [](const ::testing::TestParamInfo<command_row> &info) { return std::string(info.param.name); });

TEST_F(ClientShell, SettingsAfterLoginCarryTheSavedValues)
{
    login();
    ask(QJsonObject{{"Command", 7}, {"Data", QJsonObject{{"DefaultLiveWndNum", 9}}}});
    const QJsonObject reply = ask(QJsonObject{{"Command", 6}});
    EXPECT_EQ(reply.value("Result").toInt(-9), 0);
    EXPECT_EQ(reply.value("Data").toObject().value("DefaultLiveWndNum").toInt(), 9)
        << text_of(reply).constData();
}

TEST_F(ClientShell, FailedLoginKeepsTheLoggedInStateAndMasksThePassword)
{
    login();
    const QJsonObject failed = ask(login_request(QString()));
    EXPECT_EQ(failed.value("Result").toInt(), -1);
    // Still logged in: a command that needs a login is carried out.
    EXPECT_TRUE(ask(QJsonObject{{"Command", 6}}).contains("Data"));
    const QByteArray log = client.log();
    EXPECT_TRUE(log.contains("Login failed, Invalid param"));
    EXPECT_FALSE(log.contains("secret")) << "password in the log";
}

TEST_F(ClientShell, ModuleCommandAfterLogoutFailsANewLoginBringsTheWindowAndModulesBack)
{
    const QJsonObject stop{{"Command", 101}, {"Module", 3}, {"Data", QJsonObject()}};
    login();
    ASSERT_EQ(ask(stop).value("Result").toInt(-9), 0);
    EXPECT_EQ(ask(QJsonObject{{"Command", 4}}).value("Result").toInt(-9), 0);
    EXPECT_TRUE(pump_until([&] { return find_client_window(x.display()) == 0; }, 5000));
    EXPECT_EQ(ask(stop).value("Result").toInt(-9), -1);

    login();
    EXPECT_EQ(
        ask(stop),
        (QJsonObject{{"Command", 101}, {"Module", 3}, {"Data", QJsonObject()}, {"Result", 0}}));
    ask(QJsonObject{{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    unsigned long window = 0;
    EXPECT_TRUE(pump_until(
        [&] {
            window = find_client_window(x.display());
            return window != 0 && window_state(x.display(), window).viewable;
        },
        5000));
    EXPECT_EQ(window_state(x.display(), window).transient_for, browser->top());
    EXPECT_FALSE(client.log_contains("mMainWidget == NULL."));
}

TEST_F(ClientShell, RequestWrittenInPiecesIsAnsweredWhole)
{
    QLocalSocket socket;
    socket.connectToServer(client.socket_path());
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write(R"({"Command":5,)");
    socket.flush();
    QThread::msleep(300);
    socket.write(R"( "Data":{"Part":2}})");
    socket.flush();
    QByteArray reply;
    pump_until(
        [&] {
            socket.waitForReadyRead(20);
            reply += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        5000);
    const QJsonObject o = parse_object(reply);
    EXPECT_EQ(o.value("Result").toInt(-9), 0) << reply.constData();
    EXPECT_EQ(o.value("Command").toInt(), 5);
}

TEST_F(ClientShell, SilentLocalConnectionIsClosedAfterTwoSeconds)
{
    QLocalSocket socket;
    socket.connectToServer(client.socket_path());
    ASSERT_TRUE(socket.waitForConnected(3000));
    EXPECT_TRUE(pump_until(
        [&] {
            socket.waitForReadyRead(20);
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        8000));
    EXPECT_TRUE(socket.readAll().isEmpty());
    EXPECT_TRUE(client.log_contains("timeout, why?"));
}

TEST_F(ClientShell, WebSocketAnswersRequestsButNotTheKeepaliveCommand)
{
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("ws://127.0.0.1:%1/").arg(client.ws_port())));
    peer.socket.sendTextMessage(R"({"Command":5})");
    peer.socket.sendTextMessage("not json");
    ASSERT_TRUE(peer.wait_messages(1, 5000));
    // The reply to the second message is the first one to come.
    EXPECT_EQ(peer.messages.first(), "{\n    \"Result\": -1\n}\n");
    peer.socket.sendTextMessage(text_of(login_request()));
    ASSERT_TRUE(peer.wait_messages(2, 5000));
    EXPECT_EQ(parse_object(peer.messages[1].toUtf8()).value("Result").toInt(-9), 0);
    EXPECT_EQ(peer.messages.size(), 2);
}

TEST_F(ClientShell, SecureWebSocketCarriesCommands)
{
    ASSERT_GT(client.wss_port(), 0);
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("wss://127.0.0.1:%1/").arg(client.wss_port())));
    peer.socket.sendTextMessage(R"({"Command":6})");
    ASSERT_TRUE(peer.wait_messages(1, 5000));
    EXPECT_EQ(parse_object(peer.messages.first().toUtf8()),
              parse_object(R"({"Command":6,"Result":-1})"));
    peer.socket.sendTextMessage(text_of(login_request()));
    peer.socket.sendTextMessage(R"({"Command":6})");
    ASSERT_TRUE(peer.wait_messages(3, 5000));
    EXPECT_EQ(parse_object(peer.messages[2].toUtf8()).value("Result").toInt(-9), 0);
    EXPECT_TRUE(parse_object(peer.messages[2].toUtf8()).contains("Data"));
}

TEST_F(ClientShell, TlsLibraryIsMappedOnlyOnceAPageOpensTheSecureWebSocket)
{
    login();
    const QString maps = QString("/proc/%1/maps").arg(client.pid());
    // The wss port listens from the start; its TLS library and pair wait
    // for the first connection.
    ASSERT_GT(client.wss_port(), 0);
    for (const char *name : {"libssl.so", "libcrypto.so"})
        EXPECT_FALSE(test_support::read_file(maps).contains(name)) << name;
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("wss://127.0.0.1:%1/keepalive").arg(client.wss_port())));
    peer.socket.sendTextMessage(R"({"Command":6})");
    ASSERT_TRUE(peer.wait_messages(1, 5000));
    EXPECT_EQ(parse_object(peer.messages.first().toUtf8()).value("Result").toInt(-9), 0);
    EXPECT_TRUE(test_support::read_file(maps).contains("libssl.so"));
    // The URL's path reached the connection: the keepalive push comes.
    ASSERT_TRUE(peer.wait_messages(2, 5000));
    EXPECT_EQ(parse_object(peer.messages[1].toUtf8()).value("Command").toInt(), 5);
    // A second page's socket is taken by the server made for the first.
    ws_peer second;
    ASSERT_TRUE(second.open(QString("wss://127.0.0.1:%1/").arg(client.wss_port())));
    second.socket.sendTextMessage(R"({"Command":6})");
    ASSERT_TRUE(second.wait_messages(1, 5000));
}

TEST_F(ClientShell, PeerThatSpeaksNoTlsOnTheWssPortKeepsNothingOpen)
{
    // Plain text where a TLS hello belongs: the handshake fails, the socket
    // is dropped and the port takes the next page.
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, quint16(client.wss_port()));
    ASSERT_TRUE(plain.waitForConnected(5000));
    plain.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    plain.flush();
    EXPECT_TRUE(
        pump_until([&] { return plain.state() == QAbstractSocket::UnconnectedState; }, 10000));
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("wss://127.0.0.1:%1/").arg(client.wss_port())));
    peer.socket.sendTextMessage(R"({"Command":6})");
    ASSERT_TRUE(peer.wait_messages(1, 5000));
}

TEST_F(ClientShell, SettingsSetOverWebSocketBeforeLoginAnswerFailure)
{
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("ws://127.0.0.1:%1/").arg(client.ws_port())));
    peer.socket.sendTextMessage(R"({"Command":7,"Data":{"DefaultLiveWndNum":4}})");
    ASSERT_TRUE(peer.wait_messages(1, 5000));
    EXPECT_EQ(parse_object(peer.messages.first().toUtf8()).value("Result").toInt(-9), -1);
    EXPECT_TRUE(client.log_contains("Not login."));
}

struct origin_row
{
    const char *name;
    const char *scheme;
    const char *origin; // nullptr: no Origin header
    bool taken;
};

inline void PrintTo(const origin_row &row, std::ostream *os)
{
    *os << row.name;
}

class WebSocketOrigin : public ClientShell, public ::testing::WithParamInterface<origin_row>
{
};

TEST_P(WebSocketOrigin, OnlyThePageThatStartedTheClientDrivesIt)
{
    const bool secure = QByteArray(GetParam().scheme) == "wss";
    const int port = secure ? client.wss_port() : client.ws_port();
    ASSERT_GT(port, 0);
    ws_peer peer(GetParam().origin ? QString(GetParam().origin) : QString());
    const bool open = peer.open(QString("%1://127.0.0.1:%2/").arg(GetParam().scheme).arg(port));
    EXPECT_EQ(open, GetParam().taken);
    if (open) {
        peer.socket.sendTextMessage(text_of(login_request()));
        ASSERT_TRUE(peer.wait_messages(1, 5000));
        EXPECT_EQ(parse_object(peer.messages.first().toUtf8()).value("Result").toInt(-9), 0);
    } else {
        EXPECT_TRUE(client.log_contains("Refused WebSocket of origin"));
        // Nothing it might have sent was carried out.
        EXPECT_EQ(ask(QJsonObject{{"Command", 6}}).value("Result").toInt(-9), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WebSocketOrigin,
    ::testing::Values(origin_row{"StartingPage", "ws", "http://page.example", true},
                      origin_row{"StartingPageSecure", "wss", "http://page.example", true},
                      origin_row{"StartingPageOtherCase", "ws", "http://Page.Example", true},
                      origin_row{"OtherSite", "ws", "http://evil.example", false},
                      origin_row{"OtherSiteSecure", "wss", "http://evil.example", false},
                      origin_row{"NullOrigin", "ws", "null", false},
                      origin_row{"OtherPort", "ws", "http://page.example:8080", false},
                      origin_row{"OtherScheme", "ws", "https://page.example", false},
                      origin_row{"LongerHost", "ws", "http://page.example.evil.example", false},
                      origin_row{"NoOriginHeader", "ws", nullptr, false}),
    [](const ::testing::TestParamInfo<origin_row> &info) { return std::string(info.param.name); });

struct boot_origin_row
{
    const char *name;
    const char *boot; // the boot argument
};

inline void PrintTo(const boot_origin_row &row, std::ostream *os)
{
    *os << row.name;
}

class ClientWithoutPageOrigin : public ::testing::TestWithParam<boot_origin_row>
{
};

TEST_P(ClientWithoutPageOrigin, TakesNoWebSocketButServesItsLocalSocket)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Camera page - Chromium",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    client_process client;
    ASSERT_TRUE(client.start(x.display(), {GetParam().boot}));
    ASSERT_FALSE(client.wait_report().isEmpty()) << client.log().constData();
    for (const QString &origin : {QString(), QString("null"), QString("http://page.example")}) {
        ws_peer peer(origin);
        EXPECT_FALSE(peer.open(QString("ws://127.0.0.1:%1/").arg(client.ws_port())))
            << origin.toStdString();
    }
    EXPECT_EQ(
        parse_object(client.local_request(text_of(login_request()))).value("Result").toInt(-9), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClientWithoutPageOrigin,
    ::testing::Values(
        boot_origin_row{"NoOrigin", R"({"Browser":0,"Title":"Camera page"})"},
        boot_origin_row{"NullOrigin", R"({"Browser":0,"Title":"Camera page","Origin":"null"})"},
        boot_origin_row{"EmptyOrigin", R"({"Browser":0,"Title":"Camera page","Origin":""})"}),
    [](const ::testing::TestParamInfo<boot_origin_row> &info) {
        return std::string(info.param.name);
    });

struct size_row
{
    const char *name;
    int bytes; // of the text message, sent in the toolkit's 512 KiB frames
    bool answered;
    // The sender reads the close code only when the connection was not
    // reset under it: when the message had come whole by the time the
    // client closed.
    bool close_code_read;
};

inline void PrintTo(const size_row &row, std::ostream *os)
{
    *os << row.name;
}

class WebSocketMessageSize : public ClientShell, public ::testing::WithParamInterface<size_row>
{
};

qint64 resident_kib(qint64 pid)
{
    const QByteArray status = test_support::read_file(QString("/proc/%1/status").arg(pid));
    const int at = status.indexOf("VmRSS:");
    return at < 0 ? -1
                  : status.mid(at + 6, status.indexOf('\n', at) - at - 6)
                        .trimmed()
                        .split(' ')
                        .value(0)
                        .toLongLong();
}

TEST_P(WebSocketMessageSize, AboveTheLocalSocketsCapClosesWithTooBig)
{
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("ws://127.0.0.1:%1/").arg(client.ws_port())));
    const qint64 rss_before = resident_kib(client.pid());
    // Not JSON: answered with failure, and only its head is logged.
    peer.socket.sendTextMessage(QString(GetParam().bytes, QChar('x')));
    if (GetParam().answered) {
        ASSERT_TRUE(peer.wait_messages(1, 20000));
        EXPECT_EQ(peer.messages.first(), "{\n    \"Result\": -1\n}\n");
        EXPECT_EQ(peer.socket.state(), QAbstractSocket::ConnectedState);
    } else {
        ASSERT_TRUE(peer.wait_closed(20000));
        if (GetParam().close_code_read) {
            EXPECT_EQ(peer.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData)
                << client.log().right(1500).constData();
        }
        EXPECT_TRUE(peer.messages.isEmpty());
        // The peer can see the close before the client has logged it.
        EXPECT_TRUE(test_support::wait_until(
            [&] { return client.log_contains("client disconnected."); }, 10000));
        // What was refused was never gathered: far less than the message
        // grew the client (its text alone takes twice its bytes).
        EXPECT_LT(resident_kib(client.pid()) - rss_before, 64 * 1024);
    }
    // The client lives on and its log holds no more than a head of the text.
    EXPECT_EQ(ask(QJsonObject{{"Command", 5}}).value("Result").toInt(-9), 0);
    EXPECT_FALSE(client.log().contains(QByteArray(1100, 'x')));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WebSocketMessageSize,
    ::testing::Values(size_row{"Small", 2000, true, false},
                      size_row{"JustBelowTheCap", 4 * 1024 * 1024 - 64, true, false},
                      size_row{"OneByteAboveTheCap", 4 * 1024 * 1024 + 1, false, true},
                      size_row{"TwentyMegabytes", 20 * 1024 * 1024, false, false},
                      size_row{"HundredMegabytes", 100 * 1024 * 1024, false, false}),
    [](const ::testing::TestParamInfo<size_row> &info) { return std::string(info.param.name); });

TEST_F(ClientShell, UnparsableLocalRequestIsLoggedOnlyInPartWithItsPasswordMasked)
{
    // One closing brace too many: no bytes can mend it, it is answered at once.
    const QByteArray text = R"({"Command":3,"Data":{"Password":"LeakMe2","Pad":")" +
                            QByteArray(100000, 'y') + R"("}}})";
    EXPECT_EQ(client.local_request(text), "{\n    \"Result\": -1\n}\n");
    const QByteArray log = client.log();
    EXPECT_TRUE(log.contains(R"({"Command":3,"Data":{"Password":)"));
    EXPECT_TRUE(log.contains(QByteArray(900, 'y')));
    EXPECT_FALSE(log.contains(QByteArray(1100, 'y')));
    EXPECT_FALSE(log.contains("LeakMe2"));
}

TEST_F(ClientShell, KeepaliveUrlGetsNumberedPushesOthersNone)
{
    ws_peer pushed, other;
    ASSERT_TRUE(pushed.open(QString("ws://127.0.0.1:%1/live?keepalive=1").arg(client.ws_port())));
    ASSERT_TRUE(other.open(QString("ws://127.0.0.1:%1/KeepAlive").arg(client.ws_port())));
    ASSERT_TRUE(pushed.wait_messages(2, 10000));
    for (int i = 0; i < 2; ++i) {
        const QJsonObject m = parse_object(pushed.messages[i].toUtf8());
        EXPECT_EQ(m.value("Command").toInt(), 5);
        EXPECT_EQ(m.value("MessageId").toInt(-1), i);
        EXPECT_EQ(m.value("ClientId").toString(),
                  client.wait_report().value("ClientId").toString());
    }
    EXPECT_TRUE(other.messages.isEmpty());
}

TEST_F(ClientShell, DestroyIsAnsweredThenTheProcessEndsWithCodeZero)
{
    const QByteArray reply = client.local_request(R"({"Command":2,"Data":{"X":1}})");
    EXPECT_EQ(parse_object(reply), parse_object(R"({"Command":2,"Data":{"X":1},"Result":0})"));
    ASSERT_TRUE(client.wait_finished(10000));
    EXPECT_FALSE(client.crashed());
    EXPECT_EQ(client.exit_code(), 0);
    EXPECT_TRUE(client.log_contains("User destroy client, quit."));
    EXPECT_TRUE(client.log_contains("ASSERT!\r\n >Condition: !\"Exit QApplicaion.\""));
}

TEST(ClientShellTls, MissingKeyGivesWssPortZeroAndWsStillWorks)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Tls page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    client_process client(false);
    ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Tls page"})"}));
    const QJsonObject report = client.wait_report();
    EXPECT_GT(report.value("WsPort").toInt(), 0);
    EXPECT_EQ(report.value("WssPort").toInt(-1), 0);
}

namespace {

// A TLS pair that is not one, written over the install's.
struct bad_pair_row
{
    const char *name;
    const char *file;    // "self.crt" or "self.key"
    const char *content; // what the file holds instead
    bool listens;        // its shape passes: the wss port is reported
};

inline void PrintTo(const bad_pair_row &row, std::ostream *os)
{
    *os << row.name;
}

class ClientShellBadTls : public ::testing::TestWithParam<bad_pair_row>
{
};

} // namespace

TEST_P(ClientShellBadTls, GivesNoWorkingWssButWsStillWorks)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Tls page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    client_process client;
    {
        QFile f(client.dir() + "/resource/ssl/" + GetParam().file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(GetParam().content);
    }
    ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Tls page","Origin":")" +
                                           QString(kPageOrigin) + "\"}"}));
    const QJsonObject report = client.wait_report();
    ASSERT_GT(report.value("WsPort").toInt(), 0);
    if (!GetParam().listens) {
        EXPECT_EQ(report.value("WssPort").toInt(-1), 0);
    } else {
        ASSERT_GT(report.value("WssPort").toInt(), 0);
        ws_peer secure;
        EXPECT_FALSE(
            secure.open(QString("wss://127.0.0.1:%1/").arg(report.value("WssPort").toInt())));
    }
    EXPECT_TRUE(client.log_contains("Invalid certificate or key in"));
    ws_peer plain;
    ASSERT_TRUE(plain.open(QString("ws://127.0.0.1:%1/").arg(report.value("WsPort").toInt())));
    plain.socket.sendTextMessage(R"({"Command":6})");
    EXPECT_TRUE(plain.wait_messages(1, 5000));
}

// "MAA=" is an empty DER sequence: the shape of a certificate or key, the
// content of neither.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClientShellBadTls,
    ::testing::Values(
        bad_pair_row{"CertificateNotPem", "self.crt", "not a certificate\n", false},
        bad_pair_row{"KeyBodyNotBase64", "self.key",
                     "-----BEGIN RSA PRIVATE KEY-----\n!!!!\n-----END RSA PRIVATE KEY-----\n",
                     false},
        bad_pair_row{"KeyOfTheRightShapeThatIsNoKey", "self.key",
                     "-----BEGIN RSA PRIVATE KEY-----\nMAA=\n-----END RSA PRIVATE KEY-----\n",
                     true}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// A FIFO held open for reading by the test but never read.
struct unread_fifo
{
    QTemporaryDir dir;
    QString path = dir.path() + "/fifo";
    int fd = -1;
    unread_fifo()
    {
        if (mkfifo(path.toLocal8Bit().constData(), 0600) == 0)
            fd = open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
    }
    ~unread_fifo()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

TEST(ClientStreams, FullUnreadStandardErrorDoesNotStopTheClient)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Stream page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    unread_fifo err;
    ASSERT_GE(err.fd, 0);
    client_process client;
    ASSERT_TRUE(client.start_with_files(x.display(), {R"({"Browser":0,"Title":"Stream page"})"},
                                        QString(), err.path));
    ASSERT_FALSE(client.wait_report().isEmpty());
    // Each request logs its text and its reply: far more than a pipe holds.
    const QByteArray padding(1000, 'x');
    for (int i = 0; i < 200; ++i) {
        const QByteArray reply =
            client.local_request(R"({"Command":5,"Pad":")" + padding + R"("})");
        ASSERT_FALSE(reply.isEmpty()) << "request " << i;
    }
    EXPECT_EQ(parse_object(client.local_request(R"({"Command":5})")).value("Result").toInt(-9), 0);
}

TEST(ClientStreams, ClosedStandardOutputDoesNotEndTheClient)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Pipe page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    auto out = std::make_unique<unread_fifo>();
    ASSERT_GE(out->fd, 0);
    client_process client;
    ASSERT_TRUE(client.start_with_files(x.display(), {R"({"Browser":0,"Title":"Pipe page"})"},
                                        out->path, QProcess::nullDevice()));
    // The only reader goes away before the report is written.
    out.reset();
    ASSERT_FALSE(client.report_from_log().isEmpty()) << client.log().constData();
    EXPECT_TRUE(pump_until([&] { return client.log_contains("Start eventloop."); }, 5000));
    EXPECT_EQ(parse_object(client.local_request(R"({"Command":5})")).value("Result").toInt(-9), 0);
}

TEST_F(ClientShell, FolderChoiceRepliesWhenItsDialogEndsOtherRequestsGoOnMeanwhile)
{
    login();
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("ws://127.0.0.1:%1/").arg(client.ws_port())));
    peer.socket.sendTextMessage(R"({"Command":8,"Data":{"Directory":"/tmp","UserToken":"t-1"}})");
    // The dialog is open: no reply yet, the local socket still answers.
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(peer.messages.isEmpty());
    EXPECT_EQ(ask(QJsonObject{{"Command", 5}}).value("Result").toInt(-9), 0);
    // Full screen closes open dialogs: the choice ends as cancelled.
    client.local_request(R"({"Command":300})");
    ASSERT_TRUE(peer.wait_messages(1, 10000));
    const QJsonObject reply = parse_object(peer.messages.first().toUtf8());
    EXPECT_EQ(reply.value("Result").toInt(-9), 0);
    EXPECT_EQ(reply.value("Data").toObject(),
              (QJsonObject{{"Directory", ""}, {"UserToken", "t-1"}}));
}

TEST_F(ClientShell, SettingsThatCannotBeWrittenAnswerFailure)
{
    login();
    // A file where the settings folder belongs: nothing can be written.
    QFile blocker(client.dir() + "/bin/conf");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QJsonObject reply =
        ask(QJsonObject{{"Command", 7}, {"Data", QJsonObject{{"DefaultLiveWndNum", 9}}}});
    EXPECT_EQ(reply.value("Result").toInt(-9), -1) << text_of(reply).constData();
    EXPECT_TRUE(pump_until([&] { return client.log_contains("Save user config"); }, 3000));
    // What the page reads next is what the (missing) file holds.
    const QJsonObject all = ask(QJsonObject{{"Command", 6}}).value("Data").toObject();
    EXPECT_EQ(all.value("DefaultLiveWndNum").toInt(), 16);
}

// A folder setting that can name no folder is refused, and the page reads
// back the folder it had; one through ".." to a folder is taken.
struct folder_row
{
    const char *name;
    // The value as the page's request carries it, made in the client's folder.
    std::function<QByteArray(const QString &dir)> value;
    bool taken;
};

inline void PrintTo(const folder_row &row, std::ostream *os)
{
    *os << row.name;
}

class SettingsFolder : public ClientShell, public ::testing::WithParamInterface<folder_row>
{
};

TEST_P(SettingsFolder, IsTakenOnlyWhenItCanNameAFolder)
{
    login();
    const QString old_folder = client.dir() + "/exports";
    ASSERT_TRUE(QDir().mkpath(old_folder));
    ASSERT_EQ(ask(QJsonObject{{"Command", 7}, {"Data", QJsonObject{{"BackupPath", old_folder}}}})
                  .value("Result")
                  .toInt(-9),
              0);
    const QByteArray value = GetParam().value(client.dir());
    // Raw bytes: the request text itself may be invalid UTF-8.
    const QJsonObject reply = parse_object(client.local_request(
        R"({"Command":7,"Data":{"BackupPath":")" + value + R"(","DefaultLiveWndNum":9}})"));
    const QJsonObject all = ask(QJsonObject{{"Command", 6}}).value("Data").toObject();
    if (GetParam().taken) {
        EXPECT_EQ(reply.value("Result").toInt(-9), 0) << text_of(reply).constData();
        EXPECT_EQ(all.value("BackupPath").toString(), QString::fromUtf8(value));
        EXPECT_EQ(all.value("DefaultLiveWndNum").toInt(), 9);
    } else {
        EXPECT_EQ(reply.value("Result").toInt(-9), -1) << text_of(reply).constData();
        EXPECT_EQ(all.value("BackupPath").toString(), old_folder);
        EXPECT_EQ(all.value("DefaultLiveWndNum").toInt(), 16);
        EXPECT_TRUE(pump_until([&] { return client.log_contains("Refused user config"); }, 3000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsFolder,
    ::testing::Values(folder_row{"AFile",
                                 [](const QString &dir) {
                                     QFile f(dir + "/a-file");
                                     f.open(QIODevice::WriteOnly);
                                     return QFile::encodeName(f.fileName());
                                 },
                                 false},
                      folder_row{"MissingPathOf4096Bytes",
                                 [](const QString &dir) {
                                     const QByteArray path = QFile::encodeName(dir) + "/missing/";
                                     return path + QByteArray(4096 - path.size(), 'm');
                                 },
                                 false},
                      folder_row{"NameOf300Bytes",
                                 [](const QString &dir) {
                                     return QFile::encodeName(dir) + "/" + QByteArray(300, 'n');
                                 },
                                 false},
                      folder_row{"InvalidUtf8",
                                 [](const QString &dir) {
                                     QDir().mkpath(dir + "/exports/bad");
                                     return QFile::encodeName(dir) + "/exports/bad\xff\xfe";
                                 },
                                 false},
                      folder_row{"ThroughDotDotToAFolder",
                                 [](const QString &dir) {
                                     QDir().mkpath(dir + "/other");
                                     return QFile::encodeName(dir) + "/bin/../other";
                                 },
                                 true}),
    [](const ::testing::TestParamInfo<folder_row> &info) { return std::string(info.param.name); });

// The client with its settings folder on a small memory file system of its
// own (a private mount namespace), which the test fills.
class SettingsOnAFullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (test_support::run("unshare", {unshare_flag(), "true"}, 10000).exit_code != 0)
            GTEST_SKIP() << "no mount namespace for this user";
        ASSERT_TRUE(x.ok()) << "no X server";
        browser =
            std::make_unique<fake_browser>(x.display(), "Chrome_WidgetWin_1",
                                           "Camera page - Chromium", "Chrome_RenderWidgetHostHWND");
        ASSERT_TRUE(browser->ok());
        const QString conf = client.dir() + "/bin/conf";
        ASSERT_TRUE(QDir().mkpath(conf));
        client.set_launcher("unshare",
                            {unshare_flag(), "--propagation", "private", "sh", "-c",
                             "mount -t tmpfs -o size=16k,mode=0700 lumiscope-test \"$0\" && "
                             "exec \"$@\"",
                             conf});
        ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Camera page"})"}));
        ASSERT_FALSE(client.wait_report().isEmpty()) << client.log().constData();
        // The client's own view of its folder.
        conf_dir = QString("/proc/%1/root%2").arg(client.pid()).arg(conf);
    }

    static QString unshare_flag() { return ::geteuid() == 0 ? "--mount" : "--map-root-user"; }

    QJsonObject ask(const QJsonObject &request)
    {
        return parse_object(client.local_request(text_of(request)));
    }

    // Fills the file system up to its last byte.
    bool fill()
    {
        QFile filler(conf_dir + "/filler");
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'f');
        for (int i = 0; i < 1000; ++i) {
            if (filler.write(block) != block.size())
                return true;
        }
        return false;
    }

    xvfb x;
    std::unique_ptr<fake_browser> browser;
    client_process client{false};
    QString conf_dir;
};

TEST_F(SettingsOnAFullDisk, FailedWriteAnswersFailureAndKeepsTheFileWhole)
{
    ASSERT_EQ(ask(login_request()).value("Result").toInt(-9), 0);
    const QString exports = client.dir() + "/exports";
    ASSERT_TRUE(QDir().mkpath(exports));
    ASSERT_EQ(
        ask(QJsonObject{{"Command", 7},
                        {"Data", QJsonObject{{"BackupPath", exports}, {"DefaultLiveWndNum", 9}}}})
            .value("Result")
            .toInt(-9),
        0);
    const QByteArray before = test_support::read_file(conf_dir + "/user.conf");
    ASSERT_FALSE(before.isEmpty()) << conf_dir.toStdString();
    ASSERT_TRUE(fill());

    const QJsonObject reply =
        ask(QJsonObject{{"Command", 7}, {"Data", QJsonObject{{"DefaultLiveWndNum", 4}}}});
    EXPECT_EQ(reply.value("Result").toInt(-9), -1) << text_of(reply).constData();
    EXPECT_EQ(test_support::read_file(conf_dir + "/user.conf"), before);
    EXPECT_EQ(QDir(conf_dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"filler", "user.conf"}));
    EXPECT_TRUE(pump_until([&] { return client.log_contains("Save user config"); }, 3000));
    QJsonObject all = ask(QJsonObject{{"Command", 6}}).value("Data").toObject();
    EXPECT_EQ(all.value("BackupPath").toString(), exports);
    EXPECT_EQ(all.value("DefaultLiveWndNum").toInt(), 9);

    // With room again the next write is taken.
    ASSERT_TRUE(QFile::remove(conf_dir + "/filler"));
    EXPECT_EQ(ask(QJsonObject{{"Command", 7}, {"Data", QJsonObject{{"DefaultLiveWndNum", 4}}}})
                  .value("Result")
                  .toInt(-9),
              0);
    all = ask(QJsonObject{{"Command", 6}}).value("Data").toObject();
    EXPECT_EQ(all.value("BackupPath").toString(), exports);
    EXPECT_EQ(all.value("DefaultLiveWndNum").toInt(), 4);
}

struct channel_row
{
    const char *name;
    const char *scheme;
};

inline void PrintTo(const channel_row &row, std::ostream *os)
{
    *os << row.name;
}

class DestroyOverWebSocket : public ClientShell, public ::testing::WithParamInterface<channel_row>
{
};

TEST_P(DestroyOverWebSocket, GetsItsReplyBeforeTheProcessEnds)
{
    const bool secure = QByteArray(GetParam().scheme) == "wss";
    const int port = secure ? client.wss_port() : client.ws_port();
    ASSERT_GT(port, 0);
    ws_peer peer;
    ASSERT_TRUE(peer.open(QString("%1://127.0.0.1:%2/").arg(GetParam().scheme).arg(port)));
    peer.socket.sendTextMessage(R"({"Command":2})");
    ASSERT_TRUE(peer.wait_messages(1, 5000)) << "no reply to the quit command";
    EXPECT_EQ(parse_object(peer.messages.first().toUtf8()),
              parse_object(R"({"Command":2,"Result":0})"));
    ASSERT_TRUE(client.wait_finished(10000));
    EXPECT_EQ(client.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, DestroyOverWebSocket,
                         ::testing::Values(channel_row{"Ws", "ws"}, channel_row{"Wss", "wss"}),
                         [](const ::testing::TestParamInfo<channel_row> &info) {
                             return std::string(info.param.name);
                         });

class FolderChoiceOfAPageGone : public ClientShell,
                                public ::testing::WithParamInterface<channel_row>
{
};

// The page that asked for a folder goes away while the dialog is open; the
// dialog then closes. Its reply has nobody to go to: it is dropped, and the
// client serves on.
TEST_P(FolderChoiceOfAPageGone, DropsTheReplyAndServesOn)
{
    login();
    const QByteArray scheme = GetParam().scheme;
    const QByteArray choose = R"({"Command":8,"Data":{"Directory":"/tmp","UserToken":"t-2"}})";
    std::unique_ptr<ws_peer> peer;
    QLocalSocket local;
    if (scheme == "local") {
        local.connectToServer(client.socket_path());
        ASSERT_TRUE(local.waitForConnected(5000));
        local.write(choose);
        local.flush();
    } else {
        const int port = scheme == "wss" ? client.wss_port() : client.ws_port();
        ASSERT_GT(port, 0);
        peer = std::make_unique<ws_peer>();
        ASSERT_TRUE(peer->open(QString("%1://127.0.0.1:%2/").arg(scheme.constData()).arg(port)));
        peer->socket.sendTextMessage(QString::fromUtf8(choose));
    }
    // The dialog is open: the request has no reply yet, others are served.
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(ask(QJsonObject{{"Command", 5}}).value("Result").toInt(-9), 0);
    if (peer) {
        ASSERT_TRUE(peer->messages.isEmpty());
        peer->socket.close();
        ASSERT_TRUE(peer->wait_closed(5000));
        // The client has seen its page go.
        EXPECT_TRUE(pump_until([&] { return client.log_contains("client disconnected."); }, 5000));
    } else {
        local.abort();
        pump_until([] { return false; }, 300);
    }
    // Full screen closes the dialog; its request then ends.
    client.local_request(R"({"Command":300})");
    pump_until([] { return false; }, 500);
    EXPECT_EQ(ask(QJsonObject{{"Command", 5}}).value("Result").toInt(-9), 0)
        << client.log().right(3000).constData();
    EXPECT_FALSE(client.crashed());
    const QDir logs(client.dir() + "/bin/log");
    const QStringList dumps = logs.entryList({"*.dmp"}, QDir::Files);
    EXPECT_EQ(dumps, QStringList())
        << test_support::read_file(logs.filePath(dumps.value(0))).left(4000).constData();
    // A new page is served as before.
    ws_peer next;
    ASSERT_TRUE(next.open(QString("ws://127.0.0.1:%1/").arg(client.ws_port())));
    next.socket.sendTextMessage(R"({"Command":6})");
    ASSERT_TRUE(next.wait_messages(1, 5000));
    EXPECT_EQ(parse_object(next.messages.first().toUtf8()).value("Result").toInt(-9), 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, FolderChoiceOfAPageGone,
                         ::testing::Values(channel_row{"Ws", "ws"}, channel_row{"Wss", "wss"},
                                           channel_row{"LocalSocket", "local"}),
                         [](const ::testing::TestParamInfo<channel_row> &info) {
                             return std::string(info.param.name);
                         });

struct malformed_row
{
    const char *name;
    const char *text;
};

inline void PrintTo(const malformed_row &row, std::ostream *os)
{
    *os << row.name;
}

class MalformedLocalRequest : public ClientShell,
                              public ::testing::WithParamInterface<malformed_row>
{
};

TEST_P(MalformedLocalRequest, IsAnsweredAtOnceWithFailure)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray reply = client.local_request(GetParam().text);
    // The wait for a request cut short is 2000 ms; an answer comes well
    // before it.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(reply, "{\n    \"Result\": -1\n}\n");
    EXPECT_FALSE(client.log_contains("timeout, why?"));
}

INSTANTIATE_TEST_SUITE_P(Rows, MalformedLocalRequest,
                         ::testing::Values(malformed_row{"ExtraClosingBrace", R"({"Command":6}})"},
                                           malformed_row{"CommaBeforeClose", R"({"Command":6,})"},
                                           malformed_row{"WrongCloser", R"({"Command":6])"},
                                           malformed_row{"BadLiteralAtEnd",
                                                         R"({"Command":6,"A":nul])"},
                                           malformed_row{"ColonMissingAtEnd", R"({"Command" 6})"},
                                           malformed_row{"TopLevelNumber", "6"},
                                           malformed_row{"SecondDocument", R"({"Command":6}{)"}),
                         [](const ::testing::TestParamInfo<malformed_row> &info) {
                             return std::string(info.param.name);
                         });

TEST(ClientIdentity, EachStartDrawsFreshRandomFieldsInTheUsualForms)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Id page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    QStringList ids, names;
    for (int i = 0; i < 2; ++i) {
        client_process client;
        ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Id page"})"}));
        const QJsonObject report = client.wait_report();
        ids << report.value("ClientId").toString();
        names << report.value("LocalServerName").toString();
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(ids.last()).hasMatch())
            << ids.last().toStdString();
        EXPECT_TRUE(QRegularExpression("^[0-9]{34,36}$").match(names.last()).hasMatch())
            << names.last().toStdString();
    }
    // The random field leads each text: eight hexadecimal digits of the
    // identifier, eight decimal digits of the name.
    EXPECT_NE(ids[0].left(8), ids[1].left(8));
    EXPECT_NE(names[0].left(8), names[1].left(8));
}
