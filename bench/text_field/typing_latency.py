"""Typing into a TextField whose `on_change` is set: from a key press sent to
the X server to the handler running in Python, median and 99th percentile,
against the bridge's own round trip (bridge_bench) measured in the same run.
Goal: at most 2 times the bridge's round trip.

The bench keeps one connection to the X server open and sends each key press
through its test extension (XTest, through ctypes and libXtst, so no process
start is measured); it reads CLOCK_MONOTONIC just before the press goes out.
The handler reads the same clock (`time.monotonic_ns()`) as its first line and
sends it back over a Unix datagram socket. One key at a time: the next press
goes out only after the handler has reported the last one. The keys alternate
between "a" and BackSpace, so the field holds zero or one character throughout
and every press is one change.

What the interval includes: Xlib's write, the X server's handling of the fake
input and its delivery of the key event to the window, GTK's event processing
(the event source, the key controller, the input method, the entry's change),
the client's change handler and its packet onto the bridge, the bridge's
delivery into Python and Python's event loop running the handler.

As a second reference the same keys go, under the same Xvfb, into a PyGObject
(python3-gi) GTK4 app's Gtk.Entry whose "changed" handler reports the same
way on GTK's own thread: the share of the X server and GTK alone.

    bench/text_field/run.sh [KEYS]
"""

from __future__ import annotations

import ctypes
import os
import pathlib
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = """\
import os, socket, time
import tavo


def main(page):
    page.title = "TextField bench"
    report = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    address = os.environ["BENCH_REPORT"]

    def changed(event):
        now = time.monotonic_ns()
        report.sendto(f"{now} {len(event.control.value)}".encode(), address)

    page.add(tavo.TextField(label="Typing", on_change=changed, autofocus=True))


tavo.app(main)
"""

# The share of X and GTK: a PyGObject (python3-gi) GTK4 app whose Gtk.Entry's
# "changed" handler reports the same way, on GTK's own thread.
GI_PROGRAM = """\
import os, socket, time

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gtk

report = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
address = os.environ["BENCH_REPORT"]


def changed(entry):
    now = time.monotonic_ns()
    report.sendto(f"{now} {len(entry.get_text())}".encode(), address)


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="GI typing bench", default_width=400, default_height=80)
    entry = Gtk.Entry()
    entry.connect("changed", changed)
    window.set_child(entry)
    window.present()
    entry.grab_focus()


app = Gtk.Application(application_id="org.example.typingbench")
app.connect("activate", activate)
app.run([])
"""

KEY_PRESS_TIMEOUT = 10.0
WARM_UP_KEYS = 20


