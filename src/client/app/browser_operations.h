#pragma once

#include <platform/window/window_system.h>

#include <QRect>

#include <string>

// The host browser's render window that the client's window follows.
class browser_operations
{
public:
    browser_operations(platform::window_system *ws, platform::window_handle hwnd,
                       const std::string &title);

    virtual platform::window_handle hwnd() { return m_hwnd; }
    // The render window still exists and still has its class.
    virtual bool is_valid() = 0;
    // The page's tab is still the one shown.
    virtual bool is_title_match() = 0;
    // The screen rectangle the client's window follows.
    virtual QRect rect() = 0;
    virtual ~browser_operations() = default;

    const std::string &remembered_title() const { return m_title; }

    // Window texts and class names as read into 128-byte buffers.
    static std::string window_text(platform::window_system *ws, platform::window_handle h);
    static std::string window_class(platform::window_system *ws, platform::window_handle h);
    // The first `max_bytes` bytes of a UTF-8 text (a character may be cut).
    static std::string cut_bytes(const std::string &text, size_t max_bytes);
    static bool contains(const std::string &text, const std::string &part);

protected:
    // The render window exists and is still "Chrome_RenderWidgetHostHWND".
    bool chromium_valid();
    // Whether `text` is the remembered title. The title is kept to 63 bytes,
    // so a longer window text is compared by its first 63 bytes: a page with
    // a long title must still be shown.
    bool equals_remembered(const std::string &text) const;
    // The text of an ancestor (1 = parent, 2 = grandparent); false with
    // "Parent window is null, why." when there is none.
    bool ancestor_text(int generations, std::string *text);
    QRect rect_of(platform::window_handle h);

    platform::window_system *m_ws;
    platform::window_handle m_hwnd;
    std::string m_title;
};

// The render window of Edge, 360 and Chrome: the first window below `top`
// whose class is exactly `render_class`; 0 for none.
platform::window_handle find_render_window(platform::window_system *ws, platform::window_handle top,
                                           const char *render_class);

// For a Chromium-style top-level window that passed its matcher's test: logs
// the match and gives its "Chrome_RenderWidgetHostHWND" render window, 0 for
// none.
platform::window_handle chromium_render_window(platform::window_system *ws,
                                               platform::window_handle top, const std::string &text,
                                               const std::string &class_name);

// Logs the matched top-level window.
void log_top_match(platform::window_handle top, const std::string &text,
                   const std::string &class_name);
