#!/usr/bin/env bash
# The main job's install and build hold only what it runs: its packages
# leave out the tests' peers (a web server among them, which a booted
# Debian would start), and a new build folder configured for it needs no
# test library and compiles nothing of the tests or benchmarks.
#   main_job_builds_only_what_it_runs.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

main_packages=$("$src/scripts/install-deps.sh" --list)
test_packages=$("$src/scripts/install-deps.sh" --list --tests)
for p in nginx-light firefox-esr gstreamer1.0-tools openbox xfwm4 pulseaudio libgtest-dev libbenchmark-dev clang; do
    ! grep -qx "$p" <<<"$main_packages" || fail "the main job installs $p"
    grep -qx "$p" <<<"$test_packages" || fail "the tests do not install $p"
done
for p in chromium xvfb qtbase5-dev ffmpeg; do
    grep -qx "$p" <<<"$main_packages" || fail "the main job does not install $p"
done

out=$(LUMI_BUILD_DIR="$work/build" "$src/scripts/build.sh" --main --configure-only)
targets=$(sed -n 's/^targets: //p' <<<"$out")
[ -n "$targets" ] && [ "$targets" != all ] || fail "the main build builds everything: $out"
grep -q '^LUMI_BUILD_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "a new main build folder holds the tests"
# shellcheck disable=SC2086
commands=$(ninja -C "$work/build" -t commands $targets)
compiles=$(grep -c -- ' -c ' <<<"$commands" || true)
echo "main job: targets $targets, $compiles compile steps"
[ "$compiles" -gt 0 ] || fail "no compile step for $targets"
if grep -- ' -c ' <<<"$commands" | grep -qE "$src/(tests|bench)/"; then
    grep -- ' -c ' <<<"$commands" | grep -oE "$src/(tests|bench)/[^ ]*" | head -5
    fail "the main build compiles tests or benchmarks"
fi
for f in LumiscopeClient LumiscopeServer; do
    grep -q "stage/bin/$f" <<<"$commands" || fail "the main build does not stage $f"
done
grep -q "tools/lumi_recorder" <<<"$commands" || fail "the main build does not build the stand-in recorder"
echo "PASS"
