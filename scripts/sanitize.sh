#!/usr/bin/env bash
# Builds the test programs with clang under ThreadSanitizer ("thread") or
# AddressSanitizer with UndefinedBehaviorSanitizer ("address"), each in a
# build folder of its own (build/tsan, build/asan), and runs them through
# CTest. Every process the tests start writes its sanitizer reports to a
# folder of the run; the script fails when any report was written, or when a
# test failed. A thread run preloads the project's Qt lock annotations
# (tests/support/tsan_qt_locks.cpp); both runs take the suppressions of
# tests/sanitizers/, each with its reason.
#   scripts/sanitize.sh thread|address [--build-only | --run-only] [CTEST ARG...]
# LUMI_SANITIZE_REPORTS names another folder for the reports (it is emptied
# first), so that two runs of one build may go side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kind="${1:-}"
case "$kind" in
thread) dir=build/tsan ;;
address) dir=build/asan ;;
*)
    echo "usage: scripts/sanitize.sh thread|address [--build-only | --run-only] [CTEST ARG...]" >&2
    exit 2
    ;;
esac
shift
mode=all
case "${1:-}" in
--build-only | --run-only)
    mode=${1#--}
    shift
    ;;
esac

# The programs run under both sanitizers (LUMI_SANITIZE_PROGRAMS names others
# instead): the libraries' and the service's, then the widget, panel and
# client programs on the offscreen platform. Those left out: the end-to-end
# and browser programs (a browser, a window manager and an X server's timing,
# many times slower under a sanitizer), the scripts' and tools' own, and
# tst_client_device_receive_calls, whose own libc functions a sanitizer build
# cannot have.
programs=(tst_platform_httpkit tst_platform_playsdk tst_client_app tst_client_rtsp
    tst_client_rtsp_rtp tst_client_rtsp_payload tst_client_rtsp_api tst_client_device_stream
    tst_client_device_slink tst_client_avfile tst_client_avfile_backup tst_client_talk tst_server
    tst_platform_playsdk_module tst_platform_playsdk_no_module tst_platform_sound
    tst_platform_window tst_platform_isomedia tst_platform_system tst_platform_jthread
    tst_client_resources tst_client_shell tst_client_device_slink_gui tst_client_talk_live
    tst_client_video tst_client_video_tile tst_client_video_smart tst_client_video_live
    tst_client_video_playback tst_client_panels tst_client_panels_direction
    tst_client_panels_geometry tst_client_panels_region tst_client_ptz)
if [ -n "${LUMI_SANITIZE_PROGRAMS:-}" ]; then
    read -r -a programs <<<"$LUMI_SANITIZE_PROGRAMS"
fi
# A thread run also checks the lock annotations themselves.
[ "$kind" != thread ] || programs+=(tst_tsan_qt_locks)

if [ "$mode" != run-only ]; then
    # -O1 keeps the run within reach and the stacks exact; the tests' own
    # flags (tests/CMakeLists.txt) keep line tables for them.
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
        -DLUMI_SANITIZE="$kind" -DLUMI_BUILD_BENCH=OFF >/dev/null
    # Each program lists its tests once built; LeakSanitizer would fail that
    # listing on Qt's own allocations kept until exit.
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" --parallel "${LUMI_BUILD_JOBS:-$(nproc)}" \
        --target "${programs[@]}"
fi
[ "$mode" != build-only ] || exit 0

supp="$root/tests/sanitizers"
logs="${LUMI_SANITIZE_REPORTS:-$root/$dir/sanitizer-reports}"
rm -rf "$logs"
mkdir -p "$logs"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
common="log_path=$logs/report:print_suppressions=0"
if [ "$kind" = thread ]; then
    export TSAN_OPTIONS="$common:suppressions=$supp/tsan.supp:second_deadlock_stack=1:history_size=4:report_signal_unsafe=0"
    export LD_PRELOAD="$root/$dir/tests/libtsan_qt_locks.so${LD_PRELOAD:+:$LD_PRELOAD}"
else
    export ASAN_OPTIONS="$common:detect_leaks=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="$common:suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
fi

# The programs' entries, by their label (each entry is labelled with its
# program's name).
labels="^($(
    IFS='|'
    echo "${programs[*]}"
))\$"
cd "$dir"
jobs="${LUMI_TEST_JOBS:-$(nproc)}"
status=0
ctest --output-on-failure --parallel "$jobs" --timeout 1200 -L "$labels" -LE fuzz "$@" || status=$?
cd "$root"
mapfile -t reports < <(find "$logs" -type f | sort)
if [ ${#reports[@]} -gt 0 ]; then
    echo "Sanitizer reports (${#reports[@]} processes):"
    for f in "${reports[@]}"; do
        echo "== $f"
        cat "$f"
    done
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "No sanitizer report; every test passed."
fi
exit "$status"
