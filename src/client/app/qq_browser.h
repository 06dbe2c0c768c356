#pragma once

#include "browser_operations.h"

// QQ Browser: a render window inside an inner Chromium frame.
class qq_browser : public browser_operations
{
public:
    qq_browser(platform::window_system *ws, platform::window_handle hwnd, const std::string &title);

    // The object for top-level window `top` when it is this browser's
    // window for the query, else null.
    static browser_operations *match(platform::window_system *ws, int kind,
                                     platform::window_handle top, const std::string &title);

    bool is_valid() override;
    bool is_title_match() override;
    QRect rect() override;
};
