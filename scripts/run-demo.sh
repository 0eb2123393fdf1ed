#!/usr/bin/env bash
# Builds the demo app in release mode and runs it: in a window when there is
# a display; otherwise under Xvfb, where it saves a screenshot of the app's
# page and says where. Arguments are passed on to corvane_app (for example
# "--debug", or a developer-mode address).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build_dir="${CORVANE_BUILD_DIR:-build/release}"
cmake --preset release -B "$build_dir"
cmake --build "$build_dir" --target demo_app
app="$build_dir/demo_app/corvane_app"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
exec /usr/bin/python3 -I scripts/headless_demo.py "$app" "$build_dir/demo-screenshot.png" "$@"
