/*
 * Runs an installed copy of the service in a temporary folder and talks to it as a client would.
 * The constructor lays out the folder, start() launches the server with its environment pointed
 * into it, and startAndWait() returns once the port answers. Commands go through command() and
 * http_request() to send_raw(), which splits the reply into its parts. Other helpers read /proc
 * for live clients, and the log files for what the service wrote. The destructor ends the process
 * that the fixture holds.
 */
#include "service_fixture.h"

#include <support/test_support.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpSocket>

#include <csignal>

// Names are compared without regard to case and the first match wins. An empty result means either
// a missing header or an empty value; hasHeader() tells the two apart.
QByteArray raw_response::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.toLower() == name.toLower())
            return h.second;
    return QByteArray();
}

bool raw_response::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.toLower() == name.toLower())
            return true;
    return false;
}

// ok is set only once a whole head has arrived. Without a blank line the bytes received are still
// in all, while the other parts stay empty.
raw_response send_raw(quint16 port, const QByteArray &bytes, bool tls)
{
    raw_response r;
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto *ssl = new QSslSocket;
        // makeCertificate() makes a self-signed certificate, which peer verification would turn
        // down.
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.reset(ssl);
        ssl->connectToHostEncrypted("127.0.0.1", port);
        if (!ssl->waitForEncrypted(10000))
            return r;
    } else {
        socket.reset(new QTcpSocket);
        socket->connectToHost("127.0.0.1", port);
        if (!socket->waitForConnected(10000))
            return r;
    }
    socket->write(bytes);
    socket->flush();
    // A command may start a client: allow its whole start.
    QByteArray all;
    // Up to 900 waits of 100 ms, so 90 seconds of silence at most. The loop ends early only when
    // the peer closes, so the request should make it do so, as http_request() does with
    // "Connection: close".
    for (int i = 0; i < 900 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
        if (socket->waitForReadyRead(100))
            all += socket->readAll();
    }
    // Picks up what arrived together with the close, after the loop's last read.
    all += socket->readAll();
    r.all = all;
    const int split = all.indexOf("\r\n\r\n");
    if (split < 0)
        return r;
    // The head keeps the line end of its last header, and the body starts after all four bytes:
    // "A\r\n\r\nB" gives "A\r\n" and "B".
    r.headText = all.left(split + 2);
    r.body = all.mid(split + 4);
    const QList<QByteArray> lines = all.left(split).split('\n');
    r.statusLine = lines.value(0).trimmed();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    r.ok = true;
    return r;
}

raw_response http_request(quint16 port, const QByteArray &method, const QByteArray &path,
                          const QByteArray &body, bool tls)
{
    QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // A POST states its length even when the body is empty, so the server needn't guess whether
    // one follows.
    if (!body.isEmpty() || method == "POST")
        req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    req += "\r\n" + body;
    return send_raw(port, req, tls);
}

bool port_answers(quint16 port)
{
    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    return s.waitForConnected(1000);
}

bool process_alive(qint64 pid)
{
    // A zombie has ended too.
    const QByteArray stat = test_support::read_file(QString("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    // The command name stands in parentheses and may itself hold spaces or a ")", so the last one
    // counts. In "12 (a) b) S" it is at 8 and the state letter at 10.
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

QList<qint64> client_pids(qint64 service_pid)
{
    QList<qint64> pids;
    // Linux lists children per thread, so each thread of the service has to be looked at to find a
    // client started by any of them.
    QDirIterator it(QString("/proc/%1/task").arg(service_pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QByteArray text = test_support::read_file(it.next() + "/children");
        for (const QByteArray &p : text.simplified().split(' ')) {
            if (p.isEmpty() || !process_alive(p.toLongLong()))
                continue;
            const QString exe = QFileInfo(QString("/proc/%1/exe").arg(QString(p))).symLinkTarget();
            // The constructor copies the stub under this name too, so stub and real client are
            // both found.
            if (QFileInfo(exe).fileName().startsWith("LumiscopeClient"))
                pids << p.toLongLong();
        }
    }
    return pids;
}

namespace {

bool copy_file(const QString &from, const QString &to)
{
    // QFile::copy() refuses to overwrite, so an existing target has to go first.
    QFile::remove(to);
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

service_install::service_install(const QString &clientProgram, const QString &stagedBin)
{
    if (!mDir.isValid())
        return;
    QDir root(mDir.path());
    for (const char *d : {"bin", "resource", "web", "config", "tmp"})
        root.mkpath(d);
    const QString staged = stagedBin.isEmpty() ? QStringLiteral(LUMI_STAGED_BIN_DIR) : stagedBin;
    const QString server = staged + "/LumiscopeServer";
    const QString stub =
        clientProgram.isEmpty() ? test_support::program_path("stub_client") : clientProgram;
    if (!copy_file(server, binDir() + "/LumiscopeServer") ||
        !copy_file(stub, binDir() + "/LumiscopeClient"))
        return;
    QFile::copy(staged + "/../web/index.html", webDir() + "/index.html");
    writeVersionFile("{\n    \"Version\": \"3.0.0.1\"\n}\n");
    // Set last: after an early return the install stays marked as not valid.
    mValid = true;
}

service_install::~service_install()
{
    kill();
}

void service_install::writeVersionFile(const QByteArray &content)
{
    QFile f(resourceDir() + "/version.json");
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

void service_install::removeVersionFile()
{
    QFile::remove(resourceDir() + "/version.json");
}

bool service_install::makeCertificate()
{
    QDir().mkpath(resourceDir() + "/ssl");
    const test_support::run_result r = test_support::run(
        "openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
         "-keyout", resourceDir() + "/ssl/self.key", "-out", resourceDir() + "/ssl/self.crt"});
    return r.finished && r.exit_code == 0;
}

QProcess *service_install::start()
{
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", root() + "/config");
    env.insert("HOME", root());
    env.insert("TMPDIR", root() + "/tmp");
    // These come last, so a test's own settings override the folders set above.
    for (const QString &key : mEnv.keys())
        env.insert(key, mEnv.value(key));
    p->setProcessEnvironment(env);
    p->setStandardOutputFile(root() + "/stdout.txt", QIODevice::Append);
    p->setStandardErrorFile(root() + "/stderr.txt", QIODevice::Append);
    p->start(binDir() + "/LumiscopeServer", QStringList());
    p->waitForStarted(10000);
    // Only the first process is kept here and ended by kill(). One started later is the caller's
    // to end and delete.
    if (!mProcess)
        mProcess.reset(p);
    return p;
}

bool service_install::startAndWait(quint16 port)
{
    QProcess *p = start();
    return test_support::wait_until(
        [&] { return p->state() == QProcess::Running && port_answers(port); }, 15000);
}

void service_install::kill()
{
    if (mProcess && mProcess->state() != QProcess::NotRunning) {
        mProcess->kill();
        mProcess->waitForFinished(10000);
    }
}

QString service_install::log() const
{
    QString text;
    QDirIterator it(binDir() + "/log", {"S*.log"}, QDir::Files);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting by path makes the joined text the same each time.
    files.sort();
    for (const QString &f : files)
        text += QString::fromUtf8(test_support::read_file(f));
    return text;
}

bool service_install::waitForLog(const QString &text, int timeout_ms) const
{
    return test_support::wait_until([&] { return log().contains(text); }, timeout_ms);
}

QJsonObject service_install::command(const QJsonObject &request, quint16 port)
{
    const raw_response r =
        http_request(port, "POST", "/playcontrol", QJsonDocument(request).toJson());
    // If the connection failed or the body isn't a JSON object, the result is an empty object.
    return QJsonDocument::fromJson(r.body).object();
}
