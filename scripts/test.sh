#!/usr/bin/env bash
# Installs, builds and runs every test (CTest, in parallel).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cd build
# A test that fails is run again (at most three runs): the X11 tests share a
# loaded machine with every other test, and a late frame must not sink CI.
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --repeat until-pass:3
