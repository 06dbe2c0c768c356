// The kit's listener, pool and reply against real sockets on loopback. The
// listener runs in a thread of its own so the test can use blocking sockets.
#include <platform/httpkit/HttpConnectionHandlerPool.h>
#include <platform/httpkit/HttpListener.h>
#include <platform/httpkit/HttpReply.h>
#include <platform/httpkit/HttpRequest.h>
#include <platform/httpkit/HttpRequestHandler.h>
#include <platform/httpkit/HttpWaitScope.h>

#include <support/test_support.h>

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QSettings>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Echoes the body; "/pieces" answers in three writes, "/cookie" sets a
// header and two cookies; "/block" holds its thread and "/wait" waits in a
// wait scope, each until the test releases it.
class EchoHandler : public HttpRequestHandler
{
public:
    // Atomic because the pool's threads count while the test's thread reads.
    std::atomic<int> calls{0};
    // Raised just before a request starts to wait, so a test that sees the number knows the
    // handler thread is occupied. It is not lowered again.
    std::atomic<int> held{0};
    // One permit lets one held request go on; a test must give as many as it has held.
    QSemaphore release;
    // Apart from "/pieces", every path ends in the common 201 reply, held requests too once they
    // are let go.
    void service(HttpRequest &request, HttpReply &reply) override
    {
        ++calls;
        if (request.getPath() == "/block") {
            ++held;
            release.acquire();
        }
        if (request.getPath() == "/wait") {
            // The scope ends with this block, so the reply is written after the wait is over.
            HttpWaitScope waiting;
            ++held;
            release.acquire();
        }
        // The flag on the last write marks the end of the body. The early return keeps the common
        // echo from being written after it.
        if (request.getPath() == "/pieces") {
            reply.write("ab");
            reply.write("cde");
            reply.write("f", true);
            return;
        }
        if (request.getPath() == "/cookie") {
            // Headers and cookies are set out of alphabetical order on purpose, so that a test can
            // see them sorted in the reply.
            reply.setHeader("X-Zed", "1");
            reply.setHeader("A-First", "2");
            reply.setCookie("b", "2");
            reply.setCookie("a", "1", "Path=/");
        }
        reply.setStatus(201, "Made");
        reply.write("echo:" + request.getBody(), true);
    }
};

// Settings and listener are locals of run(), so they are created, used and destroyed on this
// thread. The test's thread sees them through the atomic port and pointer, and the semaphore tells
// it when both are set.
class ListenerThread : public QThread
{
public:
    ListenerThread(const QString &ini, std::map<QString, QVariant> values)
        : mIni(ini), mValues(std::move(values))
    {}
    // The thread has to end before the members it uses are destroyed, and a QThread must not be
    // destroyed while it runs.
    ~ListenerThread() override
    {
        quit();
        wait();
    }
    // Returns once run() has tried to listen. A port of 0 means that this failed.
    bool startAndWait()
    {
        start();
        mReady.acquire();
        return mPort != 0;
    }
    quint16 port() const { return mPort; }
    HttpListener *listener() const { return mListener; }
    // The listener's connection set changes on its own thread: it is read there.
    int connectionCount() const
    {
        // The call is queued to the listener's thread and this one blocks until it has run, which
        // makes it sound to capture the local by reference. Calling it from the listener's own
        // thread would deadlock.
        int n = -1;
        QMetaObject::invokeMethod(
            mListener.load(), [&] { n = mListener.load()->connectionCount(); },
            Qt::BlockingQueuedConnection);
        return n;
    }
    // Shared by all the handler threads. As a member it outlives the listener, which is gone when
    // run() returns.
    EchoHandler handler;

protected:
    void run() override
    {
        QSettings settings(mIni, QSettings::IniFormat);
        // Written before the test's own values, which can therefore override them. Port 0 lets the
        // system choose a free port, so tests do not collide; serverPort() tells which one it was.
        settings.setValue("host", "127.0.0.1");
        settings.setValue("port", 0);
        for (const auto &v : mValues)
            settings.setValue(v.first, v.second);
        HttpListener listener(&settings, &handler);
        mListener = &listener;
        if (listener.listenWithRetry())
            mPort = listener.serverPort();
        // Released after a failed listen as well, or startAndWait() would block for ever.
        mReady.release();
        exec();
        // Cleared while the listener still exists; it is destroyed on leaving this function,
        // before the settings it points to.
        mListener = nullptr;
    }

private:
    QString mIni;
    std::map<QString, QVariant> mValues;
    QSemaphore mReady;
    std::atomic<quint16> mPort{0};
    std::atomic<HttpListener *> mListener{nullptr};
};

