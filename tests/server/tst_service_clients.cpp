// The command endpoint and the supervision of clients, with a stub client
// program installed under the client's name.
#include "service_fixture.h"

#include <support/test_support.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <ostream>

namespace {

// Drives a running service over HTTP on port 10021 and checks its replies, its log and the
// processes it leaves. A start request carries a Title, which the stub client reads as the
// behaviour to play; its ready report gives the ClientId, Pid and LocalServerName that the later
// steps use to send commands, watch the process and look for its socket file. Results are read
// with -9 as the default, so a reply without a Result is not mistaken for 0, -1 or -2. Ends of
// processes and files are polled for, since they can come after the reply. The port is shared, so
// two of these tests cannot run at the same time on one machine.
QJsonObject startRequest(const QString &title)
{
    QJsonObject data;
    data["Browser"] = 0;
    data["Title"] = title;
    QJsonObject req;
    req["Command"] = 1;
    req["Data"] = data;
    return req;
}

// Builds a command for one client. The stub sends the request back with Result 0 and with Data
// replaced by its own Pid, so a Pid in the reply shows that a client answered and which one.
QJsonObject clientRequest(int command, const QString &id)
{
    QJsonObject req;
    req["Command"] = command;
    req["Module"] = 0;
    req["ClientId"] = id;
    req["Data"] = QJsonObject{{"Keep", "this"}};
    return req;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own install and its
// own service, with no clients left in the table from the test before.
class ServiceClients : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can take an answering
    // service for granted.
    void SetUp() override
    {
        ASSERT_TRUE(install.valid());
        ASSERT_TRUE(install.startAndWait());
    }

    // Starts a stub client; its ready report, or an empty object.
    QJsonObject startClient(const QString &title = "normal")
    {
        const QJsonObject reply = install.command(startRequest(title));
        if (reply.value("Result").toInt(-9) != 0)
            return QJsonObject();
        return reply.value("Data").toObject();
    }

    // Sends the bytes as they are, where command() takes a JSON object; this is how a body that is
    // not JSON, or not an object, gets to the service.
    QByteArray post(const QByteArray &body)
    {
        return http_request(10021, "POST", "/playcontrol", body).body;
    }

    service_install install;
};

struct reply_row
{
    const char *name;
    const char *request;
    const char *expected; // the whole reply as JSON
};

class ServiceCommands : public ServiceClients, public ::testing::WithParamInterface<reply_row>
{
};

// Both sides are compared as parsed objects: key order and spacing do not matter, but an extra or
// missing field in the reply fails the test.
TEST_P(ServiceCommands, AnswersWithoutAClient)
{
    const QByteArray body = post(GetParam().request);
    EXPECT_EQ(QJsonDocument::fromJson(body).object(),
              QJsonDocument::fromJson(GetParam().expected).object())
        << body.toStdString();
}

// A body that is no object is answered with Result alone. Otherwise the request's other fields
// come back, as X does in Version. Data is left out when Command is missing or no number, and
// comes back empty when a start, stop or relay fails. The text "1" is not taken as command 1.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceCommands,
    ::testing::Values(
        reply_row{"NotJson", "hello", R"({"Result": -1})"},
        reply_row{"JsonArray", "[1, 2]", R"({"Result": -1})"},
        reply_row{"NoCommand", R"({"Module": 3, "Data": {"a": 1}})",
                  R"({"Module": 3, "Result": -1})"},
        reply_row{"CommandNotANumber", R"({"Command": "1"})", R"({"Command": "1", "Result": -1})"},
        reply_row{"Version", R"({"Command": 0, "X": true})",
                  R"({"Command": 0, "X": true, "Result": 0, "Data": {"Version": "3.0.0.1"}})"},
        reply_row{"StartWithEmptyData", R"({"Command": 1, "Data": {}})",
                  R"({"Command": 1, "Result": -1, "Data": {}})"},
        reply_row{"DestroyUnknown", R"({"Command": 2, "ClientId": "00"})",
                  R"({"Command": 2, "ClientId": "00", "Result": -1, "Data": {}})"},
        reply_row{"RelayUnknown", R"({"Command": 200, "ClientId": "00", "Data": {"a": 1}})",
                  R"({"Command": 200, "ClientId": "00", "Result": -1, "Data": {}})"}),
    [](const ::testing::TestParamInfo<reply_row> &i) { return std::string(i.param.name); });

