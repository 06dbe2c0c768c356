#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

// Xlib's Display without its header: its macros (None, Bool, Status) clash
// with the test framework's names.
struct _XDisplay;

namespace desktop_test {

// What a window looks like from the test's side of the X server.
struct window_look
{
    bool exists = false;
    bool viewable = false;
    QRect rect;           // root coordinates
    QRect visible;        // the part its bounding shape leaves, root coordinates
    bool focused = false; // _NET_WM_STATE_FOCUSED
    bool hidden = false;  // _NET_WM_STATE_HIDDEN
    bool iconic = false;  // WM_STATE Iconic
};

// A connection of the test's own to its X server, for questions a window
// manager answers on the root window and for reading the screen.
class x_link
{
public:
    explicit x_link(const QString &display);
    ~x_link();
    x_link(const x_link &) = delete;
    x_link &operator=(const x_link &) = delete;

    bool ok() const { return m_d != nullptr; }

    // The client's top-level window (WM_CLASS class "LumiscopeClient", owned
    // by another window), at any depth: a reparenting manager puts it into a
    // frame of its own. 0 when there is none.
    unsigned long findClient();
    // Every client's top-level window: the largest window of that class
    // owned by another one, per process (_NET_WM_PID).
    std::vector<unsigned long> findClients();
    // _NET_WM_PID, 0 when unset: a window id may come again for another
    // program once the one that had it ended.
    long pidOf(unsigned long window);
    // The managed window (_NET_CLIENT_LIST) whose WM_CLASS class is one of
    // classes and whose title contains title; 0 when there is none.
    unsigned long findManaged(const std::vector<QString> &classes, const QString &title);
    // Every such window, in the manager's list order.
    std::vector<unsigned long> findAllManaged(const std::vector<QString> &classes,
                                              const QString &title);
    // Where the window's outermost ancestor below the root (the manager's
    // frame) is in the stacking order, 0 the lowest; -1 when it is not
    // there.
    int stackIndex(unsigned long window);
    window_look look(unsigned long window);
    QString title(unsigned long window);
    // _NET_ACTIVE_WINDOW, 0 when unset.
    unsigned long activeWindow();
    // Whether a manager runs: _NET_SUPPORTING_WM_CHECK on the root, and,
    // with compositing, the owner of _NET_WM_CM_S0.
    bool managerRuns();
    bool compositorRuns();

    // The desktop's resources (RESOURCE_MANAGER on the root window, as
    // xrdb writes them), e.g. "Xft.dpi:\t192\n".
    void setResources(const QByteArray &text);

    // The screen's pixels in that rectangle (root coordinates), as the user
    // sees them.
    QImage grab(const QRect &area);
    QSize screenSize();

    // A plain window of one colour, managed like any application's, mapped
    // at that place (the manager may add its frame around it).
    unsigned long createSolidWindow(const QRect &rect, unsigned int rgb, const QString &name);
    void destroyWindow(unsigned long window);

private:
    unsigned long atom(const char *name);
    bool hasState(unsigned long window, unsigned long state);
    _XDisplay *m_d = nullptr;
};

// The top-left corner of the first block of at least 4x4 pixels of
// colour near magenta (#ff00ff) in the image; (-1, -1) when there is none.
QPoint findMarker(const QImage &image);
// The share of pixels of the image within 40 of that colour on each channel.
double colourShare(const QImage &image, unsigned int rgb);

} // namespace desktop_test