class FakeKeyboard:
    """One Xlib connection sending key presses through the XTest extension."""

    def __init__(self, display: str) -> None:
        self._x = ctypes.CDLL("libX11.so.6")
        self._xtest = ctypes.CDLL("libXtst.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x.XStringToKeysym.restype = ctypes.c_ulong
        self._x.XFlush.argtypes = [ctypes.c_void_p]
        self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open the X display {display}")

    def keycode(self, name: str) -> int:
        code = self._x.XKeysymToKeycode(self._display, self._x.XStringToKeysym(name.encode()))
        if code == 0:
            raise RuntimeError(f"no key for {name}")
        return code

    def press(self, code: int) -> int:
        """Sends the press and returns the monotonic clock read just before it."""
        sent = time.monotonic_ns()
        self._xtest.XTestFakeKeyEvent(self._display, code, 1, 0)
        self._x.XFlush(self._display)
        return sent

    def release(self, code: int) -> None:
        self._xtest.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x.XSync(self._display, 0)

    def close(self) -> None:
        self._x.XCloseDisplay(self._display)


def bridge_round_trip(bridge_bench: pathlib.Path) -> float:
    """bridge_bench's median round trip of the bridge, in microseconds."""
    done = subprocess.run([str(bridge_bench)], capture_output=True, text=True, timeout=600, check=True,
                          cwd=tempfile.gettempdir())
    found = re.search(r"^\s*bridge\s+([0-9.]+) us$", done.stdout, re.M)
    if found is None:
        raise RuntimeError(f"no round trip in bridge_bench's output:\n{done.stdout}")
    return float(found.group(1))


def type_keys(display: str, receiver: socket.socket, keys: int, output) -> list[float]:
    """Latencies in microseconds of `keys` presses, after a few not counted,
    into the focused field of the window under the pointer."""
    keyboard = FakeKeyboard(display)
    letter, backspace = keyboard.keycode("a"), keyboard.keycode("BackSpace")
    receiver.settimeout(KEY_PRESS_TIMEOUT)
    latencies = []
    try:
        for index in range(keys + WARM_UP_KEYS):
            code, length = (letter, 1) if index % 2 == 0 else (backspace, 0)
            sent = keyboard.press(code)
            try:
                handled, reported_length = map(int, receiver.recv(256).split())
            except TimeoutError:
                raise RuntimeError(f"key {index}: the handler did not run within {KEY_PRESS_TIMEOUT} s\n"
                                   f"{output()}") from None
            if reported_length != length:
                raise RuntimeError(f"key {index}: the field holds {reported_length} characters, not {length}")
            keyboard.release(code)
            if index >= WARM_UP_KEYS:
                latencies.append((handled - sent) / 1e3)
    finally:
        keyboard.close()
    return latencies


def ours(app, display: str, receiver: socket.socket, report: pathlib.Path, keys: int) -> list[float]:
    running = app.start("typing", BENCH_REPORT=str(report), GTK_A11Y="none")
    try:
        screen = running.wait_for(lambda screen: screen.with_text("Typing"), "the field")
        entry = next(node for node in screen.shown() if "entry_text" in node)
        running.click(entry)  # the window under the pointer gets the keys, the field the focus
        return type_keys(display, receiver, keys, running.output)
    finally:
        running.stop()


def gi_app(root: pathlib.Path, display: str, receiver: socket.socket, report: pathlib.Path, keys: int) -> list[float]:
    script = root / "gi_typing.py"
    script.write_text(GI_PROGRAM)
    log = root / "gi_typing.log"
    env = {"PATH": "/usr/bin:/bin", "HOME": str(root), "DISPLAY": display, "GSK_RENDERER": "cairo",
           "GTK_A11Y": "none", "BENCH_REPORT": str(report), "XDG_CACHE_HOME": str(root / "cache")}
    xdotool_env = {"PATH": "/usr/bin:/bin", "DISPLAY": display}
    with open(log, "wb") as output:
        process = subprocess.Popen(["/usr/bin/python3", "-I", str(script)], env=env, stdout=output,
                                   stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 60
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^GI typing bench$"],
                                   env=xdotool_env, capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.split():
                window = found.stdout.split()[0]
                break
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"the PyGObject app showed no window:\n{log.read_text()}")
            time.sleep(0.05)
        subprocess.run(["xdotool", "mousemove", "--window", window, "20", "20", "click", "1"], env=xdotool_env,
                       check=True, timeout=30)
        return type_keys(display, receiver, keys, log.read_text)
    finally:
        process.kill()
        process.wait()


def percentile(values: list[float], fraction: float) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def main() -> None:
    package, bridge_bench = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    keys = int(sys.argv[3]) if len(sys.argv) > 3 else 400
    os.environ["CORVANE_PACKAGED_HOST"] = str(package)
    from corvane_testing.packaged_app import PackagedApp
    from corvane_testing.x_server import x_server

    load = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="text-field-bench-") as folder:
        root = pathlib.Path(folder)
        with x_server(root / "xvfb.log") as display:
            app = PackagedApp(root / "app", display=display)
            app.install_program(PROGRAM)
            report = root / "report.sock"
            receiver = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
            receiver.bind(str(report))
            bridge_before = bridge_round_trip(bridge_bench)
            try:
                latencies = ours(app, display, receiver, report, keys)
                gi_latencies = gi_app(root, display, receiver, report, keys)
            finally:
                receiver.close()
            bridge_after = bridge_round_trip(bridge_bench)
    bridge = statistics.median([bridge_before, bridge_after])
    median, p99 = statistics.median(latencies), percentile(latencies, 0.99)
    print(f"{len(latencies)} key presses into a TextField with on_change, load average {load:.1f} at the start:")
    print(f"  key press sent to the handler running: median {median:9.1f} us, p99 {p99:9.1f} us"
          f" (min {min(latencies):.1f}, max {max(latencies):.1f})")
    gi_median, gi_p99 = statistics.median(gi_latencies), percentile(gi_latencies, 0.99)
    print(f"  the same into a PyGObject Gtk.Entry (X and GTK alone): median {gi_median:9.1f} us, p99 {gi_p99:9.1f} us")
    print(f"  bridge round trip (bridge_bench, before {bridge_before:.2f} and after {bridge_after:.2f}):"
          f" {bridge:.2f} us")
    print(f"  ours beyond the PyGObject app: median {median - gi_median:.1f} us")
    print(f"  ratio median {median / bridge:.1f}, p99 {p99 / bridge:.1f} (goal at most 2)")


if __name__ == "__main__":
    main()
