#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A response as it came off the wire.
struct raw_response
{
    bool ok = false;
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray headText;
    QByteArray body;
    QByteArray all;

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// Sends bytes to 127.0.0.1:port (over TLS when tls) and reads until the peer
// closes; the answer is split at the first empty line.
raw_response send_raw(quint16 port, const QByteArray &bytes, bool tls = false);
raw_response http_request(quint16 port, const QByteArray &method, const QByteArray &path,
                          const QByteArray &body = QByteArray(), bool tls = false);

// A copy of the staged install in a temporary folder (bin/ with the service
// and the stub client under the client's name, resource/, web/), with its
// own settings and temporary folders, and the service run from it.
class service_install
{
public:
    // clientProgram: the program installed under the client's name; the
    // stub client when empty. stagedBin: the staged bin/ folder to copy the
    // service and the page from, the build's own when empty.
    explicit service_install(const QString &clientProgram = QString(),
                             const QString &stagedBin = QString());
    // Extra environment of the service (and so of its clients).
    void setEnv(const QString &name, const QString &value) { mEnv.insert(name, value); }
    ~service_install();

    bool valid() const { return mValid; }
    QString root() const { return mDir.path(); }
    QString binDir() const { return mDir.path() + "/bin"; }
    QString webDir() const { return mDir.path() + "/web"; }
    QString resourceDir() const { return mDir.path() + "/resource"; }

    void writeVersionFile(const QByteArray &content);
    void removeVersionFile();
    // A self-signed certificate and key in resource/ssl/.
    bool makeCertificate();

    QProcess *start();
    // Starts and waits until the given port answers.
    bool startAndWait(quint16 port = 10021);
    QProcess *process() { return mProcess.get(); }
    void kill();
    // Every line of the service's log files so far.
    QString log() const;
    bool waitForLog(const QString &text, int timeout_ms = 10000) const;

    QJsonObject command(const QJsonObject &request, quint16 port = 10021);

private:
    QTemporaryDir mDir;
    bool mValid = false;
    std::unique_ptr<QProcess> mProcess;
    QProcessEnvironment mEnv;
};

bool port_answers(quint16 port);
bool process_alive(qint64 pid);
// The service's clients: the children of its threads (a client is forked by
// its own thread) that run the client program. A service built with a
// sanitizer has one more child from its first report on, the symbolizer.
QList<qint64> client_pids(qint64 service_pid);
