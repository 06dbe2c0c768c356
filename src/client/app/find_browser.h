#pragma once

#include "browser_query.h"

#include <platform/window/window_system.h>

class browser_operations;

// The host browser's render window for the query: the first top-level
// window, front to back, that one of the matchers accepts and that no other
// client's window is owned by; the first accepted one when every one is.
// Null for none.
browser_operations *find_browser(platform::window_system *ws, const browser_query &query);
