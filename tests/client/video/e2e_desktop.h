#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <vector>

// What a user sees on the test's X display: the client's window and grabs of
// the root window, read as the stand-in's block codes.
namespace e2e_test {

QProcessEnvironment displayEnv(const QString &display);
// The client's main window on the display, absolute; empty when none.
QRect clientWindow(const QString &display);
// Mapped windows of the client program on the display (the main window, the
// toolbar and the tips among them).
int clientWindowCount(const QString &display);
// Their absolute geometries.
std::vector<QRect> clientWindows(const QString &display);
QImage grabRoot(const QString &display);
// The channel codes of the cells of the layout of channels, read from the
// client window's part of a root grab; -1 for a cell without a code.
std::vector<int> cellCodes(const QImage &window, const std::vector<int> &channels);
// The clip frame indexes of those cells; -1 for a cell without a code.
std::vector<int> cellFrames(const QImage &window, const std::vector<int> &channels);
std::vector<int> channelRange(int first, int count);
std::string codesText(const std::vector<int> &codes);

} // namespace e2e_test
