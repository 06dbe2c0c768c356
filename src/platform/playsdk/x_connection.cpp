/*
 * Keeps one X connection for all its holders and runs a thread that passes events to the watchers
 * of the window each one names. get() builds the connection under a global lock, a weak pointer
 * finds it again, and the last holder destroys it. m_mutex guards the watch table and stays held
 * while handlers run. The thread ends on a client message to a private window, or when the
 * connection breaks or end_after_loss() shuts its socket.
 */
#include "x_connection.h"

#include <QtGlobal>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <pthread.h>
#include <sys/socket.h>

#include <cstdlib>

namespace playsdk {

namespace {

// A listed extension is not enough: the version query makes a round trip, and no reply counts as
// no shared memory.
bool server_offers_shm(xcb_connection_t *conn)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn, &xcb_shm_id);
    if (!ext || !ext->present)
        return false;
    xcb_shm_query_version_reply_t *v =
        xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr);
    const bool ok = v != nullptr;
    std::free(v);
    return ok;
}

// The window an event or error is about, 0 when none we watch.
uint32_t window_of(const xcb_generic_event_t *ev)
{
    // The top bit marks events sent with SendEvent and is masked off. Type 0 is an error, whose
    // resource_id may belong to something other than a window and then matches no watcher.
    switch (ev->response_type & 0x7f) {
    case 0:
        return reinterpret_cast<const xcb_generic_error_t *>(ev)->resource_id;
    case XCB_EXPOSE:
        return reinterpret_cast<const xcb_expose_event_t *>(ev)->window;
    case XCB_CONFIGURE_NOTIFY:
        return reinterpret_cast<const xcb_configure_notify_event_t *>(ev)->window;
    case XCB_DESTROY_NOTIFY:
        return reinterpret_cast<const xcb_destroy_notify_event_t *>(ev)->window;
    case XCB_UNMAP_NOTIFY:
        return reinterpret_cast<const xcb_unmap_notify_event_t *>(ev)->window;
    case XCB_MAP_NOTIFY:
        return reinterpret_cast<const xcb_map_notify_event_t *>(ev)->window;
    default:
        return 0;
    }
}

std::mutex g_shared_mutex;
std::weak_ptr<x_connection> g_shared;

} // namespace

std::shared_ptr<x_connection> x_connection::get()
{
    std::lock_guard<std::mutex> lock(g_shared_mutex);
    std::shared_ptr<x_connection> x = g_shared.lock();
    if (x)
        return x;
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect shows in the connection's error state, and the object still has to be
    // released with xcb_disconnect.
    if (!conn || xcb_connection_has_error(conn)) {
        qCritical("Connect to the X display for drawing failed.");
        if (conn)
            xcb_disconnect(conn);
        return nullptr;
    }
    x.reset(new x_connection(conn));
    g_shared = x;
    return x;
}

x_connection::x_connection(xcb_connection_t *conn) : m_conn(conn)
{
    m_shm = server_offers_shm(m_conn);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    m_self = xcb_generate_id(m_conn);
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_self, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(m_conn);
    std::lock_guard<std::mutex> lock(m_thread_mutex);
    // Started last, since the loop reads m_conn and m_self.
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "sdk-x-events");
        event_loop();
    });
}

// The last holder must let go outside the event thread, which cannot join itself.
x_connection::~x_connection()
{
    {
        std::lock_guard<std::mutex> lock(m_thread_mutex);
        if (m_thread.joinable()) {
            // A client message to our own window, with no event mask, comes
            // back to us alone and ends the event thread.
            xcb_client_message_event_t msg = {};
            msg.response_type = XCB_CLIENT_MESSAGE;
            msg.format = 32;
            msg.window = m_self;
            xcb_send_event(m_conn, 0, m_self, 0, reinterpret_cast<const char *>(&msg));
            xcb_flush(m_conn);
            m_thread.join();
        }
    }
    xcb_destroy_window(m_conn, m_self);
    xcb_disconnect(m_conn);
}

void x_connection::end_after_loss()
{
    // This reference keeps the object alive through the join, which runs outside g_shared_mutex so
    // that get() is not held up.
    std::shared_ptr<x_connection> x;
    {
        std::lock_guard<std::mutex> lock(g_shared_mutex);
        x = g_shared.lock();
    }
    if (x)
        x->join_events();
}

void x_connection::join_events()
{
    std::lock_guard<std::mutex> lock(m_thread_mutex);
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    // The server is gone, or its words can no longer be trusted: the event
    // thread's wait ends on the closed socket instead of on a server's answer.
    shutdown(xcb_get_file_descriptor(m_conn), SHUT_RDWR);
    m_thread.join();
}

uint64_t x_connection::watch(uint32_t window, handler h)
{
    uint64_t id;
    {
        // The entry goes in before the mask is requested, so the first event already finds its
        // handler.
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_next_id++;
        m_watch[id] = watcher{window, std::move(h)};
    }
    const uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_conn);
    return id;
}

// Waits for a running handler through m_mutex, which is not recursive, so a handler must not call
// this or watch(). An unknown id is ignored.
void x_connection::unwatch(uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_watch.find(id);
    if (it == m_watch.end())
        return;
    const uint32_t window = it->second.window;
    m_watch.erase(it);
    for (const auto &w : m_watch) {
        if (w.second.window == window)
            return;
    }
    // Sent with m_mutex still held: a new watch on this window is either found by the search
    // above, or sets its mask after this request and is not undone by it.
    const uint32_t none = 0;
    xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &none);
    xcb_flush(m_conn);
}

void x_connection::dispatch(const xcb_generic_event_t *ev)
{
    const uint32_t window = window_of(ev);
    if (!window)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &w : m_watch) {
        if (w.second.window == window)
            w.second.h(ev);
    }
}

void x_connection::event_loop()
{
    while (xcb_generic_event_t *ev = xcb_wait_for_event(m_conn)) {
        // Worked out before the event is freed, since it reads the event.
        const bool end = (ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                         reinterpret_cast<xcb_client_message_event_t *>(ev)->window == m_self;
        if (!end)
            dispatch(ev);
        std::free(ev);
        if (end)
            break;
    }
}

} // namespace playsdk
