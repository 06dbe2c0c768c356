// The service's HTTP front end, seen from outside: a copy of the real
// program on loopback.
#include "service_fixture.h"

#include <support/test_support.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every test gets a fresh fixture object, and so its own installation and its own service process:
// a file edited or a link turned by one test cannot reach the next. The web folder is filled
// before the service starts, so its contents are in place at the first request.
class ServiceHttp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs against a
        // half-built installation.
        ASSERT_TRUE(install.valid());
        QFile css(install.webDir() + "/a.css");
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("body{}");
        css.close();
        QDir().mkpath(install.webDir() + "/sub");
        // a.WOFF2 and a.woff2 must stay two files, which needs a file system that tells upper from
        // lower case.
        for (const char *name : {"a.WOFF2", "a.woff2", "sub/b.js", "x.bin", "PlayControl"}) {
            QFile f(install.webDir() + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Each file holds its own relative name, so a response body shows which file was
            // served. The QFile closes at the end of each round, which flushes it.
            f.write(name);
        }
        QDir().mkpath(install.webDir() + "/empty");
        QDir().mkpath(install.webDir() + "/page");
        QFile index(install.webDir() + "/page/index.html");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("page index");
        index.close();
        // Links: one inside the folder, a file and a folder outside it.
        ASSERT_TRUE(QFile::link("a.css", install.webDir() + "/in.css"));
        // A relative target is resolved from the folder holding the link, here the web folder, so
        // ".." steps out of it.
        ASSERT_TRUE(QFile::link("../resource/version.json", install.webDir() + "/out.txt"));
        // A path such as /outdir/version.json has no dots in it; only following the link shows
        // that it leaves the web folder.
        ASSERT_TRUE(QFile::link(install.resourceDir(), install.webDir() + "/outdir"));
        ASSERT_TRUE(install.startAndWait());
    }

    service_install install;
};

// Compared as one block, so the order of the lines counts as well as their text. The block ends in
// a single line break, so headText must end right after its last header line, without the blank
// line that closes the head.
const QByteArray kCorsLines = "Access-Control-Allow-Origin: *\r\n"
                              "Access-Control-Allow-Methods: *\r\n"
                              "Access-Control-Allow-Headers: *\r\n"
                              "Access-Control-Expose-Headers: *\r\n"
                              "Access-Control-Allow-Private-Network: true\r\n";

TEST_F(ServiceHttp, OptionsAnswersAtOnceWithTheCrossOriginLinesLast)
{
    // The fixture makes no such file, so the answer cannot come from a file lookup.
    const raw_response r = http_request(10021, "OPTIONS", "/any/where");
    ASSERT_TRUE(r.ok) << r.all.toStdString();
    // The code appears twice because the reason text is itself "200 OK".
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 200 OK");
    EXPECT_EQ(r.body, "200 OK");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_TRUE(r.headText.endsWith(kCorsLines)) << r.headText.toStdString();
}

// One request and its expected answer. The name becomes the end of the gtest test name, so it must
// be unique and made of letters and digits.
struct file_row
{
    const char *name;
    const char *path;
    int status;
    const char *type; // null: no Content-Type at all
    // Null leaves the body unchecked, as for the index page, whose text the fixture does not
    // write.
    const char *body;
};

class ServiceFiles : public ServiceHttp, public ::testing::WithParamInterface<file_row>
{
};

TEST_P(ServiceFiles, ServesTheWebFolderOnly)
{
    const file_row &row = GetParam();
    const raw_response r = http_request(10021, "GET", row.path);
    ASSERT_TRUE(r.ok) << r.all.toStdString();
    // The second word of the status line is the code. A malformed line gives an empty word and so
    // 0, which matches no row.
    EXPECT_EQ(r.statusLine.split(' ').value(1).toInt(), row.status) << r.statusLine.toStdString();
    if (row.type) {
        EXPECT_EQ(r.header("Content-Type"), row.type);
    } else {
        // Asks for the header's absence, which an empty value from header() could not tell from a
        // header that is present but empty.
        EXPECT_FALSE(r.hasHeader("Content-Type")) << r.headText.toStdString();
    }
    if (row.body) {
        EXPECT_EQ(r.body, QByteArray(row.body));
    }
    // Holds for the 404 rows too: errors carry the same cross-origin lines as files.
    EXPECT_TRUE(r.headText.endsWith(kCorsLines));
}

