#!/usr/bin/env bash
# Builds the release preset and runs the web view benchmark: from creating
# the WebView control to its "page_ended" for a local page, against a bare
# WebKitGTK window loading the same page, as a ratio measured in the same
# run. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target webview_bench
bench=./build/release/bench/webview/webview_bench
export GSK_RENDERER=cairo GTK_A11Y=none
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bench" "$@"
fi
# No accessibility bus under a bare X server: WebKit need not look for one.
export WEBKIT_A11Y_BUS_ADDRESS=
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$bench" "$@"
