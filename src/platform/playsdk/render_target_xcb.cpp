#include "render_target_xcb.h"

#include "x_connection.h"

#include <QtGlobal>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace playsdk {

namespace {

// The window's depth must be drawn with 32-bit little-endian pixels for
// BGRX data to be taken as it is.
bool depth_takes_bgrx(xcb_connection_t *conn, uint8_t depth)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}

} // namespace

std::shared_ptr<render_target> render_target_xcb::create(Z7_WND wnd)
{
    std::shared_ptr<x_connection> x = x_connection::get();
    if (!x)
        return nullptr;
    xcb_connection_t *c = x->conn();
    const uint32_t window = uint32_t(wnd);
    // The window's events are asked for before its size: a resize between
    // the two would otherwise never be heard of, and the pictures would
    // keep the old size until the next one.
    std::shared_ptr<render_target_xcb> t(new render_target_xcb(std::move(x), window));
    xcb_generic_error_t *err = nullptr;
    xcb_get_geometry_reply_t *geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &err);
    if (!geo) {
        std::free(err);
        qWarning("Window %#x does not exist, nothing is drawn.", window);
        return nullptr;
    }
    const uint8_t depth = geo->depth;
    const int w = geo->width, h = geo->height;
    std::free(geo);
    if (!depth_takes_bgrx(c, depth)) {
        qWarning("Window %#x has depth %d, nothing is drawn.", window, depth);
        return nullptr;
    }
    t->start(depth, w, h);
    return t;
}

render_target_xcb::render_target_xcb(std::shared_ptr<x_connection> x, uint32_t window)
    : m_x(std::move(x)), m_window(window), m_win_w(0), m_win_h(0)
{
    m_watch = m_x->watch(m_window, [this](const xcb_generic_event_t *ev) { on_event(ev); });
}

void render_target_xcb::start(uint8_t depth, int w, int h)
{
    m_depth = depth;
    {
        // A size an event brought meanwhile is newer than the one asked for.
        std::lock_guard<std::mutex> lock(m_size_mutex);
        if (!m_configured) {
            m_win_w = w;
            m_win_h = h;
        }
    }
    xcb_connection_t *c = m_x->conn();
    m_gc = xcb_generate_id(c);
    const uint32_t no_exposures = 0;
    xcb_create_gc(c, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    m_started = true;
}

render_target_xcb::~render_target_xcb()
{
    m_x->unwatch(m_watch);
    for (segment &s : m_segs)
        detach(&s);
    if (m_gc)
        xcb_free_gc(m_x->conn(), m_gc);
    xcb_flush(m_x->conn());
}

void render_target_xcb::gone()
{
    // Before start the asking side tells what is wrong with the window.
    if (!m_gone.exchange(true) && m_started)
        qWarning("Window %#x is gone, drawing stops.", m_window);
}

void render_target_xcb::on_event(const xcb_generic_event_t *ev)
{
    switch (ev->response_type & 0x7f) {
    case 0: {
        const uint8_t code = reinterpret_cast<const xcb_generic_error_t *>(ev)->error_code;
        if (code == XCB_WINDOW || code == XCB_DRAWABLE)
            gone();
        break;
    }
    case XCB_EXPOSE:
        // The last of a series: one redraw for the lot.
        if (reinterpret_cast<const xcb_expose_event_t *>(ev)->count == 0)
            damaged();
        break;
    case XCB_CONFIGURE_NOTIFY: {
        const auto *e = reinterpret_cast<const xcb_configure_notify_event_t *>(ev);
        bool resized;
        {
            std::lock_guard<std::mutex> lock(m_size_mutex);
            resized = e->width != m_win_w || e->height != m_win_h;
            m_win_w = e->width;
            m_win_h = e->height;
            m_configured = true;
        }
        if (resized)
            damaged();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        gone();
        break;
    default:
        break;
    }
}

bool render_target_xcb::size(int *w, int *h)
{
    if (m_gone || xcb_connection_has_error(m_x->conn()))
        return false;
    *w = m_win_w;
    *h = m_win_h;
    return *w > 0 && *h > 0;
}

void render_target_xcb::wait_fence(segment *s)
{
    if (!s->fence)
        return;
    xcb_get_input_focus_cookie_t cookie = {s->fence};
    std::free(xcb_get_input_focus_reply(m_x->conn(), cookie, nullptr));
    s->fence = 0;
}

void render_target_xcb::detach(segment *s)
{
    wait_fence(s);
    if (s->seg)
        xcb_shm_detach(m_x->conn(), s->seg);
    if (s->addr)
        shmdt(s->addr);
    *s = segment();
}

bool render_target_xcb::attach(segment *s, size_t bytes)
{
    detach(s);
    s->id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s->id < 0)
        return false;
    void *addr = shmat(s->id, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1)) {
        shmctl(s->id, IPC_RMID, nullptr);
        *s = segment();
        return false;
    }
    s->addr = static_cast<uint8_t *>(addr);
    s->bytes = bytes;
    xcb_connection_t *c = m_x->conn();
    const uint32_t seg = xcb_generate_id(c);
    // Checked once per segment: a server on another machine cannot attach.
    xcb_generic_error_t *err = xcb_request_check(c, xcb_shm_attach_checked(c, seg, s->id, 1));
    // Freed by the system once both sides let go of it.
    shmctl(s->id, IPC_RMID, nullptr);
    if (err) {
        std::free(err);
        shmdt(s->addr);
        *s = segment();
        return false;
    }
    s->seg = seg;
    return true;
}

