#include "standin_recorder.h"

#include "test_support.h"

#include <QRegularExpression>

namespace test_support {

standin_recorder::~standin_recorder()
{
    kill();
}

bool standin_recorder::start(int flink, int api, const QStringList &extra_args)
{
    if (!m_dir.isValid())
        return false;
    ++m_runs;
    // A file, not a pipe: a journal the test reads late never holds up the
    // stand-in. Each run writes a file of its own.
    m_process.setStandardOutputFile(m_dir.filePath(QString("recorder-%1.out").arg(m_runs)));
    m_process.setStandardErrorFile(m_dir.filePath(QString("recorder-%1.err").arg(m_runs)));
    m_process.start(program_path("lumi_recorder"),
                    QStringList{"--port", QString::number(flink), "--channels", "16", "--media-dir",
                                m_mediaDir, QString("--api-port=%1").arg(api),
                                "--api-channels=16"} +
                        extra_args);
    if (!m_process.waitForStarted(10000))
        return false;
    static const QRegularExpression flinkLine(R"(stream protocol on [\d.]+:(\d+))");
    static const QRegularExpression apiLine(R"(recorder api port (\d+))");
    return wait_until(
        [&] {
            const QString out = QString::fromUtf8(output());
            const auto f = flinkLine.match(out);
            const auto a = apiLine.match(out);
            if (f.hasMatch() && a.hasMatch()) {
                m_flink = f.captured(1).toInt();
                m_api = a.captured(1).toInt();
                return true;
            }
            return false;
        },
        // A loaded machine took more than 10 s to print both.
        30000);
}

bool standin_recorder::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.kill();
    return m_process.waitForFinished(5000);
}

QByteArray standin_recorder::output() const
{
    return read_file(m_dir.filePath(QString("recorder-%1.out").arg(m_runs)));
}

} // namespace test_support