// Paths that leave the folder must get the same 404 as a missing file.
// "/sub%2F..%2F..%2Fresource%2Fversion.json" decodes to /sub/../../resource/version.json: the
// first ".." returns to the web folder, the second goes above it. In EncodedNul, a name cut at the
// zero byte would become /index.html and wrongly give 200. Suffixes and endpoint names are
// case-sensitive: a.WOFF2 gets no type, and /PlayControl is a plain file while /playcontrol is the
// endpoint.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServiceFiles,
    ::testing::Values(
        file_row{"Html", "/index.html", 200, "text/html; charset=utf8", nullptr},
        file_row{"Css", "/a.css", 200, "text/css", "body{}"},
        file_row{"LowerWoff2", "/a.woff2", 200, "font/woff2", "a.woff2"},
        file_row{"UpperSuffixHasNoType", "/a.WOFF2", 200, nullptr, "a.WOFF2"},
        file_row{"UnknownSuffix", "/x.bin", 200, nullptr, "x.bin"},
        file_row{"SubFolder", "/sub/b.js", 200, "text/javascript", "sub/b.js"},
        file_row{"CaseOfEndpointIsAFile", "/PlayControl", 200, nullptr, "PlayControl"},
        file_row{"Missing", "/nothing.html", 404, nullptr, "File not found"},
        file_row{"DotDot", "/../resource/version.json", 404, nullptr, "File not found"},
        file_row{"EncodedDotDot", "/%2e%2e/resource/version.json", 404, nullptr, "File not found"},
        file_row{"EncodedSlashes", "/sub%2F..%2F..%2Fresource%2Fversion.json", 404, nullptr,
                 "File not found"},
        file_row{"Backslashes", "/sub\\..\\..\\resource\\version.json", 404, nullptr,
                 "File not found"},
        file_row{"DeepDotDot", "/sub/../../bin/LumiscopeServer", 404, nullptr, "File not found"},
        file_row{"EncodedNul", "/index.html%00.png", 404, nullptr, "File not found"},
        file_row{"LinkInside", "/in.css", 200, "text/css", "body{}"},
        file_row{"LinkToAFileOutside", "/out.txt", 404, nullptr, "File not found"},
        file_row{"LinkToAFolderOutside", "/outdir/version.json", 404, nullptr, "File not found"},
        file_row{"RootServesItsIndex", "/", 200, "text/html; charset=utf8", nullptr},
        file_row{"FolderServesItsIndex", "/page/", 200, "text/html; charset=utf8", "page index"},
        file_row{"FolderWithoutSlash", "/page", 200, "text/html; charset=utf8", "page index"},
        file_row{"FolderWithoutIndex", "/empty/", 404, nullptr, "File not found"}),
    [](const ::testing::TestParamInfo<file_row> &i) { return std::string(i.param.name); });

