#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan and UBSan) in build/clang and
# runs them side by side, seeded from the fixtures, within a budget: BUDGET
# seconds of wall time, each target getting BUDGET x cores / targets seconds
# (the analytics decoder, which runs beside the others, two shares); or, with
# --core-seconds, BUDGET core-seconds in all, so every machine fuzzes each
# target as long and a larger one is done sooner.
#   scripts/fuzz.sh [--build-only | --run-only] [--core-seconds] [BUDGET (180)]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=all
case "${1:-}" in
--build-only | --run-only)
    mode=${1#--}
    shift
    ;;
esac
per_core=$(nproc)
if [ "${1:-}" = --core-seconds ]; then
    per_core=1
    shift
fi
budget="${1:-180}"
dir=build/clang
targets=(fuzz_rtsp_url fuzz_rtsp_message fuzz_rtsp_setup fuzz_rtsp_base64 fuzz_rtp_url
    fuzz_rtp_hold fuzz_rtp_video fuzz_rtp_params
    fuzz_rtp_jpeg fuzz_rtp_ps fuzz_rtp_comb fuzz_rtp_app fuzz_rtp_g711 fuzz_rtp_control30
    fuzz_mp4_writer fuzz_talk_audio_frames fuzz_flink_packet_gate fuzz_flink_message_reader
    fuzz_json_prefix)
shares=$((${#targets[@]} + 2))
each=$((budget * per_core / shares))
[ "$each" -ge 5 ] || each=5
smart_seconds=$((2 * each))

if [ "$mode" != run-only ]; then
    # Line numbers are all a finding's stack needs; less optimisation and
    # debug information keep the sanitizer build short.
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
        -DLUMI_BUILD_BENCH=OFF -DLUMI_FUZZ_SECONDS="$each" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}" rtp_fuzz_seeds \
        fuzz_smart_decoder smart_fuzz_seeds
fi
[ "$mode" != build-only ] || exit 0

# The per-target time is fixed at configure time; a run with another budget
# configures again (nothing is rebuilt).
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DLUMI_FUZZ_SECONDS="$each" >/dev/null
echo "Fuzzing ${#targets[@]} targets for $each s each, the analytics decoder for $smart_seconds s, on $(nproc) cores"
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
