#!/usr/bin/env bash
# Builds the packaged host in release mode with the test probe (the bench
# finds the field through it; build/release-probe unless CORVANE_BENCH_BUILD_DIR
# names another folder) and bridge_bench, then times key presses into a
# TextField under Xvfb against the bridge's round trip. Arguments go to
# typing_latency.py (KEYS).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CORVANE_BENCH_BUILD_DIR:-$repo/build/release-probe}"
cmake --preset release -B "$build" -S "$repo" -DCORVANE_TEST_PROBE=ON >/dev/null
cmake --build "$build" --target packaged_host bridge_bench -j2
PYTHONPATH="$repo/tests/support" /usr/bin/python3 "$repo/bench/text_field/typing_latency.py" \
  "$build/packaged_host" "$build/bench/bridge/bridge_bench" "$@"
