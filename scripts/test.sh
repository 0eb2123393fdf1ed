#!/usr/bin/env bash
# Installs what the build needs, builds the demo as it ships (release:
# optimised, hardened) and runs it once without a display, then builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test (C++ and Python) through one ctest. Works on a fresh Debian 12
# machine, with or without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The README's demo command, headless: it must build, show the demo's page
# and leave its screenshot. ctest's release_hardening then checks what it
# built.
env -u DISPLAY -u WAYLAND_DISPLAY ./scripts/run-demo.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j2
# The bridge's threads once more under ThreadSanitizer: only those tests.
cmake --preset tsan
cmake --build --preset tsan --target bridge_thread_tests
ctest --preset tsan -L "bridge|engine" -j2