// The blocking wait drives the socket, so no event loop is needed. On a timeout it returns what
// has come so far, so callers find out by the content or the socket state. The last readAll()
// takes bytes that came along with the close.
QByteArray readUntilClosed(QTcpSocket &s, int timeout_ms = 10000)
{
    QByteArray all;
    test_support::wait_until(
        [&] {
            s.waitForReadyRead(20);
            all += s.readAll();
            return s.state() != QAbstractSocket::ConnectedState;
        },
        timeout_ms);
    return all + s.readAll();
}

class HttpListenerTest : public ::testing::Test
{
protected:
    // The expectation does not stop the test, so the object is returned even if listening failed.
    // Each test keeps it as a local, which ends before the temporary directory with the settings
    // file is removed.
    std::unique_ptr<ListenerThread> make(std::map<QString, QVariant> values = {})
    {
        auto t = std::make_unique<ListenerThread>(dir.path() + "/s.ini", std::move(values));
        EXPECT_TRUE(t->startAndWait());
        return t;
    }
    QTemporaryDir dir;
};

// The cuts fall inside the name Content-Length and in the middle of the body, so both the header
// parser and the body reader have to carry on from a half-finished state. The reply's length is 5
// for "echo:" plus 10.
TEST_F(HttpListenerTest, BodyArrivingInSeveralPiecesIsServedWhole)
{
    auto t = make();
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    const QByteArray parts[] = {"POST /x HTTP/1.1\r\nConnection: close\r\nCont",
                                "ent-Length: 10\r\n\r\n01234", "56789"};
    for (const QByteArray &p : parts) {
        s.write(p);
        s.waitForBytesWritten(1000);
        QThread::msleep(50); // let each piece arrive on its own
    }
    const QByteArray all = readUntilClosed(s);
    EXPECT_TRUE(all.startsWith("HTTP/1.1 201 Made\r\n")) << all.toStdString();
    EXPECT_TRUE(all.contains("Content-Length: 15\r\n"));
    EXPECT_TRUE(all.endsWith("\r\n\r\necho:0123456789"));
}

TEST_F(HttpListenerTest, KeepAliveConnectionServesRequestsOneAfterAnother)
{
    auto t = make();
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nA");
    QByteArray first;
    // The connection stays open, so the end of the first reply is known by its text and not by a
    // close.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            s.waitForReadyRead(20);
            first += s.readAll();
            return first.endsWith("echo:A");
        },
        10000));
    EXPECT_EQ(s.state(), QAbstractSocket::ConnectedState);
    // Asking for a close makes the end of the second reply visible. The handler count then shows
    // that both requests came through the one connection.
    s.write("POST /b HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nB");
    const QByteArray second = readUntilClosed(s);
    EXPECT_TRUE(second.contains("Connection: close\r\n"));
    EXPECT_TRUE(second.endsWith("echo:B"));
    EXPECT_EQ(t->handler.calls.load(), 2);
}

// Compares the whole reply byte by byte. HTTP/1.0 gets "Connection: close" without asking, the
// length of 5 is "echo:" with an empty body, and cookie a comes before b although it was set
// later.
TEST_F(HttpListenerTest, HeadersInKeyOrderThenCrossOriginLinesThenCookies)
{
    auto t = make();
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("GET /cookie HTTP/1.0\r\n\r\n");
    const QByteArray all = readUntilClosed(s);
    EXPECT_EQ(all, QByteArray("HTTP/1.1 201 Made\r\n"
                              "A-First: 2\r\n"
                              "Connection: close\r\n"
                              "Content-Length: 5\r\n"
                              "X-Zed: 1\r\n"
                              "Access-Control-Allow-Origin: *\r\n"
                              "Access-Control-Allow-Methods: *\r\n"
                              "Access-Control-Allow-Headers: *\r\n"
                              "Access-Control-Expose-Headers: *\r\n"
                              "Access-Control-Allow-Private-Network: true\r\n"
                              "Set-Cookie: a=1; Path=/\r\n"
                              "Set-Cookie: b=2\r\n"
                              "\r\n"
                              "echo:"));
}

