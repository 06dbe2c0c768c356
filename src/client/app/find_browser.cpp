#include "find_browser.h"

#include "browser_operations.h"
#include "google_chrome.h"
#include "microsoft_edge.h"
#include "mozilla_firefox.h"
#include "qq_browser.h"
#include "se360_browser.h"

#include <QtGlobal>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using matcher = browser_operations *(*)(platform::window_system *, int, platform::window_handle,
                                        const std::string &);

// Tried in this order on each window: Edge and Chrome share a class, so the
// more particular Edge test comes first and Chrome takes what is left.
const matcher kMatchers[] = {
    &microsoft_edge::match, &mozilla_firefox::match, &qq_browser::match,
    &se360_browser::match,  &google_chrome::match,
};

// The class of the clients' own windows.
constexpr char kClientClass[] = "LumiscopeClient";

browser_operations *match(platform::window_system *ws, const browser_query &query,
                          platform::window_handle top, const std::string &title)
{
    for (matcher m : kMatchers) {
        if (browser_operations *ops = m(ws, query.kind, top, title))
            return ops;
    }
    return nullptr;
}

// Another client's window is owned by `top` already.
bool followed_by_a_client(platform::window_system *ws,
                          const std::vector<platform::window_handle> &tops,
                          platform::window_handle top)
{
    for (platform::window_handle w : tops) {
        if (w != top && ws->owner(w) == top && ws->class_name(w) == kClientClass)
            return true;
    }
    return false;
}

} // namespace

browser_operations *find_browser(platform::window_system *ws, const browser_query &query)
{
    if (!ws)
        return nullptr;
    const std::string title(query.title, strnlen(query.title, sizeof(query.title)));
    const std::vector<platform::window_handle> tops = ws->top_level_windows();
    // Two browser windows may show pages of the same title: the one no
    // client follows yet is the one whose page starts this client; with
    // none such, the front one.
    std::unique_ptr<browser_operations> first;
    for (platform::window_handle top : tops) {
        std::unique_ptr<browser_operations> ops(match(ws, query, top, title));
        if (!ops)
            continue;
        if (!followed_by_a_client(ws, tops, top))
            return ops.release();
        if (!first) {
            qDebug("Window %llx is followed by another client already.",
                   static_cast<unsigned long long>(top));
            first = std::move(ops);
        }
    }
    return first.release();
}
