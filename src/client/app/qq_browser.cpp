/*
 * Recognises one browser's top-level window and wraps the render window inside it. The static
 * match filters by query kind, window class and title, then lets qq_search walk down the inner
 * frames to the render window. The object built from that handle keeps no state of its own:
 * validity, title and rectangle are worked out on demand from m_hwnd with the base class helpers.
 */
#include "qq_browser.h"

#include "browser_query.h"

namespace {

// The render window sits inside an inner Chromium frame: the first inner
// frame ends the visit, whatever its own search finds.
platform::window_handle qq_search(platform::window_system *ws, platform::window_handle under,
                                  int depth)
{
    // Bounds the recursion: the top window is searched at depth 0 and frames nested down to depth
    // 16 still are, while a call at depth 17 gives up with 0, which match treats as no render
    // window.
    if (depth > 16)
        return 0;
    for (platform::window_handle h : ws->descendants(under)) {
        const std::string text = browser_operations::window_text(ws, h);
        const std::string cls = browser_operations::window_class(ws, h);
        qDebug("text %s, class_name %s.", text.c_str(), cls.c_str());
        if (cls == "Chrome_WidgetWin_1") {
            qDebug("Find parent wnd %p.", reinterpret_cast<void *>(uintptr_t(h)));
            return qq_search(ws, h, depth + 1);
        }
        if (cls == "Chrome_RenderWidgetHostHWND") {
            qDebug("Find dest wnd %p.", reinterpret_cast<void *>(uintptr_t(h)));
            return h;
        }
    }
    return 0;
}

} // namespace

qq_browser::qq_browser(platform::window_system *ws, platform::window_handle hwnd,
                       const std::string &title)
    : browser_operations(ws, hwnd, title)
{
    qDebug("Construct qq browser.");
}

// Returns null at the first test that fails, so the window search runs only for a matching kind,
// class and title. On success the caller gets an object made with new, holding the render window's
// handle but the top window's text.
browser_operations *qq_browser::match(platform::window_system *ws, int kind,
                                      platform::window_handle top, const std::string &title)
{
    if (kind != BROWSER_CHROMIUM_ANY && kind != BROWSER_QQ)
        return nullptr;
    const std::string text = window_text(ws, top);
    const std::string cls = window_class(ws, top);
    if (cls != "QQBrowser_WidgetWin_1" || !contains(text, title))
        return nullptr;
    log_top_match(top, text, cls);
    const platform::window_handle render = qq_search(ws, top, 0);
    if (!render)
        return nullptr;
    return new qq_browser(ws, render, text);
}

bool qq_browser::is_valid()
{
    return chromium_valid();
}

bool qq_browser::is_title_match()
{
    std::string text;
    return ancestor_text(2, &text) && equals_remembered(text);
}

// Measures the parent of the render window, and falls back to the render window itself when it has
// no parent.
QRect qq_browser::rect()
{
    const platform::window_handle parent = m_ws->parent(m_hwnd);
    if (!parent) {
        qCritical("Parnet wnd is null, why.");
        return rect_of(m_hwnd);
    }
    return rect_of(parent);
}
