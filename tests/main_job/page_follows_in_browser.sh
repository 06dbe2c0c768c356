#!/usr/bin/env bash
# The main job's page in a real browser under a real window manager: the
# page starts a client in the browser it runs in (Chromium or Firefox ESR),
# and the client follows the video region when the page scrolls (Page_Down,
# then Home) as it follows the window.
#   page_follows_in_browser.sh STAGE_DIR WEB_DIR WM BROWSER
set -euo pipefail
here=$(dirname "$0")
source "$here/page_follow_fixture.sh"
fixture_start "$1" "$2" "$3" "$4" 1000x480+100+80

# A loaded machine's browser may answer the client's search for the page
# slowly: the scroll is followed either way, the place it comes back to is
# the page's once the page is known.
wait_for 120 page_known || echo "the page's viewport is not known: the client follows the corner"
settle 30 || fixture_fail "the client never came to rest"
read -r x0 y0 <<<"$(client_place)"
h=$(last_sample | cut -d' ' -f6)
bottom0=$((y0 + h))
echo "client at $x0,$y0 (bottom $bottom0) before the scroll"

# The status line just above the region takes the click that gives the page
# the keyboard; the region itself is under the client.
xdotool mousemove $((x0 + 700)) $((y0 - 6)) click 1
sleep 0.3
xdotool key --clearmodifiers Next
# A window clipped by geometry keeps its top at the viewport's edge: the
# bottom edge tells the scroll in either case.
moved_up() {
    local s
    s=$(last_sample)
    [ $(($(echo "$s" | cut -d' ' -f4) + $(echo "$s" | cut -d' ' -f6))) -le $((bottom0 - 100)) ]
}
wait_for 30 moved_up || fixture_fail "the client did not follow Page_Down: $(last_sample)"
settle 10 || true
echo "after Page_Down: $(last_sample)"

xdotool key --clearmodifiers Home
back() {
    local s
    s=$(last_sample)
    [ "$(echo "$s" | cut -d' ' -f3,4)" = "$x0 $y0" ] &&
        [ $(($(echo "$s" | cut -d' ' -f4) + $(echo "$s" | cut -d' ' -f6))) -eq $bottom0 ]
}
wait_for 30 back || fixture_fail "the client did not come back with Home: $(last_sample)"
echo "after Home: $(last_sample)"
echo PASS
