#pragma once

#include "window_system.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

// Where a browser draws its page inside its top-level window. On X11 no
// browser has a window of its own for the page; its accessibility tree
// knows the page's document and where it lies on the screen.
class page_viewport
{
public:
    virtual ~page_viewport() = default;

    // Searches the page of the active tab of the browser's top-level window
    // with this title and screen rectangle, and remembers it; bounded in
    // time. False when the browser tells nothing (no accessibility bus, a
    // browser that exposes no document).
    virtual bool locate(const std::string &title, const window_rect &window, window_rect *page) = 0;
    // Asks again for the screen rectangle of the page `locate` found, the
    // browser's top-level window now at `window`, without waiting: `done` runs later on the calling
    // thread's event loop with the answer; false when the page is gone and must be located again.
    // Nothing happens while an answer is still due.
    virtual void refresh(const window_rect &window,
                         std::function<void(bool ok, const window_rect &page)> done) = 0;
    virtual bool located() const = 0;
    virtual bool refreshing() const = 0;
    // The browser can be asked at all (an accessibility bus is there): a
    // page not located yet may still be found by a later search.
    virtual bool searchable() const { return true; }
    // The last search asked everything it meant to: false when it was cut
    // short (a browser too slow to answer), so it may have missed the page.
    virtual bool searched_all() const { return true; }
};

// The accessibility bus's view of the desktop (AT-SPI over D-Bus).
std::unique_ptr<page_viewport> make_atspi_viewport();

} // namespace platform
