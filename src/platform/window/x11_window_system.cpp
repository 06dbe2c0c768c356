/*
 * Answers questions about X11 windows over one Xlib connection and changes their owner, frame,
 * shape, place and size. Class, text, rectangle, parent, extents and visibility of a watched
 * window come from its entry in m_watched; for other windows the server is asked each time.
 * Watching selects events on a window and those above it, and arrived events are taken in before
 * an entry is used, clearing the values they make stale. Server calls that may meet a vanished
 * window run inside an error_trap, which admits one holder at a time, so helpers opening their own
 * trap must be called outside it.
 */
#include "x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// The render child of a Chromium-family top-level has no X window of its
// own; its handle is the top-level's id with this bit set (X ids use 29 bits).
constexpr window_handle kRenderChild = window_handle(1) << 32;
// Bounds both the climb in subscribe and the descent in collect, so a tree that is rearranged
// between two queries cannot keep either going without end.
constexpr int kMaxDepth = 64;

// Matched exactly, case included, against the class part of WM_CLASS. A name added here changes
// two things at once: the class its windows present and the render child that descendants reports
// for them.
const char *const kChromiumClasses[] = {
    "Chromium",
    "Chromium-browser",
    "Google-chrome",
    "Google-chrome-beta",
    "Google-chrome-unstable",
    "Microsoft-edge",
    "Microsoft-edge-beta",
    "Microsoft-edge-dev",
};
const char *const kFirefoxClasses[] = {"firefox", "Firefox", "firefox-esr", "Firefox-esr"};

// Xlib reports protocol errors to one process-wide handler. A window that
// vanished between two calls is a normal event here, so errors on our own
// connection are noted and the call that caused them fails softly; other
// connections' errors are ignored as Qt's own handler would.
std::mutex g_trap_mutex;
// The connection whose errors count for the open trap; null between traps.
Display *g_trap_display = nullptr;
bool g_trap_error = false;

// Returning at all is what makes a protocol error survivable: Xlib's default handler ends the
// process. The return value itself is ignored by Xlib.
int trap_errors(Display *display, XErrorEvent *)
{
    if (display == g_trap_display)
        g_trap_error = true;
    return 0;
}

// Runs Xlib calls with errors noted instead of fatal; failed() after a sync.
class error_trap
{
public:
    // The error handler belongs to the whole process, so the lock is held for the trap's lifetime
    // to keep installing and restoring in pairs. The mutex is not recursive: opening a second trap
    // on the same thread while one is alive would deadlock.
    explicit error_trap(Display *display) : m_display(display), m_lock(g_trap_mutex)
    {
        // Display and flag are set before the handler goes in, so an error left over from an
        // earlier trap is not taken for one of this trap.
        g_trap_display = display;
        g_trap_error = false;
        m_old = XSetErrorHandler(trap_errors);
    }
    ~error_trap()
    {
        // Errors arrive later than the requests that cause them. Waiting for the server here
        // brings the last ones in while the noting handler is still installed; the old handler
        // might treat them as fatal.
        XSync(m_display, False);
        XSetErrorHandler(m_old);
        g_trap_display = nullptr;
    }
    // Costs a round trip: requests without a reply, such as XMoveWindow, report their errors only
    // once the server has worked through them. The flag stays set, so one answer covers everything
    // since the trap was opened.
    bool failed()
    {
        XSync(m_display, False);
        return g_trap_error;
    }

private:
    Display *m_display;
    std::lock_guard<std::mutex> m_lock;
    XErrorHandler m_old = nullptr;
};

bool in_list(const std::string &name, const char *const *list, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (name == list[i])
            return true;
    }
    return false;
}

// Gives the id Xlib understands. A render child yields the id of its top-level window, which is
// why rect, is_shown and frame_extents answer for that window when asked about the child.
unsigned long xid(window_handle h)
{
    return static_cast<unsigned long>(h & ~kRenderChild);
}

bool is_render_child(window_handle h)
{
    return (h & kRenderChild) != 0;
}

} // namespace

