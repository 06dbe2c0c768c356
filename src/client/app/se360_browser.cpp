/*
 * Recognises another Chromium-based browser by substrings of its class and title, and wraps the
 * render window that chromium_render_window finds for it. Later checks work from that window's
 * handle.
 */
#include "se360_browser.h"

#include "browser_query.h"

se360_browser::se360_browser(platform::window_system *ws, platform::window_handle hwnd,
                             const std::string &title)
    : browser_operations(ws, hwnd, title)
{
    qDebug("Construct 360se.");
}

browser_operations *se360_browser::match(platform::window_system *ws, int kind,
                                         platform::window_handle top, const std::string &title)
{
    if (kind != BROWSER_CHROMIUM_ANY && kind != BROWSER_360)
        return nullptr;
    const std::string text = window_text(ws, top);
    const std::string cls = window_class(ws, top);
    // The window text must hold both the wanted title and "360": for the title "Live", "Live -
    // 360" passes and "Live" alone does not.
    if (!contains(cls, "360se") || !contains(text, title) || !contains(text, "360"))
        return nullptr;
    const platform::window_handle render = chromium_render_window(ws, top, text, cls);
    if (!render)
        return nullptr;
    return new se360_browser(ws, render, text);
}

bool se360_browser::is_valid()
{
    return chromium_valid();
}

bool se360_browser::is_title_match()
{
    std::string text;
    // The text is compared only when ancestor_text succeeds, so a failed read counts as no match.
    return ancestor_text(1, &text) && equals_remembered(text);
}

QRect se360_browser::rect()
{
    return rect_of(m_hwnd);
}
