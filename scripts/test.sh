#!/usr/bin/env bash
# Installs, builds and runs every test (CTest, in parallel).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
