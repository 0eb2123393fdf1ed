#!/usr/bin/env bash
# Benchmarks Updater.download_and_install() of a ~100 MB bundle from the
# local update service against a baseline pipeline on the same file from the
# same service: curl (trusting the service's CA) + sha256sum + unzip. Builds
# the optimised module and release tool first.
#
#   bench/download/run.sh [--megabytes N] [--repeats N]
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
cd "$repo/bench/download"
PYTHONNOUSERSITE=1 PYTHONPATH="$module_dir:$repo/tools/update_service:$repo/tests/support" \
  TAVO_RELEASE_TOOL="$build/tools/release/tavo_release" \
  exec /usr/bin/python3 -B bench_download.py "$@"