TEST_F(ServiceClients, PasswordsAreMaskedInTheLog)
{
    post(R"({"Command": 0, "Data": {"UserName": "u", "Password": "s3cr\"et"}})");
    // This request has no Command, so it is the one that leads to the "Invalid command" line. Once
    // that line is there, both requests have been logged and the checks below do not look too
    // early.
    post(R"({"Password": "other-secret"})");
    ASSERT_TRUE(install.waitForLog("Invalid command"));
    const QString log = install.log();
    // Shows that requests are logged at all; without it the two checks for missing passwords would
    // pass on an empty log.
    EXPECT_TRUE(log.contains("Recv request"));
    // Only the part before the escaped quote is searched for, as the log may hold the rest in
    // another spelling.
    EXPECT_FALSE(log.contains("s3cr")) << log.toStdString();
    EXPECT_FALSE(log.contains("other-secret"));
}

TEST_F(ServiceClients, StartsRelaysAndStopsAClient)
{
    const QJsonObject report = startClient();
    const QString id = report.value("ClientId").toString();
    ASSERT_EQ(id.size(), 32);
    EXPECT_FALSE(report.value("LocalServerName").toString().isEmpty());
    EXPECT_TRUE(report.contains("WsPort"));
    const qint64 pid = report.value("Pid").toInt();
    ASSERT_TRUE(process_alive(pid));

    // The client's reply reaches the page unchanged.
    const QJsonObject reply = install.command(clientRequest(200, id));
    // Module is 0 in the request, so the default of -9 tells a field that was passed on from one
    // that got lost.
    EXPECT_EQ(reply.value("Result").toInt(-9), 0);
    EXPECT_EQ(reply.value("Data").toObject().value("Pid").toInt(), pid);
    EXPECT_EQ(reply.value("Module").toInt(-9), 0);

    // A reply that comes in two pieces is still passed on whole.
    const QJsonObject split = install.command(clientRequest(9003, id));
    EXPECT_EQ(split.value("Result").toInt(-9), 0);
    EXPECT_EQ(split.value("Data").toObject().value("Pid").toInt(), pid);

    QJsonObject stop;
    stop["Command"] = 2;
    stop["ClientId"] = id;
    EXPECT_EQ(install.command(stop).value("Result").toInt(-9), 0);
    // The reply to the stop may come before the process is gone, hence the wait.
    EXPECT_TRUE(test_support::wait_until([&] { return !process_alive(pid); }, 10000));
    // The same stop gave 0 before; now it gives -1, as does a relay, because the id has left the
    // table.
    EXPECT_EQ(install.command(stop).value("Result").toInt(-9), -1);
    EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), -1);
    EXPECT_TRUE(install.waitForLog("Cann't find client 0x"));
}

TEST_F(ServiceClients, ReadyReportInPiecesStillStartsTheClient)
{
    // The stub prints half of its report and the rest 300 ms later. The service has to keep the
    // first piece and go on reading instead of failing the start.
    const QJsonObject report = startClient("split");
    EXPECT_EQ(report.value("ClientId").toString().size(), 32);
}

TEST_F(ServiceClients, ReadyReportThatIsNotJsonFailsTheStart)
{
    EXPECT_EQ(install.command(startRequest("garbage")).value("Result").toInt(-9), -1);
    EXPECT_TRUE(install.waitForLog("Load json failed."));
    // The count of 0 shows that the failed start is not counted as a client.
    EXPECT_TRUE(install.waitForLog("startProcess failed clientNum 0."));
}

TEST_F(ServiceClients, ClientThatNeverReportsFailsTheStartAfterItsTimer)
{
    // The start waits 30 s for the report, then gives up and kills it.
    EXPECT_EQ(install.command(startRequest("hang")).value("Result").toInt(-9), -1);
    // Read without waiting: the line has to be in the log by the time the reply is there.
    EXPECT_TRUE(install.log().contains("start process timeout, why?"));
    // This stub never reported, so its pid is unknown here; the service's children are listed
    // instead.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return client_pids(install.process()->processId()).isEmpty(); }, 10000));
    // The service keeps serving starts afterwards.
    EXPECT_EQ(startClient().value("ClientId").toString().size(), 32);
}

