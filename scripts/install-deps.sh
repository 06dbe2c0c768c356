#!/usr/bin/env bash
# Installs the Debian packages the main job needs (the build of the two
# programs and the stand-in recorder, and what runs them), and with --tests
# also those of the tests, benchmarks and their peers; --list only names
# them. Idempotent: packages already present are not touched, and nothing is
# printed when everything is installed.
set -euo pipefail

# What the main job needs: the build of the two programs and the stand-in
# recorder, and what it runs them with (Xvfb, Chromium, a session bus with
# accessibility, a screenshot).
PACKAGES=(
    build-essential cmake ninja-build pkg-config lld
    qtbase5-dev qtbase5-dev-tools libqt5websockets5-dev libqt5svg5-dev
    qttools5-dev qttools5-dev-tools
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
    libasound2-dev
    libx11-dev libxcb1-dev libxcb-shm0-dev libxext-dev
    xvfb imagemagick chromium at-spi2-core dbus-daemon dbus-bin
    openssl curl procps
    fonts-dejavu-core fonts-wqy-microhei
)
# What only the tests, benchmarks, sanitizer and fuzz builds need, peers
# included (window managers, Firefox, GStreamer's RTSP server, PulseAudio,
# nginx): installed with --tests.
TEST_PACKAGES=(
    git libgtest-dev libgmock-dev libbenchmark-dev
    pulseaudio pulseaudio-utils libasound2-plugins
    x11-utils xdotool x11-apps xcompmgr openbox xfwm4 wmctrl firefox-esr
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
    gstreamer1.0-rtsp python3-gi python3-gst-1.0 gir1.2-gst-rtsp-server-1.0 python3-dbus
    gdb strace iproute2
    clang clang-14 libclang-rt-14-dev libssl-dev
    nginx-light
)
# Packages whose install would enable and start a system service (on a
# booted Debian): they are peers the tests start themselves, on ports of
# their own, so the system's copy is kept from starting.
NO_SERVICE_PACKAGES=(nginx-light)

tests=0
list=0
for arg in "$@"; do
    case "$arg" in
    --tests) tests=1 ;;
    --list) list=1 ;;
    *)
        echo "usage: scripts/install-deps.sh [--tests] [--list]" >&2
        exit 2
        ;;
    esac
done
if [ "$tests" = 1 ]; then
    PACKAGES+=("${TEST_PACKAGES[@]}")
fi
# --list names the packages and installs nothing.
if [ "$list" = 1 ]; then
    printf '%s\n' "${PACKAGES[@]}"
    exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# CI's throw-away machines need not sync every unpacked file to disk, which
# is most of a fresh install's time.
dpkg_io=()
if [ "${LUMI_APT_UNSAFE_IO:-0}" = 1 ]; then
    dpkg_io=(-o Dpkg::Options::=--force-unsafe-io)
fi
# A package's own service is not started by its install while the
# policy file says so (invoke-rc.d and deb-systemd-invoke both ask it).
no_start=0
for p in "${missing[@]}"; do
    for q in "${NO_SERVICE_PACKAGES[@]}"; do
        [ "$p" != "$q" ] || no_start=1
    done
done
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ "$no_start" = 1 ] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# scripts/install-deps.sh: no service starts during this install.\nexit 101\n' |
        $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    made_policy=1
fi
status=0
$SUDO apt-get install -y -qq --no-install-recommends "${dpkg_io[@]}" "${missing[@]}" >/dev/null || status=$?
if [ "$made_policy" = 1 ]; then
    $SUDO rm -f "$policy"
fi
[ "$status" = 0 ] || exit "$status"
# Nor at the next boot.
if [ "$no_start" = 1 ] && [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    $SUDO systemctl disable --now nginx.service >/dev/null 2>&1 || true
fi
