#pragma once

#include <string>

namespace platform {

// The desktop's scale as the browsers take it on X11: "Xft.dpi" of the X
// resources (the root window's RESOURCE_MANAGER, as xrdb sets it) over 96.
// 1 without it, or for a value out of reason.
double desktop_scale_of(const std::string &resources);

// The scale of the desktop on $DISPLAY; 1 when it cannot be reached.
double desktop_scale();

} // namespace platform
