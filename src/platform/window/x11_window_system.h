#pragma once

#include "window_system.h"

#include <chrono>
#include <map>
#include <string>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace platform {

// The window system of an X11 display, over a display connection of its own.
//
// Browsers on X11 draw their pages into the top-level window itself and use
// other class names than on their home platform. This layer presents them in
// the terms the browser matchers know: a Chromium-family top-level (Chromium,
// Google Chrome, Microsoft Edge) has the class "Chrome_WidgetWin_1" and one
// render child "Chrome_RenderWidgetHostHWND" that stands for its window area;
// a Firefox top-level has the class "MozillaWindowClass". Other windows keep
// their WM_CLASS class.
class x11_window_system : public window_system
{
public:
    // Opens the display (null: $DISPLAY). is_open() tells whether it worked.
    explicit x11_window_system(const char *display_name = nullptr);
    ~x11_window_system() override;
    x11_window_system(const x11_window_system &) = delete;
    x11_window_system &operator=(const x11_window_system &) = delete;

    bool is_open() const { return m_display != nullptr; }

    std::vector<window_handle> top_level_windows() override;
    std::vector<window_handle> descendants(window_handle window) override;
    window_handle parent(window_handle window) override;
    bool exists(window_handle window) override;
    std::string class_name(window_handle window) override;
    std::string text(window_handle window) override;
    bool rect(window_handle window, window_rect *out) override;
    window_insets frame_extents(window_handle window) override;
    window_handle owner(window_handle window) override;
    bool set_owner(window_handle window, window_handle owner) override;
    bool set_frameless(window_handle window) override;
    bool set_clip(window_handle window, const window_rect *visible) override;
    bool move(window_handle window, int x, int y) override;
    bool resize(window_handle window, int width, int height) override;
    bool is_shown(window_handle window) override;
    void watch(window_handle window) override;
    uint64_t notices() override;
    uint64_t place_notices() override;

    // Requests sent to the X server on this layer's connection so far.
    unsigned long requests_sent() const;

    // The class name a window's WM_CLASS class is presented as.
    static std::string presented_class(const std::string &wm_class);

private:
    // What is known of a watched window; each part is read again after a
    // change notice.
    struct watched
    {
        bool alive = true;
        bool has_class = false, has_text = false, has_rect = false, has_parent = false;
        bool has_shown = false, has_wm_state = false, has_extents = false;
        std::string cls, text;
        window_rect rect;
        window_insets extents;
        unsigned long parent = 0;
        bool shown = false, wm_state = false;
    };
    // The entry of a watched window after taking in the notices that came;
    // null for a window not watched.
    watched *watched_entry(unsigned long window);
    void take_notices();
    void take_notice(const XEvent &ev);
    void subscribe(unsigned long window);

    std::string wm_class(unsigned long window);
    std::string read_wm_class(unsigned long window);
    std::string read_text(unsigned long window);
    bool read_rect(unsigned long window, window_rect *out);
    window_insets read_frame_extents(unsigned long window);
    bool read_shown(unsigned long window);
    bool read_parent(unsigned long window, unsigned long *parent);
    bool has_wm_state(unsigned long window);
    bool has_property(unsigned long window, const char *name);
    bool is_chromium_top(unsigned long window);
    unsigned long client_of(unsigned long window, int depth);
    bool query_children(unsigned long window, std::vector<unsigned long> &front_to_back,
                        unsigned long *parent);
    void collect(unsigned long window, std::vector<window_handle> &out, int depth);

    Display *m_display = nullptr;
    unsigned long m_root = 0;
    std::map<unsigned long, watched> m_watched;
    unsigned long m_first_request = 0;
    uint64_t m_notices = 0;
    uint64_t m_place_notices = 0;
    std::chrono::steady_clock::time_point m_last_read;
};

} // namespace platform
