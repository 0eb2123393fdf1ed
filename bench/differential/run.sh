#!/usr/bin/env bash
# Benchmarks the differential download (bench_differential.py): bytes fetched
# and time of download_and_install with an earlier version's archive on
# disk, against the full download of the same bundle in the same run.
# Builds the optimised module and release tool first.
#
#   bench/differential/run.sh [--megabytes N] [--files N] [--repeats N]
#
# The build folder is build/release unless CORVANE_BENCH_BUILD_DIR names
# another one.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CORVANE_BENCH_BUILD_DIR:-$repo/build/release}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
cmake --preset release -B "$build" -S "$repo" > /dev/null
cmake --build "$build" --target tavo_updater tavo_release -j2
module_dir="$(dirname "$(find "$build/updater/python" -maxdepth 1 -name 'tavo_updater*.so' | head -n 1)")"
cd "$repo/bench/differential"
PYTHONNOUSERSITE=1 PYTHONPATH="$module_dir:$repo/tools/update_service:$repo/tests/support" \
  TAVO_RELEASE_TOOL="$build/tools/release/tavo_release" \
  exec /usr/bin/python3 -B bench_differential.py "$@"
