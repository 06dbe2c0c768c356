#!/usr/bin/env bash
# Installs the packages, configures and builds into build/ (or
# $LUMI_BUILD_DIR).
#
#   scripts/build.sh          everything: the programs, the stand-in peers,
#                             the tests and the benchmarks
#   scripts/build.sh --main   only what the main job runs: the two programs
#                             with their resources, and the stand-in recorder
#                             with its media
#   --configure-only          installs and configures, prints the targets it
#                             would build, and builds nothing
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${LUMI_BUILD_DIR:-build}"
main=0
configure_only=0
for arg in "$@"; do
    case "$arg" in
    --main) main=1 ;;
    --configure-only) configure_only=1 ;;
    *)
        echo "usage: scripts/build.sh [--main] [--configure-only]" >&2
        exit 2
        ;;
    esac
done
targets=()
if [ "$main" = 1 ]; then
    scripts/install-deps.sh
    # A build folder that already holds the tests keeps them; a new one
    # leaves them out, and the test command adds them later.
    if [ -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja >/dev/null
    else
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DLUMI_BUILD_TESTS=OFF -DLUMI_BUILD_BENCH=OFF >/dev/null
    fi
    targets=(LumiscopeClient LumiscopeServer lumi_recorder)
else
    scripts/install-deps.sh --tests
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLUMI_BUILD_TESTS=ON -DLUMI_BUILD_BENCH=ON >/dev/null
fi
if [ "$configure_only" = 1 ]; then
    echo "targets: ${targets[*]:-all}"
    exit 0
fi
cmake --build "$dir" --parallel "$(nproc)" ${targets[@]+--target "${targets[@]}"}
# The TLS key pair of this install, made once when there is none.
scripts/make-tls-cert.sh "$dir/stage/resource"
