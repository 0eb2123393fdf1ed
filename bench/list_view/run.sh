#!/usr/bin/env bash
# Builds the packaged host in release mode with the test probe (the probe
# reads the window; build/release-probe unless CORVANE_BENCH_BUILD_DIR names
# another folder) and runs the ListView benchmarks: first_frame.py under
# Xvfb and one_row_change.py. Arguments go to first_frame.py (ROUNDS).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CORVANE_BENCH_BUILD_DIR:-$repo/build/release-probe}"
cmake --preset release -B "$build" -S "$repo" -DCORVANE_TEST_PROBE=ON >/dev/null
cmake --build "$build" --target packaged_host -j2
PYTHONPATH="$repo/tests/support" /usr/bin/python3 "$repo/bench/list_view/first_frame.py" \
  "$build/packaged_host" "$@"
/usr/bin/python3 "$repo/bench/list_view/one_row_change.py"
