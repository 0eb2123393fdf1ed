#!/usr/bin/env bash
# Builds the release preset's packaged host and measures start-up: process
# start to the first line of main.pyc, against Debian's interpreter making
# the bootstrap script's imports and against the bare interpreter.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target packaged_host
/usr/bin/python3 bench/startup/startup_bench.py build/release/packaged_host
