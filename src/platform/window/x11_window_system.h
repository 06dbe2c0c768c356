#pragma once

#include "window_system.h"

#include <string>

typedef struct _XDisplay Display;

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
    window_handle owner(window_handle window) override;
    bool set_owner(window_handle window, window_handle owner) override;
    bool set_frameless(window_handle window) override;

    // The class name a window's WM_CLASS class is presented as.
    static std::string presented_class(const std::string &wm_class);

private:
    std::string wm_class(unsigned long window);
    bool has_property(unsigned long window, const char *name);
    bool is_chromium_top(unsigned long window);
    unsigned long client_of(unsigned long window, int depth);
    bool query_children(unsigned long window, std::vector<unsigned long> &front_to_back,
                        unsigned long *parent);
    void collect(unsigned long window, std::vector<window_handle> &out, int depth);

    Display *m_display = nullptr;
    unsigned long m_root = 0;
};

} // namespace platform
