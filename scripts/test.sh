#!/usr/bin/env bash
# Installs, builds and runs every test (CTest, in parallel). A failing test is
# not run again, except those labelled rerun_once (end-to-end tests whose X
# server and browser timing a loaded machine can upset): each of those gets
# one more run, and the names of the tests that passed only then are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${LUMI_SKIP_BUILD:-0}" != 1 ]; then
    scripts/build.sh
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cd build
failed_log=Testing/Temporary/LastTestsFailed.log
# CTest starts the tests that took longest last time first; a fresh build has
# no record yet, so it starts from the times kept in tests/test-times.txt
# (a copy of a whole run's Testing/Temporary/CTestCostData.txt).
if [ ! -f Testing/Temporary/CTestCostData.txt ]; then
    mkdir -p Testing/Temporary
    cp ../tests/test-times.txt Testing/Temporary/CTestCostData.txt
fi
# Two tests per core: most end-to-end tests wait on real-time streams and
# timers, so one per core left the cores idle almost half of the run.
jobs="${LUMI_TEST_JOBS:-$(($(nproc) * 2))}"
status=0
ctest --output-on-failure --parallel "$jobs" --timeout 300 -LE fuzz "$@" || status=$?
if [ "$status" -eq 0 ]; then
    exit 0
fi
[ -f "$failed_log" ] || exit "$status"
mapfile -t failed < <(sed 's/^[0-9]*://' "$failed_log")
mapfile -t rerunnable < <(ctest -N -L rerun_once | sed -n 's/^ *Test *#[0-9]*: //p')
again=()
for name in "${failed[@]}"; do
    for r in "${rerunnable[@]}"; do
        if [ "$name" = "$r" ]; then
            again+=("$name")
        fi
    done
done
if [ ${#again[@]} -ne ${#failed[@]} ]; then
    echo "Failed (no rerun): ${#failed[@]} tests; rerun_once: ${#again[@]}."
    exit 1
fi
# Names become an exact regular expression each.
regex=""
for name in "${again[@]}"; do
    escaped=$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
    regex="${regex:+$regex|}^${escaped}\$"
done
echo "Running again once: ${again[*]}"
if ctest --output-on-failure --parallel "$jobs" --timeout 300 -R "$regex"; then
    echo "Passed only on a rerun:"
    printf '  %s\n' "${again[@]}"
    exit 0
fi
exit 1
