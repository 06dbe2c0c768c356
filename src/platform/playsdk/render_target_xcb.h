#pragma once

#include "render_target.h"

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace playsdk {

// Draws straight into an X11 window over a connection of its own, so the
// display thread never shares Qt's connection. A window that goes away only
// ends the drawing.
class render_target_xcb final : public render_target
{
public:
    static std::shared_ptr<render_target> create(Z7_WND wnd);
    ~render_target_xcb() override;

    bool size(int *w, int *h) override;
    uint8_t *buffer(int w, int h, int *stride) override;
    void present() override;

private:
    render_target_xcb(xcb_connection_t *conn, uint32_t window);
    void drain_events();

    xcb_connection_t *m_conn = nullptr;
    uint32_t m_window = 0;
    uint32_t m_gc = 0;
    uint8_t m_depth = 0;
    bool m_gone = false;
    std::vector<uint8_t> m_buf;
    int m_w = 0;
    int m_h = 0;
};

} // namespace playsdk
