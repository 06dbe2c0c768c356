/*
 * Observes an X display from outside the client: it runs xwininfo, xdotool and import with DISPLAY
 * pointed there and turns their output into window rectangles, counts and images. The cell readers
 * take a picture of the client's window, divide it by the layout the client code itself builds for
 * the channels, and read the block code inside each cell. Nothing is remembered between calls, so
 * a result is a snapshot. Output that cannot be parsed gives an empty result, not an error.
 */
#include "e2e_desktop.h"

#include "live_fixture.h"

#include <client/video/SplitConfig.h>

#include <support/test_support.h>

#include <QRegularExpression>
#include <QStringList>

namespace e2e_test {

namespace {

// Each cell's part of the window, inset by the tile border.
std::vector<live_test::block_code> cellBlockCodes(const QImage &window,
                                                  const std::vector<int> &channels)
{
    // Cells are in grid units, so the window's size in pixels is divided by the grid first. In a
    // window 1280 wide with a grid 4 wide, a unit is 320 pixels: a cell at x 1, 1 wide, is read
    // from x 322 over 316 pixels.
    const SplitConfig layout = buildSplitConfig(channels);
    std::vector<live_test::block_code> codes;
    const double cw = double(window.width()) / layout.grid.width();
    const double ch = double(window.height()) / layout.grid.height();
    for (const SplitCell &cell : layout.wnds) {
        const QRect r(int(cell.cell.x() * cw) + 2, int(cell.cell.y() * ch) + 2,
                      int(cell.cell.width() * cw) - 4, int(cell.cell.height() * ch) - 4);
        codes.push_back(live_test::readBlockCode(window.copy(r)));
    }
    return codes;
}

} // namespace

// Copies the whole environment, so that the tools still find PATH and the like; the test process's
// own DISPLAY stays as it is.
QProcessEnvironment displayEnv(const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    return env;
}

QRect clientWindow(const QString &display)
{
    const auto r = test_support::run("xwininfo", {"-root", "-tree"}, 10000, displayEnv(display));
    // The tree gives size, offset in the parent, then the absolute position; the offset is matched
    // but not captured. "1280x720+0+0  +100+50" becomes a rectangle at 100,50 of 1280 by 720.
    static const QRegularExpression geometry(
        R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    QRect best;
    for (const QByteArray &raw : r.out.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.contains("\"LumiscopeClient\")"))
            continue;
        const auto m = geometry.match(line);
        if (!m.hasMatch())
            continue;
        // The largest: the toolbar is a window of the program too.
        const QRect r(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                      m.captured(2).toInt());
        // An empty rectangle has area 0, so the first window with a size replaces it; of equal
        // ones the earlier stays.
        if (r.width() * r.height() > best.width() * best.height())
            best = r;
    }
    return best;
}

namespace {

QStringList visibleClientWindowIds(const QString &display)
{
    const auto r =
        test_support::run("xdotool", {"search", "--onlyvisible", "--classname", "LumiscopeClient"},
                          10000, displayEnv(display));
    QStringList ids;
    // The output ends in a newline, which leaves an empty last piece; counted as an id it would
    // make one window too many.
    for (const QByteArray &line : r.out.split('\n'))
        if (!line.trimmed().isEmpty())
            ids << QString::fromLatin1(line.trimmed());
    return ids;
}

} // namespace

int clientWindowCount(const QString &display)
{
    return visibleClientWindowIds(display).size();
}

std::vector<QRect> clientWindows(const QString &display)
{
    static const QRegularExpression position(R"(Position: (-?\d+),(-?\d+))");
    static const QRegularExpression size(R"(Geometry: (\d+)x(\d+))");
    std::vector<QRect> out;
    // Each id takes a further run of xdotool. A window that closes in between gives no geometry
    // and is left out, so the list may be shorter than clientWindowCount just said.
    for (const QString &id : visibleClientWindowIds(display)) {
        const auto r =
            test_support::run("xdotool", {"getwindowgeometry", id}, 10000, displayEnv(display));
        const QString text = QString::fromUtf8(r.out);
        const auto p = position.match(text);
        const auto s = size.match(text);
        if (p.hasMatch() && s.hasMatch())
            out.push_back(QRect(p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(),
                                s.captured(2).toInt()));
    }
    return out;
}

QImage grabRoot(const QString &display)
{
    const auto r =
        test_support::run("import", {"-window", "root", "png:-"}, 20000, displayEnv(display));
    // A failed grab gives a null image, whose cells then all read as -1.
    return QImage::fromData(r.out, "PNG");
}

std::vector<int> cellCodes(const QImage &window, const std::vector<int> &channels)
{
    std::vector<int> out;
    for (const live_test::block_code &c : cellBlockCodes(window, channels))
        out.push_back(c.chn);
    return out;
}

std::vector<int> cellFrames(const QImage &window, const std::vector<int> &channels)
{
    std::vector<int> out;
    for (const live_test::block_code &c : cellBlockCodes(window, channels))
        out.push_back(c.valid() ? c.frame : -1);
    return out;
}

std::vector<int> channelRange(int first, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + i);
    return out;
}

// A space follows each number, the last one too: 3 and 4 give "3 4 ".
std::string codesText(const std::vector<int> &codes)
{
    std::string s;
    for (int c : codes)
        s += std::to_string(c) + " ";
    return s;
}

} // namespace e2e_test
