"""Runs the packaged demo app under Xvfb and saves a screenshot of its page.

    headless_demo.py CORVANE_APP SCREENSHOT_PATH [ARGUMENTS...]

Used by run-demo.sh on a machine without a display. The app is read through
its test probe (docs/test_probe.md); once its page is on screen, the boot
screen has gone and its web content has loaded, the window is drawn into SCREENSHOT_PATH and the app quits.
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import time

# Run isolated (python3 -I), which ignores PYTHONPATH: the probe's client
# comes from the tests' support package.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from corvane_testing.probe_client import ask_probe  # noqa: E402

WAIT_SECONDS = 120
# Between "everything loaded" and the screenshot.
SETTLE_SECONDS = 1.0


def ask(probe: pathlib.Path, command: str, **arguments) -> dict:
    return ask_probe(probe, command, WAIT_SECONDS, **arguments)


def names(node: dict | None) -> set[str]:
    if node is None:
        return set()
    found = {node.get("name", "")}
    for child in node.get("children", []):
        found |= names(child)
    return found


def loading_web_view(node: dict | None) -> bool:
    """A web view still loading its page (docs/webview.md)."""
    if node is None:
        return False
    if "web-view-loading" in node.get("classes", []):
        return True
    return any(loading_web_view(child) for child in node.get("children", []))


def start_x_server() -> tuple[subprocess.Popen, str]:
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return server, f":{number}"


def main(app: str, screenshot: str, arguments: list[str]) -> int:
    screenshot_path = pathlib.Path(screenshot).resolve()
    server, display = start_x_server()
    try:
        with tempfile.TemporaryDirectory(prefix="corvane-demo-") as scratch:
            probe = pathlib.Path(scratch) / "probe.sock"
            # A bare X server has no session bus for the accessibility
            # bridge to talk to, which GTK would otherwise warn about.
            env = {
                **os.environ,
                "DISPLAY": display,
                "CORVANE_TEST_PROBE": str(probe),
                "GSK_RENDERER": "cairo",
                "GTK_A11Y": "none",
            }
            process = subprocess.Popen([app, *arguments], env=env)
            try:
                deadline = time.monotonic() + WAIT_SECONDS
                while True:
                    if process.poll() is not None:
                        print(f"The demo app ended with status {process.returncode}.", file=sys.stderr)
                        return 1
                    try:
                        window = ask(probe, "tree")["window"]
                    except OSError:
                        window = None
                    shown = names((window or {}).get("root"))
                    page_shown = any(name.startswith("Page#") for name in shown) and "boot-overlay" not in shown
                    if page_shown and not loading_web_view((window or {}).get("root")):
                        break
                    if "boot-error-view" in shown:
                        print("The demo app shows an error; the screenshot shows it.", file=sys.stderr)
                        break
                    if time.monotonic() > deadline:
                        print("The demo app did not show its page in time.", file=sys.stderr)
                        return 1
                    time.sleep(0.1)
                # Web content reaches the window a moment after its load has
                # finished, and a window shown a moment ago may not have drawn
                # its first frame yet.
                time.sleep(SETTLE_SECONDS)
                for _ in range(50):
                    answer = ask(probe, "screenshot", path=str(screenshot_path))
                    if "error" not in answer:
                        break
                    time.sleep(0.1)
                if "error" in answer:
                    print(f"No screenshot: {answer['error']}", file=sys.stderr)
                    return 1
                print(f"No display here: the demo ran under Xvfb. Screenshot of its window: {screenshot_path}")
                ask(probe, "quit")
                return process.wait(WAIT_SECONDS)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
    finally:
        server.terminate()
        server.wait(30)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
