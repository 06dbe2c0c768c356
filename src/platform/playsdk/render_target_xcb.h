#pragma once

#include "render_target.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <xcb/xcb.h>

namespace playsdk {

class x_connection;

// Draws straight into an X11 window over the SDK's own connection. Pictures
// go through two MIT-SHM segments where the server offers them (one is
// filled while the server may still read the other), else as plain images
// over the connection. Nothing waits for the server per frame: the window's
// size comes from its events, and a segment is only waited for when it is
// reused. A window that goes away only ends the drawing.
class render_target_xcb final : public render_target
{
public:
    static std::shared_ptr<render_target> create(Z7_WND wnd);
    ~render_target_xcb() override;

    bool size(int *w, int *h) override;
    uint8_t *buffer(int w, int h, int *stride) override;
    bool present() override;
    void prepare() override;

private:
    struct segment
    {
        uint32_t seg = 0; // X id, 0 when not attached
        int id = -1;      // System V id
        uint8_t *addr = nullptr;
        size_t bytes = 0;
        uint32_t fence = 0; // sequence of a request sent after the last put, 0 when none
    };

    // Watches the window from here on; drawing needs start.
    render_target_xcb(std::shared_ptr<x_connection> x, uint32_t window);
    void start(uint8_t depth, int w, int h);
    void on_event(const xcb_generic_event_t *ev);
    void gone();
    bool attach(segment *s, size_t bytes);
    void detach(segment *s);
    void wait_fence(segment *s);

    std::shared_ptr<x_connection> m_x;
    const uint32_t m_window;
    uint64_t m_watch = 0;
    uint32_t m_gc = 0;
    uint8_t m_depth = 0; // set by start, before any drawing
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_started{false};
    std::mutex m_size_mutex;   // orders the asked-for size against the events' ones
    bool m_configured = false; // an event gave the size
    std::atomic<int> m_win_w;
    std::atomic<int> m_win_h;

    // Display thread only.
    bool m_use_shm = false;
    segment m_segs[2];
    int m_next = 0;
    std::vector<uint8_t> m_buf;
    int m_w = 0;
    int m_h = 0;
    int m_stride = 0;
};

} // namespace playsdk
