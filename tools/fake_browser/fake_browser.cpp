// A stand-in browser for tests: one X11 top-level window with a given
// WM_CLASS class and UTF-8 title, and optionally one child window of a given
// class standing for the page's render area. It is driven by lines on its
// standard input:
//   move X Y       move the top-level window (root coordinates)
//   title TEXT     change the title
//   child-class C  change the child's class
//   unmap, map     take the top-level window off the screen and back
//   vanish         destroy the windows and end
// --background RRGGBB paints the top-level window in that colour (white
// otherwise), so that a test can tell it on a screenshot.
// On start it prints "ready <top id> <child id>" (ids in decimal, 0 for no
// child) once the windows are mapped, and "ok" after every command.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void set_class(Display *d, Window w, const std::string &cls)
{
    XClassHint hint;
    std::string name = "fake_browser";
    hint.res_name = &name[0];
    std::string c = cls;
    hint.res_class = &c[0];
    XSetClassHint(d, w, &hint);
}

void set_title(Display *d, Window w, const std::string &title)
{
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, w, net_wm_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
    XStoreName(d, w, title.c_str());
}

void usage()
{
    std::fprintf(stderr, "usage: fake_browser --class CLASS --title TITLE [--child-class CLASS] "
                         "[--geometry WxH+X+Y] [--background RRGGBB]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::string cls, title, child_cls;
    int x = 100, y = 80;
    unsigned w = 800, h = 600;
    unsigned long background = 0xffffff;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            usage();
        if (a == "--class")
            cls = argv[++i];
        else if (a == "--title")
            title = argv[++i];
        else if (a == "--child-class")
            child_cls = argv[++i];
        else if (a == "--background")
            background = std::strtoul(argv[++i], nullptr, 16);
        else if (a == "--geometry") {
            if (std::sscanf(argv[++i], "%ux%u+%d+%d", &w, &h, &x, &y) != 4)
                usage();
        } else
            usage();
    }
    if (cls.empty())
        usage();

    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    const Window top = XCreateSimpleWindow(d, root, x, y, w, h, 0, 0, background);
    set_class(d, top, cls);
    set_title(d, top, title);
    XSizeHints hints;
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = int(w);
    hints.height = int(h);
    XSetWMNormalHints(d, top, &hints);
    Window child = 0;
    if (!child_cls.empty()) {
        // The render area sits below a toolbar strip, as in a real browser.
        child = XCreateSimpleWindow(d, top, 0, 40, w, h > 40 ? h - 40 : 1, 0, 0, 0xdddddd);
        set_class(d, child, child_cls);
        XMapWindow(d, child);
    }
    XSelectInput(d, top, StructureNotifyMask);
    XMapWindow(d, top);
    XFlush(d);
    // A window manager that is still starting may miss the first request;
    // it is asked again every two seconds.
    for (bool mapped = false; !mapped;) {
        while (!mapped && XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            mapped = ev.type == MapNotify && ev.xmap.window == top;
        }
        if (mapped)
            break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        timeval wait{2, 0};
        if (select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &wait) == 0) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(d, top, &attrs) && attrs.map_state == IsViewable)
                break;
            XMapWindow(d, top);
            XFlush(d);
        }
    }
    XMoveWindow(d, top, x, y);
    XSync(d, False);
    std::printf("ready %lu %lu\n", top, child);
    std::fflush(stdout);

    char line[4096];
    std::string pending;
    for (;;) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(0, &fds);
        FD_SET(ConnectionNumber(d), &fds);
        if (select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, nullptr) < 0)
            continue;
        if (!FD_ISSET(0, &fds))
            continue;
        const ssize_t n = read(0, line, sizeof(line));
        if (n <= 0)
            break; // the test went away
        pending.append(line, size_t(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string cmd = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (cmd.rfind("move ", 0) == 0) {
                int nx = 0, ny = 0;
                if (std::sscanf(cmd.c_str() + 5, "%d %d", &nx, &ny) == 2)
                    XMoveWindow(d, top, nx, ny);
            } else if (cmd.rfind("title ", 0) == 0) {
                set_title(d, top, cmd.substr(6));
            } else if (cmd.rfind("child-class ", 0) == 0 && child) {
                set_class(d, child, cmd.substr(12));
            } else if (cmd == "unmap") {
                XUnmapWindow(d, top);
            } else if (cmd == "map") {
                XMapWindow(d, top);
            } else if (cmd == "vanish") {
                XDestroyWindow(d, top);
                XSync(d, False);
                XCloseDisplay(d);
                std::printf("ok\n");
                return 0;
            }
            XSync(d, False);
            std::printf("ok\n");
            std::fflush(stdout);
        }
    }
    XCloseDisplay(d);
    return 0;
}
