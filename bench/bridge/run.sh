#!/usr/bin/env bash
# Builds the release preset and runs the bridge benchmark: round trip and
# throughput of the in-process bridge against a Unix socketpair, as ratios
# measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target bridge_bench
./build/release/bench/bridge/bridge_bench
