/*
 * Keeps a tree of windows in memory and answers window queries from it, without a real display.
 * Each node in the map holds its parent's handle, with 0 above the top-level windows; lists of
 * children are worked out from these links at each call. Stacking comes from a number that rises
 * with each added window. Queries about an unknown handle give an empty, zero or false answer
 * instead of failing. Clips lie in a map of their own, apart from the nodes.
 */
#include "fake_window_system.h"

#include <algorithm>

namespace platform {

window_handle fake_window_system::add(const std::string &class_name, const std::string &text,
                                      window_handle parent, window_rect rect)
{
    const window_handle h = m_next++;
    node n;
    n.class_name = class_name;
    n.text = text;
    n.parent = parent;
    n.rect = rect;
    // A later window gets a higher number and so lies in front of its older siblings.
    n.order = ++m_order;
    m_windows[h] = n;
    ++m_changes;
    return h;
}

void fake_window_system::remove(window_handle window)
{
    // The descendants are gathered before anything is erased, because the walk needs the nodes'
    // parent links. Without them the children would stay in the map under a parent that is gone.
    std::vector<window_handle> gone;
    collect(window, gone);
    gone.push_back(window);
    for (window_handle h : gone)
        m_windows.erase(h);
    ++m_changes;
}

void fake_window_system::set_text(window_handle window, const std::string &text)
{
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->second.text = text;
    // The change counter rises even when the handle is unknown or the text is the same as before.
    ++m_changes;
}

void fake_window_system::set_class(window_handle window, const std::string &class_name)
{
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->second.class_name = class_name;
    ++m_changes;
}

void fake_window_system::set_rect(window_handle window, window_rect rect)
{
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->second.rect = rect;
    ++m_changes;
}

void fake_window_system::set_frame_extents(window_handle window, window_insets extents)
{
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->second.extents = extents;
    ++m_changes;
}

window_insets fake_window_system::frame_extents(window_handle window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? window_insets() : it->second.extents;
}

void fake_window_system::set_shown(window_handle window, bool shown)
{
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->second.shown = shown;
    ++m_changes;
}

// Counts as a change without altering the node; unlike the setters above, it counts nothing for an
// unknown handle.
void fake_window_system::touch(window_handle window)
{
    if (m_windows.count(window)) {
        ++m_changes;
        ++m_touches;
    }
}

// A window is shown only if it and each of its ancestors are: a hidden parent hides the whole
// branch, and a parent that is not in the map does too. Handle 0 is never shown.
bool fake_window_system::is_shown(window_handle window)
{
    for (window_handle h = window; h != 0;) {
        auto it = m_windows.find(h);
        if (it == m_windows.end() || !it->second.shown)
            return false;
        h = it->second.parent;
    }
    return window != 0;
}

std::vector<window_handle> fake_window_system::children_front_to_back(window_handle parent) const
{
    std::vector<std::pair<uint64_t, window_handle>> kids;
    for (const auto &w : m_windows) {
        if (w.second.parent == parent)
            kids.emplace_back(w.second.order, w.first);
    }
    // Pairs compare by order first, so the descending sort puts the newest child first: orders 1,
    // 4, 2 come out as 4, 2, 1.
    std::sort(kids.begin(), kids.end(), [](const auto &a, const auto &b) { return a > b; });
    std::vector<window_handle> out;
    for (const auto &k : kids)
        out.push_back(k.second);
    return out;
}

// Appends each child followed at once by its own subtree, front to back; the window itself is left
// to the caller, as remove does.
void fake_window_system::collect(window_handle window, std::vector<window_handle> &out) const
{
    for (window_handle child : children_front_to_back(window)) {
        out.push_back(child);
        collect(child, out);
    }
}

std::vector<window_handle> fake_window_system::top_level_windows()
{
    return children_front_to_back(0);
}

std::vector<window_handle> fake_window_system::descendants(window_handle window)
{
    std::vector<window_handle> out;
    // Without this check, 0 would list every window below the top level and the top level too,
    // since 0 is their parent.
    if (exists(window))
        collect(window, out);
    return out;
}

// 0 means either a top-level window or an unknown handle; exists tells them apart.
window_handle fake_window_system::parent(window_handle window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? 0 : it->second.parent;
}

bool fake_window_system::exists(window_handle window)
{
    return window != 0 && m_windows.count(window) != 0;
}

std::string fake_window_system::class_name(window_handle window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? std::string() : it->second.class_name;
}

std::string fake_window_system::text(window_handle window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? std::string() : it->second.text;
}

bool fake_window_system::rect(window_handle window, window_rect *out)
{
    auto it = m_windows.find(window);
    // On false the caller's rectangle is left as it was.
    if (it == m_windows.end())
        return false;
    *out = it->second.rect;
    return true;
}

window_handle fake_window_system::owner(window_handle window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? 0 : it->second.owner;
}

bool fake_window_system::set_owner(window_handle window, window_handle owner)
{
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return false;
    // The owner is taken up to its top-level window: for a button in a panel in a frame, the frame
    // is stored. An owner without a parent is stored as given.
    while (window_handle up = parent(owner))
        owner = up;
    it->second.owner = owner;
    return true;
}

bool fake_window_system::set_frameless(window_handle window)
{
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return false;
    it->second.frameless = true;
    return true;
}

// A null rectangle takes the clip away. Only handle 0 is refused; the window need not be in the
// map.
bool fake_window_system::set_clip(window_handle window, const window_rect *visible)
{
    if (window == 0)
        return false;
    if (visible)
        m_clips[window] = *visible;
    else
        m_clips.erase(window);
    return true;
}

// Unlike set_rect, this and resize leave the change counter alone and report an unknown handle.
bool fake_window_system::move(window_handle window, int x, int y)
{
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return false;
    it->second.rect.x = x;
    it->second.rect.y = y;
    return true;
}

bool fake_window_system::resize(window_handle window, int width, int height)
{
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return false;
    it->second.rect.width = width;
    it->second.rect.height = height;
    return true;
}

// False means that no clip is set, which differs from a clip with an empty rectangle.
bool fake_window_system::clip(window_handle window, window_rect *out) const
{
    auto it = m_clips.find(window);
    if (it == m_clips.end())
        return false;
    *out = it->second;
    return true;
}

bool fake_window_system::is_frameless(window_handle window) const
{
    auto it = m_windows.find(window);
    return it != m_windows.end() && it->second.frameless;
}

} // namespace platform
