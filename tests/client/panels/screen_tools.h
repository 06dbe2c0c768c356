#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace panel_test {

// Runs a program to its end while the event loop goes on; true for a normal
// exit with code 0.
bool runTool(const QString &program, const QStringList &args, int timeout_ms = 15000);

// The whole X screen, through a file in dir; null when the grab failed.
QImage grabScreen(const QString &dir);

} // namespace panel_test