void render_target_xcb::prepare()
{
    int w = 0, h = 0;
    if (!m_x->shm() || !size(&w, &h))
        return;
    // Attaching costs a round trip to the server per segment: taken while
    // the stream is still being set up rather than by the first picture. A
    // refusal is left for buffer() to find and report.
    const size_t bytes = size_t(w + (w & 1)) * 4 * size_t(h);
    for (segment &s : m_segs) {
        if (s.bytes != bytes && !attach(&s, bytes))
            return;
    }
}

uint8_t *render_target_xcb::buffer(int w, int h, int *stride)
{
    m_w = w;
    m_h = h;
    // Rows of an even number of pixels: the scaler may fill one column more
    // than is shown, see render_target::buffer.
    *stride = (w + (w & 1)) * 4;
    m_stride = *stride;
    const size_t bytes = size_t(*stride) * h;
    m_use_shm = m_x->shm();
    if (m_use_shm) {
        segment &s = m_segs[m_next];
        if (s.bytes != bytes && !attach(&s, bytes)) {
            qWarning("X shared memory refused, pictures go over the connection.");
            m_x->shm_failed();
            m_use_shm = false;
        } else {
            // The server may still be reading this one from two pictures ago.
            wait_fence(&s);
            return s.addr;
        }
    }
    m_buf.resize(bytes);
    return m_buf.data();
}

bool render_target_xcb::present()
{
    const int w = m_w, h = m_h, stride = m_stride;
    if (m_gone)
        return false;
    xcb_connection_t *c = m_x->conn();
    if (m_use_shm) {
        segment &s = m_segs[m_next];
        xcb_shm_put_image(c, m_window, m_gc, uint16_t(stride / 4), uint16_t(h), 0, 0, uint16_t(w),
                          uint16_t(h), 0, 0, m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.seg, 0);
        // Its reply, collected when the segment comes round again, tells
        // the server is done with it.
        s.fence = xcb_get_input_focus(c).sequence;
        m_next = 1 - m_next;
        xcb_flush(c);
        return true;
    }
    if (m_buf.size() < size_t(stride) * h)
        return false;
    // One request may carry only so many bytes: send the picture in bands.
    const uint32_t max_bytes = xcb_get_maximum_request_length(c) * 4u;
    const uint32_t overhead = 64;
    const int rows = std::max<int>(1, int((max_bytes - overhead) / uint32_t(stride)));
    for (int y = 0; y < h; y += rows) {
        const int n = std::min(rows, h - y);
        // Whole rows; a column beyond the window is clipped by the server.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(stride / 4),
                      uint16_t(n), 0, int16_t(y), 0, m_depth, uint32_t(n) * uint32_t(stride),
                      m_buf.data() + size_t(y) * stride);
    }
    xcb_flush(c);
    return false;
}

} // namespace playsdk
