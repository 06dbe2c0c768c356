/*
 * Recognises an Edge window for a query and then answers for its render window: match() builds the
 * object around that window, and the later title check and rectangle start from it.
 */
#include "microsoft_edge.h"

#include "browser_query.h"

microsoft_edge::microsoft_edge(platform::window_system *ws, platform::window_handle hwnd,
                               const std::string &title)
    : browser_operations(ws, hwnd, title)
{
    qDebug("Construct microsoft edge.");
}

browser_operations *microsoft_edge::match(platform::window_system *ws, int kind,
                                          platform::window_handle top, const std::string &title)
{
    if (kind != BROWSER_CHROMIUM_ANY && kind != BROWSER_EDGE)
        return nullptr;
    const std::string text = window_text(ws, top);
    const std::string cls = window_class(ws, top);
    // Other Chromium browsers share this window class, so the word Edge in the title has to tell
    // them apart.
    if (cls != "Chrome_WidgetWin_1" || !contains(text, title) || !contains(text, "Edge"))
        return nullptr;
    const platform::window_handle render = chromium_render_window(ws, top, text, cls);
    if (!render)
        return nullptr;
    return new microsoft_edge(ws, render, title);
}

bool microsoft_edge::is_valid()
{
    return chromium_valid();
}

bool microsoft_edge::is_title_match()
{
    std::string text;
    // The title belongs to a window above m_hwnd; one that cannot be read counts as no match.
    if (!ancestor_text(1, &text))
        return false;
    return contains(text, m_title) && contains(text, "Edge");
}

QRect microsoft_edge::rect()
{
    return rect_of(m_hwnd);
}
