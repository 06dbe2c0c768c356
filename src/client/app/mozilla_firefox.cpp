/*
 * Finds a Firefox top-level window and works on its compositor window, or on the top-level window
 * itself when no compositor window is found. match() settles which, and m_top_level_used carries
 * that choice to the later checks, which pick the class to expect and the window to read from by
 * it.
 */
#include "mozilla_firefox.h"

#include "browser_query.h"

mozilla_firefox::mozilla_firefox(platform::window_system *ws, platform::window_handle hwnd,
                                 const std::string &title)
    : browser_operations(ws, hwnd, title)
{
    qDebug("Construct mozilla firefox.");
}

browser_operations *mozilla_firefox::match(platform::window_system *ws, int kind,
                                           platform::window_handle top, const std::string &title)
{
    if (kind != BROWSER_FIREFOX)
        return nullptr;
    const std::string text = window_text(ws, top);
    const std::string cls = window_class(ws, top);
    if (cls != "MozillaWindowClass" || !contains(text, title) || !contains(text, "Firefox"))
        return nullptr;
    log_top_match(top, text, cls);
    platform::window_handle render = find_render_window(ws, top, "MozillaCompositorWindowClass");
    const bool top_level_used = render == 0;
    if (top_level_used)
        render = top;
    // The window's whole text is handed on, not the searched title: a query for "Cam" that matched
    // "Cam - Mozilla Firefox" passes the longer one.
    auto *ops = new mozilla_firefox(ws, render, text);
    ops->m_top_level_used = top_level_used;
    return ops;
}

bool mozilla_firefox::is_valid()
{
    if (!m_ws->exists(m_hwnd))
        return false;
    const std::string cls = window_class(m_ws, m_hwnd);
    // An existing handle is not enough: its class must fit the choice made in match().
    return cls == (m_top_level_used ? "MozillaWindowClass" : "MozillaCompositorWindowClass");
}

bool mozilla_firefox::is_title_match()
{
    if (m_top_level_used)
        return equals_remembered(window_text(m_ws, m_hwnd));
    const platform::window_handle parent = m_ws->parent(m_hwnd);
    return equals_remembered(parent ? window_text(m_ws, parent) : std::string());
}

QRect mozilla_firefox::rect()
{
    if (m_top_level_used)
        return rect_of(m_hwnd);
    // The parent's rectangle is preferred; the compositor window's own serves only without a
    // parent.
    const platform::window_handle parent = m_ws->parent(m_hwnd);
    return rect_of(parent ? parent : m_hwnd);
}
