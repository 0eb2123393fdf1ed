#!/usr/bin/env bash
# Benchmarks the update service's check API under many concurrent
# connections (wrk), with 1 and 200 published versions, against Python's
# http.server answering the same JSON from a file; then its resident memory
# before and after 1,000,000 checks. Needs no build.
#
#   bench/update_service/run.sh [--seconds N] [--connections N] [--checks N]
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$repo/bench/update_service"
PYTHONNOUSERSITE=1 PYTHONPATH="$repo/tools/update_service" exec /usr/bin/python3 -B bench_update_service.py "$@"
