#include "find_browser.h"

#include "google_chrome.h"
#include "microsoft_edge.h"
#include "mozilla_firefox.h"
#include "qq_browser.h"
#include "se360_browser.h"

#include <cstring>

namespace {

using matcher = browser_operations *(*)(platform::window_system *, int, platform::window_handle,
                                        const std::string &);

// Tried in this order on each window: Edge and Chrome share a class, so the
// more particular Edge test comes first and Chrome takes what is left.
const matcher kMatchers[] = {
    &microsoft_edge::match, &mozilla_firefox::match, &qq_browser::match,
    &se360_browser::match,  &google_chrome::match,
};

} // namespace

browser_operations *find_browser(platform::window_system *ws, const browser_query &query)
{
    if (!ws)
        return nullptr;
    const std::string title(query.title, strnlen(query.title, sizeof(query.title)));
    for (platform::window_handle top : ws->top_level_windows()) {
        for (matcher m : kMatchers) {
            if (browser_operations *ops = m(ws, query.kind, top, title))
                return ops;
        }
    }
    return nullptr;
}