// The first write goes out before the total is known, so each write becomes a chunk with its size
// in front: 2, 3 and 1, then the empty chunk that ends the body.
TEST_F(HttpListenerTest, BodyWrittenInPiecesIsSentChunked)
{
    auto t = make();
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("GET /pieces HTTP/1.1\r\nConnection: close\r\n\r\n");
    const QByteArray all = readUntilClosed(s);
    EXPECT_TRUE(all.contains("Transfer-Encoding: chunked\r\n"));
    EXPECT_TRUE(all.endsWith("\r\n\r\n2\r\nab\r\n3\r\ncde\r\n1\r\nf\r\n0\r\n\r\n"))
        << all.toStdString();
}

// A declared length of 5000 is over the limit of 200. The exact comparison shows that the refusal
// carries none of the usual reply headers, and the handler is not called.
TEST_F(HttpListenerTest, OversizedRequestGetsTheRaw413AndNothingElse)
{
    auto t = make({{"maxRequestSize", 200}});
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + QByteArray(5000, 'z'));
    EXPECT_EQ(readUntilClosed(s), QByteArray("HTTP/1.1 413 entity too large\r\nConnection: "
                                             "close\r\n\r\n413 Entity too large\r\n"));
    EXPECT_EQ(t->handler.calls.load(), 0);
}

// A plain blocking socket, for tests in which a Qt socket's buffering would be in the way. The
// caller owns the descriptor and closes it; -1 means that the connection failed.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the server closes or an error comes, without a time limit. It therefore suits
// requests that ask for "Connection: close".
QByteArray readAllBlocking(int fd)
{
    QByteArray all;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        all += QByteArray(buf, int(n));
    return all;
}

// Connections that send nothing, or trickle their headers, hold no thread:
// with the only one of maxThread free, a ready request is served.
TEST_F(HttpListenerTest, SilentAndTricklingConnectionsLeaveTheThreadToAReadyRequest)
{
    // The long read timeout keeps the four slow connections from being cut during the test, so
    // they are still there when the fifth comes.
    auto t = make({{"maxThread", 1}, {"readTimeout", 20000}});
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost("127.0.0.1", t->port());
        ASSERT_TRUE(slow.back()->waitForConnected(5000));
        // Connections 0 and 1 stay silent; 2 and 3 stop in the middle of a header line.
        if (i >= 2) {
            slow.back()->write("POST /x HTTP/1.1\r\nX-Slow: ");
            slow.back()->flush();
        }
    }
    // A client can be connected before the listener has taken the connection in. Waiting for all
    // four makes sure that they are ahead of the ready request.
    ASSERT_TRUE(test_support::wait_until([&] { return t->connectionCount() == 4; }, 5000));
    const int fd = connectTo(t->port());
    ASSERT_GE(fd, 0);
    const QByteArray request =
        "POST /r HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nR";
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), 0), request.size());
    const QByteArray all = readAllBlocking(fd);
    ::close(fd);
    EXPECT_TRUE(all.endsWith("echo:R")) << all.toStdString();
    // Serving the request must not have cost one of the slow connections its place.
    for (auto &s : slow)
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
}

