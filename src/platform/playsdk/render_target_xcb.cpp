#include "render_target_xcb.h"

#include <QDebug>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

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
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (!conn || xcb_connection_has_error(conn)) {
        qCritical("Connect to X display for window %#lx failed.", (unsigned long)wnd);
        if (conn)
            xcb_disconnect(conn);
        return nullptr;
    }
    return std::shared_ptr<render_target>(new render_target_xcb(conn, uint32_t(wnd)));
}

render_target_xcb::render_target_xcb(xcb_connection_t *conn, uint32_t window)
    : m_conn(conn), m_window(window)
{
    m_gc = xcb_generate_id(m_conn);
    xcb_create_gc(m_conn, m_gc, m_window, 0, nullptr);
    xcb_flush(m_conn);
}

render_target_xcb::~render_target_xcb()
{
    xcb_free_gc(m_conn, m_gc);
    xcb_flush(m_conn);
    xcb_disconnect(m_conn);
}

void render_target_xcb::drain_events()
{
    // Errors of unchecked requests (a window destroyed under us) arrive here.
    while (xcb_generic_event_t *ev = xcb_poll_for_event(m_conn))
        std::free(ev);
}

bool render_target_xcb::size(int *w, int *h)
{
    if (m_gone || xcb_connection_has_error(m_conn))
        return false;
    xcb_generic_error_t *err = nullptr;
    xcb_get_geometry_reply_t *geo =
        xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_window), &err);
    if (!geo) {
        std::free(err);
        m_gone = true;
        qWarning("Window %#x is gone, drawing stops.", m_window);
        return false;
    }
    *w = geo->width;
    *h = geo->height;
    m_depth = geo->depth;
    std::free(geo);
    return *w > 0 && *h > 0 && depth_takes_bgrx(m_conn, m_depth);
}

uint8_t *render_target_xcb::buffer(int w, int h, int *stride)
{
    m_w = w;
    m_h = h;
    m_buf.resize(size_t(w) * h * 4);
    *stride = w * 4;
    return m_buf.data();
}

void render_target_xcb::present()
{
    const int w = m_w, h = m_h, stride = w * 4;
    const uint8_t *bgrx = m_buf.data();
    if (m_gone || m_buf.size() < size_t(stride) * h)
        return;
    // One request may carry only so many bytes: send the picture in bands.
    const uint32_t max_bytes = xcb_get_maximum_request_length(m_conn) * 4u;
    const uint32_t overhead = 64;
    const int rows = std::max<int>(1, int((max_bytes - overhead) / uint32_t(stride)));
    for (int y = 0; y < h; y += rows) {
        const int n = std::min(rows, h - y);
        xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(w), uint16_t(n),
                      0, int16_t(y), 0, m_depth, uint32_t(n) * uint32_t(stride),
                      bgrx + size_t(y) * stride);
    }
    xcb_flush(m_conn);
    drain_events();
}

} // namespace playsdk
