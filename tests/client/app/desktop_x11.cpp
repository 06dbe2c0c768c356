/*
 * Asks an X server about its windows and pixels over one Xlib connection, m_d, which the x_link
 * methods share. Tree walks and root-window properties yield window ids, and callers pass those
 * ids to the other queries for geometry, title, state or stacking place. Ids can go stale between
 * two calls, so X errors are swallowed and queries fall back to empty, 0 or -1 results. Screen
 * grabs become QImages, which the two free functions at the end search for a marker or measure for
 * a colour without needing the connection.
 */
#include "desktop_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace desktop_test {

namespace {

// Xlib's default handler ends the process on an error such as BadWindow. With this one a failed
// request only shows in its own result, for instance a zero status from XGetWindowAttributes.
int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

// Xlib allocates both strings of the hint separately, so each is freed here once the class has
// been copied. A window without WM_CLASS gives an empty array, which matches no class name.
QByteArray classOf(Display *d, Window w)
{
    XClassHint hint{nullptr, nullptr};
    QByteArray out;
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_class)
            out = hint.res_class;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    return out;
}

// A property of 32-bit items (windows, atoms, cardinals).
std::vector<unsigned long> longProperty(Display *d, Window w, Atom property, Atom type)
{
    // The result stays empty when the property is missing, has another type or another item size,
    // so callers need to test only for emptiness. At most 1024 items are read.
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 32) {
            // Xlib hands out 32-bit items as C longs, even where a long has 64 bits. Reading them
            // as uint32_t would give every second item as padding there.
            const unsigned long *items = reinterpret_cast<const unsigned long *>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

// Visits each window before its descendants, siblings from the bottom of the stack upwards; w
// itself is not visited. A window that vanished during the walk makes XQueryTree fail, and only
// its subtree is skipped.
void walk(Display *d, Window w, const std::function<void(Window)> &visit)
{
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n))
        return;
    for (unsigned int i = 0; i < n; ++i) {
        visit(kids[i]);
        walk(d, kids[i], visit);
    }
    if (kids)
        XFree(kids);
}

} // namespace

// The display may fail to open, which leaves m_d null. The queries use m_d unchecked, so ok() has
// to be asked first. The error handler set here holds for the whole process, not just for this
// connection.
x_link::x_link(const QString &display) : m_d(XOpenDisplay(display.toLatin1().constData()))
{
    // Windows come and go under the test's questions.
    XSetErrorHandler(ignore_errors);
}

x_link::~x_link()
{
    if (m_d)
        XCloseDisplay(m_d);
}

// False creates the atom when no program has named it yet, so a lookup with it simply finds no
// property. Each call is a round trip to the server.
unsigned long x_link::atom(const char *name)
{
    return XInternAtom(m_d, name, False);
}

unsigned long x_link::findClient()
{
    Window found = 0;
    long best = 0;
    walk(m_d, DefaultRootWindow(m_d), [&](Window w) {
        if (classOf(m_d, w) != "LumiscopeClient")
            return;
        // A window that names no owner in WM_TRANSIENT_FOR is passed over, however large it is.
        Window owner = 0;
        if (!XGetTransientForHint(m_d, w, &owner) || owner == 0)
            return;
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_d, w, &a))
            return;
        // The largest: the toolbar is a window of the program too.
        if (long(a.width) * a.height > best) {
            // Only a strictly larger area replaces the choice, so of two equal windows the first
            // one walked stays. An 800x600 window (480000) beats a 300x40 one (12000) in either
            // order.
            best = long(a.width) * a.height;
            found = w;
        }
    });
    return found;
}

std::vector<unsigned long> x_link::findClients()
{
    struct best
    {
        Window window;
        long area;
    };
    // One entry per process id, holding its largest window so far. The map's order makes the
    // result ascend by process id, not by stacking or creation.
    std::map<unsigned long, best> byProcess;
    walk(m_d, DefaultRootWindow(m_d), [&](Window w) {
        if (classOf(m_d, w) != "LumiscopeClient")
            return;
        Window owner = 0;
        if (!XGetTransientForHint(m_d, w, &owner) || owner == 0)
            return;
        // Without a process id the window cannot be assigned to a client, so it is left out here,
        // although findClient would still consider it.
        const auto pid = longProperty(m_d, w, atom("_NET_WM_PID"), XA_CARDINAL);
        XWindowAttributes a;
        if (pid.empty() || !XGetWindowAttributes(m_d, w, &a))
            return;
        const long area = long(a.width) * a.height;
        auto it = byProcess.find(pid.front());
        if (it == byProcess.end() || area > it->second.area)
            byProcess[pid.front()] = {w, area};
    });
    std::vector<unsigned long> out;
    for (const auto &p : byProcess)
        out.push_back(p.second.window);
    return out;
}

