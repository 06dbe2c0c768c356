/*
 * Holds what the browser matchers share: reading window texts, finding the render window below a
 * top-level window, and checking later that it is still the same one. chromium_render_window
 * supplies the handle a matcher builds its object with; later checks start from that handle and
 * climb to its ancestors for a title. The remembered title and each text compared with it go
 * through the same cut, so a long title still equals itself.
 */
#include "browser_operations.h"

#include <QtGlobal>

namespace {

constexpr size_t kTextBuffer = 128;
constexpr size_t kTitleBuffer = 64;

} // namespace

// A 100-byte title is kept as its first 63 bytes, one less than kTitleBuffer, which leaves room
// for a terminating NUL.
browser_operations::browser_operations(platform::window_system *ws, platform::window_handle hwnd,
                                       const std::string &title)
    : m_ws(ws), m_hwnd(hwnd), m_title(cut_bytes(title, kTitleBuffer - 1))
{}

std::string browser_operations::cut_bytes(const std::string &text, size_t max_bytes)
{
    return text.size() > max_bytes ? text.substr(0, max_bytes) : text;
}

bool browser_operations::contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string browser_operations::window_text(platform::window_system *ws, platform::window_handle h)
{
    return cut_bytes(ws->text(h), kTextBuffer - 1);
}

std::string browser_operations::window_class(platform::window_system *ws, platform::window_handle h)
{
    return cut_bytes(ws->class_name(h), kTextBuffer - 1);
}

bool browser_operations::chromium_valid()
{
    if (!m_ws->exists(m_hwnd)) {
        qWarning("Current browser wnd is not valid window.");
        return false;
    }
    // Existence alone proves little, since a window system may give a freed handle to a new
    // window; the class must match too.
    if (window_class(m_ws, m_hwnd) != "Chrome_RenderWidgetHostHWND") {
        qWarning("Window is valid, but class name changed.");
        return false;
    }
    return true;
}

bool browser_operations::equals_remembered(const std::string &text) const
{
    // Titles that differ only after byte 63 count as equal.
    return cut_bytes(text, kTitleBuffer - 1) == m_title;
}

bool browser_operations::ancestor_text(int generations, std::string *text)
{
    platform::window_handle h = m_hwnd;
    // The climb stops early at a window without a parent, leaving h at 0. On that failure *text is
    // not touched.
    for (int i = 0; i < generations && h; ++i)
        h = m_ws->parent(h);
    if (!h || !m_ws->exists(h)) {
        qCritical("Parent window is null, why.");
        return false;
    }
    *text = window_text(m_ws, h);
    return true;
}

QRect browser_operations::rect_of(platform::window_handle h)
{
    platform::window_rect r;
    // A failed query gives a null rectangle, which callers can tell by isNull().
    if (!m_ws->rect(h, &r))
        return QRect();
    return QRect(r.x, r.y, r.width, r.height);
}

platform::window_handle find_render_window(platform::window_system *ws, platform::window_handle top,
                                           const char *render_class)
{
    // The order of descendants() decides which window wins when several have the class.
    for (platform::window_handle h : ws->descendants(top)) {
        const std::string text = browser_operations::window_text(ws, h);
        const std::string cls = browser_operations::window_class(ws, h);
        qDebug("text %s, class_name %s.", text.c_str(), cls.c_str());
        if (cls == render_class) {
            qDebug("Find browser wnd %llx.", static_cast<unsigned long long>(h));
            return h;
        }
    }
    return 0;
}

void log_top_match(platform::window_handle top, const std::string &text,
                   const std::string &class_name)
{
    qDebug("match top wnd %llx title %s className %s is match.\n",
           static_cast<unsigned long long>(top), text.c_str(), class_name.c_str());
}

platform::window_handle chromium_render_window(platform::window_system *ws,
                                               platform::window_handle top, const std::string &text,
                                               const std::string &class_name)
{
    // Logged before the search, so a match appears in the log even when no render window is found.
    log_top_match(top, text, class_name);
    return find_render_window(ws, top, "Chrome_RenderWidgetHostHWND");
}
