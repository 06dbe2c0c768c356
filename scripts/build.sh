#!/usr/bin/env bash
# Installs the packages, configures and builds everything into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
# The TLS key pair of this install, made once when there is none.
scripts/make-tls-cert.sh build/stage/resource
