// Stands in for the video client in the service's tests: prints a ready
// report, answers one JSON request per local-socket connection and ends when
// its parent ends. Its boot argument's "Title" picks a behaviour:
//   "split"      the ready report comes in two pieces
//   "hang"       never reports
//   "exit"       ends at once without a report, as a client that finds no
//                window to bind to
//   "garbage"    reports text that is not JSON
//   "fixed-id"   always reports the same ClientId
//   "ignore-term" a normal client that ignores SIGTERM
//   anything else: a normal client
// Requests: Command 9001 exits the client, 9002 closes without a reply,
// 9003 replies in two pieces, 9004 holds its reply as an open dialog would
// (marking the hold with the file "held-<pid>-<n>" in $TMPDIR) until a
// 9005 releases every held reply; any other is echoed with "Result" 0.
// With LUMI_STUB_REQUESTS set, each request's command is added to that file
// as a line; with LUMI_STUB_DATA set, the boot argument and then each
// request's command and "Data" (compact JSON) to that one.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void writeOut(const QByteArray &b)
{
    fwrite(b.constData(), 1, size_t(b.size()), stdout);
    fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return -1;
    const QJsonObject boot = QJsonDocument::fromJson(argv[1]).object();
    const QString mode = boot.value("Title").toString();
    const QString bootRecord = qEnvironmentVariable("LUMI_STUB_DATA");
    if (!bootRecord.isEmpty()) {
        QFile out(bootRecord);
        if (out.open(QIODevice::WriteOnly | QIODevice::Append))
            out.write("boot " + QJsonDocument(boot).toJson(QJsonDocument::Compact) + "\n");
    }

    const pid_t parent = getppid();
    QTimer parentWatch;
    QObject::connect(&parentWatch, &QTimer::timeout, [parent] {
        if (getppid() != parent)
            _exit(0);
    });
    parentWatch.start(100);

    QLocalServer server;
    const QString name =
        QString("stub-%1-%2").arg(getpid()).arg(QRandomGenerator::global()->generate());
    if (!server.listen(name))
        return -1;
    QList<QPointer<QLocalSocket>> held;
    int heldCount = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&server, &held, &heldCount] {
        QLocalSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QLocalSocket::readyRead, s, [s, &held, &heldCount] {
            const QJsonObject req = QJsonDocument::fromJson(s->readAll()).object();
            const int cmd = req.value("Command").toInt();
            const QString record = qEnvironmentVariable("LUMI_STUB_REQUESTS");
            if (!record.isEmpty()) {
                QFile out(record);
                if (out.open(QIODevice::WriteOnly | QIODevice::Append))
                    out.write(QByteArray::number(cmd) + "\n");
            }
            const QString dataRecord = qEnvironmentVariable("LUMI_STUB_DATA");
            if (!dataRecord.isEmpty()) {
                QFile out(dataRecord);
                if (out.open(QIODevice::WriteOnly | QIODevice::Append))
                    out.write(
                        QByteArray::number(cmd) + " " +
                        QJsonDocument(req.value("Data").toObject()).toJson(QJsonDocument::Compact) +
                        "\n");
            }
            if (cmd == 9001)
                _exit(3);
            if (cmd == 9002) {
                s->disconnectFromServer();
                return;
            }
            if (cmd == 9004) {
                held.append(s);
                QFile mark(
                    QString("%1/held-%2-%3").arg(QDir::tempPath()).arg(getpid()).arg(++heldCount));
                mark.open(QIODevice::WriteOnly);
                return;
            }
            QJsonObject reply = req;
            reply["Result"] = 0;
            QJsonObject data;
            data["Pid"] = int(getpid());
            reply["Data"] = data;
            const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Indented);
            if (cmd == 9003) {
                s->write(text.left(text.size() / 2));
                s->flush();
                QTimer::singleShot(300, s, [s, text] {
                    s->write(text.mid(text.size() / 2));
                    s->disconnectFromServer();
                });
                return;
            }
            if (cmd == 9005) {
                for (const QPointer<QLocalSocket> &h : held) {
                    if (!h)
                        continue;
                    h->write(text);
                    h->disconnectFromServer();
                }
                held.clear();
            }
            s->write(text);
            s->disconnectFromServer();
        });
    });

    if (mode == "ignore-term")
        signal(SIGTERM, SIG_IGN);
    if (mode == "exit")
        return 1;
    if (mode == "hang")
        return app.exec();
    if (mode == "garbage") {
        writeOut("this is not json\n");
        return app.exec();
    }
    QString id;
    for (int i = 0; i < 4; ++i)
        id +=
            QString("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0')).toUpper();
    if (mode == "fixed-id")
        id = QString(32, 'A');
    QJsonObject report;
    report["ClientId"] = id;
    report["LocalServerName"] = server.fullServerName();
    report["WsPort"] = 0;
    report["WssPort"] = 0;
    report["Pid"] = int(getpid());
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (mode == "split") {
        writeOut(text.left(text.size() / 2));
        QTimer::singleShot(300, [text] { writeOut(text.mid(text.size() / 2)); });
    } else {
        writeOut(text);
    }
    return app.exec();
}