long x_link::pidOf(unsigned long window)
{
    const auto pid = longProperty(m_d, window, atom("_NET_WM_PID"), XA_CARDINAL);
    return pid.empty() ? 0 : long(pid.front());
}

// Climbs from the window to the child of the root that contains it, then looks for that child
// among the root's children, which XQueryTree lists from bottom to top. With root children A, B, C
// and the window inside a frame B, the result is 1.
int x_link::stackIndex(unsigned long window)
{
    const Window root = DefaultRootWindow(m_d);
    Window top = window;
    // The bound ends the climb after 16 steps. If a child of the root has not been reached by
    // then, the search below finds no match and gives -1.
    for (int depth = 0; depth < 16; ++depth) {
        Window r = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_d, top, &r, &parent, &kids, &n))
            return -1;
        if (kids)
            XFree(kids);
        // The parent is 0 only when top is the root itself, which is not among its own children,
        // so that case ends in -1 as well.
        if (parent == root || parent == 0)
            break;
        top = parent;
    }
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    int index = -1;
    if (XQueryTree(m_d, root, &r, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            if (kids[i] == top)
                index = int(i);
    }
    if (kids)
        XFree(kids);
    return index;
}

QString x_link::title(unsigned long window)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString out;
    // The length counts units of 32 bits, so up to 4096 bytes of the title are read. The items are
    // bytes here, which makes count the byte length for fromUtf8.
    if (XGetWindowProperty(m_d, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"),
                           &actual, &format, &count, &after, &data) == Success &&
        data) {
        out = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
    }
    return out;
}

unsigned long x_link::findManaged(const std::vector<QString> &classes, const QString &title)
{
    const std::vector<unsigned long> all = findAllManaged(classes, title);
    return all.empty() ? 0 : all.front();
}

std::vector<unsigned long> x_link::findAllManaged(const std::vector<QString> &classes,
                                                  const QString &title)
{
    std::vector<unsigned long> out;
    for (unsigned long w :
         longProperty(m_d, DefaultRootWindow(m_d), atom("_NET_CLIENT_LIST"), XA_WINDOW)) {
        // The class must be equal to one of the names, while the title only has to contain the
        // text, with case respected in both.
        const QString cls = QString::fromLatin1(classOf(m_d, w));
        bool match = false;
        for (const QString &c : classes)
            match = match || c == cls;
        if (match && this->title(w).contains(title))
            out.push_back(w);
    }
    return out;
}

bool x_link::hasState(unsigned long window, unsigned long state)
{
    for (unsigned long s : longProperty(m_d, window, atom("_NET_WM_STATE"), XA_ATOM))
        if (s == state)
            return true;
    return false;
}

// A zero or vanished window gives the default window_look, with exists false and empty rectangles.
window_look x_link::look(unsigned long window)
{
    window_look l;
    XWindowAttributes a;
    if (!window || !XGetWindowAttributes(m_d, window, &a))
        return l;
    l.exists = true;
    l.viewable = a.map_state == IsViewable;
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a manager's frame, so
    // the window's own origin is translated to the root.
    XTranslateCoordinates(m_d, window, DefaultRootWindow(m_d), 0, 0, &x, &y, &child);
    l.rect = QRect(x, y, a.width, a.height);
    // Without a shape of its own a window's bounding shape is the window.
    int count = 0, ordering = 0;
    XRectangle *rects = XShapeGetRectangles(m_d, window, ShapeBounding, &count, &ordering);
    // Uniting QRects gives their bounding box, so an L-shaped window counts as the full box around
    // it. The rectangles are relative to the window: one of 50x100 at its origin, in a window at
    // (100, 50), becomes (100, 50) 50x100.
    QRect shape;
    for (int i = 0; i < count; ++i)
        shape |= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    l.visible = shape.translated(x, y) & l.rect;
    l.focused = hasState(window, atom("_NET_WM_STATE_FOCUSED"));
    l.hidden = hasState(window, atom("_NET_WM_STATE_HIDDEN"));
    // WM_STATE uses its own name as its type, and its first item is the state.
    const auto state = longProperty(m_d, window, atom("WM_STATE"), atom("WM_STATE"));
    l.iconic = !state.empty() && state.front() == 3 /* IconicState */;
    return l;
}

