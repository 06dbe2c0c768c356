#include "display_watch.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

std::atomic<display_lost_fn> g_io_error_callback{nullptr};
std::atomic<bool> g_watching{false};

int on_io_error(Display *)
{
    if (display_lost_fn f = g_io_error_callback.load())
        f();
    // Xlib ends the process when the handler returns; so do we, without
    // destroying anything.
    _exit(1);
}

} // namespace

bool watch_display(display_lost_fn on_lost)
{
    if (!on_lost || g_watching.exchange(true))
        return false;
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        g_watching = false;
        return false;
    }
    // Nothing is asked for on this connection, so no event ever comes: the
    // wait ends only when the connection breaks. The connection lives as
    // long as the process.
    std::thread([conn, on_lost] {
        while (xcb_generic_event_t *ev = xcb_wait_for_event(conn))
            free(ev);
        on_lost();
    }).detach();
    return true;
}

void handle_display_io_errors(display_lost_fn on_lost)
{
    g_io_error_callback = on_lost;
    XSetIOErrorHandler(&on_io_error);
}

bool is_display_loss_message(const char *utf8)
{
    static const char *const kTexts[] = {
        "The X11 connection broke",
        "The following error occurred while communicating with the X server",
    };
    if (!utf8)
        return false;
    for (const char *text : kTexts)
        if (strncmp(utf8, text, strlen(text)) == 0)
            return true;
    return false;
}

} // namespace platform
