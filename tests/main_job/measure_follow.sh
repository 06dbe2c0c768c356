#!/usr/bin/env bash
# Measures how long the client is shown at a wrong place in one situation
# (the main job's arrangement, page_follow_fixture.sh): "start" (from its
# first showing), "maximise", "fullscreen" (the browser's own, F11), "tab"
# (another tab, then back). Prints the situation and wrong_place.py's line.
# Not a test: a measurement for the notes, run by hand in a network of its
# own:
#   tests/support/netns_run.sh tests/main_job/measure_follow.sh STAGE_DIR WEB_DIR WM BROWSER SITUATION
set -euo pipefail
here=$(dirname "$0")
source "$here/page_follow_fixture.sh"
situation=$5
fixture_start "$1" "$2" "$3" "$4" 1000x560+100+80
settle 30 || fixture_fail "the client never came to rest"
focus_page() {
    xdotool windowactivate --sync "$browser_window" 2>/dev/null || true
    read -r x y <<<"$(client_place)"
    xdotool mousemove $((x + 700)) $((y - 6)) click 1
    sleep 0.5
}
case "$situation" in
start)
    from=0
    ;;
maximise)
    from=$(now_ms)
    wmctrl -i -r "$browser_window" -b add,maximized_vert,maximized_horz
    ;;
fullscreen)
    focus_page
    from=$(now_ms)
    xdotool key --clearmodifiers F11
    ;;
tab)
    focus_page
    xdotool key --clearmodifiers ctrl+t
    sleep 2
    from=$(now_ms)
    xdotool key --clearmodifiers ctrl+1
    ;;
*) fixture_fail "unknown situation $situation" ;;
esac
sleep 4
settle 20 || true
echo "$3 $4 $situation: $(/usr/bin/python3 "$here/wrong_place.py" "$poll" "$from")"
if [ -n "${MEASURE_KEEP:-}" ]; then
    cp "$poll" "$MEASURE_KEEP"
    cat "$work"/stage/bin/log/C*.log >"$MEASURE_KEEP.client-log" 2>/dev/null || true
fi
exit 0