// A plain TEST, because the program has to be removed before the service starts, and the fixture
// would have started it already.
TEST(ServiceClientProgram, MissingClientProgramFailsTheStart)
{
    service_install install;
    ASSERT_TRUE(install.valid());
    ASSERT_TRUE(QFile::remove(install.binDir() + "/LumiscopeClient"));
    ASSERT_TRUE(install.startAndWait());
    const QJsonObject reply = install.command(startRequest("normal"));
    EXPECT_EQ(reply.value("Result").toInt(-9), -1);
    EXPECT_EQ(reply.value("Data").toObject(), QJsonObject());
    EXPECT_TRUE(install.log().contains(install.binDir() + "/LumiscopeClient is not exist."));
}

// Three clients are the limit. A start beyond it gets -2, which a caller can tell from the -1 of a
// start that failed.
TEST_F(ServiceClients, FourthClientIsRefusedWithMinusTwo)
{
    std::vector<QString> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(startClient().value("ClientId").toString());
        // A failed start gives an empty id, so the length check covers that case too.
        ASSERT_EQ(ids.back().size(), 32) << i;
    }
    const QJsonObject fourth = install.command(startRequest("normal"));
    EXPECT_EQ(fourth.value("Result").toInt(-9), -2);
    EXPECT_EQ(fourth.value("Data").toObject(), QJsonObject());
    EXPECT_TRUE(install.waitForLog("clientNum overflow clientNum 3."));
    // The three keep answering.
    for (const QString &id : ids)
        EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), 0);
}

TEST_F(ServiceClients, DuplicateClientIdNeverOrphansTheRunningClient)
{
    const QJsonObject first = startClient("fixed-id");
    const QString id = first.value("ClientId").toString();
    ASSERT_EQ(id, QString(32, 'A'));
    // This stub reports the same 32 letters A. Taking it into the table would replace the first
    // client's entry and leave that process running with no id to reach it by.
    EXPECT_EQ(install.command(startRequest("fixed-id")).value("Result").toInt(-9), -1);
    // The first one is still reachable and still the one answering.
    const QJsonObject reply = install.command(clientRequest(200, id));
    // Both stubs have the same ClientId, so only the Pid tells which process answered.
    EXPECT_EQ(reply.value("Data").toObject().value("Pid").toInt(), first.value("Pid").toInt());
    // No stray second stub is left running: only one child of the service.
    const qint64 servicePid = install.process()->processId();
    EXPECT_TRUE(
        test_support::wait_until([&] { return client_pids(servicePid).size() == 1; }, 10000));
}

TEST_F(ServiceClients, ClientThatEndsByItselfLeavesTheTable)
{
    const QJsonObject report = startClient();
    const QString id = report.value("ClientId").toString();
    ASSERT_FALSE(id.isEmpty());
    // The stub exits on this command, so no reply comes: -1.
    EXPECT_EQ(install.command(clientRequest(9001, id)).value("Result").toInt(-9), -1);
    // The -1 above can arrive before the service has noticed the exit. Waiting for this line makes
    // the next request meet the table after the removal. The 3 is the stub's own exit code for
    // command 9001.
    EXPECT_TRUE(install.waitForLog("processFinished: exitCode: 3"));
    EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), -1);
}

namespace {

struct destroy_row
{
    const char *name;
    const char *title;    // the stub's behaviour
    const char *finished; // how the service saw the process end
    bool killed;          // only after the wait
};

// GoogleTest finds this function through the row's namespace, so it must stay beside the type.
// Without it the row is printed as raw bytes, among them pointer values that can change from run
// to run.
inline void PrintTo(const destroy_row &row, std::ostream *os)
{
    *os << row.name;
}

class ServiceDestroy : public ServiceClients, public ::testing::WithParamInterface<destroy_row>
{
};

} // namespace

// Command 2 asks the client to end (SIGTERM) and kills it only when it is
// still there after the wait.
TEST_P(ServiceDestroy, EndsTheClientWithSigtermFirst)
{
    const destroy_row &row = GetParam();
    const QJsonObject report = startClient(row.title);
    const QString id = report.value("ClientId").toString();
    ASSERT_FALSE(id.isEmpty());
    const QJsonObject ended = install.command(QJsonObject{{"Command", 2}, {"ClientId", id}});
    EXPECT_EQ(ended.value("Result").toInt(-9), 0);
    // The end is logged separately from the reply, so the log may be read for the details only
    // after this line has come.
    ASSERT_TRUE(install.waitForLog("processFinished: exitCode"));
    EXPECT_TRUE(install.log().contains(row.finished)) << install.log().toStdString();
    // Compared with the row's flag in both directions: a client that obeys SIGTERM must not be
    // reported as killed, and one that ignores it must be.
    EXPECT_EQ(install.log().contains("Client did not end within 3000 ms, killed."), row.killed);
    EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), -1);
}

