#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Idempotent: packages already present are not touched, and nothing is
# printed when everything is installed.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    qtbase5-dev qtbase5-dev-tools libqt5websockets5-dev libqt5svg5-dev
    qttools5-dev qttools5-dev-tools
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
    libasound2-dev pulseaudio pulseaudio-utils libasound2-plugins
    libx11-dev libxcb1-dev libxcb-shm0-dev libxext-dev
    x11-utils xvfb xdotool x11-apps imagemagick xcompmgr openbox xfwm4 wmctrl
    chromium firefox-esr at-spi2-core dbus-daemon dbus-bin
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
    gstreamer1.0-rtsp python3-gi python3-gst-1.0 gir1.2-gst-rtsp-server-1.0 python3-dbus
    openssl curl procps gdb strace iproute2
    clang clang-14 libclang-rt-14-dev lld libssl-dev
    fonts-dejavu-core fonts-wqy-microhei
    nginx-light
)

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
$SUDO apt-get install -y -qq --no-install-recommends "${dpkg_io[@]}" "${missing[@]}" >/dev/null
