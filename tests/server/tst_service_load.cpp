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
#include <QMap>
#include <QStringList>
#include <QTcpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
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
        if (i % 2 == 0) {
            ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
                      request.size());
        }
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

// A TLS 1.2 ClientHello (ECDHE with RSA, P-256): the service's answer needs
// a key exchange and a signature, the costly half of a handshake.
QByteArray clientHello()
{
    // supported_groups (P-256), ec_point_formats (uncompressed),
    // signature_algorithms (RSA PKCS#1 and PSS with SHA-256)
    const QByteArray ext = QByteArray::fromHex("000a000400020017"
                                               "000b00020100"
                                               "000d0006000404010804");
    QByteArray body = QByteArray::fromHex("0303") + QByteArray(32, '\x5a') +
                      QByteArray::fromHex("00"
                                          "0004c02fc030"
                                          "0100");
    body += char(ext.size() >> 8);
    body += char(ext.size() & 0xff);
    body += ext;
    QByteArray handshake = QByteArray::fromHex("01");
    handshake += char(0);
    handshake += char(body.size() >> 8);
    handshake += char(body.size() & 0xff);
    handshake += body;
    QByteArray record = QByteArray::fromHex("160301");
    record += char(handshake.size() >> 8);
    record += char(handshake.size() & 0xff);
    return record + handshake;
}

int openConnectionTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// The service's threads by the names the system shows.
QMap<QString, qint64> threadsByName(qint64 pid)
{
    QMap<QString, qint64> threads;
    const QString task = QString("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString name =
            QString::fromUtf8(test_support::read_file(task + "/" + tid + "/comm")).trimmed();
        threads.insert(name, tid.toLongLong());
    }
    return threads;
}

// CPU time a thread has run, in ns.
qint64 threadCpuNs(qint64 pid, qint64 tid)
{
    const QByteArray stat =
        test_support::read_file(QString("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    return stat.split(' ').value(0).toLongLong();
}

// 200 TLS handshakes at once on the HTTPS port are worked in the HTTPS
// listener's own thread: the plain-HTTP listener's thread and the main
// thread spend next to nothing of them, so its files are answered meanwhile.
TEST(ServiceTlsFlood, HandshakesRunApartFromThePlainHttpListener)
{
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(install.makeCertificate());
    ASSERT_TRUE(install.startAndWait(10031));
    ASSERT_TRUE(port_answers(10021));
    const qint64 pid = install.process()->processId();
    const QMap<QString, qint64> threads = threadsByName(pid);
    const qint64 https = threads.value("https-listen", -1);
    const qint64 http = threads.value("http-listen", -1);
    EXPECT_GT(https, 0) << QStringList(threads.keys()).join(' ').toStdString();
    EXPECT_GT(http, 0) << QStringList(threads.keys()).join(' ').toStdString();
    auto cpu = [&](qint64 tid) { return tid > 0 ? threadCpuNs(pid, tid) : 0; };
    const qint64 httpsBefore = cpu(https), httpBefore = cpu(http), mainBefore = cpu(pid);

    const int kFlood = 200;
    const QByteArray hello = clientHello();
    std::vector<int> flood;
    for (int i = 0; i < kFlood; ++i) {
        const int fd = openConnectionTo(10031);
        ASSERT_GE(fd, 0);
        flood.push_back(fd);
    }
    QElapsedTimer clock;
    clock.start();
    for (int fd : flood)
        ASSERT_EQ(::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL),
                  ssize_t(hello.size()));

    // Another page's files meanwhile, timed for the record only. Their
    // number is bounded, so that what the HTTP listener spends on them stays
    // the same however long a loaded machine takes over the flood.
    const size_t kPageRequests = 100;
    std::atomic<bool> done{false};
    std::vector<qint64> fileMs;
    int fileFailures = 0;
    std::thread page([&] {
        while (!done.load() && fileMs.size() < kPageRequests) {
            QElapsedTimer t;
            t.start();
            const raw_response r = http_request(10021, "GET", "/index.html");
            fileMs.push_back(t.elapsed());
            if (!r.statusLine.contains("200"))
                ++fileFailures;
            // A page's pace, not a second flood.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // Every handshake is answered (its ServerHello arrives).
    std::vector<bool> settled(size_t(kFlood), false);
    int count = 0;
    int left = kFlood;
    while (left > 0 && clock.elapsed() < 60000) {
        std::vector<pollfd> fds;
        for (int i = 0; i < kFlood; ++i)
            if (!settled[size_t(i)])
                fds.push_back(pollfd{flood[size_t(i)], POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) <= 0)
            continue;
        for (const pollfd &p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char b[4096];
            const ssize_t got = ::recv(p.fd, b, sizeof b, MSG_DONTWAIT);
            const auto at = std::find(flood.begin(), flood.end(), p.fd) - flood.begin();
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                settled[size_t(at)] = true; // closed without an answer
                --left;
            } else if (got > 0) {
                settled[size_t(at)] = true;
                --left;
                if (b[0] == 0x16)
                    ++count;
            }
        }
    }
    const qint64 floodMs = clock.elapsed();
    done = true;
    page.join();
    for (int fd : flood)
        ::close(fd);
    EXPECT_EQ(count, kFlood);
    EXPECT_EQ(fileFailures, 0);

    const qint64 httpsNs = cpu(https) - httpsBefore;
    const qint64 httpNs = cpu(http) - httpBefore;
    const qint64 mainNs = cpu(pid) - mainBefore;
    std::sort(fileMs.begin(), fileMs.end());
    const qint64 worst = fileMs.empty() ? -1 : fileMs.back();
    const qint64 median = fileMs.empty() ? -1 : fileMs[fileMs.size() / 2];
    std::printf("%d TLS handshakes answered in %lld ms; %zu file answers on the HTTP port "
                "meanwhile, median %lld ms, slowest %lld ms; CPU: https-listen %lld ms, "
                "http-listen %lld ms, main %lld ms\n",
                kFlood, static_cast<long long>(floodMs), fileMs.size(),
                static_cast<long long>(median), static_cast<long long>(worst),
                static_cast<long long>(httpsNs / 1000000), static_cast<long long>(httpNs / 1000000),
                static_cast<long long>(mainNs / 1000000));
    RecordProperty("flood_ms", int(floodMs));
    RecordProperty("file_worst_ms", int(worst));
    // The handshakes' work is the HTTPS thread's; what the other two spend
    // is the file answers' and a small share at most.
    EXPECT_GT(httpsNs, 0);
    EXPECT_LT(httpNs + mainNs, httpsNs / 4) << "the handshakes ran outside the HTTPS listener";
}

} // namespace