// Beyond maxThread a complete request waits for a thread instead of being
// refused at once.
TEST_F(HttpListenerTest, RequestBeyondMaxThreadWaitsForTheThread)
{
    // A queue wait of a minute rules out that the second request is refused for its age.
    auto t = make({{"maxThread", 1}, {"queueWait", 60000}});
    const int blocked = connectTo(t->port());
    ASSERT_GE(blocked, 0);
    const QByteArray block = "GET /block HTTP/1.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(blocked, block.constData(), size_t(block.size()), 0), block.size());
    // The single thread is known to be occupied before the second request is sent; otherwise that
    // one might be served first.
    ASSERT_TRUE(test_support::wait_until([&] { return t->handler.held.load() == 1; }, 5000));
    const int queued = connectTo(t->port());
    ASSERT_GE(queued, 0);
    const QByteArray request =
        "POST /q HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nQ";
    ASSERT_EQ(::send(queued, request.constData(), size_t(request.size()), 0), request.size());
    // Proves that the request really sits in the queue. Just then is the thread let go, and both
    // replies can be read in turn.
    ASSERT_TRUE(
        test_support::wait_until([&] { return t->listener()->pool()->queuedCount() == 1; }, 5000));
    t->handler.release.release();
    const QByteArray first = readAllBlocking(blocked);
    const QByteArray second = readAllBlocking(queued);
    ::close(blocked);
    ::close(queued);
    EXPECT_TRUE(first.startsWith("HTTP/1.1 201 Made")) << first.toStdString();
    EXPECT_TRUE(second.endsWith("echo:Q")) << second.toStdString();
    // The queued request was taken over by the same handler, and none was added beyond the limit.
    EXPECT_EQ(t->listener()->pool()->handlerCount(), 1);
}

// The thread stays held for the whole of the 200 ms wait, so the queued request has no chance of
// being served. Its refusal is compared in full and has none of the usual reply headers.
TEST_F(HttpListenerTest, RequestQueuedLongerThanTheWaitGetsTheRaw503)
{
    auto t = make({{"maxThread", 1}, {"queueWait", 200}});
    const int blocked = connectTo(t->port());
    ASSERT_GE(blocked, 0);
    const QByteArray block = "GET /block HTTP/1.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(blocked, block.constData(), size_t(block.size()), 0), block.size());
    ASSERT_TRUE(test_support::wait_until([&] { return t->handler.held.load() == 1; }, 5000));
    const int queued = connectTo(t->port());
    ASSERT_GE(queued, 0);
    const QByteArray request = "GET /q HTTP/1.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(queued, request.constData(), size_t(request.size()), 0), request.size());
    EXPECT_EQ(readAllBlocking(queued),
              QByteArray("HTTP/1.1 503 too many connections\r\n"
                         "Connection: close\r\n\r\nToo many connections\r\n"));
    // Lets the held request finish normally, which shows that the refusal did not disturb it.
    // Without the permit its thread would stay in acquire().
    t->handler.release.release();
    EXPECT_TRUE(readAllBlocking(blocked).startsWith("HTTP/1.1 201 Made"));
    ::close(blocked);
    ::close(queued);
}

// A handler waiting in a wait scope (for a client's reply) does not count
// against maxThread: the requests behind it are served meanwhile.
TEST_F(HttpListenerTest, WaitInAWaitScopeFreesTheThreadForOtherRequests)
{
    auto t = make({{"maxThread", 1}, {"queueWait", 60000}});
    int waiting[2];
    const QByteArray wait = "GET /wait HTTP/1.1\r\nConnection: close\r\n\r\n";
    // The second waiting request can reach the handler just when the first has given its place
    // back, so held reaching 2 with a maxThread of 1 already shows the effect.
    for (int i = 0; i < 2; ++i) {
        waiting[i] = connectTo(t->port());
        ASSERT_GE(waiting[i], 0);
        ASSERT_EQ(::send(waiting[i], wait.constData(), size_t(wait.size()), 0), wait.size());
        ASSERT_TRUE(
            test_support::wait_until([&] { return t->handler.held.load() == i + 1; }, 5000));
    }
    // Three ordinary requests run one after another while both waits are still pending.
    for (int i = 0; i < 3; ++i) {
        const int fd = connectTo(t->port());
        ASSERT_GE(fd, 0);
        const QByteArray request =
            "POST /n HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nN";
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), 0), request.size());
        const QByteArray all = readAllBlocking(fd);
        ::close(fd);
        EXPECT_TRUE(all.endsWith("echo:N")) << all.toStdString();
    }
    // One permit for each of the two waiting requests, whose replies must still come.
    t->handler.release.release(2);
    for (int fd : waiting) {
        EXPECT_TRUE(readAllBlocking(fd).startsWith("HTTP/1.1 201 Made"));
        ::close(fd);
    }
}

