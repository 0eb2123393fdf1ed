#!/usr/bin/env bash
# Builds the release preset's packaged host and measures start-up (see
# startup_bench.py): the first line of main.pyc without a display, a
# multiprocessing resource tracker, the first frame of a page under Xvfb
# against a PyGObject app's, and that page with and without a newer bundle
# installed. Arguments go to startup_bench.py (--parts, --rounds,
# --page-rounds).
#
# The windowed measurement reads the first frame from the test probe's
# start-up trace, which the release preset leaves out: the benchmark has an
# optimised build of its own with the probe on, build/release-probe unless
# CORVANE_BENCH_BUILD_DIR names another folder.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CORVANE_BENCH_BUILD_DIR:-$repo/build/release-probe}"
cmake --preset release -B "$build" -S "$repo" -DCORVANE_TEST_PROBE=ON >/dev/null
cmake --build "$build" --target packaged_host startup_embedding_floor -j2
PYTHONPATH="$repo/tests/support" exec /usr/bin/python3 "$repo/bench/startup/startup_bench.py" \
  "$build/packaged_host" --embedding-floor "$build/bench/startup/startup_embedding_floor" "$@"