// Files are kept in memory, but an edited file, or a link turned to point
// outside, is seen at its next check.
TEST_F(ServiceHttp, KeptFilesFollowTheirChanges)
{
    // These first requests bring both files into memory. Without them the later ones could be
    // first reads, and would prove nothing about a kept copy.
    ASSERT_EQ(http_request(10021, "GET", "/a.css").body, "body{}");
    ASSERT_EQ(http_request(10021, "GET", "/in.css").body, "body{}");
    QFile css(install.webDir() + "/a.css");
    ASSERT_TRUE(css.open(QIODevice::WriteOnly | QIODevice::Truncate));
    css.write("p{color:red}");
    css.close();
    // Polled, because the old copy may still be served until the service checks the file again.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return http_request(10021, "GET", "/a.css").body == "p{color:red}"; }, 10000));
    // The old link has to go first, since QFile::link does not replace an existing name.
    ASSERT_TRUE(QFile::remove(install.webDir() + "/in.css"));
    ASSERT_TRUE(QFile::link("../resource/version.json", install.webDir() + "/in.css"));
    EXPECT_TRUE(test_support::wait_until(
        [&] { return http_request(10021, "GET", "/in.css").body == "File not found"; }, 10000));
}

TEST_F(ServiceHttp, EndpointIsReachedWithAnyLeadingSlashesAndContinuation)
{
    // The match is on the start of the path: extra leading slashes are skipped, and whatever
    // follows the endpoint's name is accepted.
    for (const char *path : {"/playcontrol", "//playcontrolXYZ", "/playcontrol/x?y=1"}) {
        const raw_response r = http_request(10021, "GET", path);
        ASSERT_TRUE(r.ok) << std::string(path);
        EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK") << std::string(path);
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        // A missing or non-numeric Result reads as 0 here, so only a real -1 passes. These GETs
        // carry no command, and the -1 shows that the endpoint answered, not the file lookup.
        EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("Result").toInt(0), -1)
            << std::string(path);
    }
}

TEST_F(ServiceHttp, OversizedRequestGetsTheRaw413)
{
    // The body alone is over the limit of 16000 bytes, whatever the size of the head.
    const QByteArray body(17000, 'x');
    const raw_response r = http_request(10021, "POST", "/playcontrol", body);
    // The whole answer is compared, which also shows that this one has no cross-origin lines.
    EXPECT_EQ(r.all, "HTTP/1.1 413 entity too large\r\nConnection: close\r\n\r\n"
                     "413 Entity too large\r\n");
}

// Content-Length values that cannot be held or exceed the limit of 16000
// bytes for head and body: each is refused, and the service answers the
// next request.
struct length_row
{
    const char *name;
    const char *length; // null: the limit less the head's size, plus fromLimit
    // Used only when length is null: 0 makes head and body exactly 16000 bytes, 1 makes them
    // 16001.
    int fromLimit;
    int status;
};

// gtest finds this by argument lookup and prints the row's name instead of the raw bytes of the
// struct.
void PrintTo(const length_row &row, std::ostream *os)
{
    *os << row.name;
}

class ServiceLengths : public ServiceHttp, public ::testing::WithParamInterface<length_row>
{
};

// The head is 84 bytes plus the digits of the length, so 89 with five digits. The length is pasted
// in as text, which lets a row send values that no integer type could hold.
QByteArray head_with_length(const QByteArray &length)
{
    return "POST /playcontrol HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Length: " +
           length + "\r\n\r\n";
}

TEST_P(ServiceLengths, RefusesWhatCannotBeHeldAndServesOn)
{
    const length_row &row = GetParam();
    QByteArray request;
    if (row.length) {
        // Only the head: a refused length is answered before any body.
        request = head_with_length(row.length);
    } else {
        const int limit = 16000;
        // Five digits either way: the head's size does not depend on them.
        const int room = limit - head_with_length("00000").size();
        // With an 89-byte head, room is 15911: FillsTheLimit announces 15911 bytes and
        // OneAboveTheLimit 15912.
        const int length = room + row.fromLimit;
        request = head_with_length(QByteArray::number(length));
        ASSERT_EQ(head_with_length("00000").size() + room, limit);
        // An accepted length needs its whole body, or the service would go on waiting for the
        // rest.
        if (row.status == 200)
            request += QByteArray(length, 'x');
    }
    const raw_response r = send_raw(10021, request);
    ASSERT_TRUE(r.ok) << "no answer: " << r.all.toStdString();
    EXPECT_EQ(r.statusLine.split(' ').value(1).toInt(), row.status) << r.statusLine.toStdString();
    if (row.status == 413) {
        EXPECT_EQ(r.all, "HTTP/1.1 413 entity too large\r\nConnection: close\r\n\r\n"
                         "413 Entity too large\r\n");
    }
    // The service lives and serves the next request.
    EXPECT_TRUE(process_alive(install.process()->processId()));
    // An ordinary file request shows that the refusal did not disturb later connections.
    EXPECT_EQ(http_request(10021, "GET", "/a.css").body, "body{}");
    EXPECT_EQ(QDir(install.binDir() + "/log").entryList({"*.dmp"}, QDir::Files), QStringList());
}