x11_window_system::x11_window_system(const char *display_name)
{
    m_display = XOpenDisplay(display_name);
    if (m_display) {
        m_root = DefaultRootWindow(m_display);
        // Zero mark for requests_sent: what opening the connection took is left out.
        m_first_request = XNextRequest(m_display);
    }
}

// Difference of two request serials, so the syncs made by the traps count too. With a first serial
// of 7 and a next one of 19, 12 requests were sent.
unsigned long x11_window_system::requests_sent() const
{
    return m_display ? XNextRequest(m_display) - m_first_request : 0;
}

void x11_window_system::subscribe(unsigned long window)
{
    // The window and each window above it: a window manager's frame moves
    // and unmaps its client without the client's own geometry changing.
    for (int depth = 0; window != 0 && window != m_root && depth < kMaxDepth; ++depth) {
        {
            // The inner block closes this trap before read_parent opens its own.
            error_trap trap(m_display);
            // Events are selected before any value is cached for the window, so a change after the
            // first read still brings a notice that clears it.
            XSelectInput(m_display, window, StructureNotifyMask | PropertyChangeMask);
            if (trap.failed())
                break;
        }
        // An entry already present is left as it is, so watching a window twice, or reaching a
        // frame shared with another watched window, does not drop cached values.
        m_watched.emplace(window, watched());
        unsigned long par = 0;
        if (!read_parent(window, &par))
            break;
        window = par;
    }
}

// Calls subscribe first, since that opens traps of its own, then looks for a separate window
// carrying the input time.
void x11_window_system::watch(window_handle window)
{
    if (!m_display || window == 0)
        return;
    subscribe(xid(window));
    // Toolkits may note the user's input time on a window of its own.
    error_trap trap(m_display);
    const Atom atom = XInternAtom(m_display, "_NET_WM_USER_TIME_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(m_display, xid(window), atom, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1) {
        const unsigned long time_window = reinterpret_cast<unsigned long *>(data)[0];
        // This window gets no entry in m_watched, so its property changes raise m_notices but
        // leave m_place_notices and the cached values alone. The window itself is skipped because
        // XSelectInput replaces the earlier mask, which would lose its structure events.
        if (time_window != 0 && time_window != xid(window))
            XSelectInput(m_display, time_window, PropertyChangeMask);
    }
    if (data)
        XFree(data);
}

void x11_window_system::take_notices()
{
    // Reads what has arrived on the connection without asking the server;
    // the questions of one follow tick share one read of the socket.
    const auto now = std::chrono::steady_clock::now();
    // Decides between reading the socket and looking at what Xlib has already queued. For calls at
    // 0, 2 and 6 ms after a long pause, the first and third read the socket and the second does
    // not. Replies awaited by other calls also bring events into the queue, so the second may
    // still find some.
    const bool read = now - m_last_read >= std::chrono::milliseconds(5);
    if (read)
        m_last_read = now;
    while (XEventsQueued(m_display, read ? QueuedAfterReading : QueuedAlready) > 0) {
        XEvent ev;
        XNextEvent(m_display, &ev);
        // Counted before the event is looked at, so events that clear no cached value, such as a
        // new input time, show up in notices() as well.
        ++m_notices;
        take_notice(ev);
    }
}

// With nothing watched the queue is left untouched and the count stands still.
uint64_t x11_window_system::notices()
{
    if (m_display && !m_watched.empty())
        take_notices();
    return m_notices;
}

uint64_t x11_window_system::place_notices()
{
    if (m_display && !m_watched.empty())
        take_notices();
    return m_place_notices;
}

// Null means the window is not watched and the caller must ask the server. Arrived events are
// taken in first, so the entry returned has already lost its stale values. Must be called with no
// error_trap open: a ReparentNotify leads to subscribe, which opens one.
x11_window_system::watched *x11_window_system::watched_entry(unsigned long window)
{
    if (m_watched.empty())
        return nullptr;
    take_notices();
    auto it = m_watched.find(window);
    return it == m_watched.end() ? nullptr : &it->second;
}

