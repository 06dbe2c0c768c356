/*
 * Runs helper programs without blocking the Qt event loop, which lets windows in this process
 * repaint while the X screen is grabbed through a PNG file.
 */
#include "screen_tools.h"

#include "panel_fixture.h"

#include <QProcess>

namespace panel_test {

bool runTool(const QString &program, const QStringList &args, int timeout_ms)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    const bool done = waitEvents([&] { return p.state() == QProcess::NotRunning; }, timeout_ms);
    if (!done) {
        // Kills a program that outlives the timeout, then waits for its end before p is destroyed.
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QImage grabScreen(const QString &dir)
{
    const QString file = dir + "/screen.png";
    if (!runTool("import", {"-window", "root", file}))
        return QImage();
    return QImage(file);
}

} // namespace panel_test