// Lengths that fit a signed 64-bit number but exceed the limit give 413; negative ones and those
// from 9223372036854775808 up give 400. The values sit where arithmetic goes wrong:
// 9223372036854775757 is 50 below the signed maximum, so adding its 103-byte head would wrap to a
// negative sum, and 4294967296 cut to 32 bits would be 0 and pass as an empty body.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ServiceLengths,
    ::testing::Values(length_row{"Largest64BitSigned", "9223372036854775807", 0, 413},
                      length_row{"Largest64BitSignedLessOne", "9223372036854775806", 0, 413},
                      length_row{"SumWithTheHeadWraps", "9223372036854775757", 0, 413},
                      length_row{"Largest31Bit", "2147483647", 0, 413},
                      length_row{"Largest31BitPlusOne", "2147483648", 0, 413},
                      length_row{"Largest31BitLessOne", "2147483646", 0, 413},
                      length_row{"Largest32Bit", "4294967295", 0, 413},
                      length_row{"Largest32BitPlusOne", "4294967296", 0, 413},
                      length_row{"FillsTheLimit", nullptr, 0, 200},
                      length_row{"OneAboveTheLimit", nullptr, 1, 413},
                      length_row{"Largest64BitUnsigned", "18446744073709551615", 0, 400},
                      length_row{"Above64BitSigned", "9223372036854775808", 0, 400},
                      length_row{"MinusOne", "-1", 0, 400}),
    [](const ::testing::TestParamInfo<length_row> &i) { return std::string(i.param.name); });

TEST_F(ServiceHttp, KeepAliveServesTwoRequestsOnOneConnection)
{
    // No Connection line: HTTP/1.1 keeps the connection open by default. The second request asks
    // for the close that ends the exchange.
    const QByteArray one = "GET /a.css HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray two = "GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Both requests go out together, so the second may already be waiting while the first is being
    // answered.
    const raw_response r = send_raw(10021, one + two);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.all.count("HTTP/1.1 200 OK"), 2) << r.all.toStdString();
    // The HTML page has to come last, so the answers keep the order of the requests.
    EXPECT_TRUE(r.all.trimmed().endsWith("</html>")) << r.all.toStdString();
}

// The service's settings allow two connection threads per listener; silent
// connections hold none of them.
TEST_F(ServiceHttp, ConnectionsBeyondTheTwoHandlersAreServed)
{
    // Owned by the vector, so all four connections stay open and silent until the test ends, twice
    // as many as there are handler threads.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost("127.0.0.1", 10021);
        ASSERT_TRUE(held.back()->waitForConnected(5000));
    }
    EXPECT_EQ(http_request(10021, "GET", "/a.css").body, "body{}");
    // The default of -9 keeps a missing Result from passing as the expected 0.
    EXPECT_EQ(QJsonDocument::fromJson(
                  http_request(10021, "POST", "/playcontrol", "{\"Command\": 0}").body)
                  .object()
                  .value("Result")
                  .toInt(-9),
              0);
}

