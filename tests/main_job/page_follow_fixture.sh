# The main job's arrangement on a desktop of its own, for the tests and the
# measurements of the client over a real browser: an Xvfb (1920x1080), a
# window manager, a session bus with accessibility on, the launcher service
# from a private copy of the staged programs, and a browser on
# web/index.html?autostart=1 (from WEB_DIR), which starts a client and places it. No
# recorder: the client logs in without one and shows black tiles, which is
# all a test of its place needs. Sourced by bash scripts that run in a
# network of their own (tests/support/netns_run.sh: the service's fixed
# ports); everything started is ended by its process id on exit.
#   fixture_start STAGE_DIR WEB_DIR WM BROWSER [WIDTHxHEIGHT+X+Y]
# WM: openbox, xfwm4 (its compositor on) or none; BROWSER: chromium or
# firefox-esr. Afterwards: $display, $work, $poll (the window poller's
# output), browser_window (its X window id) and the helpers below.

fixture_pids=()
work=$(mktemp -d)
export HOME=$work/home TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
poller=$(dirname "${BASH_SOURCE[0]}")/window_poller.py

fixture_stop() {
    local i pid
    for ((i = ${#fixture_pids[@]} - 1; i >= 0; i--)); do
        pid=${fixture_pids[i]}
        kill -TERM "$pid" 2>/dev/null || true
    done
    for ((i = ${#fixture_pids[@]} - 1; i >= 0; i--)); do
        pid=${fixture_pids[i]}
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
    # The clients the service started are its children: it ends them
    # itself; one left over by a killed service is ended here.
    for pid in $(cat "$work"/client-pids 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    # What the session bus started on demand (the accessibility bus, its
    # registry, xfconfd) carries this fixture's private runtime folder.
    local env_file
    for env_file in /proc/[0-9]*/environ; do
        pid=${env_file#/proc/}
        pid=${pid%/environ}
        case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
        at-spi-bus-laun* | at-spi2-registr* | dbus-daemon | xfconfd | dconf-service) ;;
        *) continue ;;
        esac
        if tr '\0' '\n' <"$env_file" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap fixture_stop EXIT
# A test ended from outside (its time-out) still ends what it started.
trap "exit 143" TERM INT HUP

# fixture_spawn NAME CMD...: starts CMD in the background, its output in
# $work/NAME.log.
fixture_spawn() {
    local name=$1
    shift
    "$@" >"$work/$name.log" 2>&1 &
    fixture_pids+=($!)
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds.
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}

fixture_fail() {
    echo "FAIL: $*"
    for f in "$work"/*.log "$work"/stage/bin/log/*.log; do
        [ -f "$f" ] || continue
        echo "--- $f"
        tail -n 40 "$f"
    done
    echo "--- the client's binding"
    grep -h "viewport\|Construct\|Bind main" "$work"/stage/bin/log/C*.log 2>/dev/null | head -n 20
    exit 1
}

fixture_start() {
    local stage=$1 web=$2 wm=$3 browser=$4 geometry=${5:-1000x480+100+80}
    local size=${geometry%%+*}
    local pos=${geometry#*+}
    command -v "$browser" >/dev/null || { echo "SKIP: no $browser"; exit 77; }
    [ "$wm" = none ] || command -v "$wm" >/dev/null || { echo "SKIP: no $wm"; exit 77; }
    mkdir -p "$work/stage"
    cp -r "$stage/bin" "$work/stage/"
    # The page as the source tree has it (the build stages it only when it
    # configures).
    cp -r "$web" "$work/stage/web"
    [ -d "$stage/resource" ] && cp -r "$stage/resource" "$work/stage/"

    # Tests run side by side: a display another server took makes ours end
    # at once (its lock file), and the next number is tried.
    local n xvfb_pid
    display=
    for n in $(seq $((200 + RANDOM % 600)) 7 1200); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        if wait_for 20 xdpyinfo -display ":$n" >/dev/null 2>&1 && sleep 0.5 &&
            kill -0 "$xvfb_pid" 2>/dev/null; then
            fixture_pids+=("$xvfb_pid")
            display=":$n"
            break
        fi
        kill "$xvfb_pid" 2>/dev/null || true
    done
    [ -n "$display" ] || fixture_fail "Xvfb did not start"
    export DISPLAY=$display
    fixture_spawn dbus dbus-daemon --session --nofork --print-address=1
    wait_for 10 sh -c "head -1 '$work/dbus.log' | grep -q '^unix:'" || fixture_fail "no session bus"
    export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/dbus.log")
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null || fixture_fail "no accessibility bus"

    # xfwm4 keeps its settings behind the session bus (xfconf). It now and
    # then gives up at its start on a fresh bus (gtk_main_quit before its
    # loop): a manager that ended is started again.
    local tries wm_ok=0
    [ "$wm" = none ] && wm_ok=1
    for tries in 1 2 3; do
        [ $wm_ok = 1 ] && break
        case "$wm" in
        openbox) fixture_spawn wm openbox --sm-disable ;;
        xfwm4) fixture_spawn wm xfwm4 --compositor=on --sm-client-disable ;;
        *) fixture_fail "unknown window manager $wm" ;;
        esac
        local wm_pid=${fixture_pids[-1]}
        local end=$((SECONDS + 30))
        while [ $SECONDS -lt $end ] && kill -0 "$wm_pid" 2>/dev/null; do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
                sleep 1
                kill -0 "$wm_pid" 2>/dev/null && wm_ok=1
                break
            fi
            sleep 0.1
        done
    done
    [ $wm_ok = 1 ] || fixture_fail "$wm did not start"

    fixture_spawn service sh -c "cd '$work/stage/bin' && exec ./LumiscopeServer"
    wait_for 20 curl -s -o /dev/null http://127.0.0.1:10021/index.html ||
        fixture_fail "the service did not answer"

    # No recorder listens on port 9 (discard): the live view stays black.
    local url="http://127.0.0.1:10021/index.html?host=127.0.0.1&http=9&flink=9&channels=4&autostart=1"
    local w=${size%x*} h=${size#*x} x=${pos%+*} y=${pos#*+}
    case "$browser" in
    chromium)
        browser_classes=Chromium
        local sandbox=()
        # Chromium refuses to start as root with its sandbox; others keep it.
        [ "$(id -u)" != 0 ] || sandbox=(--no-sandbox)
        fixture_spawn browser chromium "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
            --disable-background-networking --disable-component-update --disable-sync \
            --force-renderer-accessibility --window-position="$x,$y" --window-size="$w,$h" \
            --user-data-dir="$work/chromium" "$url"
        ;;
    firefox-esr)
        browser_classes=firefox-esr,Firefox-esr,firefox,Firefox
        mkdir -p "$work/firefox"
        cat >"$work/firefox/user.js" <<'EOF'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("app.update.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.sessionstore.resume_from_crash", false);
EOF
        fixture_spawn browser firefox-esr --no-remote --profile "$work/firefox" \
            --width "$w" --height "$h" "$url"
        ;;
    *) fixture_fail "unknown browser $browser" ;;
    esac
    poll="$work/poller.log"
    fixture_spawn poller /usr/bin/python3 "$poller" "$display" 900 "$browser_classes" 2
    # A loaded machine needs minutes for a browser's first window.
    wait_for 240 client_shown || fixture_fail "no client shown over the page"
    browser_window=$( (xdotool search --onlyvisible --class "$browser" 2>/dev/null || true) | tail -1)
    [ -n "$browser_window" ] || fixture_fail "no $browser window found"
    # Firefox puts its window where it likes without a window manager.
    [ "$wm" != none ] || xdotool windowmove "$browser_window" "$x" "$y"
}

# The poller's last line: T SHOWN CX CY CW CH BX BY BW BH.
last_sample() {
    tail -n 1 "$poll" 2>/dev/null
}

client_shown() {
    local s
    s=$(last_sample)
    [ -n "$s" ] && [ "$(echo "$s" | cut -d' ' -f2)" = 1 ]
}

# client_place: "CX CY" of the client now.
client_place() {
    last_sample | cut -d' ' -f3,4
}

# The client has found the page's viewport (else it follows the window's
# corner, the fallback).
page_known() {
    grep -qa "Page viewport at" "$work"/stage/bin/log/C*.log 2>/dev/null
}

now_ms() {
    date +%s%3N
}

# settle SECONDS: waits until the poller has seen no change for a second.
settle() {
    local end=$((SECONDS + $1)) t
    while [ $SECONDS -lt $end ]; do
        t=$(last_sample | cut -d' ' -f1)
        [ -n "$t" ] && [ $(($(now_ms) - t)) -ge 1000 ] && return 0
        sleep 0.1
    done
    return 1
}