// For a process ended by a signal QProcess reports exitStatus 1 (CrashExit), and on Unix the exit
// code is the signal's number: 15 for SIGTERM, 9 for SIGKILL.
INSTANTIATE_TEST_SUITE_P(
    Clients, ServiceDestroy,
    ::testing::Values(destroy_row{"EndsOnSigterm", "normal",
                                  "processFinished: exitCode: 15, exitStatus 1.", false},
                      destroy_row{"IgnoresSigterm", "ignore-term",
                                  "processFinished: exitCode: 9, exitStatus 1.", true}),
    [](const ::testing::TestParamInfo<destroy_row> &i) { return std::string(i.param.name); });

TEST_F(ServiceClients, KilledClientIsRemovedFromTheTable)
{
    const QJsonObject report = startClient();
    const QString id = report.value("ClientId").toString();
    ASSERT_FALSE(id.isEmpty());
    ::kill(pid_t(report.value("Pid").toInt()), SIGKILL);
    // No command is sent between the kill and this line; the service has to notice the end by
    // itself.
    EXPECT_TRUE(install.waitForLog("find client 0x"));
    EXPECT_TRUE(install.log().contains("processFinished: exitCode: 9, exitStatus 1."))
        << install.log().toStdString();
    EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), -1);
    EXPECT_TRUE(install.log().contains("Cann't find client ID."));
}

TEST_F(ServiceClients, ClosingWithoutAReplyAnswersMinusOneAndTheClientLives)
{
    const QJsonObject report = startClient();
    const QString id = report.value("ClientId").toString();
    const qint64 pid = report.value("Pid").toInt();
    // The stub takes the connection and closes it without a byte. That fails this one command,
    // unlike a connection that cannot be made at all, which costs the client its place.
    const QJsonObject reply = install.command(clientRequest(9002, id));
    EXPECT_EQ(reply.value("Result").toInt(-9), -1);
    EXPECT_EQ(reply.value("Data").toObject(), QJsonObject());
    // Its process still runs and its server still takes connections: it
    // is not dead, only this command failed.
    EXPECT_TRUE(process_alive(pid));
    EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), 0);
}

TEST_F(ServiceClients, RefusedConnectionDestroysTheClient)
{
    const QJsonObject report = startClient();
    const QString id = report.value("ClientId").toString();
    const qint64 pid = report.value("Pid").toInt();
    // Its server goes while the process stays: nobody can reach it any more.
    ASSERT_TRUE(QFile::remove(report.value("LocalServerName").toString()));
    // This first request finds the server unreachable and sets off the removal; the second one
    // below must find no such client.
    EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), -1);
    EXPECT_TRUE(test_support::wait_until([&] { return !process_alive(pid); }, 10000));
    EXPECT_EQ(install.command(clientRequest(200, id)).value("Result").toInt(-9), -1);
    EXPECT_TRUE(install.log().contains("Cann't find client ID."));
}

TEST_F(ServiceClients, StoppedClientLeavesNoSocketFile)
{
    const QJsonObject report = startClient();
    const QString socketFile = report.value("LocalServerName").toString();
    ASSERT_TRUE(QFile::exists(socketFile)) << socketFile.toStdString();
    QJsonObject stop{{"Command", 2}, {"ClientId", report.value("ClientId")}};
    EXPECT_EQ(install.command(stop).value("Result").toInt(-9), 0);
    // SIGTERM ends the normal stub without running its destructors, so its own QLocalServer does
    // not remove the file; the service has to.
    EXPECT_TRUE(test_support::wait_until([&] { return !QFile::exists(socketFile); }, 10000));
}

TEST_F(ServiceClients, ClientThatEndsBeforeItsReportFailsTheStartAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(install.command(startRequest("exit")).value("Result").toInt(-9), -1);
    // Against the 30 s of the report timer.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(install.log().contains("Client process ended before its start-up reply."));
    EXPECT_TRUE(install.log().contains("startProcess failed clientNum 0."));
    // A start that failed must not keep a place or block the next one.
    EXPECT_EQ(startClient().value("ClientId").toString().size(), 32);
}

