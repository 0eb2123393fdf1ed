#!/usr/bin/env bash
# Benchmarks Updater.activate() with one newer ~50 MB bundle of ~5,000 files
# against a plain-Python implementation of the same checks and against the
# raw cost of hashing the same bytes. Builds the optimised module first.
#
#   bench/activate/run.sh [--megabytes N] [--files N] [--repeats N]
#
# The build folder is build/release unless CORVANE_BENCH_BUILD_DIR names
# another one.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CORVANE_BENCH_BUILD_DIR:-$repo/build/release}"
cmake --preset release -B "$build" -S "$repo" > /dev/null
cmake --build "$build" --target tavo_updater -j2
module_dir="$(dirname "$(find "$build/updater/python" -maxdepth 1 -name 'tavo_updater*.so' | head -n 1)")"
cd "$repo/bench/activate"
PYTHONNOUSERSITE=1 PYTHONPATH="$module_dir:$repo/tools/update_service:$repo/tests/support" exec /usr/bin/python3 -B bench_activate.py "$@"