// Uses its own installation instead of the ServiceHttp fixture, because the certificate has to
// exist before the service starts and the fixture starts it in SetUp.
TEST(ServiceHttps, ServesOverTlsWithACertificateOfItsResourceFolder)
{
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(install.makeCertificate());
    ASSERT_TRUE(install.startAndWait(10031));
    // The final argument asks for TLS; the other requests leave it out and speak plain HTTP.
    const raw_response r = http_request(10031, "POST", "/playcontrol", "{\"Command\": 0}", true);
    ASSERT_TRUE(r.ok) << r.all.toStdString();
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("Result").toInt(-9), 0);
    // The plain listener keeps serving beside it.
    EXPECT_TRUE(http_request(10021, "GET", "/index.html").ok);
}

// A certificate file that cannot be opened is logged and does not stop the listener: port 10031
// then answers unencrypted requests.
TEST(ServiceHttps, WithoutCertificateTheSecondListenerServesPlainHttp)
{
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(install.startAndWait(10031));
    EXPECT_TRUE(install.waitForLog("HttpConnectionHandlerPool: cannot open sslCertFile"));
    const raw_response r = http_request(10031, "GET", "/index.html");
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
}

// Holds listening sockets on the given loopback ports for a test.
struct port_blocker
{
    // Closing happens with destruction, so the ports stay taken for as long as the blocker lives.
    std::vector<std::unique_ptr<QTcpServer>> servers;
    // Takes count ports upwards from first: block(10021, 2) holds 10021 and 10022. It gives up at
    // the first port it cannot get, keeping those already taken, and a second call adds to them.
    bool block(quint16 first, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto s = std::make_unique<QTcpServer>();
            if (!s->listen(QHostAddress("127.0.0.1"), quint16(first + i)))
                return false;
            servers.push_back(std::move(s));
        }
        return true;
    }
};

TEST(ServicePorts, FallsBackToTheNextFreePort)
{
    port_blocker busy;
    // The ports must be taken before the service starts. Declared before install, the blocker also
    // outlives it.
    ASSERT_TRUE(busy.block(10021, 2));
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(install.startAndWait(10023));
    EXPECT_TRUE(install.waitForLog("HttpListener: Listening on port 10023"));
    // Read after the wait for the 10023 line: ports are tried in ascending order, so the two
    // failures are already in the log.
    const QString log = install.log();
    EXPECT_TRUE(log.contains("HttpListener: Cannot bind on port 10021"));
    EXPECT_TRUE(log.contains("HttpListener: Cannot bind on port 10022"));
    EXPECT_EQ(http_request(10023, "GET", "/index.html").statusLine, "HTTP/1.1 200 OK");
}

TEST(ServicePorts, RunsOnHttpsAloneWhenEveryHttpPortIsBusy)
{
    port_blocker busy;
    // Takes 10021 to 10025, the full range tried for HTTP; the failure on 10025 checked below is
    // the last of them.
    ASSERT_TRUE(busy.block(10021, 5));
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(install.startAndWait(10031));
    EXPECT_TRUE(install.log().contains("HttpListener: Cannot bind on port 10025"));
    EXPECT_EQ(install.process()->state(), QProcess::Running);
}

TEST(ServicePorts, EndsWithMinusOneWhenNoPortIsFree)
{
    port_blocker busy;
    ASSERT_TRUE(busy.block(10021, 5));
    ASSERT_TRUE(busy.block(10031, 5));
    service_install install;
    ASSERT_TRUE(install.valid());
    // Plain start() here, since no port will ever answer and the process is expected to end by
    // itself.
    QProcess *p = install.start();
    ASSERT_TRUE(p->waitForFinished(15000));
    // An exit status keeps only the low eight bits on Unix, so -1 arrives as 255.
    EXPECT_EQ(p->exitCode(), 255);
    EXPECT_TRUE(install.log().contains("Start http and https failed, exit program."));
}

