#!/usr/bin/env bash
# Installs what the comparison needs (Debian's libpython3.11-testsuite among
# it), builds the release preset's packaged host and runs CPython's own test
# modules in it beside python3 -I. Arguments go to compare_with_python3.py;
# without them, every default module runs (expect one to two hours on two
# cores).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$repo"
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target packaged_host
PYTHONPATH="$repo/tests/support" exec /usr/bin/python3 "$repo/tools/python_fidelity/compare_with_python3.py" \
  --packaged-host "$repo/build/release/packaged_host" "$@"
