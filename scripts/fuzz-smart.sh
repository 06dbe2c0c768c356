#!/usr/bin/env bash
# Builds the analytics decoder's libFuzzer target with clang (ASan and UBSan)
# and runs it, seeded with the stand-in recorder's analytics frames.
#   scripts/fuzz-smart.sh [SECONDS (120)] [BUILD_DIR (build/clang)]
# Findings are written to BUILD_DIR/tests/fuzz_smart_decoder/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
dir="${2:-build/clang}"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target fuzz_smart_decoder smart_fuzz_seeds --parallel "$(nproc)"
out="$dir/tests/fuzz_smart_decoder"
"$out/smart_fuzz_seeds" "$out/seeds"
mkdir -p "$out/corpus" "$out/findings"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
# Leaks are found as every other fault; only fontconfig's caches, kept
# until exit, and the first value of a key repeated in a JSON object, which
# Qt's parser loses, are suppressed (the file says why).
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/fuzz-smart-lsan.supp:print_suppressions=0" \
    QT_QPA_PLATFORM=offscreen \
    "$out/fuzz_smart_decoder" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -artifact_prefix="$out/findings/" "$out/corpus" "$out/seeds"
