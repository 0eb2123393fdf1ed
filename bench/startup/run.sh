#!/usr/bin/env bash
# Builds the release preset's packaged host and measures start-up (see
# startup_bench.py): the first line of main.pyc without a display, a
# multiprocessing resource tracker, and the page on screen under Xvfb with
# and without a newer bundle installed. Arguments go to startup_bench.py.
#
# The windowed measurement reads the screen through the test probe; a build
# that leaves the probe out skips nothing silently: it fails with a message.
# The build folder is build/release unless CORVANE_BENCH_BUILD_DIR names
# another one.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CORVANE_BENCH_BUILD_DIR:-$repo/build/release}"
cmake --preset release -B "$build" -S "$repo" >/dev/null
cmake --build "$build" --target packaged_host -j2
exec /usr/bin/python3 "$repo/bench/startup/startup_bench.py" "$build/packaged_host" "$@"
