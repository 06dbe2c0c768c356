#!/usr/bin/env bash
# The main job: installs and builds what it runs (scripts/build.sh --main),
# then runs the system on
# its embedded default: the stand-in recorder with 16 channels, the launcher
# service, and web/index.html opened in Chromium, which logs in to the
# stand-in and starts the live view. On the user's display when DISPLAY is
# set; otherwise under a private Xvfb, writing a screenshot of the page with
# its video and printing its path. Ctrl-C, or `scripts/run.sh stop` from
# another terminal, ends everything it started.
#
#   scripts/run.sh [--no-build] [--headless] [--screenshot-only] [--out DIR]
#   scripts/run.sh stop
#
# --headless uses a private Xvfb even when DISPLAY is set; --screenshot-only
# ends everything once the screenshot is written (exit 1 when no video
# showed within 90 s); --out DIR holds the logs and the screenshot
# (build/run by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out="$root/build/run"
build=1
headless=0
once=0
while [ $# -gt 0 ]; do
    case "$1" in
    --no-build) build=0 ;;
    --headless) headless=1 ;;
    --screenshot-only) once=1 headless=1 ;;
    --out)
        out=$2
        shift
        ;;
    stop)
        pids="$out/pids"
        [ -f "$pids" ] || { echo "Nothing is running."; exit 0; }
        kill $(cat "$pids") 2>/dev/null || true
        rm -f "$pids"
        echo "Stopped."
        exit 0
        ;;
    *)
        echo "usage: scripts/run.sh [--no-build] [--headless] [--screenshot-only] [--out DIR] | stop" >&2
        exit 2
        ;;
    esac
    shift
done

if [ "$build" = 1 ]; then
    scripts/build.sh --main
fi
bin="$root/build/stage/bin"
tools="$root/build/tools"
for f in "$bin/LumiscopeServer" "$bin/LumiscopeClient" "$tools/lumi_recorder"; do
    [ -x "$f" ] || { echo "$f is missing: run scripts/build.sh --main first" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
pids="$out/pids"
: >"$pids"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
profile=$(mktemp -d)

started=()
stop_all() {
    trap - EXIT INT TERM
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    # Chromium's helper processes may still write into the profile for a
    # moment after the browser ended.
    local try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$profile" 2>/dev/null && break
        sleep 0.2
    done
    [ ! -e "$profile" ] || echo "Could not remove the browser profile $profile" >&2
    rm -f "$pids"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# start NAME COMMAND...: runs COMMAND in the background, its output in
# $out/NAME.log.
start() {
    local name=$1
    shift
    "$@" >"$out/$name.log" 2>&1 &
    started+=($!)
    echo $! >>"$pids"
    echo "started $name: pid $!"
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds.
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}

if [ "$headless" = 1 ] || [ -z "${DISPLAY:-}" ]; then
    headless=1
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    start xvfb Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp
    export DISPLAY=":$n"
    wait_for 10 test -e "/tmp/.X11-unix/X$n" || { echo "Xvfb did not start" >&2; exit 1; }
fi

# The client finds the page inside the browser's window over the
# accessibility bus. Under Xvfb there is no desktop session: start a session
# bus of our own and switch accessibility on there.
if [ "$headless" = 1 ] && command -v dbus-daemon >/dev/null; then
    start dbus dbus-daemon --session --nofork --print-address=1
    bus_address() { head -1 "$out/dbus.log" | grep -q '^unix:'; }
    if wait_for 10 bus_address; then
        export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$out/dbus.log")
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
            variant:boolean:true >/dev/null 2>&1 ||
            echo "No accessibility bus: the video follows the browser window's corner."
    fi
fi

start recorder "$tools/lumi_recorder" --port 0 --api-port=0 --channels 16 \
    --media-dir "$tools/media"
recorder_ports() {
    flink=$(sed -n 's/.*stream protocol on [0-9.]*:\([0-9]*\).*/\1/p' "$out/recorder.log" | head -1)
    http=$(sed -n 's/.*recorder api port \([0-9]*\).*/\1/p' "$out/recorder.log" | head -1)
    [ -n "$flink" ] && [ -n "$http" ]
}
wait_for 10 recorder_ports || { echo "The stand-in recorder did not start:" >&2; cat "$out/recorder.log" >&2; exit 1; }

start service sh -c "cd '$bin' && exec ./LumiscopeServer"
wait_for 15 curl -s -o /dev/null http://127.0.0.1:10021/index.html ||
    { echo "The service did not answer on 127.0.0.1:10021:" >&2; cat "$out/service.log" >&2; exit 1; }

url="http://127.0.0.1:10021/index.html?host=127.0.0.1&http=$http&flink=$flink&autostart=1"
# Chromium refuses to start as root with its sandbox; any other user keeps it.
sandbox=()
if [ "$(id -u)" = 0 ]; then
    sandbox=(--no-sandbox)
fi
start chromium chromium "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --force-renderer-accessibility --window-position=0,0 --window-size=1200,780 --user-data-dir="$profile" "$url"
echo "Stand-in recorder: stream port $flink, HTTP port $http; page: $url"

if [ "$headless" = 0 ]; then
    echo "Live view on $DISPLAY. Ctrl-C (or scripts/run.sh stop) ends it."
    wait "${started[@]}" || true
    exit 0
fi

# The video shows once the client's window holds many colours: the page
# alone, its text and Chromium's bars hold few.
shot="$out/live-view.png"
video_shows() {
    import -window root "$shot" 2>/dev/null || return 1
    local colours
    colours=$(/usr/bin/convert "$shot" -format %k info: 2>/dev/null || echo 0)
    [ "$colours" -ge 3000 ]
}
if ! wait_for 90 video_shows; then
    echo "No video on the page within 90 s; see $out/*.log" >&2
    exit 1
fi
echo "Screenshot of the live view: $shot"
if [ "$once" = 1 ]; then
    exit 0
fi
echo "Running under Xvfb on $DISPLAY. Ctrl-C (or scripts/run.sh stop) ends it."
wait "${started[@]}" || true
