#pragma once

// Browser kinds of the boot argument's "Browser".
enum browser_kind {
    BROWSER_CHROMIUM_ANY = 0, // Edge, QQ Browser, 360, Chrome
    BROWSER_EDGE = 1,
    BROWSER_FIREFOX = 2,
    BROWSER_QQ = 3,
    BROWSER_360 = 4,
    BROWSER_NONE = 5,
};

// What the boot looks for: a browser kind and text that the browser window's
// title must contain (UTF-8, at most 63 bytes, NUL-terminated).
struct browser_query
{
    int kind = BROWSER_NONE;
    char title[64] = {0};
};