TEST(ServiceInstance, SecondInstanceEndsWhileTheFirstServes)
{
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(install.startAndWait());
    // This process is owned by the test; install.process() still means the first one, which the
    // checks below rely on.
    std::unique_ptr<QProcess> second(install.start());
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 255);
    EXPECT_TRUE(install.waitForLog("The program is already running"));
    EXPECT_EQ(install.process()->state(), QProcess::Running);
    EXPECT_EQ(http_request(10021, "GET", "/index.html").statusLine, "HTTP/1.1 200 OK");
}

// A killed process cannot clean up after itself, so whatever it leaves on disk must not count as a
// running instance.
TEST(ServiceInstance, KilledInstanceDoesNotBlockTheNextStart)
{
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(install.startAndWait());
    install.kill();
    std::unique_ptr<QProcess> next(install.start());
    // start() does not wait for the service to listen, so the port is polled.
    EXPECT_TRUE(test_support::wait_until([&] { return port_answers(10021); }, 15000));
    EXPECT_EQ(next->state(), QProcess::Running);
    // Ended here so that port 10021 is free again for the tests that follow.
    next->kill();
    next->waitForFinished(10000);
}

struct lock_row
{
    const char *name;
    bool sharedTemp;  // the temporary folder is world-writable, as /tmp is
    // "UID" in the name stands for the number of the user running the test and is filled in at run
    // time.
    const char *held; // lock file name taken by another process first
    bool otherUser;   // that process runs as nobody
};

// Works without the ServiceHttp fixture: the folder's permissions, the environment and the foreign
// lock must all be set up before the service starts.
class ServiceLock : public ::testing::TestWithParam<lock_row>
{
};

// A lock file another process (or user) holds, at the old shared name or
// at the user's name in a shared temporary folder, does not keep the
// service from starting.
TEST_P(ServiceLock, LockHeldByAnotherProcessDoesNotBlock)
{
    const lock_row &row = GetParam();
    service_install install;
    ASSERT_TRUE(install.valid());
    const QString tmp = install.root() + "/tmp";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    if (row.sharedTemp) {
        // Qt's hexadecimal form of mode 0755. Other users need to pass through the root folder to
        // reach tmp at all.
        ASSERT_TRUE(QFile::setPermissions(install.root(), QFile::Permissions(0x7755)));
        // The leading 1 is the sticky bit, which QFile::Permissions cannot express, hence the
        // direct chmod.
        ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    }
    // Points at a fresh folder that belongs to the user alone, apart from the shared temporary
    // one.
    install.setEnv("XDG_RUNTIME_DIR", runtime.path());
    // For user 1000, SingleLumiscopeServer-UID.lock becomes SingleLumiscopeServer-1000.lock; a
    // name without UID stays as it is.
    const QString held =
        tmp + "/" + QString::fromLatin1(row.held).replace("UID", QString::number(::getuid()));
    QStringList args;
    // Changing to another user needs the rights to do so, normally root. setpriv also wants to be
    // told what happens to the supplementary groups when the group changes. Without these options
    // it simply runs flock as the current user.
    if (row.otherUser)
        args << "--reuid=65534"
             << "--regid=65534"
             << "--clear-groups";
    // Without a fork the holder is one process (flock, then the shell, then
    // sleep): ending it lets go of the lock, and nothing outlives the test.
    args << "flock"
         << "--no-fork"
         << "-x" << held << "sh"
         << "-c"
         << "echo held; exec sleep 60";
    QProcess holder;
    holder.start("setpriv", args);
    ASSERT_TRUE(holder.waitForStarted(5000));
    // The shell runs only once flock has the lock, so its "held" proves that the lock is taken.
    // The wait also stops if the holder has ended, and the state check after it then fails at once
    // instead of using up the time.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            // No event loop runs here, so this call is what lets QProcess take in the output.
            holder.waitForReadyRead(50);
            return holder.readAllStandardOutput().contains("held") ||
                   holder.state() == QProcess::NotRunning;
        },
        5000));
    ASSERT_EQ(holder.state(), QProcess::Running);
    EXPECT_TRUE(install.startAndWait());
    EXPECT_EQ(install.process()->state(), QProcess::Running);
    EXPECT_FALSE(install.log().contains("The program is already running"));
    install.kill();
    holder.kill();
    EXPECT_TRUE(holder.waitForFinished(5000));
    // Opened without O_CREAT: the holder must really have made the file at this path, or the test
    // fails.
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // LOCK_NB returns an error at once where a plain flock would wait. Success means that no
    // process left over from the test still has the lock.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, ServiceLock,
    ::testing::Values(lock_row{"OldSharedName", false, "SingleLumiscopeServer.lock", false},
                      lock_row{"OldSharedNameOtherUser", true, "SingleLumiscopeServer.lock", true},
                      lock_row{"UserNameInASharedTempOtherUser", true,
                               "SingleLumiscopeServer-UID.lock", true}),
    [](const ::testing::TestParamInfo<lock_row> &i) { return std::string(i.param.name); });

