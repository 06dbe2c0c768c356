#pragma once

#include "window_system.h"

#include <map>

namespace platform {

// An in-memory desktop for tests: windows are added, changed and removed by
// hand; the window system answers from the table.
class fake_window_system : public window_system
{
public:
    // Adds a window on top of its siblings; parent 0 makes it top-level.
    window_handle add(const std::string &class_name, const std::string &text,
                      window_handle parent = 0, window_rect rect = {});
    void remove(window_handle window); // with its children
    void set_text(window_handle window, const std::string &text);
    void set_class(window_handle window, const std::string &class_name);
    void set_rect(window_handle window, window_rect rect);
    void set_shown(window_handle window, bool shown);
    void set_frame_extents(window_handle window, window_insets extents);
    // A change notice without a change: the browser noting a key press on
    // its window.
    void touch(window_handle window);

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
    // Every change made through the setters above is one notice.
    uint64_t notices() override { return m_changes; }
    // A touch moves nothing.
    uint64_t place_notices() override { return m_changes - m_touches; }

    bool is_frameless(window_handle window) const;
    // The part of the window shown; false when the whole window is. Kept
    // also for windows the table does not hold (a toolkit's own window).
    bool clip(window_handle window, window_rect *out) const;

private:
    struct node
    {
        std::string class_name;
        std::string text;
        window_handle parent = 0;
        window_handle owner = 0;
        window_rect rect;
        window_insets extents;
        bool frameless = false;
        bool shown = true;
        uint64_t order = 0; // later added = nearer the front
    };
    std::vector<window_handle> children_front_to_back(window_handle parent) const;
    void collect(window_handle window, std::vector<window_handle> &out) const;

    std::map<window_handle, node> m_windows;
    std::map<window_handle, window_rect> m_clips;
    window_handle m_next = 0x100;
    uint64_t m_order = 0;
    uint64_t m_changes = 0;
    uint64_t m_touches = 0;
};

} // namespace platform
