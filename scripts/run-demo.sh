#!/usr/bin/env bash
# Builds the demo app in release mode and runs it: in a window when there is
# a display; otherwise under Xvfb, where it saves a screenshot of the app's
# page and says where. Arguments are passed on to corvane_app (for example
# "--debug", or a developer-mode address).
#
# "--updates" first: the demo runs against a local update service offering
# a newer release of it, signed at that moment (scripts/update_demo.py).
set -euo pipefail
cd "$(dirname "$0")/.."
updates=false
if [ "${1:-}" = "--updates" ]; then
  updates=true
  shift
fi
./scripts/install-deps.sh
build_dir="${CORVANE_BUILD_DIR:-build/release}"
cmake --preset release -B "$build_dir"
if $updates; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # Without a display the walk-through clicks through the steps itself and
    # reads the window through the test probe, which only test builds carry:
    # a release build of its own with the probe on.
    build_dir="${CORVANE_BUILD_DIR:-build/release}-walkthrough"
    cmake --preset release -B "$build_dir" -DCORVANE_TEST_PROBE=ON
  fi
  cmake --build "$build_dir" --target demo_app tavo_release
  exec /usr/bin/python3 -I scripts/update_demo.py "$build_dir/demo_app" \
    "$build_dir/tools/release/tavo_release" "$build_dir/demo-updates" "$@"
fi
cmake --build "$build_dir" --target demo_app
app="$build_dir/demo_app/corvane_app"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
exec /usr/bin/python3 -I scripts/headless_demo.py "$app" "$build_dir/demo-screenshot.png" "$@"
