// The service under load from pages that hold connections: relayed
// commands that wait for their clients (open dialogs), peers that send
// nothing or trickle their headers, and a burst of connections. The stub
// client stands in for the video client; 9004 holds a reply as an open
// dialog does.
#include "service_fixture.h"

#include <support/test_support.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QJsonObject startRequest()
{
    return QJsonObject{{"Command", 1}, {"Data", QJsonObject{{"Browser", 0}, {"Title", "normal"}}}};
}

QJsonObject timedCommand(service_install &install, const QJsonObject &request, qint64 *ms)
{
    QElapsedTimer clock;
    clock.start();
    const QJsonObject reply = install.command(request);
    *ms = clock.elapsed();
    return reply;
}

int heldMarks(const service_install &install)
{
    return QDir(install.root() + "/tmp").entryList({"held-*"}, QDir::Files).size();
}

class ServiceLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.valid());
        ASSERT_TRUE(install.startAndWait());
    }
    service_install install;
};

// Two pages with a dialog open (their relays wait for the client), two
// silent connections and two that trickle their headers: a third page's
// commands are still answered and no client ends.
TEST_F(ServiceLoad, ThirdPageIsAnsweredBesideTwoOpenDialogsAndSlowPeers)
{
    QStringList ids;
    QList<qint64> pids;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject reply = install.command(startRequest());
        ASSERT_EQ(reply.value("Result").toInt(-9), 0) << install.log().toStdString();
        ids << reply.value("Data").toObject().value("ClientId").toString();
        pids << reply.value("Data").toObject().value("Pid").toInt();
    }
    std::vector<std::thread> dialogs;
    QJsonObject dialogReplies[2];
    for (int i = 0; i < 2; ++i) {
        dialogs.emplace_back([&, i] {
            dialogReplies[i] = install.command(QJsonObject{
                {"Command", 9004}, {"ClientId", ids[i]}, {"Data", QJsonObject{{"Dir", "/"}}}});
        });
    }
    ASSERT_TRUE(test_support::wait_until([&] { return heldMarks(install) == 2; }, 10000));

    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost("127.0.0.1", 10021);
        ASSERT_TRUE(slow.back()->waitForConnected(5000));
    }
    const QByteArray trickle = "POST /playcontrol HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    int sent = 0;
    auto trickleOn = [&] {
        for (int i = 2; i < 4; ++i) {
            slow[size_t(i)]->write(trickle.mid(sent % trickle.size(), 1));
            slow[size_t(i)]->flush();
        }
        ++sent;
    };
    for (int i = 0; i < 10; ++i)
        trickleOn();

    qint64 worst = 0;
    for (int round = 0; round < 5; ++round) {
        qint64 ms = 0;
        EXPECT_EQ(timedCommand(install, QJsonObject{{"Command", 0}}, &ms).value("Result").toInt(-9),
                  0);
        worst = qMax(worst, ms);
        const QJsonObject keepAlive{{"Command", 5}, {"ClientId", ids[2]}};
        EXPECT_EQ(timedCommand(install, keepAlive, &ms).value("Result").toInt(-9), 0);
        worst = qMax(worst, ms);
        trickleOn();
    }
    std::printf("third page, slowest of Command 0/5 beside 2 dialogs, 2 silent and 2 trickling "
                "connections: %lld ms\n",
                static_cast<long long>(worst));
    RecordProperty("third_page_worst_ms", int(worst));

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(install.command(QJsonObject{{"Command", 9005}, {"ClientId", ids[i]}})
                      .value("Result")
                      .toInt(-9),
                  0);
    }
    for (std::thread &t : dialogs)
        t.join();
    for (const QJsonObject &r : dialogReplies)
        EXPECT_EQ(r.value("Result").toInt(-9), 0) << QJsonDocument(r).toJson().toStdString();
    for (const auto &s : slow)
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
    for (qint64 pid : pids)
        EXPECT_TRUE(process_alive(pid));
}

int openConnection()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(10021);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// 2000 connections at once, half of them sending a request they never read
// the answer of, half sending nothing and staying open: the next page is
// answered.
TEST_F(ServiceLoad, AnswersAfterABurstOf2000Connections)
{
    const QByteArray request = "POST /playcontrol HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Length: 15\r\n\r\n{\"Command\": 0}\n";
    std::vector<int> burst;
    for (int i = 0; i < 2000; ++i) {
        const int fd = openConnection();
        ASSERT_GE(fd, 0) << i;
        burst.push_back(fd);
        if (i % 2 == 0)
            ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
                      request.size());
    }
    qint64 ms = 0;
    const QJsonObject reply = timedCommand(install, QJsonObject{{"Command", 0}}, &ms);
    EXPECT_EQ(reply.value("Result").toInt(-9), 0);
    std::printf("first answer after a burst of 2000 connections: %lld ms\n",
                static_cast<long long>(ms));
    RecordProperty("after_burst_ms", int(ms));
    EXPECT_EQ(http_request(10021, "GET", "/index.html").statusLine, "HTTP/1.1 200 OK");
    for (int fd : burst)
        ::close(fd);
}

} // namespace
