#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A native window: an X window id on X11. 0 is no window.
using window_handle = uint64_t;

struct window_rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct window_insets
{
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// What the browser binding needs from the window system: the desktop's
// top-level windows, their classes, texts, children and screen rectangles,
// and the owner relation between two windows. Texts and class names are
// UTF-8. A window that no longer exists is an ordinary answer (empty text,
// no rectangle, false), never a failure of the caller.
class window_system
{
public:
    virtual ~window_system() = default;

    // Top-level windows of the desktop, front to back.
    virtual std::vector<window_handle> top_level_windows() = 0;
    // Every window below `window` at any depth, parents before their
    // children, siblings front to back.
    virtual std::vector<window_handle> descendants(window_handle window) = 0;
    // The window containing `window`; 0 for a top-level window.
    virtual window_handle parent(window_handle window) = 0;

    virtual bool exists(window_handle window) = 0;
    virtual std::string class_name(window_handle window) = 0;
    virtual std::string text(window_handle window) = 0;
    // Screen coordinates of the window's own area (no frame around it).
    virtual bool rect(window_handle window, window_rect *out) = 0;
    // The margin a toolkit draws around what the user sees as the window,
    // inside the window's own area: the shadow of a browser drawing its own
    // frame under a compositor, gone once it is maximised. Zero for none.
    virtual window_insets frame_extents(window_handle window) { return {}; }

    // The window `window` stays above and is tied to; 0 for none. Only a
    // top-level window owns: an owner given below one stands for its
    // top-level window.
    virtual window_handle owner(window_handle window) = 0;
    virtual bool set_owner(window_handle window, window_handle owner) = 0;
    // No frame and no caption.
    virtual bool set_frameless(window_handle window) = 0;
    // Shows only the part `visible` of the window (in the window's own
    // coordinates; empty shows nothing); null shows the whole window again.
    // What lies outside is neither drawn nor takes input.
    virtual bool set_clip(window_handle window, const window_rect *visible) = 0;
    // Asks for the window's corner at (x, y) on the screen; a window manager
    // may place a window it maps anew where it likes.
    virtual bool move(window_handle window, int x, int y) = 0;
    // Asks for the window's size; a window manager may have given it
    // another one.
    virtual bool resize(window_handle window, int width, int height) = 0;

    // The window is on the screen: it and every window above it are mapped
    // and it is not iconified.
    virtual bool is_shown(window_handle window) { return exists(window); }
    // From now on the answers about `window` and the windows above it come
    // from the window system's change notices instead of a question each
    // time: a window followed every few milliseconds costs nothing while
    // it stays as it is.
    virtual void watch(window_handle window) {}
    // Counts the change notices taken in for watched windows: moves, maps,
    // property changes (the title, or the time of the user's last input,
    // which browsers note on their window on every key or button press).
    // A window system without notices counts every question as a change.
    virtual uint64_t notices() { return ++m_unnoticed; }
    // Counts only the notices that can move or hide a watched window: its
    // place or size, its mapping, its parent, its window manager state,
    // its title. Browsers change other properties of their windows all
    // the time (the time of the last input, the opaque region).
    virtual uint64_t place_notices() { return notices(); }

private:
    uint64_t m_unnoticed = 0;
};

// The desktop's window system (X11 on Linux, on the display of $DISPLAY),
// made on first use. Null when it cannot be reached.
window_system *desktop_window_system();

} // namespace platform
