"""Runs the packaged demo app under Xvfb and saves a screenshot of its page.

    headless_demo.py CORVANE_APP SCREENSHOT_PATH [ARGUMENTS...]

Used by run-demo.sh on a machine without a display. The app runs as it
ships (the release build carries no test probe), so it is watched from the
outside, as the X server sees it: once its window shows the demo page's
title and its picture has stopped changing (the boot screen has faded), the
window is captured with ImageMagick's `import` and the app is ended with
SIGTERM, as a desktop session would end it.
"""

import os
import pathlib
import subprocess
import sys
import time

# Run isolated (python3 -I): the X server helper is the tests' own.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from corvane_testing.x_server import display_environment, window_picture, x_server  # noqa: E402

WAIT_SECONDS = 120
# The title the demo's page gives the window; the window starts as "corvane".
PAGE_TITLE = "corvane demo"
# A picture that stays the same this long has finished changing: the boot
# overlay's fade is far shorter.
STILL_SECONDS = 1.0


def visible_window(env: dict, title: str) -> str | None:
    """The id of a mapped window whose title is exactly `title`, if any."""
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
        env=env,
        capture_output=True,
        text=True,
    )
    ids = found.stdout.split()
    return ids[0] if ids else None


def wait_until_still(display: str, window: str, deadline: float) -> bytes:
    """The window's picture once it has not changed for STILL_SECONDS."""
    picture = window_picture(display, window)
    still_since = time.monotonic()
    while time.monotonic() - still_since < STILL_SECONDS and time.monotonic() < deadline:
        time.sleep(0.2)
        latest = window_picture(display, window)
        if latest != picture:
            picture, still_since = latest, time.monotonic()
    return picture


def save(path: str, picture: bytes) -> None:
    with open(path, "wb") as file:
        file.write(picture)


def main(app: str, screenshot: str, arguments: list[str]) -> int:
    with x_server(pathlib.Path(screenshot).resolve().parent / "demo-xvfb.log") as display:
        env = {**os.environ, **display_environment(display)}
        process = subprocess.Popen([app, *arguments], env=env)
        try:
            deadline = time.monotonic() + WAIT_SECONDS
            window = None
            while window is None:
                if process.poll() is not None:
                    print(f"The demo app ended with status {process.returncode}.", file=sys.stderr)
                    return 1
                if time.monotonic() > deadline:
                    # The boot or error screen, whatever it shows, tells why.
                    shown = visible_window(env, "corvane")
                    if shown is not None:
                        save(screenshot, window_picture(display, shown))
                    print("The demo app did not show its page in time.", file=sys.stderr)
                    return 1
                window = visible_window(env, PAGE_TITLE)
                time.sleep(0.1)
            save(screenshot, wait_until_still(display, window, deadline))
            print(
                "No display here: the demo ran under Xvfb. "
                f"Screenshot of its window: {os.path.abspath(screenshot)}"
            )
            process.terminate()
            return process.wait(WAIT_SECONDS)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
