#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan and UBSan) in build/clang and
# runs them side by side for a bounded time each, seeded from the fixtures.
#   scripts/fuzz.sh [SECONDS_EACH (45)] [ANALYTICS_SECONDS (120)]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-45}"
smart_seconds="${2:-120}"
dir=build/clang
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMI_BUILD_BENCH=OFF -DLUMI_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target \
    fuzz_rtsp_url fuzz_rtsp_message fuzz_rtsp_setup fuzz_rtsp_base64 fuzz_rtp_url \
    rtp_fuzz_seeds fuzz_rtp_hold fuzz_rtp_video fuzz_rtp_params \
    fuzz_rtp_jpeg fuzz_rtp_ps fuzz_rtp_comb fuzz_rtp_app fuzz_rtp_g711 fuzz_rtp_control30 \
    fuzz_mp4_writer fuzz_smart_decoder smart_fuzz_seeds fuzz_talk_audio_frames
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
# The analytics decoder runs beside the CTest-registered fuzzers.
scripts/fuzz-smart.sh "$smart_seconds" "$dir" > "$dir/fuzz-smart.log" 2>&1 &
smart=$!
status=0
(cd "$dir" && ctest -L fuzz --parallel "$(nproc)" --output-on-failure) || status=1
if ! wait "$smart"; then
    tail -50 "$dir/fuzz-smart.log"
    status=1
fi
exit "$status"