// Clears the has_ flags of what an event made stale; the next question reads the value anew.
// Nothing is read for the cache here, so a burst of moves costs one query at the next question,
// not one per event.
void x11_window_system::take_notice(const XEvent &ev)
{
    auto forget_places = [this] {
        ++m_place_notices;
        // A change of any watched window can move or hide the ones below it.
        for (auto &w : m_watched) {
            w.second.has_rect = false;
            w.second.has_shown = false;
        }
    };
    switch (ev.type) {
    case DestroyNotify: {
        auto it = m_watched.find(ev.xdestroywindow.window);
        if (it != m_watched.end()) {
            // Resetting the entry drops its cached values. It stays in the table marked dead, so
            // later questions about this window get the answer for a vanished one without a trip
            // to the server.
            it->second = watched();
            it->second.alive = false;
        }
        forget_places();
        break;
    }
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case GravityNotify:
        forget_places();
        break;
    case ReparentNotify: {
        forget_places();
        // The ids are gathered first because subscribe adds entries to m_watched, which must not
        // happen while the loop walks it.
        std::vector<unsigned long> again;
        for (auto &w : m_watched) {
            if (w.second.alive) {
                // The event may concern a frame higher up, so parent and WM_STATE are forgotten
                // for every living entry; subscribe then climbs along the parents the server
                // reports now.
                w.second.has_parent = false;
                w.second.has_wm_state = false;
                again.push_back(w.first);
            }
        }
        // The new frame above must be watched too.
        for (unsigned long w : again)
            subscribe(w);
        break;
    }
    case PropertyNotify: {
        auto it = m_watched.find(ev.xproperty.window);
        // Events from the separate input time window end here, as it has no entry.
        if (it == m_watched.end())
            break;
        const Atom atom = ev.xproperty.atom;
        if (atom == XA_WM_NAME || atom == XInternAtom(m_display, "_NET_WM_NAME", False)) {
            it->second.has_text = false;
            ++m_place_notices;
        } else if (atom == XA_WM_CLASS) {
            // A class change moves and hides nothing, so m_place_notices stays as it is.
            it->second.has_class = false;
        } else if (atom == XInternAtom(m_display, "_GTK_FRAME_EXTENTS", False)) {
            // Where the page lies on the screen changes with it.
            it->second.has_extents = false;
            ++m_place_notices;
        } else if (atom == XInternAtom(m_display, "WM_STATE", False) ||
                   atom == XInternAtom(m_display, "_NET_WM_STATE", False)) {
            // Unlike a move, a state change clears the visibility of this one window, since the
            // state properties are read from the window itself.
            it->second.has_wm_state = false;
            it->second.has_shown = false;
            ++m_place_notices;
        }
        break;
    }
    default:
        break;
    }
}

x11_window_system::~x11_window_system()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// Maps the class names of one browser family to a single name, so callers need not know the
// variants: "Google-chrome-beta" and "Microsoft-edge" both become "Chrome_WidgetWin_1", while
// "XTerm" passes through unchanged.
std::string x11_window_system::presented_class(const std::string &wm_class)
{
    if (in_list(wm_class, kChromiumClasses, std::size(kChromiumClasses)))
        return "Chrome_WidgetWin_1";
    if (in_list(wm_class, kFirefoxClasses, std::size(kFirefoxClasses)))
        return "MozillaWindowClass";
    return wm_class;
}

// Shows the pattern the cached getters share: no entry, ask the server; dead entry, empty answer;
// otherwise read once and keep the value until take_notice clears its flag. An empty class from a
// failed read is kept as well.
std::string x11_window_system::wm_class(unsigned long window)
{
    if (watched *w = watched_entry(window)) {
        if (!w->alive)
            return {};
        if (!w->has_class) {
            w->cls = read_wm_class(window);
            w->has_class = true;
        }
        return w->cls;
    }
    return read_wm_class(window);
}

