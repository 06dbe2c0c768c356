#!/usr/bin/env bash
# The README's first command as a newcomer without a display runs it (the
# build already done): the page in Chromium under Xvfb logs in to the
# stand-in recorder and shows its live video, and the script prints the path
# of a screenshot that holds it. Everything it started has ended afterwards.
#   main_job_shows_live_video.sh SOURCE_DIR
set -euo pipefail
src=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unset DISPLAY
log="$out/run.out"
if ! "$src/scripts/run.sh" --no-build --screenshot-only --out "$out/run" >"$log" 2>&1; then
    cat "$log" "$out"/run/*.log
    exit 1
fi
cat "$log"
shot=$(sed -n 's/^Screenshot of the live view: //p' "$log")
[ -n "$shot" ] && [ -s "$shot" ] || { echo "no screenshot path printed"; exit 1; }
# The client's window over the page: the 16 tiles of the stand-in's
# channels, each a picture of its own (thousands of colours), not the page's
# flat background.
colours=$(/usr/bin/convert "$shot" -format %k info:)
echo "colours in the screenshot: $colours"
[ "$colours" -ge 3000 ] || { echo "the screenshot shows no video"; exit 1; }
# Nothing it started is left.
for pid in $(sed -n 's/^started [a-z]*: pid //p' "$log"); do
    if kill -0 "$pid" 2>/dev/null; then
        echo "still running: $pid"
        exit 1
    fi
done