TEST_F(ServiceClients, ClientsEndWhenTheServiceIsKilled)
{
    const qint64 a = startClient().value("Pid").toInt();
    const qint64 b = startClient().value("Pid").toInt();
    ASSERT_TRUE(process_alive(a) && process_alive(b));
    // Both clients have to be seen as the service's children first, so that their end below really
    // follows from its end.
    EXPECT_EQ(client_pids(install.process()->processId()).size(), 2);
    install.kill();
    // The stub compares its parent's pid every 100 ms and exits when it has changed, so 5 s leaves
    // ample room.
    EXPECT_TRUE(
        test_support::wait_until([&] { return !process_alive(a) && !process_alive(b); }, 5000));
}

TEST_F(ServiceClients, CommandsForDifferentClientsRunSideBySide)
{
    const QString a = startClient().value("ClientId").toString();
    const QString b = startClient().value("ClientId").toString();
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    // Even rounds ask b and odd ones a, so the requests go b, a, b, a, b, each sent after the
    // reply to the one before.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(install.command(clientRequest(201, i % 2 ? a : b)).value("ClientId").toString(),
                  i % 2 ? a : b);
    }
}

} // namespace

namespace {

struct ending_row
{
    const char *name;
    bool killed; // SIGKILL, else it ends at once without clean-up (9001)
};

class ServiceClientEndings : public ServiceClients, public ::testing::WithParamInterface<ending_row>
{
};

// A multipart body of megabytes that is not JSON goes into the log by its
// first KiB only.
TEST_F(ServiceClients, UnparsableBigBodyIsLoggedByItsFirstKib)
{
    // The log already holds the lines of the start-up; only what this request adds is measured.
    const qint64 before = install.log().toUtf8().size();
    // The password stands right after the part's header, within the first KiB, and its quote is
    // never closed. The logged piece therefore has to be both cut and masked.
    const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n" +
                            QByteArray("{\"Password\":\"LeakMe4") + QByteArray(5000000, 'z');
    // Written by hand to set the multipart type. Content-Length must match the body exactly, and
    // "Connection: close" is needed because send_raw reads until the peer closes.
    const QByteArray request = "POST /playcontrol HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Type: multipart/form-data; boundary=b\r\n"
                               "Connection: close\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const raw_response r = send_raw(10021, request);
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("Result").toInt(-9), -1);
    ASSERT_TRUE(install.waitForLog("Parse json failed"));
    const QString log = install.log();
    // The bound leaves room for the first KiB and the lines around it, but is far below the
    // 5,000,000 bytes of filler.
    EXPECT_LT(log.toUtf8().size() - before, 8 * 1024);
    EXPECT_FALSE(log.contains("LeakMe4"));
}

// However a client ends, the service removes the socket file it leaves.
TEST_P(ServiceClientEndings, EndedClientLeavesNoSocketFile)
{
    const QJsonObject report = startClient();
    const QString socketFile = report.value("LocalServerName").toString();
    const qint64 pid = report.value("Pid").toInt();
    ASSERT_TRUE(QFile::exists(socketFile)) << socketFile.toStdString();
    // Neither SIGKILL nor the stub's _exit() runs destructors, so in both cases the socket file is
    // still there when the process ends.
    if (GetParam().killed)
        ::kill(pid_t(pid), SIGKILL);
    else
        install.command(clientRequest(9001, report.value("ClientId").toString()));
    EXPECT_TRUE(test_support::wait_until([&] { return !process_alive(pid); }, 10000));
    EXPECT_TRUE(test_support::wait_until([&] { return !QFile::exists(socketFile); }, 10000))
        << socketFile.toStdString();
    // The end of a client must not take the service down with it.
    EXPECT_EQ(install.process()->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Endings, ServiceClientEndings,
                         ::testing::Values(ending_row{"Killed", true},
                                           ending_row{"EndsWithoutCleanUp", false}),
                         [](const ::testing::TestParamInfo<ending_row> &i) {
                             return std::string(i.param.name);
                         });

// Asked to end, the service ends its clients itself and removes their
// sockets, instead of leaving them to notice it is gone.
TEST_F(ServiceClients, TerminatedServiceEndsItsClientsAndRemovesTheirSockets)
{
    QList<qint64> pids;
    QStringList sockets;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject report = startClient();
        pids << report.value("Pid").toInt();
        sockets << report.value("LocalServerName").toString();
        ASSERT_TRUE(process_alive(pids.last()));
    }
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(install.process()->processId()), SIGTERM);
    // Stays -1 if the clients do not all end in time, so the recorded figure cannot be taken for a
    // real duration.
    qint64 lastEnd = -1;
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            for (qint64 pid : pids)
                if (process_alive(pid))
                    return false;
            // Set in the first round that finds none of them alive, so the figure is only as fine
            // as the polling.
            lastEnd = clock.elapsed();
            return true;
        },
        5000));
    std::printf("clients ended %lld ms after SIGTERM to the service\n",
                static_cast<long long>(lastEnd));
    RecordProperty("clients_ended_ms", int(lastEnd));
    // The sockets are looked at only after the service has ended; from then on it can remove
    // nothing more, so a single look is enough.
    EXPECT_TRUE(install.process()->waitForFinished(5000));
    for (const QString &s : sockets)
        EXPECT_FALSE(QFile::exists(s)) << s.toStdString();
}