struct version_row
{
    const char *name;
    bool file;           // false: no version file
    // Ignored when file is false.
    std::string content; // the version file
    const char *expected;
};

inline void PrintTo(const version_row &row, std::ostream *os)
{
    *os << row.name;
}

class ServiceVersion : public ::testing::TestWithParam<version_row>
{
};

TEST_P(ServiceVersion, AnswersTheVersionOfItsVersionFile)
{
    service_install install;
    ASSERT_TRUE(install.valid());
    // The file is written or removed before the start, so the service never sees the
    // installation's initial version file.
    if (GetParam().file)
        install.writeVersionFile(QByteArray::fromStdString(GetParam().content));
    else
        install.removeVersionFile();
    ASSERT_TRUE(install.startAndWait());
    QJsonObject req;
    req["Command"] = 0;
    const QJsonObject reply = install.command(req);
    EXPECT_EQ(reply.value("Result").toInt(-9), 0);
    // toString gives an empty text for anything that is not a string, so a missing Version would
    // pass in the rows that expect "". The isString check below rules that out.
    EXPECT_EQ(reply.value("Data").toObject().value("Version").toString(),
              QString(GetParam().expected));
    EXPECT_TRUE(reply.value("Data").toObject().value("Version").isString());
    // A value that is not taken stays out of the log too.
    EXPECT_LT(install.log().size(), 64 * 1024);
}

// The value goes in unescaped, so it must hold no quotes or backslashes.
std::string version_text(const std::string &value)
{
    return "{\"Version\": \"" + value + "\"}";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ServiceVersion,
    ::testing::Values(
        version_row{"Other", true, version_text("4.5.6.7"), "4.5.6.7"},
        version_row{"NoVersionKey", true, "{\"Other\": 1}", ""},
        version_row{"EmptyText", true, version_text(""), ""},
        version_row{"NotAString", true, "{\"Version\": 5}", "3.0.0.1"},
        version_row{"Null", true, "{\"Version\": null}", "3.0.0.1"},
        version_row{"AnObject", true, "{\"Version\": {\"Major\": 4}}", "3.0.0.1"},
        version_row{"AnArray", true, "{\"Version\": [\"4.5.6.7\"]}", "3.0.0.1"},
        version_row{"SixtyFourCharacters", true, version_text(std::string(64, '7')),
                    "7777777777777777777777777777777777777777777777777777777777777777"},
        version_row{"SixtyFiveCharacters", true, version_text(std::string(65, '7')), "3.0.0.1"},
        version_row{"TwentyMegabytes", true, version_text(std::string(20 << 20, '7')), "3.0.0.1"},
        version_row{"Missing", false, "", "3.0.0.1"},
        version_row{"NotJson", true, "{\"Version\": ", "3.0.0.1"}),
    [](const ::testing::TestParamInfo<version_row> &i) { return std::string(i.param.name); });

} // namespace
