#pragma once

#include "browser_query.h"

#include <platform/window/window_system.h>

class browser_operations;

// The host browser's render window for the query: the first top-level
// window, front to back, that one of the matchers accepts. Null for none.
browser_operations *find_browser(platform::window_system *ws, const browser_query &query);