// A page that sends one request per connection opens the next one as soon
// as it has seen the end of the last: the one handler must be free by then.
TEST_F(HttpListenerTest, NextConnectionAfterAClosedReplyIsServed)
{
    auto t = make({{"maxThread", 1}});
    const QByteArray request =
        "POST /c HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nC";
    int refused = 0;
    // Many rounds, because a handler freed slightly too late would show up just now and then. The
    // next connection is made straight after the last one was seen to end.
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(t->port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), 0), request.size());
        QByteArray all;
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            all += QByteArray(buf, int(n));
        ::close(fd);
        // A 503 is counted instead of stopping the loop, so the final check reports how many of
        // the 300 were refused. Any other wrong reply ends the test at once.
        refused += all.startsWith("HTTP/1.1 503") ? 1 : 0;
        ASSERT_TRUE(all.endsWith("echo:C") || all.startsWith("HTTP/1.1 503")) << all.toStdString();
    }
    EXPECT_EQ(refused, 0);
}

// Uses one connection, leaves it idle, serves a second and then returns to the first. With a
// single thread this works just if an idle connection gives its thread back between requests. The
// 20 s timeout keeps the idle one open meanwhile.
TEST_F(HttpListenerTest, KeptAliveIdleConnectionAndANewOneAreBothServed)
{
    auto t = make({{"maxThread", 1}, {"readTimeout", 20000}});
    QTcpSocket kept;
    kept.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(kept.waitForConnected(5000));
    kept.write("POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nA");
    QByteArray first;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            kept.waitForReadyRead(20);
            first += kept.readAll();
            return first.endsWith("echo:A");
        },
        10000));
    QTcpSocket next;
    next.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(next.waitForConnected(5000));
    next.write("POST /b HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nB");
    EXPECT_TRUE(readUntilClosed(next).endsWith("echo:B"));
    // The idle one holds no thread, so it was not closed for the new one.
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
    // The kept connection must still be usable and not merely open. One handler has then served
    // all three requests.
    kept.write("POST /c HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nC");
    EXPECT_TRUE(readUntilClosed(kept).endsWith("echo:C"));
    EXPECT_EQ(t->listener()->pool()->handlerCount(), 1);
}

TEST_F(HttpListenerTest, IdleConnectionIsClosedAfterReadTimeout)
{
    // The request line arrives but the empty line that ends the headers does not, so the 200 ms
    // run out. The 10 s below are just a limit for the test.
    auto t = make({{"readTimeout", 200}});
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("GET / HTTP/1.1\r\n"); // never completed
    readUntilClosed(s, 10000);
    EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(t->handler.calls.load(), 0);
}

TEST_F(HttpListenerTest, IdleThreadsAreTrimmedToMinThread)
{
    // Three held requests force three threads, within the limit of five. Once they are let go the
    // cleanup, every 50 ms, has to bring the pool down to minThread.
    auto t = make({{"minThread", 1}, {"maxThread", 5}, {"cleanupInterval", 50}});
    std::vector<int> fds;
    const QByteArray block = "GET /block HTTP/1.1\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        fds.push_back(connectTo(t->port()));
        ASSERT_GE(fds.back(), 0);
        ASSERT_EQ(::send(fds.back(), block.constData(), size_t(block.size()), 0), block.size());
    }
    // All three must be held at the same time; if one had finished early, its thread could have
    // served another and the count would be lower.
    ASSERT_TRUE(test_support::wait_until([&] { return t->handler.held.load() == 3; }, 5000));
    EXPECT_EQ(t->listener()->pool()->handlerCount(), 3);
    t->handler.release.release(3);
    // Reading to the end makes sure that the replies are out before the pool is expected to
    // shrink.
    for (int fd : fds) {
        readAllBlocking(fd);
        ::close(fd);
    }
    EXPECT_TRUE(test_support::wait_until([&] { return t->listener()->pool()->handlerCount() == 1; },
                                         10000));
}