std::string x11_window_system::read_wm_class(unsigned long window)
{
    error_trap trap(m_display);
    XClassHint hint{nullptr, nullptr};
    std::string cls;
    if (XGetClassHint(m_display, window, &hint)) {
        if (hint.res_class)
            cls = hint.res_class;
        // Both strings are allocated by Xlib and freed separately, even though the name part is
        // not used.
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    return trap.failed() ? std::string() : cls;
}

bool x11_window_system::has_property(unsigned long window, const char *name)
{
    error_trap trap(m_display);
    const Atom atom = XInternAtom(m_display, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Asking for zero units of any type brings back the property's type without its value; the
    // type None means the window has no such property.
    const int status = XGetWindowProperty(m_display, window, atom, 0, 0, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return status == Success && !trap.failed() && type != None;
}

// Goes by the class alone. A vanished window has an empty class, which is not in the list, so it
// yields false.
bool x11_window_system::is_chromium_top(unsigned long window)
{
    return in_list(wm_class(window), kChromiumClasses, std::size(kChromiumClasses));
}

// Fills the children front to back and, if asked, the parent. On a failed query the list is empty
// and the parent 0. The parent of the root window is 0 too, so callers tell the two apart by the
// return value.
bool x11_window_system::query_children(unsigned long window,
                                       std::vector<unsigned long> &front_to_back,
                                       unsigned long *parent)
{
    error_trap trap(m_display);
    Window root = 0, par = 0;
    Window *kids = nullptr;
    unsigned int n = 0;
    const bool ok = XQueryTree(m_display, window, &root, &par, &kids, &n) != 0;
    front_to_back.clear();
    if (ok) {
        // The server lists children bottom to top.
        for (unsigned int i = n; i > 0; --i)
            front_to_back.push_back(kids[i - 1]);
    }
    if (kids)
        XFree(kids);
    if (parent)
        *parent = ok ? par : 0;
    return ok && !trap.failed();
}

// Searches depth first, front to back, and returns the first window carrying either property, or
// 0. The window passed in is tested before its children, so one without a frame is its own client.
unsigned long x11_window_system::client_of(unsigned long window, int depth)
{
    // A window manager puts each client into a frame of its own; the client
    // is the window below the frame that carries WM_STATE or WM_CLASS.
    if (has_property(window, "WM_STATE") || has_property(window, "WM_CLASS"))
        return window;
    // Tested after the properties: with the first call at depth 0, windows down to depth 4 are
    // still examined, but the children of those at depth 4 are not.
    if (depth > 3)
        return 0;
    std::vector<unsigned long> kids;
    if (!query_children(window, kids, nullptr))
        return 0;
    for (unsigned long k : kids) {
        if (unsigned long c = client_of(k, depth + 1))
            return c;
    }
    return 0;
}

std::vector<window_handle> x11_window_system::top_level_windows()
{
    std::vector<window_handle> out;
    if (!m_display)
        return out;
    std::vector<unsigned long> kids;
    if (!query_children(m_root, kids, nullptr))
        return out;
    for (unsigned long k : kids) {
        const unsigned long client = client_of(k, 0);
        // A child of the root without a recognisable client is listed as itself, so there is one
        // entry per child of the root.
        out.push_back(client ? client : k);
    }
    return out;
}

// Adds a window before going into its children, which gives the order parents first, siblings
// front to back. A window that vanishes during the walk merely contributes no children.
void x11_window_system::collect(unsigned long window, std::vector<window_handle> &out, int depth)
{
    if (depth > kMaxDepth)
        return;
    std::vector<unsigned long> kids;
    if (!query_children(window, kids, nullptr))
        return;
    for (unsigned long k : kids) {
        out.push_back(k);
        collect(k, out, depth + 1);
    }
}

std::vector<window_handle> x11_window_system::descendants(window_handle window)
{
    std::vector<window_handle> out;
    if (!m_display || is_render_child(window) || !exists(window))
        return out;
    // The render child comes first, ahead of the real X children, and has to be added by hand
    // because XQueryTree knows nothing of it.
    if (is_chromium_top(xid(window)))
        out.push_back(xid(window) | kRenderChild);
    collect(xid(window), out, 0);
    return out;
}

bool x11_window_system::read_parent(unsigned long window, unsigned long *parent)
{
    std::vector<unsigned long> kids;
    return query_children(window, kids, parent);
}

// The answer is cached for a watched window because parent() needs it on each call that finds a
// parent below the root.
bool x11_window_system::has_wm_state(unsigned long window)
{
    if (watched *w = watched_entry(window)) {
        if (!w->has_wm_state) {
            w->wm_state = w->alive && has_property(window, "WM_STATE");
            w->has_wm_state = true;
        }
        return w->wm_state;
    }
    return has_property(window, "WM_STATE");
}

window_handle x11_window_system::parent(window_handle window)
{
    if (!m_display || window == 0)
        return 0;
    if (is_render_child(window))
        return exists(window) ? xid(window) : 0;
    unsigned long par = 0;
    if (watched *w = watched_entry(xid(window))) {
        if (!w->alive)
            return 0;
        if (!w->has_parent) {
            // On failure has_parent stays unset, so the next call asks again instead of keeping a
            // wrong parent.
            if (!read_parent(xid(window), &w->parent))
                return 0;
            w->has_parent = true;
        }
        // Copied out of the entry because has_wm_state below may take in further events, which can
        // reset it.
        par = w->parent;
    } else if (!read_parent(xid(window), &par)) {
        return 0;
    }
    // A client window counts as top-level, inside a frame or not.
    if (par == m_root || par == 0 || has_wm_state(xid(window)))
        return 0;
    return par;
}

bool x11_window_system::exists(window_handle window)
{
    if (!m_display || window == 0)
        return false;
    // A render child lives as long as its top-level window has a Chromium class.
    if (is_render_child(window))
        return is_chromium_top(xid(window));
    if (watched *w = watched_entry(xid(window)))
        return w->alive;
    error_trap trap(m_display);
    XWindowAttributes attrs;
    const bool ok = XGetWindowAttributes(m_display, xid(window), &attrs) != 0;
    return ok && !trap.failed();
}

std::string x11_window_system::class_name(window_handle window)
{
    if (!m_display || window == 0)
        return {};
    if (is_render_child(window))
        return exists(window) ? "Chrome_RenderWidgetHostHWND" : std::string();
    return presented_class(wm_class(xid(window)));
}

std::string x11_window_system::text(window_handle window)
{
    if (!m_display || window == 0 || is_render_child(window))
        return {};
    if (watched *w = watched_entry(xid(window))) {
        if (!w->alive)
            return {};
        // The title is read once and served from the entry until a WM_NAME or _NET_WM_NAME change
        // clears it.
        if (!w->has_text) {
            w->text = read_text(xid(window));
            w->has_text = true;
        }
        return w->text;
    }
    return read_text(xid(window));
}

std::string x11_window_system::read_text(unsigned long window)
{
    error_trap trap(m_display);
    const Atom net_wm_name = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string result;
    // The length counts units of four bytes, so at most 4096 bytes of the title are taken.
    if (XGetWindowProperty(m_display, window, net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        type == utf8 && format == 8 && data) {
        result.assign(reinterpret_cast<char *>(data), count);
    }
    if (data)
        XFree(data);
    // Older programs set WM_NAME alone, in an encoding of their own, so it is converted to UTF-8.
    // A positive result of the conversion is the number of characters it could not convert; the
    // text is still usable, hence the test for at least Success.
    if (result.empty()) {
        XTextProperty prop{nullptr, None, 0, 0};
        if (XGetWMName(m_display, window, &prop) && prop.value) {
            char **list = nullptr;
            int n = 0;
            if (Xutf8TextPropertyToTextList(m_display, &prop, &list, &n) >= Success && n > 0 &&
                list) {
                result = list[0];
            }
            if (list)
                XFreeStringList(list);
            XFree(prop.value);
        }
    }
    return trap.failed() ? std::string() : result;
}

bool x11_window_system::rect(window_handle window, window_rect *out)
{
    if (!m_display || window == 0 || !out)
        return false;
    if (is_render_child(window) && !exists(window))
        return false;
    if (watched *w = watched_entry(xid(window))) {
        if (!w->alive)
            return false;
        // Marked as known after a successful read only, so a failed one is tried again at the next
        // call and `out` stays untouched.
        if (!w->has_rect) {
            if (!read_rect(xid(window), &w->rect))
                return false;
            w->has_rect = true;
        }
        *out = w->rect;
        return true;
    }
    return read_rect(xid(window), out);
}

window_insets x11_window_system::frame_extents(window_handle window)
{
    if (!m_display || window == 0)
        return {};
    if (watched *w = watched_entry(xid(window))) {
        if (!w->alive)
            return {};
        if (!w->has_extents) {
            w->extents = read_frame_extents(xid(window));
            w->has_extents = true;
        }
        return w->extents;
    }
    return read_frame_extents(xid(window));
}

window_insets x11_window_system::read_frame_extents(unsigned long window)
{
    // GTK's and Chromium's own frames name their shadow so (left, right,
    // top, bottom); a window manager's frame lies outside the window.
    error_trap trap(m_display);
    const Atom atom = XInternAtom(m_display, "_GTK_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    window_insets extents;
    if (XGetWindowProperty(m_display, window, atom, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
        // Xlib hands out 32-bit property items as an array of long, also where long has 64 bits.
        // Reading them as int would pick up the wrong values there.
        const long *v = reinterpret_cast<long *>(data);
        // A margin beyond any screen is not one.
        auto side = [](long value) { return value >= 0 && value <= 1000 ? int(value) : 0; };
        // Each side is checked by itself: 26, 26, -1, 1001 becomes 26, 26, 0, 0.
        extents = {side(v[0]), side(v[1]), side(v[2]), side(v[3])};
    }
    if (data)
        XFree(data);
    return trap.failed() ? window_insets() : extents;
}

bool x11_window_system::read_rect(unsigned long window, window_rect *out)
{
    error_trap trap(m_display);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(m_display, window, &attrs))
        return false;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which is a frame under many window
    // managers. Translating the window's own (0, 0) to the root gives the screen position: without
    // borders, a client at (4, 28) in a frame at (100, 50) lies at (104, 78).
    if (!XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child))
        return false;
    if (trap.failed())
        return false;
    *out = {x, y, attrs.width, attrs.height};
    return true;
}

bool x11_window_system::is_shown(window_handle window)
{
    if (!m_display || window == 0)
        return false;
    if (is_render_child(window) && !exists(window))
        return false;
    if (watched *w = watched_entry(xid(window))) {
        if (!w->alive)
            return false;
        if (!w->has_shown) {
            w->shown = read_shown(xid(window));
            w->has_shown = true;
        }
        return w->shown;
    }
    return read_shown(xid(window));
}

bool x11_window_system::read_shown(unsigned long window)
{
    error_trap trap(m_display);
    XWindowAttributes attrs;
    // Viewable: mapped, and every window above it is mapped too.
    if (!XGetWindowAttributes(m_display, window, &attrs) || attrs.map_state != IsViewable)
        return false;
    bool shown = true;
    // A window manager may keep an iconified window mapped and say so in
    // its state properties instead.
    const Atom wm_state = XInternAtom(m_display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // A window without WM_STATE keeps shown at true, so unmanaged windows are judged by being
    // viewable.
    if (XGetWindowProperty(m_display, window, wm_state, 0, 1, False, wm_state, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count >= 1) {
        constexpr long kIconicState = 3;
        shown = reinterpret_cast<long *>(data)[0] != kIconicState;
    }
    if (data)
        XFree(data);
    // Must be cleared after the free: when the window is iconified the second query is skipped,
    // and the check below would free the same block twice.
    data = nullptr;
    const Atom net_state = XInternAtom(m_display, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(m_display, "_NET_WM_STATE_HIDDEN", False);
    if (shown &&
        XGetWindowProperty(m_display, window, net_state, 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const long *atoms = reinterpret_cast<long *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (static_cast<Atom>(atoms[i]) == hidden)
                shown = false;
        }
    }
    if (data)
        XFree(data);
    return shown && !trap.failed();
}

window_handle x11_window_system::owner(window_handle window)
{
    if (!m_display || window == 0 || is_render_child(window))
        return 0;
    error_trap trap(m_display);
    Window owner = 0;
    if (!XGetTransientForHint(m_display, xid(window), &owner))
        owner = 0;
    // The hint is returned as stored on the window, so a missing one and a failed call both give
    // 0.
    return trap.failed() ? 0 : owner;
}

bool x11_window_system::set_owner(window_handle window, window_handle owner)
{
    if (!m_display || window == 0 || is_render_child(window))
        return false;
    // Only a top-level window can own another one.
    window_handle top = owner;
    // Climbs until parent() answers 0, which it does for a client inside a frame, so the client is
    // taken and not the frame. An owner of 0 ends the loop at once and leads to the removal below.
    while (window_handle up = parent(top))
        top = up;
    // Opened after the climb because parent() opens traps itself.
    error_trap trap(m_display);
    if (top == 0)
        XDeleteProperty(m_display, xid(window), XA_WM_TRANSIENT_FOR);
    else
        XSetTransientForHint(m_display, xid(window), xid(top));
    return !trap.failed();
}

bool x11_window_system::set_frameless(window_handle window)
{
    if (!m_display || window == 0 || is_render_child(window))
        return false;
    // Five long-sized fields, matching the count of 5 passed below; Xlib expects items of format
    // 32 as longs. The flag says that the decorations field is filled in, and its 0 asks for none.
    struct motif_hints
    {
        unsigned long flags, functions, decorations;
        long input_mode;
        unsigned long status;
    } hints{2 /* decorations */, 0, 0, 0, 0};
    error_trap trap(m_display);
    const Atom atom = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(m_display, xid(window), atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&hints), 5);
    return !trap.failed();
}

bool x11_window_system::set_clip(window_handle window, const window_rect *visible)
{
    if (!m_display || window == 0 || is_render_child(window))
        return false;
    int event_base = 0, error_base = 0;
    if (!XShapeQueryExtension(m_display, &event_base, &error_base))
        return false;
    error_trap trap(m_display);
    // The bounding shape: a window manager's frame takes it over, and a
    // compositor draws nothing outside it. Input follows the same shape.
    if (!visible) {
        // Combining with no mask removes the shape, which makes the window whole again.
        XShapeCombineMask(m_display, xid(window), ShapeBounding, 0, 0, 0, ShapeSet);
    } else {
        XRectangle r{short(visible->x), short(visible->y),
                     static_cast<unsigned short>(std::max(0, visible->width)),
                     static_cast<unsigned short>(std::max(0, visible->height))};
        // With no rectangles the shape becomes empty and nothing is shown. A visible width of -5
        // is raised to 0 and ends up here, while an 800 by 520 part gives one rectangle.
        const int n = r.width > 0 && r.height > 0 ? 1 : 0;
        XShapeCombineRectangles(m_display, xid(window), ShapeBounding, 0, 0, &r, n, ShapeSet,
                                YXBanded);
    }
    return !trap.failed();
}

// True means the server accepted the request, not that the window has arrived; a window manager
// may still change it.
bool x11_window_system::move(window_handle window, int x, int y)
{
    if (!m_display || window == 0 || is_render_child(window))
        return false;
    error_trap trap(m_display);
    XMoveWindow(m_display, xid(window), x, y);
    return !trap.failed();
}

bool x11_window_system::resize(window_handle window, int width, int height)
{
    // X refuses a size of zero, and a negative one would turn into a huge number in the unsigned
    // casts below.
    if (!m_display || window == 0 || width <= 0 || height <= 0 || is_render_child(window))
        return false;
    error_trap trap(m_display);
    XResizeWindow(m_display, xid(window), unsigned(width), unsigned(height));
    return !trap.failed();
}

window_system *desktop_window_system()
{
    // Built once, at the first call, and a failed attempt is kept as well: later calls then return
    // null without trying again. The static keeps ownership, so callers must not delete the
    // pointer.
    static std::unique_ptr<x11_window_system> self = [] {
        auto ws = std::make_unique<x11_window_system>();
        return ws->is_open() ? std::move(ws) : nullptr;
    }();
    return self.get();
}

} // namespace platform
