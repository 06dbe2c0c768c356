#pragma once

#include "browser_operations.h"

// Firefox: its compositor window, or the top-level window itself.
class mozilla_firefox : public browser_operations
{
public:
    mozilla_firefox(platform::window_system *ws, platform::window_handle hwnd,
                    const std::string &title);

    // The object for top-level window `top` when it is this browser's
    // window for the query, else null.
    static browser_operations *match(platform::window_system *ws, int kind,
                                     platform::window_handle top, const std::string &title);

    bool is_valid() override;
    bool is_title_match() override;
    QRect rect() override;

private:
    bool m_top_level_used = false;
};
