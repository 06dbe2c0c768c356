/*
 * Reads the scale from the X resources' text, with the parsing kept apart from the display
 * connection so that it works on any string.
 */
#include "desktop_scale.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <sstream>

namespace platform {

namespace {

constexpr double kBaseDpi = 96.0;
// Beyond this no desktop is set up; such a value is taken for a typo.
constexpr double kMaxScale = 4.0;

std::string trimmed(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

} // namespace

double desktop_scale_of(const std::string &resources)
{
    std::istringstream lines(resources);
    std::string line;
    double dpi = 0;
    // The last one counts, as in Xlib's database.
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "Xft.dpi")
            continue;
        const std::string value = trimmed(line.substr(colon + 1));
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        // The whole value must be a number: "144" counts, "144dpi" or nothing gives 0, which also
        // cancels an earlier valid line.
        dpi = end && end != value.c_str() && *end == '\0' ? v : 0;
    }
    const double scale = dpi / kBaseDpi;
    // 144 gives 1.5; 72 (0.75) and 480 (5.0) fall outside the range and give 1, as does a missing
    // entry.
    return scale >= 1.0 && scale <= kMaxScale ? scale : 1.0;
}

double desktop_scale()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 1.0;
    // The string belongs to the display, so it is parsed before the display is closed.
    const char *resources = XResourceManagerString(d);
    const double scale = desktop_scale_of(resources ? resources : "");
    XCloseDisplay(d);
    return scale;
}

} // namespace platform