TEST_F(HttpListenerTest, ServesTlsWithThePemFiles)
{
    const QString key = dir.path() + "/k.pem";
    const QString crt = dir.path() + "/c.pem";
    // Makes a fresh key and a self-signed certificate for each run, without a passphrase, so the
    // listener can load the key unattended.
    const auto r =
        test_support::run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                      "-subj", "/CN=localhost", "-keyout", key, "-out", crt});
    ASSERT_EQ(r.exit_code, 0);
    auto t = make({{"sslKeyFile", key}, {"sslCertFile", crt}});
    EXPECT_TRUE(t->listener()->pool()->usesSsl());
    QSslSocket s;
    // No authority signed the certificate, so checking it would end the handshake. The test is
    // about the encrypted transport alone.
    s.setPeerVerifyMode(QSslSocket::VerifyNone);
    s.connectToHostEncrypted("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForEncrypted(10000)) << s.errorString().toStdString();
    s.write("POST / HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_TRUE(readUntilClosed(s).endsWith("echo:ok"));
}

// Paths that lead nowhere do not stop the listener from starting: the pool reports no TLS and a
// plain request is answered.
TEST_F(HttpListenerTest, MissingPemFileLeavesPlainHttp)
{
    auto t =
        make({{"sslKeyFile", dir.path() + "/none.key"}, {"sslCertFile", dir.path() + "/none.crt"}});
    EXPECT_FALSE(t->listener()->pool()->usesSsl());
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(readUntilClosed(s).startsWith("HTTP/1.1 201 Made"));
}

// Where the request is when it starts to trickle: in its headers or in its body.
struct trickle_row
{
    const char *name;
    QByteArray start; // sent at once
    // then one byte of this every 200 ms, far below the read timeout
    QByteArray trickle;
};

// The fixture already derives from Test, so the parameter comes in through the interface class
// instead of TestWithParam.
class TrickledRequest : public HttpListenerTest, public ::testing::WithParamInterface<trickle_row>
{
};

// Every byte comes well within the timeout of the one before; the request
// as a whole does not.
TEST_P(TrickledRequest, IsCutAtTheReadTimeout)
{
    auto t = make({{"readTimeout", 1000}});
    QTcpSocket s;
    s.connectToHost("127.0.0.1", t->port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(GetParam().start);
    const QByteArray trickle = GetParam().trickle;
    bool closed = false;
    // Each round lasts up to about 200 ms, so 50 rounds are some 10 s against a timeout of 1 s.
    // The text is sent again from its start when it runs out.
    for (int i = 0; i < 50 && !closed; ++i) {
        s.write(trickle.mid(i % trickle.size(), 1));
        s.waitForBytesWritten(100);
        // Sets the pace and also lets the socket notice that the server has closed.
        s.waitForReadyRead(200);
        s.readAll();
        closed = s.state() != QAbstractSocket::ConnectedState;
    }
    EXPECT_TRUE(closed) << "still open after 10 s";
    EXPECT_EQ(t->handler.calls.load(), 0);
}

// Neither request can complete: the header text has no line end in it, and at most 50 of the 1000
// announced body bytes are sent.
INSTANTIATE_TEST_SUITE_P(
    Stages, TrickledRequest,
    ::testing::Values(trickle_row{"Headers", "GET / HTTP/1.1\r\n", "X-Slow: aaaaaaaaaaaaaaaa"},
                      trickle_row{"Body", "POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", "b"}),
    [](const ::testing::TestParamInfo<trickle_row> &info) { return info.param.name; });

// A reply whose headers and body go out apart waits for the peer's delayed
// acknowledgement on every keep-alive request: each one must come whole.
TEST_F(HttpListenerTest, KeepAliveRepliesComeInOnePiece)
{
    auto t = make();
    // A raw socket shows what a single recv() delivers, which a buffered Qt socket would hide.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(t->port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const QByteArray request = "POST /k HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    int whole = 0;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), 0), request.size());
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
        char buf[4096];
        // The buffer is far larger than the reply, so one that was sent in one piece fits into
        // this single read.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        QByteArray got(buf, int(n));
        // Counts as whole when the first read holds the end of the headers and the complete body.
        // Headers that came alone would end in the empty line and not match.
        if (got.endsWith("\r\n\r\necho:abc"))
            ++whole;
        // Take the rest of a reply that came apart before the next request.
        while (!got.endsWith("echo:abc")) {
            ASSERT_EQ(::poll(&p, 1, 10000), 1);
            const ssize_t m = ::recv(fd, buf, sizeof buf, 0);
            ASSERT_GT(m, 0);
            got += QByteArray(buf, int(m));
        }
    }
    ::close(fd);
    // All 30 must be whole. A single split reply fails the test, although its remainder was read
    // and the connection went on.
    EXPECT_EQ(whole, 30);
}

} // namespace
