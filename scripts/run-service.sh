#!/usr/bin/env bash
# Installs, builds and starts the launcher service from the staged install.
# It listens on 127.0.0.1:10021 (HTTP) and 10031 (HTTPS) and runs until it is
# ended from outside (Ctrl-C or kill).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --main
exec build/stage/bin/LumiscopeServer