struct termination_row
{
    const char *name;
    const char *mode;     // the stub's behaviour on SIGTERM
    const char *recorded; // the line each client's end leaves in the log
    bool crashed;         // its end is an error as well
};

inline void PrintTo(const termination_row &row, std::ostream *os)
{
    *os << row.name;
}

class ServiceTerminated : public ServiceClients,
                          public ::testing::WithParamInterface<termination_row>
{
};

// Asked to end, the service records how each of its clients really ended.
TEST_P(ServiceTerminated, RecordsEachClientsRealEnd)
{
    const termination_row &row = GetParam();
    QList<qint64> pids;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject report = startClient(row.mode);
        ASSERT_FALSE(report.isEmpty());
        pids << report.value("Pid").toInt();
    }
    ::kill(pid_t(install.process()->processId()), SIGTERM);
    // Once the service has ended its log is complete and can be counted without waiting for lines.
    ASSERT_TRUE(install.process()->waitForFinished(10000));
    for (qint64 pid : pids)
        EXPECT_FALSE(process_alive(pid));
    // A client still running after the grace is killed, and recorded so; one
    // that ends on its own as the kill goes out keeps its own end.
    const QString log = install.log();
    const QString killedEnd = "processFinished: exitCode: 9, exitStatus 1.";
    // Counts the clients the service gave up on, while byKill counts those that SIGKILL really
    // ended. The first can be larger, as a client may end by itself just before the signal reaches
    // it.
    const int killed = log.count("did not end within");
    const int byKill = log.count(killedEnd);
    // One line for each client: an end that is missing or recorded twice fails here.
    EXPECT_EQ(log.count("processFinished:"), 3) << log.toStdString();
    EXPECT_LE(byKill, killed) << log.toStdString();
    if (row.recorded != killedEnd) {
        // Clients killed after the grace do not show the row's own line. If one of the three was
        // killed, byKill is 1 and the line must appear twice.
        EXPECT_EQ(log.count(row.recorded), 3 - byKill) << log.toStdString();
    } else {
        // The expected end is the kill itself, so all three must have outlasted the grace and been
        // killed.
        EXPECT_EQ(killed, 3) << log.toStdString();
        EXPECT_EQ(byKill, 3) << log.toStdString();
    }
    // Error 1 is QProcess::Crashed, reported for an end by a signal. In a row with clean ends only
    // the killed clients may cause it, hence byKill; otherwise all three do.
    EXPECT_EQ(log.count("processError: error: 1."), row.crashed ? 3 : byKill) << log.toStdString();
    // Error 0 is QProcess::FailedToStart, which cannot be true of clients that have already
    // reported.
    EXPECT_FALSE(log.contains("processError: error: 0.")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ServiceTerminated,
    ::testing::Values(termination_row{"EndingWithCodeZero", "clean-term",
                                      "processFinished: exitCode: 0, exitStatus 0.", false},
                      termination_row{"EndedByTheSignal", "normal",
                                      "processFinished: exitCode: 15, exitStatus 1.", true},
                      termination_row{"IgnoringTheSignal", "ignore-term",
                                      "processFinished: exitCode: 9, exitStatus 1.", true}),
    [](const ::testing::TestParamInfo<termination_row> &i) { return std::string(i.param.name); });

} // namespace
