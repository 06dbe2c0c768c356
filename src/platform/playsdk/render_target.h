#pragma once

#include "z7_play_sdk.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace playsdk {

// Where a port's pictures go. Used from the port's display thread only,
// except creation (make_render_target), on_damage and destruction, which may
// come from any thread.
class render_target
{
public:
    virtual ~render_target() = default;
    // Current size of the drawable area; false when nothing can be drawn now.
    virtual bool size(int *w, int *h) = 0;
    // Memory for the next picture, w x h pixels of BGRX bytes, rows `stride`
    // bytes apart; null when it cannot be had. Pictures are scaled straight
    // into it, so a frame is copied once on its way to the window. A stride
    // of at least (w + 1) * 4 for an odd w lets the picture be scaled to the
    // even width w + 1, of which w columns are shown: swscale converts to an
    // odd width with full chroma interpolation, three times the work.
    virtual uint8_t *buffer(int w, int h, int *stride) = 0;
    // Shows what was drawn into the last buffer; true when the picture went
    // through shared memory rather than a copy over the display connection.
    virtual bool present() = 0;
    // Gets ready to draw at the current size before the first picture
    // comes, so that it does not wait for the set-up; nothing by default.
    virtual void prepare() {}

    // fn is called, on any thread, when the window lost what was drawn into
    // it or changed size, and may be until the target is destroyed.
    void on_damage(std::function<void()> fn);

protected:
    void damaged();

private:
    std::mutex m_damage_mutex;
    std::function<void()> m_damage;
};

// The target for a native window handle, chosen by the running Qt platform:
// the X11 window itself under xcb, the tile's widget elsewhere (offscreen).
// Null when wnd is 0 or names no window: pictures are then decoded only.
std::shared_ptr<render_target> make_render_target(Z7_WND wnd);

} // namespace playsdk
