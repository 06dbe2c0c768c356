#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace test_support {

// The stand-in recorder (tools/recorder) as a program of its own, stream and
// API side, its output in files of a private folder; ended with the object.
class standin_recorder
{
public:
    explicit standin_recorder(const QString &media_dir) : m_mediaDir(media_dir) {}
    ~standin_recorder();
    standin_recorder(const standin_recorder &) = delete;
    standin_recorder &operator=(const standin_recorder &) = delete;

    // Starts it with 16 channels on those ports (0: system-chosen ones) and
    // waits until it names them.
    bool start(int flink, int api, const QStringList &extra_args = {});
    // SIGKILL: the stand-in gets no chance to close anything in order.
    bool kill();
    // Its standard output so far (of its latest run).
    QByteArray output() const;
    int flinkPort() const { return m_flink; }
    int apiPort() const { return m_api; }

private:
    QString m_mediaDir;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_flink = 0;
    int m_api = 0;
    int m_runs = 0;
};

} // namespace test_support
