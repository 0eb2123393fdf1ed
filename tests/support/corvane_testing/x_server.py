"""An X server of our own (Xvfb) on a free display, for tests that open windows.

Also a command: `python3 -m corvane_testing.x_server LOG COMMAND...` runs
COMMAND (a C++ test of widgets, say) on a server of its own, with the
display environment below, and exits with its status.
"""

from __future__ import annotations

import contextlib
import os
import pathlib
import subprocess
import sys
from typing import Iterator


@contextlib.contextmanager
def x_server(log_path: pathlib.Path) -> Iterator[str]:
    """Yields the display name (":N") while the server runs; its output goes to `log_path`."""
    log_path.parent.mkdir(parents=True, exist_ok=True)
    read_end, write_end = os.pipe()
    with open(log_path, "wb") as log:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=log,
            # The tests' sanitizer preload is for Python loading our modules, not for the X server.
            env={key: value for key, value in os.environ.items() if key != "LD_PRELOAD"},
        )
    os.close(write_end)
    try:
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb did not start; see {log_path}")
        yield f":{number}"
    finally:
        server.terminate()
        server.wait(30)


def display_environment(display: str) -> dict:
    """What an app needs to draw on our X server: software drawing (no GPU),
    and no accessibility bus to look for, which GTK and WebKit's web
    processes would otherwise warn about (an empty address tells WebKit
    there is none)."""
    return {"DISPLAY": display, "GSK_RENDERER": "cairo", "GTK_A11Y": "none", "WEBKIT_A11Y_BUS_ADDRESS": ""}


def window_picture(display: str, window: str) -> bytes:
    """The X window `window` (an id) as the server shows it, as PNG bytes:
    what GTK draws and what WebKit's processes draw into it alike."""
    taken = subprocess.run(["import", "-window", window, "png:-"], env={**os.environ, "DISPLAY": display},
                           capture_output=True, timeout=60)
    if taken.returncode != 0:
        raise RuntimeError(f"no picture of window {window}: {taken.stderr.decode(errors='replace').strip()}")
    return taken.stdout


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: python3 -m corvane_testing.x_server LOG COMMAND...")
    with x_server(pathlib.Path(sys.argv[1])) as display:
        sys.exit(subprocess.run(sys.argv[2:], env={**os.environ, **display_environment(display)}).returncode)
