/*
 * Recognises a Chrome window by class and title, then follows the render window below it through
 * the shared base class checks.
 */
#include "google_chrome.h"

#include "browser_query.h"

google_chrome::google_chrome(platform::window_system *ws, platform::window_handle hwnd,
                             const std::string &title)
    : browser_operations(ws, hwnd, title)
{
    qDebug("Construct google chrome.");
}

browser_operations *google_chrome::match(platform::window_system *ws, int kind,
                                         platform::window_handle top, const std::string &title)
{
    if (kind != BROWSER_CHROMIUM_ANY)
        return nullptr;
    const std::string text = window_text(ws, top);
    const std::string cls = window_class(ws, top);
    // An empty title is contained in every text, so then the class alone decides.
    if (cls != "Chrome_WidgetWin_1" || !contains(text, title))
        return nullptr;
    const platform::window_handle render = chromium_render_window(ws, top, text, cls);
    if (!render)
        return nullptr;
    // Remembers the full window text, not the queried part: with "Docs" queried, a change from
    // "Docs A" to "Docs B" is noticed. The caller owns the object.
    return new google_chrome(ws, render, text);
}

bool google_chrome::is_valid()
{
    return chromium_valid();
}

bool google_chrome::is_title_match()
{
    std::string text;
    return ancestor_text(1, &text) && equals_remembered(text);
}

QRect google_chrome::rect()
{
    return rect_of(m_hwnd);
}