unsigned long x_link::activeWindow()
{
    const auto v = longProperty(m_d, DefaultRootWindow(m_d), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return v.empty() ? 0 : v.front();
}

bool x_link::managerRuns()
{
    return !longProperty(m_d, DefaultRootWindow(m_d), atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW)
                .empty();
}

// The name of the selection ends in the screen's number, so this asks about screen 0 only.
bool x_link::compositorRuns()
{
    return XGetSelectionOwner(m_d, atom("_NET_WM_CM_S0")) != 0;
}

// Replaces the whole property, so resources not in text are gone afterwards. XSync waits until the
// server has handled the change, so another program reading it next sees the new text.
void x_link::setResources(const QByteArray &text)
{
    XChangeProperty(m_d, DefaultRootWindow(m_d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.constData()), text.size());
    XSync(m_d, False);
}

QSize x_link::screenSize()
{
    return QSize(DisplayWidth(m_d, DefaultScreen(m_d)), DisplayHeight(m_d, DefaultScreen(m_d)));
}

QImage x_link::grab(const QRect &area)
{
    // XGetImage fails for a rectangle that leaves the screen, so it is clipped first. On a
    // 1920x1080 screen, 100x50 at (1900, 0) gives a 20x50 image; its pixel (0, 0) is the corner of
    // the clipped part.
    const QRect r = area & QRect(QPoint(0, 0), screenSize());
    if (r.isEmpty())
        return QImage();
    XImage *img = XGetImage(m_d, DefaultRootWindow(m_d), r.x(), r.y(), unsigned(r.width()),
                            unsigned(r.height()), AllPlanes, ZPixmap);
    if (!img)
        return QImage();
    QImage out(r.width(), r.height(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < r.width(); ++x)
            line[x] = 0xff000000u | (unsigned(XGetPixel(img, x, y)) & 0xffffffu);
    }
    XDestroyImage(img);
    return out;
}

unsigned long x_link::createSolidWindow(const QRect &rect, unsigned int rgb, const QString &name)
{
    // The colour goes in as the raw background pixel, and the server paints it by itself, so no
    // expose events need handling.
    const Window w =
        XCreateSimpleWindow(m_d, DefaultRootWindow(m_d), rect.x(), rect.y(), unsigned(rect.width()),
                            unsigned(rect.height()), 0, 0, rgb);
    const QByteArray n = name.toUtf8();
    XStoreName(m_d, w, n.constData());
    XClassHint hint{const_cast<char *>("lumi-solid"), const_cast<char *>("LumiSolid")};
    XSetClassHint(m_d, w, &hint);
    // Asked for, so the manager keeps the place instead of choosing one.
    XSizeHints size{};
    // The hints are set before mapping, because a manager reads them when it places the window.
    size.flags = USPosition | USSize;
    size.x = rect.x();
    size.y = rect.y();
    size.width = rect.width();
    size.height = rect.height();
    XSetWMNormalHints(m_d, w, &size);
    XMapWindow(m_d, w);
    // Ensures the server has handled the requests; a manager may still be adding its frame when
    // this returns.
    XSync(m_d, False);
    return w;
}

void x_link::destroyWindow(unsigned long window)
{
    XDestroyWindow(m_d, window);
    XSync(m_d, False);
}

// Scans row by row, so the topmost match wins, then the leftmost. An image smaller than 4 pixels
// either way gives (-1, -1).
QPoint findMarker(const QImage &image)
{
    // Wide limits let scaled or blended edges pass: (200, 60, 210) counts, white fails on its
    // green.
    auto near = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) > 150;
    };
    for (int y = 0; y + 4 <= image.height(); ++y) {
        for (int x = 0; x + 4 <= image.width(); ++x) {
            if (!near(x, y))
                continue;
            bool block = true;
            for (int dy = 0; dy < 4 && block; ++dy)
                for (int dx = 0; dx < 4 && block; ++dx)
                    block = near(x + dx, y + dy);
            if (block)
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

// An empty image gives 0 instead of a division by zero. For 0x204060 a pixel counts with red up to
// 72, green 24 to 104 and blue 56 to 136, all three at once.
double colourShare(const QImage &image, unsigned int rgb)
{
    if (image.isNull() || image.width() * image.height() == 0)
        return 0;
    long hits = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            hits += std::abs(qRed(p) - int((rgb >> 16) & 0xff)) <= 40 &&
                    std::abs(qGreen(p) - int((rgb >> 8) & 0xff)) <= 40 &&
                    std::abs(qBlue(p) - int(rgb & 0xff)) <= 40;
        }
    }
    return double(hits) / (double(image.width()) * image.height());
}

} // namespace desktop_test
